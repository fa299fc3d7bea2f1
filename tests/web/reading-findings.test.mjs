// What the reader found, shown on the page before a fit: the area a file
// states (offered for the area field), the rows it left out, and the hold
// dialog's inputs with a note on a temperature that looks like °C.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { chooseChartMenuItem, launchBrowser, nextFrame, openPage, root, setFields } from "./helpers.mjs";

const run = promisify(execFile);
const ivfitPath = process.env.SOLARCELL_IVFIT || path.join(root, "build/cli/ivfit");
const cellRows = async () => (await readFile(path.join(root, "tests/web/fixtures/cell.csv"), "utf8"))
  .split("\n").filter((line) => /^-?[0-9]/.test(line));

let browser;
let page;
let dir;
before(async () => {
  browser = await launchBrowser();
  page = await openPage(browser);
  dir = await mkdtemp(path.join(tmpdir(), "findings-"));
});
after(async () => {
  await page?.close();
  await browser?.close();
  if (dir) await rm(dir, { recursive: true });
});

// Writes the file and opens it; resolves once it is read or a dialog is up.
async function openText(name, text) {
  const file = path.join(dir, name);
  await writeFile(file, text);
  const [chooser] = await Promise.all([page.waitForFileChooser(), chooseChartMenuItem(page, "OpenMeasuredAction")]);
  await chooser.accept([file]);
  await page.waitForFunction(
    (n) => window.solarcellTest.measured()?.name === n || document.getElementById("ErrorBox").open ||
      document.getElementById("MeasuredReading").open,
    { polling: 20, timeout: 10000 }, name);
  await nextFrame(page);
  return file;
}

const value = (id) => page.$eval(`#${id}`, (e) => e.value);
const shown = (id) => page.$eval(`#${id}`, (e) => !e.hidden && e.textContent);

describe("the reader's findings before a fit", () => {
  test("a file's own area: offered, taken into the area field, fitted as ivfit fits the file, named in the result", async () => {
    await setFields(page, { 2: "0.5", 7: "300" });
    const file = await openText("area.csv", `Area: 4.0 [cm²]\nVoltage (V),Current (A)\n${(await cellRows()).join("\n")}\n`);
    assert.equal(await page.$eval("#MeasuredReading", (d) => d.open), true);
    assert.equal(await shown("MeasuredStatedAreaText"), "ファイルに記載の面積 4 cm² を使う");
    assert.equal(await page.$eval("#MeasuredUseStatedArea", (b) => b.checked), true);
    assert.equal(await page.$eval("#MeasuredLeftOut", (e) => e.hidden), true);
    await page.click("#MeasuredOK");
    await page.waitForFunction(() => window.solarcellTest.measured()?.name === "area.csv", { polling: 20 });
    assert.equal(await value("Edit2"), "4");

    await chooseChartMenuItem(page, "FitAction");
    await page.waitForSelector("#FitHold[open]");
    assert.equal(await shown("FitHoldArea"), "太陽電池表面積 (cm2) = 4");
    assert.equal(await shown("FitHoldTemperature"), "絶対温度 (K) = 300");
    assert.equal(await page.$eval("#FitHoldTemperatureNote", (e) => e.hidden), true);
    await page.click("#FitOK");
    await page.waitForFunction(() => !window.solarcellTest.fitting() &&
      (document.getElementById("FitResult").open || document.getElementById("ErrorBox").open), { polling: 20, timeout: 120000 });
    assert.equal(await page.$eval("#ErrorBox", (b) => b.open), false);
    // ivfit without --area takes the file's area: the same fit.
    const { stdout } = await run(ivfitPath, [file, "--format", "json"]);
    const native = JSON.parse(stdout);
    assert.equal(native.reading.statedArea, 4);
    assert.equal(await value("Edit1"), native.parameters.PhotocurrentDensity.text);
    assert.equal((await page.evaluate(() => window.solarcellTest.lastFit())).rmse, native.rmse);
    const text = await page.$eval("#FitResultText", (box) => box.textContent);
    assert.ok(text.includes("面積: ファイルに記載の 4 cm² を使いました"), text);
    await page.keyboard.press("Escape");
  });

  test("a file's area left unchecked keeps the field's", async () => {
    await setFields(page, { 2: "0.5" });
    await openText("area2.csv", `# area = 2.5 cm2\nVoltage (V),Current (A)\n${(await cellRows()).join("\n")}\n`);
    assert.equal(await shown("MeasuredStatedAreaText"), "ファイルに記載の面積 2.5 cm² を使う");
    await page.click("#MeasuredUseStatedArea");
    await page.click("#MeasuredOK");
    await page.waitForFunction(() => window.solarcellTest.measured()?.name === "area2.csv", { polling: 20 });
    assert.equal(await value("Edit2"), "0.5");
  });

  test("rows that are not measurements: the reading dialog lists their lines, ten and how many more", async () => {
    const rows = await cellRows();
    // Row k is on line k + 2: every other row from line 3 to 25, twelve.
    for (let k = 1; k <= 23; k += 2)
      rows[k] = rows[k].split(",")[0] + (k % 4 === 1 ? ",NaN" : ",9.91E+37");
    await openText("overflow.csv", `Voltage (V),Current (A)\n${rows.join("\n")}\n`);
    assert.equal(await page.$eval("#MeasuredReading", (d) => d.open), true);
    assert.equal(await shown("MeasuredLeftOut"),
      "測定値でない行 (NaN、Inf、オーバーフロー) を除きました: 行 3、5、7、9、11、13、15、17、19、21 ほか 2 行");
    assert.equal(await page.$eval("#MeasuredStatedArea", (e) => e.hidden), true);
    await page.click("#MeasuredOK");
    await page.waitForFunction(() => window.solarcellTest.measured()?.name === "overflow.csv", { polling: 20 });
    assert.equal((await page.evaluate(() => window.solarcellTest.measured())).voltages.length, rows.length - 12);
  });

  for (const [temperature, note] of [["25", true], ["149.9", true], ["150", false]])
    test(`the hold dialog at ${temperature} K: ${note ? "a note (°C?)" : "no note"}`, async () => {
      await setFields(page, { 2: "0.5", 7: temperature });
      await chooseChartMenuItem(page, "FitAction");
      await page.waitForSelector("#FitHold[open]");
      assert.equal(await shown("FitHoldTemperature"), `絶対温度 (K) = ${temperature}`);
      assert.equal(await shown("FitHoldTemperatureNote"), note ? "注: 温度が 150 K 未満です（°C で入力しましたか？）" : false);
      await page.click("#FitCancel");
    });
});
