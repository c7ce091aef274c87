// The engine, in Node: a prepared picture whose BMP cannot be written is refused with the
// write's own reason (the system's words), not with the prepare's "no error".
//   node engine_reasons.js PAGE_DIR PICTURE
const fs = require("fs");
const path = require("path");
const support = require("./engine_support");

const [pageDir, picture] = process.argv.slice(2);
const createEngine = require(path.resolve(pageDir, "bmp2grey-engine.js"));

createEngine().then((engine) => {
  const cString = (text) => support.cString(engine, text);
  engine.FS.writeFile("/in.bmp", fs.readFileSync(picture));
  // The page's first 14 settings (the rest its defaults): a 296 x 128 panel, contain, white, no turn, Floyd-Steinberg.
  const settings = Int32Array.from([296, 128, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 128, 255]);
  const block = support.settingsBlock(engine, settings);
  const status = engine._web_prepare(cString("/in.bmp"), cString("/no-such-folder/out.bmp"), block,
                                     cString("/reason.txt"));
  const reason = Buffer.from(engine.FS.readFile("/reason.txt")).toString();
  if (status !== 1 || reason !== "No such file or directory") {
    console.error(`a failed write gave status ${status} and the reason '${reason}'`);
    process.exit(1);
  }
  console.log(`a failed write: status 1, '${reason}'`);
});
