// Measured curves on the page: opening a file (picker or drop), its points on
// the chart, the fit in the worker against the native ivfit, holding a
// parameter, cancelling, a bad file, show all and its undo, saving.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import {
  boxContents,
  chartPoint,
  chooseChartMenuItem,
  languageUrl,
  launchBrowser,
  nextFrame,
  openChartMenu,
  openPage,
  plainText,
  root,
  setFields,
} from "./helpers.mjs";

const run = promisify(execFile);
const ivfitPath = process.env.SOLARCELL_IVFIT || path.join(root, "build/cli/ivfit");
const fixtures = path.join(root, "tests/web/fixtures");
const fixture = (name) => path.join(fixtures, name);
// The input fields of the five fitted parameters, and ivfit's JSON keys and --hold names for them.
const fitFields = [
  ["Edit1", "PhotocurrentDensity", "jph"],
  ["Edit3", "SaturationCurrentDensity", "j0"],
  ["Edit4", "ShuntResistance", "rsh"],
  ["Edit5", "SeriesResistance", "rs"],
  ["Edit6", "DiodeFactor", "n"],
];
const InitialRanges = { xMin: -0.2, xMax: 1, yMin: -0.015, yMax: 0.005 };

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function ivfit(file, args) {
  let stdout;
  try {
    ({ stdout } = await run(ivfitPath, [file, ...args, "--format", "json"], { maxBuffer: 64 << 20 }));
  } catch (error) {
    if (error.code !== 1) throw error;
    stdout = error.stdout;
  }
  return JSON.parse(stdout);
}

// Whether a menu item is enabled, as the menu shows it when opened now.
async function enabled(page, id) {
  await openChartMenu(page);
  const disabled = await page.$eval(`#${id}`, (e) => e.getAttribute("aria-disabled"));
  await page.keyboard.press("Escape");
  return disabled !== "true";
}

// Opens a file through the page's file picker, as the menu item does.
async function openFile(page, file) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), chooseChartMenuItem(page, "OpenMeasuredAction")]);
  await chooser.accept([file]);
  await page.waitForFunction(
    (name) => window.solarcellTest.measured()?.name === name || document.getElementById("ErrorBox").open ||
      document.getElementById("MeasuredReading").open,
    { polling: 20, timeout: 10000 },
    path.basename(file),
  );
  await nextFrame(page);
}

const measured = (page) => page.evaluate(() => window.solarcellTest.measured());
const ranges = (page) => page.evaluate(() => window.solarcellTest.chartRanges());
const fieldValues = (page, ids) => page.evaluate((list) => list.map((id) => document.getElementById(id).value), ids);

// Fit from the menu, holding the given parameters (fit indices), and waits for
// the result window or an error box.
async function fit(page, holdIndices = []) {
  await chooseChartMenuItem(page, "FitAction");
  await page.waitForSelector("#FitHold[open]");
  for (let j = 0; j < 5; j++) {
    const checked = await page.$eval(`#FitHold${j}`, (box) => box.checked);
    if (checked !== holdIndices.includes(j)) await page.click(`#FitHold${j}`);
  }
  await page.click("#FitOK");
  await page.waitForFunction(
    () => !window.solarcellTest.fitting() && (document.getElementById("FitResult").open || document.getElementById("ErrorBox").open),
    { polling: 20, timeout: 120000 },
  );
}

// The five fields' texts and the RMSE after a fit must be ivfit's on the same file.
async function assertFitLikeIvfit(page, file, holdIndices = []) {
  const [area, temperature] = await fieldValues(page, ["Edit2", "Edit7"]);
  const args = ["--area", area, "--temperature", temperature];
  const before = await fieldValues(page, fitFields.map(([id]) => id));
  fitFields.forEach(([, , name], j) => {
    if (holdIndices.includes(j)) args.push("--hold", `${name}=${before[j]}`);
  });
  await fit(page, holdIndices);
  const native = await ivfit(file, args);
  assert.equal(await page.$eval("#ErrorBox", (b) => b.open), false);
  const texts = await fieldValues(page, fitFields.map(([id]) => id));
  assert.deepEqual(texts, fitFields.map(([, key]) => native.parameters[key].text));
  const result = await page.evaluate(() => window.solarcellTest.lastFit());
  assert.equal(result.rmse, native.rmse);
  return { native, result };
}

