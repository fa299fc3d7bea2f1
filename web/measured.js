// The measured curve and the fit's dialogs: the file chosen in the menu or
// dropped on the chart, the reading dialog when the reader had to assume
// something, "show all", the hold dialog, and the fit in the worker.
import { $, Module, chart, fieldUnits, inputFields, language, resultFields, separator } from "./page-context.js";
import { closeProgress, modalClosed, reportError, showModal, showProgress } from "./boxes.js";
import { run, startWorker, worker } from "./runs.js";
import { showFitResult } from "./fit-result.js";
import { offerNewVersion } from "./update-bar.js";
import { batchRun, openBatch, filesOfDrop } from "./batch.js";

export let fitRun = null; // the fit in progress: {progressTimer, ...}
export let lastFit = null;

export let measuredTexts = null;
// The parameters held in the fit (fit order Jph, J0, Rsh, Rs, n), kept
// while the page is open.
const holds = [false, false, false, false, false];
// The hold dialog's voltage window (from, to texts), kept likewise.
const voltageRange = ["", ""];
// Its 95 % intervals, "linear" or "profile" (ivfit's --intervals), kept likewise.
let intervals = "linear";
// The measured curve is dark (no photocurrent): Jph starts held at 0.
let measuredDark = false;
const FitFields = [0, 2, 3, 4, 5]; // the input field of each fit parameter

// The captions of the menu items and the dialogs, in the page's language.
export function applyMeasuredTexts() {
    const t = measuredTexts = Module.measuredTexts(language);
    const set = (id, text) => { $(id).textContent = text; };
    set("OpenMeasuredAction", t.openMeasured);
    set("FitAction", t.fit);
    set("CloseMeasuredAction", t.closeMeasured);
    set("ShowAllAction", t.showAll);
    set("MeasuredReadingCaption", t.readingCaption);
    set("MeasuredReadingNote", t.readingNote);
    set("MeasuredPreviewCaption", t.firstRows);
    for (const [id, key] of [["MeasuredVoltageColumn", "voltageColumn"], ["MeasuredCurrentColumn", "currentColumn"],
        ["MeasuredVoltageUnit", "voltageUnit"], ["MeasuredCurrentUnit", "currentUnit"], ["MeasuredConvention", "convention"]])
        document.querySelector(`label[for="${id}"]`).textContent = t[key];
    document.querySelector('label[for="MeasuredBlock"]').textContent = Module.blockTexts(language).caption;
    $("MeasuredConvention").options[0].textContent = t.load;
    $("MeasuredConvention").options[1].textContent = t.generator;
    set("MeasuredOK", t.ok);
    set("MeasuredCancel", t.cancel);
    set("FitOK", t.ok);
    set("FitHoldCaption", t.holdCaption);
    set("FitHoldNote", t.holdNote);
    set("FitCancel", t.cancel);
    set("FitVoltageRangeCaption", t.voltageRange);
    document.querySelector('label[for="FitVoltageFrom"]').textContent = t.voltageFrom;
    document.querySelector('label[for="FitVoltageTo"]').textContent = t.voltageTo;
    document.querySelector('label[for="FitIntervals"]').textContent = t.intervals;
    $("FitIntervals").options[0].textContent = t.linearIntervals;
    $("FitIntervals").options[1].textContent = t.profileIntervals;
    set("FitResultCaption", t.resultCaption);
    set("FitResultCopy", t.copy);
    set("FitResultClose", t.close);
    $("ResidualPlot").setAttribute("aria-label", t.residuals);
}

// A dialog of this part: shown modal, closed by its buttons or Escape.
export function closeDialog(dialog) {
    if (dialog.open)
        dialog.close();
    modalClosed();
}

// The file chosen or dropped: its bytes go to the reader in the module.
let pendingFile = null; // {name, bytes, reading} while the reading dialog is up
let measuredFile = null; // the measured curve's {name, bytes, options}: the worker reads it again to fit

function openMeasuredFile(file) {
    if (!Module || run || fitRun || batchRun)
        return;
    // Past the size the reader takes: its own error, nothing loaded.
    if (file.size > 64 * 1024 * 1024) {
        reportError(Module.tooLargeText(file.name, file.size, language));
        return;
    }
    file.arrayBuffer().then((buffer) => readMeasured(file.name, new Uint8Array(buffer), null), (error) => {
        reportError(String(error && error.message || error));
    });
}

