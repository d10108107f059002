// The page's address: every view's state lives in the URL's fragment, so reload, back, forward and a
// shared link show the same thing. `#view=entries&input=0&type=6&entry=06000001`.

const KEYS = ['view', 'input', 'type', 'ids', 'namespace', 'entry', 'entryNamespace', 'old', 'new', 'records', 'id'];

/** The state the current address names; absent keys are absent. */
export function readRoute() {
  const params = new URLSearchParams(location.hash.slice(1));
  const state = { view: 'entries', input: 0 };
  for (const key of KEYS) if (params.has(key)) state[key] = params.get(key);
  state.input = Number.parseInt(state.input, 10) || 0;
  return state;
}

/** The fragment of `state`, keys in a fixed order and empty values left out. */
export function routeHash(state) {
  const params = new URLSearchParams();
  for (const key of KEYS) {
    const value = state[key];
    if (value !== undefined && value !== null && value !== '') params.set(key, String(value));
  }
  return `#${params.toString()}`;
}

/**
 * Shows `state`: a new history entry, or with `replace` the current one rewritten (moving the
 * selection should not fill the history). Calls `onChange` as the browser's navigation would.
 */
export function navigate(state, { replace = false } = {}) {
  const hash = routeHash(state);
  if (hash === location.hash) return;
  if (replace) history.replaceState(null, '', hash);
  else history.pushState(null, '', hash);
  window.dispatchEvent(new Event('routechange'));
}

/** Calls `listener(state)` whenever the address changes, by a link, back/forward or `navigate`. */
export function onRouteChange(listener) {
  const fire = () => listener(readRoute());
  window.addEventListener('popstate', fire);
  window.addEventListener('routechange', fire);
}
