// The fit's result window: the result as the module wrote it (paragraphs
// and tables), the residual plot beneath, Copy and Close.
import { $, Module, chart, separator } from "./page-context.js";
import { modalClosed, reportError, showModal } from "./boxes.js";
import { closeDialog, measuredTexts } from "./measured.js";

// The result window's text as the module wrote it: what Copy copies.
let fitResultText = "";
const ResidualPlotSize = { width: 480, height: 180 };
// The residual plot's points outside the fit's voltage window, as the window
// draws them: greyed, darker than the grid's dots.
export const OutsideWindowColour = "#a0a0a0";
// The circles as last painted, centres in the plot's CSS pixels:
// {inside: [x, y, …], outside: [x, y, …], zero: the zero line's y}.
export let residualMarkers = { inside: [], outside: [], zero: 0 };

export function showFitResult(result) {
    fitResultText = result.text;
    fillFitResult(result.lines);
    showModal($("FitResult"), $("FitResultClose"));
    paintResiduals(result);
}

// The result's lines as the module gives them: a line of one cell is a
// paragraph, the lines of three cells a table (header, then a name and
// the measured and fitted figures), so the columns line up in any font.
function fillFitResult(lines) {
    const box = $("FitResultText");
    box.textContent = "";
    let table = null;
    for (const cells of lines) {
        if (cells.length === 1) {
            table = null;
            const p = document.createElement("p");
            p.textContent = cells[0];
            if (cells[0] === "")
                p.className = "blank";
            box.append(p);
            continue;
        }
        const row = document.createElement("tr");
        const header = table === null;
        if (header) {
            table = document.createElement("table");
            box.append(table);
        }
        cells.forEach((text, k) => {
            // The header's first cell is empty: a data cell, not a header.
            const isHeader = (header && text !== "") || (!header && k === 0);
            const cell = document.createElement(isHeader ? "th" : "td");
            if (isHeader)
                cell.scope = header ? "col" : "row";
            cell.textContent = text;
            row.append(cell);
        });
        table.append(row);
    }
}

// Residual against voltage: the points' voltage range along the bottom,
// the module's residual range at the left (mA), both labelled by the
// module's axis labels, with a zero line; points from the module.
function paintResiduals(result) {
    const canvas = $("ResidualPlot");
    const scale = window.devicePixelRatio || 1;
    // As wide as the dialog lets it be (a phone's is narrower), in the
    // plot's proportions, so its texts keep their size.
    const shown = canvas.clientWidth || ResidualPlotSize.width;
    const width = Math.min(ResidualPlotSize.width, shown);
    const height = Math.round(width * ResidualPlotSize.height / ResidualPlotSize.width);
    canvas.width = Math.round(width * scale);
    canvas.height = Math.round(height * scale);
    const ctx = canvas.getContext("2d");
    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, 0, width, height);
    ctx.font = "12px " + getComputedStyle(canvas).fontFamily;
    const metrics = ctx.measureText("0");
    const labelHeight = Math.ceil(metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent) || 14;
    const textWidth = (text) => Math.ceil(ctx.measureText(text).width);
    const r = result.residualXMin === undefined ? chart.ranges()
        : { xMin: result.residualXMin, xMax: result.residualXMax };
    const yMin = result.residualMin, yMax = result.residualMax;
    const top = 6 + labelHeight + 4 + Math.ceil(labelHeight / 2);
    const bottom = height - 1 - (4 + 3 + labelHeight + 4);
    const left0 = Module.axisLabels(yMin, yMax, 0, bottom - top, labelHeight, separator);
    const left = 6 + Math.max(...Array.from(left0.texts, textWidth), 0) + 3 + 4;
    const right = width - 1 - Math.ceil(textWidth("0.00") / 2) - 4;
    const bottomLabels = Module.bottomAxisLabels(r.xMin, r.xMax, 0.1, right - left, separator, textWidth);
    const x = (v) => Math.round(Module.mapToPixel(v, r.xMin, r.xMax, left, right)) + 0.5;
    const y = (e) => Math.round(Module.mapToPixel(e, yMin, yMax, bottom, top)) + 0.5;

    // Grid at every label, dotted; the frame; ticks; the zero line.
    ctx.lineWidth = 1;
    ctx.strokeStyle = "#c0c0c0";
    ctx.setLineDash([1, 2]);
    ctx.beginPath();
    for (const v of bottomLabels.values) {
        ctx.moveTo(x(v), top);
        ctx.lineTo(x(v), bottom);
    }
    for (const e of left0.values) {
        ctx.moveTo(left, y(e));
        ctx.lineTo(right, y(e));
    }
    ctx.stroke();
    ctx.setLineDash([]);
    ctx.strokeStyle = "#000000";
    ctx.strokeRect(left + 0.5, top + 0.5, right - left, bottom - top);
    ctx.beginPath();
    for (const v of bottomLabels.values) {
        ctx.moveTo(x(v), bottom + 1);
        ctx.lineTo(x(v), bottom + 5);
    }
    for (const e of left0.values) {
        ctx.moveTo(left - 4, y(e));
        ctx.lineTo(left, y(e));
    }
    ctx.stroke();
    ctx.strokeStyle = "#404040";
    ctx.beginPath();
    ctx.moveTo(left, y(0));
    ctx.lineTo(right, y(0));
    ctx.stroke();

    // Labels and titles.
    ctx.fillStyle = "#000000";
    ctx.textBaseline = "middle";
    ctx.textAlign = "right";
    Array.from(left0.texts).forEach((text, k) => ctx.fillText(text, left - 6, y(left0.values[k])));
    ctx.textBaseline = "top";
    ctx.textAlign = "center";
    Array.from(bottomLabels.texts).forEach((text, k) => ctx.fillText(text, x(bottomLabels.values[k]), bottom + 7));
    ctx.textAlign = "left";
    ctx.fillText(measuredTexts.residualAxis, 6, 6);
    ctx.textAlign = "right";
    ctx.fillText(measuredTexts.voltageAxis, right, 6);

    // The points, clipped to the plot.
    ctx.save();
    ctx.beginPath();
    ctx.rect(left + 1, top + 1, right - left - 1, bottom - top - 1);
    ctx.clip();
    // The points outside the voltage window, left out of the fit: greyed.
    ctx.strokeStyle = OutsideWindowColour;
    ctx.beginPath();
    const markers = { inside: [], outside: [], zero: y(0) };
    Array.from(result.residualOutsideX || []).forEach((v, k) => {
        ctx.moveTo(x(v) + 2.5, y(result.residualOutsideY[k]));
        ctx.arc(x(v), y(result.residualOutsideY[k]), 2.5, 0, 2 * Math.PI);
        markers.outside.push(x(v), y(result.residualOutsideY[k]));
    });
    ctx.stroke();
    ctx.strokeStyle = "#555555";
    ctx.beginPath();
    result.residualX.forEach((v, k) => {
        ctx.moveTo(x(v) + 2.5, y(result.residualY[k]));
        ctx.arc(x(v), y(result.residualY[k]), 2.5, 0, 2 * Math.PI);
        markers.inside.push(x(v), y(result.residualY[k]));
    });
    ctx.stroke();
    ctx.restore();
    residualMarkers = markers;
}

$("FitResultClose").addEventListener("click", () => closeDialog($("FitResult")));
$("FitResult").addEventListener("close", () => modalClosed());
$("FitResultCopy").addEventListener("click", () => {
    const text = fitResultText;
    if (navigator.clipboard && navigator.clipboard.writeText)
        navigator.clipboard.writeText(text).catch((error) => reportError(String(error && error.message || error)));
});
