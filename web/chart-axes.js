// The chart's axes and labels: its size, margins and fonts, the three value
// axes as the window configures them, the measurement of texts, the layout
// of the plot rectangle (every label and label step from the module), and
// the painting of the frame, the grid, the ticks and the labels.
import { Dark, DotPattern, Face, GridColour, Light, TickColour } from "./chart-pixels.js";

export const Width = 561; // [px] the chart's size in the window
export const Height = 425;

const BevelWidth = 1;
const Margin = 4;     // inside the bevel
const LabelGap = 2;   // between a tick and its label, and a label and the axis title
const TitleGap = 4;   // between an axis title and its labels
const RightRoom = 12; // right of the plot, for half of the last bottom label
const Inner = BevelWidth + Margin;

const Mincho = '"SolarcellMincho", "IPAPMincho", "Noto Serif CJK JP", "Yu Mincho", "Hiragino Mincho ProN", serif';
const TitleFont = "16px " + Mincho;
export const TextFont = "12px " + Mincho; // labels and axis titles

// The chart's texts, in the page's language: set by the chart from the
// module's messages (options.texts) when it is made.
let Title = "";
// The axis titles without a measured curve; with one they carry units (the
// measured texts' voltageAxis and currentAxis), as the residual plot's do.
let VoltageTitle = "", CurrentTitle = "";

// The axes as the window configures them. Ranges live in the view.
export const BottomAxis = { increment: 0.1, minorTickCount: 1, tickLength: 4, minorTickLength: 3, width: 2, title: "", titleSize: 11 };
export const LeftAxis = { increment: 0, tickLength: 3, width: 1, title: "", titleSize: 15 };
const RightAxis = { increment: 0, tickLength: 3, width: 1, title: "", titleSize: 0 };
export const InitialRanges = { xMin: -0.2, xMax: 1, yMin: -0.015, yMax: 0.005 }; // [V], [A]

// The title and the axis titles from the module's messages.
export function setChartTexts(texts) {
    Title = texts.chartTitle;
    BottomAxis.title = VoltageTitle = texts.voltageAxis;
    LeftAxis.title = CurrentTitle = texts.currentAxis;
    RightAxis.title = texts.powerAxis;
}

// Text measurement. Line heights and ascents are those the desktop's
// font metrics give the chart's face (IPA P Mincho: Windows ascent 1802
// and descent 455 of 2048 units, each rounded to whole pixels), so the
// plot rectangle lies where it lies on the desktop whichever face the
// browser falls back to; widths are measured.
const FaceAscent = 1802 / 2048;
const FaceDescent = 455 / 2048;

export class TextMetrics {
    constructor() {
        this.ctx = document.createElement("canvas").getContext("2d");
        this.cache = new Map();
    }
    font(font) {
        let entry = this.cache.get(font);
        if (!entry) {
            const size = parseFloat(font);
            const ascent = Math.round(size * FaceAscent);
            const descent = Math.round(size * FaceDescent);
            entry = { ascent, descent, height: ascent + descent, widths: new Map() };
            this.cache.set(font, entry);
        }
        return entry;
    }
    height(font) {
        return this.font(font).height;
    }
    ascent(font) {
        return this.font(font).ascent;
    }
    width(font, text) {
        const entry = this.font(font);
        let width = entry.widths.get(text);
        if (width === undefined) {
            this.ctx.font = font;
            width = Math.round(this.ctx.measureText(text).width);
            entry.widths.set(text, width);
        }
        return width;
    }
    widest(font, texts) {
        let widest = 0;
        for (const text of texts)
            widest = Math.max(widest, this.width(font, text));
        return widest;
    }
    // Forget the measurements once the web fonts have loaded.
    reset() {
        this.cache.clear();
    }
}