describe("opening measured files", () => {
  let page;
  before(async () => {
    page = await openPage(browser);
  });
  after(async () => {
    await page?.close();
  });

  test("the menu has the four items after the six, below a separator", async () => {
    const items = await page.$$eval("#ChartMenu > *", (list) => list.map((e) => e.id || e.getAttribute("role")));
    assert.deepEqual(items.slice(6, 11), ["separator", "OpenMeasuredAction", "FitAction", "CloseMeasuredAction", "ShowAllAction"]);
    assert.equal(await enabled(page, "FitAction"), false, "no fit without a measured curve");
  });

  for (const [name, args] of [["cell.csv", []], ["cell-ma.tsv", []]]) {
    test(`${name}: the points as ivfit reads them, a marker at each one inside the plot`, async () => {
      await openFile(page, fixture(name));
      assert.equal(await page.$eval("#MeasuredReading", (d) => d.open), false);
      const curve = await measured(page);
      const native = await ivfit(fixture(name), args);
      assert.equal(curve.name, name);
      assert.equal(curve.voltages.length, native.pointCount);
      // ivfit's fitted currents plus its residuals give back the measured currents.
      const markers = await page.evaluate(() => window.solarcellTest.measuredMarkers());
      const expected = await page.evaluate(({ voltages, currents }) => {
        const r = window.solarcellTest.chartRanges();
        const p = window.solarcellTest.plotRect();
        const out = [];
        voltages.forEach((v, k) => {
          const x = (v - r.xMin) / (r.xMax - r.xMin) * (p.right - p.left) + p.left;
          const y = p.bottom - (currents[k] - r.yMin) / (r.yMax - r.yMin) * (p.bottom - p.top);
          if (x >= p.left && x <= p.right && y >= p.top && y <= p.bottom) out.push([Math.round(x), Math.round(y)]);
        });
        return out;
      }, curve);
      assert.equal(markers.length / 2, expected.length);
      assert.ok(expected.length > 20);
      for (let k = 0; k < expected.length; k++) {
        assert.ok(Math.abs(markers[2 * k] - expected[k][0]) <= 1 && Math.abs(markers[2 * k + 1] - expected[k][1]) <= 1);
      }
      // A grey circle's edge is on the canvas right of each marker.
      const greys = await page.evaluate((flat) => {
        const canvas = document.querySelector("#Chart1 canvas");
        const s = canvas.width / 561;
        const ctx = canvas.getContext("2d");
        let found = 0;
        for (let k = 0; k < flat.length; k += 2) {
          const [x, y] = [Math.round((flat[k] + 3.5) * s), Math.round((flat[k + 1] + 0.5) * s)];
          const d = ctx.getImageData(x - 1, y - 1, 3, 3).data;
          for (let i = 0; i < d.length; i += 4) {
            if (Math.abs(d[i] - d[i + 1]) < 24 && Math.abs(d[i + 1] - d[i + 2]) < 24 && d[i] < 200) {
              found++;
              break;
            }
          }
        }
        return found;
      }, markers);
      assert.ok(greys >= markers.length / 2 - 2, `${greys} of ${markers.length / 2} markers drawn`);
    });
  }

  test("a file with three columns and no units shows the reader's choices; the changed ones are used", async () => {
    await openFile(page, fixture("cell-comma.txt"));
    assert.equal(await page.$eval("#MeasuredReading", (d) => d.open), true);
    const before = await measured(page);
    assert.equal(before.name, "cell-ma.tsv", "the curve before stays until the choices are confirmed");
    const preview = await page.$eval("#MeasuredPreview", (e) => e.textContent);
    assert.ok(preview.split("\n").length >= 3);
    await page.$eval("#MeasuredVoltageColumn", (e) => { e.value = "2"; });
    await page.$eval("#MeasuredCurrentColumn", (e) => { e.value = "3"; });
    await page.select("#MeasuredCurrentUnit", "mA");
    await page.select("#MeasuredConvention", "load");
    await page.click("#MeasuredOK");
    await page.waitForFunction(() => window.solarcellTest.measured()?.name === "cell-comma.txt", { polling: 20 });
    const curve = await measured(page);
    const native = await ivfit(fixture("cell-comma.txt"), ["--columns", "2,3", "--current-unit", "mA", "--convention", "load"]);
    assert.equal(curve.voltages.length, native.pointCount);
    assert.equal(curve.voltages[0], -0.1);
    assert.ok(Math.abs(curve.currents[0] + 0.01004) < 1e-6);
  });

  test("a bad file gives the reader's message with line and column; nothing changes", async () => {
    const before = await measured(page);
    const rangesBefore = await ranges(page);
    await openFile(page, fixture("bad.csv"));
    assert.equal(await page.$eval("#ErrorBox", (d) => d.open), true);
    const box = await boxContents(page, "ErrorBox");
    const native = await ivfit(fixture("bad.csv"), []);
    assert.equal(plainText(box.message), native.error.message.replace(fixture("bad.csv"), "bad.csv"));
    assert.match(plainText(box.message), /4 行 2 列目/);
    await page.click("#ErrorBox .ok");
    assert.deepEqual(await measured(page), before);
    assert.deepEqual(await ranges(page), rangesBefore);
  });

  test("a file of two sweeps: the reading dialog lists the blocks, and the one picked is read", async () => {
    const rows = (await readFile(fixture("cell.csv"), "utf8")).split("\n").filter((line) => /^-?[0-9]/.test(line));
    const dir = await mkdtemp(path.join(tmpdir(), "blocks-"));
    const file = path.join(dir, "blocks.csv");
    await writeFile(file, `Voltage (V),Current (A)\n${rows.join("\n")}\n\nVoltage (V),Current (A)\n${rows.slice(0, 8).join("\n")}\n`);
    await openFile(page, file);
    assert.equal(await page.$eval("#MeasuredReading", (d) => d.open), true);
    assert.equal(await page.$eval("#MeasuredBlock", (e) => e.hidden), false);
    assert.equal(await page.$eval("#MeasuredBlock", (e) => e.options.length), 2);
    assert.equal(await page.$eval("#MeasuredBlock", (e) => e.value), "1");
    await page.select("#MeasuredBlock", "2");
    await page.click("#MeasuredOK");
    await page.waitForFunction(() => window.solarcellTest.measured()?.name === "blocks.csv", { polling: 20 });
    assert.equal((await measured(page)).voltages.length, 8);
    await rm(dir, { recursive: true });
  });

  test("a file dropped on the chart opens like a chosen one", async () => {
    const bytes = await readFile(fixture("cell.csv"), "utf8");
    await page.evaluate((text) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([text], "dropped.csv", { type: "text/csv" }));
      const chart = document.getElementById("Chart1");
      chart.dispatchEvent(new DragEvent("dragover", { dataTransfer: transfer, bubbles: true, cancelable: true }));
      chart.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, bytes);
    await page.waitForFunction(() => window.solarcellTest.measured()?.name === "dropped.csv", { polling: 20 });
  });

  test("closing the measured curve removes its points; clearing the chart does too", async () => {
    await chooseChartMenuItem(page, "CloseMeasuredAction");
    assert.equal(await measured(page), null);
    assert.deepEqual(await page.evaluate(() => window.solarcellTest.measuredMarkers()), []);
    await openFile(page, fixture("cell.csv"));
    assert.notEqual(await measured(page), null);
    await chooseChartMenuItem(page, "ClearChartAction");
    assert.equal(await measured(page), null);
    assert.deepEqual(page.pageErrors, []);
  });
});

