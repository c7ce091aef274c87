// The engine, in Node, against bmp2grey-prepare: every picture of the given folders prepared
// with the same settings gives the same BMP, byte for byte, or is refused with the same reason.
// The engine decodes with the same libraries the command line links, so nothing may differ.
//   node engine_formats.js ENGINE_DIR PREPARE FOLDER...
const fs = require("fs");
const os = require("os");
const path = require("path");
const support = require("./engine_support");
const { spawnSync } = require("child_process");

const [engineDir, prepareTool, ...folders] = process.argv.slice(2);
const createEngine = require(path.resolve(engineDir, "bmp2grey-engine.js"));

// The page's first 14 settings (the rest its defaults), and the same as options of the command line.
const kSettings = [
  { page: [296, 128, 0, 255, 0, 0, 0, 0, 0, 0, 6, 0, 128, 255], cli: ["--size", "296x128"] },
  { page: [128, 296, 1, 0, 90, 0, 1, 0, 10, -20, 1, 0, 128, 255],
    cli: ["--size", "128x296", "--fit", "cover", "--background", "black", "--rotate", "90", "--mirror",
          "--brightness", "10", "--contrast", "-20", "--dither", "atkinson"] },
  { page: [0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 3, 0, 128, 255], cli: ["--dither", "none"] },
  // The search adds and compares blurred errors thousands of times: the same floats everywhere.
  { page: [296, 128, 1, 255, 0, 0, 0, 0, 0, 0, 4, 0, 128, 255],
    cli: ["--size", "296x128", "--fit", "cover", "--dither", "search"] },
];

createEngine().then((engine) => {
  const cString = (text) => support.cString(engine, text);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "bmp2grey-engine-"));
  let failures = 0, compared = 0;
  try {
    for (const folder of folders) {
      for (const name of fs.readdirSync(folder).sort()) {
        const file = path.join(folder, name);
        engine.FS.writeFile("/in", fs.readFileSync(file));
        for (const settings of kSettings) {
          const shown = `${path.basename(folder)}/${name} ${settings.cli.join(" ")}`;
          const block = support.settingsBlock(engine, settings.page);
          const status = engine._web_prepare(cString("/in"), cString("/out.bmp"), block, cString("/reason.txt"));
          engine._free(block);
          const out = path.join(work, "out.bmp");
          fs.rmSync(out, { force: true });
          const cli = spawnSync(prepareTool, [...settings.cli, file, out]);
          compared += 1;
          if (cli.status === 0) {
            const same = status === 0 && Buffer.compare(Buffer.from(engine.FS.readFile("/out.bmp")),
                                                        fs.readFileSync(out)) === 0;
            if (!same) {
              failures += 1;
              console.error(`${shown}: the engine's BMP differs from bmp2grey-prepare's (status ${status})`);
            }
          } else {
            const reason = status === 1 ? Buffer.from(engine.FS.readFile("/reason.txt")).toString() : "";
            const expected = cli.stderr.toString().replace(/\n$/, "").replace(`bmp2grey-prepare: ${file}: `, "");
            if (reason !== expected) {
              failures += 1;
              console.error(`${shown}: the engine says '${reason}' (status ${status}), ` +
                            `bmp2grey-prepare says '${expected}'`);
            }
          }
        }
      }
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`${compared} preparations compared, ${failures} differ`);
  process.exit(failures === 0 && compared > 0 ? 0 : 1);
});
