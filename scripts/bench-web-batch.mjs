#!/usr/bin/env node
// The page's batch in Chromium: 200 generated files of 100 points each,
// chosen through 「測定データを開く...」, read and fitted in the page's
// workers; prints the time from the choice to the last row (goal: 30 s).
// A benchmark, not a test: it asserts nothing but that every curve fitted.
//
//   scripts/web.sh --build && scripts/setup-web.sh --test
//   node scripts/bench-web-batch.mjs [FILES]        (default 200)
//
// It serves build-web/site/ on a free port of its own (or uses
// SOLARCELL_SITE_URL) and runs Debian's chromium (CHROMIUM to change it).
import { spawn } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const count = Number(process.argv[2] || 200);
const Points = 100;

// A lit cell of the one-diode shape, its photocurrent and series resistance
// varied by the file's number so that no two fits are alike.
function curveFile(k) {
  const jph = 0.0175 * (1 + (k % 17) / 50);
  const rs = 0.3 + (k % 7) / 20;
  const lines = ["Voltage (V),Current (A)"];
  for (let p = 0; p < Points; ++p) {
    const v = -0.1 + p * 0.0095;
    // The series resistance as a voltage drop on the current's first estimate.
    const i0 = -jph + 1e-12 * Math.expm1(v / (1.3 * 0.025852)) + v / 800;
    const vd = v - i0 * rs;
    const i = -jph + 1e-12 * Math.expm1(vd / (1.3 * 0.025852)) + vd / 800;
    lines.push(`${v.toFixed(4)},${i.toExponential(6)}`);
  }
  return lines.join("\n") + "\n";
}

async function serve() {
  if (process.env.SOLARCELL_SITE_URL)
    return { url: process.env.SOLARCELL_SITE_URL, stop() {} };
  const server = spawn("/usr/bin/python3", [path.join(root, "scripts/web-serve.py"), path.join(root, "build-web/site"), "0", "--quiet"],
    { stdio: ["ignore", "pipe", "inherit"] });
  const url = await new Promise((resolve, reject) => {
    let text = "";
    server.stdout.on("data", (chunk) => {
      text += chunk;
      const found = /^serving (\S+)/m.exec(text);
      if (found) resolve(found[1]);
    });
    server.on("exit", () => reject(new Error("the server did not start")));
  });
  return { url, stop: () => server.kill() };
}

const folder = await mkdtemp(path.join(tmpdir(), "solarcell-bench-"));
const server = await serve();
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: process.getuid?.() === 0 ? ["--no-sandbox"] : [],
});
try {
  const files = [];
  for (let k = 0; k < count; ++k) {
    const file = path.join(folder, `cell-${String(k).padStart(4, "0")}.csv`);
    await writeFile(file, curveFile(k));
    files.push(file);
  }
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(server.url, { waitUntil: "load" });
  await page.evaluate(() => window.solarcellTest.ready);
  const workers = await page.evaluate(() => Math.min(navigator.hardwareConcurrency || 1, 8));
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.evaluate(() => document.getElementById("MeasuredFile").click())]);
  const started = Date.now();
  await chooser.accept(files);
  await page.waitForFunction(() => document.getElementById("BatchTable").open && !window.solarcellTest.batch().running,
    { polling: 20, timeout: 600000 });
  const seconds = (Date.now() - started) / 1000;
  const state = await page.evaluate(() => window.solarcellTest.batch());
  const failed = state.rows.filter((row) => row.error).length;
  console.log(`${count} files of ${Points} points, ${state.rows.length} curves (${failed} not fitted), ` +
    `${workers} workers: ${seconds.toFixed(1)} s (goal 30 s)`);
  if (state.rows.length !== count || failed > 0)
    process.exitCode = 1;
} finally {
  await browser.close();
  server.stop();
  await rm(folder, { recursive: true, force: true });
}
