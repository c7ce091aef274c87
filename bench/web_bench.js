// Times the browser page in headless Chromium against the native tools, with what the user
// sees counted: from the file chosen to the result painted (layout and paint included: two
// animation frames after the card is filled), the longest main-thread task and animation
// frame (the Long Tasks and Long Animation Frames APIs, which count style, layout and paint),
// the browser's peak memory above its start (every process, the worker's included), and the
// time from a control changed to the preview painted again for an 800 x 480 panel.
//   node bench/web_bench.js BUILD PAGE_DIR [RUNS [PARTS]]
// BUILD is a native build with bench/make_picture, bench/make_png, bmp2grey,
// bmp2grey-preview, bmp2grey-prepare and bmp2grey-unit; PAGE_DIR the built page (emcmake cmake
// --preset web: build-web/page); PARTS a comma-separated list of bmp, jpeg, big and control
// (all four by default). Ends with the goals, each figure beside its limit.
// Uses web/node_modules (cd web && npm ci).
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const { execFileSync, spawnSync } = require("child_process");
const { chromium } = require(path.join(__dirname, "..", "web", "node_modules", "@playwright", "test"));

const [build, pageDir, runsArg, partsArg] = process.argv.slice(2);
const runs = Number(runsArg || 5);
const parts = new Set((partsArg || "bmp,jpeg,big,control").split(","));

// Each goal's figure as it is measured, for the lines at the end: [what, figure, limit, unit,
// whether below the limit is enough (a time within 50 ms is not: under it)].
const goals = [];
// From Clear to the new worker's engine ready, each run: what a picture chosen at once would
// wait for.
const startUps = [];
function goal(what, figure, limit, unit, under) {
  goals.push({what, figure, limit, unit, met: under ? figure < limit : figure <= limit});
}
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Resident memory of a process and all its descendants, in MiB.
function treeRss(pid) {
  const table = execFileSync("ps", ["-eo", "pid=,ppid=,rss="]).toString().trim().split("\n")
    .map((line) => line.trim().split(/\s+/).map(Number));
  const children = new Map();
  for (const [p, parent] of table) {
    children.set(parent, (children.get(parent) || []).concat(p));
  }
  const rss = new Map(table.map(([p, , r]) => [p, r]));
  let total = 0;
  const stack = [pid];
  while (stack.length) {
    const p = stack.pop();
    total += rss.get(p) || 0;
    stack.push(...(children.get(p) || []));
  }
  return total / 1024;
}

// Resident memory of the largest renderer process under `pid` (the page's, which runs its
// worker too), in MiB.
function rendererRss(pid) {
  const table = execFileSync("ps", ["-eo", "pid=,ppid=,rss=,args="]).toString().trim().split("\n")
    .map((line) => line.trim().split(/\s+/));
  const children = new Map();
  for (const [p, parent] of table) {
    children.set(parent, (children.get(parent) || []).concat(p));
  }
  const rows = new Map(table.map((row) => [row[0], row]));
  let largest = 0;
  const stack = [String(pid)];
  while (stack.length) {
    const p = stack.pop();
    const row = rows.get(p);
    if (row && row.slice(3).includes("--type=renderer")) {
      largest = Math.max(largest, Number(row[2]) / 1024);
    }
    stack.push(...(children.get(p) || []));
  }
  return largest;
}

async function watchPage(page) {
  await page.evaluate(() => {
    window.longest = { task: 0, frame: 0 };
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.longest.task = Math.max(window.longest.task, e.duration);
    }).observe({ type: "longtask", buffered: false });
    try {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.longest.frame = Math.max(window.longest.frame, e.duration);
      }).observe({ type: "long-animation-frame", buffered: false });
    } catch (e) {
      // an older browser: long tasks only
    }
    document.getElementById("file-input").addEventListener("change", () => {
      window.chosenAt = performance.now();
    });
  });
}

// From the file chosen to the card filled and painted: two animation frames after the card
// takes its result (its status set), when the frame that shows it has been painted. (The page's
// own data-done comes those two frames later still: waiting for it and then two frames more
// counted four.) Each run after Clear, which ends the engine's worker: the page starts a new
// one at once, as it does when it opens, and the run finds it ready unless it comes sooner.
async function chooseToPainted(page, picture) {
  const cleared = await page.evaluate(() => {
    document.getElementById("clear").click();
    return performance.now();
  });
  await page.waitForFunction(() => document.body.dataset.engineReady === "true", null, { polling: 1 });
  startUps.push(await page.evaluate(() => performance.now()) - cleared);
  const done = page.evaluate(() => new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (document.querySelector("article.result[data-status]")) {
        observer.disconnect();
        requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - window.chosenAt)));
      }
    });
    observer.observe(document.getElementById("results"), { subtree: true, attributes: true, childList: true });
  }));
  await page.setInputFiles("#file-input", picture);
  return done;
}

