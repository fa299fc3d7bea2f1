// The page's window itself: where its controls lie, focus and keys, the
// chart's zoom and pan, its menu, and the order of the boxes.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, readFile, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  boxContents,
  chartPoint,
  fieldTexts,
  initialFigures,
  inputFields,
  launchBrowser,
  nextFrame,
  openPage,
  plainText,
  resultFields,
  runCount,
  setFields,
  siteUrl,
  start,
} from "./helpers.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Every control in creation order with its rectangle in the window's client
// area: left, top, width, height (a label's width follows its font: null).
const layout = [
  ["Panel10", 720, 8, 129, 329],
  ["Label2", 808, 56, null, 12],
  ["Label3", 808, 120, null, 12],
  ["Label4", 808, 184, null, 12],
  ["Label5", 808, 312, null, 12],
  ["Panel11", 736, 80, 97, 25],
  ["Panel12", 736, 144, 97, 25],
  ["Panel13", 736, 208, 97, 25],
  ["Panel14", 736, 272, 97, 25],
  ["Panel9", 16, 8, 129, 457],
  ["Label1", 80, 56, null, 12],
  ["Label7", 80, 120, null, 12],
  ["Label8", 80, 184, null, 12],
  ["Label9", 80, 248, null, 12],
  ["Label10", 80, 312, null, 12],
  ["Label11", 80, 440, null, 12],
  ["Edit1", 32, 48, 41, 20],
  ["Edit2", 32, 112, 41, 20],
  ["Edit3", 32, 176, 41, 20],
  ["Edit4", 32, 240, 41, 20],
  ["Edit5", 32, 304, 41, 20],
  ["Edit6", 32, 368, 41, 20],
  ["Edit7", 32, 432, 41, 20],
  ["Button1", 152, 440, 561, 25],
  ["Chart1", 152, 8, 561, 425],
  ["Edit8", 736, 48, 65, 20],
  ["Edit9", 736, 112, 65, 20],
  ["Edit10", 736, 176, 65, 20],
  ["Edit11", 736, 240, 65, 20],
  ["Edit12", 736, 304, 65, 20],
  ["Panel1", 32, 16, 97, 25],
  ["Panel2", 32, 80, 97, 25],
  ["Panel3", 32, 144, 97, 25],
  ["Panel4", 32, 208, 97, 25],
  ["Panel5", 32, 272, 97, 25],
  ["Panel6", 32, 336, 97, 25],
  ["Panel7", 32, 400, 97, 25],
  ["Panel8", 736, 16, 97, 25],
];

const captions = {
  Panel1: "光電流密度", Panel2: "太陽電池表面積", Panel3: "逆飽和電流密度", Panel4: "Rsh", Panel5: "Ｒｓ",
  Panel6: "ダイオード因子", Panel7: "絶対温度", Panel8: "Ｖｏｃ", Panel11: "Ｉｓｃ", Panel12: "Ｐｍａｘ",
  Panel13: "Ｆ．Ｆ．", Panel14: "変換効率", Label1: "mＡ/ｃｍ2", Label7: "ｃｍ2", Label8: "Ａ/ｃｍ2",
  Label9: "ｋΩ", Label10: "Ω", Label11: "Ｋ", Label2: "Ｖ", Label3: "ｍＡ", Label4: "ｍＷ", Label5: "％",
  Button1: "START", Panel9: "", Panel10: "",
};

const tabOrder = [...inputFields, "Button1", "Chart1", ...resultFields];

// Rectangles of the given elements in the client area's unscaled pixels.
function clientRects(page, ids) {
  return page.evaluate((list) => {
    const client = document.getElementById("ClientArea").getBoundingClientRect();
    const scale = client.width / 870;
    return list.map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      const round = (x) => Math.round(x / scale * 100) / 100;
      return [id, round(r.left - client.left), round(r.top - client.top), round(r.width), round(r.height)];
    });
  }, ids);
}

async function drag(page, button, from, to, steps = 4) {
  const [x0, y0] = await chartPoint(page, ...from);
  const [x1, y1] = await chartPoint(page, ...to);
  await page.mouse.move(x0, y0);
  await page.mouse.down({ button });
  await page.mouse.move(x1, y1, { steps });
  await page.mouse.up({ button });
}

function ranges(page) {
  return page.evaluate(() => window.solarcellTest.chartRanges());
}

