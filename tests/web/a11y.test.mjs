// The page by keyboard, by touch and for a screen reader: the chart in the
// Tab order and its menu from the keyboard or a long press, Tab leaving the
// page at its ends, the announcement of each run, and axe-core's audit
// (its default rules, best practices included) in the page's main states.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { writeFile } from "node:fs/promises";
import {
  axeViolations,
  chartPoint,
  inputFields,
  languageUrl,
  launchBrowser,
  openPage,
  resultFields,
  setFields,
  siteUrl,
  start,
  Viewports,
} from "./helpers.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function chord(page, keys) {
  const parts = keys.split("+");
  const key = parts.pop();
  for (const modifier of parts) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  for (const modifier of parts.reverse()) await page.keyboard.up(modifier);
}

function activeId(page) {
  return page.evaluate(() => (document.activeElement === document.body ? "body" : document.activeElement?.id));
}

function menuOpen(page) {
  return page.$eval("#ChartMenu", (m) => !m.hidden);
}

// One finger down at (x, y), held `ms` milliseconds while it moves by
// `move` CSS pixels, then lifted.
export async function press(page, [x, y], ms, move = [0, 0]) {
  // One session per page: closing one ends the page's touch emulation.
  page.touchSession ??= await page.createCDPSession();
  const session = page.touchSession;
  await session.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
  if (move[0] || move[1]) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    await session.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x: x + move[0], y: y + move[1] }] });
  }
  await new Promise((resolve) => setTimeout(resolve, ms));
  await session.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

// --- axe-core ----------------------------------------------------------------

// The four states the audit looks at, each reached from a freshly opened page.
export const States = {
  initial: async () => {},
  "after a run": async (page) => {
    await start(page);
  },
  "menu open": async (page) => {
    await page.focus("#Chart1");
    await chord(page, "Shift+F10");
    await page.waitForSelector("#ChartMenu:not([hidden])");
  },
  "error box open": async (page) => {
    await setFields(page, { 1: "x" });
    await start(page);
    await page.waitForSelector("#ErrorBox[open]");
  },
};

describe("axe-core finds nothing", () => {
  const report = [];
  after(async () => {
    if (process.env.SOLARCELL_AXE_REPORT) await writeFile(process.env.SOLARCELL_AXE_REPORT, report.join("\n") + "\n");
  });
  for (const [viewportName, viewport] of Object.entries(Viewports)) {
    for (const language of ["ja", "en"]) {
      for (const [stateName, reach] of Object.entries(States)) {
        const name = `${viewport.width}×${viewport.height}, ${language}, ${stateName}`;
        test(name, async () => {
          const page = await browser.newPage();
          try {
            await page.setViewport(viewport);
            await page.goto(languageUrl(language), { waitUntil: "load" });
            await page.evaluate(() => window.solarcellTest.ready);
            await reach(page);
            const violations = await axeViolations(page);
            const count = violations.reduce((sum, v) => sum + v.nodes.length, 0);
            report.push(`${name} [${viewportName}]: ${violations.length} rules, ${count} nodes`);
            for (const v of violations) report.push(`  ${v.id} (${v.impact}): ${v.nodes.join(" | ")}`);
            assert.deepEqual(violations, []);
          } finally {
            await page.close();
          }
        });
      }
    }
  }
});

// --- Keyboard ----------------------------------------------------------------

