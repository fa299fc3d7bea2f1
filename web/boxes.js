// The window's boxes: the message boxes, one at a time in the order they
// were asked for, the progress box of a run or a fit, and the keyboard's
// way back to the window when the last box has closed.
import { $, Module, language, separator } from "./page-context.js";
import { run, cancelRun } from "./runs.js";
import { fitRun, cancelFit, measuredTexts } from "./measured.js";
import { offerNewVersion } from "./update-bar.js";

// The control that had the keyboard before the first box came up; it
// takes it back when the last box has closed.
let windowFocus = null;

export function showModal(dialog, button) {
    const active = document.activeElement;
    if (active && active !== document.body && !active.closest("dialog"))
        windowFocus = active;
    dialog.showModal();
    button.focus();
    offerNewVersion();
}

// After a box has closed: the box still up keeps the keyboard, or the
// window gets it back.
export function modalClosed() {
    offerNewVersion();
    if (progressBox.open) {
        $("CancelButton").focus();
        return;
    }
    if (document.querySelector("dialog[open]"))
        return;
    const focus = windowFocus;
    windowFocus = null;
    if (focus && focus.isConnected)
        focus.focus();
}

// Message boxes come one at a time, in the order they were asked for.
export const boxQueue = [];
export let boxOpen = null;

export function showBox(id, text) {
    boxQueue.push({ id, text });
    if (!boxOpen)
        nextBox();
}

// Shows the next message box, or a progress box that was due while a
// message was up; false when there is neither.
function nextBox() {
    const next = boxQueue.shift();
    if (!next) {
        boxOpen = null;
        if ((run && run.progressDue) || (fitRun && fitRun.progressDue)) {
            showProgress();
            return true;
        }
        return false;
    }
    const box = $(next.id);
    box.querySelector(".message").textContent = next.text;
    boxOpen = box;
    showModal(box, box.querySelector(".ok"));
    return true;
}

// The next box comes up in the same task as the last one closes: a
// dialog's "close" event is queued, and in between the window would show
// no box while one is still due (Escape closes a box that way).
function boxClosed(box) {
    if (boxOpen !== box)
        return;
    if (box.open)
        box.close();
    if (!nextBox())
        modalClosed();
}

for (const id of ["ErrorBox", "MathErrorBox"]) {
    const box = $(id);
    box.querySelector(".ok").addEventListener("click", () => boxClosed(box));
    // A close event for a box shown again since is stale.
    box.addEventListener("close", () => {
        if (!box.open)
            boxClosed(box);
    });
}

// An error's text in the page's language, made of what the error is
// (its class name, empty for an error from outside the model) and its
// message.
export function reportError(message, errorClass = "") {
    showBox("ErrorBox", Module.errorBoxTextIn(errorClass, message, language));
}

// Tab and Shift+Tab go round the controls of a dialog with several (the
// reading, hold and result dialogs), in reading order, rather than leaving
// the page for the browser's own controls.
for (const dialog of document.querySelectorAll("dialog.form")) {
    dialog.addEventListener("keydown", (event) => {
        if (event.key !== "Tab" || event.altKey || event.ctrlKey || event.metaKey)
            return;
        const controls = Array.from(dialog.querySelectorAll("button, input, select, textarea, [tabindex]"))
            .filter((element) => !element.disabled && element.tabIndex >= 0 && element.getClientRects().length > 0);
        if (controls.length === 0)
            return;
        const first = controls[0], last = controls[controls.length - 1];
        if (event.shiftKey ? document.activeElement === first : document.activeElement === last) {
            event.preventDefault();
            (event.shiftKey ? last : first).focus();
        }
    });
}

// --- Progress ----------------------------------------------------------

export const progressBox = $("RunProgressBox");

export function showProgress() {
    const current = run || fitRun;
    if (!current)
        return;
    if (boxOpen) {
        current.progressDue = true;
        return;
    }
    current.progressDue = false;
    if (fitRun) {
        // A fit says that it runs, for how long so far and in which stage,
        // refreshed until it ends.
        $("ProgressMessage").textContent = measuredTexts.fitting;
        updateFitProgress();
        clearInterval(fitProgressTimer);
        fitProgressTimer = setInterval(updateFitProgress, 250);
    } else {
        $("ProgressMessage").textContent = Module.progressMessageText();
        updateProgress();
    }
    if (!progressBox.open)
        showModal(progressBox, $("CancelButton"));
}

let fitProgressTimer = null;

export function updateFitProgress() {
    if (!fitRun) {
        clearInterval(fitProgressTimer);
        fitProgressTimer = null;
        return;
    }
    $("VoltageLabel").textContent = Module.fitElapsedText((performance.now() - fitRun.startedAt) / 1000, language);
    $("PointsLabel").textContent = fitRun.stage === undefined ? "" : Module.fitStageText(fitRun.stage, language);
}

export function updateProgress() {
    if (!run)
        return;
    $("VoltageLabel").textContent = isFinite(run.voltage) ? Module.progressVoltageTextIn(run.voltage, separator, language) : "";
    $("PointsLabel").textContent = Module.progressPointsTextIn(run.points, language);
}

export function closeProgress() {
    clearInterval(fitProgressTimer);
    fitProgressTimer = null;
    if (!progressBox.open)
        return;
    progressBox.close();
    modalClosed();
}

const cancelEither = () => (fitRun ? cancelFit() : cancelRun());
$("CancelButton").addEventListener("click", cancelEither);
// Escape in the box is Cancel.
progressBox.addEventListener("cancel", (event) => {
    event.preventDefault();
    cancelEither();
});
