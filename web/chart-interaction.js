// The chart's interaction: a left drag zooms (top-left to bottom-right) or
// undoes zoom and pan (any other direction); a right drag pans; a right
// click opens the chart's menu, as do the menu key or Shift+F10 on the
// focused chart and a long press of a finger or pen (which also offers to
// undo the last zoom); two fingers zoom. The view (module) does the
// arithmetic of every zoom and pan.
import { BottomAxis, Height, LeftAxis, Width } from "./chart-axes.js";

// A touch or pen held this long without moving this far opens the menu.
const LongPressMs = 500;
const LongPressSlop = 10; // [CSS px]

// The chart's methods of this part (CharacteristicChart in chart.js).
export const ChartInteraction = {
    // The pointer in the chart's logical pixels.
    position(event) {
        const box = this.canvas.getBoundingClientRect();
        return [
            Math.round((event.clientX - box.left) * Width / box.width),
            Math.round((event.clientY - box.top) * Height / box.height),
        ];
    },

    // The plot rectangle with the axis lines and their ticks.
    interactionContains(plot, [x, y]) {
        return x >= plot.left - (LeftAxis.width + LeftAxis.tickLength) && x <= plot.right &&
            y >= plot.top && y <= plot.bottom + BottomAxis.width + BottomAxis.tickLength;
    },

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
    },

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
    },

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
    },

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
    },

    endLongPress() {
        if (!this.longPress)
            return;
        clearTimeout(this.longPress.timer);
        this.longPress = null;
    },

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
    },

    touchPoints(event) {
        const points = [];
        for (const touch of event.touches)
            if (this.pinch ? this.pinch.ids.includes(touch.identifier) : true)
                points.push([touch.identifier, this.position(touch)]);
        return points;
    },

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
    },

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
    },

    // options: {touch}: opened by a touch, which offers to undo a zoom.
    openMenu(clientX, clientY, options = {}) {
        // A run in progress owns the chart's data; a box holds the window.
        if ((this.options.isBusy && this.options.isBusy()) || document.querySelector("dialog[open]"))
            return;
        this.menu.open(clientX, clientY, Boolean(options.touch));
    },

    // The touch menu's item: the last zoom, a pinch or a drag.
    undoZoom() {
        this.view.undoLastZoom();
        this.scheduleRepaint();
    },
};
