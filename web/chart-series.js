// The chart's series: every run's line (one red series, or a colour per
// run), the fitted cell, the power curves with each run's maximum power
// point, the measured points, the legend, and the zoom rectangle while a
// drag is on. The clipped pixel polylines come from the module.
import { TextFont } from "./chart-axes.js";
import { DashPattern, DotPattern, FittedColour, GridColour, MeasuredColour, MeasuredRadius, PixelPainter, Red, cssColour, darker }
    from "./chart-pixels.js";

const LegendMargin = 6;
const LegendPadding = 4;
const LegendSampleLength = 18;
const MarkerRadius = 3;

// Calls draw(x0, y0, x1, y1) for every segment of the flat polyline list
// [n, x0, y0, …, n, …]; a polyline of one point gives one zero-length segment.
function forEachPolyline(flat, begin, segment) {
    let k = 0;
    while (k < flat.length) {
        const n = flat[k++];
        begin();
        if (n === 1)
            segment(flat[k], flat[k + 1], flat[k], flat[k + 1], true);
        for (let p = 1; p < n; ++p) {
            const at = k + 2 * p;
            segment(flat[at - 2], flat[at - 1], flat[at], flat[at + 1], p === n - 1);
        }
        k += 2 * n;
    }
}

// The chart's methods of this part (CharacteristicChart in chart.js).
export const ChartSeries = {
    paint() {
        const ctx = this.canvas.getContext("2d");
        this.paintOn(ctx, this.scale, true);
        this.describe();
    },

    // What the chart shows, for a screen reader.
    describe() {
        const text = this.Module.chartDescription(this.data.runCount(), this.data.pointCount(), this.runsApart(),
            this.power, this.language, this.data.measuredVoltages().length, this.data.measuredName(),
            this.data.hasFitted());
        if (this.container.getAttribute("aria-description") !== text)
            this.container.setAttribute("aria-description", text);
    },

    paintOn(ctx, scale, withDrag) {
        const layout = this.layout();
        const plot = layout.plot;
        const r = layout.ranges;
        const p = new PixelPainter(ctx, scale);
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.imageSmoothingEnabled = false;

        this.paintAxes(p, layout);

        // The curves: already cut at the plot rectangle, edges included.
        const line = (flat, colour, pattern) => {
            p.beginPixels(colour);
            let state = null;
            forEachPolyline(flat, () => { state = { position: 0 }; }, (x0, y0, x1, y1) => {
                p.line(x0, y0, x1, y1, pattern, state);
                // The next segment starts on this one's last pixel.
                if (pattern)
                    state.position -= 1;
            });
            p.endPixels();
        };
        const runs = this.data.runCount();
        if (this.runsApart()) {
            for (let run = 0; run < runs; ++run)
                line(this.data.runPolylines(run, plot.left, plot.top, plot.right, plot.bottom, r.xMin, r.xMax, r.yMin, r.yMax),
                    cssColour(this.data.runColour(run)), null);
        } else {
            line(this.data.seriesPolylines(plot.left, plot.top, plot.right, plot.bottom, r.xMin, r.xMax, r.yMin, r.yMax),
                cssColour(Red), null);
        }
        if (this.data.hasFitted())
            line(this.data.fittedPolylines(plot.left, plot.top, plot.right, plot.bottom, r.xMin, r.xMax, r.yMin, r.yMax),
                FittedColour, null);
        if (this.power) {
            const rr = layout.rightRange;
            for (let run = 0; run < runs; ++run)
                line(this.data.powerPolylines(run, plot.left, plot.top, plot.right, plot.bottom, r.xMin, r.xMax, rr.min, rr.max),
                    cssColour(this.runColour(run)), DashPattern);
            this.paintMarkers(p, layout);
        }
        // The measured points above every curve, clipped like them.
        this.measuredMarkers = Array.from(this.data.measuredPixels(plot.left, plot.top, plot.right, plot.bottom,
            r.xMin, r.xMax, r.yMin, r.yMax));
        this.paintCircles(p, plot, this.measuredMarkers);
        if (this.power) {
            const rr = layout.rightRange;
            this.measuredPowerMarkers = Array.from(this.data.measuredPowerPixels(plot.left, plot.top, plot.right, plot.bottom,
                r.xMin, r.xMax, rr.min, rr.max));
            this.paintSquares(p, plot, this.measuredPowerMarkers);
        } else {
            this.measuredPowerMarkers = [];
        }
        if (this.compare || this.data.hasMeasured())
            this.paintLegend(p, layout);

        if (withDrag && this.drag && this.drag.kind === "zoom") {
            const [x0, y0] = this.drag.start, [x1, y1] = this.drag.last;
            const left = Math.min(x0, x1), right = Math.max(x0, x1);
            const top = Math.min(y0, y1), bottom = Math.max(y0, y1);
            p.beginPixels("#000000");
            const state = { position: 0 };
            p.line(left, top, right, top, DotPattern, state);
            p.line(right, top, right, bottom, DotPattern, state);
            p.line(right, bottom, left, bottom, DotPattern, state);
            p.line(left, bottom, left, top, DotPattern, state);
            p.endPixels();
        }
    },

    // Each run a line of its own colour: in compare mode, and while a
    // measured curve is open, where a START after a fit would otherwise
    // join its curve to the earlier run's in the one red line.
    runsApart() {
        return this.compare || this.data.hasMeasured();
    },

    runColour(run) {
        return this.runsApart() ? this.data.runColour(run) : Red;
    },

    // Open circles at the pixels [x, y, …], cut at the plot rectangle.
    paintCircles(p, plot, flat) {
        if (flat.length === 0)
            return;
        const ctx = p.ctx;
        ctx.save();
        ctx.setTransform(p.scale, 0, 0, p.scale, 0, 0);
        ctx.beginPath();
        ctx.rect(plot.left, plot.top, plot.right - plot.left + 1, plot.bottom - plot.top + 1);
        ctx.clip();
        ctx.beginPath();
        for (let k = 0; k + 1 < flat.length; k += 2) {
            ctx.moveTo(flat[k] + 0.5 + MeasuredRadius, flat[k + 1] + 0.5);
            ctx.arc(flat[k] + 0.5, flat[k + 1] + 0.5, MeasuredRadius, 0, 2 * Math.PI);
        }
        ctx.lineWidth = 1;
        ctx.strokeStyle = MeasuredColour;
        ctx.stroke();
        ctx.restore();
    },

    // Filled squares at the pixels [x, y, …], as wide as the circles, cut at
    // the plot rectangle: the measured power, told from the measured current.
    paintSquares(p, plot, flat) {
        if (flat.length === 0)
            return;
        const ctx = p.ctx;
        ctx.save();
        ctx.setTransform(p.scale, 0, 0, p.scale, 0, 0);
        ctx.beginPath();
        ctx.rect(plot.left, plot.top, plot.right - plot.left + 1, plot.bottom - plot.top + 1);
        ctx.clip();
        ctx.beginPath();
        const side = 2 * MeasuredRadius + 1;
        for (let k = 0; k + 1 < flat.length; k += 2)
            ctx.rect(flat[k] - MeasuredRadius, flat[k + 1] - MeasuredRadius, side, side);
        ctx.fillStyle = MeasuredColour;
        ctx.fill();
        ctx.restore();
    },

    paintMarkers(p, layout) {
        const M = this.Module;
        const plot = layout.plot;
        const r = layout.ranges, rr = layout.rightRange;
        const metrics = this.metrics;
        const ctx = p.ctx;
        const runs = this.data.runCount();
        const markers = [];
        for (let run = 0; run < runs; ++run) {
            const best = this.data.maximumPowerPoint(run);
            if (!best)
                continue;
            const x = M.mapToPixel(best.voltage, r.xMin, r.xMax, plot.left, plot.right);
            const y = M.mapToPixel(best.power, rr.min, rr.max, plot.bottom, plot.top);
            if (!(x >= plot.left && x <= plot.right && y >= plot.top && y <= plot.bottom))
                continue;
            const width = Math.ceil(metrics.width(TextFont, best.text)) + 2;
            markers.push({ ax: Math.round(x), ay: Math.round(y), colour: this.runColour(run), text: best.text, width });
        }
        const corners = M.placeMarkerLabels(markers.flatMap((m) => [m.ax, m.ay, m.width, layout.labelHeight]),
                                            plot.left, plot.top, plot.right, plot.bottom, MarkerRadius);
        for (const { ax, ay, colour } of markers) {
            ctx.save();
            ctx.setTransform(p.scale, 0, 0, p.scale, 0, 0);
            ctx.beginPath();
            ctx.arc(ax + 0.5, ay + 0.5, MarkerRadius, 0, 2 * Math.PI);
            ctx.fillStyle = cssColour(colour);
            ctx.fill();
            ctx.lineWidth = 1;
            ctx.strokeStyle = "#000000";
            ctx.stroke();
            ctx.restore();
        }
        // Kept for the browser tests: each text's box in chart pixels, and its colour.
        this.markerLabels = markers.map((m, k) => ({
            left: corners[2 * k], top: corners[2 * k + 1], width: m.width, height: layout.labelHeight,
            marker: [m.ax, m.ay], colour: darker(m.colour),
        }));
        markers.forEach((m, k) => {
            p.text(TextFont, darker(m.colour), m.text, corners[2 * k], corners[2 * k + 1] + metrics.ascent(TextFont));
        });
    },

    // The runs' names, at the plot's bottom right: an illuminated cell's
    // curves leave that corner empty.
    paintLegend(p, layout) {
        // Each row: its text and its sample (a run's colour, "measured",
        // "power" or "fitted").
        const rows = this.runsApart()
            ? Array.from(this.data.runLegendTexts(), (text, run) => ({ text, run }))
            : [];
        if (this.data.hasMeasured()) {
            rows.push({ text: this.data.measuredLegend(this.language), sample: "measured" });
            if (this.power)
                rows.push({ text: this.options.measuredTexts().measuredPower, sample: "power" });
        }
        if (this.data.hasFitted())
            rows.push({ text: this.options.measuredTexts().fittedLegend, sample: "fitted" });
        const texts = rows.map((row) => row.text);
        // Kept for the browser tests.
        this.legendTexts = texts;
        if (texts.length === 0)
            return;
        const metrics = this.metrics;
        const plot = layout.plot;
        // A row wider than the plot (a run that differs from the first in
        // every field, as a START after a fit does) is cut with "…", so the
        // box stays inside the plot.
        const room = plot.right - plot.left - 2 * LegendMargin - (3 * LegendPadding + LegendSampleLength);
        const shown = texts.map((text) => {
            if (metrics.width(TextFont, text) <= room)
                return text;
            let low = 0, high = text.length;
            while (low < high) {
                const middle = Math.ceil((low + high) / 2);
                if (metrics.width(TextFont, text.slice(0, middle) + "…") <= room)
                    low = middle;
                else
                    high = middle - 1;
            }
            return text.slice(0, low) + "…";
        });
        rows.forEach((row, k) => { row.text = shown[k]; });
        const widest = metrics.widest(TextFont, shown);
        const rowHeight = layout.labelHeight;
        const boxWidth = LegendPadding + LegendSampleLength + LegendPadding + widest + LegendPadding;
        const boxHeight = LegendPadding + rowHeight * texts.length + LegendPadding;
        // The first corner clear of the measured points and the fitted
        // curve (bottom right with runs alone), the window's rule.
        const r = layout.ranges, rr = this.power ? layout.rightRange : { min: 0, max: 0 };
        const [left, top] = this.data.legendBox(plot.left, plot.top, plot.right, plot.bottom, r.xMin, r.xMax, r.yMin,
            r.yMax, rr.min, rr.max, boxWidth, boxHeight, LegendMargin, MeasuredRadius);
        // Kept for the browser tests, edges included.
        this.legendRect = { left, top, right: left + boxWidth, bottom: top + boxHeight };
        p.fill(GridColour, left, top, boxWidth + 1, boxHeight + 1);
        p.fill("#ffffff", left + 1, top + 1, boxWidth - 1, boxHeight - 1);
        let rowTop = top + LegendPadding;
        rows.forEach(({ text, run, sample }) => {
            const middle = rowTop + Math.floor(rowHeight / 2);
            const marker = [left + LegendPadding + Math.floor(LegendSampleLength / 2), middle];
            if (sample === "measured")
                this.paintCircles(p, layout.plot, marker);
            else if (sample === "power")
                this.paintSquares(p, layout.plot, marker);
            else
                p.fill(sample === "fitted" ? FittedColour : cssColour(this.data.runColour(run)), left + LegendPadding,
                    middle - 1, LegendSampleLength, 2);
            p.text(TextFont, "#000000", text, left + 2 * LegendPadding + LegendSampleLength, rowTop + metrics.ascent(TextFont));
            rowTop += rowHeight;
        });
    },
};
