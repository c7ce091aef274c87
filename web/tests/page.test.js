// The page in a real browser, against the command line: for every picture of the table, the
// page must print and write exactly what bmp2grey does, and show what bmp2grey-preview shows.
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

const pageDir = process.env.BMP2GREY_WEB_PAGE;
const casesDir = process.env.BMP2GREY_WEB_CASES;
const tool = process.env.BMP2GREY_TOOL;
const previewTool = process.env.BMP2GREY_PREVIEW;
const resultsDir = process.env.BMP2GREY_WEB_RESULTS || "test-results";

const stem = (name) => name.replace(/\.[^.]*$/, "");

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
  return () => {
    const foreign = requests.filter((u) => !allowed(u) && !u.startsWith("data:") && !u.startsWith("blob:"));
    expect(foreign, "requests to another origin").toEqual([]);
  };
}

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
  return view.locator("canvas.preview").evaluate((canvas) => {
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
        fs.copyFileSync(path.join(casesDir, "page", name), path.join(work, name));
        const cli = runTool(work, name, stem(name) + "_grey.c");
        const view = resultFor(page, name);
        expect(Buffer.from(await view.locator("pre.console").textContent())).toEqual(cli.out);
        expect(Buffer.from(await view.locator("pre.reason").textContent())).toEqual(cli.err);
        expect(await view.getAttribute("data-status")).toBe(String(cli.status));
        if (cli.status !== 0) {
          await expect(view.locator(".output")).toBeHidden();
          expect(cli.err.length).toBeGreaterThan(0);
          return;
        }
        expect(Buffer.from(await view.locator("textarea.text").inputValue())).toEqual(cli.text);
        const png = path.join(work, "preview.png");
        expect(spawnSync(previewTool, [stem(name) + "_grey.c", png], { cwd: work }).status).toBe(0);
        expect(await canvasGreys(view)).toEqual(await pngGreys(page, png));
      } finally {
        fs.rmSync(work, { recursive: true, force: true });
      }
    });
  }
  checkRequests();
});

test("a PNG with transparency becomes a BMP whose conversion is the page's but for the name", async ({ page }) => {
  const checkRequests = await openPage(page, origin + "/", (u) => u.startsWith(origin + "/"));
  await convertOnPage(page, [path.join(casesDir, "page", "alpha.png")]);
  const view = resultFor(page, "alpha.png");
  await expect(view.locator(".note")).toContainText("PNG picture");
  const pageText = Buffer.from(await view.locator("textarea.text").inputValue());
  const work = scratch();
  try {
    const [download] = await Promise.all([page.waitForEvent("download"), view.locator("a.bmp-download").click()]);
    expect(download.suggestedFilename()).toBe("alpha.bmp");
    await download.saveAs(path.join(work, "alpha.bmp"));
    const cli = runTool(work, "alpha.bmp", "alpha_grey.c");
    expect(cli.status).toBe(0);
    const lines = (b) => b.toString("latin1").split("\n");
    expect(lines(pageText)[0]).toBe('//Source image file: "alpha.png"');
    expect(lines(cli.text)[0]).toBe('//Source image file: "alpha.bmp"');
    expect(lines(pageText).slice(1)).toEqual(lines(cli.text).slice(1));
    // The transparent right-hand side went light, the opaque left kept its levels.
    const preview = await canvasGreys(view);
    expect(preview.greys[4 * (preview.width - 1)]).toBe(255);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  checkRequests();
});

test("drag and drop, copy, download under a name the user chose", async ({ page, context }) => {
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin });
  const checkRequests = await openPage(page, origin + "/", (u) => u.startsWith(origin + "/"));
  const picture = fs.readFileSync(path.join(casesDir, "page", "sample.bmp"));
  const dataTransfer = await page.evaluateHandle((b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], "dropped.bmp", { type: "image/bmp" }));
    return transfer;
  }, picture.toString("base64"));
  await page.dispatchEvent("#drop-zone", "drop", { dataTransfer });
  const view = resultFor(page, "dropped.bmp");
  await expect(view).toHaveAttribute("data-done", "true", { timeout: 60000 });

  const work = scratch();
  try {
    fs.writeFileSync(path.join(work, "dropped.bmp"), picture);
    const cli = runTool(work, "dropped.bmp", "dropped_grey.c");

    await view.locator("button.copy").click();
    await expect(page.locator("#status")).toHaveText("Copied the source of dropped.bmp.");
    expect(Buffer.from(await page.evaluate(() => navigator.clipboard.readText()))).toEqual(cli.text);

    await view.locator("input.file-name").fill("panel_logo.c");
    const [download] = await Promise.all([page.waitForEvent("download"), view.locator("a.download").click()]);
    expect(download.suggestedFilename()).toBe("panel_logo.c");
    await download.saveAs(path.join(work, "downloaded.c"));
    expect(fs.readFileSync(path.join(work, "downloaded.c"))).toEqual(cli.text);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  checkRequests();
});

