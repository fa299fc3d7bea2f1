// The fields and the runs: the fields' keyboard focus, the worker that
// sweeps (worker.js; a fit runs in it too), START, the points and the
// figures as the worker reports them, Cancel, and what a screen reader hears
// when a run ends.
import { $, Module, chart, filesFolder, inputFields, language, pageTexts, resultFields, separator } from "./page-context.js";
import { closeProgress, progressBox, reportError, showBox, showProgress, updateFitProgress, updateProgress } from "./boxes.js";
import { finishFit, fitRun } from "./measured.js";
import { offerNewVersion } from "./update-bar.js";

export let worker = null;
export let workerReady = null;
export let run = null; // the run in progress: {index, startedAt, mathErrorShown, progressTimer, ...}
export let lastStartMs = null;
export let lastPaintMs = null;

// --- Focus -------------------------------------------------------------

// A field takes the keyboard with its whole text selected, unless the
// mouse put the focus there (then the click places the caret).
let pointerFocus = false;
for (const field of [...inputFields, ...resultFields]) {
    field.addEventListener("pointerdown", () => { pointerFocus = true; });
    field.addEventListener("focus", () => {
        if (!pointerFocus)
            field.select();
        pointerFocus = false;
    });
}
document.addEventListener("pointerup", () => { pointerFocus = false; }, true);

// Tab follows the browser's own order (the fields, START, the chart, the
// results) and leaves the page after the last control, unlike the
// desktop window, which goes round.

// --- The worker and the run ----------------------------------------------

// A worker whose script or module could not be loaded (the server gone,
// no offline copy) ends at once; the next START starts another. A run
// that waited for it ends with one box, so START never loops.
export function startWorker() {
    const current = new Worker(new URL("worker.js", filesFolder));
    worker = current;
    let loaded = false;
    workerReady = new Promise((resolve) => {
        current.addEventListener("message", function first(event) {
            if (event.data && (event.data.type === "ready" || event.data.type === "failed")) {
                current.removeEventListener("message", first);
                resolve();
            }
        });
        current.addEventListener("error", () => resolve());
    });
    current.addEventListener("message", (event) => {
        // A terminated worker's late messages belong to no run.
        if (current !== worker)
            return;
        if (event.data && event.data.type === "ready")
            loaded = true;
        if (event.data && event.data.type === "failed")
            workerFailed(null);
        else
            workerMessage(event.data);
    });
    current.addEventListener("error", (event) => {
        if (current !== worker)
            return;
        event.preventDefault();
        // Before "ready" the script or the module could not be loaded.
        workerFailed(loaded ? event.message || "worker" : null);
    });
}

// `message`: the worker's error, or null when its files could not be loaded.
function workerFailed(message) {
    worker.terminate();
    worker = null;
    if (fitRun) {
        finishFit(null);
        if (message === null)
            showBox("ErrorBox", pageTexts.filesNotLoaded);
        else
            reportError(message);
        return;
    }
    if (!run)
        return;
    finishRun(null);
    if (message === null) {
        announce(pageTexts.filesNotLoaded);
        showBox("ErrorBox", pageTexts.filesNotLoaded);
    } else {
        announce(Module.runFailedAnnouncement("", message, language));
        reportError(message);
    }
}

function start() {
    // One run at a time; while it runs its boxes hold the window.
    if (run || fitRun || !Module)
        return;
    if (!worker)
        startWorker();
    const startedAt = performance.now();
    const texts = inputFields.map((field) => field.value);
    run = {
        texts,
        startedAt,
        index: null,
        voltage: NaN,
        points: 0,
        mathErrorShown: false,
        progressDue: false,
        progressTimer: setTimeout(showProgress, Module.progressShowAfterMs()),
    };
    worker.postMessage({ type: "run", texts, separator });
    offerNewVersion();
}

function workerMessage(message) {
    if (message && message.type === "fitResult") {
        if (fitRun)
            finishFit(message.result);
        return;
    }
    if (message && message.type === "fitStage") {
        if (fitRun) {
            fitRun.stage = message.stage;
            if (progressBox.open)
                updateFitProgress();
        }
        return;
    }
    if (!run || !message)
        return;
    switch (message.type) {
    case "started":
        // The texts were read; the run is recorded with its first points,
        // so a run that fails at its first voltage leaves no empty record
        // (no legend entry, no block in the saved data).
        break;
    case "points":
        // A long run shows its curve growing (the desktop draws it once
        // the run has ended).
        if (run.index === null)
            run.index = chart.beginRun(run.texts);
        run.points += message.flat.length / 2;
        if (message.flat.length > 0)
            run.voltage = message.flat[message.flat.length - 2];
        chart.addPoints(run.index, message.flat);
        break;
    case "progress":
        run.voltage = message.voltage;
        run.points = message.points;
        if (progressBox.open)
            updateProgress();
        break;
    case "mathError":
        // One box per run; the run goes on behind it in the worker.
        if (!run.mathErrorShown) {
            run.mathErrorShown = true;
            showBox("MathErrorBox", Module.mathErrorBoxText(message.text));
        }
        break;
    case "result":
        finishRun(message.result);
        break;
    }
}

// --- Announcements ------------------------------------------------------

// A screen reader hears how each run ended, once: the live region is
// emptied first, so the same figures twice are announced twice.
let announceTimer = null;
function announce(text) {
    const region = $("RunStatus");
    clearTimeout(announceTimer);
    region.textContent = "";
    announceTimer = setTimeout(() => { region.textContent = text; }, 50);
}

function finishRun(result) {
    const finished = run;
    clearTimeout(finished.progressTimer);
    closeProgress();
    run = null;
    offerNewVersion();
    if (!result)
        return;
    if (result.ok)
        announce(Module.runFiguresAnnouncement(result.figureTexts, language));
    else
        announce(Module.runFailedAnnouncement(result.errorClass || "", result.message, language));
    if (result.ok) {
        if (finished.index === null)
            finished.index = chart.beginRun(finished.texts);
        chart.completeRun(finished.index, result.figures);
        // All five at once: the texts were made before the first is written.
        result.figureTexts.forEach((text, k) => { resultFields[k].value = text; });
        lastStartMs = performance.now() - finished.startedAt;
        lastPaintMs = null;
        requestAnimationFrame(() => { lastPaintMs = performance.now() - finished.startedAt; });
    } else {
        if (finished.index !== null)
            chart.failRun(finished.index, result.errorClass, result.message);
        reportError(result.message, result.errorClass);
    }
}

// Ends the run quietly: its points so far stay, the result fields keep
// their texts, and a fresh worker takes the next run.
export function cancelRun() {
    if (!run)
        return;
    if (worker)
        worker.terminate();
    finishRun(null);
    announce(Module.runCancelledAnnouncement(language));
    startWorker();
}

$("Button1").addEventListener("click", start);
