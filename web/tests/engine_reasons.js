// The engine, in Node: a prepared picture whose BMP cannot be written is refused with the
// write's own reason (the system's words), not with the prepare's "no error"; settings the
// engine does not take are refused with the line it cannot take.
//   node engine_reasons.js PAGE_DIR PICTURE
const fs = require("fs");
const path = require("path");
const support = require("./engine_support");

const [pageDir, picture] = process.argv.slice(2);
const createEngine = require(path.resolve(pageDir, "bmp2grey-engine.js"));

createEngine().then((engine) => {
  const cString = (text) => support.cString(engine, text);
  engine.FS.writeFile("/in.bmp", fs.readFileSync(picture));
  let failures = 0;
  const expect = (what, status, reason, wanted) => {
    if (status !== 1 || reason !== wanted) {
      failures += 1;
      console.error(`${what} gave status ${status} and the reason '${reason}', not '${wanted}'`);
    } else {
      console.log(`${what}: status 1, '${reason}'`);
    }
  };
  const prepare = (settings, output) => {
    const status = engine._web_prepare(cString("/in.bmp"), cString(output), settings, cString("/reason.txt"));
    return [status, Buffer.from(engine.FS.readFile("/reason.txt")).toString()];
  };

  // A 296 x 128 panel, the rest the page's defaults but Floyd-Steinberg.
  expect("a failed write", ...prepare(support.settings(engine, { dither: "fs" }), "/no-such-folder/out.bmp"),
         "No such file or directory");

  // Settings the engine does not take, the page and the engine out of step: refused with the
  // line, nothing written. A choice by its number, a name that is no field, a list too short
  // or too long, a number out of range or no number, a flag that is no yes or no.
  const wrong = [
    { line: "dither=2", why: "a choice by its number" },
    { line: "fit=Cover", why: "a word not as the table spells it" },
    { line: "colour=3", why: "a name that is no field" },
    { line: "levels=0,128", why: "two levels" },
    { line: "crop=1,2,3,4,5", why: "a crop of five numbers" },
    { line: "brightness=101", why: "a brightness past 100" },
    { line: "width=12px", why: "a width with a unit" },
    { line: "flip=1", why: "a flip of 1" },
    { line: "maxMemory", why: "a name without a value" },
  ];
  for (const c of wrong) {
    const text = support.settingsText({ width: 296, height: 128 }) + "\n" + c.line;
    expect(c.why, ...prepare(cString(text), "/wrong.bmp"), `the page's setting '${c.line}' is none the engine takes`);
    if (engine.FS.analyzePath("/wrong.bmp").exists) {
      failures += 1;
      console.error(`${c.why}: a BMP was written`);
    }
  }
  process.exit(failures === 0 ? 0 : 1);
});
