// START in the browser: figures, the red line, exact agreement with the
// native ivsweep, the error and math-error boxes, a cancelled long run, and
// hostile field texts.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import {
  bitsOf,
  boxContents,
  fieldOptions,
  fieldTexts,
  inputFields,
  ivsweepPath,
  launchBrowser,
  nativeDefaults,
  nativeSweep,
  openPage,
  plainText,
  resultFields,
  runCount,
  runsAsBits,
  setFields,
  start,
  startToEnd,
  initialFigures,
} from "./helpers.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

describe("START on the initial texts", () => {
  let page;
  before(async () => {
    page = await openPage(browser);
  });
  after(async () => page?.close());

  test("the fields start with the native program's initial texts and empty results", async () => {
    assert.deepEqual(await fieldTexts(page, inputFields), await nativeDefaults());
    assert.deepEqual(await fieldTexts(page, resultFields), ["", "", "", "", ""]);
  });

  test("writes the five figures and draws red only inside the plot rectangle", async () => {
    const state = await start(page);
    assert.deepEqual(state, { errorBox: false, mathErrorBox: false });
    assert.deepEqual(await fieldTexts(page, resultFields), initialFigures);
    // The curve is painted by the next frame.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));

    const pixels = await page.evaluate(() => {
      const canvas = document.querySelector("#Chart1 canvas");
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      const rect = window.solarcellTest.plotRect();
      const red = { inside: 0, outside: 0, minX: Infinity, maxX: -Infinity, minY: Infinity, maxY: -Infinity };
      for (let y = 0; y < canvas.height; y++) {
        for (let x = 0; x < canvas.width; x++) {
          const k = 4 * (y * canvas.width + x);
          if (!(data[k] >= 200 && data[k + 1] <= 80 && data[k + 2] <= 80 && data[k + 3] >= 200)) continue;
          const inside = x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
          if (!inside) {
            red.outside += 1;
            continue;
          }
          red.inside += 1;
          red.minX = Math.min(red.minX, x);
          red.maxX = Math.max(red.maxX, x);
          red.minY = Math.min(red.minY, y);
          red.maxY = Math.max(red.maxY, y);
        }
      }
      return { red, rect };
    });
    const { red, rect } = pixels;
    assert.equal(red.outside, 0, "red pixels outside the plot rectangle");
    assert.ok(red.inside > 200, `only ${red.inside} red pixels in the plot`);
    // The axes are fixed at -0.2…1 V and -15…5 mA: the sweep runs from -0.2 V
    // (the left edge) to 0.723 V, its current from -5 mA (halfway down) to
    // just above +5 mA (clipped at the top edge).
    const width = rect.right - rect.left;
    const height = rect.bottom - rect.top;
    const near = (actual, expected, what) =>
      assert.ok(Math.abs(actual - expected) <= 3, `${what}: ${actual}, expected about ${expected}`);
    near(red.minX, rect.left, "leftmost red pixel");
    near(red.maxX, rect.left + (width * 0.923) / 1.2, "rightmost red pixel");
    near(red.minY, rect.top, "highest red pixel");
    near(red.maxY, rect.top + height / 2, "lowest red pixel");
  });

  test("a second START adds the same points again and writes the same figures", async () => {
    await start(page);
    const runs = await runsAsBits(page);
    assert.equal(runs.length, 2);
    assert.deepEqual(runs[1], runs[0]);
    assert.equal(runs[0].voltages.length, 924);
    assert.deepEqual(await fieldTexts(page, resultFields), initialFigures);
  });

  test("no page error and no browser dialog", () => {
    assert.deepEqual(page.pageErrors, []);
    assert.deepEqual(page.browserDialogs, []);
  });
});

// Parameter sets whose runs the page must repeat bit for bit: ordinary and
// extreme values, no series resistance, undefined figures, faults after some
// points, math-error floods.
const exactCases = [
  { name: "initial texts", args: [] },
  { name: "no series resistance", args: ["--rs", "0"] },
  { name: "diode factor 2, to the voltage limit", args: ["--n", "2"] },
  { name: "350 K", args: ["--t", "350"] },
  { name: "area 2", args: ["--area", "2"] },
  { name: "large series resistance", args: ["--rs", "1000"] },
  { name: "no saturation current", args: ["--j0", "0"] },
  { name: "weak light", args: ["--jph", "0.01"] },
  { name: "negative series resistance", args: ["--rs", "-10"] },
  { name: "dark cell, undefined figures", args: ["--jph", "0"] },
  { name: "huge area", args: ["--area", "1e4"] },
  { name: "exponent limits", args: ["--rs", "0", "--t", "1", "--j0", "1e-320"] },
  { name: "fill factor fault after all points", args: ["--jph", "0.02", "--rs", "1000"] },
  { name: "math-error flood", args: ["--jph", "1e5"] },
  { name: "math errors at 10 K", args: ["--t", "10"] },
];

