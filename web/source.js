// The Source view: a program's own file (NAME/NAME.cpp in the tree, copied
// beside the page as NAME.cpp by the build) as text, one row a line, each
// with its number, a link to that line (#L12) that marks it.  The text is
// C++ highlighted where the highlighter (highlight.js, loaded on first use)
// can be had, and plain where it cannot; either way it is the file's text,
// in order, in a <pre><code> marked as C++.

import {loadScript} from './browser.js';
import {whyUnreachable} from './files.js';

const LINE = /^#L([1-9][0-9]*)$/;
// A run of Cyrillic words, read as Russian (the programs' strings).
const RUSSIAN = /[\u0400-\u04ff]+(?:[ ,.:;!?-]+[\u0400-\u04ff]+)*/g;

// The highlighter, loaded once; null where it cannot be, so that the next
// view tries again.
let highlighter = null;
function loadHighlighter() {
  highlighter ??= loadScript('highlight.js').then(() => window.crt16Highlight, () => {
    highlighter = null;
    return null;
  });
  return highlighter;
}

// The lines of highlight.js's HTML, each a list of [kinds, text] pieces,
// kinds being the classes of the elements the text is in, outermost first
// (a piece takes the innermost's colour).  A token that
// spans lines (a comment) gives a piece to each.
function highlightedLines(html) {
  const template = document.createElement('template');
  template.innerHTML = html;
  const lines = [[]];
  const walk = (node, kinds) => {
    for (const child of node.childNodes) {
      if (child.nodeType === Node.TEXT_NODE) {
        child.data.split('\n').forEach((part, index) => {
          if (index > 0) lines.push([]);
          if (part !== '') lines[lines.length - 1].push([kinds, part]);
        });
      } else if (child.nodeType === Node.ELEMENT_NODE) {
        walk(child, [...kinds, ...child.classList]);
      }
    }
  };
  walk(template.content, []);
  return lines;
}

function plainLines(text) {
  return text.split('\n').map((line) => (line === '' ? [] : [[[], line]]));
}

// The text the lines hold, to hold a highlighter to the file.
function textOf(lines) {
  return lines.map((pieces) => pieces.map(([, part]) => part).join('')).join('\n');
}

// A line's row: its number, a link to it, then its text.
function row(number, pieces) {
  const line = document.createElement('span');
  line.className = 'line';
  line.id = `L${number}`;
  const link = document.createElement('a');
  link.className = 'number';
  link.href = `#L${number}`;
  link.textContent = String(number);
  link.setAttribute('aria-label', `line ${number}`);
  const text = document.createElement('span');
  text.className = 'text';
  for (const [kinds, part] of pieces) {
    let at = 0;
    const add = (piece, russian) => {
      if (piece === '') return;
      if (kinds.length === 0 && !russian) return text.append(piece);
      const span = document.createElement('span');
      if (kinds.length > 0) span.className = kinds[kinds.length - 1];
      if (russian) span.lang = 'ru';
      span.textContent = piece;
      text.append(span);
    };
    for (const match of part.matchAll(RUSSIAN)) {
      add(part.slice(at, match.index), false);
      add(match[0], true);
      at = match.index + match[0].length;
    }
    add(part.slice(at), false);
  }
  line.append(link, text, '\n');
  return line;
}

export class SourceView {
  // failed(text): hears why the source cannot be shown.
  constructor({failed}) {
    const $ = (id) => document.getElementById(id);
    this.stage = $('stage');
    this.box = $('source');
    this.title = $('source-title');
    this.about = $('source-about');
    this.runLink = $('source-run');
    this.codeBox = $('source-code');
    this.code = this.codeBox.querySelector('code');
    this.failed = failed;
    this.name = null;
    this.loaded = null;
    this.lines = 0;
    this.marked = null;
    // A line's link marks it and names it in the address, in place of the
    // address shown (Back goes where it went before the source).
    this.code.addEventListener('click', (event) => {
      const link = event.target instanceof Element ? event.target.closest('a.number') : null;
      if (link === null || event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey) return;
      event.preventDefault();
      window.history.replaceState(window.history.state, '', link.hash);
      this.mark(link.hash, false);
    });
    // A line named by hand in the address.
    window.addEventListener('hashchange', () => {
      if (this.shown) this.mark(window.location.hash, true);
    });
  }