// options: null for the reader's own choices, else those the user confirmed.
function readMeasured(name, bytes, options) {
    const result = chart.data.readMeasured(bytes, name, options, inputFields[1].value, separator, language);
    if (!result.ok) {
        // Nothing on the chart changes.
        reportError(result.message);
        return;
    }
    const assumed = Array.from(result.reading.assumed);
    // The dialog also comes up for a file that states an area other than
    // the field's, to offer it.
    if (options === null && (assumed.length > 0 || result.otherArea)) {
        showReading(name, bytes, result, assumed);
        return;
    }
    measuredFile = { name, bytes, options };
    // A dark curve holds Jph (at 0) until the user frees it; a lit curve
    // after a dark one frees it again.
    if (result.reading.dark)
        holds[0] = true;
    else if (measuredDark)
        holds[0] = false;
    measuredDark = result.reading.dark;
    const r = chart.ranges();
    // A curve beyond the fixed axes (a large cell) is shown whole.
    const outside = chart.data.acceptMeasured(r.xMin, r.xMax, r.yMin, r.yMax);
    chart.changed();
    if (outside)
        showAll();
}

function showReading(name, bytes, result, assumed) {
    pendingFile = { name, bytes, reading: result.reading, statedAreaText: result.statedAreaText };
    const reading = result.reading;
    $("MeasuredFileName").textContent = name;
    const rows = [...Array.from(reading.headerLines), ...Array.from(result.preview)];
    $("MeasuredPreview").textContent = rows.join("\n");
    $("MeasuredVoltageColumn").value = reading.voltageColumn;
    $("MeasuredCurrentColumn").value = reading.currentColumn;
    // Every unit the reader takes, from the reader's own lists.
    const units = Module.knownUnits();
    for (const [id, list] of [["MeasuredVoltageUnit", units.voltage], ["MeasuredCurrentUnit", units.current]])
        $(id).replaceChildren(...Array.from(list, (u) => new Option(u, u)));
    $("MeasuredVoltageUnit").value = reading.voltageUnit;
    $("MeasuredCurrentUnit").value = reading.currentUnit;
    // The file's blocks, when it has more than one, to pick the one read.
    const blockTexts = Module.blockTexts(language);
    const blocks = Array.from(reading.blocks);
    const several = reading.blockCount > 1;
    $("MeasuredBlock").hidden = !several;
    const blockLabel = document.querySelector('label[for="MeasuredBlock"]');
    blockLabel.hidden = !several;
    blockLabel.textContent = blockTexts.caption;
    $("MeasuredBlock").replaceChildren(...blocks.map((b, k) => new Option(blockTexts.item.replace("%1", k + 1)
        .replace("%2", b.firstLine).replace("%3", b.lastLine).replace("%4", b.points)
        .replace("%5", blockTexts[b.direction]), String(k + 1))));
    if (several)
        $("MeasuredBlock").value = String(reading.blockIndex);
    $("MeasuredConvention").value = reading.convention;
    const marks = { columns: ["MeasuredVoltageColumn", "MeasuredCurrentColumn"], "voltage-unit": ["MeasuredVoltageUnit"],
        "current-unit": ["MeasuredCurrentUnit"], convention: ["MeasuredConvention"], block: ["MeasuredBlock"] };
    for (const ids of Object.values(marks))
        for (const id of ids) {
            const label = document.querySelector(`label[for="${id}"]`);
            label.classList.remove("assumed");
            label.textContent = label.textContent.replace(measuredTexts.assumed, "");
        }
    for (const key of assumed)
        for (const id of marks[key] || []) {
            const label = document.querySelector(`label[for="${id}"]`);
            label.classList.add("assumed");
            label.textContent += measuredTexts.assumed;
        }
    // What the reader found beyond its choices: the rows it left out, and
    // the area the file states, offered for the area field.
    $("MeasuredLeftOut").textContent = result.leftOutText;
    $("MeasuredLeftOut").hidden = !result.leftOutText;
    const stated = result.statedAreaText !== null && result.statedAreaText !== undefined;
    $("MeasuredStatedArea").hidden = !stated;
    $("MeasuredUseStatedArea").checked = stated;
    $("MeasuredStatedAreaText").textContent = stated ? result.statedAreaOffer : "";
    showModal($("MeasuredReading"), $("MeasuredOK"));
}

