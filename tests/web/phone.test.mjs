// The page on a phone: one column below 600 CSS px of width, controls a
// finger can hit, one finger scrolling the page, two fingers zooming the
// chart and a long press for its menu, which then offers to undo the zoom.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { inputFields, launchBrowser, openPage, resultFields, start } from "./helpers.mjs";

const Phone = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1 };

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

function rects(page, ids) {
  return page.evaluate((list) => Object.fromEntries(list.map((id) => {
    const e = document.getElementById(id);
    const r = e.getBoundingClientRect();
    return [id, { left: r.left, top: r.top + scrollY, right: r.right, bottom: r.bottom + scrollY, height: r.height,
      fontSize: parseFloat(getComputedStyle(e).fontSize), visible: r.width > 0 && r.height > 0 }];
  })), ids);
}

// The page's CSS pixel of the chart's logical point (x, y), in the viewport.
function chartPoint(page, x, y) {
  return page.evaluate(([cx, cy]) => {
    const box = document.querySelector("#Chart1 canvas").getBoundingClientRect();
    return [box.left + cx * box.width / 561, box.top + cy * box.height / 425];
  }, [x, y]);
}

// Touch points as the device reports them: [type, [[x, y], …], pause in ms].
// One session per page: closing one ends the page's touch emulation.
async function touches(page, steps) {
  page.touchSession ??= await page.createCDPSession();
  const session = page.touchSession;
  for (const [type, points, pause = 30] of steps) {
    await session.send("Input.dispatchTouchEvent", { type, touchPoints: points.map(([x, y], id) => ({ x, y, id })) });
    await new Promise((resolve) => setTimeout(resolve, pause));
  }
}

const captions = ["Panel1", "Panel2", "Panel3", "Panel4", "Panel5", "Panel6", "Panel7"];
const units = ["Label1", "Label7", "Label8", "Label9", "Label10", null, "Label11"];
const resultCaptions = ["Panel8", "Panel11", "Panel12", "Panel13", "Panel14"];
const resultUnits = ["Label2", "Label3", "Label4", null, "Label5"];

// The one column on a phone (screen: its viewport): each field with its
// caption and unit on its row, 44 px high with 16 px text, START, the
// results and the chart at the screen's width, nothing wider.
async function assertOneColumn(page, screen) {
  const all = [...captions, ...resultCaptions, ...units, ...resultUnits].filter(Boolean);
  const r = await rects(page, [...inputFields, ...resultFields, "Button1", "Chart1", ...all]);
  const rows = [...inputFields.map((f, k) => [f, captions[k], units[k]]), ...resultFields.map((f, k) => [f, resultCaptions[k], resultUnits[k]])];
  for (const [field, caption, unit] of rows) {
    const middle = (r[field].top + r[field].bottom) / 2;
    for (const id of [caption, unit].filter(Boolean)) {
      assert.ok(r[id].visible && r[id].top <= middle && r[id].bottom >= middle, `${id} beside ${field}`);
      assert.ok(r[id].left >= 0 && r[id].right <= screen.width, `${id} on screen`);
      assert.ok(r[id].fontSize >= 16, `${id} text ${r[id].fontSize} px`);
    }
    assert.ok(r[caption].right <= r[field].left, `${caption} left of ${field}`);
    if (unit) assert.ok(r[field].right <= r[unit].left, `${unit} right of ${field}`);
    assert.ok(r[field].height >= 44, `${field} ${r[field].height} px high`);
    assert.ok(r[field].fontSize >= 16, `${field} text ${r[field].fontSize} px`);
    assert.ok(r[field].right <= screen.width, `${field} on screen`);
  }
  const order = [...inputFields, "Button1", ...resultFields, "Chart1"];
  for (let k = 1; k < order.length; k++) assert.ok(r[order[k - 1]].bottom <= r[order[k]].top, `${order[k - 1]} above ${order[k]}`);
  assert.ok(r.Button1.height >= 44 && r.Button1.fontSize >= 16);
  assert.equal(r.Chart1.left, 0);
  assert.equal(r.Chart1.right, screen.width);
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), screen.width);
}

