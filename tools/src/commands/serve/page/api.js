// The server's HTTP interface: URLs, and fetches that turn a failed request into an Error holding the
// server's own error text.

const enc = encodeURIComponent;

/** The path of input `n`. */
export function inputPath(n) {
  return `/api/inputs/${n}`;
}

/**
 * The URL of an entry of input `n`, or of one of its forms (`raw`, `native`, `decoded`). `id` is
 * what the server's id parser reads: `0x06000001`, and digits alone are decimal.
 */
export function entryUrl(n, id, namespace, form) {
  return withQuery(`${inputPath(n)}/entries/${enc(id)}${form ? `/${form}` : ''}`, { namespace });
}

/** `path` with the parameters that are set, encoded as URLSearchParams encodes them. */
export function withQuery(path, params) {
  const set = Object.entries(params).filter(([, value]) => value !== undefined && value !== null && value !== '');
  return set.length ? `${path}?${new URLSearchParams(set.map(([key, value]) => [key, String(value)]))}` : path;
}

// The error a failed response stands for: the server's own text when its body holds one.
function failure(response, text) {
  try {
    const body = JSON.parse(text);
    if (body && typeof body.error === 'string') return new Error(body.error);
  } catch {
    // Not a JSON error body: the status line says what happened.
  }
  return new Error(`${response.status} ${response.statusText}`);
}

function unreachable(e) {
  return new Error(`The server cannot be reached (${e.message})`);
}

async function checked(url, init) {
  let response;
  try {
    response = await fetch(url, init);
  } catch (e) {
    throw unreachable(e);
  }
  if (!response.ok) throw failure(response, await response.text().catch(() => ''));
  return response;
}

// An answer index.html asked for before the scripts arrived (`window.earlyRequests`: URL -> promise
// of {response, text}); each is used once, by the first getJson of its URL.
async function early(url) {
  const answer = window.earlyRequests.get(url);
  window.earlyRequests.delete(url);
  let response;
  let text;
  try {
    ({ response, text } = await answer);
  } catch (e) {
    throw unreachable(e);
  }
  if (!response.ok) throw failure(response, text);
  return JSON.parse(text);
}

/** The JSON body of `url`. */
export async function getJson(url, init) {
  if (window.earlyRequests?.has(url)) return early(url);
  return (await checked(url, init)).json();
}

/** The objects of a JSON Lines body. */
export async function getJsonLines(url, init) {
  const text = await (await checked(url, init)).text();
  return text.split('\n').filter((line) => line.length).map((line) => JSON.parse(line));
}

/**
 * Bytes `first` to `last` (both included) of `url`, by a Range request: `{bytes, length}`, `length`
 * being the whole body's.
 */
export async function getRange(url, first, last, init = {}) {
  const headers = { Range: `bytes=${first}-${last}` };
  const response = await checked(url, { ...init, headers });
  const bytes = new Uint8Array(await response.arrayBuffer());
  const range = /\/(\d+)$/.exec(response.headers.get('Content-Range') ?? '');
  return { bytes, length: range ? Number(range[1]) : first + bytes.length };
}

/** The body of `url` as a Blob. */
export async function getBlob(url, init) {
  return (await checked(url, init)).blob();
}

/** A page of entries: `{total, offset, entries}`. */
export function getEntries(n, { offset, limit, type, ids, namespace }, init) {
  return getJson(withQuery(`${inputPath(n)}/entries`, { offset, limit, type, ids, namespace }), init);
}
