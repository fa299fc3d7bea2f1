// The batch table: several files chosen or a folder dropped give a row per
// curve, and the saved table is ivfit --batch's CSV for the same files after
// a byte-order mark; sorting, a row's curve on the chart, the box plots, the
// group field, Cancel; the dialog under axe, from the keyboard, on a phone
// and in English.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { cp, mkdtemp, open, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { axeViolations, languageUrl, launchBrowser, openChartMenu, openPage, root, Viewports } from "./helpers.mjs";

const run = promisify(execFile);
const ivfitPath = process.env.SOLARCELL_IVFIT || path.join(root, "build/cli/ivfit");
// Forward and reverse sweeps in one file, a saved file of this program, a
// file that cannot be read, and one in a folder below.
const batchFixtures = path.join(root, "tests/cli/batch");

let browser;
let work;
before(async () => {
  browser = await launchBrowser();
  work = await mkdtemp(path.join(tmpdir(), "solarcell-batch-"));
});
after(async () => {
  await browser?.close();
  if (work) await rm(work, { recursive: true, force: true });
});

// ivfit --batch over the paths (relative to cwd), with the page's area and
// temperature fields as its options.
async function ivfitBatch(cwd, paths, args) {
  try {
    const { stdout } = await run(ivfitPath, [...paths, ...args], { cwd, maxBuffer: 64 << 20 });
    return stdout;
  } catch (error) {
    if (error.code !== 1) throw error; // 1: some curve failed, the table is whole
    return error.stdout;
  }
}

async function fieldArgs(page, language = "ja") {
  const [area, temperature] = await page.evaluate(() => ["Edit2", "Edit7"].map((id) => document.getElementById(id).value));
  return ["--area", area, "--temperature", temperature, "--lang", language];
}

const batch = (page) => page.evaluate(() => window.solarcellTest.batch());

async function waitForBatch(page) {
  await page.waitForFunction(() => document.getElementById("BatchTable").open && !window.solarcellTest.batch().running,
    { polling: 50, timeout: 120000 });
}

// Opens the files through the page's file picker (several at once).
async function chooseFiles(page, files) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.evaluate(() => document.getElementById("MeasuredFile").click())]);
  await chooser.accept(files);
  await waitForBatch(page);
}

// Drops the paths (files or folders) on the chart as the browser does,
// through the debugging protocol.
async function dropPaths(page, paths) {
  const client = await page.createCDPSession();
  const [x, y] = await page.$eval("#Chart1", (e) => {
    const r = e.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  });
  const data = { items: [], files: paths, dragOperationsMask: 1 };
  for (const type of ["dragEnter", "dragOver", "drop"])
    await client.send("Input.dispatchDragEvent", { type, x, y, data });
  await client.detach();
  await waitForBatch(page);
}

// The bytes the page downloads on 「表を保存...」.
async function savedTable(page) {
  const folder = await mkdtemp(path.join(work, "download-"));
  const client = await page.createCDPSession();
  await client.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: folder });
  await page.click("#BatchSave");
  let names = [];
  for (let k = 0; k < 200 && (names.length === 0 || names.some((n) => n.endsWith(".crdownload"))); ++k) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    names = await readdir(folder);
  }
  await client.detach();
  assert.deepEqual(names, ["solarcell-batch.csv"]);
  return readFile(path.join(folder, names[0]));
}

const Mark = Buffer.from([0xef, 0xbb, 0xbf]);

// A curve of the one-diode shape with 100 points, its photocurrent scaled.
function curveFile(scale) {
  const lines = ["Voltage (V),Current (A)"];
  for (let k = 0; k < 100; ++k) {
    const v = -0.1 + k * 0.0095;
    const i = -0.0175 * scale + 1e-12 * Math.expm1(v / (1.3 * 0.025852)) + v / 800;
    lines.push(`${v.toFixed(4)},${i.toExponential(6)}`);
  }
  return lines.join("\n") + "\n";
}

