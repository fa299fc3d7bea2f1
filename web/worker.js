"use strict";
// Runs one sweep at a time off the page's thread. The sweep cannot be
// interrupted from inside: the page cancels a run by terminating this worker.
//
// Messages in:  {type: "run", texts: string[7], separator}
//               {type: "fit", bytes, name, options, texts: string[7], held: bool[5], separator, language}
//               {type: "batch", index, bytes, name, settings, language}   one file of a batch
// Messages out: {type: "ready"}
//               {type: "failed"}                    the module could not be loaded
//               {type: "started"}                   the texts were read; points follow
//               {type: "points", flat: Float64Array} [v0, i0, v1, i1, …], transferred
//               {type: "progress", voltage, points}
//               {type: "mathError", text}           the run's first report only
//               {type: "result", result}            the sweep's result object; the run is over
//               {type: "fitStage", stage}           a stage of the fit begins (0 reading, 1 search,
//                                                   2 refinement, 3 uncertainties)
//               {type: "fitResult", result}         the fit's result object (field texts, RMSE,
//                                                   residuals, result text, saved block) or its error
//               {type: "batchRows", index, result}  the file's rows as ivfit --batch gives them
//                                                   (Module.batchFileRows)

importScripts("solarcell.js");

// Points are sent in batches at most this often [ms], so a long run shows
// its curve growing without a message per point.
const BatchInterval = 30;
const ProgressInterval = 50;

const modulePromise = createSolarcellModule().then((Module) => {
    warmUp(Module);
    return Module;
});
// A module that failed to load leaves nothing to run: the page ends this
// worker and says so.
modulePromise.then(() => postMessage({ type: "ready" }), () => postMessage({ type: "failed" }));

// One quiet sweep on the initial texts before the page is told the worker is
// ready: the engine compiles the hot code for it, so the user's first START
// is as quick as the later ones.
function warmUp(Module) {
    const texts = [0, 1, 2, 3, 4, 5, 6].map((k) => Module.defaultEnteredText(k, "."));
    const nothing = () => {};
    try {
        Module.runSweep(texts, ".", { started: nothing, point: nothing, monitor: nothing, mathError: nothing });
    } catch (error) {
        // Only a head start: a failure here shows again, and is reported, on START.
    }
}

function runSweep(Module, texts, separator) {
    let batch = [];
    let lastBatch = performance.now();
    let lastProgress = lastBatch;
    let points = 0;
    let voltage = NaN;

    function flush() {
        if (batch.length === 0)
            return;
        const flat = Float64Array.from(batch);
        batch = [];
        postMessage({ type: "points", flat }, [flat.buffer]);
        lastBatch = performance.now();
    }

    function lookAtClock() {
        const now = performance.now();
        if (now - lastBatch >= BatchInterval)
            flush();
        if (now - lastProgress >= ProgressInterval) {
            postMessage({ type: "progress", voltage, points });
            lastProgress = now;
        }
    }

    const result = Module.runSweep(texts, separator, {
        started() {
            postMessage({ type: "started" });
        },
        point(v, i) {
            batch.push(v, i);
            ++points;
            voltage = v;
            // Checking the clock at every point would cost more than the points.
            if (batch.length >= 256)
                lookAtClock();
        },
        monitor(v) {
            voltage = v;
            lookAtClock();
        },
        mathError(text) {
            // The box shows the line as far as the run got.
            flush();
            postMessage({ type: "mathError", text });
        },
    });
    flush();
    postMessage({ type: "progress", voltage, points });
    postMessage({
        type: "result",
        result: {
            ok: result.ok,
            figures: result.ok ? Array.from(result.figures) : null,
            figureTexts: result.ok ? Array.from(result.figureTexts) : null,
            errorClass: result.ok ? null : result.errorClass,
            message: result.ok ? null : result.message,
            mathErrorReports: Number(result.mathErrorReports),
        },
    });
}

// The fit cannot be interrupted from inside either: Cancel ends the worker.
function runFit(Module, m) {
    const result = Module.runFit(m.bytes, m.name, m.options, m.texts, m.held, m.separator, m.language, {
        stage(stage) {
            postMessage({ type: "fitStage", stage });
        },
    });
    postMessage({
        type: "fitResult",
        result: result.ok ? plainFit(result) : { ok: false, message: result.message },
    });
}

// A batch's file: its rows, each with its cells, CSV line, figures and
// what a selected row shows.
function runBatchFile(Module, m) {
    const result = Module.batchFileRows(m.bytes, m.name, m.settings, m.language);
    const rows = result.ok ? Array.from(result.rows, (row) => ({
        file: row.file,
        block: row.block,
        cells: Array.from(row.cells),
        csv: row.csv,
        error: row.error,
        figures: { ...row.figures },
        display: row.display === null ? null : plainFit(row.display),
    })) : null;
    postMessage({ type: "batchRows", index: m.index, result: result.ok ? { ok: true, rows } : { ok: false, message: result.message } });
}

// A fit's result object with typed arrays and lists as plain arrays.
function plainFit(result) {
    return {
        ok: true,
        fieldTexts: Array.from(result.fieldTexts),
        rmse: result.rmse,
        residuals: Array.from(result.residuals),
        text: result.text,
        lines: Array.from(result.lines, (line) => Array.from(line)),
        measuredBlock: result.measuredBlock,
        residualX: Array.from(result.residualX),
        residualY: Array.from(result.residualY),
        residualOutsideX: Array.from(result.residualOutsideX),
        residualOutsideY: Array.from(result.residualOutsideY),
        residualXMin: result.residualXMin,
        residualXMax: result.residualXMax,
        residualMin: result.residualMin,
        residualMax: result.residualMax,
    };
}

onmessage = async (event) => {
    const message = event.data;
    if (message && message.type === "batch") {
        try {
            runBatchFile(await modulePromise, message);
        } catch (error) {
            postMessage({ type: "batchRows", index: message.index, result: { ok: false, message: String(error && error.message || error) } });
        }
        return;
    }
    if (message && message.type === "fit") {
        try {
            runFit(await modulePromise, message);
        } catch (error) {
            postMessage({ type: "fitResult", result: { ok: false, message: String(error && error.message || error) } });
        }
        return;
    }
    if (!message || message.type !== "run")
        return;
    try {
        runSweep(await modulePromise, message.texts, message.separator);
    } catch (error) {
        // Not an error of the run (those come back in the result): the
        // module itself failed. Report it like one so the page is not left busy.
        postMessage({ type: "result", result: { ok: false, message: String(error && error.message || error), mathErrorReports: 0 } });
    }
};
