// The page's scripts as ES modules: each asked for once, whichever modules
// import it, and all of them in the offline copy, so that the page opens
// with the network blocked after one visit.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { startCountingServer } from "./count-server.mjs";
import { fieldTexts, initialFigures, launchBrowser, offlineCopy, resultFields, siteDir, siteVersion, start } from "./helpers.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// The scripts of the build's folder: the page's modules, offline.js,
// solarcell.js and worker.js (the page starts the worker; the worker's own
// solarcell.js is not the page's request).
async function pageScripts() {
  const version = await siteVersion();
  const names = (await fs.readdir(path.join(siteDir, version))).filter((name) => name.endsWith(".js"));
  return names.map((name) => `/${version}/${name}`).sort();
}

// Every script request of the page, {url, path, fromServiceWorker, status},
// from now on.
function watchScripts(page) {
  const scripts = [];
  page.on("requestfinished", (request) => {
    if (request.resourceType() !== "script") return;
    const url = new URL(request.url());
    const response = request.response();
    scripts.push({ url: url.href, path: url.pathname, fromServiceWorker: response.fromServiceWorker(), status: response.status() });
  });
  page.on("requestfailed", (request) => {
    if (request.resourceType() === "script") scripts.push({ url: request.url(), path: new URL(request.url()).pathname, failed: true });
  });
  return scripts;
}

const ready = (page) => page.evaluate(() => window.solarcellTest.ready);

describe("the page's modules", () => {
  test("the network blocked after the first visit: every module comes from the offline copy and START works", async () => {
    const server = await startCountingServer(siteDir);
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      const errors = [];
      page.on("pageerror", (error) => errors.push(String(error)));
      await page.goto(server.url, { waitUntil: "load" });
      await ready(page);
      const cached = await offlineCopy(page);
      const expected = await pageScripts();
      for (const script of expected) assert.ok(cached.includes(script), `${script} is not in the offline copy`);

      await server.close();
      await page.setOfflineMode(true);
      const scripts = watchScripts(page);
      await page.reload({ waitUntil: "load" });
      await ready(page);
      assert.deepEqual([...new Set(scripts.map((s) => s.path))].sort(), expected);
      const notFromCopy = scripts.filter((s) => s.failed || !s.fromServiceWorker || s.status !== 200);
      assert.deepEqual(notFromCopy, []);
      assert.deepEqual(await start(page), { errorBox: false, mathErrorBox: false });
      assert.deepEqual(await fieldTexts(page, resultFields), initialFigures);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
      await server.close();
    }
  });

  test("no module is fetched twice, on the first visit nor on the next from the offline copy", async () => {
    const server = await startCountingServer(siteDir);
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      const expected = await pageScripts();
      for (const visit of ["first", "next"]) {
        const scripts = watchScripts(page);
        if (visit === "first") await page.goto(server.url, { waitUntil: "load" });
        else await page.reload({ waitUntil: "load" });
        await ready(page);
        // A run and a language's texts: nothing loads a module later.
        await start(page);
        const counts = {};
        for (const { url } of scripts) counts[url] = (counts[url] || 0) + 1;
        const twice = Object.entries(counts).filter(([, n]) => n > 1);
        assert.deepEqual(twice, [], `${visit} visit`);
        // One address per module: the same file under two addresses would
        // be two modules, each with its own state.
        assert.deepEqual(scripts.map((s) => s.path).sort(), expected, `${visit} visit`);
        if (visit === "first") await offlineCopy(page);
      }
    } finally {
      await context.close();
      await server.close();
    }
  });
});
