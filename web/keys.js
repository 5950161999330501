// The bytes typed for one program, as a terminal's input queue holds them.

// The byte the "Any key" button types.
export const ENTER = 13;

export class KeyQueue {
  constructor() {
    this.bytes = [];
    this.waiter = null;
  }

  push(bytes) {
    for (const byte of bytes) this.bytes.push(byte);
    if (this.waiter !== null && this.bytes.length > 0) {
      const waiter = this.waiter;
      this.waiter = null;
      clearTimeout(waiter.timer);
      waiter.resolve(this.bytes.shift());
    }
  }

  // A Promise of the next byte, or of -1 when none came within timeoutMs
  // (-1: no limit).
  next(timeoutMs) {
    if (this.bytes.length > 0) return Promise.resolve(this.bytes.shift());
    if (timeoutMs === 0) return Promise.resolve(-1);
    return new Promise((resolve) => {
      const waiter = {resolve, timer: undefined, forever: timeoutMs < 0};
      if (timeoutMs > 0) {
        waiter.timer = setTimeout(() => {
          if (this.waiter === waiter) this.waiter = null;
          resolve(-1);
        }, timeoutMs);
      }
      this.waiter = waiter;
    });
  }

  // Ends a wait without a time limit as if nothing came, so that the
  // program looks at its screen again.
  wake() {
    if (this.waiter === null || !this.waiter.forever) return;
    const waiter = this.waiter;
    this.waiter = null;
    waiter.resolve(-1);
  }

  // True while a wait without a time limit is on.
  waiting() {
    return this.waiter !== null && this.waiter.forever;
  }
}

// What a terminal sends for the keys that are not characters, as xterm.js
// sends them, for a key typed on the screen's canvas.
const NAMED_KEYS = {
  Enter: '\r', Tab: '\t', Escape: '\x1b', Backspace: '\x7f',
  ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
  Home: '\x1b[H', End: '\x1b[F', Insert: '\x1b[2~', Delete: '\x1b[3~',
  PageUp: '\x1b[5~', PageDown: '\x1b[6~',
  F1: '\x1bOP', F2: '\x1bOQ', F3: '\x1bOR', F4: '\x1bOS', F5: '\x1b[15~', F6: '\x1b[17~',
  F7: '\x1b[18~', F8: '\x1b[19~', F9: '\x1b[20~', F10: '\x1b[21~', F11: '\x1b[23~',
  F12: '\x1b[24~',
};

// Keys that are no key on their own: modifiers and locks.
const NO_KEY = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock', 'NumLock',
                        'ScrollLock', 'Fn', 'Hyper', 'Super', 'Dead', 'Process', 'Compose']);

const utf8 = new TextEncoder();

// The bytes a key press (a keydown event) sends, or null for none (a
// modifier alone).  A character comes as its UTF-8 bytes, with Ctrl as its
// control code and with Alt after Esc; any other key as a terminal sends
// it, or Esc for a key a terminal has no sequence for.
export function keyBytes(event) {
  if (NO_KEY.has(event.key)) return null;
  let text = NAMED_KEYS[event.key];
  if (text === undefined && [...event.key].length === 1) {
    text = event.key;
    const code = text.toUpperCase().charCodeAt(0);
    if (event.ctrlKey && code >= 0x40 && code <= 0x5f) text = String.fromCharCode(code - 0x40);
    if (event.altKey) text = `\x1b${text}`;
  }
  return utf8.encode(text === undefined ? '\x1b' : text);
}
