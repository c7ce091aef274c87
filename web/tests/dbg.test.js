const { test, expect } = require("@playwright/test");
test("dbg", async ({ page }) => {
  test.setTimeout(300000);
  page.on("console", (m) => console.log("PAGE", m.text()));
  await page.goto("file:///work/main/build/web/page/index.html");
  await expect(page.locator("body")).toHaveAttribute("data-ready", "true");
  await page.selectOption("select[name=preset]", "own");
  await page.fill("input[name=maxMemory]", "1100");
  await page.waitForTimeout(3000);
  const t0 = Date.now();
  await page.setInputFiles("#file-input", ["/tmp/heavy/big.png"]);
  await expect(page.locator("article.result[data-done]")).toHaveCount(1, { timeout: 300000 });
  console.log("page seconds", (Date.now() - t0) / 1000, await page.locator("#status").textContent());
});
