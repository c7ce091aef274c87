// The page in a real browser, against the command line: for every picture of the table, the
// page must print, prepare and write exactly what bmp2grey and bmp2grey-prepare do, and show
// what bmp2grey-preview shows.
// Every request the page makes is recorded; any to another origin fails the test.
//
// Environment: BMP2GREY_WEB_PAGE (the built page), BMP2GREY_WEB_CASES (pictures from the
// tests' builder), BMP2GREY_TOOL, BMP2GREY_PREVIEW, BMP2GREY_WEB_RESULTS (where to write the
// screenshot).
const { test, expect } = require("@playwright/test");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const { spawnSync } = require("child_process");
const support = require("./engine_support");

const pageDir = process.env.BMP2GREY_WEB_PAGE;
const casesDir = process.env.BMP2GREY_WEB_CASES;
const tool = process.env.BMP2GREY_TOOL;
const previewTool = process.env.BMP2GREY_PREVIEW;
const prepareTool = process.env.BMP2GREY_PREPARE;
const unitTool = process.env.BMP2GREY_UNIT;
const rowsDir = process.env.BMP2GREY_ROWS;
const resultsDir = process.env.BMP2GREY_WEB_RESULTS || "test-results";

const stem = (name) => name.replace(/\.[^.]*$/, "");
// The C name the build and the page give a picture's files.
const cName = (name) => spawnSync(unitTool, ["--name-of", name]).stdout.toString().trim();

// The tool run as a build script runs it: from the picture's folder, found on PATH, so its
// argument vector reads "bmp2grey", as the page's does.
function runTool(work, input, output) {
  const run = spawnSync("bmp2grey", [input, output], {
    cwd: work,
    env: { ...process.env, PATH: path.dirname(tool) + path.delimiter + process.env.PATH },
  });
  return {
    status: run.status,
    out: run.stdout,
    err: run.stderr,
    text: fs.existsSync(path.join(work, output)) ? fs.readFileSync(path.join(work, output)) : null,
  };
}

function scratch() {
  return fs.mkdtempSync(path.join(os.tmpdir(), "bmp2grey-web-"));
}

// A static server for the page on the loopback interface only.
let server;
let origin;
test.beforeAll(async () => {
  server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname).slice(1) || "index.html";
    const file = path.join(pageDir, path.basename(name));
    if (!fs.existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
});
test.afterAll(async () => {
  await new Promise((resolve) => server.close(resolve));
});

// Opens the page and records every request it makes; `allowed` says which URLs are its own.
async function openPage(page, url, allowed) {
  const requests = [];
  page.on("request", (request) => requests.push(request.url()));
  await page.goto(url);
  await expect(page.locator("body")).toHaveAttribute("data-ready", "true", { timeout: 60000 });
  return () => {
    const foreign = requests.filter((u) => !allowed(u) && !u.startsWith("data:") && !u.startsWith("blob:"));
    expect(foreign, "requests to another origin").toEqual([]);
  };
}

// The page's default settings, as bmp2grey-prepare's options.
const kPanelOptions = ["--size", "296x128"];

function runPrepare(work, input, output, extra = []) {
  // bmp2grey-prepare never writes over its input; the page's BMP takes the picture's own name,
  // so a BMP made of a BMP is written beside it and then takes its place.
  const written = output === input ? "." + output + ".prepared" : output;
  const run = spawnSync(prepareTool, [...kPanelOptions, ...extra, input, written], { cwd: work });
  if (run.status === 0 && written !== output) {
    fs.renameSync(path.join(work, written), path.join(work, output));
  }
  return { status: run.status, err: run.stderr.toString() };
}

// The bytes behind one of a card's links.
// Until the link offers a file again, and another than `before`: a card being made again
// withdraws its links first, which is a change of href too.
async function newLink(link, before) {
  await expect.poll(async () => {
    const href = await link.getAttribute("href");
    return Boolean(href && href.startsWith("blob:") && href !== before);
  }, { timeout: 60000 }).toBe(true);
}

async function linked(view, selector) {
  const href = await view.locator(selector).getAttribute("href");
  return Buffer.from(await view.page().evaluate(async (url) => {
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    return Array.from(bytes);
  }, href));
}

// The console as the page shows it: the tool's, without the usage block.
const withoutUsage = (out) => {
  const text = out.toString("utf8");
  const at = text.indexOf("Usage:\n");
  return at >= 0 ? text.slice(0, at) : text;
};
const reasonOf = (err, name) => err.toString("utf8").replace(/\n$/, "").replace("bmp2grey: " + name + ": ", "");

async function convertOnPage(page, files) {
  const before = await page.locator("article.result").count();
  await page.setInputFiles("#file-input", files);
  await expect(page.locator("article.result[data-done]")).toHaveCount(before + files.length, { timeout: 60000 });
}

function resultFor(page, name) {
  return page.locator("article.result")
    .filter({ has: page.locator("h2.name").getByText(name, { exact: true }) }).first();
}

// The preview canvas's greys, and those of bmp2grey-preview's PNG decoded by the browser.
async function canvasGreys(view) {
  return view.locator("canvas.preview").evaluate((shown) => {
    const canvas = document.createElement("canvas");
    canvas.width = shown.width;
    canvas.height = shown.height;
    canvas.getContext("2d").drawImage(shown, 0, 0);
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const greys = [];
    for (let i = 0; i < data.length; i += 4) {
      greys.push(data[i], data[i + 1], data[i + 2], data[i + 3]);
    }
    return { width: canvas.width, height: canvas.height, greys };
  });
}

async function pngGreys(page, pngFile) {
  const url = "data:image/png;base64," + fs.readFileSync(pngFile).toString("base64");
  return page.evaluate(async (src) => {
    const image = new Image();
    image.src = src;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const data = context.getImageData(0, 0, image.width, image.height).data;
    const greys = [];
    for (let i = 0; i < data.length; i += 4) {
      greys.push(data[i], data[i + 1], data[i + 2], data[i + 3]);
    }
    return { width: image.width, height: image.height, greys };
  }, url);
}


test("every picture of the table: console, reason, text and preview as the tools give them", async ({ page }) => {
  const checkRequests = await openPage(page, origin + "/", (u) => u.startsWith(origin + "/"));
  // Off the page's own thread, so a big picture never freezes it.
  await expect(page.locator("body")).toHaveAttribute("data-engine", "worker");
  const names = fs.readdirSync(path.join(casesDir, "page")).filter((n) => n.endsWith(".bmp")).sort();
  expect(names.length).toBeGreaterThan(10);
  await convertOnPage(page, names.map((n) => path.join(casesDir, "page", n)));
  for (const name of names) {
    await test.step(name, async () => {
      const work = scratch();
      try {
        const file = path.join(casesDir, "page", name);
        fs.copyFileSync(file, path.join(work, name));
        const view = resultFor(page, name);
        const bytes = fs.readFileSync(file);
        const bmp = bytes.length >= 30 && bytes[0] === 0x42 && bytes[1] === 0x4d;
        let converted = name;
        if (bmp && (bytes.readUInt32LE(14) < 40 || bytes.readUInt16LE(28) !== 24)) {
          // Every BMP but a 24-bit one with a Windows header is prepared first.
          converted = cName(name) + "_prepared.bmp";
          const prepared = runPrepare(work, name, converted);
          if (prepared.status !== 0) {
            await expect(view.locator(".reason")).toHaveText(reasonOf(prepared.err, name).replace("bmp2grey-prepare: " + name + ": ", ""));
            return;
          }
        }
        const cli = runTool(work, converted, cName(name) + "_grey.c");
        expect(await view.getAttribute("data-status")).toBe(String(cli.status));
        expect(await view.locator("pre.console").textContent()).toEqual(withoutUsage(cli.out));
        if (cli.status !== 0) {
          await expect(view.locator(".reason")).toHaveText(reasonOf(cli.err, converted));
          await expect(view.locator(".view")).toBeHidden();
          return;
        }
        await expect(view.locator(".reason")).toBeHidden();
        expect(await linked(view, "a.download")).toEqual(cli.text);
        // The card shows the source's first twelve lines, a long one cut at 160 characters.
        const first = cli.text.toString().split("\n").slice(0, 12)
          .map((line) => (line.length > 160 ? line.slice(0, 160) + "…" : line));
        expect(await view.locator("pre.head").textContent()).toBe(first.join("\n") + "\n…");
        const png = path.join(work, "preview.png");
        expect(spawnSync(previewTool, [cName(name) + "_grey.c", png], { cwd: work }).status).toBe(0);
        expect(await canvasGreys(view)).toEqual(await pngGreys(page, png));
      } finally {
        fs.rmSync(work, { recursive: true, force: true });
      }
    });
  }
  checkRequests();
});

test("prepared on the page: the BMP, the source and the header pair the command line and the build write", async ({ page }) => {
  const checkRequests = await openPage(page, origin + "/", (u) => u.startsWith(origin + "/"));
  const names = fs.readdirSync(path.join(casesDir, "prepare")).sort();
  expect(names).toEqual(["alpha-32-bit.bmp", "grey-8-bit.bmp", "grey-alpha.png", "grey.png", "palette.png",
                         "rgb.png", "rgba.png"]);
  await convertOnPage(page, names.map((n) => path.join(casesDir, "prepare", n)));
  for (const name of names) {
    await test.step(name, async () => {
      const work = scratch();
      try {
        fs.copyFileSync(path.join(casesDir, "prepare", name), path.join(work, name));
        // Named as the build names them: NAME_prepared.bmp, NAME_grey.c.
        const bmp = cName(name) + "_prepared.bmp";
        const prepared = runPrepare(work, name, bmp);
        expect(prepared.status, prepared.err).toBe(0);
        const cli = runTool(work, bmp, cName(name) + "_grey.c");
        const view = resultFor(page, name);
        await expect(view.locator("a.bmp-download")).toHaveAttribute("download", bmp);
        await expect(view.locator("a.download")).toHaveAttribute("download", cName(name) + "_grey.c");
        await expect(view.locator(".note")).toContainText("Prepared");
        expect(await linked(view, "a.bmp-download")).toEqual(fs.readFileSync(path.join(work, bmp)));
        expect(await linked(view, "a.download")).toEqual(cli.text);
        // The header and data unit under a name of the user's choosing, as the build makes them.
        await view.locator("input.unit-name").fill("panel_art");
        await view.locator("input.unit-name").dispatchEvent("change");
        await expect(view.locator("a.header-download")).toHaveAttribute("download", "panel_art.h");
        // Renamed, all three files are: the BMP, the converter's file and the pair.
        await expect(view.locator("a.bmp-download")).toHaveAttribute("download", "panel_art_prepared.bmp");
        await expect(view.locator("a.download")).toHaveAttribute("download", "panel_art_grey.c");
        expect(runPrepare(work, name, "panel_art_prepared.bmp").status).toBe(0);
        const renamed = runTool(work, "panel_art_prepared.bmp", "panel_art_grey.c");
        expect(await linked(view, "a.download")).toEqual(renamed.text);
        const made = spawnSync(unitTool, ["--name", "panel_art", "panel_art_grey.c", "panel_art_prepared.bmp",
          "panel_art.h", "panel_art.c"], { cwd: work });
        expect(made.status, made.stderr.toString()).toBe(0);
        expect(await linked(view, "a.header-download")).toEqual(fs.readFileSync(path.join(work, "panel_art.h")));
        expect(await linked(view, "a.unit-download")).toEqual(fs.readFileSync(path.join(work, "panel_art.c")));
        // Compressed, the pair bmp2grey-unit --compress writes, and the decoder beside them.
        const before = await view.locator("a.unit-download").getAttribute("href");
        await view.locator("input.unit-compress").focus();
        await view.page().keyboard.press("Space");
        await expect(view.locator("input.unit-compress")).toBeChecked();
        await newLink(view.locator("a.unit-download"), before);
        await expect(view.locator("a.rows-c-download")).toBeVisible();
        const compressed = spawnSync(unitTool, ["--compress", "--name", "panel_art", "panel_art_grey.c",
          "panel_art_prepared.bmp", "rows.h", "rows.c"], { cwd: work });
        expect(compressed.status, compressed.stderr.toString()).toBe(0);
        expect((await linked(view, "a.header-download")).toString()).toEqual(
          fs.readFileSync(path.join(work, "rows.h")).toString());
        expect((await linked(view, "a.unit-download")).toString()).toEqual(
          fs.readFileSync(path.join(work, "rows.c")).toString().replace('#include "rows.h"', '#include "panel_art.h"'));
        for (const [file, selector] of [["bmp2grey_rows.c", "a.rows-c-download"],
          ["bmp2grey_rows.h", "a.rows-h-download"], ["bmp2grey_rows_avr.h", "a.rows-avr-download"]]) {
          expect(await linked(view, selector)).toEqual(fs.readFileSync(path.join(rowsDir, file)));
        }
        // Adapting: the pair bmp2grey-unit --adaptive writes; unchecking Compressed leaves the
        // plain pair, the adapting box cleared with it.
        const compressedUnit = await view.locator("a.unit-download").getAttribute("href");
        await view.locator("input.unit-adaptive").check();
        await newLink(view.locator("a.unit-download"), compressedUnit);
        const adapting = spawnSync(unitTool, ["--adaptive", "--name", "panel_art", "panel_art_grey.c",
          "panel_art_prepared.bmp", "adapting.h", "adapting.c"], { cwd: work });
        expect(adapting.status, adapting.stderr.toString()).toBe(0);
        expect((await linked(view, "a.header-download")).toString()).toEqual(
          fs.readFileSync(path.join(work, "adapting.h")).toString());
        expect((await linked(view, "a.unit-download")).toString()).toEqual(
          fs.readFileSync(path.join(work, "adapting.c")).toString()
            .replace('#include "adapting.h"', '#include "panel_art.h"'));
        const adaptingUnit = await view.locator("a.unit-download").getAttribute("href");
        await view.locator("input.unit-compress").uncheck();
        await newLink(view.locator("a.unit-download"), adaptingUnit);
        await expect(view.locator("input.unit-adaptive")).not.toBeChecked();
        expect(await linked(view, "a.unit-download")).toEqual(fs.readFileSync(path.join(work, "panel_art.c")));
        await view.locator("input.unit-compress").check();
        await expect(view.locator("a.rows-c-download")).toBeVisible();
      } finally {
        fs.rmSync(work, { recursive: true, force: true });
      }
    });
  }
  checkRequests();
});

