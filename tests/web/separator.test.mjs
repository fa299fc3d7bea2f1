// The decimal separator follows the browser's language: its decimal mark
// when that is one byte in UTF-8, "." otherwise.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import {
  bitsOf,
  boxContents,
  fieldTexts,
  inputFields,
  launchBrowser,
  nativeDefaults,
  nativeSweep,
  openPage,
  plainText,
  resultFields,
  runsAsBits,
  setFields,
  start,
} from "./helpers.mjs";

const languages = [
  { language: "de-DE", separator: "," },
  { language: "fr-FR", separator: "," },
  { language: "en-GB", separator: "." },
  // Arabic's decimal mark U+066B takes two bytes: the point stands in.
  { language: "ar-EG", separator: "." },
];

for (const { language, separator } of languages) {
  describe(`browser language ${language}`, () => {
    let browser;
    let page;
    before(async () => {
      browser = await launchBrowser(language);
      page = await openPage(browser);
    });
    after(async () => browser?.close());

    test(`initial texts and figures are written with "${separator}"`, async () => {
      assert.equal(await page.evaluate(() => navigator.language), language);
      const defaults = (await nativeDefaults()).map((text) => text.replace(".", separator));
      assert.deepEqual(await fieldTexts(page, inputFields), defaults);
      assert.deepEqual(await start(page), { errorBox: false, mathErrorBox: false });
      const native = await nativeSweep([], separator);
      assert.deepEqual(await fieldTexts(page, resultFields), Object.values(native.texts));
      const run = (await runsAsBits(page)).at(-1);
      assert.deepEqual(run.currents, native.points.map(([, i]) => bitsOf(i)));
    });

    test("a number written with the other mark is not a number", async () => {
      const other = separator === "." ? "0,5" : "0.5";
      await setFields(page, { 2: other });
      assert.deepEqual(await start(page), { errorBox: true, mathErrorBox: false });
      assert.equal(plainText((await boxContents(page, "ErrorBox")).message), `'${other}' は浮動小数点数ではありません.`);
      await page.click("#ErrorBox .ok");
    });
  });
}
