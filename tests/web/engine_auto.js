// The default dither, auto, chosen by the engine as the command line chooses it, from the
// pixels it decodes, in every format and BMP header (OS/2's among them): each picture of
// web_cases' auto/ folder, on its own size, on the page's default panel, turned onto a panel on
// its side and cropped, gives bmp2grey-prepare's BMP byte for byte. On its own size a drawing
// stored without loss is crisp and a photograph Floyd-Steinberg: the BMP the command line makes
// with that dither named.
//   node engine_auto.js ENGINE_DIR PREPARE AUTO_DIR
const fs = require("fs");
const os = require("os");
const path = require("path");
const { spawnSync } = require("child_process");
const support = require(path.join(__dirname, "..", "..", "web", "tests", "engine_support"));

const [engineDir, prepareTool, autoDir] = process.argv.slice(2);
const createEngine = require(path.resolve(engineDir, "bmp2grey-engine.js"));

// The page's settings (the dither its default, auto) and the same as bmp2grey-prepare's options.
const kPanels = [
  { page: { width: 0, height: 0 }, cli: [], own: true },
  { page: { width: 296, height: 128 }, cli: ["--size", "296x128"] },
  { page: { width: 128, height: 296, rotate: "90" }, cli: ["--size", "128x296", "--rotate", "90"] },
  { page: { width: 0, height: 0, crop: [2, 1, 26, 18] }, cli: ["--crop", "2,1,26,18"] },
];

createEngine().then((engine) => {
  const cString = (text) => support.cString(engine, text);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "bmp2grey-auto-"));
  const cli = (file, options) => {
    const out = path.join(work, "out.bmp");
    fs.rmSync(out, { force: true });
    const run = spawnSync(prepareTool, [...options, file, out]);
    return run.status === 0 ? fs.readFileSync(out) : null;
  };
  let failures = 0, compared = 0;
  try {
    for (const name of fs.readdirSync(autoDir).sort()) {
      const file = path.join(autoDir, name);
      engine.FS.writeFile("/in", fs.readFileSync(file));
      for (const panel of kPanels) {
        const shown = `${name} ${panel.cli.join(" ")}`;
        const block = support.settings(engine, panel.page);
        const status = engine._web_prepare(cString("/in"), cString("/out.bmp"), block, cString("/reason.txt"));
        engine._free(block);
        const made = status === 0 ? Buffer.from(engine.FS.readFile("/out.bmp")) : null;
        const expected = cli(file, panel.cli);
        compared += 1;
        if (!made || !expected || !made.equals(expected)) {
          failures += 1;
          console.error(`${shown}: the engine's auto dither (status ${status}) differs from bmp2grey-prepare's`);
          continue;
        }
        // Which dither it is, where the picture leaves no doubt: a flat drawing kept exactly
        // (not a JPEG), and a grainy photograph.
        const drawing = name.startsWith("drawing") && !name.endsWith(".jpg");
        if (panel.own && (drawing || name.startsWith("photo"))) {
          const dither = drawing ? "crisp" : "fs";
          const named = cli(file, [...panel.cli, "--dither", dither]);
          if (!named || !made.equals(named)) {
            failures += 1;
            console.error(`${shown}: auto is not ${dither}, the dither of a ${drawing ? "drawing" : "photograph"}`);
          }
        }
      }
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`${compared} pictures and panels compared, ${failures} wrong`);
  process.exit(failures === 0 && compared > 0 ? 0 : 1);
});
