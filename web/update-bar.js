// The bar that offers a new version. offline.js says when the worker of a
// newer build waits. The offer shows only while nothing runs and no box is
// up, and reloads only when pressed: a reload would lose the runs on the
// chart.
import { $, Module, pageTexts } from "./page-context.js";
import { boxOpen, boxQueue } from "./boxes.js";
import { fitRun } from "./measured.js";
import { run } from "./runs.js";

let newVersionReady = Boolean(window.solarcellNewVersion);
window.addEventListener("solarcell-newversion", () => {
    newVersionReady = true;
    offerNewVersion();
});
$("NewVersionText").textContent = pageTexts.newVersion;
$("NewVersionReload").textContent = pageTexts.reload;
$("NewVersionReload").addEventListener("click", () => location.reload());

export function offerNewVersion() {
    const idle = Module && !run && !fitRun && boxOpen === null && boxQueue.length === 0 && !document.querySelector("dialog[open]");
    $("NewVersion").hidden = !(newVersionReady && idle);
}