describe("the batch table", () => {
  let page;
  let folder;
  before(async () => {
    page = await openPage(browser);
    // The fixtures side by side, as the file picker gives them (by name).
    folder = path.join(work, "picked");
    await cp(batchFixtures, folder, { recursive: true });
    await cp(path.join(folder, "nested/cell.txt"), path.join(folder, "cell.txt"));
  });
  after(async () => {
    await page?.close();
  });

  test("several files chosen: the saved table is ivfit's --batch CSV after a byte-order mark", async () => {
    const names = ["text-cell.csv", "fwd-rev.csv", "saved.csv", "cell.txt"];
    await chooseFiles(page, names.map((name) => path.join(folder, name)));
    // ivfit's order: the bytes of the names.
    const sorted = names.slice().sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
    const native = await ivfitBatch(folder, sorted, await fieldArgs(page));
    const saved = await savedTable(page);
    assert.deepEqual(saved.subarray(0, 3), Mark);
    assert.equal(saved.subarray(3).toString("utf8"), native);
    const state = await batch(page);
    assert.deepEqual(state.rows.map((r) => [r.file, r.block, r.error]),
      [["cell.txt", 1, false], ["fwd-rev.csv", 1, false], ["fwd-rev.csv", 2, false], ["saved.csv", 1, false], ["text-cell.csv", 0, true]]);
    // The error row shows its message; the status line counts the rows.
    const errorRow = await page.$eval("#BatchBody tr.error", (tr) => tr.textContent);
    assert.match(errorRow, /abc/);
    assert.match(await page.$eval("#BatchStatus", (e) => e.textContent), /^5 .*1 /);
  });

  test("a file past the reader's size is its error row, as ivfit writes it, without being loaded", async () => {
    await page.click("#BatchClose");
    const big = path.join(work, "big.csv");
    const handle = await open(big, "w");
    await handle.truncate(65 * 1024 * 1024); // sparse: nothing written
    await handle.close();
    await cp(path.join(batchFixtures, "fwd-rev.csv"), path.join(work, "fwd-rev.csv"));
    await chooseFiles(page, [path.join(work, "fwd-rev.csv"), big]);
    const native = await ivfitBatch(work, ["big.csv", "fwd-rev.csv"], await fieldArgs(page));
    const table = (await batch(page)).csv.slice(1);
    // Both name the whole file's size, not the part read.
    assert.match(table.split("\n")[1], /^big\.csv,,,error,big\.csv は 68157440 バイトで、.*67108864.*,{32}$/);
    assert.equal(table, native);
    assert.deepEqual((await batch(page)).rows.map((r) => [r.file, r.block, r.error]),
      [["big.csv", 0, true], ["fwd-rev.csv", 1, false], ["fwd-rev.csv", 2, false]]);
    await rm(big);
    // The table of the fixtures again, for the tests below.
    await page.click("#BatchClose");
    await chooseFiles(page, ["text-cell.csv", "fwd-rev.csv", "saved.csv", "cell.txt"].map((name) => path.join(folder, name)));
  });

  test("sorting by a column's header: its cells in BatchCellLess order, both ways, empty cells last", async () => {
    const columns = await page.$$eval("#BatchHead button", (buttons) => buttons.map((b) => b.textContent));
    const voc = columns.indexOf("Voc_V");
    const shownVoc = () => page.$$eval("#BatchBody tr", (trs, c) => trs.map((tr) => tr.children[c].textContent), voc);
    await page.click(`#BatchHead th:nth-child(${voc + 1}) button`);
    assert.equal(await page.$eval(`#BatchHead th:nth-child(${voc + 1})`, (th) => th.getAttribute("aria-sort")), "ascending");
    const up = await shownVoc();
    const numbers = up.filter((cell) => cell !== "").map(Number);
    assert.deepEqual(numbers, numbers.slice().sort((a, b) => a - b));
    assert.equal(up.at(-1), "", "the error row's empty cell comes last");
    await page.click(`#BatchHead th:nth-child(${voc + 1}) button`);
    assert.equal(await page.$eval(`#BatchHead th:nth-child(${voc + 1})`, (th) => th.getAttribute("aria-sort")), "descending");
    const down = await shownVoc();
    assert.deepEqual(down.filter((cell) => cell !== "").map(Number), numbers.slice().reverse());
    assert.equal(down.at(-1), "");
    // The saved table keeps the input order.
    assert.equal((await batch(page)).rows[0].file, "cell.txt");
    // By file name: texts by their bytes.
    await page.click("#BatchHead th:nth-child(1) button");
    const files = await page.$$eval("#BatchBody tr", (trs) => trs.map((tr) => tr.children[0].textContent));
    assert.deepEqual(files, ["cell.txt", "fwd-rev.csv", "fwd-rev.csv", "saved.csv", "text-cell.csv"]);
  });

  test("a row chosen shows its curve on the chart and its fit in the result window", async () => {
    const state = await batch(page);
    const k = state.rows.findIndex((r) => r.file === "fwd-rev.csv" && r.block === 2);
    const columns = await page.$$eval("#BatchHead button", (buttons) => buttons.map((b) => b.textContent.replace(/ [▲▼]$/, "")));
    await page.click(`#BatchBody tr[data-row="${k}"]`);
    await page.waitForSelector("#FitResult[open]");
    const measured = await page.evaluate(() => window.solarcellTest.measured());
    assert.equal(measured.name, "fwd-rev.csv");
    assert.equal(measured.voltages.length, Number(state.rows[k].cells[columns.indexOf("points")]));
    // The reverse sweep: the voltages fall.
    assert.ok(measured.voltages[0] > measured.voltages.at(-1));
    // The fields hold the row's fitted texts.
    const fields = await page.evaluate(() => ["Edit1", "Edit3", "Edit4", "Edit5", "Edit6"].map((id) => document.getElementById(id).value));
    assert.deepEqual(fields, ["Jph_mA_cm2", "J0_A_cm2", "Rsh_kOhm", "Rs_Ohm", "n"].map((c) => state.rows[k].cells[columns.indexOf(c)]));
    assert.equal((await batch(page)).shownRow, k);
    assert.equal(await page.$eval(`#BatchBody tr[data-row="${k}"]`, (tr) => tr.getAttribute("aria-selected")), "true");
    // Closing the result window gives the keyboard back to the row.
    await page.click("#FitResultClose");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.row), String(k));
  });

  test("the box plots are drawn: a box per group, the points over it; an invalid group pattern says so", async () => {
    const pixels = () => page.$eval("#BatchPlots", (canvas) => {
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      let box = 0, point = 0;
      for (let k = 0; k < data.length; k += 4) {
        const [r, g, b] = [data[k], data[k + 1], data[k + 2]];
        if (r === 0xdb && g === 0xe7 && b === 0xf3) ++box;
        if (r === 0xc0 && g === 0 && b === 0) ++point;
      }
      return { box, point };
    });
    const one = await pixels();
    assert.ok(one.box > 400, `box pixels ${one.box}`);
    assert.ok(one.point > 20, `point pixels ${one.point}`);
    const groups = () => page.evaluate(() => window.solarcellTest.batch().plots.map((p) => p.groups.map((g) => [g.name, g.count])));
    // The plots in words, for a screen reader: every group of the four plots.
    const described = () => page.evaluate(() =>
      document.getElementById(document.getElementById("BatchPlots").getAttribute("aria-describedby")).textContent);
    const times = (text, part) => text.split(part).length - 1;
    assert.deepEqual(await groups(), Array(4).fill([["", 4]]));
    assert.equal(times(await described(), "(すべて) 曲線 4 本 (中央値 "), 4);
    await page.$eval("#BatchGroup", (input) => {
      input.value = "^(\\w+)-";
      input.dispatchEvent(new Event("input"));
    });
    assert.deepEqual(await groups(), Array(4).fill([["", 2], ["fwd", 2]]));
    const grouped = await described();
    assert.ok(grouped.startsWith("Voc [V]: – 曲線 2 本 (中央値 "), grouped);
    assert.equal(times(grouped, "、fwd 曲線 2 本 (中央値 "), 4);
    await page.$eval("#BatchGroup", (input) => {
      input.value = "(";
      input.dispatchEvent(new Event("input"));
    });
    assert.equal(await page.$eval("#BatchGroup", (input) => input.getAttribute("aria-invalid")), "true");
    assert.equal(await page.$eval("#BatchGroupMessage", (p) => p.textContent), "グループの正規表現が正しくありません");
    await page.$eval("#BatchGroup", (input) => {
      input.value = "";
      input.dispatchEvent(new Event("input"));
    });
    assert.equal(await page.$eval("#BatchGroupMessage", (p) => p.textContent), "");
  });

  test("a folder dropped gives the table of its measured files, every level down, as ivfit --recursive", async () => {
    await page.click("#BatchClose");
    const dropped = path.join(work, "dropped", "run1");
    await cp(batchFixtures, dropped, { recursive: true });
    // Neither a hidden file nor one of another kind is a curve.
    await writeFile(path.join(dropped, ".hidden.csv"), curveFile(1));
    await writeFile(path.join(dropped, "notes.md"), "not a curve\n");
    await dropPaths(page, [dropped]);
    const native = await ivfitBatch(path.dirname(dropped), ["run1"], ["--recursive", ...await fieldArgs(page)]);
    const state = await batch(page);
    assert.equal(state.csv, "\uFEFF" + native);
    assert.deepEqual([...new Set(state.rows.map((r) => r.file))],
      ["run1/fwd-rev.csv", "run1/nested/cell.txt", "run1/saved.csv", "run1/text-cell.csv"]);
    assert.deepEqual(page.pageErrors, []);
  });

  test("one file dropped is the measured curve, as before: no table", async () => {
    await page.click("#BatchClose");
    await page.evaluate((text) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([text], "one.csv", { type: "text/csv" }));
      document.getElementById("Chart1").dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, curveFile(1));
    await page.waitForFunction(() => window.solarcellTest.measured()?.name === "one.csv" || document.getElementById("MeasuredReading").open,
      { polling: 20, timeout: 10000 });
    assert.equal(await page.$eval("#BatchTable", (d) => d.open), false);
  });

  test("Cancel keeps the rows done, in input order, and stops the rest", async () => {
    await page.evaluate(() => document.querySelectorAll("dialog[open]").forEach((d) => d.close()));
    const files = [];
    for (let k = 0; k < 60; ++k) {
      const file = path.join(work, `many-${String(k).padStart(2, "0")}.csv`);
      await writeFile(file, curveFile(1 + k / 100));
      files.push(file);
    }
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.evaluate(() => document.getElementById("MeasuredFile").click())]);
    await chooser.accept(files);
    await page.waitForFunction(() => window.solarcellTest.batch().rows.length >= 2, { polling: 10, timeout: 60000 });
    await page.click("#BatchCancel");
    const state = await batch(page);
    assert.equal(state.running, false);
    assert.ok(state.rows.length < 60, `${state.rows.length} rows`);
    assert.deepEqual(state.rows.map((r) => r.file), files.slice(0, state.rows.length).map((f) => path.basename(f)));
    assert.equal(await page.$eval("#BatchCancel", (b) => b.hidden), true);
    // The status line counts the rows kept, in place of the progress.
    assert.match(await page.$eval("#BatchStatus", (e) => e.textContent), new RegExp(`^${state.rows.length} `));
  });
});