test("red on the page: a photo dithered with red and a BMP's red plane, as the tools write them and the preview draws them", async ({ page }) => {
  await openPage(page, origin + "/", (u) => u.startsWith(origin + "/"));
  const examples = path.join(__dirname, "..", "..", "examples");
  const work = scratch();
  try {
    fs.copyFileSync(path.join(examples, "photo.png"), path.join(work, "photo.png"));
    fs.copyFileSync(path.join(examples, "sample.bmp"), path.join(work, "sample.bmp"));
    // The sample, a 24-bit BMP with a red band and disc, in the grey palette: its red plane on
    // its own box, as bmp2grey-unit --red writes it.
    await convertOnPage(page, [path.join(work, "sample.bmp")]);
    const sample = resultFor(page, "sample.bmp");
    await expect(sample.locator("input.unit-red")).not.toBeChecked();
    const plainUnit = await sample.locator("a.unit-download").getAttribute("href");
    await sample.locator("input.unit-red").check();
    await newLink(sample.locator("a.unit-download"), plainUnit);
    expect(runTool(work, "sample.bmp", "sample_grey.c").status).toBe(0);
    for (const [args, header, unit] of [[["--red"], "s.h", "s.c"], [["--red", "--compress"], "z.h", "z.c"]]) {
      if (args.includes("--compress")) {
        const before = await sample.locator("a.unit-download").getAttribute("href");
        await sample.locator("input.unit-compress").check();
        await newLink(sample.locator("a.unit-download"), before);
      }
      const made = spawnSync(unitTool, [...args, "sample_grey.c", "sample.bmp", header, unit], { cwd: work });
      expect(made.status, made.stderr.toString()).toBe(0);
      expect((await linked(sample, "a.header-download")).toString()).toEqual(
        fs.readFileSync(path.join(work, header)).toString());
      expect((await linked(sample, "a.unit-download")).toString()).toEqual(
        fs.readFileSync(path.join(work, unit)).toString().replace(`#include "${header}"`, '#include "sample.h"'));
    }
    expect(spawnSync(previewTool, ["sample.bmp", "sample.png"], { cwd: work }).status).toBe(0);
    expect(await canvasGreys(sample)).toEqual(await pngGreys(page, path.join(work, "sample.png")));

    // The photo with the palette of grey and red and a darker red: the BMP bmp2grey-prepare
    // --palette grey-red --red-colour writes, its red plane with it (the box checked, and held
    // so), and the panel drawn with its red.
    await page.locator("select[name=palette]").selectOption({ label: "grey and red" });
    await page.locator("input[name=redColour]").fill("#c81e14");
    await convertOnPage(page, [path.join(work, "photo.png")]);
    const photo = resultFor(page, "photo.png");
    await expect(photo.locator("input.unit-red")).toBeChecked();
    await expect(photo.locator("input.unit-red")).toBeDisabled();
    const prepared = runPrepare(work, "photo.png", "photo_prepared.bmp",
                                ["--palette", "grey-red", "--red-colour", "200,30,20"]);
    expect(prepared.status, prepared.err).toBe(0);
    expect(await linked(photo, "a.bmp-download")).toEqual(fs.readFileSync(path.join(work, "photo_prepared.bmp")));
    expect(runTool(work, "photo_prepared.bmp", "photo_grey.c").status).toBe(0);
    const made = spawnSync(unitTool, ["--red", "--name", "photo", "photo_grey.c", "photo_prepared.bmp", "photo.h", "photo.c"],
      { cwd: work });
    expect(made.status, made.stderr.toString()).toBe(0);
    expect(await linked(photo, "a.unit-download")).toEqual(fs.readFileSync(path.join(work, "photo.c")));
    expect(fs.readFileSync(path.join(work, "photo.c")).toString()).toMatch(/photo_red\[/);
    expect(spawnSync(previewTool, ["photo.c", "photo.png"], { cwd: work }).status).toBe(0);
    const shown = await canvasGreys(photo);
    expect(shown).toEqual(await pngGreys(page, path.join(work, "photo.png")));
    let red = 0;
    for (let i = 0; i < shown.greys.length; i += 4) {
      red += shown.greys[i] === 255 && shown.greys[i + 1] === 0 ? 1 : 0;
    }
    expect(red, "red pixels on the panel").toBeGreaterThan(100);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test("every BMP header kind, OS/2's 12 and 16 bytes to V5's 124: read as the tools read it", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const headers = [12, 16, 40, 52, 56, 108, 124];
  const names = headers.map((h) => "header-" + h + ".bmp");
  await convertOnPage(page, names.map((n) => path.join(casesDir, "headers", n)));
  for (const [i, name] of names.entries()) {
    await test.step(name, async () => {
      const work = scratch();
      try {
        fs.copyFileSync(path.join(casesDir, "headers", name), path.join(work, name));
        const view = resultFor(page, name);
        // A Windows header of 40 bytes or more goes to the converter as it is; the OS/2 ones
        // through bmp2grey-prepare, which reads them.
        let converted = name;
        if (headers[i] < 40) {
          converted = cName(name) + "_prepared.bmp";
          const prepared = runPrepare(work, name, converted);
          expect(prepared.status, prepared.err).toBe(0);
          expect(await linked(view, "a.bmp-download")).toEqual(fs.readFileSync(path.join(work, converted)));
        } else {
          await expect(view.locator("a.bmp-download")).toBeHidden();
        }
        const cli = runTool(work, converted, cName(name) + "_grey.c");
        expect(cli.status, cli.err.toString()).toBe(0);
        await expect(view.locator(".reason")).toBeHidden();
        expect(await linked(view, "a.download")).toEqual(cli.text);
      } finally {
        fs.rmSync(work, { recursive: true, force: true });
      }
    });
  }
});

test("a PNG or a JPEG named .bmp is prepared, as its bytes say, not refused as no BMP", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const work = scratch();
  try {
    fs.copyFileSync(path.join(casesDir, "prepare", "rgb.png"), path.join(work, "png-named.bmp"));
    fs.copyFileSync(path.join(casesDir, "oriented", "orientation-1.jpg"), path.join(work, "jpeg-named.bmp"));
    await convertOnPage(page, [path.join(work, "png-named.bmp"), path.join(work, "jpeg-named.bmp")]);
    for (const name of ["png-named.bmp", "jpeg-named.bmp"]) {
      const view = resultFor(page, name);
      await expect(view.locator(".reason")).toBeHidden();
      await expect(view.locator(".note")).toContainText("Prepared");
      const bmp = cName(name) + "_prepared.bmp";
      const prepared = runPrepare(work, name, bmp);
      expect(prepared.status, prepared.err).toBe(0);
      expect(await linked(view, "a.bmp-download")).toEqual(fs.readFileSync(path.join(work, bmp)));
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test("turned, mirrored and fitted on the page as on the command line", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const name = "rgb.png";
  await convertOnPage(page, [path.join(casesDir, "prepare", name)]);
  const view = resultFor(page, name);
  const work = scratch();
  try {
    fs.copyFileSync(path.join(casesDir, "prepare", name), path.join(work, name));
    // Each turn a different BMP; the page must give each the command line's bytes.
    const cases = [
      { rotate: "90", fit: "cover", mirror: false, options: ["--rotate", "90", "--fit", "cover"] },
      { rotate: "270", fit: "contain", mirror: true, options: ["--rotate", "270", "--mirror"] },
      { rotate: "180", fit: "stretch", mirror: false, options: ["--rotate", "180", "--fit", "stretch"] },
    ];
    for (const c of cases) {
      const before = await view.locator("a.bmp-download").getAttribute("href");
      await page.selectOption("select[name=fit]", c.fit);
      await page.setChecked("input[name=mirror]", c.mirror);
      await page.selectOption("select[name=rotate]", c.rotate);
      await newLink(view.locator("a.bmp-download"), before);
      await expect(view).toHaveAttribute("data-done", /.*/);
      const prepared = runPrepare(work, name, "turned.bmp", c.options);
      expect(prepared.status, prepared.err).toBe(0);
      // Until the last of the three changes' jobs is shown; a link read while a newer result
      // replaces it is gone by the time it is fetched, and read again.
      const expected = fs.readFileSync(path.join(work, "turned.bmp"));
      await expect.poll(async () => {
        try {
          return (await linked(view, "a.bmp-download")).equals(expected);
        } catch (error) {
          return false;
        }
      }, { timeout: 60000, message: c.options.join(" ") }).toBe(true);
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test("the page's own policy blocks a request to another origin", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const blocked = await page.evaluate(async () => {
    const violations = [];
    document.addEventListener("securitypolicyviolation", (event) => violations.push(event.violatedDirective));
    let fetched = true;
    try {
      await fetch("http://127.0.0.2:9/not-this-page"); // another origin, on the loopback range
    } catch (error) {
      fetched = false;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
    return { fetched, violations };
  });
  expect(blocked.fetched).toBe(false);
  expect(blocked.violations).toContain("connect-src");
  const policy = await page.locator('meta[http-equiv="Content-Security-Policy"]').getAttribute("content");
  expect(policy).toContain("default-src 'none'");
});

// A prepared BMP's size, and its grey at a point given as fractions of its width and height.
function bmpAt(bytes, fx, fy) {
  const width = bytes.readInt32LE(18), height = bytes.readInt32LE(22);
  const stride = (3 * width + 3) & ~3;
  const x = Math.floor(fx * width), y = Math.floor(fy * height);
  return bytes[54 + (height - 1 - y) * stride + 3 * x];
}

test("a picture over the memory allowance names the page's own control, which lets it through", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  await page.selectOption("select[name=preset]", "custom");
  await page.fill("input[name=width]", "1200");
  await page.fill("input[name=height]", "800");
  await page.fill("input[name=maxMemory]", "1");
  const work = scratch();
  try {
    fs.copyFileSync(path.join(casesDir, "formats", "big.jpg"), path.join(work, "big.jpg"));
    await convertOnPage(page, [path.join(work, "big.jpg")]);
    const view = resultFor(page, "big.jpg");
    const size = ["--size", "1200x800"];
    const refused = spawnSync(prepareTool, [...size, "--max-memory", "1", "big.jpg", "cli.bmp"], { cwd: work });
    expect(refused.status).toBe(1);
    const reason = refused.stderr.toString().replace(/\n$/, "").replace("bmp2grey-prepare: big.jpg: ", "");
    await expect(view.locator(".reason")).toHaveText(reason);
    const wanted = /--max-memory (\d+)/.exec(reason)[1];
    // The control the reason names, set as it says: the command line's picture.
    await page.fill("input[name=maxMemory]", wanted);
    await expect(view.locator("a.bmp-download")).toHaveAttribute("href", /^blob:/, { timeout: 60000 });
    const allowed = spawnSync(prepareTool, [...size, "--max-memory", wanted, "big.jpg", "cli.bmp"], { cwd: work });
    expect(allowed.status, allowed.stderr.toString()).toBe(0);
    // Compared by their SHA-256: three megabytes are slow to hand over byte by byte.
    const href = await view.locator("a.bmp-download").getAttribute("href");
    const shown = await page.evaluate(async (url) => {
      const digest = await crypto.subtle.digest("SHA-256", await (await fetch(url)).arrayBuffer());
      return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
    }, href);
    expect(shown).toBe(require("crypto").createHash("sha256")
      .update(fs.readFileSync(path.join(work, "cli.bmp"))).digest("hex"));
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// CRC-32 as ZIP defines it (the reflected polynomial 0xEDB88320), bit by bit.
function zipCrc(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) {
    c ^= byte;
    for (let k = 0; k < 8; ++k) {
      c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
    }
  }
  return (c ^ 0xffffffff) >>> 0;
}

// The entries of a stored ZIP, read from its central directory: name -> bytes; each local
// header must say what the central directory says (unzip reads those), and every CRC be right.
function unzipStored(zip) {
  const entries = {};
  const end = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  let at = zip.readUInt32LE(end + 16);
  for (let i = 0; i < zip.readUInt16LE(end + 10); ++i) {
    expect(zip.readUInt32LE(at)).toBe(0x02014b50);
    expect(zip.readUInt16LE(at + 10), "stored").toBe(0);
    const size = zip.readUInt32LE(at + 20), nameLength = zip.readUInt16LE(at + 28);
    const name = zip.subarray(at + 46, at + 46 + nameLength).toString("utf8");
    const local = zip.readUInt32LE(at + 42);
    expect(zip.readUInt32LE(local), name).toBe(0x04034b50);
    for (const [field, central] of [[14, 16], [18, 20], [22, 24]]) {
      expect(zip.readUInt32LE(local + field), name + " local field " + field).toBe(zip.readUInt32LE(at + central));
    }
    const dataAt = local + 30 + zip.readUInt16LE(local + 26) + zip.readUInt16LE(local + 28);
    entries[name] = zip.subarray(dataAt, dataAt + size);
    expect(zipCrc(entries[name]), name + " CRC").toBe(zip.readUInt32LE(at + 16));
    at += 46 + nameLength + zip.readUInt16LE(at + 30) + zip.readUInt16LE(at + 32);
  }
  return entries;
}

// Pastes `text` into the page as the clipboard would hand it over.
async function pasteText(page, text) {
  await page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData("text/plain", pasted);
    document.body.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true }));
  }, text);
}

test("C files dropped or pasted are read back and shown as the panel shows them", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const work = scratch();
  try {
    fs.copyFileSync(path.join(__dirname, "..", "..", "examples", "sample.bmp"), path.join(work, "sample.bmp"));
    expect(runTool(work, "sample.bmp", "sample_grey.c").status).toBe(0);
    fs.mkdirSync(path.join(work, "z"));
    for (const [args, folder] of [[[], "."], [["--compress", "--red"], "z"]]) {
      const made = spawnSync(unitTool, [...args, "sample_grey.c", "sample.bmp", folder + "/sample.h",
        folder + "/sample.c"], { cwd: work });
      expect(made.status, made.stderr.toString()).toBe(0);
    }
    // The oracle: the BMP itself converted on the page, its red drawn from the BMP.
    await convertOnPage(page, [path.join(work, "sample.bmp")]);
    const converted = resultFor(page, "sample.bmp");
    const plainUnit = await converted.locator("a.unit-download").getAttribute("href");
    await converted.locator("input.unit-red").check();
    await newLink(converted.locator("a.unit-download"), plainUnit);
    await expect(converted).toHaveAttribute("data-done", "true", { timeout: 60000 });
    const expected = await canvasGreys(converted);
    const reds = expected.greys.filter((v, i) => i % 4 === 0 && v === 255 && expected.greys[i + 1] === 0).length;
    expect(reds, "the sample has red").toBeGreaterThan(0);
    const withoutRed = { ...expected, greys: expected.greys.map((v, i) => {
      const at = i - (i % 4);
      const red = expected.greys[at] === 255 && expected.greys[at + 1] === 0;
      return red && i % 4 !== 3 ? 255 : v; // red is drawn on light pixels only
    }) };
    const cards = page.locator("article.result");
    const last = () => cards.last();
    // Equal pixels, or where the first difference is (a full diff of a panel is too long to read).
    const same = (shown, wanted) => {
      expect([shown.width, shown.height]).toEqual([wanted.width, wanted.height]);
      const at = shown.greys.findIndex((v, i) => v !== wanted.greys[i]);
      expect(at < 0 ? "same" : "pixel " + (at >> 2) + ": " + shown.greys.slice(at & ~3, (at & ~3) + 4) +
        " for " + wanted.greys.slice(at & ~3, (at & ~3) + 4)).toBe("same");
    };
    const settle = async (count) => {
      await expect(cards).toHaveCount(count, { timeout: 60000 });
      await expect(last()).toHaveAttribute("data-done", "true", { timeout: 60000 });
    };
    // The converter's file alone; a compressed unit with its header, one card for the pair.
    await page.setInputFiles("#file-input", [path.join(work, "sample_grey.c")]);
    await settle(2);
    same(await canvasGreys(last()), withoutRed);
    await expect(last().locator(".note")).toHaveText("Read back from sample_grey.c, as the firmware holds it: 296 x 128 pixels.".replace("296 x 128", expected.width + " x " + expected.height));
    await page.setInputFiles("#file-input", [path.join(work, "z", "sample.h"), path.join(work, "z", "sample.c")]);
    await settle(3);
    await expect(last().locator("h2.name")).toHaveText("sample.c");
    same(await canvasGreys(last()), expected);
    // Pasted: a plain unit needs the converter's file, which a later paste brings.
    await page.click("#clear");
    await pasteText(page, fs.readFileSync(path.join(work, "sample.c"), "utf8"));
    await settle(1);
    await expect(last().locator(".reason")).toHaveText("it needs sample_grey.c beside it: drop or paste sample_grey.c with it");
    await pasteText(page, fs.readFileSync(path.join(work, "sample_grey.c"), "utf8"));
    await settle(2);
    await expect(last().locator("h2.name")).toHaveText("sample_grey.c");
    await pasteText(page, fs.readFileSync(path.join(work, "sample.c"), "utf8"));
    await settle(3);
    same(await canvasGreys(last()), withoutRed);
    // A damaged array is refused with the line it is on; text that is no C file is no card.
    const damaged = fs.readFileSync(path.join(work, "z", "sample.c"), "utf8").replace(/0x[0-9a-f]{2},/, "0x1g2,");
    await pasteText(page, fs.readFileSync(path.join(work, "z", "sample.h"), "utf8"));
    await settle(4);
    await expect(last().locator("h2.name")).toHaveText("sample.h");
    await pasteText(page, damaged);
    await settle(5);
    await expect(last().locator(".reason")).toContainText("line ");
    await expect(last()).toHaveAttribute("data-status", "1");
    await pasteText(page, "hello");
    await page.waitForTimeout(300);
    await expect(cards).toHaveCount(5);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// A folder dropped under a header's name is a folder, not the header: the unit dropped with it
// still asks for its header, and the folder gets its own card with its reason.
test("a folder named as a C file is no file a unit dropped with it takes", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const work = scratch();
  try {
    fs.copyFileSync(path.join(__dirname, "..", "..", "examples", "sample.bmp"), path.join(work, "sample.bmp"));
    expect(runTool(work, "sample.bmp", "sample_grey.c").status).toBe(0);
    const made = spawnSync(unitTool, ["--compress", "sample_grey.c", "sample.bmp", "sample.h", "sample.c"], { cwd: work });
    expect(made.status, made.stderr.toString()).toBe(0);
    await page.evaluate((text) => {
      const items = [
        { webkitGetAsEntry: () => ({ isDirectory: true, name: "sample.h" }), getAsFile: () => null },
        { webkitGetAsEntry: () => ({ isDirectory: false }), getAsFile: () => new File([text], "sample.c") },
      ];
      const event = new Event("drop", { bubbles: true, cancelable: true });
      Object.defineProperty(event, "dataTransfer", { value: { items, files: [] } });
      document.getElementById("drop-zone").dispatchEvent(event);
    }, fs.readFileSync(path.join(work, "sample.c"), "utf8"));
    await expect(page.locator("article.result[data-done]")).toHaveCount(2, { timeout: 60000 });
    await expect(page.locator("article.result h2.name")).toHaveText(["sample.h", "sample.c"]);
    await expect(resultFor(page, "sample.h").locator(".reason")).toContainText("it is a folder");
    await expect(resultFor(page, "sample.c").locator(".reason")).toHaveText("it needs sample.h beside it: drop or paste sample.h with it");
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test("a C file that is no unit gets the command line's reason with its line; a pasted prepared unit keeps its name", async ({ page }) => {
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => { if (message.type() === "error") errors.push(message.text()); });
  await openPage(page, origin + "/", () => true);
  const work = scratch();
  try {
    fs.writeFileSync(path.join(work, "empty_grey.c"), "");
    fs.writeFileSync(path.join(work, "hello.c"), "int main(void) { return 0; }\n");
    fs.copyFileSync(path.join(casesDir, "oriented", "orientation-1.jpg"), path.join(work, "photo.c"));
    fs.writeFileSync(path.join(work, "note.h"), "/* a note */\n");
    const names = ["empty_grey.c", "hello.c", "photo.c", "note.h"];
    await convertOnPage(page, names.map((n) => path.join(work, n)));
    for (const name of names) {
      const cli = spawnSync(previewTool, [name, "out.png"], { cwd: work });
      expect(cli.status, name).toBe(1);
      const reason = cli.stderr.toString().replace(/\n$/, "").replace("bmp2grey-preview: " + name + ": ", "");
      expect(reason, name).toMatch(/^line 1: /);
      await expect(resultFor(page, name).locator(".reason"), name).toHaveText(reason);
    }
    // A prepared picture's files, pasted: NAME_grey.c, then the NAME.c that includes it.
    fs.copyFileSync(path.join(casesDir, "prepare", "rgb.png"), path.join(work, "rocket.png"));
    expect(runPrepare(work, "rocket.png", "rocket_prepared.bmp").status).toBe(0);
    expect(runTool(work, "rocket_prepared.bmp", "rocket_grey.c").status).toBe(0);
    const unit = spawnSync(unitTool, ["--name", "rocket", "rocket_grey.c", "rocket_prepared.bmp", "rocket.h", "rocket.c"], { cwd: work });
    expect(unit.status, unit.stderr.toString()).toBe(0);
    await page.click("#clear");
    const cards = page.locator("article.result");
    for (const [count, file, name] of [[1, "rocket_grey.c", "rocket_grey.c"], [2, "rocket.c", "rocket.c"]]) {
      await pasteText(page, fs.readFileSync(path.join(work, file), "utf8"));
      await expect(cards).toHaveCount(count, { timeout: 60000 });
      await expect(cards.last()).toHaveAttribute("data-done", "true", { timeout: 60000 });
      await expect(cards.last().locator("h2.name")).toHaveText(name);
      await expect(cards.last()).toHaveAttribute("data-status", "0");
    }
    expect(errors).toEqual([]);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test("a picture no smaller compressed is kept plain, as the build keeps it, and the card says so", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const work = scratch();
  try {
    fs.copyFileSync(path.join(casesDir, "page", "width-5.bmp"), path.join(work, "width-5.bmp"));
    await convertOnPage(page, [path.join(work, "width-5.bmp")]);
    const view = resultFor(page, "width-5.bmp");
    const before = await view.locator("a.unit-download").getAttribute("href");
    await view.locator("input.unit-compress").check();
    await newLink(view.locator("a.unit-download"), before);
    expect(runTool(work, "width-5.bmp", "width_5_grey.c").status).toBe(0);
    const made = spawnSync(unitTool, ["--compress", "width_5_grey.c", "width-5.bmp", "width_5.h", "width_5.c"], { cwd: work });
    expect(made.status, made.stderr.toString()).toBe(0);
    expect(made.stdout.toString()).toContain("kept plain");
    expect(await linked(view, "a.unit-download")).toEqual(fs.readFileSync(path.join(work, "width_5.c")));
    expect(await linked(view, "a.header-download")).toEqual(fs.readFileSync(path.join(work, "width_5.h")));
    await expect(view.locator(".note")).toHaveText(made.stdout.toString().replace("bmp2grey-unit: ", "").trim() + ".");
    // A plain plane needs no decoder beside it.
    await expect(view.locator("a.rows-c-download")).toBeHidden();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test("the size line gives the array of an odd width whole, warns past 32,767 bytes, and counts a compressed unit's arrays", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const work = scratch();
  try {
    // 5 pixels a row take two bytes (the last holds one pixel).
    const five = path.join(casesDir, "page", "width-5.bmp");
    const rows = Math.abs(fs.readFileSync(five).readInt32LE(22));
    await convertOnPage(page, [five]);
    fs.copyFileSync(five, path.join(work, "width-5.bmp"));
    const cli5 = runTool(work, "width-5.bmp", "width_5_grey.c");
    await expect(resultFor(page, "width-5.bmp").locator(".size")).toHaveText(
      cli5.text.length + " bytes of source; the array is " + 2 * rows + " bytes.");
    // 125 x 1050: 32 bytes a row, 33,600 bytes, past avr-gcc's 32,767 (31 bytes a row would not be).
    await page.selectOption("select[name=preset]", "custom");
    await page.fill("input[name=width]", "125");
    await page.fill("input[name=height]", "1050");
    fs.copyFileSync(path.join(casesDir, "prepare", "rgb.png"), path.join(work, "rgb.png"));
    await convertOnPage(page, [path.join(work, "rgb.png")]);
    const view = resultFor(page, "rgb.png");
    expect(runPrepare(work, "rgb.png", "rgb_prepared.bmp", ["--size", "125x1050"]).status).toBe(0);
    const cli = runTool(work, "rgb_prepared.bmp", "rgb_grey.c");
    const warning = " avr-gcc refuses arrays over 32,767 bytes: use a 32-bit part, Compressed, or a smaller picture, for this one.";
    const grouped = (n) => n.toLocaleString("en-US");
    await expect(view.locator(".size")).toHaveText(grouped(cli.text.length) + " bytes of source; the array is 33,600 bytes." + warning);
    await expect(view.locator(".size")).toHaveClass(/warning/);
    // Compressed: the unit's source and the array the firmware stores, which fits.
    const before = await view.locator("a.unit-download").getAttribute("href");
    await view.locator("input.unit-compress").check();
    await newLink(view.locator("a.unit-download"), before);
    const unit = spawnSync(unitTool, ["--compress", "--name", "rgb", "rgb_grey.c", "rgb_prepared.bmp", "rgb.h", "rgb.c"], { cwd: work });
    expect(unit.status, unit.stderr.toString()).toBe(0);
    const unitText = fs.readFileSync(path.join(work, "rgb.c"));
    const stored = Number(/rgb_z\[(\d+)\]/.exec(unitText.toString())[1]);
    expect(stored).toBeLessThan(32767);
    await expect(view.locator(".size")).toHaveText(grouped(unitText.length) + " bytes of source in rgb.c; the compressed array is " +
      grouped(stored) + " bytes.");
    await expect(view.locator(".size")).not.toHaveClass(/warning/);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test("Download all gives every card's files in one ZIP, as its links give them", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  await expect(page.locator("#download-all")).toBeDisabled();
  await convertOnPage(page, [path.join(casesDir, "page", "sample.bmp"), path.join(casesDir, "prepare", "rgb.png")]);
  const rgb = resultFor(page, "rgb.png");
  const before = await rgb.locator("a.unit-download").getAttribute("href");
  await rgb.locator("input.unit-compress").check();
  await newLink(rgb.locator("a.unit-download"), before);
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download-all")]);
  expect(download.suggestedFilename()).toBe("bmp2grey-files.zip");
  const work = scratch();
  try {
    const zipPath = path.join(work, "all.zip");
    await download.saveAs(zipPath);
    const zip = fs.readFileSync(zipPath);
    await expect(page.locator("#status")).toHaveText(
      "Downloading 10 files, with the lines that build them, as bmp2grey-files.zip.");
    // Info-ZIP's own check, where it is installed: every entry read and its CRC tested.
    const tested = spawnSync("unzip", ["-tq", zipPath]);
    if (!tested.error) {
      expect(tested.status, tested.stdout.toString() + tested.stderr.toString()).toBe(0);
    }
    const entries = {};
    for (const [name, bytes] of Object.entries(unzipStored(zip))) {
      expect(name.startsWith("bmp2grey/"), name).toBe(true);
      entries[name.slice("bmp2grey/".length)] = bytes;
    }
    expect(Object.keys(entries).sort()).toEqual(["CMakeLists.txt", "bmp2grey_rows.c", "bmp2grey_rows.h", "bmp2grey_rows_avr.h",
      "pictures.mk", "rgb.c", "rgb.h", "rgb_grey.c", "rgb_prepared.bmp", "sample.c", "sample.h", "sample_grey.c"]);
    // The lines in it build a firmware that uses both pictures, with CMake and with make.
    for (const [name, bytes] of Object.entries(entries)) {
      fs.mkdirSync(path.join(work, "firmware", "bmp2grey"), { recursive: true });
      fs.writeFileSync(path.join(work, "firmware", "bmp2grey", name), bytes);
    }
    fs.writeFileSync(path.join(work, "firmware", "main.c"), [
      "#include \"rgb.h\"", "#include \"sample.h\"", "#include <stdio.h>",
      "static unsigned long sum;",
      "static void take(unsigned y, const unsigned char* row, void* context) { (void)context; sum += y + row[0]; }",
      "int main(void) {",
      "  rgb_each_row(take, 0);",
      "  printf(\"%d %d %lu\\n\", SAMPLE_WIDTH_PIXELS, (int)sizeof sample, sum);",
      "  return 0;", "}", ""].join("\n"));
    fs.writeFileSync(path.join(work, "firmware", "CMakeLists.txt"), ["cmake_minimum_required(VERSION 3.16)",
      "project(firmware C)", "add_subdirectory(bmp2grey)", "add_executable(firmware main.c)",
      "target_link_libraries(firmware PRIVATE bmp2grey_pictures)", ""].join("\n"));
    fs.writeFileSync(path.join(work, "firmware", "Makefile"), ["include bmp2grey/pictures.mk",
      "firmware: main.c $(BMP2GREY_PICTURE_SOURCES)", "\tcc $(BMP2GREY_PICTURE_FLAGS) -o $@ $^", ""].join("\n"));
    const firmware = path.join(work, "firmware");
    for (const [program, args] of [["cmake", ["-S", firmware, "-B", path.join(firmware, "build")]],
      ["cmake", ["--build", path.join(firmware, "build")]], ["make", ["-C", firmware]]]) {
      const built = spawnSync(program, args);
      expect(built.status, built.stdout.toString() + built.stderr.toString()).toBe(0);
    }
    for (const program of [path.join(firmware, "build", "firmware"), path.join(firmware, "firmware")]) {
      const ran = spawnSync(program);
      expect(ran.status, program).toBe(0);
      // The sample's width and array; the rows of the compressed picture handed out, 128 of them.
      expect(ran.stdout.toString()).toMatch(/^264 11616 \d+\n$/);
      expect(Number(ran.stdout.toString().split(" ")[2])).toBeGreaterThanOrEqual(127 * 128 / 2);
    }
    for (const [view, files] of [[resultFor(page, "sample.bmp"), { "a.download": "sample_grey.c",
        "a.header-download": "sample.h", "a.unit-download": "sample.c" }],
      [rgb, { "a.download": "rgb_grey.c", "a.bmp-download": "rgb_prepared.bmp", "a.header-download": "rgb.h",
        "a.unit-download": "rgb.c", "a.rows-c-download": "bmp2grey_rows.c" }]]) {
      for (const [selector, name] of Object.entries(files)) {
        expect(entries[name].equals(await linked(view, selector)), name).toBe(true);
      }
    }
    for (const file of ["bmp2grey_rows.h", "bmp2grey_rows_avr.h"]) {
      expect(entries[file].equals(fs.readFileSync(path.join(rowsDir, file))), file).toBe(true);
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test("Download all waits for the cards being made, gives clashing names names of their own, and says what it leaves out", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const work = scratch();
  try {
    for (const [folder, picture] of [["a", "rgb.png"], ["b", "grey.png"]]) {
      fs.mkdirSync(path.join(work, folder));
      fs.copyFileSync(path.join(casesDir, "prepare", picture), path.join(work, folder, "logo.png"));
    }
    await convertOnPage(page, [path.join(work, "a", "logo.png"), path.join(work, "b", "logo.png"),
      path.join(casesDir, "page", "refused-cut-short.bmp")]);
    // A control changed and Download all clicked in the same moment: every card is busy.
    const [download] = await Promise.all([page.waitForEvent("download", { timeout: 60000 }), page.evaluate(() => {
      const dither = document.querySelector("select[name=dither]");
      dither.value = "bayer";
      dither.dispatchEvent(new Event("input", { bubbles: true }));
      document.getElementById("download-all").click();
    })]);
    const zipPath = path.join(work, "all.zip");
    await download.saveAs(zipPath);
    await expect(page.locator("#status")).toHaveText("Downloading 8 files, with the lines that build them, as " +
      "bmp2grey-files.zip. Two cards gave the same names: made again logo.png (card 2) as logo_png (logo was " +
      "taken). Left out, with no files: refused-cut-short.bmp (card 3).");
    const entries = unzipStored(fs.readFileSync(zipPath));
    expect(Object.keys(entries).sort()).toEqual(["CMakeLists.txt", "logo.c", "logo.h", "logo_grey.c",
      "logo_png.c", "logo_png.h", "logo_png_grey.c", "logo_png_prepared.bmp", "logo_prepared.bmp",
      "pictures.mk"].map((n) => "bmp2grey/" + n));
    // Each card's files, Bayer's, under its own name, as the tools write them.
    for (const [folder, name] of [["a", "logo"], ["b", "logo_png"]]) {
      expect(runPrepare(path.join(work, folder), "logo.png", name + "_prepared.bmp", ["--dither", "bayer"]).status).toBe(0);
      const cli = runTool(path.join(work, folder), name + "_prepared.bmp", name + "_grey.c");
      expect(entries["bmp2grey/" + name + "_grey.c"].equals(cli.text), name).toBe(true);
    }
    await expect(page.locator("article.result").nth(1).locator("input.unit-name")).toHaveValue("logo_png");
    // With no card that has files, it says so rather than giving an empty ZIP.
    await page.click("#clear");
    await convertOnPage(page, [path.join(casesDir, "page", "refused-cut-short.bmp")]);
    await page.evaluate(() => { document.getElementById("download-all").disabled = false; });
    await page.click("#download-all");
    await expect(page.locator("#status")).toHaveText("No card has files to give. Left out, with no files: refused-cut-short.bmp (card 1).");
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test("a crop dragged or typed on the picture is the command line's --crop, EXIF-turned pictures too", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const work = scratch();
  try {
    fs.copyFileSync(path.join(__dirname, "..", "..", "examples", "photo.png"), path.join(work, "photo.png"));
    fs.copyFileSync(path.join(casesDir, "oriented", "orientation-6.jpg"), path.join(work, "turned.jpg"));
    await convertOnPage(page, [path.join(work, "photo.png"), path.join(work, "turned.jpg")]);
    // The prepared BMP after the card's files are made again, against bmp2grey-prepare's.
    const madeAgain = async (view, change) => {
      const before = await view.locator("a.unit-download").getAttribute("href");
      await change();
      await expect(view.locator("a.unit-download")).toHaveAttribute("href", /^blob:/, { timeout: 60000 });
      await newLink(view.locator("a.unit-download"), before);
    };
    const sameAsCli = async (view, input, extra) => {
      expect(runPrepare(work, input, "cli.bmp", extra).status).toBe(0);
      expect((await linked(view, "a.bmp-download")).equals(fs.readFileSync(path.join(work, "cli.bmp"))),
        input + " " + extra.join(" ")).toBe(true);
    };
    const cropOf = async (view) => Promise.all([".crop-x", ".crop-y", ".crop-w", ".crop-h"]
      .map((selector) => view.locator(selector).inputValue()));
    const photo = resultFor(page, "photo.png");
    await expect(photo.locator("fieldset.crop")).toBeVisible();
    await expect(photo.locator(".crop-box")).toBeHidden();
    // Typed.
    await madeAgain(photo, async () => {
      for (const [selector, value] of [[".crop-x", "100"], [".crop-y", "20"], [".crop-w", "300"], [".crop-h", "200"]]) {
        await photo.locator(selector).fill(value);
        await photo.locator(selector).dispatchEvent("change");
      }
    });
    await sameAsCli(photo, "photo.png", ["--crop", "100,20,300,200"]);
    await expect(photo.locator(".crop-box")).toBeVisible();
    // Dragged across the middle of the picture: the fields say the area, which the command
    // line takes to the same bytes.
    await photo.locator("canvas.original").scrollIntoViewIfNeeded();
    const box = await photo.locator("canvas.original").boundingBox();
    await madeAgain(photo, async () => {
      await page.mouse.move(box.x + box.width * 0.25, box.y + box.height * 0.25);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5, { steps: 4 });
      await page.mouse.move(box.x + box.width * 0.75, box.y + box.height * 0.75, { steps: 4 });
      await page.mouse.up();
    });
    const dragged = (await cropOf(photo)).map(Number);
    // A quarter in from the top-left corner, half the picture's width and height.
    expect(Math.abs(dragged[0] - 148)).toBeLessThanOrEqual(3);
    expect(Math.abs(dragged[2] - 296)).toBeLessThanOrEqual(3);
    expect(Math.abs(dragged[1] - 64)).toBeLessThanOrEqual(3);
    expect(Math.abs(dragged[3] - 128)).toBeLessThanOrEqual(3);
    await sameAsCli(photo, "photo.png", ["--crop", dragged.join(",")]);
    // By keyboard: the reset button, reached and pressed without a pointer.
    await madeAgain(photo, async () => {
      await photo.locator(".crop-reset").focus();
      await page.keyboard.press("Enter");
    });
    expect(await cropOf(photo)).toEqual(["", "", "", ""]);
    await sameAsCli(photo, "photo.png", []);
    // A phone's portrait (EXIF 6): the area is of the picture as it is shown, upright.
    const turned = resultFor(page, "turned.jpg");
    const size = await turned.locator("canvas.original").evaluate((c) => [c.width, c.height]);
    await madeAgain(turned, async () => {
      for (const [selector, value] of [[".crop-x", "0"], [".crop-y", "0"], [".crop-w", String(size[0])],
        [".crop-h", String(Math.floor(size[1] / 2))]]) {
        await turned.locator(selector).fill(value);
        await turned.locator(selector).dispatchEvent("change");
      }
    });
    await sameAsCli(turned, "turned.jpg", ["--crop", "0,0," + size[0] + "," + Math.floor(size[1] / 2)]);
    // Past the picture: the command line's reason, the fields kept to mend it.
    await turned.locator(".crop-w").fill(String(size[0] + 1));
    await turned.locator(".crop-w").dispatchEvent("change");
    await expect(turned).toHaveAttribute("data-status", "1", { timeout: 60000 });
    const cli = runPrepare(work, "turned.jpg", "x.bmp", ["--crop", "0,0," + (size[0] + 1) + "," + Math.floor(size[1] / 2)]);
    expect(cli.status).toBe(1);
    await expect(turned.locator(".reason")).toHaveText(cli.err.replace(/\n$/, "").replace("bmp2grey-prepare: turned.jpg: ", ""));
    await expect(turned.locator("fieldset.crop")).toBeVisible();
    await turned.locator(".crop-reset").click();
    await expect(turned).toHaveAttribute("data-status", "0", { timeout: 60000 });
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// A PNG of `width` x `height` drawn by the browser: a gradient with a dark disc, so every
// dither has work to do.
async function drawnPng(page, name, width, height) {
  const url = await page.evaluate(([w, h]) => {
    const canvas = document.createElement("canvas");
    canvas.width = w;
    canvas.height = h;
    const context = canvas.getContext("2d");
    const gradient = context.createLinearGradient(0, 0, w, h);
    gradient.addColorStop(0, "#fff");
    gradient.addColorStop(1, "#222");
    context.fillStyle = gradient;
    context.fillRect(0, 0, w, h);
    context.fillStyle = "#555";
    context.beginPath();
    context.arc(w / 2, h / 2, Math.min(w, h) / 3, 0, 2 * Math.PI);
    context.fill();
    return canvas.toDataURL("image/png");
  }, [width, height]);
  return { name, mimeType: "image/png", buffer: Buffer.from(url.split(",")[1], "base64") };
}

test("the picture is drawn in its own shape, the panel's preview in the panel's, and the crop dragged on it", async ({ page }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await openPage(page, origin + "/", () => true);
  const square = await drawnPng(page, "square.png", 512, 512);
  await page.setInputFiles("#file-input", [square]);
  await expect(page.locator("article.result[data-done]")).toHaveCount(1, { timeout: 60000 });
  await page.setInputFiles("#file-input", [path.join(casesDir, "oriented", "orientation-6.jpg")]);
  await expect(page.locator("article.result[data-done]")).toHaveCount(2, { timeout: 60000 });
  const boxes = async (view) => [await view.locator("canvas.original").boundingBox(),
                                 await view.locator("canvas.preview").boundingBox()];
  let [picture, panel] = await boxes(resultFor(page, "square.png"));
  expect(Math.abs(picture.width - picture.height), "square").toBeLessThanOrEqual(1);
  expect(Math.abs(panel.width / panel.height - 296 / 128)).toBeLessThan(0.02);
  // As high as the preview, beside it.
  expect(Math.abs(picture.height - panel.height)).toBeLessThanOrEqual(1);
  // Stored 64 x 32, turned upright by its EXIF orientation 6: twice as high as wide.
  const [turned] = await boxes(resultFor(page, "orientation-6.jpg"));
  expect(Math.abs(turned.height / turned.width - 2)).toBeLessThan(0.05);
  // Dragged from a quarter to three quarters of the square: the middle half, in its own pixels.
  const view = resultFor(page, "square.png");
  const before = await view.locator("a.unit-download").getAttribute("href");
  await view.locator("canvas.original").scrollIntoViewIfNeeded();
  [picture] = await boxes(view);
  await page.mouse.move(picture.x + picture.width * 0.25, picture.y + picture.height * 0.25);
  await page.mouse.down();
  await page.mouse.move(picture.x + picture.width * 0.75, picture.y + picture.height * 0.75, { steps: 5 });
  await page.mouse.up();
  await newLink(view.locator("a.unit-download"), before);
  const crop = await Promise.all([".crop-x", ".crop-y", ".crop-w", ".crop-h"].map((s) => view.locator(s).inputValue()));
  for (const [i, wanted] of [128, 128, 256, 256].entries()) {
    expect(Math.abs(Number(crop[i]) - wanted), "crop " + crop.join(",")).toBeLessThanOrEqual(3);
  }
  // The outline drawn on it is square too.
  const outline = await view.locator(".crop-box").boundingBox();
  expect(Math.abs(outline.width - outline.height)).toBeLessThanOrEqual(2);
});

test("a setting changed while a card's first job runs is the one its files are made with", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  await page.selectOption("select[name=preset]", "800x480");
  await page.selectOption("select[name=dither]", "search"); // slow enough to change under it
  const work = scratch();
  try {
    fs.copyFileSync(path.join(__dirname, "..", "..", "examples", "photo.png"), path.join(work, "photo.png"));
    await page.setInputFiles("#file-input", [path.join(work, "photo.png")]);
    await expect(page.locator("article.result")).toHaveCount(1, { timeout: 60000 });
    await page.waitForTimeout(150);
    // Still the first job: no file yet.
    const running = await page.evaluate(() => {
      const card = document.querySelector("article.result");
      return !card.dataset.done && !card.querySelector("a.download").href.startsWith("blob:");
    });
    expect(running, "the first job was still running").toBe(true);
    await page.selectOption("select[name=dither]", "bayer");
    const view = resultFor(page, "photo.png");
    await expect(view.locator("a.download")).toHaveAttribute("href", /^blob:/, { timeout: 60000 });
    await expect(view).toHaveAttribute("data-done", "true", { timeout: 60000 });
    expect(runPrepare(work, "photo.png", "photo_prepared.bmp", ["--size", "800x480", "--dither", "bayer"]).status).toBe(0);
    const cli = runTool(work, "photo_prepared.bmp", "photo_grey.c");
    expect((await linked(view, "a.download")).equals(cli.text), "Bayer's file").toBe(true);
    // "The picture" came with the first job, and is still drawn.
    await expect(view.locator("fieldset.crop")).toBeVisible();
    expect(await view.locator("canvas.original").evaluate((c) => c.width)).toBe(592);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test("the engine starts without a word on the console", async ({ page, context }) => {
  // The browser's own log too, where refused requests of the page and its workers go.
  const cdp = await context.newCDPSession(page);
  const logged = [];
  await cdp.send("Log.enable");
  cdp.on("Log.entryAdded", (event) => logged.push(event.entry.level + ": " + event.entry.text.slice(0, 120)));
  page.on("console", (message) => logged.push(message.type() + ": " + message.text().slice(0, 120)));
  const asked = [];
  page.on("request", (request) => asked.push(path.basename(new URL(request.url()).pathname)));
  await openPage(page, origin + "/", () => true);
  await convertOnPage(page, [path.join(casesDir, "page", "sample.bmp")]);
  await page.waitForTimeout(300);
  expect(logged).toEqual([]);
  // The engine without SIMD is as big as the one with it, and this browser has no need of it.
  expect(asked).toContain("bmp2grey-worker.js");
  expect(asked).not.toContain("bmp2grey-worker-plain.js");
});

test("a JPEG is turned once, as its EXIF orientation says, to the command line's size", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  await page.selectOption("select[name=preset]", "own");
  await page.selectOption("select[name=dither]", "none");
  const names = Array.from({ length: 8 }, (_, i) => "orientation-" + (i + 1) + ".jpg");
  await convertOnPage(page, names.map((n) => path.join(casesDir, "oriented", n)));
  for (const name of names) {
    await test.step(name, async () => {
      const work = scratch();
      try {
        fs.copyFileSync(path.join(casesDir, "oriented", name), path.join(work, name));
        const run = spawnSync(prepareTool, ["--dither", "none", name, "cli.bmp"], { cwd: work });
        expect(run.status, run.stderr.toString()).toBe(0);
        const cli = fs.readFileSync(path.join(work, "cli.bmp"));
        const view = resultFor(page, name);
        const own = await linked(view, "a.bmp-download");
        expect([own.readInt32LE(18), own.readInt32LE(22)]).toEqual([cli.readInt32LE(18), cli.readInt32LE(22)]);
        // The four quadrants' centres: where the black and the grey went.
        for (const [fx, fy] of [[0.25, 0.25], [0.75, 0.25], [0.25, 0.75], [0.75, 0.75]]) {
          expect(bmpAt(own, fx, fy), `${fx},${fy}`).toBe(bmpAt(cli, fx, fy));
        }
        // And every byte: the engine decodes the JPEG with the command line's libjpeg.
        expect(own.equals(cli)).toBe(true);
        // "The picture" is drawn turned as the panel gets it: its shown pixels, its long side
        // and its dark corner where the prepared BMP has them.
        const shown = await view.locator("canvas.original").evaluate((canvas) => {
          const copy = document.createElement("canvas");
          copy.width = canvas.width;
          copy.height = canvas.height;
          copy.getContext("2d").drawImage(canvas, 0, 0);
          const data = copy.getContext("2d").getImageData(0, 0, copy.width, copy.height).data;
          return { width: copy.width, height: copy.height, data: Array.from(data) };
        });
        expect([shown.width, shown.height]).toEqual([cli.readInt32LE(18), cli.readInt32LE(22)]);
        for (const [fx, fy] of [[0.25, 0.25], [0.75, 0.25], [0.25, 0.75], [0.75, 0.75]]) {
          const at = 4 * (Math.floor(fy * shown.height) * shown.width + Math.floor(fx * shown.width));
          expect(shown.data[at] < 64, `the picture at ${fx},${fy}`).toBe(bmpAt(cli, fx, fy) === 0);
        }
      } finally {
        fs.rmSync(work, { recursive: true, force: true });
      }
    });
  }
});

test("every format, 16-bit PNGs and big JPEGs included, and each damaged file: the command line's bytes and reasons", async ({ page }) => {
  const checkRequests = await openPage(page, origin + "/", (u) => u.startsWith(origin + "/"));
  const files = [];
  for (const folder of ["formats", "damaged"]) {
    for (const name of fs.readdirSync(path.join(casesDir, folder)).sort()) {
      files.push(path.join(casesDir, folder, name));
    }
  }
  expect(files.length).toBeGreaterThan(15);
  await convertOnPage(page, files);
  for (const file of files) {
    const name = path.basename(file);
    await test.step(name, async () => {
      const work = scratch();
      try {
        fs.copyFileSync(file, path.join(work, name));
        const bmp = cName(name) + "_prepared.bmp";
        const prepared = runPrepare(work, name, bmp);
        const view = resultFor(page, name);
        if (prepared.status !== 0) {
          await expect(view.locator(".reason")).toHaveText(
            prepared.err.replace(/\n$/, "").replace("bmp2grey-prepare: " + name + ": ", ""));
          await expect(view.locator(".view")).toBeHidden();
          return;
        }
        await expect(view.locator(".reason")).toBeHidden();
        expect((await linked(view, "a.bmp-download")).equals(fs.readFileSync(path.join(work, bmp)))).toBe(true);
        const cli = runTool(work, bmp, cName(name) + "_grey.c");
        expect((await linked(view, "a.download")).equals(cli.text)).toBe(true);
      } finally {
        fs.rmSync(work, { recursive: true, force: true });
      }
    });
  }
  checkRequests();
});

test("the downloads of a BMP named '123 start.bmp' and of a prepared PNG build together, and are the build's files", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const work = scratch();
  try {
    fs.copyFileSync(path.join(casesDir, "page", "sample.bmp"), path.join(work, "123 start.bmp"));
    fs.copyFileSync(path.join(casesDir, "prepare", "rgb.png"), path.join(work, "rgb.png"));
    await convertOnPage(page, [path.join(work, "123 start.bmp"), path.join(work, "rgb.png")]);
    const built = path.join(work, "built");
    const downloaded = path.join(work, "downloaded");
    fs.mkdirSync(built);
    fs.mkdirSync(downloaded);
    for (const name of ["123 start.bmp", "rgb.png"]) {
      const unit = cName(name);
      const view = resultFor(page, name);
      // As the build makes them: prepared where it is no BMP, converted, then the pair.
      let picture = name;
      fs.copyFileSync(path.join(work, name), path.join(built, name));
      if (!name.endsWith(".bmp")) {
        picture = unit + "_prepared.bmp";
        expect(runPrepare(built, name, picture).status).toBe(0);
      }
      expect(runTool(built, picture, unit + "_grey.c").status).toBe(0);
      const made = spawnSync(unitTool, ["--name", unit, unit + "_grey.c", picture, unit + ".h", unit + ".c"],
        { cwd: built });
      expect(made.status, made.stderr.toString()).toBe(0);
      const files = { "a.download": unit + "_grey.c", "a.header-download": unit + ".h", "a.unit-download": unit + ".c" };
      for (const [selector, file] of Object.entries(files)) {
        await expect(view.locator(selector)).toHaveAttribute("download", file);
        const bytes = await linked(view, selector);
        expect(bytes.equals(fs.readFileSync(path.join(built, file))), file).toBe(true);
        fs.writeFileSync(path.join(downloaded, file), bytes);
      }
    }
    // Both units and a firmware that uses both arrays, compiled and linked as one program.
    fs.writeFileSync(path.join(downloaded, "main.c"),
      '#include "picture_123_start.h"\n#include "rgb.h"\n' +
      "int main(void) {\n" +
      "  return picture_123_start[0] + rgb[0] + PICTURE_123_START_WIDTH_PIXELS + RGB_HEIGHT_PIXELS > 0 ? 0 : 1;\n}\n");
    const compiled = spawnSync("cc", ["-std=c99", "-Wall", "-Wextra", "-Werror", "-o", "firmware",
      "main.c", "picture_123_start.c", "rgb.c"], { cwd: downloaded });
    expect(compiled.status, compiled.stderr.toString()).toBe(0);
    expect(spawnSync(path.join(downloaded, "firmware")).status).toBe(0);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// The picture under the slider: its size, its greys (the red of each pixel, at(x, y)) and its
// height as shown. Read through a canvas of its own: the slider's canvas was handed a bitmap,
// not drawn on.
async function sliderPicture(view) {
  const read = await view.locator("canvas.under").evaluate((canvas) => {
    const copy = document.createElement("canvas");
    copy.width = canvas.width;
    copy.height = canvas.height;
    copy.getContext("2d").drawImage(canvas, 0, 0);
    const data = copy.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    return { width: canvas.width, height: canvas.height, shown: canvas.getBoundingClientRect().height,
             reds: Array.from(data.filter((_, i) => i % 4 === 0)) };
  });
  return { ...read, at: (x, y) => read.reds[y * read.width + x] };
}

test("the slider compares the levels with the panel before the dither, placed and turned", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  await page.selectOption("select[name=rotate]", "90");
  await convertOnPage(page, [path.join(casesDir, "prepare", "rgb.png")]);
  const view = resultFor(page, "rgb.png");
  await view.locator("input.split").fill("30");
  const under = await sliderPicture(view);
  // The panel's size (296 x 128), the picture turned upright in the middle, white margins.
  expect([under.width, under.height]).toEqual([296, 128]);
  expect(under.at(2, 64)).toBe(255);
  const preview = await view.locator("canvas.preview").evaluate((c) => [c.width, c.height]);
  expect(preview).toEqual([296, 128]);
});

test("a panel wider than 2048 pixels is compared with the mean of each box that brings it within", async ({ page }) => {
  // 4100 x 6, black to column 2049 and white from 2050: boxes of 3 (4100 / 2048, rounded up)
  // give 1367 x 2, the box over columns 2049-2051 one black and two white, the last box two
  // columns wide.
  const width = 4100, height = 6;
  const row = Array.from({ length: width }, (_, x) => (x < 2050 ? [0, 0, 0] : [255, 255, 255]));
  const bmp = support.bmp(Array.from({ length: height }, () => row));
  const work = scratch();
  try {
    fs.writeFileSync(path.join(work, "wide.bmp"), bmp);
    await openPage(page, origin + "/", () => true);
    await page.selectOption("select[name=preset]", "own");
    await page.check("input[name=prepareBmp]");
    await convertOnPage(page, [path.join(work, "wide.bmp")]);
    const view = resultFor(page, "wide.bmp");
    await view.locator("input.split").fill("30");
    const under = await sliderPicture(view);
    expect([under.width, under.height]).toEqual([1367, 2]);
    expect([under.at(0, 0), under.at(682, 1), under.at(683, 0), under.at(684, 1), under.at(1366, 1)])
      .toEqual([0, 0, 170, 255, 255]);
    // Shown over the preview at the preview's own shape, not the reduced copy's.
    const shown = await view.locator("canvas.preview").evaluate((c) => c.getBoundingClientRect().height);
    expect(Math.abs(under.shown - shown)).toBeLessThan(0.5);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test("drag and drop with a folder among the pictures, copy, download under the tool's name", async ({ page, context }) => {
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin });
  const checkRequests = await openPage(page, origin + "/", (u) => u.startsWith(origin + "/"));
  const picture = fs.readFileSync(path.join(casesDir, "page", "sample.bmp"));
  // A drop whose first item is a folder: it gets a card with its reason, and the pictures
  // dropped with it still convert, in order.
  await page.evaluate((b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const file = (name) => new File([bytes], name, { type: "image/bmp" });
    const items = [
      { webkitGetAsEntry: () => ({ isDirectory: true, name: "holiday" }), getAsFile: () => null },
      { webkitGetAsEntry: () => ({ isDirectory: false }), getAsFile: () => file("dropped.bmp") },
      { webkitGetAsEntry: () => ({ isDirectory: false }), getAsFile: () => file("second.bmp") },
    ];
    const zone = document.getElementById("drop-zone");
    zone.dispatchEvent(new Event("dragover", { bubbles: true, cancelable: true }));
    if (!zone.classList.contains("over")) {
      throw new Error("no highlight while a drag is over the page");
    }
    const event = new Event("drop", { bubbles: true, cancelable: true });
    Object.defineProperty(event, "dataTransfer", { value: { items, files: [] } });
    zone.dispatchEvent(event);
    // Taken by the page: a browser would otherwise open the dropped file in its place; and
    // the highlight goes with the drop.
    if (!event.defaultPrevented) {
      throw new Error("the drop was left to the browser");
    }
    if (zone.classList.contains("over")) {
      throw new Error("the highlight stayed after the drop");
    }
  }, picture.toString("base64"));
  await expect(page.locator("article.result[data-done]")).toHaveCount(3, { timeout: 60000 });
  await expect(page.locator("article.result h2.name")).toHaveText(["holiday", "dropped.bmp", "second.bmp"]);
  await expect(resultFor(page, "holiday").locator(".reason")).toContainText("it is a folder");
  const view = resultFor(page, "dropped.bmp");
  const work = scratch();
  try {
    fs.writeFileSync(path.join(work, "dropped.bmp"), picture);
    const cli = runTool(work, "dropped.bmp", "dropped_grey.c");
    await view.locator("button.copy").click();
    await expect(page.locator("#status")).toHaveText("Copied the source of dropped.bmp.");
    expect(Buffer.from(await page.evaluate(() => navigator.clipboard.readText()))).toEqual(cli.text);
    const [download] = await Promise.all([page.waitForEvent("download"), view.locator("a.download").click()]);
    expect(download.suggestedFilename()).toBe("dropped_grey.c");
    await download.saveAs(path.join(work, "downloaded.c"));
    expect(fs.readFileSync(path.join(work, "downloaded.c"))).toEqual(cli.text);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  checkRequests();
});

test("keyboard only: the first stop is the choose button, Enter opens the chooser", async ({ page }) => {
  // Asking for the chooser's event makes Playwright intercept file choosers, which the
  // browser learns of only a while later: asked for together with the key press, the press
  // could win on a loaded machine and open a chooser nobody sees. So it is asked for first,
  // and the key is pressed once the page says its controls answer.
  const chooserShown = page.waitForEvent("filechooser", { timeout: 60000 });
  await openPage(page, origin + "/", () => true);
  await page.keyboard.press("Tab");
  await expect(page.getByRole("button", { name: "Choose pictures" })).toBeFocused();
  await page.keyboard.press("Enter");
  const chooser = await chooserShown;
  expect(chooser.isMultiple()).toBe(true);
  await chooser.setFiles(path.join(casesDir, "page", "width-5.bmp"));
  await expect(page.getByRole("status")).toHaveText(/width-5\.bmp: converted/, { timeout: 60000 });
});

test("no WebAssembly: a clear sentence, and a chosen picture ends with it instead of hanging", async ({ page }) => {
  await page.addInitScript(() => { delete globalThis.WebAssembly; });
  await openPage(page, origin + "/", () => true);
  await expect(page.locator("body")).toHaveAttribute("data-engine", "none");
  await expect(page.locator("#status")).toContainText("cannot run WebAssembly");
  await expect(page.getByRole("button", { name: "Choose pictures" })).toBeDisabled();
  await page.setInputFiles("#file-input", [path.join(casesDir, "page", "sample.bmp")]);
  await expect(resultFor(page, "sample.bmp").locator(".reason")).toContainText("cannot run WebAssembly", { timeout: 60000 });
});

test("no SIMD: the engine without it runs and writes the same bytes", async ({ page }) => {
  await page.addInitScript(() => {
    const validate = WebAssembly.validate;
    WebAssembly.validate = (bytes) => (bytes.length === 31 ? false : validate(bytes));
  });
  const asked = [];
  page.on("request", (request) => asked.push(path.basename(new URL(request.url()).pathname)));
  await openPage(page, origin + "/", () => true);
  await convertOnPage(page, [path.join(casesDir, "page", "sample.bmp")]);
  await expect(page.locator("body")).toHaveAttribute("data-engine", "worker-plain");
  // Loaded because this browser needs it, once.
  expect(asked.filter((name) => name === "bmp2grey-worker-plain.js")).toEqual(["bmp2grey-worker-plain.js"]);
  const work = scratch();
  try {
    fs.copyFileSync(path.join(casesDir, "page", "sample.bmp"), path.join(work, "sample.bmp"));
    const cli = runTool(work, "sample.bmp", "sample_grey.c");
    expect(await linked(resultFor(page, "sample.bmp"), "a.download")).toEqual(cli.text);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test("an engine that fails ends its job with the reason, and the next picture still runs", async ({ page }) => {
  // Workers that fail as they start, until the test lets a good one run.
  await page.addInitScript(() => {
    const original = Worker;
    globalThis.Worker = function (url) {
      if (!globalThis.enginesAllowed) {
        return new original(URL.createObjectURL(new Blob(["throw new Error('broken engine');"])));
      }
      return new original(url);
    };
  });
  await openPage(page, origin + "/", () => true);
  await convertOnPage(page, [path.join(casesDir, "page", "sample.bmp")]);
  await expect(resultFor(page, "sample.bmp").locator(".reason")).toContainText("the converter stopped");
  await page.evaluate(() => { globalThis.enginesAllowed = true; });
  await convertOnPage(page, [path.join(casesDir, "page", "width-5.bmp")]);
  await expect(resultFor(page, "width-5.bmp")).toHaveAttribute("data-status", "0");
});

test("a worker that ends without a word is noticed: its job told so, the next picture made", async ({ page }) => {
  await page.addInitScript(() => {
    const original = Worker;
    globalThis.startedWorkers = [];
    globalThis.Worker = function (url) {
      const made = new original(url);
      globalThis.startedWorkers.push(made);
      return made;
    };
  });
  await openPage(page, origin + "/", () => true);
  const holding = () => page.evaluate(async () =>
    (await navigator.locks.query()).held.filter((l) => l.name.startsWith("bmp2grey-engine")).length);
  await expect.poll(holding, { timeout: 60000 }).toBe(1);
  // Ended as the browser ends a worker for its memory: no error, no message, from outside the page.
  await page.setInputFiles("#file-input", [path.join(casesDir, "page", "sample.bmp")]);
  await page.evaluate(() => globalThis.startedWorkers[0].terminate());
  const first = resultFor(page, "sample.bmp");
  await expect(first).toHaveAttribute("data-status", "1", { timeout: 30000 });
  await expect(first.locator(".reason")).toHaveText("the converter ended (the browser may have " +
    "stopped it for lack of memory); try a smaller panel or picture, or choose it again");
  await convertOnPage(page, [path.join(casesDir, "page", "width-5.bmp")]);
  await expect(resultFor(page, "width-5.bmp")).toHaveAttribute("data-status", "0");
  // A worker the page ends itself (Clear) is no news.
  await expect.poll(holding, { timeout: 60000 }).toBe(1);
  await page.click("#clear");
  await page.waitForTimeout(500);
  await expect(page.locator("#status")).toHaveText("Cleared.");
});

test("Clear gives back the engine's memory and every link", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  await convertOnPage(page, [path.join(casesDir, "big.bmp")]);
  const bigHeap = Number(await resultFor(page, "big.bmp").getAttribute("data-heap"));
  expect(bigHeap).toBeGreaterThan(36 << 20); // the 36 MB of pixels were in it
  // Only the first lines of a big source go on the page; the whole is behind Copy and Download.
  expect((await resultFor(page, "big.bmp").locator("pre.head").textContent()).length).toBeLessThan(20000);
  await expect(resultFor(page, "big.bmp").locator(".size")).toContainText("avr-gcc refuses");
  await expect(page.locator("#skip")).toBeVisible();
  await page.click("#clear");
  await expect(page.locator("article.result")).toHaveCount(0);
  await expect(page.locator("body")).toHaveAttribute("data-live-urls", "0");
  // No results left: nothing to skip to, and the settings first again at a phone's width.
  await expect(page.locator("#skip")).toBeHidden();
  await expect(page.locator("body")).not.toHaveClass(/has-results/);
  await convertOnPage(page, [path.join(casesDir, "page", "sample.bmp")]);
  const heap = Number(await resultFor(page, "sample.bmp").getAttribute("data-heap"));
  expect(heap).toBeLessThan(bigHeap / 2);
});

test("the engine after Clear is a new worker, ready at once, compiled once, and takes every setting", async ({ page }) => {
  // Every compile of WebAssembly on the page counted; the workers are counted as they start.
  await page.addInitScript(() => {
    const compile = WebAssembly.compile;
    globalThis.compiles = 0;
    WebAssembly.compile = (bytes) => {
      globalThis.compiles += 1;
      return compile(bytes);
    };
    const original = Worker;
    globalThis.startedWorkers = 0;
    globalThis.Worker = function (url) {
      globalThis.startedWorkers += 1;
      return new original(url);
    };
  });
  await openPage(page, origin + "/", () => true);
  await expect(page.locator("body")).toHaveAttribute("data-engine-ready", "true", { timeout: 60000 });
  await page.selectOption("select[name=dither]", "bayer");
  await page.selectOption("select[name=rotate]", "90");
  await page.setChecked("input[name=invert]", true);
  const name = "rgb.png";
  const options = ["--dither", "bayer", "--rotate", "90", "--invert"];
  const work = scratch();
  try {
    fs.copyFileSync(path.join(casesDir, "prepare", name), path.join(work, name));
    const prepared = runPrepare(work, name, "expected.bmp", options);
    expect(prepared.status, prepared.err).toBe(0);
    const expected = fs.readFileSync(path.join(work, "expected.bmp"));
    for (let round = 0; round < 2; ++round) {
      await convertOnPage(page, [path.join(casesDir, "prepare", name)]);
      expect((await linked(resultFor(page, name), "a.bmp-download")).equals(expected), "round " + round).toBe(true);
      // Clear ends the worker and starts the next at once: it is ready before any picture.
      await page.click("#clear");
      await expect(page.locator("body")).toHaveAttribute("data-engine-ready", "true", { timeout: 60000 });
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  // The page's first worker and one after each Clear, all from the one compiled module.
  expect(await page.evaluate(() => [globalThis.startedWorkers, globalThis.compiles])).toEqual([3, 1]);
});

test("a control changed withdraws every card's files until the new ones exist", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const names = ["rgb.png", "palette.png", "grey.png"];
  await convertOnPage(page, names.map((n) => path.join(casesDir, "prepare", n)));
  // The change and a Download in the same moment: no card offers a file then.
  const offered = await page.evaluate(() => {
    const dither = document.querySelector("select[name=dither]");
    dither.value = "bayer";
    dither.dispatchEvent(new Event("input", { bubbles: true }));
    return Array.from(document.querySelectorAll("article.result a.download"), (a) => a.getAttribute("href"));
  });
  expect(offered).toEqual([null, null, null]);
  // Then each offers the new file, Bayer's, as the tools write it.
  for (const name of names) {
    const view = resultFor(page, name);
    await expect(view.locator("a.download")).toHaveAttribute("href", /^blob:/, { timeout: 60000 });
    const work = scratch();
    try {
      fs.copyFileSync(path.join(casesDir, "prepare", name), path.join(work, name));
      const bmp = cName(name) + "_prepared.bmp";
      expect(runPrepare(work, name, bmp, ["--dither", "bayer"]).status).toBe(0);
      const cli = runTool(work, bmp, cName(name) + "_grey.c");
      expect(await linked(view, "a.download")).toEqual(cli.text);
    } finally {
      fs.rmSync(work, { recursive: true, force: true });
    }
  }
});

test("Clear ends the jobs queued before it, every link with them, and says Cleared.", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const work = scratch();
  const files = [];
  for (let i = 0; i < 40; ++i) {
    files.push(path.join(work, "copy-" + i + ".png"));
    fs.copyFileSync(path.join(casesDir, "prepare", "rgb.png"), files[files.length - 1]);
  }
  await convertOnPage(page, files);
  // A change queues a job for every card; Clear while some are done and others still wait.
  await page.evaluate(() => {
    document.getElementById("status").textContent = "";
    const brightness = document.querySelector("input[name=brightness]");
    brightness.value = "20";
    brightness.dispatchEvent(new Event("input", { bubbles: true }));
  });
  // The first card made again: the other 39 still wait.
  await page.waitForFunction(() => document.getElementById("status").textContent.includes("converted"),
                             null, { polling: "raf" });
  await page.click("#clear");
  await page.waitForTimeout(3000);
  await expect(page.locator("article.result")).toHaveCount(0);
  await expect(page.locator("body")).toHaveAttribute("data-live-urls", "0");
  await expect(page.locator("#status")).toHaveText("Cleared.");
  // And the page goes on as before.
  await convertOnPage(page, [path.join(casesDir, "page", "sample.bmp")]);
  await expect(resultFor(page, "sample.bmp").locator("a.download")).toHaveAttribute("href", /^blob:/);
  fs.rmSync(work, { recursive: true, force: true });
});

test("targets of 24 pixels, a name for every link, and a drop highlight that holds over the cards", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  await convertOnPage(page, [path.join(casesDir, "page", "sample.bmp"), path.join(casesDir, "prepare", "rgb.png")]);
  // Every control one can point at is 24 x 24 pixels at least.
  await page.locator("article.result summary").first().scrollIntoViewIfNeeded();
  const small = await page.evaluate(() => Array.from(document.querySelectorAll("input, select, button, a, summary"))
    .filter((e) => e.offsetParent !== null)
    .map((e) => ({ what: e.outerHTML.slice(0, 60), box: e.getBoundingClientRect() }))
    .filter((e) => e.box.width < 24 || e.box.height < 24)
    .map((e) => e.what));
  expect(small).toEqual([]);
  // No two links or buttons of the results share a name.
  const names = await page.locator("#results a.button:visible, #results button.copy").evaluateAll((all) =>
    all.map((e) => e.getAttribute("aria-label") || e.textContent.trim()));
  expect(names.length).toBeGreaterThan(6);
  expect(new Set(names).size).toBe(names.length);
  // Dragging across a card (leaving the page for one of its parts) keeps the highlight; leaving
  // the window ends it.
  const over = await page.evaluate(() => {
    const zone = document.getElementById("drop-zone");
    const card = document.querySelector("article.result");
    window.dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true }));
    card.dispatchEvent(new DragEvent("dragleave", { bubbles: true, relatedTarget: card.querySelector("h2") }));
    const held = zone.classList.contains("over");
    document.body.dispatchEvent(new DragEvent("dragleave", { bubbles: true, relatedTarget: null }));
    return [held, zone.classList.contains("over")];
  });
  expect(over).toEqual([true, false]);
});

test("habits: sliders shown and typed, levels that say what they are, links named by their files, a skip link, results first on a phone", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  // Typed, the slider follows; slid, the number does.
  await page.fill("input.typed[data-for=brightness]", "35");
  await expect(page.locator("input[name=brightness]")).toHaveValue("35");
  await page.locator("input[name=contrast]").evaluate((slider) => {
    slider.value = "-40";
    slider.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await expect(page.locator("input.typed[data-for=contrast]")).toHaveValue("-40");
  await expect(page.getByRole("group", { name: "The panel's levels, --levels" })).toBeVisible();
  await expect(page.locator("input[name=level1]")).toHaveAccessibleName("grey");
  await expect(page.locator("fieldset.levels")).toHaveAccessibleDescription(/defaults, 0, 128 and 255/);
  // No results yet: nothing to skip to.
  await expect(page.locator("#skip")).toBeHidden();
  await convertOnPage(page, [path.join(casesDir, "page", "sample.bmp")]);
  const view = resultFor(page, "sample.bmp");
  for (const [selector, name] of [["a.download", "sample_grey.c"], ["a.header-download", "sample.h"], ["a.unit-download", "sample.c"]]) {
    await expect(view.locator(selector)).toHaveText(name);
  }
  // The reset is no more prominent than the card's other buttons.
  const ground = (selector) => view.locator(selector).evaluate((e) => getComputedStyle(e).backgroundColor);
  expect(await ground(".crop-reset")).toBe(await ground(".copy"));
  // The stop before the first control is the skip link, which takes the focus to the results.
  await page.locator("#choose").focus();
  await page.keyboard.press("Shift+Tab");
  await expect(page.locator("#skip")).toBeFocused();
  await page.keyboard.press("Enter");
  await expect(page.locator("#results")).toBeFocused();
  // On a phone: the results above the settings.
  await page.setViewportSize({ width: 390, height: 800 });
  const top = async (selector) => (await page.locator(selector).boundingBox()).y;
  expect(await top("#results")).toBeLessThan(await top("#settings"));
});

test("two pictures of one name are told so, and a typed name that is no C name says what it became", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const work = scratch();
  try {
    fs.copyFileSync(path.join(casesDir, "prepare", "rgb.png"), path.join(work, "logo.png"));
    fs.copyFileSync(path.join(casesDir, "oriented", "orientation-1.jpg"), path.join(work, "logo.jpg"));
    await convertOnPage(page, [path.join(work, "logo.png"), path.join(work, "logo.jpg")]);
    const png = resultFor(page, "logo.png"), jpg = resultFor(page, "logo.jpg");
    await expect(png.locator(".name-note")).toHaveText(
      "logo.png (card 1) and logo.jpg (card 2) both give logo.h and logo.c: give one of them another Name.");
    await expect(jpg.locator(".name-note")).toHaveText(
      "logo.jpg (card 2) and logo.png (card 1) both give logo.h and logo.c: give one of them another Name.");
    await jpg.locator("input.unit-name").fill("my logo");
    await jpg.locator("input.unit-name").dispatchEvent("change");
    await expect(jpg.locator("a.header-download")).toHaveAttribute("download", "my_logo.h", { timeout: 60000 });
    await expect(jpg.locator(".name-note")).toHaveText("\u201cmy logo\u201d is no C name: the files are named my_logo.");
    await expect(png.locator(".name-note")).toBeHidden();
    // Two files of one name, from two folders, told apart by their places.
    fs.mkdirSync(path.join(work, "b"));
    fs.copyFileSync(path.join(casesDir, "prepare", "grey.png"), path.join(work, "b", "logo.png"));
    await convertOnPage(page, [path.join(work, "b", "logo.png")]);
    await expect(png.locator(".name-note")).toHaveText(
      "logo.png (card 1) and logo.png (card 3) both give logo.h and logo.c: give one of them another Name.");
    await expect(page.locator("article.result").nth(2).locator(".name-note")).toHaveText(
      "logo.png (card 3) and logo.png (card 1) both give logo.h and logo.c: give one of them another Name.");
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test("the red plane box follows the palette: a prepared picture's red is its palette's", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const work = scratch();
  try {
    fs.copyFileSync(path.join(casesDir, "prepare", "rgb.png"), path.join(work, "rgb.png"));
    await page.selectOption("select[name=palette]", "grey-red");
    await convertOnPage(page, [path.join(work, "rgb.png"), path.join(casesDir, "page", "sample.bmp")]);
    const png = resultFor(page, "rgb.png"), bmp = resultFor(page, "sample.bmp");
    for (const view of [png, bmp]) {
      await expect(view.locator("input.unit-red")).toBeChecked();
      await expect(view.locator("input.unit-red")).toBeDisabled();
    }
    const before = await png.locator("a.unit-download").getAttribute("href");
    const bmpBefore = await bmp.locator("a.unit-download").getAttribute("href");
    await page.selectOption("select[name=palette]", "grey");
    await newLink(png.locator("a.unit-download"), before);
    await newLink(bmp.locator("a.unit-download"), bmpBefore);
    // Grey again: no red plane in the unit, and a box that cannot ask for an all-zero one.
    await expect(png.locator("input.unit-red")).not.toBeChecked();
    await expect(png.locator("input.unit-red")).toBeDisabled();
    expect(runPrepare(work, "rgb.png", "rgb_prepared.bmp").status).toBe(0);
    expect(runTool(work, "rgb_prepared.bmp", "rgb_grey.c").status).toBe(0);
    const unit = spawnSync(unitTool, ["--name", "rgb", "rgb_grey.c", "rgb_prepared.bmp", "rgb.h", "rgb.c"], { cwd: work });
    expect(unit.status, unit.stderr.toString()).toBe(0);
    expect((await linked(png, "a.unit-download")).equals(fs.readFileSync(path.join(work, "rgb.c")))).toBe(true);
    expect((await linked(png, "a.header-download")).equals(fs.readFileSync(path.join(work, "rgb.h")))).toBe(true);
    // A 24-bit BMP's own red is the user's to take: unticked once the palette no longer gives it.
    await expect(bmp.locator("input.unit-red")).not.toBeChecked();
    await expect(bmp.locator("input.unit-red")).toBeEnabled();
    expect((await linked(bmp, "a.unit-download")).toString()).not.toContain("_red[");
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test("a card still changes after the worker was ended for its big picture", async ({ page }) => {
  // Every picture counts as big: its worker is ended after it, and a new one takes the change.
  await page.addInitScript(() => { globalThis.bmp2greyRecycleHeap = 1; });
  await openPage(page, origin + "/", () => true);
  await convertOnPage(page, [path.join(casesDir, "prepare", "rgb.png")]);
  const view = resultFor(page, "rgb.png");
  await view.locator("input.unit-name").fill("big_picture");
  await view.locator("input.unit-name").dispatchEvent("change");
  await expect(view.locator("a.header-download")).toHaveAttribute("download", "big_picture.h", { timeout: 60000 });
  const before = await view.locator("a.download").getAttribute("href");
  await page.selectOption("select[name=dither]", "bayer");
  await newLink(view.locator("a.download"), before);
  await expect(view.locator(".reason")).toBeHidden();
  await expect(view).toHaveAttribute("data-status", "0");
});

test("Clear during a drop of many pictures leaves no card behind", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const files = Array.from({ length: 50 }, () => path.join(casesDir, "page", "sample.bmp"));
  await page.setInputFiles("#file-input", files);
  await expect(page.locator("article.result[data-done]").first()).toBeVisible({ timeout: 60000 });
  await page.click("#clear");
  await expect(page.locator("article.result")).toHaveCount(0);
  // Whatever was queued or running when Clear came never comes back.
  await page.waitForTimeout(3000);
  await expect(page.locator("article.result")).toHaveCount(0);
  await expect(page.locator("body")).toHaveAttribute("data-live-urls", "0");
});

test("accessible in light and dark, and on a phone's width", async ({ browser }) => {
  // axe-core is injected as a script of the test's own, which the page's policy would refuse.
  const context = await browser.newContext({ bypassCSP: true });
  const page = await context.newPage();
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await openPage(page, origin + "/", () => true);
    await convertOnPage(page, [path.join(casesDir, "page", "sample.bmp"), path.join(casesDir, "page", "refused-cut-short.bmp")]);
    await page.addScriptTag({ path: require.resolve("axe-core/axe.min.js") });
    const found = await page.evaluate(async () => (await axe.run(document)).violations
      .map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", ")));
    expect(found, scheme).toEqual([]);
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    expect(background, scheme).toBe(scheme === "dark" ? "rgb(18, 18, 18)" : "rgb(255, 255, 255)");
  }
  await page.setViewportSize({ width: 390, height: 800 });
  await openPage(page, origin + "/", () => true);
  await convertOnPage(page, [path.join(casesDir, "page", "sample.bmp")]);
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  expect(overflow).toBeLessThanOrEqual(0);
  await context.close();
});

test("Fit fills the card's width, and keeps a tall picture within the window", async ({ page }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await openPage(page, origin + "/", () => true);
  await convertOnPage(page, [path.join(casesDir, "prepare", "rgb.png"), path.join(casesDir, "tall.bmp")]);
  // 296 pixels across the card: the largest whole factor that fits its width.
  const card = resultFor(page, "rgb.png");
  await expect(card).toHaveAttribute("data-zoom", /^[2-8]$/);
  const zoom = Number(await card.getAttribute("data-zoom"));
  const across = (await card.boundingBox()).width;
  expect(296 * zoom).toBeLessThanOrEqual(across);
  expect(296 * (zoom + 1)).toBeGreaterThan(across - 40);
  const tall = resultFor(page, "tall.bmp").locator("canvas.preview");
  const box = await tall.boundingBox();
  expect(box.height).toBeLessThanOrEqual(800);
});

test("zoom by whole factors, and settings remembered between visits", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  await convertOnPage(page, [path.join(casesDir, "prepare", "rgb.png")]);
  const view = resultFor(page, "rgb.png");
  for (const factor of ["1", "2", "4", "8"]) {
    await view.locator(`.zoom button[data-zoom="${factor}"]`).click();
    await expect(view.locator("canvas.preview")).toHaveCSS("width", 296 * Number(factor) + "px");
  }
  const before = await view.locator("a.download").getAttribute("href");
  await convertOnPage(page, [path.join(casesDir, "page", "sample.bmp")]);
  const bmpView = resultFor(page, "sample.bmp");
  const bmpBefore = await bmpView.locator("a.download").getAttribute("href");
  await page.selectOption("select[name=dither]", "bayer");
  await newLink(view.locator("a.download"), before);
  // A 24-bit BMP goes straight to the converter: no control changes its file, so its card is
  // not run again (the runs go one after another: the BMP's would have followed by now).
  await page.waitForTimeout(1500);
  expect(await bmpView.locator("a.download").getAttribute("href")).toBe(bmpBefore);
  await page.reload();
  await expect(page.locator("body")).toHaveAttribute("data-ready", "true");
  await expect(page.locator("select[name=dither]")).toHaveValue("bayer");
  // A choice remembered by a value the select does not offer (an older page's number for
  // Bayer) leaves the select at its default, not blank.
  await page.evaluate(() => localStorage.setItem("bmp2grey.settings", JSON.stringify({ dither: "2", fit: "cover" })));
  await page.reload();
  await expect(page.locator("body")).toHaveAttribute("data-ready", "true");
  await expect(page.locator("select[name=dither]")).toHaveValue("auto");
  await expect(page.locator("select[name=fit]")).toHaveValue("cover");
});

test("opened straight from disk, it converts and asks for nothing but its own files", async ({ page }) => {
  const url = "file://" + path.resolve(pageDir, "index.html");
  const checkRequests = await openPage(page, url, (u) => u.startsWith("file://" + path.resolve(pageDir) + "/"));
  await expect(page.locator("body")).toHaveAttribute("data-engine", "worker");
  await page.click("#sample");
  await expect(page.locator("article.result[data-done]")).toHaveCount(1, { timeout: 60000 });
  await expect(resultFor(page, "photo.png")).toHaveAttribute("data-status", "0");
  checkRequests();
});

test("screenshot of a real conversion", async ({ page }) => {
  await page.setViewportSize({ width: 1280, height: 800 });
  await openPage(page, origin + "/", () => true);
  await page.click("#sample");
  await expect(page.locator("article.result[data-done]")).toHaveCount(1, { timeout: 60000 });
  await resultFor(page, "photo.png").locator('.zoom button[data-zoom="2"]').click();
  await resultFor(page, "photo.png").scrollIntoViewIfNeeded();
  fs.mkdirSync(resultsDir, { recursive: true });
  await page.screenshot({ path: path.join(resultsDir, "page.png"), fullPage: false });
});

// The 2400 x 1800 picture turned by its eXIf, made into a 1800 x 2400 panel on the page at
// its own size and by the command line (its BMP, source and preview PNG in `work`); the card,
// and how many files the page's folders of private storage hold.
async function bigTurnedPanel(page, work) {
  await page.selectOption("select[name=preset]", "own");
  fs.copyFileSync(path.join(casesDir, "big-turned.png"), path.join(work, "big-turned.png"));
  const prepared = spawnSync(prepareTool, ["big-turned.png", "big_turned_prepared.bmp"], { cwd: work });
  expect(prepared.status, prepared.stderr.toString()).toBe(0);
  expect(runTool(work, "big_turned_prepared.bmp", "big_turned_grey.c").status).toBe(0);
  const previewed = spawnSync(previewTool, ["big_turned_grey.c", "cli.png"], { cwd: work });
  expect(previewed.status, previewed.stderr.toString()).toBe(0);
  await convertOnPage(page, [path.join(work, "big-turned.png")]);
  const view = resultFor(page, "big-turned.png");
  await expect(view).toHaveAttribute("data-status", "0");
  return { view, stored: () => storedFiles(page) };
}

// How many files the page's folders of private storage hold.
function storedFiles(page) {
  return page.evaluate(async () => {
    const names = [];
    const folders = await (await navigator.storage.getDirectory()).getDirectoryHandle("bmp2grey", { create: true });
    for await (const [, folder] of folders.entries()) {
      try {
        for await (const name of folder.keys()) {
          names.push(name);
        }
      } catch (error) {
        // removed while it was read (Clear drops the old folder): nothing left of it
        if (error.name !== "NotFoundError") {
          throw error;
        }
      }
    }
    return names.length;
  });
}

// A 24-bit BMP of `width` x `height`, its rows stored from the top (the height negative in
// its header, whose top byte is then set), every pixel black.
function topDownBmp(width, height) {
  const rowBytes = Math.ceil(width * 3 / 4) * 4;
  const bmp = Buffer.alloc(54 + rowBytes * height);
  bmp.write("BM", 0, "latin1");
  bmp.writeUInt32LE(bmp.length, 2);
  bmp.writeUInt32LE(54, 10);
  bmp.writeUInt32LE(40, 14);
  bmp.writeInt32LE(width, 18);
  bmp.writeInt32LE(-height, 22);
  bmp.writeUInt16LE(1, 26);
  bmp.writeUInt16LE(24, 28);
  bmp.writeUInt32LE(rowBytes * height, 34);
  return bmp;
}

// The size read from a BMP's header decides where its files go: a panel of 2048 x 2048
// (4,194,304) pixels or more to disk, a smaller one stays in memory. A top-down BMP's height
// is negative, -9 being the bytes f7 ff ff ff: read as 9, not as a number past two thousand
// million that would send a 21 x 9 picture's files to disk.
test("a top-down BMP's files go to disk by its size alone: a small one's stay in memory", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const work = scratch();
  try {
    for (const [width, height, onDisk] of [[21, 9, false], [2048, 2048, true]]) {
      const name = `top-down-${width}.bmp`;
      fs.writeFileSync(path.join(work, name), topDownBmp(width, height));
      await convertOnPage(page, [path.join(work, name)]);
      await expect(resultFor(page, name)).toHaveAttribute("data-status", "0");
      // On disk: the source and the unit at least.
      if (onDisk) {
        expect(await storedFiles(page), name).toBeGreaterThanOrEqual(2);
      } else {
        expect(await storedFiles(page), name).toBe(0);
      }
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// The command line's prepared BMP and source, and the card's downloads, the same bytes.
async function expectCommandLineFiles(view, work) {
  const digest = (file) => require("crypto").createHash("sha256").update(fs.readFileSync(file)).digest("hex");
  const linkedDigest = (selector) => view.locator(selector).evaluate(async (a) => {
    const bytes = await (await fetch(a.href)).arrayBuffer();
    return Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)),
      (b) => b.toString(16).padStart(2, "0")).join("");
  });
  expect(await linkedDigest("a.bmp-download")).toBe(digest(path.join(work, "big_turned_prepared.bmp")));
  expect(await linkedDigest("a.download")).toBe(digest(path.join(work, "big_turned_grey.c")));
}

// A big panel: its files written to the page's own storage, not held in memory, byte for
// byte the command line's; its preview a whole fraction of its size (every pixel the panel's
// own) until it is shown larger, then drawn whole; "The picture" from the engine's decoding,
// upright; the files gone with Clear.
test("a big panel's files are kept on disk, its preview drawn whole when shown larger", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  const work = scratch();
  try {
    const { view, stored } = await bigTurnedPanel(page, work);
    // The prepared BMP and the converter's source, at least, are files on disk.
    expect(await stored()).toBeGreaterThanOrEqual(2);
    await expectCommandLineFiles(view, work);

    // The panel is 1800 x 2400; shown in a card, its preview is a half of it each way, each
    // pixel the command line's preview's at the middle of its 2 x 2 box.
    const compare = (step) => view.locator("canvas.preview").evaluate(async (shown, { src, step }) => {
      const image = new Image();
      image.src = src;
      await image.decode();
      const pixels = (source, width, height) => {
        const canvas = document.createElement("canvas");
        canvas.width = width;
        canvas.height = height;
        canvas.getContext("2d").drawImage(source, 0, 0);
        return canvas.getContext("2d").getImageData(0, 0, width, height).data;
      };
      const wanted = pixels(image, image.width, image.height);
      const got = pixels(shown, shown.width, shown.height);
      for (let j = 0; j < shown.height; ++j) {
        for (let i = 0; i < shown.width; ++i) {
          const at = 4 * (j * shown.width + i);
          const from = 4 * ((j * step + (step >> 1)) * image.width + i * step + (step >> 1));
          if (got[at] !== wanted[from] || got[at + 1] !== wanted[from + 1] || got[at + 2] !== wanted[from + 2]) {
            return `pixel ${i},${j}: ${got[at]} for ${wanted[from]}`;
          }
        }
      }
      return `${shown.width} x ${shown.height} same`;
    }, { src: "data:image/png;base64," + fs.readFileSync(path.join(work, "cli.png")).toString("base64"), step });
    expect(await compare(2)).toBe("900 x 1200 same");

    // "The picture" turned as its eXIf says (a quarter clockwise): the stored left half, black
    // above grey, comes at the top, grey on the left; the white half below. Half its size.
    // Read through a copy: the canvas shows the engine's bitmap, whatever its own context.
    const original = await view.locator("canvas.original").evaluate((canvas) => {
      const copy = document.createElement("canvas");
      copy.width = canvas.width;
      copy.height = canvas.height;
      const context = copy.getContext("2d");
      context.drawImage(canvas, 0, 0);
      const at = (x, y) => context.getImageData(x, y, 1, 1).data[0];
      return [canvas.width, canvas.height, at(100, 100), at(800, 100), at(450, 1100)];
    });
    expect(original).toEqual([900, 1200, 128, 0, 255]);

    await view.locator(".zoom button[data-zoom='1']").click();
    await expect(view).toHaveAttribute("data-whole", "true", { timeout: 60000 });
    expect(await compare(1)).toBe("1800 x 2400 same");

    // A crop dragged on the half-size picture is in the picture's own pixels, upright.
    await view.locator(".zoom button[data-zoom='fit']").click();
    await expect(view).not.toHaveAttribute("data-zoom", "1");
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await view.locator("canvas.original").scrollIntoViewIfNeeded();
    const box = await view.locator("canvas.original").boundingBox();
    const before = await view.locator("a.download").getAttribute("href");
    await page.mouse.move(box.x + box.width * 0.25, box.y + box.height * 0.25);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.75, box.y + box.height * 0.75, { steps: 4 });
    await page.mouse.up();
    await newLink(view.locator("a.download"), before);
    const crop = await Promise.all([".crop-x", ".crop-y", ".crop-w", ".crop-h"]
      .map(async (selector) => Number(await view.locator(selector).inputValue())));
    [450, 600, 900, 1200].forEach((wanted, i) => expect(Math.abs(crop[i] - wanted), "crop " + crop).toBeLessThanOrEqual(6));

    await page.click("#clear");
    await expect.poll(stored, { timeout: 10000 }).toBe(0);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// Where the disk refuses a write (its quota spent), the files go on in memory with what they
// held: the same bytes; on disk only the file that stayed within (the unit, a few lines).
test("a disk that refuses a write leaves a big panel's files in memory, the same bytes", async ({ page }) => {
  await page.addInitScript(() => { globalThis.bmp2greyDiskLimit = 1 << 20; });
  await openPage(page, origin + "/", () => true);
  const work = scratch();
  try {
    const { view, stored } = await bigTurnedPanel(page, work);
    await expectCommandLineFiles(view, work);
    await expect.poll(stored, { timeout: 10000 }).toBe(1);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});
