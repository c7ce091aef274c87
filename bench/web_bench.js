// Times the browser page in headless Chromium against the native tools, on a panel-sized
// picture and a 4000 x 3000 photo-sized one: the page's own time from the file handed over to
// the result on screen (reading it, showing it, converting it in the worker, the preview and
// the text box), the longest stretch its main thread was busy, and bmp2grey plus
// bmp2grey-preview on the command line.
//   node bench/web_bench.js BUILD PAGE_DIR [RUNS]
// BUILD is a native build with bench/make_picture, bmp2grey and bmp2grey-preview; PAGE_DIR the
// built page (emcmake cmake --preset web: build-web/page). Uses web/node_modules (cd web && npm ci).
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const { execFileSync, spawnSync } = require("child_process");
const { chromium } = require(path.join(__dirname, "..", "web", "node_modules", "@playwright", "test"));

const [build, pageDir, runsArg] = process.argv.slice(2);
const runs = Number(runsArg || 5);
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "bmp2grey-web-bench-"));
  const server = http.createServer((request, response) => {
    const file = path.join(pageDir, path.basename(new URL(request.url, "http://x").pathname) || "index.html");
    response.end(fs.existsSync(file) ? fs.readFileSync(file) : "");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || execFileSync("sh", ["-c", "command -v chromium"]).toString().trim(),
    args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update"],
  });
  try {
    for (const [width, height] of [[800, 480], [4000, 3000]]) {
      const picture = path.join(work, `p${width}x${height}.bmp`);
      execFileSync(path.join(build, "bench", "make_picture"), [picture, String(width), String(height)]);
      const page = await browser.newPage();
      await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
      await page.evaluate(() => {
        window.longestTask = 0;
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) {
            window.longestTask = Math.max(window.longestTask, entry.duration);
          }
        }).observe({ entryTypes: ["longtask"] });
      });
      const pageTimes = [];
      for (let i = 0; i < runs; ++i) {
        await page.setInputFiles("#file-input", picture);
        const view = page.locator("article.result[data-done]").first();
        await view.waitFor({ timeout: 120000 });
        pageTimes.push(Number(await view.getAttribute("data-milliseconds")));
        await page.evaluate(() => document.getElementById("results").replaceChildren());
      }
      const longest = await page.evaluate(() => Math.round(window.longestTask));
      await page.close();
      const nativeTimes = [];
      for (let i = 0; i < runs; ++i) {
        const start = process.hrtime.bigint();
        spawnSync(path.join(build, "bmp2grey"), [picture, path.join(work, "out.c")]);
        spawnSync(path.join(build, "bmp2grey-preview"), [path.join(work, "out.c"), path.join(work, "out.png")]);
        nativeTimes.push(Number(process.hrtime.bigint() - start) / 1e6);
      }
      console.log(`${width} x ${height}: page ${median(pageTimes)} ms (median of ${runs}), ` +
                  `longest main-thread task ${longest} ms; native bmp2grey + bmp2grey-preview ` +
                  `${median(nativeTimes).toFixed(0)} ms`);
    }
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
