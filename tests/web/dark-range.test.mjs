// Dark curves, the voltage window and the intervals on the page, against
// the native ivfit: a dark curve fitted with Jph held at 0 on the logarithm
// of the current and no figures; the hold dialog's voltage window leaving
// points out of the fit and greying them in the residual plot; a window that
// does not read; the 95 % intervals chosen in the dialog.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";
import {
  boxContents,
  chooseChartMenuItem,
  languageUrl,
  launchBrowser,
  nextFrame,
  openPage,
  plainText,
  root,
  setFields,
} from "./helpers.mjs";

const run = promisify(execFile);
const ivfitPath = process.env.SOLARCELL_IVFIT || path.join(root, "build/cli/ivfit");
const darkFile = path.join(root, "tests/app/measured/dark-diode.csv");
const litFile = path.join(root, "tests/web/fixtures/cell.csv");
// A noisy curve, whose profile likelihood intervals are not the linear ones.
const noisyFile = path.join(root, "docs/example-iv.csv");
const screenshots = process.env.SOLARCELL_SCREENSHOT_DIR;
// The input fields of the five fitted parameters, ivfit's JSON keys and --hold names.
const fitFields = [
  ["Edit1", "PhotocurrentDensity", "jph"],
  ["Edit3", "SaturationCurrentDensity", "j0"],
  ["Edit4", "ShuntResistance", "rsh"],
  ["Edit5", "SeriesResistance", "rs"],
  ["Edit6", "DiodeFactor", "n"],
];

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function ivfit(file, args) {
  const { stdout } = await run(ivfitPath, [file, ...args, "--format", "json"], { maxBuffer: 64 << 20 });
  return JSON.parse(stdout);
}

// The 95 % interval texts ("low … high") of ivfit's text output, in field order.
async function ivfitIntervalTexts(file, args) {
  const { stdout } = await run(ivfitPath, [file, ...args], { maxBuffer: 64 << 20 });
  return Array.from(stdout.matchAll(/\(([^()]* … [^()]*)\)/g), (match) => match[1]);
}

async function openFile(page, file) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), chooseChartMenuItem(page, "OpenMeasuredAction")]);
  await chooser.accept([file]);
  await page.waitForFunction((name) => window.solarcellTest.measured()?.name === name || document.getElementById("ErrorBox").open,
    { polling: 20, timeout: 10000 }, path.basename(file));
  await nextFrame(page);
}

const fieldValues = (page, ids) => page.evaluate((list) => list.map((id) => document.getElementById(id).value), ids);

// Opens the hold dialog, lets `inDialog` look and change it, then OK, and
// waits for the result window or a box.
async function fit(page, inDialog) {
  await chooseChartMenuItem(page, "FitAction");
  await page.waitForSelector("#FitHold[open]");
  await inDialog?.();
  await page.click("#FitOK");
  await page.waitForFunction(
    () => !window.solarcellTest.fitting() && (document.getElementById("FitResult").open || document.getElementById("ErrorBox").open),
    { polling: 20, timeout: 120000 },
  );
}

async function typeRange(page, from, to) {
  for (const [id, text] of [["FitVoltageFrom", from], ["FitVoltageTo", to]]) {
    await page.$eval(`#${id}`, (input) => { input.value = ""; });
    if (text) await page.type(`#${id}`, text);
  }
}

// The result window's lines, the table's cells apart by tabs.
const resultLines = (page) => page.$eval("#FitResultText", (box) => Array.from(box.children, (child) =>
  child.tagName === "TABLE"
    ? Array.from(child.rows, (row) => Array.from(row.cells, (cell) => cell.textContent).join("\t"))
    : [child.textContent]).flat());

describe("a dark curve", () => {
  let page;
  before(async () => {
    page = await openPage(browser);
  });
  after(async () => {
    await page?.close();
  });

  test("Jph held at 0, the logarithm's fit as ivfit's, the figures empty", async () => {
    await setFields(page, { 1: "12.5", 2: "1", 7: "300" });
    await openFile(page, darkFile);
    let held, caption;
    await fit(page, async () => {
      [held, caption] = await page.$eval("#FitHold0", (box) => [box.checked, box.parentElement.textContent]);
    });
    assert.equal(held, true);
    assert.match(caption, /= 0( |$)/);
    assert.equal(await page.$eval("#ErrorBox", (b) => b.open), false);
    const native = await ivfit(darkFile, ["--area", "1", "--temperature", "300", "--hold", "jph=0"]);
    assert.equal(native.objective, "log");
    assert.deepEqual(await fieldValues(page, fitFields.map(([id]) => id)), fitFields.map(([, key]) => native.parameters[key].text));
    assert.equal((await page.evaluate(() => window.solarcellTest.lastFit())).rmse, native.rmse);
    const lines = await resultLines(page);
    assert.ok(lines.includes("注: 暗電流の曲線なので、電流の対数の差を最小にしました"), lines.join("\n"));
    // Five figures, each with its three cells empty.
    const figures = lines.map((line) => line.split("\t")).filter((cells) => cells.length === 4 && cells[0] !== "");
    assert.equal(figures.length, 5);
    for (const cells of figures) assert.deepEqual(cells.slice(1), ["", "", ""]);
    if (screenshots) await page.screenshot({ path: path.join(screenshots, "page-dark.png") });
    await page.keyboard.press("Escape");

    // Freed, Jph is fitted, and stays free for the next fit.
    await fit(page, () => page.click("#FitHold0"));
    assert.equal(await page.$eval("#ErrorBox", (b) => b.open), false);
    await page.keyboard.press("Escape");
    await chooseChartMenuItem(page, "FitAction");
    await page.waitForSelector("#FitHold[open]");
    assert.equal(await page.$eval("#FitHold0", (box) => box.checked), false);
    await page.click("#FitCancel");
  });
});