describe("a 390 × 844 phone", () => {
  let page;
  before(async () => {
    page = await openPage(browser);
    await page.setViewport(Phone);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  });
  after(async () => page?.close());

  test("one column: each field with its caption and unit on its row, START, the results, the chart", async () => {
    await assertOneColumn(page, Phone);
  });

  test("one finger on the chart scrolls the page", async () => {
    await page.evaluate(() => scrollTo(0, 0));
    assert.equal(await page.$eval("#Chart1 canvas", (c) => getComputedStyle(c).touchAction), "pan-y");
    const [x, y] = await chartPoint(page, 280, 100);
    const up = (k) => ["touchMove", [[x, y - 20 * k]], 16];
    await touches(page, [["touchStart", [[x, y]]], ...[1, 2, 3, 4, 5, 6, 7, 8].map(up), ["touchEnd", [], 300]]);
    assert.ok((await page.evaluate(() => scrollY)) > 60, "scrolled");
    assert.equal(await page.$eval("#ChartMenu", (m) => m.hidden), true);
  });

  test("two fingers zoom the chart; a long press offers to undo the last zoom, after the six items", async () => {
    await start(page);
    await page.$eval("#Chart1", (e) => e.scrollIntoView());
    const ranges = () => page.evaluate(() => window.solarcellTest.chartRanges());
    const initial = await ranges();
    const centre = await chartPoint(page, 300, 200);
    const spread = (d) => [[centre[0] - d, centre[1]], [centre[0] + d, centre[1]]];
    const pinch = () => touches(page, [
      ["touchStart", [spread(40)[0]]],
      ["touchStart", spread(40)],
      ...[50, 60, 70, 80].map((d) => ["touchMove", spread(d)]),
      ["touchEnd", [spread(80)[0]]],
      ["touchEnd", []],
    ]);
    await pinch();
    const zoomed = await ranges();
    const ratio = (initial.xMax - initial.xMin) / (zoomed.xMax - zoomed.xMin);
    assert.ok(ratio > 1.7 && ratio < 2.3, `zoomed ${ratio}× (fingers twice as far apart)`);
    assert.ok(Math.abs((initial.yMax - initial.yMin) / (zoomed.yMax - zoomed.yMin) - ratio) < 1e-9, "both axes alike");
    assert.equal(await page.$eval("#ChartMenu", (m) => m.hidden), true, "no menu from a pinch");
    await pinch();
    assert.ok((await ranges()).xMax - (await ranges()).xMin < (zoomed.xMax - zoomed.xMin) / 1.7, "zoomed again");

    const undo = async () => {
      await touches(page, [["touchStart", [centre], 650], ["touchEnd", []]]);
      assert.equal(await page.$eval("#ChartMenu", (m) => m.hidden), false);
      await page.tap("#UndoZoomAction");
    };
    await touches(page, [["touchStart", [centre], 650], ["touchEnd", []]]);
    assert.equal(await page.$eval("#ChartMenu", (m) => m.hidden), false);
    const items = await page.$$eval("#ChartMenu [role^=menuitem]", (list) => list.map((e) => e.id));
    assert.deepEqual(items, ["ClearChartAction", "CompareRunsAction", "ShowPowerAction", "CopyImageAction",
      "SaveImageAction", "SaveDataAction", "UndoZoomAction", "OpenMeasuredAction", "FitAction", "CloseMeasuredAction",
      "ShowAllAction", "LanguageAction"]);
    assert.equal(await page.$eval("#UndoZoomAction", (e) => e.textContent), "ズームを元に戻す");
    const box = await page.$eval("#UndoZoomAction", (e) => e.getBoundingClientRect().height);
    assert.ok(box >= 44, `menu item ${box} px high`);
    await page.keyboard.press("Escape");
    await undo();
    assert.deepEqual(await ranges(), zoomed);
    await undo();
    assert.deepEqual(await ranges(), initial);
    await touches(page, [["touchStart", [centre], 650], ["touchEnd", []]]);
    assert.equal(await page.$eval("#UndoZoomAction", (e) => e.getAttribute("aria-disabled")), "true");
    await page.keyboard.press("Escape");
  });
});

