// Finds the row of an entry in a listing the server pages out: the listing is ordered by namespace
// label, then id, so a binary search over single-entry pages finds it in about twenty requests for a
// million entries.

function before(a, b) {
  const na = a.namespace ?? '';
  const nb = b.namespace ?? '';
  return na < nb || (na === nb && a.id < b.id);
}

/**
 * The row index of `target` ({id, namespace}) among `total` rows that `entryAt(index)` fetches, or
 * -1 when the listing does not hold it.
 */
export async function locate(target, total, entryAt) {
  let low = 0;
  let high = total;
  while (low < high) {
    const middle = Math.floor((low + high) / 2);
    if (before(await entryAt(middle), target)) low = middle + 1;
    else high = middle;
  }
  if (low >= total) return -1;
  const found = await entryAt(low);
  return found.id === target.id && (found.namespace ?? '') === (target.namespace ?? '') ? low : -1;
}
