// Many measured files at once: the files chosen or dropped (a folder's
// measured files, as ivfit takes a folder), read and fitted as ivfit --batch
// does in up to eight workers, and the batch table: a row per curve in input
// order, sortable by any column, the box plots per group, "save table" (the
// CSV ivfit writes) and the curve of a row shown on the chart.
import { $, Module, filesFolder, language, pageTexts, separator } from "./page-context.js";
import { reportError, showBox } from "./boxes.js";
import { batchSettings, showBatchCurve } from "./measured.js";
import { offerNewVersion } from "./update-bar.js";

// A folder's measured files: ivfit's extensions, no hidden files.
const CurveExtensions = [".csv", ".txt", ".dat", ".tsv", ".prn", ".lgt", ".iv"];
const MaxWorkers = 8;
// The progress line and the table change at most this often [ms], so a
// screen reader is not flooded and the page's thread leaves the workers
// their cores.
const ProgressInterval = 1000;
// Past the reader's limit a file is its error row, never loaded.
const MaxFileSize = 64 * 1024 * 1024;

export let batchRun = null; // the batch in progress: {workers, queue, started, ...}
let batchTexts = null;
// The batch's files {name, file} and rows in input order: {file, block,
// cells, csv, error, figures, display, source: index into files}.
let files = [];
let rows = [];
let sortColumn = -1;
let sortDescending = false;
let shownRow = -1; // the row whose curve the chart shows
let focusRow = 0; // the row that takes the keyboard in the table
let plots = [];
let lastProgress = 0;

// --- The files ------------------------------------------------------------

function curveFileName(name) {
    const dot = name.lastIndexOf(".");
    return dot > 0 && CurveExtensions.includes(name.slice(dot).toLowerCase());
}

const encoder = new TextEncoder();
// ivfit's order: by the bytes of the names (UTF-8), not by UTF-16 units.
function byteOrder(a, b) {
    const x = encoder.encode(a.name), y = encoder.encode(b.name);
    for (let k = 0; k < x.length && k < y.length; ++k)
        if (x[k] !== y[k])
            return x[k] - y[k];
    return x.length - y.length;
}

function readAllEntries(reader) {
    return new Promise((resolve, reject) => {
        const all = [];
        const next = () => reader.readEntries((entries) => {
            if (entries.length === 0)
                resolve(all);
            else {
                all.push(...entries);
                next();
            }
        }, reject);
        next();
    });
}

function fileOfEntry(entry) {
    return new Promise((resolve, reject) => entry.file(resolve, reject));
}

