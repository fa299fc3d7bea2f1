// Pixels and colours of the chart: the painter that sets whole pixels of the
// chart's logical grid at the canvas's backing scale (no antialiasing, as
// the desktop draws its lines), line patterns, and the chart's colours.

export const Face = "#efefef";
export const Light = "#ffffff";
export const Dark = "#9f9f9f";
export const GridColour = "#808080";
export const TickColour = "#808080";
export const Red = 0xff0000;
// The measured points: open circles in a grey apart from the run colours;
// the fitted cell: a solid dark line.
export const MeasuredColour = "#555555";
export const MeasuredRadius = 3;
export const FittedColour = "#1b1b3a";

// Line patterns in pixels: on, off.
export const DashPattern = [4, 2]; // the power curves
export const DotPattern = [1, 2];  // the grid and the zoom rectangle

export function cssColour(rgb) {
    return "#" + (rgb & 0xffffff).toString(16).padStart(6, "0");
}

// The colour darkened as for marker texts (value divided by 1.3).
export function darker(rgb) {
    const scale = 100 / 130;
    const r = Math.round(((rgb >> 16) & 255) * scale);
    const g = Math.round(((rgb >> 8) & 255) * scale);
    const b = Math.round((rgb & 255) * scale);
    return cssColour((r << 16) | (g << 8) | b);
}

// Draws whole pixels of the chart's logical grid on a canvas whose
// backing store has `scale` device pixels per logical pixel; each
// logical pixel covers at least one device pixel.
export class PixelPainter {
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
