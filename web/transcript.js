// The programs' text for a screen reader.  The terminal widget draws the
// text for the eye and gives assistive technology nothing of it; here the
// same bytes become lines of text, in reading order, in a polite live
// region marked as Russian, which a screen reader announces as they come
// and reads again on request.  The region is out of sight (class unseen),
// so that nobody who sees the terminal sees the text twice.
//
// The programs write UTF-8 text, CR LF line ends and one escape sequence,
// the clear of clrscr, which empties the region as it clears the screen; a
// line is added once it is ended, and the unended one (the prompt before
// the key wait) when the program waits or ends.

const ESC = '\x1b';

export class Transcript {
  constructor(box) {
    this.box = box;
    this.clear();
  }

  // Nothing written yet.
  clear() {
    this.box.replaceChildren();
    this.decoder = new TextDecoder();
    this.line = '';       // the text of the line not yet ended
    this.shown = null;    // its element, once it has been shown unended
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
        this.endLine();
      } else if (c === '\t') {
        this.line += ' ';
      } else if (c >= ' ' && c !== '\x7f') {
        this.line += c;
      }
    }
  }

  // The program waits or has ended: the unended line is shown as it is.
  flush() {
    if (this.line.trim() === '') return;
    if (this.shown === null) this.shown = this.add(this.line);
    else this.shown.textContent = this.line;
  }

  endLine() {
    if (this.shown !== null) this.shown.textContent = this.line;
    else if (this.line.trim() !== '') this.add(this.line);
    this.line = '';
    this.shown = null;
  }

  add(text) {
    const line = document.createElement('p');
    line.textContent = text;
    this.box.append(line);
    return line;
  }
}