describe("the voltage window", () => {
  let page;
  before(async () => {
    page = await openPage(browser);
  });
  after(async () => {
    await page?.close();
  });

  test("points outside are left out as ivfit --voltage-range does, and greyed in the residual plot", async () => {
    await setFields(page, { 2: "0.5", 7: "300" });
    await openFile(page, litFile);
    const all = (await page.evaluate(() => window.solarcellTest.measured())).voltages;
    await fit(page, async () => {
      for (let j = 0; j < 5; j++)
        if (await page.$eval(`#FitHold${j}`, (box) => box.checked)) await page.click(`#FitHold${j}`);
      await typeRange(page, "0", "0.5");
    });
    assert.equal(await page.$eval("#ErrorBox", (b) => b.open), false);
    const native = await ivfit(litFile, ["--area", "0.5", "--temperature", "300", "--voltage-range", "0:0.5"]);
    const texts = await fieldValues(page, fitFields.map(([id]) => id));
    assert.deepEqual(texts, fitFields.map(([, key]) => native.parameters[key].text));
    const fitResult = await page.evaluate(() => {
      const r = window.solarcellTest.lastFit();
      return { rmse: r.rmse, inside: r.residualX.length, x: Array.from(r.residualOutsideX), y: Array.from(r.residualOutsideY) };
    });
    assert.equal(fitResult.rmse, native.rmse);
    assert.equal(fitResult.inside, native.pointCount);
    const outside = all.length - native.pointCount;
    assert.ok(outside > 0 && native.pointCount > 6);
    assert.equal(fitResult.x.length, outside);
    for (const v of fitResult.x) assert.ok(v < 0 || v > 0.5, String(v));
    // The greyed residuals are those of the fitted texts on the whole file,
    // as ivfit gives them with every parameter held at its text (in mA).
    const whole = await ivfit(litFile, ["--area", "0.5", "--temperature", "300",
      ...fitFields.flatMap(([, , name], j) => ["--hold", `${name}=${texts[j]}`])]);
    fitResult.x.forEach((v, k) => {
      const index = all.indexOf(v);
      assert.ok(index >= 0);
      assert.ok(Object.is(fitResult.y[k], whole.residuals[index] * 1000), `${v}: ${fitResult.y[k]}`);
    });
    const lines = await resultLines(page);
    assert.ok(lines.includes(`電圧の範囲: 0 … 0.5 V (範囲外の ${outside} 点はフィットに使いません)`), lines.join("\n"));

    // Drawn: a circle at each point, the outside ones greyed: the darkest
    // pixel of their rings (off the zero line) is the grey's, where the
    // fitted points' rings are darker.
    const markers = await page.evaluate(() => window.solarcellTest.residualMarkers());
    assert.equal(markers.outside.length, 2 * outside);
    assert.equal(markers.inside.length, 2 * native.pointCount);
    const darkest = (centres) => page.evaluate((list, zero) => {
      const canvas = document.getElementById("ResidualPlot");
      const scale = canvas.width / canvas.clientWidth;
      const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
      const out = [];
      for (let k = 0; k < list.length; k += 2) {
        let value = 255;
        for (let a = 0; a < 64; a++) {
          const cx = list[k] + 2.5 * Math.cos(a * Math.PI / 32), cy = list[k + 1] + 2.5 * Math.sin(a * Math.PI / 32);
          if (Math.abs(cy - zero) < 2) continue;
          const px = Math.floor(cx * scale), py = Math.floor(cy * scale);
          if (px < 0 || py < 0 || px >= canvas.width || py >= canvas.height) continue;
          const i = 4 * (py * canvas.width + px);
          if (pixels.data[i] === pixels.data[i + 1] && pixels.data[i] === pixels.data[i + 2])
            value = Math.min(value, pixels.data[i]);
        }
        out.push(value);
      }
      return out;
    }, centres, markers.zero);
    const greyed = await darkest(markers.outside);
    const fitted = await darkest(markers.inside);
    const lightGrey = (v) => v >= 0xa0 && v < 0xf0;
    assert.ok(greyed.filter(lightGrey).length * 2 > greyed.length, JSON.stringify(greyed));
    assert.ok(fitted.filter((v) => v < 0xa0).length * 2 > fitted.length, JSON.stringify(fitted));
    if (screenshots) await page.screenshot({ path: path.join(screenshots, "page-range.png") });
    await page.keyboard.press("Escape");

    // Remembered for the next fit.
    await chooseChartMenuItem(page, "FitAction");
    await page.waitForSelector("#FitHold[open]");
    assert.deepEqual(await fieldValues(page, ["FitVoltageFrom", "FitVoltageTo"]), ["0", "0.5"]);
    await page.click("#FitCancel");
  });
});