// The fit dialog's choices carry over: a held parameter is ivfit's --hold
// with its field's text, the voltage window its --voltage-range, profile
// likelihood intervals --intervals profile; the parameters fitted start
// where ivfit starts them, whatever the fields hold.
describe("the batch with the fit dialog's holds, voltage window and intervals", () => {
  for (const profile of [false, true])
    test(`the saved table is ivfit's with --hold and --voltage-range${profile ? " and --intervals profile" : ""}`, async () => {
      const page = await openPage(browser);
      try {
        const [chooser] = await Promise.all([page.waitForFileChooser(), page.evaluate(() => document.getElementById("MeasuredFile").click())]);
        await chooser.accept([path.join(root, "tests/web/fixtures/cell.csv")]);
        await page.waitForFunction(() => window.solarcellTest.measured()?.name === "cell.csv", { polling: 20, timeout: 10000 });
        // The hold dialog through the chart's menu.
        await openChartMenu(page);
        await page.click("#FitAction");
        await page.waitForSelector("#FitHold[open]");
        await page.click("#FitHold3"); // Rs
        await page.type("#FitVoltageFrom", "0");
        await page.type("#FitVoltageTo", "0.7");
        if (profile) await page.select("#FitIntervals", "profile");
        await page.click("#FitOK");
        await page.waitForFunction(() => !window.solarcellTest.fitting() && document.getElementById("FitResult").open,
          { polling: 20, timeout: 120000 });
        await page.click("#FitResultClose");
        const rs = await page.$eval("#Edit5", (input) => input.value);
        const names = ["fwd-rev.csv", "saved.csv"];
        await chooseFiles(page, names.map((name) => path.join(batchFixtures, name)));
        const native = await ivfitBatch(batchFixtures, names,
          [...await fieldArgs(page), "--hold", `rs=${rs}`, "--voltage-range", "0:0.7",
            ...(profile ? ["--intervals", "profile"] : [])]);
        assert.equal((await batch(page)).csv, "\uFEFF" + native);
        // Profile intervals are not the linear ones on these files.
        if (profile)
          assert.notEqual(native, await ivfitBatch(batchFixtures, names,
            [...await fieldArgs(page), "--hold", `rs=${rs}`, "--voltage-range", "0:0.7"]));
        // Held: every row has the field's text and the bound "held".
        const columns = Array.from(await page.$$eval("#BatchHead button", (b) => b.map((e) => e.textContent)));
        for (const row of (await batch(page)).rows) {
          assert.equal(row.cells[columns.indexOf("Rs_Ohm")], rs);
          assert.equal(row.cells[columns.indexOf("Rs_bound")], "held");
        }
        // A row shown: the result window's residual plot greys the points
        // outside the window, as a single fit's does.
        await page.click('#BatchBody tr[data-row="0"]');
        await page.waitForSelector("#FitResult[open]");
        const markers = await page.evaluate(() => window.solarcellTest.residualMarkers());
        assert.ok(markers.outside.length > 0 && markers.inside.length > 0, JSON.stringify(markers).slice(0, 200));
      } finally {
        await page.close();
      }
    });
});

