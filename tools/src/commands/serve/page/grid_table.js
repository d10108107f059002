// A plain table of rows with a filter box: rows whose text contains every word typed stay shown.

import { h, replace } from './dom.js';

const SHOWN_AT_MOST = 1000;

function cellText(cell) {
  return cell instanceof Node ? cell.textContent : String(cell);
}

/**
 * `columns`: [{title, className}]; `rows`: arrays of cell values (text, numbers or elements);
 * `onRow(index)` when a row is clicked. Returns the element.
 */
export function gridTable({ columns, rows, onRow, caption, filterLabel = 'Filter' }) {
  const texts = rows.map((row) => row.map(cellText).join(' ').toLowerCase());
  const body = h('tbody');
  const note = h('div', { class: 'table-note' });
  const filter = h('input', { type: 'search', class: 'filter', placeholder: filterLabel, 'aria-label': filterLabel });

  const draw = () => {
    const words = filter.value.toLowerCase().split(/\s+/).filter(Boolean);
    const matching = [];
    for (let i = 0; i < rows.length && matching.length <= SHOWN_AT_MOST; i++) {
      if (words.every((w) => texts[i].includes(w))) matching.push(i);
    }
    const shown = matching.slice(0, SHOWN_AT_MOST);
    replace(body, shown.map((i) => h('tr', { class: onRow ? 'clickable' : null, onclick: onRow && (() => onRow(i)) },
      rows[i].map((cell, k) => h('td', { class: columns[k].className, title: cellText(cell) }, cell instanceof Node ? cell.cloneNode(true) : String(cell))))));
    note.textContent = matching.length > SHOWN_AT_MOST ? `Showing the first ${SHOWN_AT_MOST} matches; narrow the filter to see others.`
      : `${shown.length} of ${rows.length} rows`;
  };
  filter.addEventListener('input', draw);
  draw();
  return h('div', { class: 'grid-table' },
    h('div', { class: 'grid-table-bar' }, caption ? h('h3', {}, caption) : null, filter, note),
    h('div', { class: 'grid-scroll' }, h('table', { class: 'grid' }, h('thead', {}, h('tr', {}, columns.map((c) => h('th', { class: c.className }, c.title)))), body)));
}