// An 8192 x 8192 PNG at its own size, the memory allowance raised as the command line needs it
// raised: the page against the native tools that write the same files (bmp2grey-prepare,
// bmp2grey, bmp2grey-unit), in turn, the ratio taken pair by pair so a drift in the machine's
// speed moves both; the peak memory of each (the browser's above its start, every process; its
// largest renderer's; the largest native process); the longest task and frame while the result
// arrives; and the slider's first move on it.
async function bigPicture(context, browserPid, url, png, work, label) {
  const allowance = "700";
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector("body[data-ready]");
  await page.selectOption("select[name=preset]", "own");
  await page.fill("input[name=maxMemory]", allowance);
  await watchPage(page);
  const ratios = [], pageTimes = [], nativeTimes = [], pagePeaks = [], rendererPeaks = [], nativePeaks = [];
  // The renderer before each run (after Clear, its engine ready): the floor its peak stands on.
  const rendererStarts = [];
  for (let i = 0; i < runs; ++i) {
    const base = browserPid ? treeRss(browserPid) : 0;
    rendererStarts.push(browserPid ? rendererRss(browserPid) : 0);
    let peak = 0, rendererPeak = 0;
    const sampler = setInterval(() => {
      if (browserPid) {
        peak = Math.max(peak, treeRss(browserPid) - base);
        rendererPeak = Math.max(rendererPeak, rendererRss(browserPid));
      }
    }, 50);
    const onPage = await chooseToPainted(page, png);
    clearInterval(sampler);
    pagePeaks.push(peak);
    rendererPeaks.push(rendererPeak);
    const start = process.hrtime.bigint();
    let nativePeak = 0;
    for (const [program, args] of [
      ["bmp2grey-prepare", ["--max-memory", allowance, png, path.join(work, "big_prepared.bmp")]],
      ["bmp2grey", [path.join(work, "big_prepared.bmp"), path.join(work, "big_grey.c")]],
      ["bmp2grey-unit", [path.join(work, "big_grey.c"), path.join(work, "big_prepared.bmp"),
                         path.join(work, "big.h"), path.join(work, "big.c")]]]) {
      const run = spawnSync("/usr/bin/time", ["-f", "%M", path.join(build, program), ...args]);
      nativePeak = Math.max(nativePeak, Number(run.stderr.toString().trim().split("\n").pop()) / 1024);
    }
    const native = Number(process.hrtime.bigint() - start) / 1e6;
    nativePeaks.push(nativePeak);
    pageTimes.push(onPage);
    nativeTimes.push(native);
    ratios.push(onPage / native);
  }
  const arriving = await page.evaluate(() => window.longest);
  goal(`8192 x 8192 PNG, ${label}: page / command line`, median(ratios), 1.5, "x");
  goal(`8192 x 8192 PNG, ${label}: longest task as the result arrives`, arriving.task, 50, "ms", true);
  goal(`8192 x 8192 PNG, ${label}: renderer's peak / command line's`,
       median(rendererPeaks) / median(nativePeaks), 1.5, "x");
  // The slider moved for the first time: the panel before the dither comes under the preview.
  await page.evaluate(() => { window.longest = { task: 0, frame: 0 }; });
  await page.evaluate(() => {
    const split = document.querySelector("article.result input.split");
    split.value = "40";
    split.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const slider = await page.evaluate(() => window.longest);
  await page.close();
  console.log(`8192 x 8192 PNG (${(fs.statSync(png).size / (1 << 20)).toFixed(1)} MiB) at its own size, ${label}: ` +
              `page ${median(pageTimes).toFixed(0)} ms, native bmp2grey-prepare + bmp2grey + ` +
              `bmp2grey-unit ${median(nativeTimes).toFixed(0)} ms, page / native in pairs ` +
              `${median(ratios).toFixed(2)} (each ${ratios.map((r) => r.toFixed(2)).join(", ")}); ` +
              `longest task ${arriving.task.toFixed(0)} ms, longest frame ${arriving.frame.toFixed(0)} ms; ` +
              `memory: browser +${median(pagePeaks).toFixed(0)} MiB, its renderer ${median(rendererPeaks).toFixed(0)} MiB ` +
              `(each ${rendererPeaks.map((m) => m.toFixed(0)).join(", ")}; before each run ` +
              `${rendererStarts.map((m) => m.toFixed(0)).join(", ")}), ` +
              `native ${median(nativePeaks).toFixed(0)} MiB (renderer / native ` +
              `${(median(rendererPeaks) / median(nativePeaks)).toFixed(2)}); ` +
              `the slider's first move: longest task ${slider.task.toFixed(0)} ms, longest frame ` +
              `${slider.frame.toFixed(0)} ms`);
}

const kArgs = ["--disable-gpu", "--disable-background-networking", "--disable-component-update"];
const chromiumPath = () => process.env.CHROMIUM || execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();

// The browser just started by this process (its child), other than those of `known`.
function childBrowserPid(known) {
  return Number(execFileSync("ps", ["-o", "pid=", "--ppid", String(process.pid)])
    .toString().trim().split(/\s+/).find((p) => {
      try {
        return !known.includes(Number(p)) && fs.readFileSync(`/proc/${p}/comm`, "utf8").startsWith("chrom");
      } catch (e) {
        return false;
      }
    }));
}

function printGoals() {
  if (goals.length === 0) {
    return;
  }
  console.log("Goals:");
  for (const {what, figure, limit, unit, met} of goals) {
    const shown = unit === "x" ? figure.toFixed(2) + "x" : figure.toFixed(0) + " ms";
    const bound = unit === "x" ? "at most " + limit.toFixed(2) + "x" : "under " + limit + " ms";
    console.log(`  ${what}: ${shown} (${bound}): ${met ? "met" : "NOT met"}`);
  }
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "bmp2grey-web-bench-"));
  const server = http.createServer((request, response) => {
    const file = path.join(pageDir, path.basename(new URL(request.url, "http://x").pathname) || "index.html");
    response.end(fs.existsSync(file) ? fs.readFileSync(file) : "");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  // A browser with a profile of its own, as a user's is: a private window keeps the page's
  // private storage in memory, where the page writes a big panel's files to disk.
  const browser = await chromium.launchPersistentContext(path.join(work, "profile"), {
    executablePath: chromiumPath(), args: kArgs,
  });
  // The browser is this process's child; every page and worker process descends from it.
  const browserPid = childBrowserPid([]);
  try {
    const url = `http://127.0.0.1:${server.address().port}/index.html`;
    const cases = parts.has("bmp") ? [[800, 480], [4000, 3000], [8192, 8192]] : [];
    for (const [width, height] of cases) {
      const picture = path.join(work, `p${width}x${height}.bmp`);
      execFileSync(path.join(build, "bench", "make_picture"), [picture, String(width), String(height)]);
      const megabytes = fs.statSync(picture).size / (1 << 20);
      const page = await browser.newPage();
      await page.goto(url);
      await page.waitForSelector("body[data-ready]");
      await watchPage(page);
      const times = [];
      let peak = 0;
      const base = browserPid ? treeRss(browserPid) : 0;
      const sampler = setInterval(() => {
        if (browserPid) peak = Math.max(peak, treeRss(browserPid) - base);
      }, 50);
      const rounds = width * height > 20e6 ? 1 : runs;
      for (let i = 0; i < rounds; ++i) {
        times.push(await chooseToPainted(page, picture));
      }
      clearInterval(sampler);
      // What the browser still holds once the result is shown and the engine has settled.
      await new Promise((resolve) => setTimeout(resolve, 3000));
      const held = browserPid ? treeRss(browserPid) - base : 0;
      const longest = await page.evaluate(() => window.longest);
      await page.close();
      const nativeTimes = [];
      for (let i = 0; i < rounds; ++i) {
        const start = process.hrtime.bigint();
        spawnSync(path.join(build, "bmp2grey"), [picture, path.join(work, "out.c")]);
        spawnSync(path.join(build, "bmp2grey-preview"), [path.join(work, "out.c"), path.join(work, "out.png")]);
        nativeTimes.push(Number(process.hrtime.bigint() - start) / 1e6);
      }
      console.log(`${width} x ${height} (${megabytes.toFixed(0)} MiB): chosen to painted ` +
                  `${median(times).toFixed(0)} ms (median of ${rounds}); longest task ` +
                  `${longest.task.toFixed(0)} ms, longest animation frame ${longest.frame.toFixed(0)} ms; ` +
                  `browser memory +${peak.toFixed(0)} MiB at most, +${held.toFixed(0)} MiB held after; native bmp2grey + ` +
                  `bmp2grey-preview ${median(nativeTimes).toFixed(0)} ms`);
    }

    // A 4000 x 3000 photograph as a JPEG, prepared for the page's default panel: the engine
    // decodes it with libjpeg scaled down in the DCT, as bmp2grey-prepare does. The page and
    // the command line in turn, the ratio taken pair by pair.
    if (parts.has("jpeg")) {
      const png = path.join(work, "photo-4000.png");
      const jpeg = path.join(work, "photo-4000.jpg");
      execFileSync(path.join(build, "bench", "make_png"), ["4000", "3000", png]);
      execFileSync("convert", [png, "-quality", "90", jpeg]);
      const page = await browser.newPage();
      await page.goto(url);
      await page.waitForSelector("body[data-ready]");
      await watchPage(page);
      const panel = await page.locator("select[name=preset]").inputValue();
      const times = [], nativeTimes = [], ratios = [];
      startUps.length = 0;
      for (let i = 0; i < runs; ++i) {
        times.push(await chooseToPainted(page, jpeg));
        // The command line's prepare and convert, what the page's one run does.
        const start = process.hrtime.bigint();
        spawnSync(path.join(build, "bmp2grey-prepare"), ["--size", panel, jpeg, path.join(work, "p.bmp")]);
        spawnSync(path.join(build, "bmp2grey"), [path.join(work, "p.bmp"), path.join(work, "out.c")]);
        nativeTimes.push(Number(process.hrtime.bigint() - start) / 1e6);
        ratios.push(times[i] / nativeTimes[i]);
      }
      const longest = await page.evaluate(() => window.longest);
      await page.close();
      console.log(`4000 x 3000 JPEG (${(fs.statSync(jpeg).size / (1 << 20)).toFixed(1)} MiB) for a ` +
                  `${panel} panel: chosen to painted ${median(times).toFixed(0)} ms (median of ${runs}, ` +
                  `each ${times.map((t) => t.toFixed(0)).join(", ")}); ` +
                  `longest task ${longest.task.toFixed(0)} ms, longest animation frame ` +
                  `${longest.frame.toFixed(0)} ms; native bmp2grey-prepare + bmp2grey ` +
                  `${median(nativeTimes).toFixed(0)} ms; page / native in pairs ${median(ratios).toFixed(2)} ` +
                  `(each ${ratios.map((r) => r.toFixed(2)).join(", ")}); a new engine ready ` +
                  `${median(startUps).toFixed(0)} ms after Clear`);
      goal(`4000 x 3000 JPEG to ${panel}: page / command line`, median(ratios), 2, "x");
    }

    // An 8192 x 8192 PNG at its own size, in this window and in a private one.
    if (parts.has("big")) {
    const png = path.join(work, "big.png");
    execFileSync(path.join(build, "bench", "make_png"), ["8192", "8192", png]);
    await bigPicture(browser, browserPid, url, png, work, "a window with a profile");
    const privateBrowser = await chromium.launch({ executablePath: chromiumPath(), args: kArgs });
    try {
      const privatePid = childBrowserPid([browserPid]);
      await bigPicture(await privateBrowser.newContext(), privatePid, url, png, work, "a private window");
    } finally {
      await privateBrowser.close();
    }
    }

    // A control changed with an 800 x 480 panel prepared: until the new preview is painted.
    if (parts.has("control")) {
    const photo = path.join(work, "photo.png");
    execFileSync(path.join(build, "bench", "make_png"), ["1600", "960", photo]);
    const page = await browser.newPage();
    await page.goto(url);
    await page.waitForSelector("body[data-ready]");
    await page.selectOption("select[name=preset]", "800x480");
    await page.setInputFiles("#file-input", photo);
    await page.waitForSelector("article.result[data-done]");
    const updates = [];
    for (let i = 0; i < runs; ++i) {
      updates.push(await page.evaluate((dither) => new Promise((resolve) => {
        const link = document.querySelector("article.result a.download");
        const before = link.href;
        const started = performance.now();
        const observer = new MutationObserver(() => {
          if (link.href !== before) {
            observer.disconnect();
            requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - started)));
          }
        });
        observer.observe(link, { attributes: true });
        const select = document.querySelector("select[name=dither]");
        select.value = dither;
        select.dispatchEvent(new Event("input", { bubbles: true }));
      }), ["fs", "atkinson"][i % 2]));
    }
    await page.close();
    console.log(`800 x 480 panel, a control changed to the preview painted again: ` +
                `${median(updates).toFixed(0)} ms (median of ${runs})`);
    }
    printGoals();
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
