// What the Node tests of the engine share: a text copied into the engine's memory as a C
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
