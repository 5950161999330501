// The programs' text for a screen reader.  The terminal widget draws the
// text for the eye and gives assistive technology nothing of it (its
// screenReaderMode gives a list of all 25 rows, the empty ones too, an
// assertive live region and no language, and Orca then reads every row as
// a list item, not as Russian); here the
// same bytes become lines of text, in reading order, in a polite live
// region marked as Russian, which a screen reader announces as they come
// and reads again on request.  The region is out of sight (class unseen),
// so that nobody who sees the terminal sees the text twice.
//
// The programs write UTF-8 text, CR LF line ends and one escape sequence,
// the clear of clrscr, which empties the region as it clears the screen.
// Lines are shown in batches: those ended within a moment of each other,
// and, when the program waits or ends, the unended one (the prompt before
// the key wait) with them.  A batch is one paragraph, its lines apart, so
// that a screen reader gets it as one announcement and speaks its lines in
// their order (Orca speaks lines added one by one in an order of its own).

const ESC = '\x1b';
// How long ended lines wait for more before they are shown.
const BATCH_MS = 50;

export class Transcript {
  constructor(box) {
    this.box = box;
    this.timer = null;
    this.clear();
  }

  // Nothing written yet.
  clear() {
    this.box.replaceChildren();
    clearTimeout(this.timer);
    this.timer = null;
    this.decoder = new TextDecoder();
    this.lines = [];      // ended lines not yet shown
    this.line = '';       // the text of the line not yet ended
    this.escape = null;   // the escape sequence being read, or null
  }

  // Bytes the program wrote.
  write(bytes) {
    for (const c of this.decoder.decode(bytes, {stream: true})) {
      if (this.escape !== null) {
        this.escape += c;
        // ESC [ parameters final, or ESC and one character.
        const ended = this.escape.length === 2 ? c !== '[' : c >= '@' && c <= '~';
        if (!ended) continue;
        if (this.escape.startsWith(`${ESC}[`) && c === 'J') this.clear();
        this.escape = null;
      } else if (c === ESC) {
        this.escape = c;
      } else if (c === '\n') {
        this.lines.push(this.line);
        this.line = '';
        if (this.timer === null) this.timer = setTimeout(() => this.show(false), BATCH_MS);
      } else if (c === '\t') {
        this.line += ' ';
      } else if (c >= ' ' && c !== '\x7f') {
        this.line += c;
      }
    }
  }

  // The program waits or has ended: what it wrote is shown, the unended
  // line too.
  flush() {
    this.show(true);
  }

  show(unended) {
    clearTimeout(this.timer);
    this.timer = null;
    const lines = this.lines;
    this.lines = [];
    if (unended) {
      lines.push(this.line);
      this.line = '';
    }
    const shown = lines.filter((line) => line.trim() !== '');
    if (shown.length === 0) return;
    const batch = document.createElement('p');
    shown.forEach((line, i) => {
      if (i > 0) batch.append(document.createElement('br'));
      batch.append(line);
    });
    this.box.append(batch);
  }
}
