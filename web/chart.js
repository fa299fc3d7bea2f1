"use strict";
// The characteristic chart on a canvas, drawn like the desktop window's
// chart: a title, a left (current) and a bottom (voltage) value axis, a
// dotted grid, a bevel, and the red line of every run's points. A left drag
// zooms (top-left to bottom-right) or undoes zoom and pan (any other
// direction); a right drag pans; a right click opens the chart's menu, as do
// the menu key or Shift+F10 on the focused chart and a long press of a finger
// or pen (which also offers to undo the last zoom); two fingers zoom.
//
// Every axis label, every label step, the point store and the clipped pixel
// polylines come from the module; this file measures texts and puts pixels
// on the canvas. Lines are set pixel by pixel (no antialiasing), as the
// desktop draws them, at the canvas's backing scale.

(function () {
    const Width = 561; // [px] the chart's size in the window
    const Height = 425;

    const BevelWidth = 1;
    const Margin = 4;     // inside the bevel
    const LabelGap = 2;   // between a tick and its label, and a label and the axis title
    const TitleGap = 4;   // between an axis title and its labels
    const RightRoom = 12; // right of the plot, for half of the last bottom label
    const Inner = BevelWidth + Margin;

    const LegendMargin = 6;
    const LegendPadding = 4;
    const LegendSampleLength = 18;
    const MarkerRadius = 3;

    // A touch or pen held this long without moving this far opens the menu.
    const LongPressMs = 500;
    const LongPressSlop = 10; // [CSS px]

    const Face = "#efefef";
    const Light = "#ffffff";
    const Dark = "#9f9f9f";
    const GridColour = "#808080";
    const TickColour = "#808080";
    const Red = 0xff0000;
    // The measured points: open circles in a grey apart from the run colours;
    // the fitted cell: a solid dark line.
    const MeasuredColour = "#555555";
    const MeasuredRadius = 3;
    const FittedColour = "#1b1b3a";

    const Mincho = '"SolarcellMincho", "IPAPMincho", "Noto Serif CJK JP", "Yu Mincho", "Hiragino Mincho ProN", serif';
    const TitleFont = "16px " + Mincho;
    const TextFont = "12px " + Mincho; // labels and axis titles

    // The chart's texts, in the page's language: set by the chart from the
    // module's messages (options.texts) when it is made.
    let Title = "";

    // The axes as the window configures them. Ranges live in the view.
    const BottomAxis = { increment: 0.1, minorTickCount: 1, tickLength: 4, minorTickLength: 3, width: 2, title: "", titleSize: 11 };
    const LeftAxis = { increment: 0, tickLength: 3, width: 1, title: "", titleSize: 15 };
    const RightAxis = { increment: 0, tickLength: 3, width: 1, title: "", titleSize: 0 };
    const InitialRanges = { xMin: -0.2, xMax: 1, yMin: -0.015, yMax: 0.005 }; // [V], [A]

    // Line patterns in pixels: on, off.
    const DashPattern = [4, 2]; // the power curves
    const DotPattern = [1, 2];  // the grid and the zoom rectangle

    function cssColour(rgb) {
        return "#" + (rgb & 0xffffff).toString(16).padStart(6, "0");
    }

    // The colour darkened as for marker texts (value divided by 1.3).
    function darker(rgb) {
        const scale = 100 / 130;
        const r = Math.round(((rgb >> 16) & 255) * scale);
        const g = Math.round(((rgb >> 8) & 255) * scale);
        const b = Math.round((rgb & 255) * scale);
        return cssColour((r << 16) | (g << 8) | b);
    }

    // Text measurement. Line heights and ascents are those the desktop's
    // font metrics give the chart's face (IPA P Mincho: Windows ascent 1802
    // and descent 455 of 2048 units, each rounded to whole pixels), so the
    // plot rectangle lies where it lies on the desktop whichever face the
    // browser falls back to; widths are measured.
    const FaceAscent = 1802 / 2048;
    const FaceDescent = 455 / 2048;

    class TextMetrics {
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

    // Draws whole pixels of the chart's logical grid on a canvas whose
    // backing store has `scale` device pixels per logical pixel; each
    // logical pixel covers at least one device pixel.
    class PixelPainter {
        constructor(ctx, scale) {
            this.ctx = ctx;
            this.scale = scale;
        }
        fill(colour, x, y, w, h) {
            const s = this.scale;
            const x0 = Math.round(x * s), y0 = Math.round(y * s);
            const x1 = Math.max(x0 + 1, Math.round((x + w) * s));
            const y1 = Math.max(y0 + 1, Math.round((y + h) * s));
            this.ctx.fillStyle = colour;
            this.ctx.fillRect(x0, y0, x1 - x0, y1 - y0);
        }
        // A path of whole pixels, filled at once: far cheaper than a
        // fillRect per pixel for a long line.
        beginPixels(colour) {
            this.ctx.fillStyle = colour;
            this.ctx.beginPath();
        }
        endPixels() {
            this.ctx.fill();
        }
        // A one-pixel line from (x0, y0) to (x1, y1), both ends included,
        // with an optional on/off pattern that carries on across calls
        // through `state` (a polyline's dashes run on around its corners).
        // The line is stepped in device pixels, as wide as one logical pixel
        // rounds to, so a scaled chart keeps a smooth, sharp line.
        line(x0, y0, x1, y1, pattern, state) {
            const s = this.scale;
            const w = Math.max(1, Math.round(s));
            const device = (v) => Math.round((v + 0.5) * s - w / 2);
            const X0 = device(x0), Y0 = device(y0), X1 = device(x1), Y1 = device(y1);
            const dx = Math.abs(X1 - X0), dy = -Math.abs(Y1 - Y0);
            const sx = X0 < X1 ? 1 : -1, sy = Y0 < Y1 ? 1 : -1;
            let error = dx + dy;
            let x = X0, y = Y0;
            for (;;) {
                if (!pattern || patternOn(pattern, state, w))
                    this.ctx.rect(x, y, w, w);
                if (x === X1 && y === Y1)
                    break;
                const e2 = 2 * error;
                if (e2 >= dy) {
                    error += dy;
                    x += sx;
                }
                if (e2 <= dx) {
                    error += dx;
                    y += sy;
                }
            }
        }
        // Text drawn in logical coordinates; (x, baseline) is its left end.
        text(font, colour, text, x, baseline) {
            const ctx = this.ctx;
            ctx.save();
            ctx.setTransform(this.scale, 0, 0, this.scale, 0, 0);
            ctx.font = font;
            ctx.fillStyle = colour;
            ctx.textBaseline = "alphabetic";
            ctx.textAlign = "left";
            ctx.fillText(text, x, baseline);
            ctx.restore();
        }
    }

    // Whether the next pixel of a patterned line is drawn; the pattern's
    // lengths are in logical pixels of `width` device pixels each.
    function patternOn(pattern, state, width) {
        const period = (pattern[0] + pattern[1]) * width;
        const on = state.position % period < pattern[0] * width;
        state.position += 1;
        return on;
    }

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

    class CharacteristicChart {
        // options: {separator, language ("ja" | "en"), texts (Module.messages(language)),
        // isBusy(): bool, reportError(message), onChange(), switchLanguage()}
        constructor(Module, container, options) {
            this.Module = Module;
            this.language = options.language || "ja";
            this.texts = options.texts || Module.messages(this.language);
            Title = this.texts.chartTitle;
            BottomAxis.title = this.texts.voltageAxis;
            LeftAxis.title = this.texts.currentAxis;
            RightAxis.title = this.texts.powerAxis;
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

        // --- Layout -----------------------------------------------------

        ranges() {
            const v = this.view;
            return { xMin: v.xMin(), xMax: v.xMax(), yMin: v.yMin(), yMax: v.yMax() };
        }

        // Right-axis units per left-axis unit (the module's rule: the
        // largest power a tenth below the top, on a 1-2-5 scale, the zeros
        // level); the unzoomed left range is the configured one.
        rightAxisScale() {
            return this.data.powerAxisScale(InitialRanges.yMax);
        }

        layout() {
            const M = this.Module;
            const metrics = this.metrics;
            const r = this.ranges();
            const layout = { ranges: r };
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
        }

        plotRect() {
            const p = this.layout().plot;
            return { left: p.left, top: p.top, right: p.right, bottom: p.bottom, scale: this.scale };
        }

        // --- Painting ---------------------------------------------------

        paint() {
            const ctx = this.canvas.getContext("2d");
            this.paintOn(ctx, this.scale, true);
            this.describe();
        }

        // What the chart shows, for a screen reader.
        describe() {
            const text = this.Module.chartDescription(this.data.runCount(), this.data.pointCount(), this.compare,
                this.power, this.language, this.data.measuredVoltages().length, this.data.measuredName(),
                this.data.hasFitted());
            if (this.container.getAttribute("aria-description") !== text)
                this.container.setAttribute("aria-description", text);
        }

        // The chart as a PNG blob at the device's pixel ratio, without a zoom
        // rectangle in progress.
        imageBlob() {
            const scale = window.devicePixelRatio || 1;
            const canvas = document.createElement("canvas");
            canvas.width = Math.round(Width * scale);
            canvas.height = Math.round(Height * scale);
            this.paintOn(canvas.getContext("2d"), scale, false);
            return new Promise((resolve, reject) => {
                canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("PNG"))), "image/png");
            });
        }

        paintOn(ctx, scale, withDrag) {
            const M = this.Module;
            const layout = this.layout();
            const metrics = this.metrics;
            const plot = layout.plot;
            const r = layout.ranges;
            const p = new PixelPainter(ctx, scale);
            ctx.setTransform(1, 0, 0, 1, 0, 0);
            ctx.imageSmoothingEnabled = false;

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
            if (this.compare) {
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
                this.paintCircles(p, plot, this.measuredPowerMarkers);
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
        }

        runColour(run) {
            return this.compare ? this.data.runColour(run) : Red;
        }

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
        }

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
        }

        // Each run's maximum power point on the right axis, with its power
        // beside it; the texts placed by the window's rule, clear of each
        // other and of the dots.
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
        }

        // The runs' names, at the plot's bottom right: an illuminated cell's
        // curves leave that corner empty.
        paintLegend(p, layout) {
            const runTexts = this.compare ? Array.from(this.data.runLegendTexts()) : [];
            const texts = [...runTexts];
            if (this.data.hasMeasured())
                texts.push(this.data.measuredLegend(this.language));
            if (this.data.hasFitted())
                texts.push(this.options.measuredTexts().fittedLegend);
            // Kept for the browser tests.
            this.legendTexts = texts;
            if (texts.length === 0)
                return;
            const metrics = this.metrics;
            const plot = layout.plot;
            const widest = metrics.widest(TextFont, texts);
            const rowHeight = layout.labelHeight;
            const boxWidth = LegendPadding + LegendSampleLength + LegendPadding + widest + LegendPadding;
            const boxHeight = LegendPadding + rowHeight * texts.length + LegendPadding;
            // The first corner clear of the measured points and the fitted
            // curve (bottom right with runs alone), the window's rule.
            const r = layout.ranges, rr = this.power ? layout.rightRange : { min: 0, max: 0 };
            const [left, top] = this.data.legendBox(plot.left, plot.top, plot.right, plot.bottom, r.xMin, r.xMax, r.yMin,
                r.yMax, rr.min, rr.max, boxWidth, boxHeight, LegendMargin, MeasuredRadius);
            p.fill(GridColour, left, top, boxWidth + 1, boxHeight + 1);
            p.fill("#ffffff", left + 1, top + 1, boxWidth - 1, boxHeight - 1);
            let rowTop = top + LegendPadding;
            texts.forEach((text, run) => {
                const middle = rowTop + Math.floor(rowHeight / 2);
                if (run < runTexts.length)
                    p.fill(cssColour(this.data.runColour(run)), left + LegendPadding, middle - 1, LegendSampleLength, 2);
                else if (run === runTexts.length && this.data.hasMeasured())
                    this.paintCircles(p, layout.plot, [left + LegendPadding + Math.floor(LegendSampleLength / 2), middle]);
                else
                    p.fill(FittedColour, left + LegendPadding, middle - 1, LegendSampleLength, 2);
                p.text(TextFont, "#000000", text, left + 2 * LegendPadding + LegendSampleLength, rowTop + metrics.ascent(TextFont));
                rowTop += rowHeight;
            });
        }

        // --- Mouse ------------------------------------------------------

        // The pointer in the chart's logical pixels.
        position(event) {
            const box = this.canvas.getBoundingClientRect();
            return [
                Math.round((event.clientX - box.left) * Width / box.width),
                Math.round((event.clientY - box.top) * Height / box.height),
            ];
        }

        // The plot rectangle with the axis lines and their ticks.
        interactionContains(plot, [x, y]) {
            return x >= plot.left - (LeftAxis.width + LeftAxis.tickLength) && x <= plot.right &&
                y >= plot.top && y <= plot.bottom + BottomAxis.width + BottomAxis.tickLength;
        }

        listen() {
            const canvas = this.canvas;
            canvas.addEventListener("pointerdown", (event) => this.pointerDown(event));
            canvas.addEventListener("pointermove", (event) => this.pointerMove(event));
            canvas.addEventListener("pointerup", (event) => this.pointerUp(event));
            canvas.addEventListener("pointercancel", () => {
                this.endLongPress();
                this.drag = null;
                this.rightClick = null;
                this.paint();
            });
            // Two fingers zoom: apart zooms in, together out. Touch events,
            // not pointer events, so that the page does not scroll meanwhile.
            canvas.addEventListener("touchstart", (event) => this.touchChange(event), { passive: false });
            canvas.addEventListener("touchmove", (event) => this.touchMove(event), { passive: false });
            canvas.addEventListener("touchend", (event) => this.touchChange(event));
            canvas.addEventListener("touchcancel", (event) => this.touchChange(event));
            document.addEventListener("click", (event) => {
                if (!this.swallowClick)
                    return;
                this.swallowClick = false;
                event.preventDefault();
                event.stopPropagation();
            }, true);
            // A new press comes after the click it could have made.
            document.addEventListener("pointerdown", () => { this.swallowClick = false; }, true);
            canvas.addEventListener("pointerenter", () => { this.pointerOver = true; });
            canvas.addEventListener("pointerleave", () => { this.pointerOver = false; });
            // The right button pans and clicks; the browser's own menu would
            // hide the chart's. The menu key is handled on keydown.
            this.container.addEventListener("contextmenu", (event) => event.preventDefault());
            document.addEventListener("keydown", (event) => {
                const menuKey = event.key === "ContextMenu" || (event.shiftKey && event.key === "F10");
                if (!menuKey || this.menu.isOpen())
                    return;
                const focused = document.activeElement === this.container;
                if (!focused && !this.pointerOver)
                    return;
                event.preventDefault();
                const box = this.canvas.getBoundingClientRect();
                const at = this.lastPointer && this.pointerOver ? this.lastPointer
                    : [box.left + box.width / 2, box.top + box.height / 2];
                this.openMenu(at[0], at[1]);
            });
            document.addEventListener("contextmenu", (event) => {
                // The menu key's own event, after the keydown opened the chart's menu.
                if (this.menu.isOpen())
                    event.preventDefault();
            });
        }

        pointerDown(event) {
            this.lastPointer = [event.clientX, event.clientY];
            // A second finger is no long press.
            this.endLongPress();
            if ((event.pointerType === "touch" || event.pointerType === "pen") && event.isPrimary && event.button === 0) {
                const { pointerId: pointer, clientX: x, clientY: y } = event;
                this.longPress = { pointer, x, y, timer: setTimeout(() => this.longPressed(), LongPressMs) };
            }
            const at = this.position(event);
            if (event.button === 2)
                this.rightClick = at;
            if (this.drag)
                return;
            const plot = this.layout().plot;
            if (!this.interactionContains(plot, at))
                return;
            if (event.button === 0)
                this.drag = { kind: "zoom", start: at, last: at, pointer: event.pointerId };
            else if (event.button === 2)
                this.drag = { kind: "pan", start: at, last: at, pointer: event.pointerId };
            else
                return;
            this.canvas.setPointerCapture(event.pointerId);
            event.preventDefault();
        }

        pointerMove(event) {
            this.lastPointer = [event.clientX, event.clientY];
            const press = this.longPress;
            if (press && press.pointer === event.pointerId &&
                Math.hypot(event.clientX - press.x, event.clientY - press.y) >= LongPressSlop)
                this.endLongPress();
            const at = this.position(event);
            if (this.rightClick && (at[0] !== this.rightClick[0] || at[1] !== this.rightClick[1]))
                this.rightClick = null;
            if (!this.drag)
                return;
            if (this.drag.kind === "zoom") {
                this.drag.last = at;
                this.scheduleRepaint();
                return;
            }
            const plot = this.layout().plot;
            const inside = at[0] >= plot.left && at[0] <= plot.right && at[1] >= plot.top && at[1] <= plot.bottom;
            if (!inside) {
                this.drag = null;
                return;
            }
            const dx = at[0] - this.drag.last[0], dy = at[1] - this.drag.last[1];
            this.drag.last = at;
            if (dx === 0 && dy === 0)
                return;
            this.view.pan(dx, dy, plot.left, plot.top, plot.right, plot.bottom);
            this.scheduleRepaint();
        }

        pointerUp(event) {
            this.endLongPress();
            const at = this.position(event);
            if (this.drag && this.drag.kind === "zoom" && event.button === 0) {
                const plot = this.layout().plot;
                const [x0, y0] = this.drag.start;
                this.drag = null;
                this.view.finishZoomDrag(x0, y0, at[0], at[1], plot.left, plot.top, plot.right, plot.bottom);
                this.scheduleRepaint();
            } else if (this.drag && this.drag.kind === "pan" && event.button === 2) {
                this.drag = null;
            }
            if (event.button === 2) {
                const click = this.rightClick && at[0] === this.rightClick[0] && at[1] === this.rightClick[1];
                this.rightClick = null;
                if (click)
                    this.openMenu(event.clientX, event.clientY);
            }
        }

        endLongPress() {
            if (!this.longPress)
                return;
            clearTimeout(this.longPress.timer);
            this.longPress = null;
        }

        // The press was held: it opens the menu instead of zooming.
        longPressed() {
            const { x, y } = this.longPress;
            this.longPress = null;
            // The finger's release may still come as a click where it lies,
            // on the menu that opened under it: that click chooses nothing.
            this.swallowClick = true;
            this.drag = null;
            this.scheduleRepaint();
            this.openMenu(x, y, { touch: true });
        }

        touchPoints(event) {
            const points = [];
            for (const touch of event.touches)
                if (this.pinch ? this.pinch.ids.includes(touch.identifier) : true)
                    points.push([touch.identifier, this.position(touch)]);
            return points;
        }

        // Two fingers down start a pinch; any other count ends it.
        touchChange(event) {
            if (event.touches.length === 2 && !this.pinch) {
                event.preventDefault();
                this.endLongPress();
                this.drag = null;
                const points = this.touchPoints(event);
                this.pinch = { ids: points.map((p) => p[0]), last: points.map((p) => p[1]) };
                this.view.beginZoomStep();
                this.scheduleRepaint();
            } else if (event.touches.length !== 2) {
                this.pinch = null;
            }
        }

        touchMove(event) {
            if (!this.pinch)
                return;
            event.preventDefault();
            const points = this.touchPoints(event);
            if (points.length !== 2)
                return;
            const now = this.pinch.ids.map((id) => points.find((p) => p[0] === id)[1]);
            const [a0, b0] = this.pinch.last, [a1, b1] = now;
            const plot = this.layout().plot;
            this.view.pinch(a0[0], a0[1], b0[0], b0[1], a1[0], a1[1], b1[0], b1[1], plot.left, plot.top, plot.right, plot.bottom);
            this.pinch.last = now;
            this.scheduleRepaint();
        }

        // options: {touch}: opened by a touch, which offers to undo a zoom.
        openMenu(clientX, clientY, options = {}) {
            // A run in progress owns the chart's data; a box holds the window.
            if ((this.options.isBusy && this.options.isBusy()) || document.querySelector("dialog[open]"))
                return;
            this.menu.open(clientX, clientY, Boolean(options.touch));
        }

        // The touch menu's item: the last zoom, a pinch or a drag.
        undoZoom() {
            this.view.undoLastZoom();
            this.scheduleRepaint();
        }

        // --- Menu actions -------------------------------------------------

        copyImage() {
            const report = (reason) => this.options.reportError(this.texts.copyImageFailed + reason);
            if (!navigator.clipboard || typeof navigator.clipboard.write !== "function" || typeof ClipboardItem !== "function") {
                report(this.texts.copyImageUnsupported);
                return Promise.resolve(false);
            }
            // The item takes the promise, so the copy keeps the click's permission.
            const item = new ClipboardItem({ "image/png": this.imageBlob() });
            return navigator.clipboard.write([item]).then(() => true, (error) => {
                report(error && error.message ? error.message : String(error));
                return false;
            });
        }

        saveImage() {
            return this.imageBlob().then((blob) => download(blob, "solarcell.png"), (error) => {
                this.options.reportError(this.texts.saveImageFailed + (error && error.message || error));
            });
        }

        saveData() {
            const blob = new Blob([this.data.csvBytes()], { type: "text/csv;charset=utf-8" });
            download(blob, "solarcell.csv");
        }
    }

    // Hands a blob to the browser as a download with the given file name.
    function download(blob, fileName) {
        const url = URL.createObjectURL(blob);
        const link = document.createElement("a");
        link.href = url;
        link.download = fileName;
        document.body.appendChild(link);
        link.click();
        link.remove();
        // The download has taken its copy by the next task.
        setTimeout(() => URL.revokeObjectURL(url), 10000);
    }

    // The chart's menu: opened at the pointer, items reached with the arrow
    // keys and Enter, closed by Escape, a click elsewhere or a choice.
    class ChartMenu {
        constructor(chart, element) {
            this.chart = chart;
            this.element = element;
            this.items = Array.from(element.querySelectorAll('[role^="menuitem"]'));
            this.returnFocus = null;
            // Offered after the six items when a touch opened the menu.
            this.undoZoomItem = document.createElement("div");
            this.undoZoomItem.id = "UndoZoomAction";
            this.undoZoomItem.setAttribute("role", "menuitem");
            this.undoZoomItem.tabIndex = -1;
            this.actions = {
                ClearChartAction: () => chart.clear(),
                CompareRunsAction: () => chart.setCompare(!chart.compare),
                ShowPowerAction: () => chart.setPower(!chart.power),
                CopyImageAction: () => chart.copyImage(),
                SaveImageAction: () => chart.saveImage(),
                SaveDataAction: () => chart.saveData(),
                UndoZoomAction: () => chart.undoZoom(),
                OpenMeasuredAction: () => chart.options.openMeasured(),
                FitAction: () => chart.options.fit(),
                CloseMeasuredAction: () => chart.clearMeasured(),
                ShowAllAction: () => chart.options.showAll(),
                LanguageAction: () => chart.options.switchLanguage && chart.options.switchLanguage(),
            };
            element.addEventListener("click", (event) => {
                const item = event.target.closest('[role^="menuitem"]');
                if (item)
                    this.choose(item);
            });
            element.addEventListener("keydown", (event) => this.key(event));
            element.addEventListener("contextmenu", (event) => event.preventDefault());
            document.addEventListener("pointerdown", (event) => {
                if (this.isOpen() && !element.contains(event.target))
                    this.close(false);
            }, true);
            window.addEventListener("blur", () => this.close(false));
            window.addEventListener("resize", () => this.close(false));
        }

        isOpen() {
            return !this.element.hidden;
        }

        refresh() {
            const chart = this.chart;
            document.getElementById("CompareRunsAction").setAttribute("aria-checked", String(chart.compare));
            document.getElementById("ShowPowerAction").setAttribute("aria-checked", String(chart.power));
            // Without a run there is no data to save.
            const enable = (id, on) => {
                const item = document.getElementById(id);
                if (on)
                    item.removeAttribute("aria-disabled");
                else
                    item.setAttribute("aria-disabled", "true");
            };
            const measured = chart.data.hasMeasured();
            enable("SaveDataAction", chart.data.runCount() > 0 || measured);
            enable("FitAction", measured);
            enable("CloseMeasuredAction", measured);
        }

        open(clientX, clientY, touch) {
            const undo = this.undoZoomItem;
            if (touch) {
                undo.textContent = this.chart.Module.undoZoomMenuText(this.chart.language);
                if (this.chart.view.canUndo())
                    undo.removeAttribute("aria-disabled");
                else
                    undo.setAttribute("aria-disabled", "true");
                document.getElementById("SaveDataAction").after(undo);
            } else {
                undo.remove();
            }
            this.items = Array.from(this.element.querySelectorAll('[role^="menuitem"]'));
            this.refresh();
            this.returnFocus = document.activeElement;
            const element = this.element;
            element.hidden = false;
            // Kept inside the viewport, as a desktop menu moves to stay on screen.
            const width = element.offsetWidth, height = element.offsetHeight;
            const left = Math.max(0, Math.min(clientX, window.innerWidth - width));
            const top = Math.max(0, Math.min(clientY, window.innerHeight - height));
            element.style.left = left + "px";
            element.style.top = top + "px";
            this.items[0].focus();
        }

        close(restoreFocus) {
            if (!this.isOpen())
                return;
            this.element.hidden = true;
            if (restoreFocus && this.returnFocus && this.returnFocus.focus)
                this.returnFocus.focus();
            this.returnFocus = null;
        }

        choose(item) {
            if (item.getAttribute("aria-disabled") === "true")
                return;
            this.close(true);
            const action = this.actions[item.id];
            if (action)
                action();
            this.refresh();
        }

        key(event) {
            const index = this.items.indexOf(document.activeElement);
            const move = (step) => {
                const next = (index + step + this.items.length) % this.items.length;
                this.items[next].focus();
            };
            switch (event.key) {
            case "ArrowDown":
                move(1);
                break;
            case "ArrowUp":
                move(index < 0 ? 0 : -1);
                break;
            case "Home":
                this.items[0].focus();
                break;
            case "End":
                this.items[this.items.length - 1].focus();
                break;
            case "Enter":
            case " ":
                if (index >= 0)
                    this.choose(this.items[index]);
                break;
            case "Escape":
            case "Tab":
                this.close(true);
                break;
            default:
                return;
            }
            event.preventDefault();
        }
    }

    window.SolarcellChart = { CharacteristicChart, Width, Height };
})();
