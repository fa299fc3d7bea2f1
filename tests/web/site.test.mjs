// The site as a whole: what the first visit transfers, no other origin,
// the fonts and the manifest, offline use after one visit, START's time, and
// the screenshot for the README.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs/promises";
import path from "node:path";
import { startCountingServer } from "./count-server.mjs";
import {
  copySite,
  deployNewBuild,
  fieldTexts,
  initialFigures,
  launchBrowser,
  offlineCopy,
  openPage,
  resultFields,
  siteDir,
  siteUrl,
  siteVersion,
  start,
} from "./helpers.mjs";

// The files of the site's current build: index.html, sw.js and its folder
// (a previous build's folder may lie beside it).
async function buildFiles() {
  const version = await siteVersion();
  return (await siteFiles()).filter((f) => ["index.html", "sw.js"].includes(f) || f.startsWith(`${version}/`));
}

async function siteFiles(dir = siteDir, prefix = "") {
  const files = [];
  for (const entry of await fs.readdir(dir, { withFileTypes: true })) {
    const name = prefix + entry.name;
    if (entry.isDirectory()) files.push(...(await siteFiles(path.join(dir, entry.name), `${name}/`)));
    else files.push(name);
  }
  return files.sort();
}

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

describe("the first visit", () => {
  let server;
  let page;
  const otherOrigins = [];
  before(async () => {
    server = await startCountingServer(siteDir);
    const context = await browser.createBrowserContext();
    page = await context.newPage();
    page.on("request", (request) => {
      const url = new URL(request.url());
      if (url.origin !== new URL(server.url).origin && !["data:", "blob:"].includes(url.protocol)) {
        otherOrigins.push(request.url());
      }
    });
    await page.goto(server.url, { waitUntil: "load" });
    await page.evaluate(() => window.solarcellTest.ready);
    await start(page);
    // The offline copy is part of the first visit.
    await offlineCopy(page);
  });
  after(async () => {
    await page?.browserContext().close();
    await server?.close();
  });

  test("transfers at most 4 MB, the offline copy included", async () => {
    const bytes = server.bytes();
    console.log(`first visit: ${bytes} bytes in ${server.requests.length} requests`);
    for (const file of await buildFiles()) {
      const { size } = await fs.stat(path.join(siteDir, file));
      console.log(`  ${file}: ${size} bytes`);
    }
    assert.ok(bytes <= 4_000_000, `${bytes} bytes`);
  });

  test("asks no other origin for anything", () => {
    assert.deepEqual(otherOrigins, []);
  });

  test("the offline copy holds every file of the site", async () => {
    const cached = await offlineCopy(page);
    const expected = ["/", ...(await buildFiles()).filter((f) => !["index.html", "sw.js"].includes(f)).map((f) => `/${f}`)].sort();
    assert.deepEqual(cached, expected);
  });

  test("the page's faces come from the site's own fonts", async () => {
    const fonts = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((f) => f.status === "loaded").map((f) => f.family.replace(/"/g, ""));
    });
    assert.ok(fonts.includes("SolarcellGothic"), `loaded: ${fonts}`);
    assert.ok(fonts.includes("SolarcellMincho"), `loaded: ${fonts}`);
    const version = await siteVersion();
    assert.ok(server.requests.includes(`/${version}/fonts/solarcell-gothic.woff2`));
    assert.ok(server.requests.includes(`/${version}/fonts/solarcell-mincho.woff2`));
  });

  test("the manifest makes the page installable with the program's icon", async () => {
    const manifest = await page.evaluate(async () => {
      const link = document.querySelector('link[rel="manifest"]');
      const response = await fetch(link.href);
      const body = await response.json();
      // The app is the site's top, wherever the manifest lies.
      return { type: response.headers.get("content-type"), body, start: new URL(body.start_url, link.href).href };
    });
    assert.match(manifest.type, /^application\/manifest\+json/);
    const { body } = manifest;
    assert.equal(body.name, "solarcell");
    assert.equal(manifest.start, server.url);
    assert.equal(body.display, "standalone");
    for (const size of ["192x192", "512x512"]) {
      const icon = body.icons.find((i) => i.sizes === size && i.purpose.split(" ").includes("any"));
      assert.ok(icon, `no ${size} icon`);
      // The PNG is there and has the size it claims.
      const png = await fs.readFile(path.join(siteDir, await siteVersion(), icon.src));
      assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, size);
    }
    assert.ok(body.icons.some((i) => i.purpose.split(" ").includes("maskable")));
  });

  test("Chromium finds the page installable", async () => {
    // In the browser's default context: the test's own contexts count as
    // incognito, where nothing installs.
    const ordinary = await openPage(browser);
    try {
      await offlineCopy(ordinary);
      const session = await ordinary.createCDPSession();
      const { errors } = await session.send("Page.getAppManifest");
      assert.deepEqual(errors, []);
      const { installabilityErrors } = await session.send("Page.getInstallabilityErrors");
      assert.deepEqual(installabilityErrors, []);
    } finally {
      await ordinary.close();
    }
  });

  test("the WebAssembly module is served as application/wasm", async () => {
    const version = await siteVersion();
    const type = await page.evaluate(async (folder) => (await fetch(`${folder}/solarcell.wasm`)).headers.get("content-type"), version);
    assert.equal(type, "application/wasm");
  });
});

