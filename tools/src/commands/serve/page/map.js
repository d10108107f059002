// The map view: the input's terrain as the server draws it, the landblock under the pointer named,
// and a click opening that landblock's records.

import { getBlob, getEntries, inputPath, withQuery } from './api.js';
import { errorBox, h, hex8, replace } from './dom.js';
import { holdsLandblocks } from './forms.js';
import { navigate } from './route.js';

const LAST = 254; // the highest landblock coordinate drawn
const CELL = 8;   // pixels per landblock at scale 1
const TARGET_PIXELS = 640;

function decodeImage(blob) {
  return createImageBitmap(blob);
}

export class MapView {
  constructor() {
    this.key = null;
    this.caption = h('p', { class: 'map-caption', 'aria-live': 'polite' }, '');
    this.body = h('div', { class: 'map-body' });
    this.element = h('div', { class: 'map-view' }, this.caption, this.body);
  }

  /** Draws the map of input `state.input` (of `state.namespace` in an archive), once per input. */
  async show(state, meta) {
    if (!meta) return;
    const namespace = meta.kind === 'QVA' ? state.namespace || 'eor/cell' : undefined;
    const key = `${state.input}/${namespace}`;
    if (key === this.key) return;
    this.key = key;
    this.state = state;
    if (!holdsLandblocks(meta, namespace)) {
      this.caption.textContent = '';
      replace(this.body, h('p', { class: 'placeholder' }, 'This input holds no landblocks.'));
      return;
    }
    replace(this.body, h('p', { class: 'placeholder' }, 'Drawing the map…'));
    try {
      const region = await this.region(state.input, namespace);
      if (key !== this.key) return;
      if (!region) {
        replace(this.body, h('p', { class: 'placeholder' }, 'This input holds no landblocks.'));
        return;
      }
      this.draw(state.input, namespace, region);
    } catch (e) {
      if (key === this.key) replace(this.body, errorBox(e.message));
    }
  }

  /**
   * The landblocks drawn: x from the first and last ids of the listing (a landblock's records carry
   * its x in the top byte, so ids ascend with x), y from the rows a full-height strip paints.
   */
  async region(input, namespace) {
    const first = await getEntries(input, { offset: 0, limit: 1, namespace });
    if (!first.total) return null;
    const last = await getEntries(input, { offset: first.total - 1, limit: 1, namespace });
    const x0 = first.entries[0].id >>> 24;
    const x1 = last.entries[0].id >>> 24;
    const strip = await decodeImage(await getBlob(this.url(input, namespace, [x0, 0, x1, LAST], 1)));
    const canvas = new OffscreenCanvas(strip.width, strip.height);
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(strip, 0, 0);
    const pixels = context.getImageData(0, 0, strip.width, strip.height).data;
    const present = new Set();
    let north = -1;
    let south = -1;
    for (let row = 0; row <= LAST; row++) {
      const py = row * CELL + CELL / 2;
      for (let x = x0; x <= x1; x++) {
        const px = (x - x0) * CELL + CELL / 2;
        if (pixels[(py * strip.width + px) * 4 + 3] !== 0) {
          present.add(`${x},${LAST - row}`);
          if (north < 0) north = row;
          south = row;
        }
      }
    }
    if (north < 0) return null;
    return { x0, y0: LAST - south, x1, y1: LAST - north, present };
  }

  url(input, namespace, region, scale) {
    return withQuery(`${inputPath(input)}/map.png`, { region: region.join(','), scale, namespace });
  }

  draw(input, namespace, region) {
    const { x0, y0, x1, y1, present } = region;
    const span = Math.max(x1 - x0 + 1, y1 - y0 + 1) * CELL;
    const scale = Math.max(1, Math.min(8, Math.floor(TARGET_PIXELS / span)));
    const img = h('img', {
      class: 'map-image', 'data-testid': 'map', alt: 'Map of the landblocks', draggable: 'false',
      src: this.url(input, namespace, [x0, y0, x1, y1], scale),
    });
    const at = (event) => {
      const rect = img.getBoundingClientRect();
      const px = ((event.clientX - rect.left) / rect.width) * img.naturalWidth / scale;
      const py = ((event.clientY - rect.top) / rect.height) * img.naturalHeight / scale;
      const x = x0 + Math.floor(px / CELL);
      const y = y1 - Math.floor(py / CELL);
      return x >= x0 && x <= x1 && y >= y0 && y <= y1 && present.has(`${x},${y}`) ? { x, y } : null;
    };
    const name = ({ x, y }) => hex8(((x << 24) | (y << 16) | 0xffff) >>> 0);
    img.addEventListener('mousemove', (event) => {
      const spot = at(event);
      this.caption.textContent = spot ? `Landblock ${name(spot).slice(0, 4)} (x ${spot.x}, y ${spot.y}): click to open ${name(spot)}`
        : 'No landblock here';
    });
    img.addEventListener('mouseleave', () => { this.caption.textContent = `${present.size} landblocks; point at one to name it.`; });
    img.addEventListener('click', (event) => {
      const spot = at(event);
      if (!spot) return;
      const terrain = name(spot);
      navigate({
        view: 'entries', input, namespace,
        ids: `${terrain.slice(0, 4)}0000-${terrain.slice(0, 4)}FFFF`, entry: terrain,
      });
    });
    this.caption.textContent = `${present.size} landblocks; point at one to name it.`;
    replace(this.body, h('div', { class: 'map-frame' }, img));
  }
}
