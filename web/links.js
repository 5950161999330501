// History and links: the picker's links, the page's address, and Back and
// Forward.  `index.html?program=NAME` starts NAME at once; `&at=SECONDS`
// starts its clock at that Unix second.  The history entry of a run keeps
// the second its clock started at, so that Back and Forward show the same
// numbers again.

const TITLE = 'crt16';

export class Links {
  // open(name, options): starts a program (options.at: its clock's second);
  // picker(text): shows the picker, saying text when it is given.
  constructor({open, picker}) {
    this.open = open;
    this.showPicker = picker;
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
    window.addEventListener('popstate', () => this.follow());
  }

  // Marks the program on screen in the picker and the title (null: none).
  showing(name) {
    document.title = name === null ? TITLE : `${name} — ${TITLE}`;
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

  // Keeps the second a run's clock started at in its history entry.
  remember(name, second) {
    const state = window.history.state || {};
    if (state.program === name && state.at === second) return;
    window.history.replaceState({program: name, at: second}, '');
  }

  // Shows what the address names: a program, or the picker.
  follow() {
    const params = new URLSearchParams(window.location.search);
    const name = params.get('program');
    if (name === null) return this.showPicker();
    if (!this.programs.includes(name)) {
      this.showPicker(`There is no program "${name}". Pick one of ${this.programs.join(', ')}.`);
      return;
    }
    const state = window.history.state;
    let at = params.has('at') ? Number(params.get('at')) : undefined;
    if (at === undefined && state && state.program === name && Number.isFinite(state.at))
      at = state.at;
    if (at !== undefined && !Number.isFinite(at)) {
      this.showPicker(`"${params.get('at')}" is not a time: at= takes seconds since 1970.`);
      return;
    }
    this.open(name, {at}).catch(() => {});
  }
}