// The chart's methods of this part (CharacteristicChart in chart.js).
export const ChartAxes = {
    ranges() {
        const v = this.view;
        return { xMin: v.xMin(), xMax: v.xMax(), yMin: v.yMin(), yMax: v.yMax() };
    },

    // Right-axis units per left-axis unit (the module's rule: the
    // largest power a tenth below the top, on a 1-2-5 scale, the zeros
    // level); the unzoomed left range is the configured one.
    rightAxisScale() {
        return this.data.powerAxisScale(InitialRanges.yMax);
    },

    layout() {
        const M = this.Module;
        const metrics = this.metrics;
        const r = this.ranges();
        const layout = { ranges: r };
        const measured = this.data.hasMeasured() ? this.options.measuredTexts() : null;
        BottomAxis.title = measured ? measured.voltageAxis : VoltageTitle;
        LeftAxis.title = measured ? measured.currentAxis : CurrentTitle;
        const titleHeight = metrics.height(TitleFont);
        layout.title = { left: Inner, top: Inner, width: Width - 2 * Inner, height: titleHeight };

        // The top label is centred on the plot's top edge: leave half a label.
        const labelHeight = metrics.height(TextFont);
        layout.labelHeight = labelHeight;
        const top = Inner + titleHeight + Math.max(Margin, Math.floor(labelHeight / 2) + LabelGap);
        const bottomTitleHeight = Math.max(BottomAxis.titleSize, metrics.height(TextFont));
        const belowPlot = BottomAxis.width + BottomAxis.tickLength + LabelGap + labelHeight + LabelGap + bottomTitleHeight + Inner;
        const bottom = Math.max(top, Height - 1 - belowPlot);

        layout.left = M.axisLabels(r.yMin, r.yMax, LeftAxis.increment, bottom - top, labelHeight, this.separator);
        const leftTitleWidth = Math.max(LeftAxis.titleSize, metrics.width(TextFont, LeftAxis.title));
        const leftLabelsWidth = metrics.widest(TextFont, layout.left.texts);
        const left = Inner + leftTitleWidth + TitleGap + leftLabelsWidth + LabelGap + LeftAxis.tickLength + LeftAxis.width;

        let rightRoom = RightRoom;
        if (this.power) {
            const scale = this.rightAxisScale();
            layout.rightRange = { min: r.yMin * scale, max: r.yMax * scale };
            layout.right = M.axisLabels(layout.rightRange.min, layout.rightRange.max, RightAxis.increment, bottom - top, labelHeight, this.separator);
            const rightTitleWidth = Math.max(RightAxis.titleSize, metrics.width(TextFont, RightAxis.title));
            rightRoom = RightAxis.width + RightAxis.tickLength + LabelGap + metrics.widest(TextFont, layout.right.texts) + TitleGap + rightTitleWidth;
        }
        const right = Math.max(left, Width - 1 - Inner - rightRoom);
        layout.plot = { left, top, right, bottom };
        layout.leftLabelsRight = left - LeftAxis.width - LeftAxis.tickLength - LabelGap;
        layout.bottomLabelsTop = bottom + 1 + BottomAxis.width + BottomAxis.tickLength + LabelGap;
        layout.rightLabelsLeft = right + RightAxis.width + RightAxis.tickLength + LabelGap;
        layout.bottom = M.bottomAxisLabels(r.xMin, r.xMax, BottomAxis.increment, right - left, this.separator,
            (text) => metrics.width(TextFont, text));
        return layout;
    },

    plotRect() {
        const p = this.layout().plot;
        return { left: p.left, top: p.top, right: p.right, bottom: p.bottom, scale: this.scale };
    },

    // The bevel, the title, the dotted grid, the plot's frame and axis
    // lines, the ticks, the labels and the axis titles; the right axis
    // with the power.
    paintAxes(p, layout) {
        const M = this.Module;
        const metrics = this.metrics;
        const plot = layout.plot;
        const r = layout.ranges;

        p.fill(Face, 0, 0, Width, Height);
        p.fill(Light, 0, 0, Width - 1, 1);
        p.fill(Light, 0, 0, 1, Height - 1);
        p.fill(Dark, Width - 1, 0, 1, Height);
        p.fill(Dark, 0, Height - 1, Width, 1);

        const titleWidth = metrics.width(TitleFont, Title);
        p.text(TitleFont, "#0000ff", Title, layout.title.left + Math.floor((layout.title.width - titleWidth) / 2),
            layout.title.top + metrics.ascent(TitleFont));

        const xPixel = (v) => Math.round(M.mapToPixel(v, r.xMin, r.xMax, plot.left, plot.right));
        const yPixel = (v, min, max) => Math.round(M.mapToPixel(v, min, max, plot.bottom, plot.top));
        const bottomPixels = Array.from(layout.bottom.values, xPixel);
        const leftPixels = Array.from(layout.left.values, (v) => yPixel(v, r.yMin, r.yMax));

        // Grid, dotted, at every label.
        p.beginPixels(GridColour);
        for (const x of bottomPixels)
            p.line(x, plot.top + 1, x, plot.bottom - 1, DotPattern, { position: 0 });
        for (const y of leftPixels)
            p.line(plot.left + 1, y, plot.right - 1, y, DotPattern, { position: 0 });
        p.endPixels();

        // The frame of the plot rectangle, then the axis lines over its edges.
        const plotWidth = plot.right - plot.left + 1, plotHeight = plot.bottom - plot.top + 1;
        p.fill("#000000", plot.left, plot.top, plotWidth, 1);
        p.fill("#000000", plot.left, plot.bottom, plotWidth, 1);
        p.fill("#000000", plot.left, plot.top, 1, plotHeight);
        p.fill("#000000", plot.right, plot.top, 1, plotHeight);
        p.fill("#000000", plot.left - LeftAxis.width + 1, plot.top, LeftAxis.width, plotHeight);
        p.fill("#000000", plot.left - LeftAxis.width + 1, plot.bottom, plotWidth + LeftAxis.width - 1, BottomAxis.width);

        // Ticks, outwards; a minor tick between bottom labels.
        const tickTop = plot.bottom + BottomAxis.width;
        for (const x of bottomPixels)
            p.fill(TickColour, x, tickTop, 1, BottomAxis.tickLength);
        if (BottomAxis.minorTickCount > 0 && layout.bottom.step > 0) {
            const minorStep = layout.bottom.step / (BottomAxis.minorTickCount + 1);
            // Every multiple of the minor step.
            // at that spacing (extent 0, so the step is taken as it is).
            const minors = M.axisValues(r.xMin, r.xMax, minorStep);
            for (const v of minors) {
                const x = xPixel(v);
                if (!bottomPixels.includes(x))
                    p.fill(TickColour, x, tickTop, 1, BottomAxis.minorTickLength);
            }
        }
        const leftTickRight = plot.left - LeftAxis.width;
        for (const y of leftPixels)
            p.fill(TickColour, leftTickRight - LeftAxis.tickLength + 1, y, LeftAxis.tickLength, 1);

        // Labels.
        const labelHeight = layout.labelHeight;
        const ascent = metrics.ascent(TextFont);
        layout.bottom.texts.forEach((text, k) => {
            const width = metrics.width(TextFont, text);
            p.text(TextFont, "#000000", text, bottomPixels[k] - Math.floor(width / 2), layout.bottomLabelsTop + ascent);
        });
        layout.left.texts.forEach((text, k) => {
            const width = metrics.width(TextFont, text);
            p.text(TextFont, "#000000", text, layout.leftLabelsRight - width, leftPixels[k] - Math.floor(labelHeight / 2) + ascent);
        });

        // Axis titles: the bottom one centred under its labels, the left
        // one horizontal, left of its labels, level with the plot's middle.
        const bottomTitleWidth = metrics.width(TextFont, BottomAxis.title);
        p.text(TextFont, "#000000", BottomAxis.title, plot.left + Math.floor((plotWidth - bottomTitleWidth) / 2),
            layout.bottomLabelsTop + labelHeight + LabelGap + ascent);
        const middle = Math.floor((plot.top + plot.bottom) / 2);
        p.text(TextFont, "#000000", LeftAxis.title, Inner, middle - Math.floor(labelHeight / 2) + ascent);

        if (this.power)
            this.paintRightAxis(p, layout, middle);
    },

    paintRightAxis(p, layout, middle) {
        const M = this.Module;
        const plot = layout.plot;
        const metrics = this.metrics;
        const rr = layout.rightRange;
        const ascent = metrics.ascent(TextFont);
        const half = Math.floor(layout.labelHeight / 2);
        p.fill("#000000", plot.right, plot.top, RightAxis.width, plot.bottom - plot.top + 1);
        layout.right.values.forEach((v, k) => {
            const y = Math.round(M.mapToPixel(v, rr.min, rr.max, plot.bottom, plot.top));
            p.fill(TickColour, plot.right + RightAxis.width, y, RightAxis.tickLength, 1);
            p.text(TextFont, "#000000", layout.right.texts[k], layout.rightLabelsLeft, y - half + ascent);
        });
        const widest = metrics.widest(TextFont, layout.right.texts);
        p.text(TextFont, "#000000", RightAxis.title, layout.rightLabelsLeft + widest + TitleGap, middle - half + ascent);
    },

    // Each run's maximum power point on the right axis, with its power
    // beside it; the texts placed by the window's rule, clear of each
};