describe("in English", () => {
  let page;
  before(async () => {
    page = await openPage(browser, languageUrl("en"));
  });
  after(async () => {
    await page?.close();
  });

  test("the menu items, dialogs and the reader's message come in English", async () => {
    const captions = await page.$$eval(
      ["OpenMeasuredAction", "FitAction", "CloseMeasuredAction", "ShowAllAction"].map((id) => `#${id}`).join(","),
      (items) => items.map((e) => e.textContent),
    );
    assert.deepEqual(captions, ["Open measured data...", "Fit", "Close measured data", "Show all"]);
    await openFile(page, fixture("bad.csv"));
    const box = await boxContents(page, "ErrorBox");
    const native = await ivfit(fixture("bad.csv"), ["--lang", "en"]);
    assert.equal(plainText(box.message), native.error.message.replace(fixture("bad.csv"), "bad.csv"));
    await page.click("#ErrorBox .ok");
    await openFile(page, fixture("cell-comma.txt"));
    assert.equal(await page.$eval("#MeasuredReadingCaption", (e) => e.textContent), "Reading the measured data");
    await page.click("#MeasuredCancel");
    assert.equal(await measured(page), null);
    assert.deepEqual(page.pageErrors, []);
  });

  test("a field that is not a number gives START's English error, the field named, before the hold dialog", async () => {
    await openFile(page, fixture("cell.csv"));
    await setFields(page, { 7: "abc" });
    await page.click("#Button1");
    await page.waitForSelector("#ErrorBox[open]");
    const started = plainText((await boxContents(page, "ErrorBox")).message);
    await page.click("#ErrorBox .ok");
    await chooseChartMenuItem(page, "FitAction");
    await page.waitForSelector("#ErrorBox[open]");
    assert.equal(await page.$eval("#FitHold", (d) => d.open), false);
    const fitted = plainText((await boxContents(page, "ErrorBox")).message);
    await page.click("#ErrorBox .ok");
    assert.equal(fitted, `The Absolute temperature field: ${started}`);
    assert.doesNotMatch(fitted, /[\u3000-\u30ff\u4e00-\u9fff\uff00-\uffef]/u);
    await setFields(page, { 7: "300" });
  });
});

