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
