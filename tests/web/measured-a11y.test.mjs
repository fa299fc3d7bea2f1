// The measured curve's dialogs for every hand and every screen: each of the
// three (the reading dialog, the hold dialog, the result window) reached by
// keyboard from the chart, at the desktop's and a phone's size, in Japanese
// and in English: axe-core's audit, no Japanese left in English, the phone's
// sizes, the keyboard in and out. Then the result window's table and
// residual axes, and the chart's description of the measured curve.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { Viewports, axeViolations, launchBrowser, languageUrl, root } from "./helpers.mjs";

const fixture = (name) => path.join(root, "tests/web/fixtures", name);
const Japanese = /[\u3000-\u30ff\u3400-\u9fff\uf900-\ufaff\uff00-\uffef]/;

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function newPage(viewport, language) {
  const page = await browser.newPage();
  page.pageErrors = [];
  page.on("pageerror", (error) => page.pageErrors.push(String(error)));
  await page.setViewport(viewport);
  await page.goto(languageUrl(language), { waitUntil: "load" });
  await page.evaluate(() => window.solarcellTest.ready);
  return page;
}

const activeId = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);

// The chart's menu item `id`, chosen by keyboard from the focused chart.
async function chooseByKeyboard(page, id) {
  await page.focus("#Chart1");
  await page.keyboard.down("Shift");
  await page.keyboard.press("F10");
  await page.keyboard.up("Shift");
  await page.waitForSelector("#ChartMenu:not([hidden])");
  for (let k = 0; k < 20 && (await activeId(page)) !== id; k++) await page.keyboard.press("ArrowDown");
  assert.equal(await activeId(page), id);
  await page.keyboard.press("Enter");
}

async function openByKeyboard(page, file) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), chooseByKeyboard(page, "OpenMeasuredAction")]);
  await chooser.accept([file]);
  await page.waitForFunction(
    (name) => window.solarcellTest.measured()?.name === name || document.querySelector("dialog[open]"),
    { polling: 20, timeout: 10000 },
    path.basename(file),
  );
}

// The three dialogs, each reached by keyboard from a fresh page.
const States = {
  "reading dialog": {
    dialog: "MeasuredReading",
    file: "cell-comma.txt",
    reach: async (page) => {
      await openByKeyboard(page, fixture("cell-comma.txt"));
      await page.waitForSelector("#MeasuredReading[open]");
    },
  },
  "hold dialog": {
    dialog: "FitHold",
    file: "cell.csv",
    reach: async (page) => {
      await openByKeyboard(page, fixture("cell.csv"));
      await chooseByKeyboard(page, "FitAction");
      await page.waitForSelector("#FitHold[open]");
    },
  },
  "result window": {
    dialog: "FitResult",
    file: "cell.csv",
    reach: async (page) => {
      await States["hold dialog"].reach(page);
      // The first check box has the keyboard; OK comes after the five,
      // the voltage window's two fields and the intervals' choice.
      for (let k = 0; k < 8; k++) await page.keyboard.press("Tab");
      assert.equal(await activeId(page), "FitOK");
      await page.keyboard.press("Enter");
      await page.waitForSelector("#FitResult[open]", { timeout: 120000 });
    },
  },
};

// Every text of an element a person sees or hears: its rendered text, its
// controls' options and values, and its accessible names and descriptions.
function spokenTexts(page, selector) {
  return page.$eval(selector, (root) => {
    const texts = [root.innerText];
    for (const e of [root, ...root.querySelectorAll("*")]) {
      for (const name of ["aria-label", "aria-description", "title", "placeholder"])
        if (e.getAttribute(name)) texts.push(e.getAttribute(name));
      if (e.tagName === "OPTION") texts.push(e.textContent);
      if (e.tagName === "INPUT" && e.type !== "checkbox") texts.push(e.value);
    }
    for (const e of root.querySelectorAll("[aria-labelledby]"))
      for (const id of e.getAttribute("aria-labelledby").split(/\s+/)) texts.push(document.getElementById(id)?.textContent ?? "");
    return texts.filter(Boolean);
  });
}