describe("the fit", () => {
  let page;
  before(async () => {
    page = await openPage(browser);
  });
  after(async () => {
    await page?.close();
  });

  test("the five fields and the RMSE are ivfit's; the fitted curve and the result window show", async () => {
    await openFile(page, fixture("cell.csv"));
    const { native } = await assertFitLikeIvfit(page, fixture("cell.csv"));
    assert.equal(await page.evaluate(() => window.solarcellTest.fitted()), true);
    // The result as the page lays it out: its lines, the figures' table's
    // cells apart by tabs (what the copy button copies).
    const text = await page.$eval("#FitResultText", (box) => Array.from(box.children, (child) =>
      child.tagName === "TABLE"
        ? Array.from(child.rows, (row) => Array.from(row.cells, (cell) => cell.textContent).join("\t") + "\n").join("")
        : child.textContent + "\n").join(""));
    assert.match(text, /RMSE/);
    assert.match(text, /95 %/);
    assert.match(text, new RegExp(`${native.pointCount}`));
    // Each fitted value rounded to its uncertainty, as ivfit rounds it.
    for (const [, key] of fitFields) {
      const p = native.parameters[key];
      if (p.held || !p.interval95) continue;
      assert.ok(text.includes(` = ${p.rounded} `), `${key} ${p.rounded}`);
    }
    assert.equal(await page.$eval("#FitResult", (d) => d.getAttribute("aria-labelledby")), "FitResultCaption");
    // The copy button puts the result's text on the clipboard as it stands.
    await page.browserContext().overridePermissions(new URL(page.url()).origin, ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
    await page.click("#FitResultCopy");
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(copied, text);
    await page.keyboard.press("Escape");
    assert.equal(await page.$eval("#FitResult", (d) => d.open), false);
  });

  test("a held parameter keeps its field's text and ivfit --hold gives the same fit", async () => {
    await setFields(page, { 5: "2", 6: "1.4" });
    await openFile(page, fixture("cell-ma.tsv"));
    await chooseChartMenuItem(page, "FitAction");
    await page.waitForSelector("#FitHold[open]");
    await page.click("#FitHold3");
    await page.click("#FitCancel");
    // The holds are remembered: the next dialog shows Rs held.
    await fit(page, [3]);
    await page.keyboard.press("Escape");
    await setFields(page, { 5: "2" });
    const { native } = await assertFitLikeIvfit(page, fixture("cell-ma.tsv"), [3]);
    assert.equal(native.parameters.SeriesResistance.held, true);
    assert.equal((await fieldValues(page, ["Edit5"]))[0], "2");
    await page.keyboard.press("Escape");
  });

  test("the area and temperature fields are used; a field that is not a number gives START's error", async () => {
    await setFields(page, { 2: "10", 7: "300" });
    await openFile(page, fixture("large-cell.csv"));
    // A large cell lies beyond the fixed axes: the chart shows it whole.
    const shown = await ranges(page);
    assert.ok(shown.yMin < -0.35 && shown.yMax > 0.005, JSON.stringify(shown));
    await assertFitLikeIvfit(page, fixture("large-cell.csv"), [3]);
    await page.keyboard.press("Escape");
    const before = await fieldValues(page, fitFields.map(([id]) => id));
    await setFields(page, { 7: "abc" });
    // Named before the hold dialog.
    await chooseChartMenuItem(page, "FitAction");
    await page.waitForSelector("#ErrorBox[open]");
    assert.equal(await page.$eval("#FitHold", (d) => d.open), false);
    assert.match(plainText((await boxContents(page, "ErrorBox")).message), /^「絶対温度」の欄: 'abc'/);
    assert.deepEqual(await fieldValues(page, fitFields.map(([id]) => id)), before);
    await page.click("#ErrorBox .ok");
    await setFields(page, { 2: "0.5", 7: "300" });
  });

  test("an area the fit cannot take gives a box and changes nothing", async () => {
    await openFile(page, fixture("cell.csv"));
    const before = await fieldValues(page, fitFields.map(([id]) => id));
    await setFields(page, { 2: "0" });
    await fit(page, []);
    assert.equal(await page.$eval("#ErrorBox", (d) => d.open), true);
    assert.match(plainText((await boxContents(page, "ErrorBox")).message), /表面積/);
    assert.deepEqual(await fieldValues(page, fitFields.map(([id]) => id)), before);
    await page.click("#ErrorBox .ok");
    await setFields(page, { 2: "0.5" });
  });

  test("a cell whose Voc lies past 1 V: the continuous figures, the measured efficiency and ivfit's note", async () => {
    // Iph 11 mA, I0 5e-18 A, n 1.2, Rs 0 at 300 K: Voc about 1.10 V.
    const a = 1.2 * (1.381e-23 * 300 / 1.602e-19);
    const lines = ["V (V),I (A)"];
    for (let k = 0; k <= 60; k++) lines.push(`${0.02 * k},${5e-18 * Math.expm1(0.02 * k / a) - 0.011}`);
    const dir = await mkdtemp(path.join(tmpdir(), "solarcell-fit-"));
    const file = path.join(dir, "perovskite.csv");
    await writeFile(file, lines.join("\n") + "\n");
    await openFile(page, file);
    await fit(page, []);
    assert.equal(await page.$eval("#FitResult", (d) => d.open), true);
    const paragraphs = await page.$$eval("#FitResultText p", (list) => list.map((p) => p.textContent));
    assert.ok(paragraphs.includes("注: フィットしたセルの開放電圧は掃引の 1 V を超えるため、Voc は 1 V までの値です"),
      paragraphs.join("\n"));
    const rows = await page.$$eval("#FitResultText tr", (list) => list.map((row) => Array.from(row.cells, (c) => c.textContent)));
    const row = (start) => rows.find((cells) => cells[0].startsWith(start));
    assert.equal(row("開放電圧")[2], "1.0000");
    assert.match(row("開放電圧")[3], /^1\.(0[1-9]|[1-9]\d)\d\d$/);
    assert.match(row("変換効率")[1], /^\d+\.\d{4}$/);
    await page.keyboard.press("Escape");
  });

  test("Cancel in the progress box ends the fit and changes nothing", async () => {
    // Many points: the fit runs long enough for the progress box and its count of seconds.
    const dir = await mkdtemp(path.join(tmpdir(), "solarcell-fit-"));
    const lines = ["voltage_V,current_A"];
    const source = (await readFile(fixture("large-cell.csv"), "utf8")).trim().split("\n").slice(1);
    // Each row 400 times over, so the voltage never turns: one sweep, not 400.
    for (const row of source) for (let k = 0; k < 400; k++) lines.push(row);
    const file = path.join(dir, "long.csv");
    await writeFile(file, lines.join("\n") + "\n");
    try {
      await setFields(page, { 2: "10" });
      await openFile(page, file);
      const before = await fieldValues(page, fitFields.map(([id]) => id));
      await chooseChartMenuItem(page, "FitAction");
      await page.waitForSelector("#FitHold[open]");
      // Each stage text the box shows, in the order it shows them.
      await page.evaluate(() => {
        window.stagesShown = [];
        const label = document.getElementById("PointsLabel");
        new MutationObserver(() => {
          const text = label.textContent;
          if (text && window.stagesShown[window.stagesShown.length - 1] !== text)
            window.stagesShown.push(text);
        }).observe(label, { childList: true, characterData: true, subtree: true });
      });
      await page.click("#FitOK");
      await page.waitForSelector("#RunProgressBox[open]", { timeout: 10000 });
      assert.equal(await page.$eval("#ProgressMessage", (e) => e.textContent), "フィット中です");
      // The stage: reading the file, the search, the refinement, the
      // uncertainties, in that order (the box may come up after the first).
      await page.waitForFunction(() => /^段階: /.test(document.getElementById("PointsLabel").textContent),
        { polling: 50, timeout: 5000 });
      // The time so far, in whole seconds, counting on while the fit runs.
      const elapsed = async () => {
        const text = await page.$eval("#VoltageLabel", (e) => e.textContent);
        const match = /^経過時間: (\d+) 秒$/.exec(text);
        assert.ok(match, text);
        return Number(match[1]);
      };
      const first = await elapsed();
      await page.waitForFunction((then) => /(\d+)/.exec(document.getElementById("VoltageLabel").textContent)?.[1] > then,
        { polling: 50, timeout: 5000 }, first);
      assert.ok((await elapsed()) > first);
      const order = ["段階: ファイルの読み込み", "段階: 大域探索", "段階: 精密化", "段階: 不確かさの計算"];
      const shown = await page.evaluate(() => window.stagesShown);
      assert.ok(shown.length > 0, "no stage shown");
      const places = shown.map((text) => order.indexOf(text));
      assert.ok(places.every((place, k) => place >= 0 && (k === 0 || place > places[k - 1])), shown.join(" | "));
      await page.click("#CancelButton");
      assert.equal(await page.evaluate(() => window.solarcellTest.fitting()), false);
      assert.equal(await page.$eval("#RunProgressBox", (d) => d.open), false);
      await new Promise((resolve) => setTimeout(resolve, 300));
      assert.deepEqual(await fieldValues(page, fitFields.map(([id]) => id)), before);
      assert.equal(await page.$eval("#FitResult", (d) => d.open), false);
      // START still works after the worker was replaced.
      await page.click("#Button1");
      await page.waitForFunction(() => !window.solarcellTest.busy() && window.solarcellTest.runs().length > 0, { timeout: 30000 });
      assert.deepEqual(page.pageErrors, []);
    } finally {
      await rm(dir, { recursive: true, force: true });
      await setFields(page, { 2: "0.5" });
    }
  });
});

describe("show all, power and saving", () => {
  let page;
  let downloads;
  before(async () => {
    page = await openPage(browser);
    downloads = await mkdtemp(path.join(tmpdir(), "solarcell-downloads-"));
    const session = await page.createCDPSession();
    await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  });
  after(async () => {
    await page?.close();
    if (downloads) await rm(downloads, { recursive: true, force: true });
  });

  test("show all takes in every point; a drag to the upper left returns to the fixed axes", async () => {
    await setFields(page, { 2: "10" });
    await openFile(page, fixture("large-cell.csv"));
    await setFields(page, { 2: "0.5" });
    const curve = await measured(page);
    const shown = await ranges(page);
    for (let k = 0; k < curve.voltages.length; k++) {
      assert.ok(curve.voltages[k] > shown.xMin && curve.voltages[k] < shown.xMax);
      assert.ok(curve.currents[k] > shown.yMin && curve.currents[k] < shown.yMax);
    }
    const plot = await page.evaluate(() => window.solarcellTest.plotRect());
    const [x0, y0] = await chartPoint(page, plot.left + 200, plot.top + 200);
    const [x1, y1] = await chartPoint(page, plot.left + 100, plot.top + 100);
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    await page.mouse.move(x1, y1, { steps: 4 });
    await page.mouse.up();
    await nextFrame(page);
    assert.deepEqual(await ranges(page), InitialRanges);
    await chooseChartMenuItem(page, "ShowAllAction");
    assert.deepEqual(await ranges(page), shown);
  });

  test("the power curve item shows the measured power as markers too", async () => {
    await chooseChartMenuItem(page, "ShowPowerAction");
    await chooseChartMenuItem(page, "ShowAllAction");
    const markers = await page.evaluate(() => window.solarcellTest.measuredPowerMarkers());
    assert.ok(markers.length > 20);
    await chooseChartMenuItem(page, "ShowPowerAction");
  });

  async function saved() {
    const file = path.join(downloads, "solarcell.csv");
    await rm(file, { force: true });
    await chooseChartMenuItem(page, "SaveDataAction");
    for (let k = 0; k < 100; k++) {
      if ((await readdir(downloads)).includes("solarcell.csv")) return file;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error("solarcell.csv was not downloaded");
  }

  test("saved data with a measured curve and a fit reads back as the same curve, with the fit's lines", async () => {
    await chooseChartMenuItem(page, "ClearChartAction");
    assert.equal(await enabled(page, "SaveDataAction"), false);
    assert.equal(await enabled(page, "FitAction"), false);
    await openFile(page, fixture("cell.csv"));
    // A measured curve alone can be saved, and fitted.
    assert.equal(await enabled(page, "SaveDataAction"), true);
    assert.equal(await enabled(page, "FitAction"), true);
    await page.click("#Button1");
    await page.waitForFunction(() => !window.solarcellTest.busy() && window.solarcellTest.runs().length === 1, { timeout: 30000 });
    await fit(page);
    await page.keyboard.press("Escape");
    const fieldsAfterFit = await fieldValues(page, fitFields.map(([id]) => id));
    const file = await saved();
    const text = await readFile(file, "utf8");
    const csv = await page.evaluate(() => window.solarcellTest.csvText());
    assert.equal(text.replace(/^\ufeff/, ""), csv);
    // The run's block, then the measured block with the fit's result as comment lines.
    assert.match(text, /measured/i);
    assert.match(text, /RMSE/);
    for (const fieldText of fieldsAfterFit) assert.ok(text.includes(fieldText), `${fieldText} in the saved data`);
    // The reader takes the measured block from the saved file: the same points, bit for bit.
    const curveBefore = await measured(page);
    const copy = path.join(downloads, "saved-cell.csv");
    await writeFile(copy, await readFile(file));
    await openFile(page, copy);
    const curveAfter = await measured(page);
    assert.deepEqual(curveAfter.voltages, curveBefore.voltages);
    assert.deepEqual(curveAfter.currents, curveBefore.currents);
    // And ivfit reads and fits it as the page does.
    const native = await ivfit(copy, []);
    assert.equal(native.pointCount, curveBefore.voltages.length);
    assert.deepEqual(page.pageErrors, []);
  });
});

// With scripts/web-test.sh --screenshot: a fitted curve with its result
// window, beside the window's own screenshot.
const screenshot = process.env.SOLARCELL_SCREENSHOT && path.join(path.dirname(process.env.SOLARCELL_SCREENSHOT), "fit-page.png");
describe("screenshot of a fit", { skip: !screenshot && "only with scripts/web-test.sh --screenshot" }, () => {
  test("a fitted curve over the measured points, and the result window", async () => {
    const page = await openPage(browser);
    try {
      await page.setViewport({ width: 1480, height: 800 });
      await openFile(page, fixture("cell.csv"));
      await fit(page);
      await nextFrame(page);
      // The result window right of the window, so both show.
      await page.$eval("#Form1", (form) => { form.style.transform = "translate(6px, 6px)"; });
      await page.$eval("#FitResult", (d) => { Object.assign(d.style, { margin: "0", left: "904px", top: "6px" }); });
      await nextFrame(page);
      await page.screenshot({ path: screenshot });
      const png = await readFile(screenshot);
      assert.equal(png.subarray(1, 4).toString(), "PNG");
      console.log(`wrote ${screenshot}`);
    } finally {
      await page.close();
    }
  });
});
