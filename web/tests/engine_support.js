// What the tests of the engine and the page share: a text copied into the engine's memory as a C
// string (left there: each test is one short process).
exports.cString = (engine, text) => {
  const bytes = Buffer.from(text + "\0");
  const at = engine._malloc(bytes.length);
  engine.HEAPU8.set(bytes, at);
  return at;
};

// The page's settings record with nothing chosen: a 296 x 128 panel, contain, white, no turn,
// the auto dither, the panel's own levels, the grey palette, pure red, the default memory
// allowance, no crop.
const kPageDefaults = {
  width: 296, height: 128, fit: "contain", background: "white", rotate: "0", flip: false, mirror: false,
  invert: false, brightness: 0, contrast: 0, dither: "auto", levels: [0, 128, 255], palette: "grey",
  redColour: [255, 0, 0], maxMemory: 0, crop: [0, 0, 0, 0],
};
// The settings the page sends, in the engine's memory: every field of its record, by name, one
// "name=value" a line; those of `chosen` as given, the rest the page's defaults.
exports.settingsText = (record) => Object.entries(record)
  .map(([name, value]) => `${name}=${[].concat(value).join(",")}`).join("\n");
exports.settings = (engine, chosen) => exports.cString(engine, exports.settingsText({ ...kPageDefaults, ...chosen }));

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
