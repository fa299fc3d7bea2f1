// The page when its files cannot be loaded: the worker's files gone with the
// server (no offline copy), and the module missing before the page is ready.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { startCountingServer } from "./count-server.mjs";
import {
  copySite,
  fieldTexts,
  initialFigures,
  initialTextsOfLongRun,
  isolatedPage,
  launchBrowser,
  longRunTexts,
  plainText,
  resultFields,
  setFields,
  siteVersion,
  start,
} from "./helpers.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function state(page) {
  return page.evaluate(() => ({
    workers: window.workersStarted,
    busy: window.solarcellTest.busy(),
    boxesDue: window.solarcellTest.boxesDue(),
    errorBox: document.getElementById("ErrorBox").open,
    message: document.getElementById("ErrorBoxMessage").textContent,
  }));
}

describe("the worker's files gone with the server", () => {
  test("Cancel and START: each failed worker ends, one box says so, no worker starts until the next START", async () => {
    const copy = await copySite("site-gone");
    const server = await startCountingServer(copy);
    let back = null;
    const page = await isolatedPage(browser, { bypassServiceWorker: true });
    try {
      await page.goto(server.url, { waitUntil: "load" });
      await page.evaluate(() => window.solarcellTest.ready);
      await setFields(page, longRunTexts);
      await page.click("#Button1");
      await page.waitForSelector("#RunProgressBox[open]", { timeout: 10000 });
      await server.close();

      const before = (await state(page)).workers;
      await page.click("#CancelButton");
      await page.waitForFunction(() => !window.solarcellTest.busy(), { timeout: 10000 });
      await setFields(page, initialTextsOfLongRun);
      await page.click("#Button1");
      await page.waitForSelector("#ErrorBox[open]", { timeout: 10000 });
      // Time for a loop of failing workers to show itself.
      await pause(1500);
      let now = await state(page);
      assert.ok(now.workers - before <= 2, `${now.workers - before} workers started after Cancel`);
      assert.equal(now.busy, false);
      assert.match(plainText(now.message), /^プログラムのファイルを読み込めませんでした。/);

      // One box: OK leaves none, and nothing starts by itself.
      await page.click("#ErrorBox .ok");
      await pause(1000);
      const idle = await state(page);
      assert.deepEqual([idle.errorBox, idle.boxesDue, idle.workers], [false, false, now.workers]);

      // The next START tries once more: one worker, one box.
      await page.click("#Button1");
      await page.waitForSelector("#ErrorBox[open]", { timeout: 10000 });
      await pause(1000);
      now = await state(page);
      assert.equal(now.workers, idle.workers + 1);
      await page.click("#ErrorBox .ok");
      assert.equal((await state(page)).boxesDue, false);

      // With the server back, START runs as before.
      back = await startCountingServer(copy, new URL(server.url).port);
      assert.deepEqual(await start(page), { errorBox: false, mathErrorBox: false });
      assert.deepEqual(await fieldTexts(page, resultFields), initialFigures);
    } finally {
      await page.browserContext().close();
      await server.close();
      await back?.close();
      await fs.rm(copy, { recursive: true, force: true });
    }
  });
});

describe("the module fails before the page is ready", () => {
  const cases = [
    { name: "solarcell.wasm missing", remove: "solarcell.wasm", lang: "ja", text: /solarcell\.wasm/ },
    { name: "solarcell.js missing, the page in English", remove: "solarcell.js", lang: "en", text: /^The program's file solarcell\.js could not be loaded/ },
    { name: "no WebAssembly in the browser", noWebAssembly: true, lang: "ja", text: /WebAssembly/ },
  ];
  for (const c of cases) {
    test(`${c.name}: the window says what is missing`, async () => {
      const copy = await copySite("site-broken");
      const page = await isolatedPage(browser, { bypassServiceWorker: true });
      try {
        const version = await siteVersion(copy);
        if (c.remove) await fs.rm(path.join(copy, version, c.remove));
        if (c.lang !== "ja") {
          const index = path.join(copy, "index.html");
          await fs.writeFile(index, (await fs.readFile(index, "utf8")).replace('<html lang="ja">', `<html lang="${c.lang}">`));
        }
        if (c.noWebAssembly) await page.evaluateOnNewDocument(() => delete window.WebAssembly);
        const server = await startCountingServer(copy);
        try {
          await page.goto(server.url, { waitUntil: "load" });
          await page.waitForSelector("#LoadError", { visible: true, timeout: 10000 });
          const shown = await page.evaluate(() => {
            const message = document.getElementById("LoadError");
            const inside = (a, b) => a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
            const box = message.getBoundingClientRect();
            return {
              text: message.textContent,
              inWindow: inside(box, document.getElementById("Form1").getBoundingClientRect()),
              onTop: document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)?.closest("#LoadError") !== null,
            };
          });
          assert.match(shown.text, c.text);
          if (c.noWebAssembly) assert.doesNotMatch(shown.text, /solarcell\.(js|wasm)/);
          assert.ok(shown.inWindow && shown.onTop, JSON.stringify(shown));
        } finally {
          await server.close();
        }
      } finally {
        await page.browserContext().close();
        await fs.rm(copy, { recursive: true, force: true });
      }
    });
  }
});
