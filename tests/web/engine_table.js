// The engine, in Node, against the command line on every word of the option table: each option
// set web_cases made from choices.txt, on each colour picture it wrote (and on the photographs
// and drawings of BMP2GREY_PICTURES, a share of the sets each, where it names a folder), gives
// bmp2grey-prepare's BMP byte for byte, and of it bmp2grey's source and bmp2grey-unit's header
// and data unit.
//   node engine_table.js ENGINE_DIR CASES_DIR CHOICES PREPARE TOOL UNIT
const fs = require("fs");
const os = require("os");
const path = require("path");
const { spawnSync } = require("child_process");
const support = require(path.join(__dirname, "..", "..", "web", "tests", "engine_support"));

const [engineDir, casesDir, choicesFile, prepareTool, convertTool, unitTool] = process.argv.slice(2);
const createEngine = require(path.resolve(engineDir, "bmp2grey-engine.js"));

// The fields of the page's settings that take the table's words, each its option's.
const kTableSettings = ["fit", "background", "rotate", "dither", "palette"];

// The table's options and words, "option word", read as the table stands.
function readTable(file) {
  const words = new Set();
  for (const line of fs.readFileSync(file, "utf8").split("\n")) {
    const [option, word, value] = line.trim().split(/\s+/);
    if (line.startsWith("#") || value === undefined) {
      continue;
    }
    words.add(`${option} ${word}`);
  }
  return words;
}

// bmp2grey-prepare's options as the page's settings record, by the fields' names (with nothing
// chosen, the picture's own size and every default); an option the settings do not carry is
// an error, so a new option of the table shows here until the page takes it.
function settingsOf(words, table) {
  const s = { width: 0, height: 0 };
  const numbers = (text) => text.split(",").map(Number);
  for (let i = 0; i < words.length; ++i) {
    const option = words[i].slice(2);
    if (["flip", "mirror", "invert"].includes(option)) {
      s[option] = true;
      continue;
    }
    const value = words[++i];
    if (kTableSettings.includes(option)) {
      if (!table.has(`${option} ${value}`)) {
        throw new Error(`--${option} ${value} is not in the table`);
      }
      s[option] = value;
    } else if (option === "size") {
      [s.width, s.height] = value.split("x").map(Number);
    } else if (option === "brightness" || option === "contrast") {
      s[option] = Number(value);
    } else if (option === "levels" || option === "red-colour") {
      s[option === "levels" ? "levels" : "redColour"] = numbers(value);
    } else if (option === "crop") {
      s.crop = numbers(value);
    } else {
      throw new Error(`the page's settings carry no --${option}`);
    }
  }
  return s;
}

// The laid photographs and drawings, as the Windows test takes them: photos/ and drawn/, PNG
// and JPEG, sorted; a third of the sets each, in turn.
function laidPictures(folder) {
  if (!folder) {
    return [];
  }
  const found = [];
  for (const part of ["photos", "drawn"]) {
    const dir = path.join(folder, part);
    if (fs.existsSync(dir)) {
      for (const name of fs.readdirSync(dir)) {
        if (/\.(png|jpg)$/.test(name)) {
          found.push(path.join(dir, name));
        }
      }
    }
  }
  return found.sort();
}

const same = (engine, enginePath, file) =>
  fs.existsSync(file) && Buffer.compare(Buffer.from(engine.FS.readFile(enginePath)), fs.readFileSync(file)) === 0;

// The source and the unit of the BMP both sides prepared, the engine's and the command line's:
// plain, compressed or adapting as the set falls, with the red plane where the palette has red.
// The names of what differs.
function unitsDiffer(engine, cString, work, set, red) {
  const status = engine._web_convert(cString("picture_prepared.bmp"), cString("picture_grey.c"),
                                     cString("/console.txt"), cString("/reason.txt"));
  const compress = set % 3;
  const made = status === 0 ? engine._web_unit(cString("picture"), cString("picture_prepared.bmp"),
                                               cString("picture_prepared.bmp"), compress, red ? 1 : 0,
                                               cString("/unit.h"), cString("/unit.c"), cString("/note.txt")) : 1;
  spawnSync(convertTool, ["picture_prepared.bmp", "picture_grey.c"], { cwd: work });
  const unit = ["--name", "picture", ...(red ? ["--red"] : []), ...[[], ["--compress"], ["--adaptive"]][compress],
                "picture_grey.c", "picture_prepared.bmp", "picture.h", "picture.c"];
  spawnSync(unitTool, unit, { cwd: work });
  const differ = [];
  if (status !== 0 || !same(engine, "picture_grey.c", path.join(work, "picture_grey.c"))) {
    differ.push("converter's source");
  }
  if (made !== 0 || !same(engine, "/unit.h", path.join(work, "picture.h")) ||
      !same(engine, "/unit.c", path.join(work, "picture.c"))) {
    differ.push("unit");
  }
  return differ;
}

