// The way through a fit on the page: START after a fit draws a run of its
// own, the figures emptied by a fit, Ctrl+O and the file input's suffixes,
// the field the fit cannot read named before the hold dialog, the hold
// dialog's keyboard, the measured power's squares and legend row, the axis
// titles with units, the residual plot's voltage axis, a curve that stops
// before open circuit, and the saved data in English read back.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  boxContents,
  chooseChartMenuItem,
  languageUrl,
  launchBrowser,
  nextFrame,
  openPage,
  plainText,
  resultFields,
  root,
  setFields,
  start,
} from "./helpers.mjs";

const fixture = (name) => path.join(root, "tests/web/fixtures", name);
const Japanese = /[\u3000-\u30ff\u3400-\u9fff\uf900-\ufaff\uff00-\uffef]/;

let browser;
let scratch;
before(async () => {
  browser = await launchBrowser();
  scratch = await mkdtemp(path.join(tmpdir(), "solarcell-fitflow-"));
});
after(async () => {
  await browser?.close();
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

const activeId = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
const fieldValues = (page, ids) => page.evaluate((list) => list.map((id) => document.getElementById(id).value), ids);

// Opens a file by Ctrl+O, pressed where the keyboard is now.
async function openByCtrlO(page, file) {
  const chosen = page.waitForFileChooser({ timeout: 5000 });
  // The browser intercepts the chooser once it has been asked to, a message later.
  await nextFrame(page);
  await page.keyboard.down("Control");
  await page.keyboard.press("KeyO");
  await page.keyboard.up("Control");
  const chooser = await chosen;
  await chooser.accept([file]);
  await page.waitForFunction((name) => window.solarcellTest.measured()?.name === name, { polling: 20, timeout: 10000 },
    path.basename(file));
  await nextFrame(page);
}

// Fits with nothing held and waits for the result window (or an error box).
async function fit(page) {
  await chooseChartMenuItem(page, "FitAction");
  await page.waitForSelector("#FitHold[open]");
  for (let j = 0; j < 5; j++)
    if (await page.$eval(`#FitHold${j}`, (box) => box.checked)) await page.click(`#FitHold${j}`);
  await page.click("#FitOK");
  await page.waitForFunction(
    () => !window.solarcellTest.fitting() && (document.getElementById("FitResult").open || document.getElementById("ErrorBox").open),
    { polling: 20, timeout: 120000 },
  );
  assert.equal(await page.$eval("#ErrorBox", (b) => b.open), false);
}

describe("START after a fit", () => {
  let page;
  before(async () => {
    page = await openPage(browser);
  });
  after(async () => page?.close());

  test("Ctrl+O in a field opens the file input, which offers the measured-data suffixes", async () => {
    const accept = await page.$eval("#MeasuredFile", (input) => input.accept.split(","));
    for (const suffix of [".csv", ".txt", ".dat", ".tsv", ".prn", ".lgt", ".iv"]) assert.ok(accept.includes(suffix), suffix);
    await page.focus("#Edit3");
    await openByCtrlO(page, fixture("cell.csv"));
    // Also with the keyboard nowhere in particular.
    await page.evaluate(() => document.activeElement?.blur());
    await openByCtrlO(page, fixture("cell-ma.tsv"));
    await openByCtrlO(page, fixture("cell.csv"));
  });

  test("a fit empties the five figures; the next START writes the fitted cell's, as a series of its own", async () => {
    await start(page);
    const first = await fieldValues(page, resultFields);
    assert.ok(first.every((text) => text !== ""), first.join(" "));
    await fit(page);
    await page.keyboard.press("Escape");
    assert.deepEqual(await fieldValues(page, resultFields), ["", "", "", "", ""]);
    await start(page);
    const runs = await page.evaluate(() => window.solarcellTest.runs());
    assert.equal(runs.length, 2);
    assert.deepEqual(await fieldValues(page, resultFields), runs[1].figureTexts);
    assert.notDeepEqual(runs[1].figureTexts, runs[0].figureTexts);
    await nextFrame(page);

    // Between the two curves the plot stays white (grey grid dots, the
    // measured circles and the dark fitted line aside): no run's colour
    // filling the space from one curve to the other.
    const found = await page.evaluate((both) => {
      const r = window.solarcellTest.chartRanges();
      const p = window.solarcellTest.plotRect();
      const canvas = document.querySelector("#Chart1 canvas");
      const s = canvas.width / 561;
      const ctx = canvas.getContext("2d");
      const pixelY = (i) => p.bottom - (i - r.yMin) / (r.yMax - r.yMin) * (p.bottom - p.top);
      const out = { columns: 0, coloured: [], gap: 0 };
      for (const v of [0, 0.1, 0.2, 0.3, 0.4]) {
        const at = (run) => {
          let best = 0;
          run.voltages.forEach((x, k) => { if (Math.abs(x - v) < Math.abs(run.voltages[best] - v)) best = k; });
          return pixelY(run.currents[best]);
        };
        const [y0, y1] = [at(both[0]), at(both[1])].sort((a, b) => a - b);
        const x = (v - r.xMin) / (r.xMax - r.xMin) * (p.right - p.left) + p.left;
        if (y1 - y0 < 12) continue;
        out.columns++;
        out.gap = Math.max(out.gap, y1 - y0);
        const d = ctx.getImageData(Math.round(x * s), Math.round((y0 + 4) * s), 1, Math.round((y1 - y0 - 8) * s)).data;
        for (let k = 0; k < d.length; k += 4)
          if (Math.max(d[k], d[k + 1], d[k + 2]) - Math.min(d[k], d[k + 1], d[k + 2]) > 60) out.coloured.push([v, d[k], d[k + 1], d[k + 2]]);
      }
      return out;
    }, runs);
    assert.ok(found.columns >= 3, `${found.columns} columns with the curves apart (${found.gap} px at most)`);
    assert.deepEqual(found.coloured, []);
    // Each run is named in the legend, as in compare mode; the second run
    // differs in every fitted field, and its row is cut to keep the box
    // inside the plot.
    const legend = await page.evaluate(() => window.solarcellTest.legendTexts());
    assert.equal(legend.length, 4, legend.join(" | "));
    const [box, plot] = await page.evaluate(() => [window.solarcellTest.legendRect(), window.solarcellTest.plotRect()]);
    assert.ok(box.left > plot.left && box.right < plot.right && box.top > plot.top && box.bottom < plot.bottom,
      `legend ${JSON.stringify(box)} in plot ${JSON.stringify(plot)}`);
    // A screen reader hears it too.
    assert.match(await page.$eval("#Chart1", (e) => e.getAttribute("aria-description")), /実行ごとに別の曲線/);
    assert.deepEqual(page.pageErrors, []);
  });
});

describe("the fit's dialogs", () => {
  let page;
  before(async () => {
    page = await openPage(browser);
  });
  after(async () => page?.close());

  const cases = [
    // [language, field set, its text, held fit parameter or null, the name the box gives]
    ["ja", 2, "abc", null, "「太陽電池表面積」の欄"],
    ["en", 2, "abc", null, "The Cell area field"],
    ["en", 7, "", null, "The Absolute temperature field"],
    ["en", 5, "x", 3, "The Series resistance field"],
  ];
  for (const [language, field, text, held, name] of cases) {
    test(`${language}: "${text}" in field ${field}${held === null ? "" : ", held"} is named in the box`, async () => {
      if (page.language !== language) {
        await page.goto(languageUrl(language), { waitUntil: "load" });
        await page.evaluate(() => window.solarcellTest.ready);
        page.language = language;
        const [chooser] = await Promise.all([page.waitForFileChooser(), chooseChartMenuItem(page, "OpenMeasuredAction")]);
        await chooser.accept([fixture("cell.csv")]);
        await page.waitForFunction(() => window.solarcellTest.measured() !== null, { polling: 20 });
      }
      const before = await fieldValues(page, ["Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7"]);
      await setFields(page, { [field]: text });
      await chooseChartMenuItem(page, "FitAction");
      if (held !== null) {
        // A held field's text is read once the holds are chosen.
        await page.waitForSelector("#FitHold[open]");
        if (!(await page.$eval(`#FitHold${held}`, (box) => box.checked))) await page.click(`#FitHold${held}`);
        await page.click("#FitOK");
      }
      await page.waitForSelector("#ErrorBox[open]");
      assert.equal(await page.$eval("#FitHold", (d) => d.open), false, "no hold dialog");
      const message = plainText((await boxContents(page, "ErrorBox")).message);
      assert.ok(message.startsWith(name), message);
      if (text !== "") assert.ok(message.includes(`'${text}'`), message);
      if (language === "en") assert.doesNotMatch(message, Japanese);
      assert.equal(await page.evaluate(() => window.solarcellTest.fitting()), false);
      await page.click("#ErrorBox .ok");
      // The keyboard goes back to the field named.
      assert.equal(await activeId(page), `Edit${field}`);
      await setFields(page, { [field]: before[field - 1] });
      if (held !== null) {
        await chooseChartMenuItem(page, "FitAction");
        await page.waitForSelector("#FitHold[open]");
        await page.click(`#FitHold${held}`);
        await page.click("#FitCancel");
      }
      assert.deepEqual(page.pageErrors, []);
    });
  }

  test("the hold dialog opens on its first check box; Tab goes through it in reading order and round", async () => {
    await chooseChartMenuItem(page, "FitAction");
    await page.waitForSelector("#FitHold[open]");
    const order = [];
    for (let k = 0; k < 10; k++) {
      order.push(await activeId(page));
      await page.keyboard.press("Tab");
    }
    order.push(await activeId(page));
    assert.deepEqual(order, ["FitHold0", "FitHold1", "FitHold2", "FitHold3", "FitHold4", "FitVoltageFrom", "FitVoltageTo",
      "FitIntervals", "FitOK", "FitCancel", "FitHold0"]);
    await page.keyboard.down("Shift");
    await page.keyboard.press("Tab");
    await page.keyboard.up("Shift");
    assert.equal(await activeId(page), "FitCancel");
    await page.keyboard.press("Escape");
    assert.equal(await page.$eval("#FitHold", (d) => d.open), false);
  });
});

describe("measured power, axis titles, the residual plot and the saved data, in English", () => {
  let page;
  before(async () => {
    page = await openPage(browser, languageUrl("en"));
  });
  after(async () => page?.close());

  const titles = () => page.evaluate(() => window.solarcellTest.axisTitles());

  test("with a measured curve the axis titles carry units; without one they do not", async () => {
    assert.deepEqual(await titles(), ["Voltage", "Current"]);
    await page.focus("#Edit1");
    await openByCtrlO(page, fixture("cell.csv"));
    assert.deepEqual(await titles(), ["Voltage (V)", "Current (A)"]);
    await chooseChartMenuItem(page, "CloseMeasuredAction");
    assert.deepEqual(await titles(), ["Voltage", "Current"]);
  });

  test("the measured power: filled grey squares and a legend row of their own", async () => {
    await openByCtrlO(page, fixture("cell.csv"));
    await chooseChartMenuItem(page, "ShowPowerAction");
    await chooseChartMenuItem(page, "ShowAllAction");
    const legend = await page.evaluate(() => window.solarcellTest.legendTexts());
    assert.deepEqual(legend, ["measured: cell.csv", "measured power"]);
    const centres = await page.evaluate(() => {
      const canvas = document.querySelector("#Chart1 canvas");
      const s = canvas.width / 561;
      const ctx = canvas.getContext("2d");
      // The centre pixel of a marker, and the one a pixel left and right of it.
      const filled = (flat) => {
        let count = 0;
        for (let k = 0; k < flat.length; k += 2) {
          const d = ctx.getImageData(Math.round((flat[k] + 0.5) * s), Math.round((flat[k + 1] + 0.5) * s), 1, 1).data;
          if (d[0] < 160 && Math.abs(d[0] - d[1]) < 16 && Math.abs(d[1] - d[2]) < 16) count++;
        }
        return { count, total: flat.length / 2 };
      };
      return { power: filled(window.solarcellTest.measuredPowerMarkers()), current: filled(window.solarcellTest.measuredMarkers()) };
    });
    assert.ok(centres.power.total > 20);
    assert.ok(centres.power.count >= centres.power.total - 2, `${centres.power.count} of ${centres.power.total} squares filled`);
    // The current's circles are open: their centres are not grey.
    assert.ok(centres.current.count <= centres.current.total / 4, `${centres.current.count} of ${centres.current.total} circles filled`);
    await chooseChartMenuItem(page, "ShowPowerAction");
    assert.deepEqual(await page.evaluate(() => window.solarcellTest.legendTexts()), ["measured: cell.csv"]);
  });

  test("the residual plot's voltage axis spans the data, from just below -0.1 V", async () => {
    await fit(page);
    const result = await page.evaluate(() => window.solarcellTest.lastFit());
    const voltages = (await page.evaluate(() => window.solarcellTest.measured())).voltages;
    const low = Math.min(...voltages), high = Math.max(...voltages);
    assert.equal(low, -0.1);
    const span = high - low;
    assert.ok(result.residualXMin < low && result.residualXMin > low - 0.1 * span, `${result.residualXMin}`);
    assert.ok(result.residualXMax > high && result.residualXMax < high + 0.1 * span, `${result.residualXMax}`);
    await page.keyboard.press("Escape");
  });

  test("the saved data has no Japanese, ASCII keys, and reads back to the same doubles with the fit's columns", async () => {
    await start(page);
    const csv = await page.evaluate(() => window.solarcellTest.csvText());
    assert.doesNotMatch(csv, Japanese);
    // Each comment line's key, before its caption in brackets, is ASCII.
    for (const line of csv.split("\n").filter((l) => l.startsWith("#,"))) {
      const key = line.slice(3).split(":")[0].split(" (")[0];
      assert.match(key, /^[\x21-\x7e][\x20-\x7e]*$/, line);
    }
    // The measured block: its header, then a row per point.
    const lines = csv.split("\n");
    const header = lines.indexOf("voltage_V,current_A,fitted_current_A,residual_A");
    assert.ok(header > 0, "the measured block's header with the fit's columns");
    const rows = lines.slice(header + 1).filter((l) => l !== "").map((l) => l.split(",").map(Number));
    const curve = await page.evaluate(() => window.solarcellTest.measured());
    const residuals = await page.evaluate(() => Array.from(window.solarcellTest.lastFit().residuals));
    assert.equal(rows.length, curve.voltages.length);
    rows.forEach(([v, i, fitted, residual], k) => {
      assert.ok(Object.is(v, curve.voltages[k]) && Object.is(i, curve.currents[k]), `row ${k}`);
      assert.ok(Object.is(residual, residuals[k]), `residual ${k}`);
      assert.ok(Number.isFinite(fitted));
    });
    assert.deepEqual(page.pageErrors, []);
  });

  test("a curve that stops before open circuit says so where its Voc and FF would be", async () => {
    const text = await readFile(fixture("cell.csv"), "utf8");
    const kept = text.trim().split("\n").filter((line, k) => k === 0 || Number(line.split(",")[0]) <= 0.6);
    const file = path.join(scratch, "short.csv");
    await writeFile(file, kept.join("\n") + "\n");
    await page.focus("#Edit1");
    await openByCtrlO(page, file);
    await fit(page);
    const rows = await page.$$eval("#FitResultText tr", (list) => list.map((row) => Array.from(row.cells, (c) => c.textContent)));
    const row = (start) => rows.find((cells) => cells[0].startsWith(start));
    assert.equal(row("open-circuit voltage")[1], "ends before open circuit");
    assert.equal(row("fill factor")[1], "ends before open circuit");
    assert.notEqual(row("short-circuit current")[1], "ends before open circuit");
    // Ctrl+O from the result window closes it and opens the file input.
    assert.equal(await page.$eval("#FitResult", (d) => d.contains(document.activeElement)), true);
    await openByCtrlO(page, fixture("cell.csv"));
    assert.equal(await page.$eval("#FitResult", (d) => d.open), false);
    assert.deepEqual(page.pageErrors, []);
  });
});