describe("points and figures equal the native ivsweep bit for bit", () => {
  let page;
  let defaults;
  before(async () => {
    page = await openPage(browser);
    defaults = await nativeDefaults();
  });
  after(async () => page?.close());

  for (const { name, args } of exactCases) {
    test(name, async () => {
      const texts = [...defaults];
      for (let k = 0; k < args.length; k += 2) texts[fieldOptions.indexOf(args[k])] = args[k + 1];
      await setFields(page, Object.fromEntries(texts.map((t, k) => [k + 1, t])));
      const native = await nativeSweep(args);
      const runsBefore = await runCount(page);
      const resultsBefore = await fieldTexts(page, resultFields);

      const state = await startToEnd(page);
      assert.equal(await runCount(page), runsBefore + 1);
      const run = (await runsAsBits(page)).at(-1);
      const points = native.points;
      assert.deepEqual(run.voltages, points.map(([v]) => bitsOf(v)), "voltages");
      assert.deepEqual(run.currents, points.map(([, i]) => bitsOf(i)), "currents");

      if (native.error) {
        assert.equal(run.figures, null);
        assert.ok(state.errorBox, "no error box");
        assert.equal(plainText((await boxContents(page, "ErrorBox")).message), `${native.error.message}.`);
        await page.click("#ErrorBox .ok");
        assert.deepEqual(await fieldTexts(page, resultFields), resultsBefore);
        return;
      }
      assert.ok(!state.errorBox, "unexpected error box");
      const order = ["OpenCircuitVoltage", "ShortCircuitCurrent", "MaximumPower", "FillFactor", "Efficiency"];
      assert.deepEqual(run.figures, order.map((f) => bitsOf(native.figures[f])), "figures");
      // An undefined figure reads "----".
      const texts5 = order.map((f) => native.texts[f] ?? "----");
      assert.deepEqual(run.figureTexts, texts5);
      assert.deepEqual(await fieldTexts(page, resultFields), texts5);
      // One math-error box per run, however many reports the run makes.
      assert.deepEqual(state.mathErrorTexts, native.mathErrors > 0 ? ["exp: OVERFLOW error"] : [],
        `${native.mathErrors} reports`);
    });
  }
});

describe("the math-error box", () => {
  test("comes up once in each run of a set that floods math errors", async () => {
    const page = await openPage(browser);
    try {
      await setFields(page, { 1: "1e5" });
      for (let k = 0; k < 2; k++) {
        const state = await startToEnd(page);
        assert.deepEqual(state.mathErrorTexts, ["exp: OVERFLOW error"], `run ${k + 1}`);
        assert.equal(state.errorBox, false);
      }
      const box = await boxContents(page, "MathErrorBox");
      assert.equal(box.role, "alertdialog");
      assert.ok(box.captioned, "the box's caption is not \"solarcell\"");
      assert.equal(box.okButton, "OK");
      // The run went on behind the box and wrote the native program's figures.
      const { texts } = await nativeSweep(["--jph", "1e5"]);
      assert.deepEqual(await fieldTexts(page, resultFields), Object.values(texts));
    } finally {
      await page.close();
    }
  });

  test("an error box due behind it comes up as OK closes it, with no moment without a box", async () => {
    const page = await openPage(browser);
    try {
      // This run reports a math error, then fails while that box is up.
      await setFields(page, { 5: "-10" });
      const state = await start(page);
      assert.equal(state.mathErrorBox, true);
      await page.waitForFunction(() => !window.solarcellTest.busy(), { timeout: 30000 });
      assert.equal(await page.evaluate(() => document.getElementById("ErrorBox").open), false);
      // Read in the same task as the click: no event may run in between.
      const after = await page.evaluate(() => {
        document.querySelector("#MathErrorBox .ok").click();
        const open = (id) => document.getElementById(id).open;
        return { math: open("MathErrorBox"), error: open("ErrorBox"), focus: document.activeElement?.closest("dialog")?.id };
      });
      assert.deepEqual(after, { math: false, error: true, focus: "ErrorBox" });
      const { error } = await nativeSweep(["--rs", "-10"]);
      assert.equal(plainText((await boxContents(page, "ErrorBox")).message), `${error.message}.`);
      await page.click("#ErrorBox .ok");
      // The stale close event of the first box must not close anything else.
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 50)));
      assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll("dialog[open]")].map((d) => d.id)), []);
      assert.equal(await page.evaluate(() => window.solarcellTest.boxesDue()), false);
    } finally {
      await page.close();
    }
  });
});

