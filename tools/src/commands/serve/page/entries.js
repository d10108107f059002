// The entries view: filters, the jump box, the table of entries and the panel of the opened one.

import { getEntries, getJson, entryUrl } from './api.js';
import { count, errorBox, h, hex8, replace } from './dom.js';
import { navigate } from './route.js';
import { VirtualTable } from './virtual_table.js';

const ROW_HEIGHT = 22;
const PAGE_SIZE = 100;

function storedSize(e) {
  if (e.storedSize !== undefined) return count(e.storedSize);
  // A DAT directory records only the stored length, and an uncompressed archive entry stores its size.
  return e.compressed ? '' : count(e.size);
}

const COLUMNS = [
  { title: 'Id', className: 'c-id mono', cell: (e) => e.hex },
  { title: 'Type', className: 'c-type', cell: (e) => `${e.typeLabel} · ${e.type.toString(16).toUpperCase()}` },
  { title: 'Size', className: 'c-num num', cell: (e) => count(e.size) },
  { title: 'Stored', className: 'c-num num', cell: storedSize },
  { title: 'Flags', className: 'c-flags mono', cell: (e) => hex8(e.flags) },
  { title: 'Namespace', className: 'c-ns', cell: (e) => e.namespace ?? '' },
];

export class EntriesView {
  constructor({ onFirstRows }) {
    this.state = {};
    this.meta = null;
    this.message = h('div', { class: 'view-message' });
    this.panelSlot = h('aside', { class: 'entry-panel' });
    this.table = new VirtualTable({
      columns: COLUMNS, rowHeight: ROW_HEIGHT, pageSize: PAGE_SIZE,
      rowAttributes: (e) => ({ 'data-testid': 'entry-row', 'data-id': e.hex }),
      onOpen: (e) => this.open(e),
      onError: (e) => replace(this.message, errorBox(e.message)),
      onFirstRows,
    });

    const input = (testid, label, placeholder) => h('input', {
      type: 'text', 'data-testid': testid, 'aria-label': label, placeholder, spellcheck: 'false', autocomplete: 'off',
    });
    this.type = input('filter-type', 'Type codes', 'codes: 6,0A');
    this.ids = input('filter-ids', 'Id ranges', 'FIRST-LAST');
    this.namespace = h('select', { 'aria-label': 'Namespace', 'data-testid': 'filter-namespace' });
    this.jump = input('jump', 'Jump to id', 'an id');
    for (const box of [this.type, this.ids]) {
      box.addEventListener('keydown', (e) => { if (e.key === 'Enter') this.applyFilters(); });
      box.addEventListener('change', () => this.applyFilters());
    }
    this.namespace.addEventListener('change', () => this.applyFilters());
    this.jump.addEventListener('keydown', (e) => { if (e.key === 'Enter') this.jumpTo(this.jump.value.trim()); });

    const bar = h('form', { class: 'filters', onsubmit: (e) => e.preventDefault() },
      h('label', {}, 'Type ', this.type), h('label', {}, 'Ids ', this.ids),
      h('label', { class: 'ns-filter' }, 'Namespace ', this.namespace), h('label', { class: 'jump' }, 'Jump ', this.jump));
    this.element = h('div', { class: 'entries-view' },
      h('div', { class: 'entries-main' }, bar, this.message, this.table.element), this.panelSlot);
    this.showNoEntry();
  }

  /** The entry panel, loaded with the first entry opened: the table's first rows need none of it. */
  panel() {
    this.panelLoad ??= import('./entry_panel.js').then(({ EntryPanel }) => {
      const panel = new EntryPanel();
      this.panelSlot.replaceWith(panel.element);
      return panel;
    });
    return this.panelLoad;
  }

  showNoEntry() {
    if (this.panelLoad) this.panelLoad.then((panel) => { if (!this.state.entry) panel.clear(); });
    else replace(this.panelSlot, h('p', { class: 'placeholder' }, 'Open an entry to see its details.'));
  }

  /** Shows `state` with input metadata `meta` (null until known). */
  show(state, meta) {
    const previous = this.state;
    this.state = state;
    const metaChanged = meta !== this.meta;
    this.meta = meta;
    if (metaChanged) this.fillNamespaces();
    this.type.value = state.type ?? '';
    this.ids.value = state.ids ?? '';
    this.namespace.value = state.namespace ?? '';

    const listing = ['input', 'type', 'ids', 'namespace'];
    if (listing.some((k) => previous[k] !== state[k])) {
      replace(this.message);
      this.table.setSource((offset, limit, signal) => getEntries(state.input, {
        offset, limit, type: state.type, ids: state.ids, namespace: state.namespace,
      }, { signal })).then(() => this.revealOpened());
    }
    if (meta && state.entry && (metaChanged || previous.entry !== state.entry || previous.entryNamespace !== state.entryNamespace)) {
      this.panel().then((panel) => panel.show({ input: state.input, meta, hex: state.entry, namespace: state.entryNamespace ?? state.namespace }));
      this.revealOpened();
    }
    if (!state.entry && previous.entry) this.showNoEntry();
  }

  fillNamespaces() {
    const labels = (this.meta?.namespaces ?? []).map((n) => n.namespace);
    this.element.classList.toggle('archive', this.meta?.kind === 'QVA');
    replace(this.namespace, h('option', { value: '' }, 'all'), labels.map((l) => h('option', { value: l }, l)));
  }

  /** Selects the opened entry's row when the listing holds it. */
  async revealOpened() {
    const { entry, entryNamespace, namespace } = this.state;
    const selected = this.table.entryAt(this.table.selected);
    if (!entry || !this.table.total || (selected && selected.hex === entry)) return;
    const state = this.state;
    const labels = this.meta?.namespaces ?? [];
    const only = labels.length === 1 ? labels[0].namespace : undefined;
    const target = { id: Number.parseInt(entry, 16), namespace: entryNamespace ?? namespace ?? only };
    try {
      const { locate } = await import('./locate.js');
      const index = await locate(target, this.table.total, async (i) => {
        await this.table.load(this.table.pageOf(i));
        const found = this.table.entryAt(i);
        if (!found || state !== this.state) throw new Error('the listing changed');
        return found;
      });
      if (index >= 0) this.table.select(index, { center: true });
    } catch {
      // Another listing or entry was asked for meanwhile; it finds its own row.
    }
  }

  applyFilters() {
    const next = { ...this.state, type: this.type.value.trim(), ids: this.ids.value.trim(), namespace: this.namespace.value };
    if (['type', 'ids', 'namespace'].every((k) => (next[k] || undefined) === this.state[k])) return;
    navigate(next);
  }

  open(entry) {
    const entryNamespace = entry.namespace && entry.namespace !== this.state.namespace ? entry.namespace : undefined;
    navigate({ ...this.state, entry: entry.hex, entryNamespace });
  }

  /** Opens the entry the server's id parser reads from `text`. */
  async jumpTo(text) {
    if (!text) return;
    try {
      const info = await getJson(entryUrl(this.state.input, text, this.state.namespace));
      if (info === null) throw new Error(`No entry ${text}`);
      this.jump.value = '';
      this.open(info);
    } catch (e) {
      replace(this.message, errorBox(e.message));
    }
  }

  /** Gives the keyboard to the table, or to the first filter. */
  focusTable() {
    this.table.focus();
  }

  focusFilter() {
    this.type.focus();
    this.type.select();
  }
}
