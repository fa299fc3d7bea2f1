// English as a choice: ?lang= wins, then the choice made in the chart's menu
// (remembered by the browser), then Japanese. In English no Japanese
// character is left in the page's text, its names for screen readers, its
// tooltips or its boxes, and every English text fits its control.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, setFields, siteUrl, start } from "./helpers.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Hiragana, Katakana, CJK punctuation and ideographs, full-width forms.
const Japanese = /[\u3000-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\uff00-\uffef]/;

function withLanguage(language) {
  const url = new URL(siteUrl);
  url.searchParams.set("lang", language);
  return url.href;
}

// Every text of the page, shown or named: the document's text (hidden menu
// and boxes included), the fields' values, and the attributes a screen
// reader or a tooltip reads.
function pageTexts(page) {
  return page.evaluate(() => {
    const texts = [document.title, document.body.textContent];
    for (const element of document.querySelectorAll("*")) {
      for (const name of ["aria-label", "aria-description", "title", "placeholder", "alt"])
        if (element.hasAttribute(name)) texts.push(`${element.id || element.tagName} ${name}: ${element.getAttribute(name)}`);
      if (element.tagName === "INPUT") texts.push(`${element.id}: ${element.value}`);
    }
    return texts;
  });
}

function assertNoJapanese(texts) {
  for (const text of texts) assert.doesNotMatch(text, Japanese, text);
}

describe("?lang=en", () => {
  let context;
  let page;
  before(async () => {
    context = await browser.createBrowserContext();
    page = await openPage(context, withLanguage("en"));
  });
  after(async () => {
    await context?.close();
  });

  test("html lang is en and no Japanese is left, before and after a run", async () => {
    assert.equal(await page.$eval("html", (e) => e.lang), "en");
    assertNoJapanese(await pageTexts(page));
    await start(page);
    assertNoJapanese(await pageTexts(page));
    assert.equal(await page.$eval("#Panel1", (e) => e.textContent), "Jph");
    assert.match(await page.$eval("#Panel1", (e) => e.title), /^Photocurrent density/);
    assert.equal(await page.$eval("#Panel1", (e) => e.getAttribute("aria-label")),
      await page.$eval("#Edit1", (e) => e.getAttribute("aria-label")));
  });

  test("the compare mode's legends and the power curve: no Japanese", async () => {
    await page.evaluate(() => {
      document.getElementById("CompareRunsAction").click();
      document.getElementById("ShowPowerAction").click();
    });
    await setFields(page, { 2: "0.6" });
    await start(page);
    await setFields(page, { 2: "0.5" });
    assertNoJapanese(await pageTexts(page));
  });

  test("the error box speaks English", async () => {
    await setFields(page, { 3: "abc" });
    const state = await start(page);
    assert.equal(state.errorBox, true);
    const message = await page.$eval("#ErrorBoxMessage", (e) => e.textContent);
    assert.match(message, /'abc' is not a valid floating point value\./);
    assertNoJapanese(await pageTexts(page));
    await page.click("#ErrorBox .ok");
    await setFields(page, { 3: "1e-13" });
  });

  test("every English text fits its control", async () => {
    const overflowing = await page.evaluate(() =>
      [...document.querySelectorAll(".panel, .label, button, .menu [role^=menuitem]")]
        .filter((e) => e.offsetParent !== null && e.scrollWidth > e.clientWidth)
        .map((e) => `${e.id}: ${e.textContent} ${e.scrollWidth} > ${e.clientWidth}`));
    assert.deepEqual(overflowing, []);
  });

  test("the language item is last, after a separator, offering Japanese", async () => {
    const last = await page.$eval("#ChartMenu", (menu) => {
      const item = menu.lastElementChild;
      return [item.id, item.textContent, item.previousElementSibling.getAttribute("role")];
    });
    assert.deepEqual(last, ["LanguageAction", "Show in Japanese", "separator"]);
  });
});

describe("the choice", () => {
  test("Japanese by default; the menu's choice is remembered; ?lang= wins", async () => {
    const context = await browser.createBrowserContext();
    try {
      const page = await openPage(context);
      assert.equal(await page.$eval("html", (e) => e.lang), "ja");
      assert.equal(await page.$eval("#Panel1", (e) => e.textContent), "光電流密度");
      assert.equal(await page.$eval("#LanguageAction", (e) => e.textContent), "English で表示");

      await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.evaluate(() => document.getElementById("LanguageAction").click())]);
      await page.evaluate(() => window.solarcellTest.ready);
      assert.equal(await page.$eval("html", (e) => e.lang), "en");
      assertNoJapanese(await pageTexts(page));

      // Remembered: the plain address opens in English.
      await page.goto(siteUrl, { waitUntil: "load" });
      await page.evaluate(() => window.solarcellTest.ready);
      assert.equal(await page.$eval("html", (e) => e.lang), "en");

      // The address wins over the remembered choice.
      await page.goto(withLanguage("ja"), { waitUntil: "load" });
      await page.evaluate(() => window.solarcellTest.ready);
      assert.equal(await page.$eval("html", (e) => e.lang), "ja");
      assert.equal(await page.$eval("#Panel1", (e) => e.textContent), "光電流密度");

      // Choosing from an address that names a language changes the address too.
      await Promise.all([page.waitForNavigation({ waitUntil: "load" }), page.evaluate(() => document.getElementById("LanguageAction").click())]);
      await page.evaluate(() => window.solarcellTest.ready);
      assert.equal(new URL(page.url()).searchParams.get("lang"), "en");
      assert.equal(await page.$eval("html", (e) => e.lang), "en");
    } finally {
      await context.close();
    }
  });
});
