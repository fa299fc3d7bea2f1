import { launchBrowser, openPage, start } from "./helpers.mjs";
const browser = await launchBrowser();
const page = await openPage(browser);
await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1 });
await new Promise((r) => setTimeout(r, 300));
await start(page);
console.log(await page.evaluate(() => window.solarcellTest.chartRanges()));
await page.$eval("#Chart1", (e) => e.scrollIntoView());
await page.evaluate(() => {
  window.log = [];
  for (const t of ["pointerdown", "pointerup", "pointercancel", "contextmenu", "touchstart", "touchend", "click", "scroll"])
    window.addEventListener(t, (e) => window.log.push(t + ":" + (e.pointerType || "") + (e.isPrimary ? "P" : "") + ":" + document.getElementById("ChartMenu").hidden), true);
});
const centre = await page.$eval("#Chart1 canvas", (c) => { const r = c.getBoundingClientRect(); return [r.left + 200, r.top + 150]; });
const s = await page.createCDPSession();
const spread = (d) => [{ x: centre[0] - d, y: centre[1], id: 0 }, { x: centre[0] + d, y: centre[1], id: 1 }];
await s.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [spread(40)[0]] });
await s.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: spread(40) });
const w = () => new Promise((r) => setTimeout(r, 30));
await w();
for (const d of [50, 60, 70, 80]) { await s.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: spread(d) }); await w(); }
await s.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [spread(80)[0]] }); await w();
await s.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
await new Promise((r) => setTimeout(r, 100));
console.log(await page.evaluate(() => window.log.splice(0)));
await s.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: centre[0], y: centre[1], id: 0 }] });
await new Promise((r) => setTimeout(r, 650));
console.log(await page.evaluate(() => window.solarcellTest.chartRanges()));
console.log("held", await page.evaluate(() => document.getElementById("ChartMenu").hidden));
await s.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
await new Promise((r) => setTimeout(r, 100));
console.log(await page.evaluate(() => window.log));
await browser.close();