function plotRect(page) {
  return page.evaluate(() => window.solarcellTest.plotRect());
}

const initialRanges = { xMin: -0.2, xMax: 1, yMin: -0.015, yMax: 0.005 };

// Counts the canvas pixels of a colour (0xRRGGBB, within a few levels)
// inside the rectangle {left, top, right, bottom} (chart pixels, inclusive).
function countColour(page, rgb, rect) {
  return page.evaluate(({ rgb, rect }) => {
    const canvas = document.querySelector("#Chart1 canvas");
    const scale = canvas.width / 561;
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const want = [(rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255];
    let count = 0;
    for (let y = Math.round(rect.top * scale); y <= Math.round(rect.bottom * scale); y++) {
      for (let x = Math.round(rect.left * scale); x <= Math.round(rect.right * scale); x++) {
        const k = 4 * (y * canvas.width + x);
        if (Math.abs(data[k] - want[0]) <= 8 && Math.abs(data[k + 1] - want[1]) <= 8 && Math.abs(data[k + 2] - want[2]) <= 8)
          count += 1;
      }
    }
    return count;
  }, { rgb, rect });
}

function activeId(page) {
  return page.evaluate(() => document.activeElement && document.activeElement.id);
}

function selection(page) {
  return page.evaluate(() => {
    const e = document.activeElement;
    return { id: e.id, start: e.selectionStart, end: e.selectionEnd, length: e.value.length };
  });
}

async function chord(page, keys) {
  const parts = keys.split("+");
  const key = parts.pop();
  for (const modifier of parts) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  for (const modifier of parts.reverse()) await page.keyboard.up(modifier);
}

describe("the window", () => {
  let page;
  before(async () => {
    page = await openPage(browser);
  });
  after(async () => page?.close());

  test("every control lies at its designed place, in creation order", async () => {
    const rects = await clientRects(page, layout.map(([id]) => id));
    for (let k = 0; k < layout.length; k++) {
      const [id, left, top, width, height] = layout[k];
      const [, l, t, w, h] = rects[k];
      assert.deepEqual([l, t, width === null ? null : w, h], [left, top, width, height], id);
    }
    const order = await page.$$eval("#ClientArea > *", (elements) => elements.map((e) => e.id));
    assert.deepEqual(order, layout.map(([id]) => id));
  });

  test("the captions are the window's own", async () => {
    const texts = await page.evaluate((ids) => ids.map((id) => document.getElementById(id).textContent), Object.keys(captions));
    assert.deepEqual(texts, Object.values(captions));
    assert.equal(await page.title(), "solarcell");
    assert.equal(await page.$eval(".titlebar", (e) => e.textContent.trim()), "");
  });

  test("a unit label is as wide as its caption in the window's font", async () => {
    const widths = await page.evaluate(() =>
      ["Label1", "Label8", "Label10", "Label11"].map((id) => document.getElementById(id).getBoundingClientRect().width));
    // "mＡ/ｃｍ2" is the longest caption, "Ω" one of the shortest.
    assert.ok(widths[0] > widths[1] && widths[1] > widths[2], `widths ${widths}`);
    for (const w of widths) assert.ok(w >= 6 && w <= 60, `label width ${w}`);
  });

  test("the fields and frames overlap as stacked: fields above the frames, unit labels above theirs", async () => {
    const hits = await page.evaluate(() => {
      const hit = (id, dx, dy) => {
        const r = document.getElementById(id).getBoundingClientRect();
        const e = document.elementFromPoint(r.left + dx, r.top + dy);
        return e && e.id;
      };
      return [hit("Edit1", 20, 10), hit("Label1", 2, 6), hit("Panel1", 48, 12), hit("Panel11", 48, 12), hit("Edit8", 30, 10)];
    });
    assert.deepEqual(hits, ["Edit1", "Label1", "Panel1", "Panel11", "Edit8"]);
  });

  test("the fields take any text length, without spelling or autofill help", async () => {
    const attributes = await page.evaluate((ids) => ids.map((id) => {
      const e = document.getElementById(id);
      return [e.type, e.getAttribute("autocomplete"), e.getAttribute("spellcheck"), e.maxLength];
    }), [...inputFields, ...resultFields]);
    for (const a of attributes) assert.deepEqual(a, ["text", "off", "false", -1]);
  });
});

describe("the window scales to the viewport", () => {
  // Viewport, device pixel ratio, and the expected scale of the window.
  const cases = [
    { width: 1280, height: 1024, ratio: 1, scale: 1 },
    { width: 1280, height: 1024, ratio: 2, scale: 1 },
    { width: 640, height: 480, ratio: 1, scale: (640 - 16) / 886 },
    { width: 900, height: 400, ratio: 1.5, scale: (400 - 16) / 520 },
  ];
  for (const c of cases) {
    test(`${c.width}×${c.height} at ${c.ratio}×: whole, in proportion, with a sharp chart`, async () => {
      const page = await browser.newPage();
      try {
        await page.setViewport({ width: c.width, height: c.height, deviceScaleFactor: c.ratio });
        await page.goto(siteUrl);
        await page.evaluate(() => window.solarcellTest.ready);
        const got = await page.evaluate(() => {
          const r = document.getElementById("Form1").getBoundingClientRect();
          const canvas = document.querySelector("#Chart1 canvas");
          return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height,
            backing: [canvas.width, canvas.height] };
        });
        assert.ok(Math.abs(got.width - 886 * c.scale) < 0.5, `width ${got.width}`);
        assert.ok(Math.abs(got.height - 520 * c.scale) < 0.5, `height ${got.height}`);
        assert.ok(got.left >= 0 && got.top >= 0 && got.right <= c.width && got.bottom <= c.height, JSON.stringify(got));
        // One canvas pixel per device pixel of the chart as shown.
        assert.deepEqual(got.backing, [Math.round(561 * c.scale * c.ratio), Math.round(425 * c.scale * c.ratio)]);
      } finally {
        await page.close();
      }
    });
  }
});

