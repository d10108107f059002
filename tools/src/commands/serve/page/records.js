// Decoded records as readable tables: an object template, a table of templates, a landblock and the
// spell table, from the JSON forms the server sends.

import { h, hex8 } from './dom.js';
import { gridTable } from './grid_table.js';

/** The element showing `record`, whichever of the four forms it is. */
export function renderRecord(record) {
  if (Array.isArray(record)) return templateTable(record);
  if (record.weenie) return template(record.weenie);
  if (record.height && record.terrain) return landblock(record);
  if (record.spells) return spellTable(record);
  return h('pre', { class: 'json' }, JSON.stringify(record, null, 2));
}

function facts(pairs) {
  return h('dl', { class: 'facts' }, pairs.filter(([, v]) => v !== undefined)
    .map(([k, v]) => [h('dt', {}, k), h('dd', {}, v === null ? '—' : String(v))]));
}

function valueText(value) {
  if (value === null) return 'null';
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
}

function template(weenie) {
  const rows = [];
  for (const [family, list] of Object.entries(weenie.properties)) {
    for (const p of list) rows.push([family, p.key, p.name ?? '', family === 'dataId' || family === 'instanceId' ? `0x${hex8(p.value)}` : valueText(p.value)]);
  }
  return h('div', { class: 'record' },
    facts([['Class id', weenie.classId], ['Weenie type', weenie.weenieType], ['Name', weenie.name],
      ['Icon', weenie.iconId === null ? null : `0x${hex8(weenie.iconId)}`]]),
    gridTable({
      caption: 'Properties', filterLabel: 'Filter properties',
      columns: [{ title: 'Family' }, { title: 'Key', className: 'num' }, { title: 'Name' }, { title: 'Value', className: 'mono' }],
      rows,
    }));
}

function templateTable(items) {
  const detail = h('div', { class: 'record-detail' });
  const show = (i) => detail.replaceChildren(h('h3', {}, `Template ${items[i].key}`), template(items[i].weenie));
  const count = (w) => Object.values(w.properties).reduce((n, list) => n + list.length, 0);
  return h('div', { class: 'record' },
    gridTable({
      caption: `${items.length} templates`, filterLabel: 'Filter templates',
      columns: [{ title: 'Key', className: 'num' }, { title: 'Class id', className: 'num' }, { title: 'Name' },
        { title: 'Type', className: 'num' }, { title: 'Properties', className: 'num' }],
      rows: items.map((t) => [t.key ?? '', t.weenie.classId, t.weenie.name ?? '', t.weenie.weenieType, count(t.weenie)]),
      onRow: show,
    }),
    detail);
}

/** A 9 x 9 grid of values, north (the last row) at the top, each cell shaded by its value. */
function shadedGrid(title, className, rows, shade) {
  const north = [...rows].reverse();
  return h('figure', { class: 'lb-grid' }, h('figcaption', {}, title),
    h('table', { class: `lb-table ${className}` }, north.map((row) => h('tr', {}, row.map((v) => {
      const level = shade(v);
      return h('td', { style: `background: hsl(${level.hue} 45% ${level.light}%); color: ${level.light < 55 ? '#fff' : '#111'}` }, v);
    })))));
}

function landblock(lb) {
  const heights = lb.height.flat();
  const low = Math.min(...heights);
  const span = Math.max(Math.max(...heights) - low, 1);
  const parts = [
    facts([['Terrain record', lb.hex], ['Has objects', lb.hasObjects ? 'yes' : 'no'], ['Info record', lb.info ? lb.info.hex : null]]),
    h('div', { class: 'lb-grids' },
      shadedGrid('Heights (north up)', 'heights', lb.height, (v) => ({ hue: 120 - 90 * ((v - low) / span), light: 30 + 50 * ((v - low) / span) })),
      shadedGrid('Terrain words', 'terrain', lb.terrain, (v) => ({ hue: (v * 37) % 360, light: 82 }))),
  ];
  if (lb.info) {
    const xyz = (o) => `${o.x}, ${o.y}, ${o.z}`;
    parts.push(facts([['Cells', lb.info.numCells], ['Pack mask', lb.info.packMask]]));
    parts.push(gridTable({
      caption: 'Objects', filterLabel: 'Filter objects',
      columns: [{ title: 'Id', className: 'mono' }, { title: 'Origin' }],
      rows: lb.info.objects.map((o) => [hex8(o.id), xyz(o.frame.origin)]),
    }));
    parts.push(gridTable({
      caption: 'Buildings', filterLabel: 'Filter buildings',
      columns: [{ title: 'Model', className: 'mono' }, { title: 'Origin' }, { title: 'Leaves', className: 'num' }, { title: 'Portals', className: 'num' }],
      rows: lb.info.buildings.map((b) => [hex8(b.modelId), xyz(b.frame.origin), b.numLeaves, b.portals.length]),
    }));
    if (lb.info.restrictionTable) {
      parts.push(gridTable({
        caption: 'Restrictions', filterLabel: 'Filter restrictions',
        columns: [{ title: 'Key', className: 'mono' }, { title: 'Value', className: 'num' }],
        rows: lb.info.restrictionTable.map((r) => [hex8(r.key), r.value]),
      }));
    }
  }
  return h('div', { class: 'record' }, parts);
}

function spellTable(table) {
  const fields = table.fields ?? [...new Set(Object.values(table.spells).flatMap((s) => Object.keys(s)))];
  const cell = (v) => (Array.isArray(v) ? v.join(', ') : valueText(v ?? ''));
  return h('div', { class: 'record' },
    gridTable({
      caption: `Spell table ${table.fileId === undefined ? '' : hex8(table.fileId)}`, filterLabel: 'Filter spells',
      columns: [{ title: 'id', className: 'num' }, ...fields.map((f) => ({ title: f }))],
      rows: Object.entries(table.spells).map(([id, spell]) => [id, ...fields.map((f) => cell(spell[f]))]),
    }));
}
