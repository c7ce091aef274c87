// What the Node tests of the engine share: a text copied into the engine's memory as a C
// string (left there: each test is one short process).
exports.cString = (engine, text) => {
  const bytes = Buffer.from(text + "\0");
  const at = engine._malloc(bytes.length);
  engine.HEAPU8.set(bytes, at);
  return at;
};
