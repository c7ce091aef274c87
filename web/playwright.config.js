// Browser tests of the page in Chromium: the one on PATH, or the one CHROMIUM names (Debian's
// package installs /usr/bin/chromium; Playwright's own browser download is never used).
const { defineConfig } = require("@playwright/test");
const { execFileSync } = require("child_process");

function chromium() {
  if (process.env.CHROMIUM) {
    return process.env.CHROMIUM;
  }
  return execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
}

module.exports = defineConfig({
  testDir: "tests",
  testMatch: "*.test.js",
  timeout: 120000,
  workers: 1,
  reporter: [["list"]],
  outputDir: process.env.BMP2GREY_WEB_RESULTS || "test-results",
  use: {
    browserName: "chromium",
    headless: true,
    acceptDownloads: true,
    launchOptions: {
      executablePath: chromium(),
      // No background traffic: the tests check that the page makes no request of its own.
      args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync"],
    },
  },
});
