// Shared by the browser tests: Debian's chromium through puppeteer-core, the
// page's controls, its test hook, and the native ivsweep as the reference.
import { execFile } from "node:child_process";
import fs from "node:fs/promises";
import { promisify } from "node:util";
import path from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const run = promisify(execFile);

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const siteUrl = process.env.SOLARCELL_SITE_URL;
export const siteDir = process.env.SOLARCELL_SITE_DIR || path.join(root, "build-web/site");
export const ivsweepPath = process.env.SOLARCELL_IVSWEEP || path.join(root, "build/cli/ivsweep");
if (!siteUrl) throw new Error("SOLARCELL_SITE_URL is not set: run the tests through scripts/web-test.sh");

// The ivsweep option of each input field, Edit1 … Edit7.
export const fieldOptions = ["--jph", "--area", "--j0", "--rsh", "--rs", "--n", "--t"];
export const resultFields = ["Edit8", "Edit9", "Edit10", "Edit11", "Edit12"];
// A scan that takes minutes: its points come slowly after the first ones;
// and the initial texts of the same fields, to undo it.
export const longRunTexts = { 3: "1e-235", 4: "-1e9", 5: "1e-9", 6: "0.0021" };
export const initialTextsOfLongRun = { 3: "1e-13", 4: "50", 5: "10", 6: "1" };
// What START on the initial texts writes into them.
export const initialFigures = ["0.6540", "-4.9900", "2.5116", "0.7696", "5.0233"];

// A headless chromium whose language (navigator.language, hence the page's
// decimal separator) is `language`, e.g. "en-US" or "de-DE": on Linux the
// browser takes it from the environment.
export async function launchBrowser(language = "en-US") {
  const posix = language.replace("-", "_");
  const { LC_ALL, ...environment } = process.env; // eslint-disable-line no-unused-vars
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: [...(process.getuid?.() === 0 ? ["--no-sandbox"] : []), `--lang=${language}`, `--accept-lang=${language}`],
    env: { ...environment, LANGUAGE: posix, LANG: `${posix}.UTF-8` },
  });
}

// A new page at the site, once the page says it is ready for START. Fails the
// test on any dialog the browser itself would show (alert, confirm, ...).
export async function openPage(browser, url = siteUrl) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1024 });
  page.browserDialogs = [];
  page.on("dialog", async (dialog) => {
    page.browserDialogs.push(`${dialog.type()}: ${dialog.message()}`);
    await dialog.dismiss();
  });
  page.pageErrors = [];
  page.on("pageerror", (error) => page.pageErrors.push(String(error)));
  await page.goto(url, { waitUntil: "load" });
  await page.evaluate(() => window.solarcellTest.ready);
  return page;
}

// Sets the input fields from {fieldNumber: text}, as if typed.
export async function setFields(page, texts) {
  for (const [field, text] of Object.entries(texts)) {
    await page.$eval(
      `#Edit${field}`,
      (input, value) => {
        input.value = value;
        input.dispatchEvent(new Event("input", { bubbles: true }));
        input.dispatchEvent(new Event("change", { bubbles: true }));
      },
      text,
    );
  }
}

export function fieldTexts(page, ids) {
  return page.evaluate((list) => list.map((id) => document.getElementById(id).value), ids);
}

export const inputFields = ["Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7"];

export function runCount(page) {
  return page.evaluate(() => window.solarcellTest.runs().length);
}

export function dialogOpen(page, id) {
  return page.$eval(`#${id}`, (d) => d.open);
}

// Clicks START and waits until the run has ended (figures written or an error
// box up) or the math-error box has come up. Returns what is open then.
export async function start(page, { timeout = 30000 } = {}) {
  const before = await runCount(page);
  await page.click("#Button1");
  await page.waitForFunction(
    (count) => {
      const hook = window.solarcellTest;
      const open = (id) => document.getElementById(id).open;
      if (open("MathErrorBox")) return true;
      return !hook.busy() && (hook.runs().length > count || open("ErrorBox"));
    },
    { timeout, polling: 10 },
    before,
  );
  return {
    errorBox: await dialogOpen(page, "ErrorBox"),
    mathErrorBox: await dialogOpen(page, "MathErrorBox"),
  };
}

