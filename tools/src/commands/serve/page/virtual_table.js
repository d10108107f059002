// A table of any number of rows that keeps only the visible ones in the document. Rows come in pages
// fetched on demand and cached; the scroll bar maps onto the whole list, compressed when the list is
// taller than browsers can lay out.

import { count, h, replace } from './dom.js';

// Browsers lay out at most about 17 million pixels (Firefox) to 33 million (Chromium) in one element.
const MAX_SCROLL_HEIGHT = 15_000_000;
const CACHED_PAGES = 64;

// Text written again unchanged would still make new text nodes, laid out anew on every draw.
function setText(el, text) {
  if (el.textContent !== text) el.textContent = text;
}

export class VirtualTable {
  /**
   * `columns`: [{title, className, cell(entry) -> text}]; `rowHeight` in pixels must equal the CSS
   * row height; `pageSize` rows per fetch; `rowAttributes(entry)` the attributes of an entry's row;
   * `onOpen(entry, index)` when a row is clicked or Enter is pressed; `onError(error)` when a page
   * fails; `onFirstRows()` once the first rows of a source are in the document.
   */
  constructor({ columns, rowHeight, pageSize, rowAttributes, onOpen, onError, onFirstRows }) {
    Object.assign(this, { columns, rowHeight, pageSize, rowAttributes, onOpen, onError, onFirstRows });
    this.total = 0;
    this.selected = -1;
    this.pages = new Map();
    this.generation = 0;
    this.pool = [];

    const colgroup = () => h('colgroup', {}, columns.map((c) => h('col', { class: c.className })));
    this.header = h('table', { class: 'grid grid-head' }, colgroup(),
      h('thead', {}, h('tr', {}, columns.map((c) => h('th', { class: c.className }, c.title)))));
    this.body = h('tbody', { 'data-testid': 'entries' });
    this.bodyTable = h('table', { class: 'grid grid-body' }, colgroup(), this.body);
    this.spacer = h('div', { class: 'spacer' });
    this.status = h('div', { class: 'table-status' });
    this.scroller = h('div', { class: 'scroller', tabindex: '0', 'aria-label': 'Entries' }, this.spacer, this.bodyTable);
    this.element = h('div', { class: 'vtable' }, this.header, this.scroller, this.status);

    this.scroller.addEventListener('scroll', () => this.schedule());
    this.scroller.addEventListener('keydown', (e) => this.key(e));
    this.body.addEventListener('click', (e) => {
      const tr = e.target.closest('tr');
      if (tr && tr.dataset.index !== undefined) this.open(Number(tr.dataset.index));
    });
    new ResizeObserver(() => this.schedule()).observe(this.scroller);
  }

  /**
   * Shows the rows `fetchPage(offset, limit, signal)` gives: a promise of `{total, entries}`.
   * Resolves once the first page is drawn.
   */
  async setSource(fetchPage) {
    this.abort?.abort();
    this.abort = new AbortController();
    // A new scroller is at the top already; setting it would lay the page out before its rows.
    if (this.fetchPage) this.scroller.scrollTop = 0;
    this.fetchPage = fetchPage;
    this.generation += 1;
    this.pages.clear();
    this.total = 0;
    this.known = false;
    this.failed = false;
    this.selected = -1;
    this.firstDrawn = false;
    await this.load(0);
    this.draw();
  }

  /** The entry at row `index` when its page is loaded. */
  entryAt(index) {
    const page = this.pages.get(this.pageOf(index));
    return Array.isArray(page) ? page[index % this.pageSize] : undefined;
  }

  pageOf(index) {
    return Math.floor(index / this.pageSize);
  }

  /** Fetches page `p` unless it is cached or on its way. */
  load(p) {
    const cached = this.pages.get(p);
    if (cached) return cached instanceof Promise ? cached : Promise.resolve();
    const generation = this.generation;
    const promise = this.fetchPage(p * this.pageSize, this.pageSize, this.abort.signal).then(
      (result) => {
        if (generation !== this.generation) return;
        this.total = result.total;
        this.known = true;
        this.pages.set(p, result.entries);
        this.evict(p);
        this.schedule();
      },
      (error) => {
        if (generation !== this.generation || error.name === 'AbortError') return;
        this.pages.delete(p);
        this.failed = !this.known;
        this.schedule();
        this.onError?.(error);
      });
    this.pages.set(p, promise);
    return promise;
  }

  /** Drops the cached pages farthest from `near` once there are too many. */
  evict(near) {
    if (this.pages.size <= CACHED_PAGES) return;
    const far = [...this.pages.keys()].filter((p) => Array.isArray(this.pages.get(p)))
      .sort((a, b) => Math.abs(b - near) - Math.abs(a - near));
    for (const p of far.slice(0, this.pages.size - CACHED_PAGES)) this.pages.delete(p);
  }

