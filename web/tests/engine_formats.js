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

// The page's settings (those not named its defaults), and the same as options of the command line.
const kSettings = [
  { page: { width: 296, height: 128 }, cli: ["--size", "296x128"] },
  { page: { width: 128, height: 296, fit: "cover", background: "black", rotate: "90", mirror: true,
            brightness: 10, contrast: -20, dither: "atkinson" },
    cli: ["--size", "128x296", "--fit", "cover", "--background", "black", "--rotate", "90", "--mirror",
          "--brightness", "10", "--contrast", "-20", "--dither", "atkinson"] },
  { page: { width: 0, height: 0, dither: "none" }, cli: ["--dither", "none"] },
  // The search adds and compares blurred errors thousands of times: the same floats everywhere.
  { page: { width: 296, height: 128, fit: "cover", dither: "search" },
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
          const block = support.settings(engine, settings.page);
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
