// A program's files: NAME.js, which defines the factory window.crt16_NAME
// that starts a fresh instance of the program on every call, and
// NAME.wasm, which the page fetches and compiles itself, so that what goes
// wrong with a file is said with the file's name.

// A program cannot start because of one of its files; its message says
// which and why.
export class LoadError extends Error {}

// Why a fetch of the site's files failed with no answer from the server.
export function whyUnreachable() {
  return navigator.onLine === false ? 'this device is offline and the page has no copy of it kept'
                                    : 'the server cannot be reached';
}

// Why a file the page asked for did not come, from a second look at it.
export async function whyNotLoaded(file) {
  let response;
  try {
    response = await fetch(file, {cache: 'no-store'});
  } catch {
    return whyUnreachable();
  }
  if (!response.ok) return `the server answered ${response.status} ${response.statusText}`.trim();
  const bytes = await response.arrayBuffer();
  if (bytes.byteLength === 0) return 'the file is empty';
  return 'the file is damaged or cut short';
}

// The error of a script that did not load (loaded false), or that ran and
// did not define what it should (detail: the error it ran into, if any).
export async function scriptError(file, loaded, detail) {
  const why = await whyNotLoaded(file);
  if (!loaded) return new LoadError(`${file} cannot be loaded: ${why}`);
  return new LoadError(`${file} cannot run: ${why === 'the file is empty' ? why : 'it is damaged or cut short'}` +
                       (detail ? ` (${detail})` : ''));
}

// The error of a file the browser would not take, from a second look at it:
// it did not come, or it came and cannot run.
export async function fileError(file) {
  const why = await whyNotLoaded(file);
  const came = why === 'the file is empty' || why === 'the file is damaged or cut short';
  return new LoadError(`${file} cannot ${came ? 'run' : 'be loaded'}: ${why}`);
}

// What index.html's first script started loading for the address's
// program, if it is name's and has not been taken yet: its compiled module,
// or the driver file's bytes.
function takeEarly(name, what) {
  const early = window.crt16Early;
  if (early === undefined || early.name !== name || early[what] === undefined) return undefined;
  const taken = early[what];
  early[what] = undefined;
  return taken;
}

// Each program's factory and compiled module, each loaded once for every
// run of it; a failure is tried afresh next time, as the file may be there
// by then.
export class ProgramFiles {
  constructor() {
    this.factories = new Map();
    this.modules = new Map();
    // What went wrong running a program's script, by program.
    this.scriptErrors = new Map();
    window.addEventListener('error', (event) => {
      const match = /([a-z]+)\.js$/.exec(event.filename || '');
      if (match !== null) this.scriptErrors.set(match[1], event.message);
    });
  }

  // The factory of a program, once NAME.js has loaded: the script the page
  // started loading for its address (index.html), or one added now.
  factory(name) {
    if (!this.factories.has(name)) {
      const file = `${name}.js`;
      const promise = new Promise((resolve, reject) => {
        let script = document.querySelector(`script[data-program="${name}"]`);
        const loaded = () => {
          const factory = window[`crt16_${name}`];
          if (typeof factory === 'function') return resolve(factory);
          scriptError(file, true, this.scriptErrors.get(name)).then(reject);
        };
        const failed = () => scriptError(file, false).then(reject);
        if (script === null) {
          script = document.createElement('script');
          script.src = file;
          script.dataset.program = name;
          document.head.append(script);
        } else if (script.dataset.state === 'loaded') {
          return loaded();
        } else if (script.dataset.state === 'failed') {
          return failed();
        }
        script.addEventListener('load', loaded);
        script.addEventListener('error', failed);
      });
      promise.catch(() => {
        this.factories.delete(name);
        document.querySelector(`script[data-program="${name}"]`)?.remove();
      });
      this.factories.set(name, promise);
    }
    return this.factories.get(name);
  }

  // NAME.wasm, compiled: the module index.html started compiling for the
  // address, or one fetched and compiled now.
  module(name) {
    if (!this.modules.has(name)) {
      const file = `${name}.wasm`;
      const early = takeEarly(name, 'module') || Promise.reject();
      const promise = early.catch(async () => {
        if (typeof WebAssembly !== 'object')
          throw new LoadError('This browser cannot run the programs: it has no WebAssembly');
        let response;
        try {
          response = await fetch(file, {credentials: 'same-origin'});
        } catch {
          throw new LoadError(`${file} cannot be loaded: ${await whyNotLoaded(file)}`);
        }
        if (!response.ok) {
          throw new LoadError(`${file} cannot be loaded: the server answered ` +
                              `${response.status} ${response.statusText}`.trim());
        }
        const bytes = await response.arrayBuffer();
        if (bytes.byteLength === 0) throw new LoadError(`${file} cannot run: the file is empty`);
        try {
          return await WebAssembly.compile(bytes);
        } catch (error) {
          throw new LoadError(`${file} cannot run: it is not a whole WebAssembly module ` +
                              `(${bytes.byteLength} bytes; ${error.message})`);
        }
      });
      promise.catch(() => this.modules.delete(name));
      this.modules.set(name, promise);
    }
    return this.modules.get(name);
  }

  // The driver file for a run of name, a program that shows a screen: a
  // Promise of its bytes, an ArrayBuffer, or of null where the site has
  // none (graphics/driver_file_web.pre.js).  Fetched afresh for every run
  // but the address's first, whose bytes index.html asked for.
  driverFile(name) {
    return takeEarly(name, 'driver') ||
           fetch('EGAVGA.BGI', {credentials: 'same-origin'})
               .then((response) => (response.ok ? response.arrayBuffer() : null)).catch(() => null);
  }
}
