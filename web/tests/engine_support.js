// What the tests of the engine and the page share: a text copied into the engine's memory as a C
// string (left there: each test is one short process).
exports.cString = (engine, text) => {
  const bytes = Buffer.from(text + "\0");
  const at = engine._malloc(bytes.length);
  engine.HEAPU8.set(bytes, at);
  return at;
};

// The engine's 23 settings in its memory, the first of them as given and the rest as the
// page's defaults (the auto dither, the grey palette, pure red, the default memory allowance,
// no crop), so the engine never reads past the block.
const kDefaults = [296, 128, 0, 255, 0, 0, 0, 0, 0, 0, 6, 0, 128, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0];
exports.settingsBlock = (engine, first) => {
  const all = Int32Array.from(kDefaults.map((v, i) => (i < first.length ? first[i] : v)));
  const block = engine._malloc(4 * all.length);
  engine.HEAP32.set(all, block >> 2);
  return block;
};

// A 24-bit BMP of `rows` (top first, each pixel [r, g, b]), bottom-up as BMPs are stored.
exports.bmp = (rows) => {
  const width = rows[0].length, height = rows.length;
  const stride = Math.ceil(width * 3 / 4) * 4;
  const bytes = Buffer.alloc(54 + stride * height);
  bytes.write("BM", 0);
  bytes.writeUInt32LE(bytes.length, 2);
  bytes.writeUInt32LE(54, 10);
  bytes.writeUInt32LE(40, 14);
  bytes.writeInt32LE(width, 18);
  bytes.writeInt32LE(height, 22);
  bytes.writeUInt16LE(1, 26);
  bytes.writeUInt16LE(24, 28);
  bytes.writeUInt32LE(stride * height, 34);
  rows.forEach((row, y) => row.forEach(([r, g, b], x) => {
    const at = 54 + (height - 1 - y) * stride + 3 * x;
    bytes[at] = b;
    bytes[at + 1] = g;
    bytes[at + 2] = r;
  }));
  return bytes;
};