describe("offline after one visit", () => {
  test("the page opens and START works with the server gone", async () => {
    const server = await startCountingServer(siteDir);
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      await page.goto(server.url, { waitUntil: "load" });
      await page.evaluate(() => window.solarcellTest.ready);
      await offlineCopy(page);

      await server.close();
      await page.setOfflineMode(true);
      // Truly offline: what the site does not hold cannot be fetched.
      const fetched = await page.evaluate(() =>
        fetch("not-in-the-site.txt").then(
          () => "fetched",
          () => "failed",
        ),
      );
      assert.equal(fetched, "failed");

      await page.reload({ waitUntil: "load" });
      await page.evaluate(() => window.solarcellTest.ready);
      assert.deepEqual(await start(page), { errorBox: false, mathErrorBox: false });
      assert.deepEqual(await fieldTexts(page, resultFields), initialFigures);
    } finally {
      await context.close();
      await server.close();
    }
  });

  test("a new build waits while a page of the old one is open, then replaces the offline copy", async () => {
    const copy = await copySite("site-rebuilt");
    const server = await startCountingServer(copy);
    const context = await browser.createBrowserContext();
    try {
      let page = await context.newPage();
      await page.goto(server.url, { waitUntil: "load" });
      await offlineCopy(page);
      const old = await siteVersion(copy);
      const fresh = await deployNewBuild(copy);
      const ours = (names) => names.map((n) => n.split(" ")).filter(([s, scope]) => s === "solarcell" && scope === server.url)
        .map(([, , version]) => version).sort();

      // The page, reloaded, is the old worker's: the new one waits beside it.
      await page.reload({ waitUntil: "load" });
      const waiting = await page.evaluate(async (version) => {
        const registration = await navigator.serviceWorker.ready;
        await registration.update();
        for (let k = 0; k < 200 && !(await caches.keys()).some((n) => n.endsWith(` ${version}`)); k++) {
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
        for (let k = 0; k < 200 && !registration.waiting && registration.installing; k++) {
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
        return { waiting: registration.waiting !== null, names: await caches.keys() };
      }, fresh);
      assert.deepEqual({ waiting: waiting.waiting, versions: ours(waiting.names) }, { waiting: true, versions: [old, fresh].sort() });

      // No page of the old worker open: the new one takes over, its copy alone stays.
      await page.close();
      page = await context.newPage();
      await page.goto(server.url, { waitUntil: "load" });
      const remaining = await page.evaluate(async (version) => {
        for (let k = 0; k < 200; k++) {
          const names = await caches.keys();
          if (names.length === 1 && names[0].endsWith(` ${version}`)) break;
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
        return caches.keys();
      }, fresh);
      assert.deepEqual(ours(remaining), [fresh]);
    } finally {
      await context.close();
      await server.close();
      await fs.rm(copy, { recursive: true, force: true });
    }
  });
});

describe("START's time on the initial texts", () => {
  test("median over 15 runs, measured inside the page", async () => {
    const page = await openPage(browser);
    try {
      const starts = [];
      const paints = [];
      for (let k = 0; k < 15; k++) {
        await start(page);
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        const { startMs, paintMs } = await page.evaluate(() => ({
          startMs: window.solarcellTest.lastStartMs,
          paintMs: window.solarcellTest.lastPaintMs,
        }));
        starts.push(startMs);
        paints.push(paintMs);
      }
      const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
      console.log(`START to figures: median ${median(starts).toFixed(1)} ms, first ${starts[0].toFixed(1)} ms, ` +
        `all ${starts.map((t) => t.toFixed(1)).join(" ")}`);
      console.log(`START to the next frame: median ${median(paints).toFixed(1)} ms`);
      for (const t of [...starts, ...paints]) assert.ok(Number.isFinite(t) && t > 0, `time ${t}`);
      assert.ok(median(paints) >= median(starts));
      assert.deepEqual(await fieldTexts(page, resultFields), initialFigures);
    } finally {
      await page.close();
    }
  });
});

// scripts/web-test.sh --screenshot: the picture of the page after START for the README.
const screenshot = process.env.SOLARCELL_SCREENSHOT;
describe("screenshot", { skip: !screenshot && "only with scripts/web-test.sh --screenshot" }, () => {
  test("the page after START", async () => {
    const page = await openPage(browser, siteUrl);
    try {
      await start(page);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      // The window alone, as the desktop screenshot shows it.
      const window = await page.$("#Form1");
      await window.screenshot({ path: screenshot });
      const png = await fs.readFile(screenshot);
      assert.equal(png.subarray(1, 4).toString(), "PNG");
      console.log(`wrote ${screenshot}`);
    } finally {
      await page.close();
    }
  });
});