// A phone on its side is low, not narrow: the same column, not the window
// scaled into 390 px of height (fields 29 × 14 px, text of 8.6 px).
const Landscape = { width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 1 };
describe("an 844 × 390 phone on its side", () => {
  let page;
  before(async () => {
    page = await openPage(browser);
    await page.setViewport(Landscape);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  });
  after(async () => page?.close());

  test("the same one column as upright, unscaled", async () => {
    assert.equal(await page.$eval("#Form1", (e) => getComputedStyle(e).transform), "none");
    await assertOneColumn(page, Landscape);
  });

  test("the menu's items and the hold dialog's controls are for a finger", async () => {
    await page.$eval("#Chart1", (e) => e.scrollIntoView());
    const [x, y] = await chartPoint(page, 300, 200);
    await touches(page, [["touchStart", [[x, y]], 650], ["touchEnd", []]]);
    assert.equal(await page.$eval("#ChartMenu", (m) => m.hidden), false);
    const items = await page.$$eval("#ChartMenu [role^=menuitem]", (list) => list.map((e) => [e.id, e.getBoundingClientRect().height]));
    for (const [id, height] of items) assert.ok(height >= 44, `${id} ${height} px high`);
    await page.keyboard.press("Escape");
    // A measured curve, so the fit's hold dialog opens.
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(["voltage_V,current_A\n0,-0.01\n0.1,-0.0099\n0.2,-0.0098\n0.3,-0.009\n0.4,-0.008\n0.5,-0.005\n0.6,0.001\n"],
        "iv.csv"));
      document.getElementById("Chart1").dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => window.solarcellTest.measured() !== null, { polling: 20 });
    // Escape gave the keyboard back to the first field, scrolling the page up.
    await page.$eval("#Chart1", (e) => e.scrollIntoView());
    const [x1, y1] = await chartPoint(page, 300, 200);
    await touches(page, [["touchStart", [[x1, y1]], 650], ["touchEnd", []]]);
    await page.tap("#FitAction");
    await page.waitForSelector("#FitHold[open]");
    // The buttons, the holds, the voltage window and the intervals' choice.
    const controls = await page.$$eval("#FitHold button, #FitHold .holds label, #FitHold .range input, #FitHold .range select",
      (list) => list.map((e) => [e.id || e.textContent, e.getBoundingClientRect().height, parseFloat(getComputedStyle(e).fontSize)]));
    assert.equal(controls.length, 10);
    for (const [id, height, font] of controls) {
      assert.ok(height >= 44, `${id} ${height} px high`);
      assert.ok(font >= 16, `${id} ${font} px text`);
    }
    await page.keyboard.press("Escape");
    assert.deepEqual(page.pageErrors, []);
  });
});

describe("wider screens", () => {
  test("600 px wide: the scaled window, without the touch item in a mouse's menu", async () => {
    const page = await openPage(browser);
    try {
      await page.setViewport({ width: 600, height: 800 });
      const form = await page.$eval("#Form1", (e) => [e.offsetWidth, e.offsetHeight, getComputedStyle(e).transform !== "none"]);
      assert.deepEqual(form, [886, 520, true]);
      const [x, y] = await chartPoint(page, 300, 200);
      await page.mouse.click(x, y, { button: "right" });
      const items = await page.$$eval("#ChartMenu [role^=menuitem]", (list) => list.map((e) => e.id));
      assert.equal(items.length, 11);
      assert.ok(!items.includes("UndoZoomAction"));
    } finally {
      await page.close();
    }
  });
});
