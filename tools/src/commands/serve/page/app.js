// The page's entry point: the input tabs, the three views and the address that names what is shown.

import { getJson } from './api.js';
import { errorBox, h, replace } from './dom.js';
import { EntriesView } from './entries.js';
import { onRouteChange, readRoute, routeHash } from './route.js';

const VIEWS = [['entries', 'Entries'], ['map', 'Map'], ['diff', 'Diff']];
const TABLE_KEYS = new Set(['ArrowDown', 'ArrowUp', 'PageDown', 'PageUp', 'Home', 'End', 'Enter']);

let inputs = null;
let state = readRoute();

// The first rows are what a visitor waits for: the time until they are painted is kept as a
// performance mark, which the benchmarks read.
// With the page's own first rows (index.html), the page has kept it already.
let firstRowsMarked = window.firstRows;
function markFirstRows() {
  if (firstRowsMarked) return;
  firstRowsMarked = true;
  requestAnimationFrame(() => setTimeout(() => performance.mark('entries-drawn')));
}

const tabs = document.querySelector('[data-testid="inputs"]');
const viewLinks = document.querySelector('.views');
const main = document.querySelector('main');
const notice = document.querySelector('.notice');
const entries = new EntriesView({ onFirstRows: markFirstRows });
// In place of the view index.html drew: the rows it held are drawn again before the next paint, from
// the same answers, so nothing moves.
const firstView = main.querySelector('.first-view');
if (firstView) firstView.replaceWith(entries.element);
else main.append(entries.element);

// The map and diff views load when first shown: the first rows need neither.
const loaders = { map: () => import('./map.js').then((m) => new m.MapView()), diff: () => import('./diff.js').then((m) => new m.DiffView()) };
const loading = {};
function lazyView(name) {
  loading[name] ??= loaders[name]().then((v) => {
    main.append(v.element);
    return v;
  });
  return loading[name];
}

function isTyping(target) {
  return target instanceof HTMLInputElement || target instanceof HTMLSelectElement || target instanceof HTMLTextAreaElement;
}

function drawTabs() {
  replace(tabs, (inputs ?? []).map((i) => h('a', {
    href: routeHash({ view: state.view === 'diff' ? 'entries' : state.view, input: i.input }),
    class: i.input === state.input && state.view !== 'diff' ? 'tab active' : 'tab',
    role: 'tab', 'aria-selected': String(i.input === state.input), title: i.name,
  }, i.name, h('span', { class: 'tab-kind' }, i.meta.kind))));
  replace(viewLinks, VIEWS.map(([view, label]) => h('a', {
    href: routeHash(view === 'diff' ? { view } : { view, input: state.input }),
    class: view === state.view ? 'active' : null,
  }, label)));
}

function render() {
  drawTabs();
  const meta = inputs?.[state.input]?.meta ?? null;
  if (inputs && !meta) {
    replace(notice, errorBox(`There is no input ${state.input}: the server serves ${inputs.length}.`));
  } else {
    replace(notice);
  }
  entries.element.hidden = state.view !== 'entries';
  for (const [name, loaded] of Object.entries(loading)) loaded.then((v) => { v.element.hidden = name !== state.view; });
  if (state.view === 'map') lazyView('map').then((v) => v.show(state, meta));
  else if (state.view === 'diff') { if (inputs) lazyView('diff').then((v) => v.show(state, inputs)); }
  else entries.show(state, meta);
  const name = inputs?.[state.input]?.name;
  document.title = `${name && state.view !== 'diff' ? `${name} · ` : ''}quorvel-tools`;
}

onRouteChange((next) => {
  state = next;
  render();
});

document.addEventListener('keydown', (e) => {
  if (state.view !== 'entries' || e.altKey || e.ctrlKey || e.metaKey || isTyping(e.target)) return;
  const { table } = entries;
  if (e.key === '/') {
    e.preventDefault();
    entries.focusFilter();
  } else if (TABLE_KEYS.has(e.key) && !table.scroller.contains(e.target)) {
    table.focus();
    table.key(e);
  }
});

render();
getJson('/api/inputs').then((list) => {
  inputs = list;
  render();
}, (e) => replace(notice, errorBox(e.message)));
