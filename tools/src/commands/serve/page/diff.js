// The diff view: the entries added, removed and changed between two inputs, and the fields of a
// changed record side by side.

import { getJsonLines, withQuery } from './api.js';
import { count, errorBox, h, replace } from './dom.js';
import { gridTable } from './grid_table.js';
import { navigate } from './route.js';

function side(s) {
  return s ? [`${s.typeLabel} · ${s.type.toString(16).toUpperCase()}`, count(s.size)] : ['', ''];
}

function fieldText(value) {
  if (value === undefined) return '';
  return typeof value === 'object' && value !== null ? JSON.stringify(value, null, 1) : String(value);
}

export class DiffView {
  constructor() {
    this.key = null;
    this.old = h('select', { 'aria-label': 'Old input' });
    this.new = h('select', { 'aria-label': 'New input' });
    this.records = h('input', { type: 'checkbox' });
    for (const control of [this.old, this.new, this.records]) control.addEventListener('change', () => this.choose());
    this.summary = h('p', { class: 'diff-summary' });
    this.list = h('div', { class: 'diff-list' });
    this.detail = h('div', { class: 'diff-detail' });
    this.element = h('div', { class: 'diff-view', 'data-testid': 'diff' },
      h('form', { class: 'filters', onsubmit: (e) => e.preventDefault() },
        h('label', {}, 'Old ', this.old), h('label', {}, 'New ', this.new),
        h('label', {}, this.records, ' fields of changed records')),
      this.summary, h('div', { class: 'diff-panes' }, this.list, this.detail));
  }

  choose() {
    navigate({ ...this.state, old: this.old.value, new: this.new.value, records: this.records.checked ? '1' : '', id: '' });
  }

  /** Shows the diff `state` names between two of `inputs`. */
  async show(state, inputs) {
    this.state = state;
    const options = (select) => replace(select, inputs.map((i) => h('option', { value: i.input }, `${i.input}: ${i.name}`)));
    if (this.old.options.length !== inputs.length) { options(this.old); options(this.new); }
    const oldInput = state.old ?? '0';
    const newInput = state.new ?? String(Math.min(1, inputs.length - 1));
    this.old.value = oldInput;
    this.new.value = newInput;
    this.records.checked = state.records === '1';

    const key = `${oldInput}/${newInput}/${this.records.checked}`;
    if (key !== this.key) {
      this.key = key;
      this.changes = null;
      this.summary.textContent = 'Comparing…';
      replace(this.list);
      replace(this.detail);
      try {
        const lines = await getJsonLines(withQuery('/api/diff', { old: oldInput, new: newInput, records: this.records.checked ? 1 : '' }));
        if (key !== this.key) return;
        this.render(lines);
      } catch (e) {
        if (key !== this.key) return;
        this.summary.textContent = '';
        replace(this.list, errorBox(e.message));
        return;
      }
    }
    this.showDetail(state.id);
  }

  render(lines) {
    const summary = lines.find((l) => l.summary)?.summary;
    this.changes = lines.filter((l) => l.change);
    this.summary.textContent = summary
      ? `${count(summary.added)} added, ${count(summary.removed)} removed, ${count(summary.changed)} changed, ${count(summary.unchanged)} unchanged`
      : '';
    replace(this.list, gridTable({
      filterLabel: 'Filter: added, removed, changed, an id, a type',
      columns: [{ title: 'Change', className: 'c-change' }, { title: 'Id', className: 'mono' },
        { title: 'Old type' }, { title: 'Old size', className: 'num' }, { title: 'New type' }, { title: 'New size', className: 'num' }],
      rows: this.changes.map((c) => [h('span', { class: `change-${c.change}` }, c.change), c.hex, ...side(c.old), ...side(c.new)]),
      onRow: (i) => navigate({ ...this.state, id: this.changes[i].hex }),
    }));
  }

  showDetail(hex) {
    const change = hex && this.changes?.find((c) => c.hex === hex);
    if (!change) {
      replace(this.detail, this.changes?.length ? h('p', { class: 'placeholder' }, 'Pick a row to see it side by side.') : null);
      return;
    }
    const [oldType, oldSize] = side(change.old);
    const [newType, newSize] = side(change.new);
    const parts = [
      h('h3', {}, h('span', { class: 'mono' }, change.hex), ' ', change.change),
      h('table', { class: 'grid side-by-side' },
        h('thead', {}, h('tr', {}, h('th', {}, ''), h('th', {}, 'Old'), h('th', {}, 'New'))),
        h('tbody', {}, h('tr', {}, h('th', {}, 'Type'), h('td', {}, oldType), h('td', {}, newType)),
          h('tr', {}, h('th', {}, 'Size'), h('td', { class: 'num' }, oldSize), h('td', { class: 'num' }, newSize)))),
    ];
    if (change.fields === null) parts.push(h('p', { class: 'muted' }, 'The records could not be decoded.'));
    else if (change.fields) {
      parts.push(gridTable({
        caption: `${change.fields.length} changed fields`, filterLabel: 'Filter fields',
        columns: [{ title: 'Field' }, { title: 'Old', className: 'mono pre' }, { title: 'New', className: 'mono pre' }],
        rows: change.fields.map((f) => [f.path, fieldText(f.old), fieldText(f.new)]),
      }));
    } else if (change.change === 'changed' && !this.records.checked) {
      parts.push(h('p', { class: 'muted' }, 'Tick "fields of changed records" to compare the decoded fields.'));
    }
    replace(this.detail, parts);
  }
}
