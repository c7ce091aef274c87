// The engine, in Node, on the golden pictures (tests/golden): each prepared with no dither at
// its own size must hold the levels ImageMagick decoded from it, as make-golden.sh wrote them,
// values no build of ours produced.
//   node engine_golden.js ENGINE_DIR GOLDEN_DIR
const fs = require("fs");
const path = require("path");
const support = require("./engine_support");

const [engineDir, goldenDir] = process.argv.slice(2);
const createEngine = require(path.resolve(engineDir, "bmp2grey-engine.js"));

// A prepared BMP (24 bits, bottom-up) as the levels files spell it: "W H", then B, G or W.
function levelsOf(bmp) {
  const le32 = (at) => bmp.readUInt32LE(at);
  if (bmp.length < 54 || bmp.toString("latin1", 0, 2) !== "BM" || bmp[28] !== 24) {
    return "not a prepared BMP";
  }
  const offset = le32(10), w = le32(18), h = le32(22), stride = Math.floor((3 * w + 3) / 4) * 4;
  const rows = [];
  for (let y = 0; y < h; ++y) {
    const at = offset + stride * (h - 1 - y);
    let row = "";
    for (let x = 0; x < w; ++x) {
      const [b, g, r] = [bmp[at + 3 * x], bmp[at + 3 * x + 1], bmp[at + 3 * x + 2]];
      row += r !== g || g !== b ? "?" : ({ 0: "B", 128: "G", 255: "W" }[r] || "?");
    }
    rows.push(row);
  }
  return `${w} ${h}\n${rows.join("\n")}\n`;
}

// Turned clockwise by 90 degrees: the left column, read from the bottom, is the top row.
function turned(levels) {
  const [size, ...rows] = levels.trim().split("\n");
  const [w, h] = size.split(" ").map(Number);
  const out = [];
  for (let y = 0; y < w; ++y) {
    let row = "";
    for (let x = 0; x < h; ++x) {
      row += rows[h - 1 - x][y];
    }
    out.push(row);
  }
  return `${h} ${w}\n${out.join("\n")}\n`;
}

createEngine().then((engine) => {
  const cString = (text) => support.cString(engine, text);
  // The page's settings (those not named its defaults): own size, turned and mirrored as given, dither none.
  const settings = (rotate, mirror) => ({ width: 0, height: 0, rotate: String(rotate), mirror, dither: "none" });
  const level = (name) => fs.readFileSync(path.join(goldenDir, `${name}.levels`), "latin1");
  const cases = fs.readdirSync(goldenDir).filter((n) => n.endsWith(".levels")).sort()
    .map((n) => ({ picture: n.slice(0, -7), page: settings(0, false), levels: level(n.slice(0, -7)) }));
  cases.push({ picture: "drawing-mirrored.png", page: settings(0, true), levels: level("drawing-palette.png") });
  cases.push({ picture: "drawing-palette.png", page: settings(90, false), levels: turned(level("drawing-palette.png")) });
  let failures = 0;
  for (const c of cases) {
    engine.FS.writeFile("/in", fs.readFileSync(path.join(goldenDir, c.picture)));
    const block = support.settings(engine, c.page);
    const status = engine._web_prepare(cString("/in"), cString("/out.bmp"), block, cString("/reason.txt"));
    engine._free(block);
    const got = status === 0 ? levelsOf(Buffer.from(engine.FS.readFile("/out.bmp"))) : `refused (${status})`;
    const expected = c.levels.replace(/\r/g, "");
    if (got !== expected) {
      failures += 1;
      console.error(`${c.picture} (rotate ${c.page.rotate}, mirror ${c.page.mirror}): the engine's panel is not ` +
                    `the golden one:\n${got}\nexpected:\n${expected}`);
    }
  }
  console.log(`${cases.length} golden pictures, ${failures} differ`);
  process.exit(failures === 0 && cases.length > 0 ? 0 : 1);
});