describe("focus and keys", () => {
  let page;
  before(async () => {
    page = await openPage(browser);
  });
  after(async () => page?.close());

  test("the first field has the focus with its whole text selected", async () => {
    assert.deepEqual(await selection(page), { id: "Edit1", start: 0, end: 2, length: 2 });
  });

  // Unlike the desktop window, Tab does not go round: it leaves the page
  // after the last field (a11y.test.mjs).
  test("Tab goes through the fields, START and the chart, Shift+Tab back, each field selected as it comes", async () => {
    await page.focus("#Edit1");
    const forward = [];
    for (let k = 1; k < tabOrder.length; k++) {
      await page.keyboard.press("Tab");
      const id = await activeId(page);
      forward.push(id);
      if (id === "Button1" || id === "Chart1") continue;
      const s = await selection(page);
      assert.deepEqual([s.start, s.end], [0, s.length], `${s.id} selected`);
    }
    assert.deepEqual(forward, tabOrder.slice(1));
    const backward = [];
    for (let k = 1; k < tabOrder.length; k++) {
      await chord(page, "Shift+Tab");
      backward.push(await activeId(page));
    }
    assert.deepEqual(backward, [...tabOrder].reverse().slice(1));
  });

  test("a click in a field puts the caret there instead of selecting", async () => {
    await page.focus("#Edit1");
    const box = await page.$eval("#Edit3", (e) => { const r = e.getBoundingClientRect(); return [r.right - 3, r.top + 10]; });
    await page.mouse.click(box[0], box[1]);
    const s = await selection(page);
    assert.equal(s.id, "Edit3");
    assert.equal(s.start, s.end);
  });

  test("Enter in any field starts nothing", async () => {
    for (const id of [...inputFields, ...resultFields]) {
      await page.focus(`#${id}`);
      await page.keyboard.press("Enter");
    }
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await runCount(page), 0);
    assert.deepEqual(await fieldTexts(page, resultFields), ["", "", "", "", ""]);
  });

  for (const key of ["Space", "Enter"]) {
    test(`${key} on the focused START button starts a run`, async () => {
      const before = await runCount(page);
      await page.focus("#Button1");
      await page.keyboard.press(key);
      await page.waitForFunction((n) => window.solarcellTest.runs().length > n && !window.solarcellTest.busy(), {}, before);
      assert.deepEqual(await fieldTexts(page, resultFields), initialFigures);
    });
  }

  test("START while a run is busy starts no second run", async () => {
    // Counts the runs the page hands to its worker.
    await page.evaluate(() => {
      window.runsPosted = 0;
      const post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function (message, ...rest) {
        if (message && message.type === "run") window.runsPosted += 1;
        return post.call(this, message, ...rest);
      };
    });
    const before = await runCount(page);
    await page.evaluate(() => {
      const button = document.getElementById("Button1");
      button.click();
      button.click();
      button.click();
    });
    await page.waitForFunction(() => !window.solarcellTest.busy());
    assert.equal(await page.evaluate(() => window.runsPosted), 1);
    assert.equal(await runCount(page), before + 1);
  });
});

