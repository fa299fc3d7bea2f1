// The site's subset fonts hold a glyph for every character the page shows:
// its captions, labels and menu, the texts the module writes (figures,
// progress, error boxes) and the chart's own texts.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { launchBrowser, openPage, siteDir, siteVersion } from "./helpers.mjs";
import { woff2Characters } from "./woff2-cmap.mjs";

let browser;
let page;
before(async () => {
  browser = await launchBrowser();
  page = await openPage(browser);
});
after(async () => browser?.close());

// Every text the page can show without the user typing it.
function pageTexts() {
  return page.evaluate(async () => {
    const texts = [document.body.textContent];
    for (const element of document.querySelectorAll("input, [aria-label], [title]")) {
      texts.push(element.value ?? "", element.getAttribute("aria-label") ?? "", element.getAttribute("title") ?? "");
    }
    const module = await createSolarcellModule();
    texts.push(
      module.progressVoltageText(-0.123, "."),
      module.progressPointsText(1234567890),
      module.progressMessageText(),
      module.cancelCaption(),
      module.mathErrorBoxText("exp: OVERFLOW error"),
    );
    // The error messages of START's failures, as the box writes them.
    for (const message of [
      "'abc' は浮動小数点数ではありません",
      "浮動小数点数のオーバーフロー",
      "0 による浮動小数点数除算",
      "不正な浮動小数点数演算命令",
      "電圧 0.6620 V での電流の走査は終了できません",
      "x".repeat(5000),
    ]) {
      texts.push(module.errorBoxText(message));
    }
    // The chart's title and axis titles, drawn on the canvas.
    texts.push("太陽電池のI-V特性", "電圧", "電流");
    return texts.join("");
  });
}

for (const [file, family] of [
  ["solarcell-gothic.woff2", "SolarcellGothic"],
  ["solarcell-mincho.woff2", "SolarcellMincho"],
]) {
  test(`${family} (fonts/${file}) covers every character the page shows`, async () => {
    const covered = woff2Characters(await fs.readFile(path.join(siteDir, await siteVersion(), "fonts", file)));
    const shown = new Set([...(await pageTexts())].map((c) => c.codePointAt(0)));
    // Layout marks and white space have no glyph to draw.
    const missing = [...shown]
      .filter((c) => !covered.has(c) && !/[\s\u200b\u200e]/u.test(String.fromCodePoint(c)))
      .map((c) => `${String.fromCodePoint(c)} U+${c.toString(16).toUpperCase().padStart(4, "0")}`);
    assert.deepEqual(missing, []);
    // And nothing like the whole font: a subset.
    assert.ok(covered.size < 1000, `${covered.size} characters`);
  });
}