describe("the batch table for everyone", () => {
  for (const [name, viewport] of Object.entries(Viewports)) {
    for (const language of ["ja", "en"]) {
      test(`${name}, ${language}: axe finds nothing, the keyboard reaches every part, the texts are the page's language`, async () => {
        const page = await openPage(browser, languageUrl(language));
        try {
          await page.setViewport(viewport);
          const files = ["fwd-rev.csv", "saved.csv", "text-cell.csv"].map((f) => path.join(batchFixtures, f));
          await chooseFiles(page, files);
          assert.deepEqual(await axeViolations(page), []);
          const text = await page.$eval("#BatchTable", (d) => d.innerText + " " + d.querySelector("canvas").getAttribute("aria-label"));
          if (language === "en") {
            assert.doesNotMatch(text, /[\u3040-\u30ff\u4e00-\u9fff]/, "no Japanese left in English");
            assert.match(text, /Fits of many curves/);
            assert.match(text, /Save table\.\.\./);
          } else {
            assert.match(text, /表を保存\.\.\./);
          }
          // The dialog fits the screen's width.
          const box = await page.$eval("#BatchTable", (d) => d.getBoundingClientRect().toJSON());
          assert.ok(box.left >= 0 && box.right <= viewport.width, JSON.stringify(box));
          // The keyboard: Save has it when the batch is done; Tab reaches the
          // column headers and the rows; Down then Enter shows a curve.
          assert.equal(await page.evaluate(() => document.activeElement.id), "BatchSave");
          await page.focus("#BatchHead th:last-child button");
          await page.keyboard.press("Tab");
          assert.equal(await page.evaluate(() => document.activeElement.dataset.row), "0");
          await page.keyboard.press("ArrowDown");
          assert.equal(await page.evaluate(() => document.activeElement.dataset.row), "1");
          await page.keyboard.press("Enter");
          await page.waitForSelector("#FitResult[open]");
          assert.equal((await batch(page)).shownRow, 1);
          await page.keyboard.press("Escape");
          await page.waitForFunction(() => !document.getElementById("FitResult").open);
          assert.equal(await page.evaluate(() => document.activeElement.dataset.row), "1");
          // Escape closes the table.
          await page.keyboard.press("Escape");
          assert.equal(await page.$eval("#BatchTable", (d) => d.open), false);
          assert.deepEqual(page.pageErrors, []);
        } finally {
          await page.close();
        }
      });
    }
  }
});