describe("the keyboard", () => {
  let page;
  before(async () => {
    page = await openPage(browser);
    await page.setViewport(Viewports.desktop);
  });
  after(async () => page?.close());

  test("Tab reaches the chart right after START, and leaves the page after the last field", async () => {
    await page.focus("#Edit1");
    const forward = [];
    for (let k = 0; k < inputFields.length + 1 + 1 + resultFields.length; k++) {
      await page.keyboard.press("Tab");
      forward.push(await activeId(page));
    }
    assert.deepEqual(forward, [...inputFields.slice(1), "Button1", "Chart1", ...resultFields, "body"]);
    // Shift+Tab at the first field: the page leaves the key to the browser
    // (headless, the browser itself may wrap round, having no other place).
    await page.evaluate(() => {
      window.addEventListener("keydown", (event) => { window.tabHeld = event.defaultPrevented; });
    });
    for (const [id, keys] of [["Edit1", "Shift+Tab"], ["Edit12", "Tab"]]) {
      await page.focus(`#${id}`);
      await chord(page, keys);
      assert.equal(await page.evaluate(() => window.tabHeld), false, `${keys} at ${id}`);
    }
  });

  test("the focused chart draws its focus; a mouse click does not", async () => {
    const outline = () => page.$eval("#Chart1", (e) => {
      const style = getComputedStyle(e);
      return style.outlineStyle === "none" ? 0 : parseFloat(style.outlineWidth);
    });
    await page.focus("#Button1");
    await page.keyboard.press("Tab");
    assert.equal(await activeId(page), "Chart1");
    assert.ok((await outline()) >= 2, "a ring of at least 2 px");
    // The chart and 4 px around it.
    const clip = await page.$eval("#Chart1", (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.left - 4, y: r.top - 4, width: r.width + 8, height: r.height + 8 };
    });
    const focused = await page.screenshot({ clip });
    await page.focus("#Edit1");
    const unfocused = await page.screenshot({ clip });
    assert.notDeepEqual(focused, unfocused);
    // A click puts the keyboard on the chart without the ring.
    const [x, y] = await chartPoint(page, 10, 10);
    await page.mouse.click(x, y);
    assert.equal(await activeId(page), "Chart1");
    assert.deepEqual(await page.screenshot({ clip }), unfocused);
  });

  for (const keys of ["Shift+F10", "ContextMenu"]) {
    test(`${keys} on the chart reached by Tab opens its menu, with the mouse elsewhere`, async () => {
      await page.mouse.move(5, 5);
      await page.focus("#Button1");
      await page.keyboard.press("Tab");
      await chord(page, keys);
      assert.equal(await menuOpen(page), true);
      assert.equal(await activeId(page), "ClearChartAction");
      await page.keyboard.press("ArrowDown");
      assert.equal(await activeId(page), "CompareRunsAction");
      await page.keyboard.press("Escape");
      assert.equal(await menuOpen(page), false);
      assert.equal(await activeId(page), "Chart1");
    });
  }
});

// --- Touch -------------------------------------------------------------------

describe("a long press", () => {
  let page;
  before(async () => {
    page = await openPage(browser);
    await page.setViewport({ ...Viewports.desktop, hasTouch: true });
  });
  after(async () => page?.close());

  const cases = [
    { name: "500 ms without moving opens the menu", ms: 650, move: [0, 0], opens: true },
    { name: "moving 6 px opens the menu", ms: 650, move: [6, 0], opens: true },
    { name: "a short tap does nothing", ms: 150, move: [0, 0], opens: false },
    { name: "moving 14 px does nothing", ms: 650, move: [0, 14], opens: false },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const at = await chartPoint(page, 300, 200);
      await press(page, at, c.ms, c.move);
      assert.equal(await menuOpen(page), c.opens);
      if (c.opens) {
        await page.keyboard.press("Escape");
        assert.equal(await menuOpen(page), false);
      }
    });
  }
});

// --- Announcements -----------------------------------------------------------

describe("the run's announcement", () => {
  let page;
  before(async () => {
    page = await openPage(browser);
    // Every text the live region takes, in order.
    await page.evaluate(() => {
      window.announced = [];
      const region = document.getElementById("RunStatus");
      new MutationObserver(() => {
        if (region.textContent) window.announced.push(region.textContent);
      }).observe(region, { childList: true, characterData: true, subtree: true });
    });
  });
  after(async () => page?.close());

  test("a polite live region", async () => {
    const region = await page.$eval("#RunStatus", (e) => [e.getAttribute("role"), e.getAttribute("aria-live")]);
    assert.deepEqual(region, ["status", "polite"]);
  });

  test("the five figures, with their names and units, once per run", async () => {
    for (let run = 1; run <= 2; run++) {
      await start(page);
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
      const announced = await page.evaluate(() => window.announced);
      assert.equal(announced.length, run);
      const figures = await page.evaluate((ids) => ids.map((id) => document.getElementById(id).value), resultFields);
      let at = 0;
      for (const [k, caption] of ["Ｖｏｃ", "Ｉｓｃ", "Ｐｍａｘ", "Ｆ．Ｆ．", "変換効率"].entries()) {
        at = announced[run - 1].indexOf(`${caption} ${figures[k]}`, at);
        assert.ok(at >= 0, `${caption} ${figures[k]} in "${announced[run - 1]}"`);
      }
      assert.match(announced[run - 1], /0\.6540 V.*mA.*mW.*%/);
    }
  });

  test("a failed run's error text", async () => {
    await setFields(page, { 1: "x" });
    await start(page);
    const message = await page.$eval("#ErrorBox .message", (e) => e.textContent.replace(/[\u200e\u200b]/g, ""));
    await page.click("#ErrorBox .ok");
    // The region is written a moment after the run ends, so that it changes.
    await page.waitForFunction(() => window.announced.length >= 3, { timeout: 5000 }).catch(() => {});
    const announced = await page.evaluate(() => window.announced);
    assert.equal(announced.length, 3);
    const sentence = message.replace(/[.。]$/, "");
    assert.ok(announced[2].includes(sentence), `"${sentence}" in "${announced[2]}"`);
  });
});