test("keyboard and screen reader: a labelled file button, the drop zone a button, a live status", async ({ page }) => {
  await openPage(page, origin + "/", () => true);
  await expect(page.getByLabel("Choose pictures")).toHaveAttribute("type", "file");
  const zone = page.getByRole("button", { name: /Drop pictures here/ });
  await expect(zone).toHaveAttribute("tabindex", "0");
  // Asking for the chooser's event makes Playwright intercept file choosers, which the
  // browser learns of only a while later: asked for together with the key press, the press
  // could win on a loaded machine and open a chooser nobody sees. So it is asked for first,
  // and the key is pressed once the page says its controls answer.
  const chooserShown = page.waitForEvent("filechooser", { timeout: 60000 });
  await expect(page.locator("body")).toHaveAttribute("data-ready", "true", { timeout: 60000 });
  await zone.focus();
  await expect(zone).toBeFocused();
  await page.keyboard.press("Enter");
  const chooser = await chooserShown;
  expect(chooser.isMultiple()).toBe(true);
  await chooser.setFiles(path.join(casesDir, "page", "width-5.bmp"));
  await expect(page.getByRole("status")).toHaveText(/width-5\.bmp: converted/, { timeout: 60000 });
  await expect(page.locator("#status")).toHaveAttribute("aria-live", "polite");
});

test("readable on a phone's width", async ({ page }) => {
  await page.setViewportSize({ width: 390, height: 800 });
  await openPage(page, origin + "/", () => true);
  await convertOnPage(page, [path.join(casesDir, "page", "sample.bmp")]);
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  expect(overflow).toBeLessThanOrEqual(0);
});

test("opened straight from disk, it converts and asks for nothing but its own files", async ({ page }) => {
  const url = "file://" + path.resolve(pageDir, "index.html");
  const checkRequests = await openPage(page, url, (u) => u.startsWith("file://" + path.resolve(pageDir) + "/"));
  await expect(page.locator("body")).toHaveAttribute("data-engine", "worker");
  await convertOnPage(page, [path.join(casesDir, "page", "sample.bmp")]);
  const work = scratch();
  try {
    fs.copyFileSync(path.join(casesDir, "page", "sample.bmp"), path.join(work, "sample.bmp"));
    const cli = runTool(work, "sample.bmp", "sample_grey.c");
    const view = resultFor(page, "sample.bmp");
    expect(Buffer.from(await view.locator("textarea.text").inputValue())).toEqual(cli.text);
    await expect(view.locator(".preview-figure")).toBeVisible();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  checkRequests();
});

test("screenshot of a real conversion", async ({ page }) => {
  await page.setViewportSize({ width: 1100, height: 1250 });
  await openPage(page, origin + "/", () => true);
  await convertOnPage(page, [path.join(casesDir, "page", "sample.bmp")]);
  fs.mkdirSync(resultsDir, { recursive: true });
  await page.screenshot({ path: path.join(resultsDir, "page.png"), fullPage: false });
});
