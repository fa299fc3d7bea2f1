// The page's hook for the browser tests (window.solarcellTest): whether the
// page is ready, and what it shows, read from the chart's data and the runs.
// Harmless for everyone else.
import { chart } from "./page-context.js";
import { BottomAxis, LeftAxis } from "./chart-axes.js";
import { boxOpen, boxQueue } from "./boxes.js";
import { fitRun, lastFit } from "./measured.js";
import { residualMarkers } from "./fit-result.js";
import { batchState } from "./batch.js";
import { lastPaintMs, lastStartMs, run } from "./runs.js";

let readyResolve, readyReject;
const ready = new Promise((resolve, reject) => {
    readyResolve = resolve;
    readyReject = reject;
});

// Start-up's end: ready for START, or failed with `error`.
export function pageReady() {
    readyResolve();
}

export function pageFailed(error) {
    readyReject(error);
}

window.solarcellTest = {
    ready,
    // The batch table: its rows, order, row shown, box plots and saved CSV.
    batch: batchState,
    runs() {
        if (!chart)
            return [];
        const data = chart.data;
        const runs = [];
        for (let r = 0; r < data.runCount(); ++r) {
            const figures = data.runFigures(r);
            const texts = data.runFigureTexts(r);
            runs.push({
                voltages: Array.from(data.runVoltages(r)),
                currents: Array.from(data.runCurrents(r)),
                figures: figures ? Array.from(figures) : null,
                figureTexts: texts ? Array.from(texts) : null,
            });
        }
        return runs;
    },
    // The saved data as text (without its byte-order mark).
    csvText() {
        return chart ? new TextDecoder().decode(chart.data.csvBytes()) : "";
    },
    // The power markers' texts as last painted: [{left, top, width, height, marker: [x, y], colour}].
    markerLabels() {
        return chart && chart.markerLabels ? chart.markerLabels : [];
    },
    get lastStartMs() {
        return lastStartMs;
    },
    get lastPaintMs() {
        return lastPaintMs;
    },
    // In the chart's pixels; `scale` canvas pixels per chart pixel.
    plotRect() {
        return chart ? chart.plotRect() : null;
    },
    busy() {
        return run !== null;
    },
    // A message box is up or waits for the one before it to close.
    boxesDue() {
        return boxOpen !== null || boxQueue.length > 0;
    },
    // The axis ranges shown now: {xMin, xMax, yMin, yMax}.
    chartRanges() {
        return chart ? chart.ranges() : null;
    },
    // The measured curve as read: {name, voltages, currents} or null.
    measured() {
        if (!chart || !chart.data.hasMeasured())
            return null;
        return {
            name: chart.data.measuredName(),
            voltages: Array.from(chart.data.measuredVoltages()),
            currents: Array.from(chart.data.measuredCurrents()),
        };
    },
    // The measured points' circles as last painted, [x, y, …] in chart pixels.
    measuredMarkers() {
        return chart && chart.measuredMarkers ? chart.measuredMarkers : [];
    },
    measuredPowerMarkers() {
        return chart && chart.measuredPowerMarkers ? chart.measuredPowerMarkers : [];
    },
    fitted() {
        return chart ? chart.data.hasFitted() : false;
    },
    // The last fit's result as the worker gave it.
    lastFit() {
        return lastFit;
    },
    fitting() {
        return fitRun !== null;
    },
    // The residual plot's circles as last painted: {inside, outside}, each
    // [x, y, …] in the plot's CSS pixels, and the zero line's y.
    residualMarkers() {
        return residualMarkers;
    },
    // The legend's box as last painted, in chart pixels, or null.
    legendRect() {
        return chart && chart.legendRect ? chart.legendRect : null;
    },
    // The bottom and left axis titles as last laid out.
    axisTitles() {
        return [BottomAxis.title, LeftAxis.title];
    },
    // The legend's entries as last painted.
    legendTexts() {
        return chart && chart.legendTexts ? chart.legendTexts : [];
    },
};
