// Small DOM helpers: build elements from a tag, attributes and children.

/** An element with attributes (`class`, `data-*`, event handlers as `onclick`, ...) and children. */
export function h(tag, attrs = {}, ...children) {
  const el = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs)) {
    if (value === undefined || value === null || value === false) continue;
    if (key.startsWith('on')) el.addEventListener(key.slice(2), value);
    else if (key === 'class') el.className = value;
    else el.setAttribute(key, value === true ? '' : value);
  }
  append(el, children);
  return el;
}

/** Appends children: strings become text, arrays are flattened, null is skipped. */
export function append(el, children) {
  for (const child of children.flat(Infinity)) {
    if (child === null || child === undefined || child === false) continue;
    el.append(child instanceof Node ? child : String(child));
  }
  return el;
}

/** Replaces every child of `el`. */
export function replace(el, ...children) {
  el.replaceChildren();
  return append(el, children);
}

/** An id as the 8-digit upper-case hexadecimal text used everywhere. */
export function hex8(id) {
  return (id >>> 0).toString(16).toUpperCase().padStart(8, '0');
}

/**
 * A count with thousands separators, the text toLocaleString('en-US') gives, grouped by hand for an
 * integer: the first toLocaleString of a page loads the locale's data, tens of milliseconds in front
 * of the first rows.
 */
export function count(n) {
  const value = Number(n);
  if (!Number.isSafeInteger(value)) return value.toLocaleString('en-US');
  const digits = String(Math.abs(value));
  let text = digits.slice(0, digits.length % 3 || 3);
  for (let i = text.length; i < digits.length; i += 3) text += `,${digits.slice(i, i + 3)}`;
  return value < 0 ? `-${text}` : text;
}

/** An error message box. */
export function errorBox(text) {
  return h('div', { class: 'error', role: 'alert' }, text);
}