// The measured files below a folder, named by their path from the folder
// dropped ("run1/a.csv"), every level down.
async function filesOfFolder(folder, out) {
    for (const entry of await readAllEntries(folder.createReader())) {
        if (entry.name.startsWith("."))
            continue;
        if (entry.isDirectory)
            await filesOfFolder(entry, out);
        else if (entry.isFile && curveFileName(entry.name))
            out.push({ name: entry.fullPath.replace(/^\//, ""), file: await fileOfEntry(entry) });
    }
}

// What a drop holds: {single: File} for one file, else {files: [{name,
// file}]} (files given by name, folders' measured files by path). The
// entries are taken while the event lasts; the folders are read after.
export async function filesOfDrop(transfer) {
    const entries = Array.from(transfer.items || [])
        .filter((item) => item.kind === "file")
        .map((item) => item.webkitGetAsEntry ? item.webkitGetAsEntry() : null);
    const plain = Array.from(transfer.files);
    if (entries.length === 0 || entries.some((entry) => !entry))
        return plain.length === 1 ? { single: plain[0] } : { files: plain.map((file) => ({ name: file.name, file })) };
    if (entries.length === 1 && entries[0].isFile)
        return { single: plain[0] };
    const out = [];
    for (const entry of entries) {
        if (entry.isDirectory)
            await filesOfFolder(entry, out);
        else if (entry.isFile)
            out.push({ name: entry.name, file: await fileOfEntry(entry) });
    }
    return { files: out };
}

// --- The run ----------------------------------------------------------------

// Starts a batch over the files ({name, file}), sorted as ivfit sorts them.
export function openBatch(list) {
    if (!Module || batchRun)
        return;
    const settings = batchSettings();
    if (!settings)
        return;
    files = list.slice().sort(byteOrder);
    rows = [];
    sortColumn = -1;
    sortDescending = false;
    shownRow = -1;
    focusRow = 0;
    const count = Math.max(1, Math.min(navigator.hardwareConcurrency || 1, MaxWorkers, files.length));
    batchRun = {
        settings,
        results: new Array(files.length).fill(null),
        shown: 0, // files whose rows are in the table
        next: 0, // the next file to hand to a worker
        started: performance.now(),
        workers: [],
    };
    for (let k = 0; k < count; ++k)
        batchRun.workers.push(batchWorker(batchRun));
    applyBatchTexts();
    $("BatchGroup").removeAttribute("aria-invalid");
    $("BatchGroupMessage").textContent = "";
    fillTable();
    paintBoxPlots();
    $("BatchCancel").hidden = false;
    $("BatchStatus").textContent = progressText();
    lastProgress = performance.now();
    if (!$("BatchTable").open)
        $("BatchTable").show();
    $("BatchCancel").focus();
    for (const worker of batchRun.workers)
        nextFile(batchRun, worker);
}

function batchWorker(current) {
    const worker = new Worker(new URL("worker.js", filesFolder));
    worker.addEventListener("message", (event) => {
        const message = event.data;
        if (batchRun !== current || !message)
            return;
        if (message.type === "failed") {
            // The module could not be loaded: the rows done stay.
            finishBatch();
            showBox("ErrorBox", pageTexts.filesNotLoaded);
        } else if (message.type === "batchRows")
            fileDone(current, worker, message.index, message.result);
    });
    worker.addEventListener("error", (event) => {
        event.preventDefault();
        if (batchRun !== current)
            return;
        finishBatch();
        reportError(event.message || "worker");
    });
    return worker;
}

function nextFile(current, worker) {
    if (current.next >= files.length)
        return;
    const index = current.next++;
    const { name, file } = files[index];
    if (file.size > MaxFileSize) {
        // The reader's own words, as ivfit's row for such a file.
        const message = Module.tooLargeText(name, file.size, language);
        queueMicrotask(() => fileDone(current, worker, index, { ok: true, rows: [errorRow(name, message)] }));
        return;
    }
    file.arrayBuffer().then((buffer) => {
        if (batchRun !== current)
            return;
        const bytes = new Uint8Array(buffer);
        worker.postMessage({ type: "batch", index, bytes, name, settings: current.settings, language }, [bytes.buffer]);
    }, (error) => fileDone(current, worker, index, { ok: true, rows: [errorRow(name, String(error && error.message || error))] }));
}

// A file the page could not read: ivfit's row for a file it cannot open.
function errorRow(name, message) {
    const row = Module.batchErrorRow(name, message);
    return { ...row, cells: Array.from(row.cells), figures: {} };
}

function fileDone(current, worker, index, result) {
    if (!result.ok) {
        // The settings themselves do not read: every file would say so.
        finishBatch();
        reportError(result.message);
        return;
    }
    current.results[index] = result.rows;
    // The rows join the table in input order.
    let added = false;
    while (current.shown < files.length && current.results[current.shown]) {
        for (const row of current.results[current.shown])
            rows.push({ ...row, source: current.shown });
        current.results[current.shown] = [];
        ++current.shown;
        added = true;
    }
    nextFile(current, worker);
    if (current.shown === files.length) {
        finishBatch();
        return;
    }
    // The table and the plots grow with the progress line: redrawn on every
    // file they would take the workers' core.
    const now = performance.now();
    if (added && now - lastProgress >= ProgressInterval) {
        lastProgress = now;
        refresh();
        $("BatchStatus").textContent = progressText();
    }
}

function progressText() {
    const done = batchRun ? batchRun.shown : files.length;
    const seconds = batchRun ? (performance.now() - batchRun.started) / 1000 : 0;
    const rate = seconds > 0 ? done / seconds : 0;
    const left = rate > 0 ? (files.length - done) / rate : 0;
    return Module.batchProgressLine(done, files.length, rate, left, language);
}

// The batch's end, whole or cancelled: the rows done stay.
function finishBatch() {
    const finished = batchRun;
    if (!finished)
        return;
    batchRun = null;
    for (const worker of finished.workers)
        worker.terminate();
    $("BatchCancel").hidden = true;
    refresh();
    $("BatchStatus").textContent = countText();
    if (document.activeElement === $("BatchCancel") || !$("BatchTable").contains(document.activeElement))
        $("BatchSave").focus();
    offerNewVersion();
}

function countText() {
    return Module.batchCountText(rows.length, rows.filter((row) => row.error).length, language);
}

export function cancelBatch() {
    finishBatch();
}

function refresh() {
    fillTable();
    paintBoxPlots();
}

// --- The table --------------------------------------------------------------

// The rows in the table's order: input order, or sorted by one column.
function tableOrder() {
    if (sortColumn < 0)
        return rows.map((row, k) => k);
    return Array.from(Module.batchSortOrder(rows.map((row) => row.cells[sortColumn]), sortDescending));
}

function fillTable() {
    const columns = Array.from(Module.batchColumns());
    const head = $("BatchHead");
    head.replaceChildren();
    const headRow = document.createElement("tr");
    columns.forEach((name, k) => {
        const th = document.createElement("th");
        th.scope = "col";
        th.setAttribute("aria-sort", k !== sortColumn ? "none" : sortDescending ? "descending" : "ascending");
        const button = document.createElement("button");
        button.type = "button";
        button.textContent = name;
        button.addEventListener("click", () => sortBy(k));
        th.append(button);
        headRow.append(th);
    });
    head.append(headRow);
    const status = columns.indexOf("status");
    const body = $("BatchBody");
    body.replaceChildren();
    const order = tableOrder();
    if (focusRow >= rows.length)
        focusRow = 0;
    for (const k of order) {
        const row = rows[k];
        const tr = document.createElement("tr");
        tr.dataset.row = k;
        tr.tabIndex = k === focusRow ? 0 : -1;
        tr.setAttribute("aria-selected", String(k === shownRow));
        if (row.error)
            tr.className = "error";
        row.cells.forEach((cell, c) => {
            const td = document.createElement(c === 0 ? "th" : "td");
            if (c === 0)
                td.scope = "row";
            td.textContent = c === status ? (cell === "ok" ? batchTexts.ok : batchTexts.error) : cell;
            tr.append(td);
        });
        body.append(tr);
    }
}

function sortBy(column) {
    if (sortColumn === column)
        sortDescending = !sortDescending;
    else {
        sortColumn = column;
        sortDescending = false;
    }
    fillTable();
    // The keyboard stays on the header's button.
    $("BatchHead").querySelectorAll("button")[column].focus();
}

function rowElement(k) {
    return $("BatchBody").querySelector(`tr[data-row="${k}"]`);
}

function moveFocus(k) {
    const from = rowElement(focusRow), to = rowElement(k);
    if (!to)
        return;
    if (from)
        from.tabIndex = -1;
    focusRow = k;
    to.tabIndex = 0;
    to.focus();
}

// Shows a row's curve on the chart and its fit in the result window.
function selectRow(k) {
    const row = rows[k];
    if (!row)
        return;
    files[row.source].file.arrayBuffer().then((buffer) => {
        if (!showBatchCurve(files[row.source].name, new Uint8Array(buffer), row.block, row.error ? null : row.display))
            return;
        shownRow = k;
        for (const tr of $("BatchBody").children)
            tr.setAttribute("aria-selected", String(Number(tr.dataset.row) === k));
    }, (error) => reportError(String(error && error.message || error)));
}

$("BatchBody").addEventListener("click", (event) => {
    const tr = event.target.closest("tr");
    if (!tr)
        return;
    moveFocus(Number(tr.dataset.row));
    selectRow(Number(tr.dataset.row));
});
// Up and down (Home, End) move in the table's order; Enter or Space shows
// the row's curve.
$("BatchBody").addEventListener("keydown", (event) => {
    const tr = event.target.closest("tr");
    if (!tr)
        return;
    const order = Array.from($("BatchBody").children, (r) => Number(r.dataset.row));
    const at = order.indexOf(Number(tr.dataset.row));
    const go = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: order.length - 1 }[event.key];
    if (go !== undefined) {
        event.preventDefault();
        if (go >= 0 && go < order.length)
            moveFocus(order[go]);
    } else if (event.key === "Enter" || event.key === " ") {
        event.preventDefault();
        selectRow(Number(tr.dataset.row));
    }
});

// --- The box plots ------------------------------------------------------------

const PlotColumns = ["Voc_V", "Jsc_mA_cm2", "FF", "efficiency_percent"];
const BoxColour = "#dbe7f3";
const PointColour = "#c00000";

function paintBoxPlots() {
    const canvas = $("BatchPlots");
    const pattern = $("BatchGroup").value;
    const out = Module.batchBoxPlots(rows.map(({ file, error, figures }) => ({ file, error, figures })), pattern, language,
        separator);
    if (out.error !== undefined) {
        $("BatchGroup").setAttribute("aria-invalid", "true");
        $("BatchGroupMessage").textContent = out.error;
        return;
    }
    $("BatchGroup").removeAttribute("aria-invalid");
    $("BatchGroupMessage").textContent = "";
    $("BatchPlotsDescription").textContent = out.description;
    plots = Array.from(out.plots, (plot) => ({
        column: plot.column,
        groups: Array.from(plot.groups, (g) => ({ ...g, points: Array.from(g.points) })),
    }));
    const scale = window.devicePixelRatio || 1;
    const width = Math.max(200, canvas.clientWidth || 640);
    // Four plots in a row, or two by two where the dialog is narrow.
    const across = width >= 560 ? 4 : 2;
    const plotWidth = width / across;
    const plotHeight = 190;
    const height = plotHeight * Math.ceil(PlotColumns.length / across);
    canvas.width = Math.round(width * scale);
    canvas.height = Math.round(height * scale);
    canvas.style.height = height + "px";
    const ctx = canvas.getContext("2d");
    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, 0, width, height);
    ctx.font = "11px " + getComputedStyle(canvas).fontFamily;
    const titles = { Voc_V: batchTexts.voc, Jsc_mA_cm2: batchTexts.jsc, FF: batchTexts.ff, efficiency_percent: batchTexts.efficiency };
    PlotColumns.forEach((column, p) => {
        const plot = plots.find((candidate) => candidate.column === column) || { groups: [] };
        const x0 = (p % across) * plotWidth, y0 = Math.floor(p / across) * plotHeight;
        paintPlot(ctx, plot, titles[column], x0, y0, plotWidth, plotHeight);
    });
}

function paintPlot(ctx, plot, title, x0, y0, width, height) {
    const values = plot.groups.flatMap((g) => g.points.filter((v, k) => k % 2 === 1));
    ctx.fillStyle = "#000000";
    ctx.textAlign = "center";
    ctx.textBaseline = "top";
    ctx.fillText(title, x0 + width / 2, y0 + 4);
    const labelHeight = 14;
    const top = y0 + 22, bottom = y0 + height - 22;
    const textWidth = (text) => Math.ceil(ctx.measureText(text).width);
    let min = Math.min(...values), max = Math.max(...values);
    if (values.length === 0) {
        min = 0;
        max = 1;
    } else if (min === max) {
        const pad = Math.abs(min) * 0.05 || 0.5;
        min -= pad;
        max += pad;
    } else {
        const pad = (max - min) * 0.08;
        min -= pad;
        max += pad;
    }
    const labels = Module.axisLabels(min, max, 0, bottom - top, labelHeight, separator);
    const left = x0 + 8 + Math.max(0, ...Array.from(labels.texts, textWidth)) + 6;
    const right = x0 + width - 8;
    const y = (v) => Math.round(bottom - (v - min) / (max - min) * (bottom - top)) + 0.5;
    ctx.strokeStyle = "#000000";
    ctx.lineWidth = 1;
    ctx.strokeRect(left + 0.5, top + 0.5, right - left, bottom - top);
    ctx.textAlign = "right";
    ctx.textBaseline = "middle";
    Array.from(labels.values).forEach((v, k) => {
        ctx.beginPath();
        ctx.moveTo(left - 3, y(v));
        ctx.lineTo(left, y(v));
        ctx.stroke();
        ctx.fillText(labels.texts[k], left - 5, y(v));
    });
    const groups = plot.groups;
    const slot = (right - left) / Math.max(1, groups.length);
    groups.forEach((g, k) => {
        const centre = left + slot * (k + 0.5);
        const half = Math.min(24, slot * 0.3);
        if (g.count > 0) {
            // Whiskers to the extremes, the box from quartile to quartile, the median.
            ctx.strokeStyle = "#000000";
            ctx.beginPath();
            ctx.moveTo(Math.round(centre) + 0.5, y(g.max));
            ctx.lineTo(Math.round(centre) + 0.5, y(g.q3));
            ctx.moveTo(Math.round(centre) + 0.5, y(g.q1));
            ctx.lineTo(Math.round(centre) + 0.5, y(g.min));
            ctx.moveTo(centre - half / 2, y(g.max));
            ctx.lineTo(centre + half / 2, y(g.max));
            ctx.moveTo(centre - half / 2, y(g.min));
            ctx.lineTo(centre + half / 2, y(g.min));
            ctx.stroke();
            ctx.fillStyle = BoxColour;
            ctx.fillRect(centre - half, y(g.q3), 2 * half, y(g.q1) - y(g.q3));
            ctx.strokeRect(Math.round(centre - half) + 0.5, y(g.q3), Math.round(2 * half), y(g.q1) - y(g.q3));
            ctx.lineWidth = 2;
            ctx.beginPath();
            ctx.moveTo(centre - half, y(g.median));
            ctx.lineTo(centre + half, y(g.median));
            ctx.stroke();
            ctx.lineWidth = 1;
        }
        // Every curve's point over the box, spread sideways by its row.
        ctx.fillStyle = PointColour;
        for (let j = 0; j < g.points.length; j += 2) {
            const spread = ((g.points[j] * 7) % 11 - 5) / 5 * half * 0.8;
            ctx.beginPath();
            ctx.arc(centre + spread, y(g.points[j + 1]), 2.5, 0, 2 * Math.PI);
            ctx.fill();
        }
        ctx.fillStyle = "#000000";
        ctx.textAlign = "center";
        ctx.textBaseline = "top";
        let name = g.name === "" ? batchTexts.allGroup : g.name;
        while (name.length > 1 && textWidth(name) > slot - 2)
            name = name.slice(0, -2) + "…";
        ctx.fillText(name, centre, bottom + 5);
    });
}

$("BatchGroup").addEventListener("input", () => paintBoxPlots());
// The plots take the dialog's width: a phone turned, a window resized.
window.addEventListener("resize", () => {
    if ($("BatchTable").open)
        paintBoxPlots();
});

// --- Save, close, texts ---------------------------------------------------------

// The CSV ivfit writes for the same files, after a byte-order mark, rows
// in input order whatever the table's.
export function batchCsv() {
    return "\uFEFF" + Module.batchCsvHeader() + rows.map((row) => row.csv).join("");
}

$("BatchSave").addEventListener("click", () => {
    const blob = new Blob([batchCsv()], { type: "text/csv;charset=utf-8" });
    const url = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = "solarcell-batch.csv";
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
});
$("BatchCancel").addEventListener("click", () => cancelBatch());
$("BatchClose").addEventListener("click", () => closeBatch());
$("BatchTable").addEventListener("keydown", (event) => {
    if (event.key === "Escape" && !document.querySelector("dialog[open]:modal")) {
        event.preventDefault();
        closeBatch();
    }
});
// After the result window of a row, the keyboard goes back to the row.
$("FitResult").addEventListener("close", () => {
    if ($("BatchTable").open && shownRow >= 0) {
        const tr = rowElement(shownRow);
        if (tr) {
            moveFocus(shownRow);
        }
    }
});

// Closing ends a batch in progress; the curve shown stays on the chart.
function closeBatch() {
    cancelBatch();
    $("BatchTable").close();
    $("Chart1").focus();
    offerNewVersion();
}

export function applyBatchTexts() {
    const t = batchTexts = Module.batchTexts(language);
    $("BatchCaption").textContent = t.title;
    $("BatchSave").textContent = t.save;
    $("BatchSave").title = t.saveTitle;
    $("BatchClose").textContent = t.close;
    $("BatchCancel").textContent = t.cancel;
    $("BatchRowsCaption").textContent = t.rows;
    $("BatchPlotsCaption").textContent = t.boxPlots;
    $("BatchPlots").setAttribute("aria-label", t.boxPlots + ": " + [t.voc, t.jsc, t.ff, t.efficiency].join(", "));
    document.querySelector('label[for="BatchGroup"]').textContent = t.group;
    if ($("BatchTable").open) {
        refresh();
        $("BatchStatus").textContent = batchRun ? progressText() : countText();
    }
}

// What the browser tests read.
export function batchState() {
    return {
        running: batchRun !== null,
        rows: rows.map((row) => ({ file: row.file, block: row.block, cells: row.cells.slice(), error: row.error })),
        order: tableOrder(),
        shownRow,
        plots,
        csv: batchCsv(),
    };
}
