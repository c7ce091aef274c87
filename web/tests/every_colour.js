// The engine, in Node, against the command line on a picture of every 24-bit colour: the
// WebAssembly build of the packing and formatting kernels must write the very same bytes.
//   node every_colour.js PAGE_DIR PICTURE TOOL
const fs = require("fs");
const os = require("os");
const path = require("path");
const support = require("./engine_support");
const { execFileSync } = require("child_process");

const [pageDir, picture, tool] = process.argv.slice(2);
const createEngine = require(path.resolve(pageDir, "bmp2grey-engine.js"));

createEngine().then((engine) => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "bmp2grey-every-colour-"));
  try {
    fs.copyFileSync(picture, path.join(work, "every-colour.bmp"));
    execFileSync(tool, ["every-colour.bmp", "cli.c"], { cwd: work, stdio: "ignore" });

    engine.FS.mkdir("/session");
    engine.FS.chdir("/session");
    engine.FS.writeFile("every-colour.bmp", fs.readFileSync(picture));
    const cString = (text) => support.cString(engine, text);
    const status = engine._web_convert(cString("every-colour.bmp"), cString("cli.c"),
                                       cString("/console.txt"), cString("/reason.txt"));
    const page = Buffer.from(engine.FS.readFile("/session/cli.c"));
    const cli = fs.readFileSync(path.join(work, "cli.c"));
    if (status !== 0 || !page.equals(cli)) {
      console.error(`the engine wrote other bytes than the tool (status ${status})`);
      process.exit(1);
    }
    console.log(`every 24-bit colour: ${page.length} bytes, identical to the tool's`);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});