// What is wrong with one picture and option set, or "": the engine prepares it (and makes its
// source and unit) in its folder /table, the command line in `work`; both are emptied after.
function caseProblem(engine, cString, work, table, words, c) {
  const block = support.settings(engine, settingsOf(words, table));
  engine.FS.writeFile("/in", fs.readFileSync(c.file));
  const status = engine._web_prepare(cString("/in"), cString("picture_prepared.bmp"), block, cString("/reason.txt"));
  engine._free(block);
  const cli = spawnSync(prepareTool, [...words, c.file, "picture_prepared.bmp"], { cwd: work });
  let problem = "";
  if (cli.status !== 0) {
    // A set the picture cannot take (a crop past a small photograph's edge): the same refusal.
    const expected = cli.stderr.toString().replace(/\n$/, "").replace(`bmp2grey-prepare: ${c.file}: `, "");
    const reason = status === 1 ? Buffer.from(engine.FS.readFile("/reason.txt")).toString() : "";
    if (reason !== expected) {
      problem = `the engine says '${reason}' (status ${status}), bmp2grey-prepare '${expected}'`;
    }
  } else if (status !== 0 || !same(engine, "picture_prepared.bmp", path.join(work, "picture_prepared.bmp"))) {
    problem = `the engine's prepared BMP (status ${status}) differs from the command line's`;
  } else {
    const differ = unitsDiffer(engine, cString, work, c.set, words.includes("grey-red"));
    if (differ.length > 0) {
      problem = `the engine's ${differ.join(" and ")} ${differ.length > 1 ? "differ" : "differs"} from the command line's`;
    }
  }
  for (const name of ["picture_prepared.bmp", "picture_grey.c", "picture.h", "picture.c"]) {
    fs.rmSync(path.join(work, name), { force: true });
  }
  for (const name of ["picture_prepared.bmp", "picture_grey.c", "/unit.h", "/unit.c"]) {
    try {
      engine.FS.unlink(name);
    } catch (error) {
      // never written
    }
  }
  return problem;
}

createEngine().then((engine) => {
  const cString = (text) => support.cString(engine, text);
  const table = readTable(choicesFile);
  const sets = fs.readFileSync(path.join(casesDir, "option-sets.txt"), "utf8").split("\n")
    .filter((line) => line !== "").map((line) => line.split(" "));
  const colour = path.resolve(casesDir, "colour");
  const cases = [];
  for (const name of fs.readdirSync(colour).sort()) {
    sets.forEach((_, k) => cases.push({ file: path.join(colour, name), set: k }));
  }
  const laid = laidPictures(process.env.BMP2GREY_PICTURES && path.resolve(process.env.BMP2GREY_PICTURES));
  if (laid.length === 0) {
    console.log("BMP2GREY_PICTURES names no folder of photos/ and drawn/: only the pictures made here are prepared");
  }
  laid.forEach((file, i) => sets.forEach((_, k) => {
    if ((i + k) % 3 === 0) {
      cases.push({ file, set: k });
    }
  }));

  const work = fs.mkdtempSync(path.join(os.tmpdir(), "bmp2grey-table-"));
  engine.FS.mkdir("/table");
  engine.FS.chdir("/table");
  let failures = 0;
  try {
    for (const c of cases) {
      const words = sets[c.set];
      const problem = caseProblem(engine, cString, work, table, words, c);
      if (problem) {
        failures += 1;
        console.error(`${path.basename(c.file)} ${words.join(" ")}: ${problem}`);
      }
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`${cases.length} pictures and option sets compared, ${failures} differ`);
  process.exit(failures === 0 && cases.length > 0 ? 0 : 1);
});