$("MeasuredOK").addEventListener("click", () => {
    const pending = pendingFile;
    pendingFile = null;
    closeDialog($("MeasuredReading"));
    if (!pending)
        return;
    // The file's area, when taken, goes into the area field and reads the
    // densities.
    if (!$("MeasuredStatedArea").hidden && $("MeasuredUseStatedArea").checked && pending.statedAreaText !== null)
        inputFields[1].value = pending.statedAreaText;
    // The confirmed choices are the reader's options: nothing left to assume.
    readMeasured(pending.name, pending.bytes, {
        voltageColumn: Number($("MeasuredVoltageColumn").value),
        currentColumn: Number($("MeasuredCurrentColumn").value),
        voltageUnit: $("MeasuredVoltageUnit").value,
        currentUnit: $("MeasuredCurrentUnit").value,
        convention: $("MeasuredConvention").value,
        delimiter: pending.reading.delimiter,
        decimalComma: pending.reading.decimalComma,
        block: $("MeasuredBlock").hidden ? null : Number($("MeasuredBlock").value),
    });
});
$("MeasuredCancel").addEventListener("click", () => {
    pendingFile = null;
    closeDialog($("MeasuredReading"));
});
$("MeasuredReading").addEventListener("close", () => {
    pendingFile = null;
    modalClosed();
});

export const fileInput = $("MeasuredFile");
// One file is the measured curve; several are a batch (batch.js).
fileInput.addEventListener("change", () => {
    const files = Array.from(fileInput.files || []);
    if (files.length === 1)
        openMeasuredFile(files[0]);
    else if (files.length > 1)
        openBatch(files.map((file) => ({ name: file.webkitRelativePath || file.name, file })));
    fileInput.value = "";
});

// A file dropped on the chart is opened the same way.
const chartElement = $("Chart1");
chartElement.addEventListener("dragover", (event) => {
    if (!event.dataTransfer || !Array.from(event.dataTransfer.types).includes("Files"))
        return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
    chartElement.classList.add("drop-target");
});
chartElement.addEventListener("dragleave", () => chartElement.classList.remove("drop-target"));
chartElement.addEventListener("drop", (event) => {
    chartElement.classList.remove("drop-target");
    if (!event.dataTransfer || event.dataTransfer.files.length === 0)
        return;
    event.preventDefault();
    // A folder or several files are a batch; one file, the measured curve.
    filesOfDrop(event.dataTransfer).then((dropped) => {
        if (dropped.single)
            openMeasuredFile(dropped.single);
        else if (dropped.files.length > 0)
            openBatch(dropped.files);
    }, (error) => reportError(String(error && error.message || error)));
});
// A file dropped elsewhere must not replace the page.
window.addEventListener("dragover", (event) => event.preventDefault());
window.addEventListener("drop", (event) => event.preventDefault());

export function showAll() {
    const ranges = chart.data.showAllRanges(chart.power ? chart.rightAxisScale() : 0);
    if (ranges)
        chart.showRanges(ranges);
}

// The hold dialog: one check box per fitted parameter, with its field's text.
export function askFit() {
    if (!Module || run || fitRun || !chart.data.hasMeasured())
        return;
    // The area and the temperature first: a field that is not a number is
    // named in its box before any dialog.
    if (fieldProblem(holds.map(() => false)))
        return;
    const list = $("FitHoldList");
    list.textContent = "";
    const texts = fitTexts(holds);
    measuredTexts.fitFields.forEach((title, j) => {
        const label = document.createElement("label");
        const box = document.createElement("input");
        box.type = "checkbox";
        box.id = "FitHold" + j;
        box.checked = holds[j];
        const unit = fieldUnits[FitFields[j]];
        label.append(box, " " + measuredTexts.held + ": " + title + " = " + texts[FitFields[j]] +
            (unit ? " " + unit : ""));
        list.append(label);
    });
    // The area and the temperature are inputs of the fit: shown, never fitted.
    const inputs = Module.fitInputTexts(inputFields.map((field) => field.value), separator, language);
    $("FitHoldInputsCaption").textContent = inputs.caption;
    $("FitHoldArea").textContent = inputs.area;
    $("FitHoldTemperature").textContent = inputs.temperature;
    $("FitHoldTemperatureNote").textContent = inputs.note;
    $("FitHoldTemperatureNote").hidden = !inputs.note;
    $("FitVoltageFrom").value = voltageRange[0];
    $("FitVoltageTo").value = voltageRange[1];
    $("FitIntervals").value = intervals;
    // The keyboard starts on the first check box, in reading order.
    showModal($("FitHold"), $("FitHold0"));
}

// Shows the box naming the first field the fit cannot read with these
// holds, with the keyboard back in that field after it; true when there is one.
function fieldProblem(held) {
    const problem = Module.fitFieldProblem(fitTexts(held), held, separator, language);
    if (!problem)
        return false;
    inputFields[problem.field].focus();
    reportError(problem.text);
    return true;
}