  schedule() {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.draw();
    });
  }

  /** The scroll geometry: the content height and how scrollTop maps onto it. */
  geometry() {
    const view = this.scroller.clientHeight;
    const content = this.total * this.rowHeight;
    const virtual = Math.min(content, MAX_SCROLL_HEIGHT);
    const scrollRange = Math.max(virtual - view, 0);
    const contentRange = Math.max(content - view, 0);
    return { view, virtual, ratio: scrollRange > 0 ? contentRange / scrollRange : 1 };
  }

  draw() {
    // This draw is the one a frame was asked for.
    cancelAnimationFrame(this.frame);
    this.frame = 0;
    const { view, virtual, ratio } = this.geometry();
    this.spacer.style.height = `${virtual}px`;
    // The header spans what the body spans: the scroller's width less its scroll bar.
    this.header.style.width = `${this.scroller.clientWidth}px`;
    const top = this.scroller.scrollTop;
    const contentTop = top * ratio;
    const first = Math.min(Math.floor(contentTop / this.rowHeight), Math.max(this.total - 1, 0));
    const visible = Math.min(Math.ceil(view / this.rowHeight) + 1, this.total - first);
    this.bodyTable.style.transform = `translateY(${top - (contentTop - first * this.rowHeight)}px)`;

    while (this.pool.length < visible) {
      const tr = h('tr', {}, this.columns.map((c) => h('td', { class: c.className })));
      this.pool.push(tr);
    }
    const rows = this.pool.slice(0, Math.max(visible, 0));
    let missing = false;
    rows.forEach((tr, i) => {
      const index = first + i;
      const entry = this.entryAt(index);
      tr.dataset.index = index;
      tr.classList.toggle('selected', index === this.selected);
      tr.classList.toggle('pending', !entry);
      if (!entry) missing = true;
      if (entry) for (const [name, value] of Object.entries(this.rowAttributes(entry))) tr.setAttribute(name, value);
      else for (const name of Object.keys(this.rowAttributes({}))) tr.removeAttribute(name);
      this.columns.forEach((c, k) => setText(tr.cells[k], entry ? c.cell(entry) : k === 0 ? '…' : ''));
    });
    if (this.body.childElementCount !== rows.length || rows.some((tr, i) => this.body.children[i] !== tr)) {
      replace(this.body, rows);
    }
    if (this.failed) setText(this.status, 'No entries listed');
    else if (!this.known) setText(this.status, 'Loading…');
    else setText(this.status, this.total === 1 ? '1 entry' : `${count(this.total)} entries`);
    if (missing) this.fetchVisible(first, visible);
    else if (!this.firstDrawn && visible > 0) {
      this.firstDrawn = true;
      this.onFirstRows?.();
    }
  }

  /** Fetches the pages of rows first..first+count-1, after a pause while the scroll bar is dragged. */
  fetchVisible(first, count) {
    clearTimeout(this.fetchTimer);
    this.fetchTimer = setTimeout(() => {
      for (let p = this.pageOf(first); p <= this.pageOf(first + count - 1); p++) this.load(p);
    }, this.pages.size ? 40 : 0);
  }

  /** Scrolls so that row `index` is in view; with `center`, to the middle of the view. */
  reveal(index, { center = false } = {}) {
    const { view, ratio } = this.geometry();
    const contentTop = this.scroller.scrollTop * ratio;
    const rowTop = index * this.rowHeight;
    let target = contentTop;
    if (center) target = rowTop - (view - this.rowHeight) / 2;
    else if (rowTop < contentTop) target = rowTop;
    else if (rowTop + this.rowHeight > contentTop + view) target = rowTop + this.rowHeight - view;
    if (target !== contentTop) this.scroller.scrollTop = Math.round(Math.max(target, 0) / ratio);
  }

  /** Selects row `index` (clamped) and scrolls it into view (`center`: to the middle of the view). */
  async select(index, { center = false } = {}) {
    if (!this.total) return;
    index = Math.max(0, Math.min(index, this.total - 1));
    this.selected = index;
    this.reveal(index, { center });
    this.draw();
    await this.load(this.pageOf(index));
  }

  async open(index) {
    await this.select(index);
    const entry = this.entryAt(index);
    if (entry) this.onOpen?.(entry, index);
  }

  key(e) {
    const page = Math.max(Math.floor(this.scroller.clientHeight / this.rowHeight) - 1, 1);
    const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page };
    if (e.key in moves) this.select(this.selected < 0 ? 0 : this.selected + moves[e.key]);
    else if (e.key === 'Home') this.select(0);
    else if (e.key === 'End') this.select(this.total - 1);
    else if (e.key === 'Enter' && this.selected >= 0) this.open(this.selected);
    else return;
    e.preventDefault();
  }

  focus() {
    this.scroller.focus({ preventScroll: true });
  }
}
