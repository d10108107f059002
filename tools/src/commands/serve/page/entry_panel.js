// The panel of one entry: its index facts, downloads, a preview of its native form, its decoded
// record and a hex view of its bytes, 64 KiB at a time.

import { entryUrl, getBlob, getJson, getRange } from './api.js';
import { count, errorBox, h, replace } from './dom.js';
import { hasDecodedForm, hasNativeForm, nativeKind } from './forms.js';
import { hexLines } from './hex.js';
import { renderRecord } from './records.js';

const HEX_CHUNK = 64 * 1024;

const INFO_LABELS = [
  ['hex', 'Id'], ['namespace', 'Namespace'], ['typeLabel', 'Type'], ['size', 'Size'], ['offset', 'Offset'],
  ['flags', 'Flags'], ['compressed', 'Compressed'], ['pruned', 'Pruned'],
];

function infoValue(info, key) {
  const value = info[key];
  if (key === 'typeLabel') return `${value} (0x${info.type.toString(16).toUpperCase()})`;
  if (key === 'size' || key === 'offset') return count(value);
  if (key === 'flags') return `0x${value.toString(16).toUpperCase().padStart(8, '0')}`;
  if (typeof value === 'boolean') return value ? 'yes' : 'no';
  return String(value);
}

export class EntryPanel {
  constructor() {
    this.element = h('aside', { class: 'entry-panel', 'aria-label': 'Entry' });
    this.token = 0;
    this.objectUrl = null;
    this.clear();
  }

  /** Shows no entry. */
  clear() {
    this.token += 1;
    this.releasePreview();
    replace(this.element, h('p', { class: 'placeholder' }, 'Open an entry to see its details.'));
  }

  releasePreview() {
    if (this.objectUrl) URL.revokeObjectURL(this.objectUrl);
    this.objectUrl = null;
  }

  /** Shows entry `hex` of input `input` (whose `meta` is known), in `namespace` when given. */
  async show({ input, meta, hex, namespace }) {
    const token = ++this.token;
    const alive = () => token === this.token;
    this.releasePreview();
    replace(this.element, h('p', { class: 'placeholder' }, `Loading ${hex}…`));

    let info;
    try {
      info = await getJson(entryUrl(input, `0x${hex}`, namespace));
    } catch (e) {
      if (alive()) replace(this.element, h('h2', {}, hex), errorBox(e.message));
      return;
    }
    if (!alive()) return;
    const ns = info.namespace ?? namespace;
    const url = (form) => entryUrl(input, `0x${info.hex}`, ns, form);

    const downloads = h('p', { class: 'downloads' }, h('a', { href: url('raw'), download: '' }, 'Download raw'));
    const preview = h('section', { class: 'preview' });
    const decoded = h('section', { class: 'decoded', 'data-testid': 'decoded', hidden: true });
    const bytes = h('section', { class: 'hex-section' }, h('h3', {}, 'Bytes'));
    replace(this.element,
      h('h2', {}, h('span', { class: 'mono' }, info.hex), ' ', h('span', { class: 'muted' }, info.typeLabel)),
      h('dl', { class: 'facts', 'data-testid': 'entry-info' },
        INFO_LABELS.filter(([key]) => key in info).map(([key, label]) => [h('dt', {}, label), h('dd', {}, infoValue(info, key))])),
      downloads, preview, decoded, bytes);

    if (hasDecodedForm(info, meta)) this.showDecoded(decoded, url('decoded'), alive);
    const head = await this.showHex(bytes, url('raw'), info, alive);
    if (alive() && head && hasNativeForm(info, head)) this.showNative(preview, downloads, url('native'), nativeKind(info), alive);
  }

  async showDecoded(section, url, alive) {
    section.hidden = false;
    replace(section, h('h3', {}, 'Decoded'), h('p', { class: 'placeholder' }, 'Decoding…'));
    try {
      const record = await getJson(url);
      if (alive()) replace(section, h('h3', {}, 'Decoded'), renderRecord(record));
    } catch (e) {
      if (alive()) replace(section, h('h3', {}, 'Decoded'), errorBox(e.message));
    }
  }

  async showNative(section, downloads, url, kind, alive) {
    downloads.append(' · ', h('a', { href: url, download: '' }, kind === 'image' ? 'Download JPEG' : 'Download WAVE'));
    try {
      const blob = await getBlob(url);
      if (!alive()) return;
      this.objectUrl = URL.createObjectURL(blob);
      replace(section, kind === 'image'
        ? h('img', { src: this.objectUrl, alt: 'Texture', 'data-testid': 'preview-image', class: 'preview-image' })
        : h('audio', { src: this.objectUrl, controls: true, preload: 'metadata', 'data-testid': 'preview-audio' }));
    } catch (e) {
      if (alive()) replace(section, errorBox(e.message));
    }
  }

  /** Shows the first 64 KiB and a button for more; returns those bytes, or null when none came. */
  async showHex(section, url, info, alive) {
    const pre = h('pre', { class: 'hex', 'data-testid': 'hex' });
    const more = h('button', { type: 'button', hidden: true }, 'Show the next 64 KiB');
    const note = h('p', { class: 'muted' });
    section.append(note, pre, more);
    if (info.size === 0) {
      note.textContent = 'The entry is empty.';
      return new Uint8Array(0);
    }
    let shown = 0;
    let first = null;
    const load = async () => {
      more.disabled = true;
      try {
        const { bytes, length } = await getRange(url, shown, shown + HEX_CHUNK - 1);
        if (!alive()) return;
        first ??= bytes;
        pre.append(`${hexLines(bytes, shown).join('\n')}\n`);
        shown += bytes.length;
        note.textContent = `${count(shown)} of ${count(length)} bytes`;
        more.hidden = shown >= length;
      } catch (e) {
        if (alive()) section.append(errorBox(e.message));
      }
      more.disabled = false;
    };
    more.addEventListener('click', load);
    await load();
    return first;
  }
}