describe("the chart's zoom and pan", () => {
  let page;
  let plot;
  before(async () => {
    page = await openPage(browser);
    await start(page);
    plot = await plotRect(page);
  });
  after(async () => page?.close());

  const valueAt = (px, min, max, atMin, atMax) => min + (px - atMin) * (max - min) / (atMax - atMin);
  const close = (actual, expected, what) =>
    assert.ok(Math.abs(actual - expected) <= Math.abs(expected) * 1e-9 + 1e-15, `${what}: ${actual}, expected ${expected}`);

  test("a left drag from top-left to bottom-right zooms to its rectangle", async () => {
    const from = [plot.left + 100, plot.top + 50], to = [plot.left + 300, plot.top + 250];
    await drag(page, "left", from, to);
    const r = await ranges(page);
    const i = initialRanges;
    close(r.xMin, valueAt(from[0], i.xMin, i.xMax, plot.left, plot.right), "xMin");
    close(r.xMax, valueAt(to[0], i.xMin, i.xMax, plot.left, plot.right), "xMax");
    close(r.yMax, valueAt(from[1], i.yMin, i.yMax, plot.bottom, plot.top), "yMax");
    close(r.yMin, valueAt(to[1], i.yMin, i.yMax, plot.bottom, plot.top), "yMin");
  });

  test("a START keeps the zoomed ranges", async () => {
    const zoomed = await ranges(page);
    await start(page);
    assert.deepEqual(await ranges(page), zoomed);
  });

  test("drags that are too small or start outside the plot change nothing", async () => {
    const zoomed = await ranges(page);
    // [from, to] in chart pixels relative to the plot's top-left corner.
    const cases = [
      [[100, 100], [116, 200]],
      [[100, 100], [200, 116]],
      [[100, 100], [84, 84]],
      [[100, -20], [300, 200]],
    ];
    for (const [from, to] of cases) {
      await drag(page, "left", [plot.left + from[0], plot.top + from[1]], [plot.left + to[0], plot.top + to[1]]);
      assert.deepEqual(await ranges(page), zoomed, `${from} → ${to}`);
    }
  });

  test("a right drag pans: the values under the pointer follow it", async () => {
    const before = await ranges(page);
    const dx = 40, dy = -30;
    await drag(page, "right", [plot.left + 200, plot.top + 200], [plot.left + 200 + dx, plot.top + 200 + dy]);
    const after = await ranges(page);
    const xPerPixel = (before.xMax - before.xMin) / (plot.right - plot.left);
    const yPerPixel = (before.yMax - before.yMin) / (plot.bottom - plot.top);
    close(after.xMin, before.xMin - dx * xPerPixel, "xMin");
    close(after.xMax, before.xMax - dx * xPerPixel, "xMax");
    close(after.yMin, before.yMin + dy * yPerPixel, "yMin");
    close(after.yMax, before.yMax + dy * yPerPixel, "yMax");
    assert.equal(await page.$eval("#ChartMenu", (m) => m.hidden), true, "a drag opens no menu");
  });

  test("a left drag in any other direction undoes zoom and pan", async () => {
    await drag(page, "left", [plot.left + 300, plot.top + 300], [plot.left + 100, plot.top + 100]);
    assert.deepEqual(await ranges(page), initialRanges);
  });

  test("the zoom rectangle is drawn while the button is down", async () => {
    const [x0, y0] = await chartPoint(page, plot.left + 50, plot.top + 40);
    const [x1, y1] = await chartPoint(page, plot.left + 250, plot.top + 200);
    const edge = { left: plot.left + 60, right: plot.left + 240, top: plot.top + 200, bottom: plot.top + 200 };
    const blackBefore = await countColour(page, 0x000000, edge);
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    await page.mouse.move(x1, y1, { steps: 3 });
    await nextFrame(page);
    const blackDuring = await countColour(page, 0x000000, edge);
    await page.mouse.move(x0 - 10, y0 - 10);
    await page.mouse.up();
    // Dotted: one pixel in three along the rectangle's bottom edge.
    assert.equal(blackBefore, 0);
    assert.ok(blackDuring >= 50 && blackDuring <= 70, `${blackDuring} black pixels on the rectangle's edge`);
  });
});