for (const [viewportName, viewport] of Object.entries(Viewports)) {
  for (const language of ["ja", "en"]) {
    for (const [stateName, state] of Object.entries(States)) {
      describe(`${stateName}, ${viewport.width}×${viewport.height}, ${language}`, () => {
        let page;
        before(async () => {
          page = await newPage(viewport, language);
          await state.reach(page);
        });
        after(async () => page?.close());

        test("the keyboard is inside the dialog", async () => {
          assert.equal(await page.evaluate((id) => document.getElementById(id).contains(document.activeElement), state.dialog), true);
        });

        test("axe-core finds nothing", async () => {
          assert.deepEqual(await axeViolations(page), []);
        });

        if (language === "en") {
          test("no Japanese in the dialog, the menu's four items, the legend or the chart's description", async () => {
            const texts = [
              ...(await spokenTexts(page, `#${state.dialog}`)),
              ...(await page.$$eval("#OpenMeasuredAction, #FitAction, #CloseMeasuredAction, #ShowAllAction", (items) =>
                items.map((e) => e.textContent))),
              ...(await page.evaluate(() => window.solarcellTest.legendTexts())),
              await page.$eval("#Chart1", (e) => e.getAttribute("aria-description") ?? ""),
            ];
            for (const text of texts) {
              const shown = text.replaceAll(state.file, "");
              assert.ok(!Japanese.test(shown), `Japanese in "${shown}"`);
            }
          });
        }

        if (viewportName === "phone") {
          test("the dialog fits the screen; its controls are 44 px high, its fields' text 16 px", async () => {
            const sizes = await page.$eval(`#${state.dialog}`, (dialog) => {
              const box = dialog.getBoundingClientRect();
              // Controls shown: the block list is hidden for a file of one block.
              const controls = Array.from(dialog.querySelectorAll("button, select, input:not([type=checkbox]), .holds label"))
                .filter((e) => !e.hidden).map((e) => ({ id: e.id || e.textContent, height: e.getBoundingClientRect().height,
                  font: parseFloat(getComputedStyle(e).fontSize), field: e.matches("select, input:not([type=checkbox])") }));
              return { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: innerWidth, height: innerHeight,
                scrollWidth: Math.max(...Array.from(dialog.querySelectorAll(".result"), (e) => e.scrollWidth - e.clientWidth), dialog.scrollWidth - dialog.clientWidth),
                controls };
            });
            assert.ok(sizes.left >= 0 && sizes.top >= 0 && sizes.right <= sizes.width && sizes.bottom <= sizes.height,
              `dialog at ${sizes.left},${sizes.top}–${sizes.right},${sizes.bottom}`);
            assert.ok(sizes.scrollWidth <= 0, "nothing wider than the dialog or its result text");
            assert.ok(sizes.controls.length > 0);
            for (const c of sizes.controls) {
              assert.ok(c.height >= 44, `${c.id}: ${c.height} px high`);
              if (c.field) assert.ok(c.font >= 16, `${c.id}: ${c.font} px text`);
            }
          });
        }

        test("Escape closes the dialog and the chart has the keyboard again", async () => {
          await page.keyboard.press("Escape");
          assert.equal(await page.$eval(`#${state.dialog}`, (d) => d.open), false);
          assert.equal(await activeId(page), "Chart1");
          assert.deepEqual(page.pageErrors, []);
        });
      });
    }
  }

  // A bad file's error box, in English.
  test(`the error box of a bad file has no Japanese, ${viewport.width}×${viewport.height}`, async () => {
    const page = await newPage(viewport, "en");
    try {
      await openByKeyboard(page, fixture("bad.csv"));
      await page.waitForSelector("#ErrorBox[open]");
      for (const text of await spokenTexts(page, "#ErrorBox"))
        assert.ok(!Japanese.test(text.replaceAll("bad.csv", "")), `Japanese in "${text}"`);
      assert.deepEqual(await axeViolations(page), []);
    } finally {
      await page.close();
    }
  });
}

