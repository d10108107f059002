// Which forms of an entry to ask the server for. A request the server refuses is logged in the
// browser's console as a failure, so the page asks only for forms the entry can have: these rules
// follow the server's (a texture whose format word says JPEG, any sound; template tables, the spell
// table and landblock records), and a request that fails even so shows its error in the page.

const TEXTURE = 0x06;
const SOUND = 0x0a;
const TABLE = 0x0e;
const JPEG_TEXTURE_FORMAT = 500;
const FORMAT_WORD_OFFSET = 16;
const LANDBLOCK_LOWS = [0xffff, 0xfffe];

/** How the native form is shown: 'image', 'audio', or null for an entry without one. */
export function nativeKind(entry) {
  return { [TEXTURE]: 'image', [SOUND]: 'audio' }[entry.type] ?? null;
}

/** Whether the native form is worth asking for, given the entry's first bytes. */
export function hasNativeForm(entry, head) {
  if (entry.type === SOUND) return true;
  if (entry.type !== TEXTURE || head.length < FORMAT_WORD_OFFSET + 4) return false;
  const view = new DataView(head.buffer, head.byteOffset, head.byteLength);
  return view.getUint32(FORMAT_WORD_OFFSET, true) === JPEG_TEXTURE_FORMAT;
}

/** Whether a decoded form is worth asking for. */
export function hasDecodedForm(entry, inputMeta) {
  if (LANDBLOCK_LOWS.includes(entry.id & 0xffff) && holdsLandblocks(inputMeta, entry.namespace)) return true;
  return entry.type === TABLE;
}

/** Whether an input (or one namespace of it) holds landblocks: a cell file or namespace. */
export function holdsLandblocks(meta, namespace) {
  if (meta.kind === 'DAT') return meta.namespace === 'eor/cell';
  const labels = (meta.namespaces || []).map((n) => n.namespace);
  return namespace ? namespace === 'eor/cell' : labels.includes('eor/cell');
}