describe("a voltage window that does not read", () => {
  const cases = [
    { lang: "ja", from: "0.1V", to: "", message: "電圧の下限: '0.1V' は電圧 [V] の数値ではありません" },
    { lang: "ja", from: "", to: "inf", message: "電圧の上限: 'inf' は電圧 [V] の数値ではありません" },
    { lang: "en", from: "", to: "abc", message: "Highest voltage: 'abc' is not a voltage [V]" },
    { lang: "en", from: "0.6", to: "0.1", message: "Lowest voltage: the lowest voltage is above the highest" },
  ];
  for (const c of cases)
    test(`${c.lang}: "${c.from}" … "${c.to}" gives a box naming the field, nothing changes`, async () => {
      const page = await openPage(browser, c.lang === "en" ? languageUrl("en") : undefined);
      try {
        await setFields(page, { 2: "0.5" });
        await openFile(page, litFile);
        const before = await fieldValues(page, fitFields.map(([id]) => id));
        await fit(page, () => typeRange(page, c.from, c.to));
        assert.equal(await page.$eval("#ErrorBox", (b) => b.open), true);
        const message = plainText((await boxContents(page, "ErrorBox")).message);
        assert.ok(message.includes(c.message), message);
        assert.deepEqual(await fieldValues(page, fitFields.map(([id]) => id)), before);
        assert.equal(await page.evaluate(() => window.solarcellTest.fitted()), false);
        if (screenshots && c.lang === "en" && c.from === "0.6")
          await page.screenshot({ path: path.join(screenshots, "page-bad-range.png") });
      } finally {
        await page.close();
      }
    });
});

// The hold dialog's 95 % intervals: linear unless profile likelihood is
// chosen; the fit's are ivfit's with --intervals, and the choice is kept.
describe("the 95 % intervals", () => {
  const cases = [
    { lang: "ja", profile: false, choice: "線形" },
    { lang: "en", profile: true, choice: "profile likelihood" },
  ];
  for (const c of cases)
    test(`${c.lang}: ${c.profile ? "profile likelihood chosen" : "the default"} gives ivfit's intervals`, async () => {
      const page = await openPage(browser, c.lang === "en" ? languageUrl("en") : undefined);
      try {
        await setFields(page, { 2: "1", 7: "300" });
        await openFile(page, noisyFile);
        let shown;
        await fit(page, async () => {
          shown = await page.$eval("#FitIntervals", (select) => [select.value, select.selectedOptions[0].textContent,
            document.querySelector('label[for="FitIntervals"]').textContent]);
          if (c.profile) await page.select("#FitIntervals", "profile");
        });
        // A first fit starts from linear intervals, named in the page's language.
        assert.deepEqual(shown, ["linear", c.lang === "en" ? "linear" : "線形",
          c.lang === "en" ? "95 % intervals:" : "95 % 区間:"]);
        assert.equal(await page.$eval("#ErrorBox", (b) => b.open), false);
        const args = ["--area", "1", "--temperature", "300", "--lang", c.lang];
        const chosen = c.profile ? [...args, "--intervals", "profile"] : args;
        const native = await ivfit(noisyFile, chosen);
        assert.equal(native.intervals, c.profile ? "profile" : "linear");
        assert.deepEqual(await fieldValues(page, fitFields.map(([id]) => id)), fitFields.map(([, key]) => native.parameters[key].text));
        const intervals = await ivfitIntervalTexts(noisyFile, chosen);
        assert.equal(intervals.length, 5);
        if (c.profile)
          assert.notDeepEqual(intervals, await ivfitIntervalTexts(noisyFile, args));
        const lines = await resultLines(page);
        for (const interval of intervals)
          assert.ok(lines.some((line) => line.includes(interval)), `${interval}\n${lines.join("\n")}`);
        await page.keyboard.press("Escape");

        // Kept for the next fit.
        await chooseChartMenuItem(page, "FitAction");
        await page.waitForSelector("#FitHold[open]");
        assert.deepEqual(await page.$eval("#FitIntervals", (select) => [select.value, select.selectedOptions[0].textContent]),
          [c.profile ? "profile" : "linear", c.choice]);
        await page.click("#FitCancel");
      } finally {
        await page.close();
      }
    });
});
