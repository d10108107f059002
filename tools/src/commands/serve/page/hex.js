// The hex view's text: offset, sixteen bytes in hexadecimal, and the same bytes as text.

const HEX = Array.from({ length: 256 }, (_, b) => b.toString(16).padStart(2, '0'));

/** Lines of `bytes` starting at file offset `start`, one per sixteen bytes. */
export function hexLines(bytes, start) {
  const lines = [];
  for (let i = 0; i < bytes.length; i += 16) {
    const row = bytes.subarray(i, i + 16);
    let hex = '';
    let text = '';
    for (let k = 0; k < 16; k++) {
      if (k === 8) hex += ' ';
      if (k < row.length) {
        hex += `${HEX[row[k]]} `;
        text += row[k] >= 0x20 && row[k] < 0x7f ? String.fromCharCode(row[k]) : '.';
      } else {
        hex += '   ';
      }
    }
    lines.push(`${(start + i).toString(16).padStart(8, '0')}  ${hex} ${text}`);
  }
  return lines;
}