describe("the error box", () => {
  // The START command's failures, with the texts the user must see.
  const errorCases = [
    { name: "not a number", fields: { 3: "abc" }, text: "'abc' は浮動小数点数ではありません.", points: 0 },
    { name: "empty field", fields: { 1: "" }, text: "'' は浮動小数点数ではありません.", points: 0 },
    { name: "overflow before a later bad text", fields: { 2: "1e400", 3: "abc" }, text: "浮動小数点数のオーバーフロー.", points: 0 },
    { name: "zero diode factor", fields: { 6: "0" }, text: "0 による浮動小数点数除算.", points: 0 },
    { name: "zero temperature", fields: { 7: "0" }, text: "0 による浮動小数点数除算.", points: 0 },
    { name: "zero shunt resistance", fields: { 4: "0" }, text: "0 による浮動小数点数除算.", points: 0 },
    { name: "fill factor of a run without power", fields: { 1: "0.02", 5: "1000" }, text: "不正な浮動小数点数演算命令.", points: 1201 },
    { name: "comma where the separator is a point", fields: { 2: "0,5" }, text: "'0,5' は浮動小数点数ではありません.", points: 0 },
  ];
  let page;
  let defaults;
  before(async () => {
    page = await openPage(browser);
    defaults = await nativeDefaults();
    // A successful run first: its figures must survive every failure.
    await start(page);
  });
  after(async () => page?.close());

  for (const { name, fields, text, points } of errorCases) {
    test(name, async () => {
      await setFields(page, Object.fromEntries(defaults.map((t, k) => [k + 1, t])));
      await setFields(page, fields);
      const pointsBefore = (await runsAsBits(page)).reduce((n, r) => n + r.voltages.length, 0);
      const state = await start(page);
      assert.deepEqual(state, { errorBox: true, mathErrorBox: false });
      const box = await boxContents(page, "ErrorBox");
      assert.equal(box.role, "alertdialog");
      assert.ok(box.captioned, "the box's caption is not \"solarcell\"");
      assert.equal(box.okButton, "OK");
      assert.equal(plainText(box.message), text);
      // The message sits in a modal box: the page behind it takes no clicks.
      assert.ok(await page.$eval("#ErrorBox", (d) => d.matches(":modal")));

      await page.click("#ErrorBox .ok");
      assert.equal(await page.$eval("#ErrorBox", (d) => d.open), false);
      const pointsAfter = (await runsAsBits(page)).reduce((n, r) => n + r.voltages.length, 0);
      assert.equal(pointsAfter - pointsBefore, points);
      assert.deepEqual(await fieldTexts(page, resultFields), initialFigures);
    });
  }
});

// The elements that could load or run something, by their source.
function loadingElements(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll("img, svg, script, iframe, object, embed")].map(
      (e) => `${e.tagName} ${e.getAttribute("src") ?? ""}`,
    ),
  );
}