// START, pressing OK on every math-error box, until the run has ended;
// returns the texts of the math-error boxes that came up.
export async function startToEnd(page, options) {
  const mathErrorTexts = [];
  let state = await start(page, options);
  while (state.mathErrorBox) {
    mathErrorTexts.push(plainText((await boxContents(page, "MathErrorBox")).message));
    await page.click("#MathErrorBox .ok");
    await page.waitForFunction(
      () => {
        const open = (id) => document.getElementById(id).open;
        const hook = window.solarcellTest;
        if (open("MathErrorBox") || open("ErrorBox")) return true;
        return !hook.busy() && !open("RunProgressBox") && !hook.boxesDue();
      },
      { timeout: 30000, polling: 10 },
    );
    state = {
      errorBox: await dialogOpen(page, "ErrorBox"),
      mathErrorBox: await dialogOpen(page, "MathErrorBox"),
    };
  }
  return { ...state, mathErrorTexts };
}

// Two animation frames: what the page draws after a change is on screen.
export function nextFrame(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// Page coordinates of a point of the chart's 561 × 425 drawing, whatever
// size the canvas is shown at.
export function chartPoint(page, x, y) {
  return page.evaluate(([cx, cy]) => {
    const box = document.querySelector("#Chart1 canvas").getBoundingClientRect();
    return [box.left + cx * box.width / 561, box.top + cy * box.height / 425];
  }, [x, y]);
}

// The chart's menu, opened by a right click inside the plot.
export async function openChartMenu(page) {
  const plot = await page.evaluate(() => window.solarcellTest.plotRect());
  const [x, y] = await chartPoint(page, plot.left + 150, plot.top + 150);
  await page.mouse.click(x, y, { button: "right" });
  await page.waitForSelector("#ChartMenu:not([hidden])");
}

// A menu item chosen with the mouse, and the page drawn after it.
export async function chooseChartMenuItem(page, id) {
  await openChartMenu(page);
  await page.click(`#${id}`);
  await nextFrame(page);
}

// The text a box shows, without the marks the display rule adds for layout
// (left-to-right mark, zero-width spaces where long runs may wrap).
export function plainText(text) {
  return text.replace(/[\u200e\u200b]/g, "");
}

// What an alert box shows: its caption, its message's text, and whether the
// message holds nothing but text.
export function boxContents(page, id) {
  return page.$eval(`#${id}`, (box) => {
    const message = box.querySelector(".message");
    const leaves = [...box.querySelectorAll("*")].filter((e) => e.children.length === 0);
    return {
      role: box.getAttribute("role"),
      captioned: leaves.some((e) => e !== message && e.textContent.trim() === "solarcell"),
      message: message.textContent,
      messageElements: message.children.length,
      okButton: box.querySelector("button.ok")?.textContent,
    };
  });
}

// The page's runs with every double as the hexadecimal text of its bits,
// so that comparisons are exact (-0, NaN payloads included).
export function runsAsBits(page) {
  return page.evaluate(() => {
    const view = new DataView(new ArrayBuffer(8));
    const bits = (x) => {
      if (x === null || x === undefined) return null;
      view.setFloat64(0, x);
      return view.getBigUint64(0).toString(16).padStart(16, "0");
    };
    return window.solarcellTest.runs().map((run) => ({
      voltages: Array.from(run.voltages, bits),
      currents: Array.from(run.currents, bits),
      figures: run.figures && Array.from(run.figures, bits),
      figureTexts: run.figureTexts,
    }));
  });
}

export function bitsOf(x) {
  if (x === null) return null;
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, x);
  return view.getBigUint64(0).toString(16).padStart(16, "0");
}

// The native program's sweep for the same field texts: points, figures and
// texts as exact doubles, or its error; JSON.parse reads the shortest
// round-trip texts back into the same doubles.
export async function nativeSweep(args, separator = ".") {
  let stdout;
  try {
    ({ stdout } = await run(ivsweepPath, [...args, "--decimal-separator", separator, "--format", "json"], {
      maxBuffer: 64 << 20,
    }));
  } catch (error) {
    if (error.code !== 1) throw error;
    stdout = error.stdout;
  }
  return JSON.parse(stdout);
}

