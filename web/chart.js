// The characteristic chart on a canvas, drawn like the desktop window's
// chart: a title, a left (current) and a bottom (voltage) value axis, a
// dotted grid, a bevel, and the red line of every run's points. A left drag
// zooms (top-left to bottom-right) or undoes zoom and pan (any other
// direction); a right drag pans; a right click opens the chart's menu, as do
// the menu key or Shift+F10 on the focused chart and a long press of a finger
// or pen (which also offers to undo the last zoom); two fingers zoom.
//
// Every axis label, every label step, the point store and the clipped pixel
// polylines come from the module; the page measures texts and puts pixels
// on the canvas. Lines are set pixel by pixel (no antialiasing), as the
// desktop draws them, at the canvas's backing scale.
//
// This file holds the chart's state and its data; its other parts, each a
// module of its own, add their methods to the class: axes and labels
// (chart-axes.js, with the pixels and colours of chart-pixels.js), series
// drawing (chart-series.js), interaction (chart-interaction.js) and export
// (chart-export.js); the menu is chart-menu.js.
import { ChartAxes, Height, InitialRanges, TextMetrics, Width, setChartTexts } from "./chart-axes.js";
import { ChartExport } from "./chart-export.js";
import { ChartInteraction } from "./chart-interaction.js";
import { ChartMenu } from "./chart-menu.js";
import { ChartSeries } from "./chart-series.js";

export { Height, Width };

export class CharacteristicChart {
    // options: {separator, language ("ja" | "en"), texts (Module.messages(language)),
    // isBusy(): bool, reportError(message), onChange(), switchLanguage()}
    constructor(Module, container, options) {
        this.Module = Module;
        this.language = options.language || "ja";
        this.texts = options.texts || Module.messages(this.language);
        setChartTexts(this.texts);
        this.container = container;
        this.canvas = container.querySelector("canvas");
        this.options = options;
        this.separator = options.separator;
        this.data = new Module.ChartData();
        // For the legends, which compare the runs' parameters read from their texts.
        this.data.setSeparator(this.separator);
        this.data.setLanguage(this.language);
        this.view = new Module.ChartView(InitialRanges.xMin, InitialRanges.xMax, InitialRanges.yMin, InitialRanges.yMax);
        this.metrics = new TextMetrics();
        this.compare = false;
        this.power = false;
        this.scale = 1;
        this.drag = null; // {kind: "zoom" | "pan", start: [x, y], last: [x, y]}
        this.rightClick = null; // a right press that has not moved: [x, y]
        this.repaintPending = false;
        this.pointerOver = false;
        this.longPress = null; // {pointer, x, y, timer}: a touch or pen held down
        this.pinch = null; // two fingers on the chart: {ids, last: [[x, y], [x, y]]}
        this.swallowClick = false; // the click a long press's release may still make
        this.menu = new ChartMenu(this, document.getElementById("ChartMenu"));
        this.listen();
    }

    // The backing store follows the device's pixels and the page's
    // scaling of the window, so the lines stay one device pixel sharp.
    setScale(scale) {
        const s = Math.max(scale, 0.25);
        const width = Math.round(Width * s), height = Math.round(Height * s);
        if (this.canvas.width !== width || this.canvas.height !== height || this.scale !== s) {
            this.scale = s;
            this.canvas.width = width;
            this.canvas.height = height;
        }
        this.paint();
    }

    fontsChanged() {
        this.metrics.reset();
        this.paint();
    }

    // --- Runs -------------------------------------------------------

    beginRun(texts) {
        const run = this.data.beginRun(texts);
        this.changed();
        return run;
    }

    addPoints(run, flat) {
        this.data.addPoints(run, flat);
        this.scheduleRepaint();
    }

    completeRun(run, figures) {
        this.data.completeRun(run, figures, this.separator);
        this.changed();
    }

    failRun(run, errorClass, message) {
        this.data.failRun(run, errorClass || "", message || "");
        this.changed();
    }

    clear() {
        this.data.clear();
        this.changed();
    }

    // --- The measured curve and the fitted cell --------------------------

    clearMeasured() {
        this.data.clearMeasured();
        this.changed();
    }

    setFitted(texts, measuredBlock) {
        this.data.setFitted(texts, this.separator, measuredBlock);
        this.changed();
    }

    // Shows the given ranges as a zoom does: the undo returns to the fixed axes.
    showRanges(r) {
        this.view.zoomTo(r.xMin, r.xMax, r.yMin, r.yMax);
        this.changed();
    }

    setCompare(on) {
        this.compare = on;
        this.changed();
    }

    setPower(on) {
        this.power = on;
        this.changed();
    }

    changed() {
        this.scheduleRepaint();
        if (this.options.onChange)
            this.options.onChange();
    }

    scheduleRepaint() {
        if (this.repaintPending)
            return;
        this.repaintPending = true;
        requestAnimationFrame(() => {
            this.repaintPending = false;
            this.paint();
        });
    }
}

Object.assign(CharacteristicChart.prototype, ChartAxes, ChartSeries, ChartInteraction, ChartExport);