describe("the chart's menu", () => {
  let page;
  let plot;
  let downloads;
  before(async () => {
    page = await openPage(browser);
    downloads = await mkdtemp(path.join(tmpdir(), "solarcell-downloads-"));
    const session = await page.createCDPSession();
    await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    plot = await plotRect(page);
  });
  after(async () => {
    await page?.close();
    if (downloads) await rm(downloads, { recursive: true, force: true });
  });

  async function openMenu() {
    const [x, y] = await chartPoint(page, plot.left + 150, plot.top + 150);
    await page.mouse.click(x, y, { button: "right" });
    await page.waitForSelector("#ChartMenu:not([hidden])");
  }

  async function choose(id) {
    await openMenu();
    await page.click(`#${id}`);
    await nextFrame(page);
  }

  async function downloaded(name) {
    const file = path.join(downloads, name);
    for (let k = 0; k < 100; k++) {
      const names = await readdir(downloads);
      if (names.includes(name)) return readFile(file);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error(`${name} was not downloaded`);
  }

  test("a right click opens it with its eleven items, the language last after a separator; Escape closes it", async () => {
    await openMenu();
    const items = await page.$$eval("#ChartMenu [role^=menuitem]", (list) => list.map((e) => [e.id, e.textContent]));
    assert.deepEqual(items, [
      ["ClearChartAction", "グラフを消去"],
      ["CompareRunsAction", "実行ごとに別の曲線"],
      ["ShowPowerAction", "出力電力を表示"],
      ["CopyImageAction", "画像をコピー"],
      ["SaveImageAction", "画像を保存..."],
      ["SaveDataAction", "データを保存..."],
      ["OpenMeasuredAction", "測定データを開く..."],
      ["FitAction", "フィット"],
      ["CloseMeasuredAction", "測定データを閉じる"],
      ["ShowAllAction", "全体を表示"],
      ["LanguageAction", "English で表示"],
    ]);
    assert.equal(await page.$eval("#LanguageAction", (e) => e.previousElementSibling.getAttribute("role")), "separator");
    // Nothing to save before the first run.
    assert.equal(await page.$eval("#SaveDataAction", (e) => e.getAttribute("aria-disabled")), "true");
    await page.keyboard.press("Escape");
    assert.equal(await page.$eval("#ChartMenu", (m) => m.hidden), true);
  });

  test("Shift+F10 on the focused chart opens it; the arrow keys and Enter choose", async () => {
    await page.focus("#Chart1");
    await chord(page, "Shift+F10");
    await page.waitForSelector("#ChartMenu:not([hidden])");
    assert.equal(await activeId(page), "ClearChartAction");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    assert.equal(await page.$eval("#ChartMenu", (m) => m.hidden), true);
    assert.equal(await page.$eval("#ShowPowerAction", (e) => e.getAttribute("aria-checked")), "true");
    // Back off for the tests below.
    await choose("ShowPowerAction");
    assert.equal(await page.$eval("#ShowPowerAction", (e) => e.getAttribute("aria-checked")), "false");
  });

  test("compare mode draws each run in its own colour with a legend", async () => {
    await start(page);
    await setFields(page, { 6: "2" });
    await start(page);
    const red = 0xff0000, blue = 0x0072b2;
    const inPlot = { left: plot.left + 1, top: plot.top + 1, right: plot.right - 1, bottom: plot.bottom - 1 };
    assert.equal(await countColour(page, blue, inPlot), 0, "one red series before");
    await choose("CompareRunsAction");
    const redPixels = await countColour(page, red, inPlot);
    const bluePixels = await countColour(page, blue, inPlot);
    assert.ok(redPixels > 200 && bluePixels > 200, `red ${redPixels}, blue ${bluePixels}`);
    await choose("CompareRunsAction");
    assert.equal(await countColour(page, blue, inPlot), 0, "merged into red again");
  });

  test("the power curves bring a right axis, which narrows the plot", async () => {
    const before = await plotRect(page);
    await choose("ShowPowerAction");
    const withPower = await plotRect(page);
    assert.equal(withPower.left, before.left);
    assert.ok(withPower.right < before.right - 20, `plot right ${before.right} → ${withPower.right}`);
    // The axis line along the plot's right edge, in black, its full height
    // but where a power curve leaves the plot across it.
    const axis = await countColour(page, 0x000000, { left: withPower.right, right: withPower.right, top: withPower.top, bottom: withPower.bottom });
    const height = withPower.bottom - withPower.top + 1;
    assert.ok(axis >= height - 2 && axis <= height, `${axis} of ${height} axis pixels black`);
    await choose("ShowPowerAction");
    assert.deepEqual(await plotRect(page), before);
  });

  test("six runs with one maximum power: six texts, none over another or over the marker", async () => {
    await choose("ClearChartAction");
    await choose("CompareRunsAction");
    await choose("ShowPowerAction");
    // The initial texts, whose maximum power point lies inside the plot.
    await setFields(page, { 1: "10", 2: "0.5", 3: "1e-13", 4: "50", 5: "10", 6: "1", 7: "300" });
    for (let k = 0; k < 6; k++)
      await start(page);
    await nextFrame(page);
    const plot = await plotRect(page); // narrowed by the power axis
    const labels = await page.evaluate(() => window.solarcellTest.markerLabels());
    assert.equal(labels.length, 6);
    const colours = new Set();
    const overlap = (a, b) => a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;
    labels.forEach((a, k) => {
      assert.deepEqual(a.marker, labels[0].marker);
      assert.ok(a.left > plot.left && a.left + a.width < plot.right && a.top > plot.top && a.top + a.height < plot.bottom, JSON.stringify(a));
      assert.ok(!overlap(a, { left: a.marker[0] - 3, top: a.marker[1] - 3, width: 7, height: 7 }), `text ${k} over the marker`);
      labels.slice(0, k).forEach((b, j) => assert.ok(!overlap(a, b), `texts ${j} and ${k}`));
      colours.add(a.colour);
    });
    assert.equal(colours.size, 6);
    // Back to one red curve without power for the tests below.
    await choose("ShowPowerAction");
    await choose("CompareRunsAction");
  });

  test("save data downloads every run as solarcell.csv", async () => {
    await choose("SaveDataAction");
    const bytes = await downloaded("solarcell.csv");
    // The byte-order mark, once, then the first run's comment lines: "#",
    // then the text as one quoted field under an ASCII key.
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
    const text = bytes.toString("utf8");
    assert.equal(text.indexOf("\ufeff", 1), -1);
    assert.ok(text.startsWith('\ufeff#,"run: 1"\n#,"Jph (光電流密度, mA/cm2): '), text.slice(0, 80));
    assert.match(text, /^#,"Voc \(Ｖｏｃ, V\): [0-9.]+"$/m);
    const runs = await page.evaluate(() => window.solarcellTest.runs());
    const rows = text.split("\n").filter((line) => /^-?[0-9]/.test(line));
    assert.equal(rows.length, runs.reduce((n, r) => n + r.voltages.length, 0));
    assert.equal(text.split("voltage_V,current_A").length - 1, runs.length);
    // The first row is the first run's first point, exactly.
    const [v, i] = rows[0].split(",").map(Number);
    assert.deepEqual([v, i], [runs[0].voltages[0], runs[0].currents[0]]);
  });

  test("save image downloads the chart as solarcell.png at its size", async () => {
    await choose("SaveImageAction");
    const png = await downloaded("solarcell.png");
    assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [561, 425]);
  });

  test("copy image puts a PNG on the clipboard, or says in an error box that it could not", async () => {
    const context = browser.defaultBrowserContext();
    await context.overridePermissions(new URL(siteUrl).origin, ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
    await page.bringToFront();
    await choose("CopyImageAction");
    const types = await page.waitForFunction(async () => {
      try {
        const items = await navigator.clipboard.read();
        return items.flatMap((item) => item.types).join(",");
      } catch (error) {
        return false;
      }
    }, { timeout: 5000 }).then((handle) => handle.jsonValue());
    assert.match(types, /image\/png/);
    assert.equal(await page.$eval("#ErrorBox", (d) => d.open), false);

    await page.evaluate(() => {
      navigator.clipboard.write = () => Promise.reject(new DOMException("Write permission denied.", "NotAllowedError"));
    });
    await choose("CopyImageAction");
    await page.waitForSelector("#ErrorBox[open]");
    const box = await boxContents(page, "ErrorBox");
    assert.equal(box.messageElements, 0);
    assert.match(plainText(box.message), /^画像をクリップボードにコピーできませんでした: Write permission denied\.$/);
    await page.click("#ErrorBox .ok");
  });

  test("clear removes every run and point; the next START starts afresh", async () => {
    assert.ok(await runCount(page) >= 2);
    await choose("ClearChartAction");
    assert.equal(await runCount(page), 0);
    const inPlot = { left: plot.left + 1, top: plot.top + 1, right: plot.right - 1, bottom: plot.bottom - 1 };
    assert.equal(await countColour(page, 0xff0000, inPlot), 0);
    await setFields(page, { 6: "1" });
    await start(page);
    assert.equal(await runCount(page), 1);
  });
});

describe("a failed run's record", () => {
  // Field texts, then the points the run keeps; null: no record at all.
  const cases = [
    { name: "a text that is not a number", fields: { 3: "abc" }, points: null },
    { name: "a fault at the first voltage", fields: { 6: "0" }, points: null },
    { name: "a fault after every point", fields: { 1: "0.02", 5: "1000" }, points: 1201 },
  ];
  let page;
  before(async () => {
    page = await openPage(browser);
    await start(page);
  });
  after(async () => page?.close());

  for (const c of cases) {
    test(`${c.name}: ${c.points === null ? "no record" : `a record of ${c.points} points without figures`}`, async () => {
      await setFields(page, { 1: "10", 2: "0.5", 3: "1e-13", 4: "50", 5: "10", 6: "1", 7: "300" });
      await setFields(page, c.fields);
      const before = await runCount(page);
      const state = await start(page);
      assert.equal(state.errorBox, true);
      await page.click("#ErrorBox .ok");
      const runs = await page.evaluate(() => window.solarcellTest.runs());
      if (c.points === null) {
        assert.equal(runs.length, before);
      } else {
        assert.equal(runs.length, before + 1);
        assert.equal(runs.at(-1).voltages.length, c.points);
        assert.equal(runs.at(-1).figures, null);
        // The saved data names the error, not an early end.
        const end = (await page.evaluate(() => window.solarcellTest.csvText())).trimEnd().split("\n").findLast((line) => line.startsWith("#"));
        assert.equal(end, '#,"end (終了): エラーで終了しました (EInvalidOp): 不正な浮動小数点数演算命令。指標はありません"');
      }
      assert.deepEqual(await fieldTexts(page, resultFields), initialFigures);
    });
  }
});

// A parameter set whose sweep reports math errors from its first voltages
// and then fails on an invalid operation.
const mathThenError = { fields: { 1: "0.02", 5: "1000", 7: "10" }, message: "不正な浮動小数点数演算命令." };

describe("the order of the boxes", () => {
  test("a run's first math error shows its box; the error box follows it", async () => {
    const page = await openPage(browser);
    try {
      // Math-error reports from the start, then a division by zero in the figures.
      await setFields(page, mathThenError.fields);
      const state = await start(page);
      assert.deepEqual(state, { errorBox: false, mathErrorBox: true });
      assert.equal(plainText((await boxContents(page, "MathErrorBox")).message), "exp: OVERFLOW error");
      // The run went on behind the box and ended with its error.
      await page.waitForFunction(() => !window.solarcellTest.busy());
      assert.equal(await page.$eval("#ErrorBox", (d) => d.open), false, "the error box waits for OK");
      await page.click("#MathErrorBox .ok");
      await page.waitForSelector("#ErrorBox[open]");
      assert.equal(await page.$eval("#MathErrorBox", (d) => d.open), false);
      assert.equal(plainText((await boxContents(page, "ErrorBox")).message), mathThenError.message);
      await page.click("#ErrorBox .ok");
      assert.equal(await page.$eval("dialog[open]", () => true).catch(() => false), false);
      assert.deepEqual(await fieldTexts(page, resultFields), ["", "", "", "", ""]);
      // The window's keyboard is back where it was before the boxes.
      assert.equal(await activeId(page), "Button1");
    } finally {
      await page.close();
    }
  });
});
