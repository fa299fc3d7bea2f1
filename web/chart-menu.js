// The chart's menu: opened at the pointer, items reached with the arrow
// keys and Enter, closed by Escape, a click elsewhere or a choice; a touch
// adds the item that undoes the last zoom.

export class ChartMenu {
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
