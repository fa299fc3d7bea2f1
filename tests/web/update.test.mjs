// Updates of the site: a page keeps to its own build while a new one is
// deployed, navigations ask the network first, and two builds under two
// paths of one server keep their own offline copies.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import http from "node:http";
import path from "node:path";
import { startCountingServer } from "./count-server.mjs";
import {
  copySite,
  deployNewBuild,
  fieldTexts,
  initialFigures,
  initialTextsOfLongRun,
  isolatedPage,
  launchBrowser,
  longRunTexts,
  offlineCopy,
  plainText,
  resultFields,
  root,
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

const ready = (page) => page.evaluate(() => window.solarcellTest.ready);
const offerShown = (page) => page.$eval("#NewVersion", (e) => !e.hidden && e.getClientRects().length > 0);

// A new build whose runs all fail: a page that ran it would show its box.
const newBuildWorker = `
postMessage({ type: "ready" });
onmessage = () => postMessage({ type: "result", result: { ok: false, message: "new build", mathErrorReports: 0 } });
`;

// The page at `url`, a visit after the first: the service worker's own.
async function visitedPage(url, options) {
  const page = await isolatedPage(browser, options);
  await page.goto(url, { waitUntil: "load" });
  await ready(page);
  await offlineCopy(page);
  await page.reload({ waitUntil: "load" });
  await ready(page);
  assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null));
  return page;
}

describe("a new build deployed while a page is open", () => {
  test("Cancel and START on the old page: every request carries the old hash, the run the old build's result", async () => {
    const copy = await copySite("site-deployed");
    const server = await startCountingServer(copy);
    const page = await visitedPage(server.url);
    try {
      const old = await siteVersion(copy);
      const fresh = await deployNewBuild(copy, { worker: newBuildWorker });
      const requests = [];
      page.on("request", (request) => requests.push(new URL(request.url()).pathname));

      // The browser finds the new worker; it installs and waits, and the old
      // copy stays.
      const found = await page.evaluate(async (version) => {
        const registration = await navigator.serviceWorker.ready;
        await registration.update();
        for (let k = 0; k < 200 && !(registration.waiting && (await caches.keys()).some((n) => n.endsWith(` ${version}`))); k++) {
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
        return { waiting: registration.waiting !== null, names: (await caches.keys()).map((n) => n.split(" ")[2]).sort() };
      }, fresh);
      assert.deepEqual(found, { waiting: true, names: [old, fresh].sort() });
      // Offered, with nothing running and no box up.
      await page.waitForFunction(() => !document.getElementById("NewVersion").hidden, { timeout: 5000 });
      assert.match(await page.$eval("#NewVersion", (e) => e.textContent), /新しい版/);

      await setFields(page, longRunTexts);
      await page.click("#Button1");
      await page.waitForSelector("#RunProgressBox[open]", { timeout: 10000 });
      assert.equal(await offerShown(page), false, "offered during a run");
      await page.click("#CancelButton");
      await page.waitForFunction(() => !window.solarcellTest.busy(), { timeout: 10000 });
      await setFields(page, initialTextsOfLongRun);
      assert.deepEqual(await start(page), { errorBox: false, mathErrorBox: false });
      assert.deepEqual(await fieldTexts(page, resultFields), initialFigures);

      assert.ok(requests.includes(`/${old}/worker.js`), `requests: ${requests}`);
      assert.deepEqual(requests.filter((r) => !r.startsWith(`/${old}/`)), []);
      // Never reloaded by itself; offered again now that the run is over.
      assert.equal(await page.evaluate(() => window.solarcellTest.runs().length), 2);
      assert.equal(await offerShown(page), true);

      // The offer taken: the page is the new build.
      await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.click("#NewVersionReload")]);
      await ready(page);
      assert.equal(await page.$eval('script[src$="page.js"]', (s) => new URL(s.src).pathname), `/${fresh}/page.js`);
      await start(page);
      assert.equal(plainText(await page.$eval("#ErrorBoxMessage", (e) => e.textContent)).includes("new build"), true);
    } finally {
      await page.browserContext().close();
      await server.close();
      await fs.rm(copy, { recursive: true, force: true });
    }
  });

  test("the offer comes in the page's language", async () => {
    const copy = await copySite("site-deployed-en");
    const index = path.join(copy, "index.html");
    await fs.writeFile(index, (await fs.readFile(index, "utf8")).replace('<html lang="ja">', '<html lang="en">'));
    const server = await startCountingServer(copy);
    const page = await visitedPage(server.url);
    try {
      await deployNewBuild(copy);
      await page.evaluate(async () => (await navigator.serviceWorker.ready).update());
      await page.waitForFunction(() => !document.getElementById("NewVersion").hidden, { timeout: 10000 });
      assert.deepEqual(await page.$eval("#NewVersion", (e) => [e.querySelector("span").textContent, e.querySelector("button").textContent]),
        ["A new version is ready.", "Reload"]);
    } finally {
      await page.browserContext().close();
      await server.close();
      await fs.rm(copy, { recursive: true, force: true });
    }
  });
});

describe("navigations ask the network first", () => {
  test("another site later served at the same address is shown; a server that does not answer gives the offline copy", async () => {
    const copy = await copySite("site-first");
    const other = await fs.mkdtemp(path.join(root, "build-web/other-site-"));
    await fs.writeFile(path.join(other, "index.html"), "<!DOCTYPE html><title>another site</title>");
    // Newer than the page the browser holds, to the second of Last-Modified.
    const later = new Date(Date.now() + 3600_000);
    await fs.utimes(path.join(other, "index.html"), later, later);
    let server = await startCountingServer(copy);
    const { port } = new URL(server.url);
    const page = await visitedPage(server.url);
    let silent = null;
    try {
      await server.close();
      server = await startCountingServer(other, port);
      await page.goto(server.url, { waitUntil: "load" });
      assert.equal(await page.title(), "another site");
      await server.close();

      // Accepts and never answers.
      silent = http.createServer(() => {});
      await new Promise((resolve) => silent.listen(port, "127.0.0.1", resolve));
      await page.goto(server.url, { waitUntil: "load", timeout: 20000 });
      await ready(page);
      assert.equal(await page.title(), "solarcell");
    } finally {
      await page.browserContext().close();
      await server.close();
      silent?.closeAllConnections();
      silent?.close();
      await fs.rm(copy, { recursive: true, force: true });
      await fs.rm(other, { recursive: true, force: true });
    }
  });
});

describe("two builds under two paths of one server", () => {
  test("keep their own offline copies", async () => {
    const parent = await fs.mkdtemp(path.join(root, "build-web/two-sites-"));
    const [a, b] = [path.join(parent, "a"), path.join(parent, "b")];
    await fs.rename(await copySite("site-a"), a);
    await fs.rename(await copySite("site-b"), b);
    await deployNewBuild(b);
    const server = await startCountingServer(parent);
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      for (const folder of ["a", "b"]) {
        await page.goto(`${server.url}${folder}/`, { waitUntil: "load" });
        await ready(page);
        await offlineCopy(page);
      }
      await server.close();
      await page.setOfflineMode(true);
      for (const folder of ["a", "b"]) {
        await page.goto(`${server.url}${folder}/`, { waitUntil: "load" });
        await ready(page);
        assert.deepEqual(await start(page), { errorBox: false, mathErrorBox: false }, folder);
        assert.deepEqual(await fieldTexts(page, resultFields), initialFigures, folder);
      }
    } finally {
      await context.close();
      await server.close();
      await fs.rm(parent, { recursive: true, force: true });
    }
  });
});