// The texts the fit takes: the fields', Jph at 0 while held on a dark curve.
function fitTexts(held) {
    return Array.from(Module.fitFieldTexts(inputFields.map((field) => field.value), held, measuredDark));
}

$("FitOK").addEventListener("click", () => {
    for (let j = 0; j < holds.length; ++j)
        holds[j] = $("FitHold" + j).checked;
    voltageRange[0] = $("FitVoltageFrom").value;
    voltageRange[1] = $("FitVoltageTo").value;
    intervals = $("FitIntervals").value;
    closeDialog($("FitHold"));
    // A held field's text is the parameter's value: it must read.
    if (!fieldProblem(holds))
        startFit();
});
// Return on a check box, in the voltage window's fields or on the
// intervals' choice is OK, as in the window's dialog (Space checks a box).
$("FitHold").addEventListener("keydown", (event) => {
    if (event.key === "Enter" &&
        (event.target.type === "checkbox" || event.target.type === "text" || event.target.tagName === "SELECT")) {
        event.preventDefault();
        $("FitOK").click();
    }
});
$("FitCancel").addEventListener("click", () => closeDialog($("FitHold")));
$("FitHold").addEventListener("close", () => modalClosed());

function startFit() {
    if (!Module || run || fitRun || !chart.data.hasMeasured())
        return;
    if (!worker)
        startWorker();
    fitRun = {
        startedAt: performance.now(),
        progressDue: false,
        progressTimer: setTimeout(showProgress, Module.progressShowAfterMs()),
    };
    worker.postMessage({
        type: "fit",
        bytes: measuredFile.bytes,
        name: measuredFile.name,
        // The reader's choices, the voltage window (read in the worker,
        // whose error names the field that does not read) and the intervals.
        options: {
            ...(measuredFile.options || {}), voltageFrom: voltageRange[0], voltageTo: voltageRange[1], intervals,
        },
        texts: inputFields.map((field) => field.value),
        held: holds.slice(),
        separator,
        language: language,
    });
    offerNewVersion();
}

export function finishFit(result) {
    const finished = fitRun;
    clearTimeout(finished.progressTimer);
    fitRun = null;
    closeProgress();
    offerNewVersion();
    if (!result)
        return;
    if (!result.ok) {
        // The fields keep their texts.
        reportError(result.message);
        return;
    }
    showFit(result);
}

// What the fields, the chart and the result window show of a fit.
function showFit(result) {
    lastFit = result;
    let changed = false;
    for (const field of FitFields) {
        changed = changed || inputFields[field].value !== result.fieldTexts[field];
        inputFields[field].value = result.fieldTexts[field];
    }
    // The figures were those of the fields before the fit; the next START
    // writes the fitted cell's.
    if (changed)
        resultFields.forEach((field) => { field.value = ""; });
    chart.setFitted(inputFields.map((field) => field.value), result.measuredBlock);
    showFitResult(result);
}

// What a batch gives the fit (batch.js): the fields' texts with the holds,
// the voltage window and the intervals as a single fit would take them,
// after the same checks (a field that does not read: its box, and null).
export function batchSettings() {
    if (fieldProblem(holds.map(() => false)) || fieldProblem(holds))
        return null;
    return { texts: fitTexts(holds), held: holds.slice(), separator, voltageFrom: voltageRange[0], voltageTo: voltageRange[1],
        intervals };
}

// A curve of a batch's table: block `block` of the file's bytes becomes the
// measured curve (the reader's own choices, as the batch read it) and,
// when it was fitted, its fit is shown as a single fit's. False when
// nothing changed (a run or a fit in progress, the file unreadable).
export function showBatchCurve(name, bytes, block, fitted) {
    if (!Module || run || fitRun)
        return false;
    const options = block > 0 ? { block } : null;
    const result = chart.data.readMeasured(bytes, name, options, inputFields[1].value, separator, language);
    if (!result.ok) {
        reportError(result.message);
        return false;
    }
    measuredFile = { name, bytes, options };
    measuredDark = result.reading.dark;
    const r = chart.ranges();
    const outside = chart.data.acceptMeasured(r.xMin, r.xMax, r.yMin, r.yMax);
    chart.changed();
    if (outside)
        showAll();
    if (fitted)
        showFit(fitted);
    return true;
}

// Cancel changes nothing: the worker is ended and a fresh one started.
export function cancelFit() {
    if (!fitRun)
        return;
    if (worker)
        worker.terminate();
    finishFit(null);
    startWorker();
}