// ivsweep's default field texts, from its English usage text: the window's
// initial texts.
export async function nativeDefaults() {
  const { stdout } = await run(ivsweepPath, ["--help", "--lang", "en"]);
  return fieldOptions.map((option) => {
    const line = stdout.split("\n").find((l) => l.includes(`${option} TEXT`));
    return /\(default ([^)]*)\)/.exec(line)[1];
  });
}

// The build's hash, as sw.js names it: every file but index.html and sw.js
// lies in the folder of that name.
export async function siteVersion(dir = siteDir) {
  const text = await fs.readFile(path.join(dir, "sw.js"), "utf8");
  return /^const SITE_VERSION = "([0-9a-f]+)";$/m.exec(text)[1];
}

// A copy of the site's current build alone (index.html, sw.js and its
// folder) in a new folder under build-web/; returns its path.
export async function copySite(prefix) {
  const copy = await fs.mkdtemp(path.join(root, `build-web/${prefix}-`));
  const version = await siteVersion();
  for (const name of ["index.html", "sw.js", version]) {
    await fs.cp(path.join(siteDir, name), path.join(copy, name), { recursive: true });
  }
  return copy;
}

// A browser context of its own (no offline copy, no cache shared with
// another test) and a page in it that counts the workers it starts.
export async function isolatedPage(browser, { bypassServiceWorker = false } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1280, height: 1024 });
  if (bypassServiceWorker) await page.setBypassServiceWorker(true);
  await page.evaluateOnNewDocument(() => {
    const Original = window.Worker;
    window.workersStarted = 0;
    window.Worker = class extends Original {
      constructor(...args) {
        super(...args);
        window.workersStarted += 1;
      }
    };
  });
  page.pageErrors = [];
  page.on("pageerror", (error) => page.pageErrors.push(String(error)));
  return page;
}

// Waits until the page's service worker is active and its cache holds the
// site; returns the cached paths. The page itself is the worker's from its
// next load on.
export function offlineCopy(page) {
  return page.evaluate(async () => {
    const registration = await navigator.serviceWorker.ready;
    const prefix = `solarcell ${registration.scope} `;
    for (let k = 0; k < 600; k++) {
      const names = (await caches.keys()).filter((n) => n.startsWith(prefix));
      if (names.length === 1 && registration.active?.state === "activated") {
        const cache = await caches.open(names[0]);
        return (await cache.keys()).map((request) => new URL(request.url).pathname).sort();
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error("the service worker did not take the site offline within 30 s");
  });
}

// Deploys another build over the copy of a site in `dir`, as scripts/web.sh
// would: its files under a new hash, named by index.html and sw.js, and the
// old build's folder gone. `worker` replaces the new build's worker.js.
export async function deployNewBuild(dir, { worker } = {}) {
  const old = await siteVersion(dir);
  const fresh = old === "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
  await fs.cp(path.join(dir, old), path.join(dir, fresh), { recursive: true });
  if (worker) await fs.writeFile(path.join(dir, fresh, "worker.js"), worker);
  for (const name of ["index.html", "sw.js"]) {
    const file = path.join(dir, name);
    await fs.writeFile(file, (await fs.readFile(file, "utf8")).replaceAll(old, fresh));
  }
  await fs.rm(path.join(dir, old), { recursive: true });
  return fresh;
}

// --- Accessibility audits ---------------------------------------------------

export const Viewports = {
  desktop: { width: 1280, height: 800 },
  phone: { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1 },
};

export function languageUrl(language) {
  return language === "ja" ? siteUrl : new URL("?lang=en", siteUrl).href;
}

const axeSource = fs.readFile(path.join(root, "node_modules/axe-core/axe.min.js"), "utf8");

// axe-core's violations on the page as it is: [{id, impact, nodes: [target…]}].
export async function axeViolations(page) {
  const source = await axeSource;
  // Evaluated through the debugging protocol: the page's script policy
  // lets no script tag in.
  await page.evaluate(source);
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ["violations"] });
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      nodes: v.nodes.map((n) => `${n.target.join(" ")}${n.any[0]?.message ? `: ${n.any[0].message}` : ""}`),
    }));
  });
}