describe("the result window's figures and residual plot", () => {
  for (const language of ["ja", "en"]) {
    test(`the figures' columns line up, in a table with headers (${language})`, async () => {
      const page = await newPage(Viewports.desktop, language);
      try {
        await States["result window"].reach(page);
        const table = await page.$eval("#FitResultText", (box) => {
          const t = box.querySelector("table");
          if (!t) return null;
          return Array.from(t.rows, (row) => Array.from(row.cells, (cell) => ({
            tag: cell.tagName, scope: cell.scope, right: Math.round(cell.getBoundingClientRect().right),
          })));
        });
        assert.ok(table, "a table");
        // Isc, Voc, Pmax, FF and Eff: measured, the sweep's and the continuous solution's.
        assert.equal(table.length, 6);
        // Above the names an empty cell, above the figures their headers.
        assert.deepEqual(table[0].map((c) => c.tag), ["TD", "TH", "TH", "TH"]);
        assert.deepEqual(table[0].slice(1).map((c) => c.scope), ["col", "col", "col"]);
        for (const row of table.slice(1)) {
          assert.deepEqual(row.map((c) => c.tag), ["TH", "TD", "TD", "TD"]);
          assert.equal(row[0].scope, "row");
          // Each column's figures end at the same place.
          assert.equal(row[1].right, table[1][1].right);
          assert.equal(row[2].right, table[1][2].right);
          assert.equal(row[3].right, table[1][3].right);
        }
      } finally {
        await page.close();
      }
    });
  }

  test("the residual plot has its labels left of and below the plot", async () => {
    const page = await newPage(Viewports.desktop, "ja");
    try {
      await States["result window"].reach(page);
      // Dark pixels in a strip: the label texts (the plot's frame and
      // points lie right of the left strip and above the bottom strip).
      const ink = await page.$eval("#ResidualPlot", (canvas) => {
        const ctx = canvas.getContext("2d");
        const dark = (x, y, w, h) => {
          const data = ctx.getImageData(x, y, w, h).data;
          let count = 0;
          for (let k = 0; k < data.length; k += 4) if (data[k] + data[k + 1] + data[k + 2] < 200) count++;
          return count;
        };
        const scale = canvas.width / canvas.getBoundingClientRect().width;
        return {
          left: dark(0, Math.round(canvas.height * 0.3), Math.round(12 * scale), Math.round(canvas.height * 0.4)),
          bottom: dark(Math.round(canvas.width * 0.2), canvas.height - Math.round(14 * scale), Math.round(canvas.width * 0.6), Math.round(12 * scale)),
        };
      });
      assert.ok(ink.left > 0, "labels at the left");
      assert.ok(ink.bottom > 0, "labels along the bottom");
    } finally {
      await page.close();
    }
  });
});

describe("the chart's description of the measured curve", () => {
  for (const language of ["ja", "en"]) {
    test(`names the file and its points, then the fitted curve (${language})`, async () => {
      const page = await newPage(Viewports.desktop, language);
      try {
        const description = () => page.$eval("#Chart1", (e) => e.getAttribute("aria-description"));
        const before = await description();
        await openByKeyboard(page, fixture("cell.csv"));
        const points = (await page.evaluate(() => window.solarcellTest.measured())).voltages.length;
        const opened = await description();
        assert.ok(opened.startsWith(before) && opened.length > before.length, opened);
        assert.ok(opened.includes("cell.csv"), opened);
        assert.match(opened, new RegExp(`\\b${points}\\b`));
        await chooseByKeyboard(page, "FitAction");
        await page.waitForSelector("#FitHold[open]");
        // Return on the first check box, which has the keyboard, is OK.
        assert.equal(await activeId(page), "FitHold0");
        await page.keyboard.press("Enter");
        await page.waitForSelector("#FitResult[open]", { timeout: 120000 });
        // The chart says it at its next paint, which may come after the dialog.
        await page.waitForFunction((before) => document.querySelector("#Chart1").getAttribute("aria-description") !== before,
          { timeout: 10000 }, opened).catch(() => {});
        const fitted = await description();
        assert.ok(fitted.startsWith(opened) && fitted.length > opened.length, fitted);
        if (language === "en") assert.ok(!Japanese.test(fitted.replaceAll("cell.csv", "")), fitted);
      } finally {
        await page.close();
      }
    });
  }
});