  get shown() {
    return !this.box.hidden;
  }

  // Shows NAME's source, with the line the address's #Lnn names marked.
  // Resolves with the number of lines shown, or null when the file cannot
  // be had (failed() has heard why) or the view was left before it came.
  async show(name, runAddress) {
    this.runLink.href = runAddress;
    this.runLink.textContent = `Run ${name}`;
    this.stage.classList.add('source');
    this.box.hidden = false;
    if (this.name !== name) {
      this.name = name;
      this.lines = 0;
      this.marked = null;
      this.title.textContent = `${name}/${name}.cpp`;
      this.about.textContent = 'C++';
      this.code.replaceChildren();
      this.loaded = this.load(name);
    }
    const lines = await this.loaded;
    if (lines === null || this.name !== name || !this.shown) return null;
    this.mark(window.location.hash, true);
    return lines;
  }

  // Fetches and shows NAME's file; resolves with its number of lines, or
  // null when it cannot be had or another source is asked for meanwhile.
  async load(name) {
    let text;
    let highlight;
    try {
      text = await this.fetchText(name);
      highlight = await loadHighlighter();
    } catch (error) {
      if (this.name === name) {
        this.name = null;
        this.failed(error.message);
      }
      return null;
    }
    if (this.name !== name) return null;
    this.render(text, highlight);
    return this.lines;
  }

  // The file's text; an Error saying why where it cannot be had.
  async fetchText(name) {
    const file = `${name}.cpp`;
    let response;
    try {
      response = await fetch(file, {credentials: 'same-origin'});
    } catch {
      throw new Error(`${file} cannot be loaded: ${whyUnreachable()}`);
    }
    if (!response.ok) {
      throw new Error(`${file} cannot be loaded: the server answered ${response.status} ${response.statusText}`.trim());
    }
    try {
      return new TextDecoder('utf-8', {fatal: true}).decode(await response.arrayBuffer());
    } catch {
      throw new Error(`${file} is not UTF-8 text`);
    }
  }

  render(text, highlight) {
    const ends = text.endsWith('\n');
    const body = ends ? text.slice(0, -1) : text;
    let lines = plainLines(body);
    if (highlight !== null) {
      // Highlighted only where the highlighter gives the file's text back.
      const highlighted = highlightedLines(highlight(body));
      if (textOf(highlighted) === body) lines = highlighted;
    }
    this.code.replaceChildren(...lines.map((pieces, index) => row(index + 1, pieces)));
    this.lines = lines.length;
    this.about.textContent = `C++, ${this.lines} lines`;
  }

  // Marks the line hash names (#L12), scrolled to the middle of the box;
  // with focus, its link takes the keyboard's focus too.
  mark(hash, focus) {
    if (this.marked !== null) {
      this.marked.classList.remove('marked');
      this.marked.querySelector('a.number').removeAttribute('aria-current');
      this.marked = null;
    }
    const match = LINE.exec(hash);
    const number = match === null ? 0 : Number(match[1]);
    if (number < 1 || number > this.lines) return;
    const line = this.code.children[number - 1];
    const link = line.querySelector('a.number');
    line.classList.add('marked');
    link.setAttribute('aria-current', 'location');
    this.marked = line;
    const box = this.codeBox;
    box.scrollTop = line.offsetTop - (box.clientHeight - line.offsetHeight) / 2;
    box.scrollLeft = 0;
    if (focus) link.focus({preventScroll: true});
  }

  hide() {
    this.box.hidden = true;
    this.stage.classList.remove('source');
  }
}
