// History and links: the picker's links, the page's address, and Back and
// Forward.  `index.html?program=NAME` starts NAME at once; `&at=SECONDS`
// starts its clock at that Unix second.  The history entry of a run keeps
// the second its clock started at, so that Back and Forward show the same
// numbers again.  `?program=NAME&view=source` shows NAME's source, and
// `#L12` after it marks its line 12.

const TITLE = 'crt16';

// The seconds a program's clock can start at: its time_t is 32 bits (the
// page's own clock holds more).
const FIRST_SECOND = -(2 ** 31);
const LAST_SECOND = 2 ** 31 - 1;
const DECIMAL = /^[+-]?(\d+(\.\d*)?|\.\d+)(e[+-]?\d+)?$/i;

// Why a second cannot start a program's clock, or null when it can.
export function notASecond(second) {
  if (!Number.isFinite(second) || second < FIRST_SECOND || second >= LAST_SECOND + 1) {
    return `the programs' clock holds the seconds from ${FIRST_SECOND} to ${LAST_SECOND} ` +
           '(1901 to 2038)';
  }
  return null;
}

// The Unix second an address's at= names, floored as the clock is, or
// {error} saying why it names none.
export function secondOf(text) {
  let why;
  if (text.trim() === '') why = 'at= is empty; it takes seconds since 1970, such as at=1766563200';
  else if (!DECIMAL.test(text.trim()))
    why = 'at= takes seconds since 1970 in decimal digits, such as at=1766563200';
  else why = notASecond(Number(text));
  if (why !== null) return {error: `"${text}" is not a time: ${why}`};
  return {second: Math.floor(Number(text))};
}

// How this page was come to: 'reload', 'back_forward' or 'navigate'.
function arrival() {
  const entry = performance.getEntriesByType('navigation')[0];
  return entry === undefined ? 'navigate' : entry.type;
}

export class Links {
  // open(name, options): starts a program (options.at: its clock's second);
  // picker(text): shows the picker, saying text when it is given;
  // source(name): shows a program's source.
  constructor({open, picker, source}) {
    this.open = open;
    this.showPicker = picker;
    this.showSource = source;
    this.links = [...document.querySelectorAll('nav a')];
    // The programs are those the picker offers (index.html.in), marked
    // data-screen when they show a screen rather than text.
    this.programs = this.links.map((link) => link.dataset.program);
    this.screens = this.links.filter((link) => 'screen' in link.dataset)
        .map((link) => link.dataset.program);
    for (const link of this.links) {
      link.addEventListener('click', (event) => {
        if (event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey) return;
        event.preventDefault();
        window.history.pushState(null, '', link.href);
        this.open(link.dataset.program).catch(() => {});
      });
    }
    // From a run to its source, and back: to the run it came from where
    // that is the entry before (with the same numbers), else to a new run.
    const plain = (event) => event.button === 0 && !event.ctrlKey && !event.metaKey && !event.shiftKey;
    this.sourceLink = document.getElementById('view-source');
    this.sourceLink.addEventListener('click', (event) => {
      if (!plain(event)) return;
      event.preventDefault();
      const name = this.onScreen;
      window.history.pushState({program: name, view: 'source', fromRun: true}, '', this.sourceLink.href);
      this.showSource(name);
    });
    this.runLink = document.getElementById('source-run');
    this.runLink.addEventListener('click', (event) => {
      if (!plain(event)) return;
      event.preventDefault();
      const state = window.history.state;
      if (state && state.view === 'source' && state.fromRun) return window.history.back();
      window.history.pushState(null, '', this.runLink.href);
      this.open(this.onScreen).catch(() => {});
    });
    this.onScreen = null;
    window.addEventListener('popstate', () => this.follow(true));
  }

  // Marks the program on screen in the picker and the title (null: none),
  // and what the page shows of it (view: 'source' for its source).
  showing(name, view) {
    this.onScreen = name;
    const source = view === 'source';
    this.sourceLink.hidden = name === null || source;
    if (name !== null) this.sourceLink.href = this.sourceAddress(name);
    if (source) this.runLink.href = this.address(name, null);
    document.title = name === null ? TITLE : `${name}${source ? '.cpp' : ''} — ${TITLE}`;
    for (const link of this.links) {
      if (link.dataset.program === name) link.setAttribute('aria-current', 'page');
      else link.removeAttribute('aria-current');
    }
  }

  // The address of a run, for Back and Forward and for others to open.
  address(name, second) {
    const url = new URL(window.location.href);
    url.search = '';
    url.hash = '';
    url.searchParams.set('program', name);
    if (second !== null) url.searchParams.set('at', String(second));
    return url.href;
  }

  // The address of a program's source.
  sourceAddress(name) {
    const url = new URL(this.address(name, null));
    url.searchParams.set('view', 'source');
    return url.href;
  }

  // Keeps the second a run's clock started at in its history entry.
  remember(name, second) {
    const state = window.history.state || {};
    if (state.program === name && state.at === second) return;
    window.history.replaceState({program: name, at: second}, '');
  }

  // Shows what the address names: a program, or the picker.  The numbers a
  // history entry showed come back with Back and Forward, never with a
  // reload, which draws new ones unless the address itself fixes the clock.
  follow(travelled = arrival() !== 'reload') {
    const params = new URLSearchParams(window.location.search);
    const name = params.get('program');
    if (name === null) return this.showPicker();
    if (!this.programs.includes(name)) {
      this.showPicker(`There is no program "${name}". Pick one of ${this.programs.join(', ')}.`);
      return;
    }
    const view = params.get('view');
    if (view === 'source') return this.showSource(name);
    if (view !== null) {
      this.showPicker(`There is no view "${view}" of a program: view= takes source.`);
      return;
    }
    const state = window.history.state;
    let at;
    if (params.has('at')) {
      const given = secondOf(params.get('at'));
      if (given.error !== undefined) return this.showPicker(`${given.error}.`);
      at = given.second;
    } else if (travelled && state && state.program === name && Number.isFinite(state.at)) {
      at = state.at;
    }
    this.open(name, {at}).catch(() => {});
  }
}