describe("hostile field texts", () => {
  const payloads = [
    "<img src=x onerror=alert(1)>",
    "<script>alert(1)</script>",
    "\"><svg onload=alert(1)>",
    "javascript:alert(1)",
  ];
  let page;
  const requests = [];
  before(async () => {
    page = await openPage(browser);
    page.on("request", (request) => requests.push(request.url()));
  });
  after(async () => page?.close());

  for (const payload of payloads) {
    test(`${payload} is quoted as text and runs nothing`, async () => {
      const elementsBefore = await page.evaluate(() => document.getElementsByTagName("*").length);
      const loadingBefore = await loadingElements(page);
      await setFields(page, { 1: payload });
      const state = await start(page);
      assert.equal(state.errorBox, true);
      const box = await boxContents(page, "ErrorBox");
      assert.equal(box.messageElements, 0, "the message holds elements");
      assert.equal(plainText(box.message), `'${payload}' は浮動小数点数ではありません.`);
      await page.click("#ErrorBox .ok");
      // Give an injected handler the time to fire.
      await new Promise((resolve) => setTimeout(resolve, 200));
      assert.equal(await page.evaluate(() => document.getElementsByTagName("*").length), elementsBefore);
      // No injected image, svg or script: the page's own ones alone.
      assert.deepEqual(await loadingElements(page), loadingBefore);
      assert.deepEqual(page.browserDialogs, []);
      assert.deepEqual(page.pageErrors, []);
      assert.deepEqual(requests.filter((url) => /\/x$/.test(url)), []);
    });
  }
});

describe("a long run", () => {
  // A scan that takes minutes: its points come slowly after the first ones.
  const longRun = { 3: "1e-235", 4: "-1e9", 5: "1e-9", 6: "0.0021" };
  let page;
  before(async () => {
    page = await openPage(browser);
    await start(page);
  });
  after(async () => page?.close());

  test("shows the progress box; Cancel keeps the points and shows no box", async () => {
    await setFields(page, longRun);
    const runsBefore = await runCount(page);
    const clicked = Date.now();
    await page.click("#Button1");
    await page.waitForSelector("#RunProgressBox[open]", { timeout: 10000 });
    const shownAfter = Date.now() - clicked;
    assert.ok(shownAfter >= 250, `progress box after ${shownAfter} ms`);
    await page.waitForFunction(
      () => /^点の数: [1-9]/.test(document.getElementById("PointsLabel").textContent),
      { timeout: 10000 },
    );
    assert.match(await page.$eval("#VoltageLabel", (e) => e.textContent), /^電圧: -?\d+\.\d{4} V$/);
    assert.equal(await page.$eval("#CancelButton", (e) => e.textContent), "キャンセル");

    await page.click("#CancelButton");
    await page.waitForFunction(() => !window.solarcellTest.busy(), { timeout: 10000 });
    // Let a stray message of the stopped run arrive, if there were one.
    await new Promise((resolve) => setTimeout(resolve, 300));
    for (const id of ["RunProgressBox", "ErrorBox", "MathErrorBox"]) {
      assert.equal(await page.$eval(`#${id}`, (d) => d.open), false, `${id} open`);
    }
    assert.deepEqual(await fieldTexts(page, resultFields), initialFigures);
    const runs = await runsAsBits(page);
    assert.equal(runs.length, runsBefore + 1);
    const kept = runs.at(-1);
    assert.equal(kept.figures, null);
    assert.ok(kept.voltages.length > 0 && kept.voltages.length < 1201, `${kept.voltages.length} points kept`);

    // The kept points are the native run's first points, bit for bit.
    const native = await interruptedNativeSweep(Object.entries(longRun), kept.voltages.length);
    assert.deepEqual(kept.voltages, native.slice(0, kept.voltages.length).map(([v]) => bitsOf(v)));
    assert.deepEqual(kept.currents, native.slice(0, kept.voltages.length).map(([, i]) => bitsOf(i)));

    // The page goes on working.
    await setFields(page, { 3: "1e-13", 4: "50", 5: "10", 6: "1" });
    assert.deepEqual(await start(page), { errorBox: false, mathErrorBox: false });
    assert.deepEqual(await fieldTexts(page, resultFields), initialFigures);
  });
});

// Runs the native ivsweep until it has printed at least `count` points (or
// for a few seconds), then interrupts it: it prints the points so far.
async function interruptedNativeSweep(fields, count) {
  const args = fields.flatMap(([field, text]) => [fieldOptions[field - 1], text]);
  const child = spawn(ivsweepPath, [...args, "--decimal-separator", ".", "--format", "json"]);
  let out = "";
  child.stdout.on("data", (chunk) => (out += chunk));
  const ended = new Promise((resolve) => child.on("close", resolve));
  // The JSON's points are printed only at the end: wait long enough for the
  // native run (much faster than the page's) to pass the page's points.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  child.kill("SIGINT");
  await ended;
  const points = JSON.parse(out).points;
  assert.ok(points.length >= count, `native run interrupted at ${points.length} points`);
  return points;
}