// With scripts/web-test.sh --screenshot: the batch table of three substrates'
// cells grouped by substrate, at a laptop's size and a phone's.
const screenshotDir = process.env.SOLARCELL_SCREENSHOT && path.dirname(process.env.SOLARCELL_SCREENSHOT);
describe("screenshots of the batch table", { skip: !screenshotDir && "only with scripts/web-test.sh --screenshot" }, () => {
  for (const [file, viewport] of [["batch-page.png", { width: 1100, height: 700 }], ["batch-page-phone.png", Viewports.phone]]) {
    test(file, async () => {
      const page = await openPage(browser);
      try {
        await page.setViewport(viewport);
        const files = [path.join(batchFixtures, "text-cell.csv")];
        for (let s = 1; s <= 3; ++s)
          for (let p = 1; p <= 4; ++p) {
            const name = path.join(work, `substrate${s}-pixel${p}.csv`);
            await writeFile(name, curveFile(1 + s / 10 + p / 60));
            files.push(name);
          }
        await chooseFiles(page, files);
        await page.$eval("#BatchGroup", (input) => {
          input.value = "substrate(\\d+)";
          input.dispatchEvent(new Event("input"));
        });
        await page.click("#BatchHead th:nth-child(36) button"); // efficiency_percent
        await page.$eval(".batch-rows", (rows) => { rows.scrollLeft = 0; });
        await page.screenshot({ path: path.join(screenshotDir, file) });
        console.log(`wrote ${path.join(screenshotDir, file)}`);
      } finally {
        await page.close();
      }
    });
  }
});
