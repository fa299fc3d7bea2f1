"use strict";
// The page's window: the twelve fields, the START button, the chart, the
// message boxes and the progress box. The sweep runs in worker.js; this
// thread only shows what the worker reports.

(function () {
    const WindowWidth = 886; // [px] outside, frame and title bar included
    const WindowHeight = 520;
    const Margin = 8; // [px] kept free around the window when the viewport allows
    const PhoneLayout = "(max-width: 599.98px)"; // as style.css has it

    const $ = (id) => document.getElementById(id);

    // The page's language: ?lang=en or ?lang=ja wins, then the choice last
    // made in the chart's menu, then the document's own (Japanese). The html
    // element's lang follows it, and every text is written in it.
    const LanguageKey = "solarcell.language";
    const language = (() => {
        const asked = new URLSearchParams(location.search).get("lang");
        if (asked === "en" || asked === "ja")
            return asked;
        try {
            const chosen = localStorage.getItem(LanguageKey);
            if (chosen === "en" || chosen === "ja")
                return chosen;
        } catch (error) {
            // Storage may be denied; the default stands.
        }
        // The document's own language: Japanese as served.
        return /^en\b/i.test(document.documentElement.lang) ? "en" : "ja";
    })();
    document.documentElement.lang = language;
    // The document's own texts are Japanese: in English the captions and
    // units stay hidden until the module's texts replace them.
    document.documentElement.classList.toggle("untranslated", language !== "ja");

    // The menu's language item: remembers the other language and loads the
    // page again in it (the runs on the chart are not kept).
    function switchLanguage() {
        const other = language === "en" ? "ja" : "en";
        try {
            localStorage.setItem(LanguageKey, other);
        } catch (error) {
            // Not remembered; the address below still says it.
        }
        const url = new URL(location.href);
        if (url.searchParams.has("lang"))
            url.searchParams.set("lang", other);
        location.replace(url.href);
    }
    // The folder of this build's files (worker.js beside this file).
    const filesFolder = new URL(".", document.currentScript.src);

    // The page's own texts, in its language: what it says when the module
    // (which holds every other text) could not be loaded or run, and the
    // offer of a new version.
    const PageTexts = {
        ja: {
            filesNotLoaded: "プログラムのファイルを読み込めませんでした。ネットワークにつないでから、もう一度 START を押してください。",
            fileNotLoaded: (name) => "プログラムのファイル " + name + " を読み込めませんでした。ネットワークにつないでから、ページを再読み込みしてください。",
            noWebAssembly: "このブラウザーでは動きません。WebAssembly とその例外処理に対応したブラウザー（Chrome 95、Firefox 100、Safari 15.2 以降）で開いてください。",
            newVersion: "新しい版の準備ができました。",
            reload: "再読み込み",
        },
        en: {
            filesNotLoaded: "The program's files could not be loaded. Connect to the network, then press START again.",
            fileNotLoaded: (name) => "The program's file " + name + " could not be loaded. Connect to the network, then reload the page.",
            noWebAssembly: "This browser cannot run the program. Open the page in a browser with WebAssembly and its exception handling (Chrome 95, Firefox 100, Safari 15.2 or later).",
            newVersion: "A new version is ready.",
            reload: "Reload",
        },
    };
    const pageTexts = /^en\b/i.test(document.documentElement.lang) ? PageTexts.en : PageTexts.ja;
    const inputFields = [1, 2, 3, 4, 5, 6, 7].map((k) => $("Edit" + k));
    const resultFields = [8, 9, 10, 11, 12].map((k) => $("Edit" + k));

    let readyResolve, readyReject;
    const ready = new Promise((resolve, reject) => {
        readyResolve = resolve;
        readyReject = reject;
    });

    let Module = null;
    let chart = null;
    let separator = ".";
    let worker = null;
    let workerReady = null;
    let run = null; // the run in progress: {index, startedAt, mathErrorShown, progressTimer, ...}
    let lastStartMs = null;
    let fitRun = null; // the fit in progress: {progressTimer, ...}
    let lastFit = null;
    let lastPaintMs = null;

    // For the browser tests; harmless for everyone else.
    window.solarcellTest = {
        ready,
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
        // The legend's entries as last painted.
        legendTexts() {
            return chart && chart.legendTexts ? chart.legendTexts : [];
        },
    };

    // --- The window's size -------------------------------------------------

    // The whole window scales down to fit the viewport, keeping its
    // proportions; it is never enlarged, so it keeps the desktop's pixel
    // look on a large screen.
    function fitWindow() {
        const form = $("Form1");
        // A phone's one column (style.css) takes the screen's width as it is;
        // the chart follows the width it gets.
        if (matchMedia(PhoneLayout).matches) {
            form.style.transform = "";
            if (chart)
                chart.setScale(chart.container.getBoundingClientRect().width / SolarcellChart.Width * (window.devicePixelRatio || 1));
            return;
        }
        const width = window.innerWidth, height = window.innerHeight;
        let scale = Math.min(1, (width - 2 * Margin) / WindowWidth, (height - 2 * Margin) / WindowHeight);
        // A viewport too small for the margins gives them up.
        if (scale < 0.5)
            scale = Math.max(0.1, Math.min(width / WindowWidth, height / WindowHeight));
        const left = Math.max(0, Math.floor((width - WindowWidth * scale) / 2));
        const top = Math.max(0, Math.floor((height - WindowHeight * scale) / 2));
        form.style.transform = "translate(" + left + "px, " + top + "px) scale(" + scale + ")";
        if (chart)
            chart.setScale(scale * (window.devicePixelRatio || 1));
    }

    // --- Focus -------------------------------------------------------------

    // A field takes the keyboard with its whole text selected, unless the
    // mouse put the focus there (then the click places the caret).
    let pointerFocus = false;
    for (const field of [...inputFields, ...resultFields]) {
        field.addEventListener("pointerdown", () => { pointerFocus = true; });
        field.addEventListener("focus", () => {
            if (!pointerFocus)
                field.select();
            pointerFocus = false;
        });
    }
    document.addEventListener("pointerup", () => { pointerFocus = false; }, true);

    // Tab follows the browser's own order (the fields, START, the chart, the
    // results) and leaves the page after the last control, unlike the
    // desktop window, which goes round.

    // --- Boxes -------------------------------------------------------------

    // The control that had the keyboard before the first box came up; it
    // takes it back when the last box has closed.
    let windowFocus = null;

    function showModal(dialog, button) {
        const active = document.activeElement;
        if (active && active !== document.body && !active.closest("dialog"))
            windowFocus = active;
        dialog.showModal();
        button.focus();
        offerNewVersion();
    }

    // After a box has closed: the box still up keeps the keyboard, or the
    // window gets it back.
    function modalClosed() {
        offerNewVersion();
        if (progressBox.open) {
            $("CancelButton").focus();
            return;
        }
        if (document.querySelector("dialog[open]"))
            return;
        const focus = windowFocus;
        windowFocus = null;
        if (focus && focus.isConnected)
            focus.focus();
    }

    // Message boxes come one at a time, in the order they were asked for.
    const boxQueue = [];
    let boxOpen = null;

    function showBox(id, text) {
        boxQueue.push({ id, text });
        if (!boxOpen)
            nextBox();
    }

    // Shows the next message box, or a progress box that was due while a
    // message was up; false when there is neither.
    function nextBox() {
        const next = boxQueue.shift();
        if (!next) {
            boxOpen = null;
            if ((run && run.progressDue) || (fitRun && fitRun.progressDue)) {
                showProgress();
                return true;
            }
            return false;
        }
        const box = $(next.id);
        box.querySelector(".message").textContent = next.text;
        boxOpen = box;
        showModal(box, box.querySelector(".ok"));
        return true;
    }

    // The next box comes up in the same task as the last one closes: a
    // dialog's "close" event is queued, and in between the window would show
    // no box while one is still due (Escape closes a box that way).
    function boxClosed(box) {
        if (boxOpen !== box)
            return;
        if (box.open)
            box.close();
        if (!nextBox())
            modalClosed();
    }

    for (const id of ["ErrorBox", "MathErrorBox"]) {
        const box = $(id);
        box.querySelector(".ok").addEventListener("click", () => boxClosed(box));
        // A close event for a box shown again since is stale.
        box.addEventListener("close", () => {
            if (!box.open)
                boxClosed(box);
        });
    }

    // An error's text in the page's language, made of what the error is
    // (its class name, empty for an error from outside the model) and its
    // message.
    function reportError(message, errorClass = "") {
        showBox("ErrorBox", Module.errorBoxTextIn(errorClass, message, language));
    }

    // --- Progress ----------------------------------------------------------

    const progressBox = $("RunProgressBox");

    function showProgress() {
        const current = run || fitRun;
        if (!current)
            return;
        if (boxOpen) {
            current.progressDue = true;
            return;
        }
        current.progressDue = false;
        if (fitRun) {
            // A fit says only that it runs.
            $("ProgressMessage").textContent = measuredTexts.fitting;
            $("VoltageLabel").textContent = "";
            $("PointsLabel").textContent = "";
        } else {
            $("ProgressMessage").textContent = Module.progressMessageText();
            updateProgress();
        }
        if (!progressBox.open)
            showModal(progressBox, $("CancelButton"));
    }

    function updateProgress() {
        if (!run)
            return;
        $("VoltageLabel").textContent = isFinite(run.voltage) ? Module.progressVoltageTextIn(run.voltage, separator, language) : "";
        $("PointsLabel").textContent = Module.progressPointsTextIn(run.points, language);
    }

    function closeProgress() {
        if (!progressBox.open)
            return;
        progressBox.close();
        modalClosed();
    }

    const cancelEither = () => (fitRun ? cancelFit() : cancelRun());
    $("CancelButton").addEventListener("click", cancelEither);
    // Escape in the box is Cancel.
    progressBox.addEventListener("cancel", (event) => {
        event.preventDefault();
        cancelEither();
    });

    // --- The worker and the run ----------------------------------------------

    // A worker whose script or module could not be loaded (the server gone,
    // no offline copy) ends at once; the next START starts another. A run
    // that waited for it ends with one box, so START never loops.
    function startWorker() {
        const current = new Worker(new URL("worker.js", filesFolder));
        worker = current;
        let loaded = false;
        workerReady = new Promise((resolve) => {
            current.addEventListener("message", function first(event) {
                if (event.data && (event.data.type === "ready" || event.data.type === "failed")) {
                    current.removeEventListener("message", first);
                    resolve();
                }
            });
            current.addEventListener("error", () => resolve());
        });
        current.addEventListener("message", (event) => {
            // A terminated worker's late messages belong to no run.
            if (current !== worker)
                return;
            if (event.data && event.data.type === "ready")
                loaded = true;
            if (event.data && event.data.type === "failed")
                workerFailed(null);
            else
                workerMessage(event.data);
        });
        current.addEventListener("error", (event) => {
            if (current !== worker)
                return;
            event.preventDefault();
            // Before "ready" the script or the module could not be loaded.
            workerFailed(loaded ? event.message || "worker" : null);
        });
    }

    // `message`: the worker's error, or null when its files could not be loaded.
    function workerFailed(message) {
        worker.terminate();
        worker = null;
        if (fitRun) {
            finishFit(null);
            if (message === null)
                showBox("ErrorBox", pageTexts.filesNotLoaded);
            else
                reportError(message);
            return;
        }
        if (!run)
            return;
        finishRun(null);
        if (message === null) {
            announce(pageTexts.filesNotLoaded);
            showBox("ErrorBox", pageTexts.filesNotLoaded);
        } else {
            announce(Module.runFailedAnnouncement("", message, language));
            reportError(message);
        }
    }

    function start() {
        // One run at a time; while it runs its boxes hold the window.
        if (run || fitRun || !Module)
            return;
        if (!worker)
            startWorker();
        const startedAt = performance.now();
        const texts = inputFields.map((field) => field.value);
        run = {
            texts,
            startedAt,
            index: null,
            voltage: NaN,
            points: 0,
            mathErrorShown: false,
            progressDue: false,
            progressTimer: setTimeout(showProgress, Module.progressShowAfterMs()),
        };
        worker.postMessage({ type: "run", texts, separator });
        offerNewVersion();
    }

    function workerMessage(message) {
        if (message && message.type === "fitResult") {
            if (fitRun)
                finishFit(message.result);
            return;
        }
        if (!run || !message)
            return;
        switch (message.type) {
        case "started":
            // The texts were read; the run is recorded with its first points,
            // so a run that fails at its first voltage leaves no empty record
            // (no legend entry, no block in the saved data).
            break;
        case "points":
            // A long run shows its curve growing (the desktop draws it once
            // the run has ended).
            if (run.index === null)
                run.index = chart.beginRun(run.texts);
            run.points += message.flat.length / 2;
            if (message.flat.length > 0)
                run.voltage = message.flat[message.flat.length - 2];
            chart.addPoints(run.index, message.flat);
            break;
        case "progress":
            run.voltage = message.voltage;
            run.points = message.points;
            if (progressBox.open)
                updateProgress();
            break;
        case "mathError":
            // One box per run; the run goes on behind it in the worker.
            if (!run.mathErrorShown) {
                run.mathErrorShown = true;
                showBox("MathErrorBox", Module.mathErrorBoxText(message.text));
            }
            break;
        case "result":
            finishRun(message.result);
            break;
        }
    }

    // --- Announcements ------------------------------------------------------

    // A screen reader hears how each run ended, once: the live region is
    // emptied first, so the same figures twice are announced twice.
    let announceTimer = null;
    function announce(text) {
        const region = $("RunStatus");
        clearTimeout(announceTimer);
        region.textContent = "";
        announceTimer = setTimeout(() => { region.textContent = text; }, 50);
    }

    function finishRun(result) {
        const finished = run;
        clearTimeout(finished.progressTimer);
        closeProgress();
        run = null;
        offerNewVersion();
        if (!result)
            return;
        if (result.ok)
            announce(Module.runFiguresAnnouncement(result.figureTexts, language));
        else
            announce(Module.runFailedAnnouncement(result.errorClass || "", result.message, language));
        if (result.ok) {
            if (finished.index === null)
                finished.index = chart.beginRun(finished.texts);
            chart.completeRun(finished.index, result.figures);
            // All five at once: the texts were made before the first is written.
            result.figureTexts.forEach((text, k) => { resultFields[k].value = text; });
            lastStartMs = performance.now() - finished.startedAt;
            lastPaintMs = null;
            requestAnimationFrame(() => { lastPaintMs = performance.now() - finished.startedAt; });
        } else {
            if (finished.index !== null)
                chart.failRun(finished.index, result.errorClass, result.message);
            reportError(result.message, result.errorClass);
        }
    }

    // Ends the run quietly: its points so far stay, the result fields keep
    // their texts, and a fresh worker takes the next run.
    function cancelRun() {
        if (!run)
            return;
        if (worker)
            worker.terminate();
        finishRun(null);
        announce(Module.runCancelledAnnouncement(language));
        startWorker();
    }

    $("Button1").addEventListener("click", start);

    // --- The measured curve and the fit ----------------------------------------

    let measuredTexts = null;
    let fieldUnits = []; // the input fields' unit labels, in the page's language
    // The parameters held in the fit (fit order Jph, J0, Rsh, Rs, n), kept
    // while the page is open.
    const holds = [false, false, false, false, false];
    const FitFields = [0, 2, 3, 4, 5]; // the input field of each fit parameter

    // The captions of the menu items and the dialogs, in the page's language.
    function applyMeasuredTexts() {
        const t = measuredTexts = Module.measuredTexts(language);
        const set = (id, text) => { $(id).textContent = text; };
        set("OpenMeasuredAction", t.openMeasured);
        set("FitAction", t.fit);
        set("CloseMeasuredAction", t.closeMeasured);
        set("ShowAllAction", t.showAll);
        set("MeasuredReadingCaption", t.readingCaption);
        set("MeasuredReadingNote", t.readingNote);
        set("MeasuredPreviewCaption", t.firstRows);
        for (const [id, key] of [["MeasuredVoltageColumn", "voltageColumn"], ["MeasuredCurrentColumn", "currentColumn"],
            ["MeasuredVoltageUnit", "voltageUnit"], ["MeasuredCurrentUnit", "currentUnit"], ["MeasuredConvention", "convention"]])
            document.querySelector(`label[for="${id}"]`).textContent = t[key];
        document.querySelector('label[for="MeasuredBlock"]').textContent = Module.blockTexts(language).caption;
        $("MeasuredConvention").options[0].textContent = t.load;
        $("MeasuredConvention").options[1].textContent = t.generator;
        set("MeasuredOK", t.ok);
        set("MeasuredCancel", t.cancel);
        set("FitOK", t.ok);
        set("FitHoldCaption", t.holdCaption);
        set("FitHoldNote", t.holdNote);
        set("FitCancel", t.cancel);
        set("FitResultCaption", t.resultCaption);
        set("FitResultCopy", t.copy);
        set("FitResultClose", t.close);
        $("ResidualPlot").setAttribute("aria-label", t.residuals);
    }

    // A dialog of this part: shown modal, closed by its buttons or Escape.
    function closeDialog(dialog) {
        if (dialog.open)
            dialog.close();
        modalClosed();
    }

    // The file chosen or dropped: its bytes go to the reader in the module.
    let pendingFile = null; // {name, bytes, reading} while the reading dialog is up
    let measuredFile = null; // the measured curve's {name, bytes, options}: the worker reads it again to fit

    function openMeasuredFile(file) {
        if (!Module || run || fitRun)
            return;
        // Past the size the reader takes: its own error, nothing loaded.
        if (file.size > 64 * 1024 * 1024) {
            reportError(Module.tooLargeText(file.name, file.size, language));
            return;
        }
        file.arrayBuffer().then((buffer) => readMeasured(file.name, new Uint8Array(buffer), null), (error) => {
            reportError(String(error && error.message || error));
        });
    }

    // options: null for the reader's own choices, else those the user confirmed.
    function readMeasured(name, bytes, options) {
        const result = chart.data.readMeasured(bytes, name, options, inputFields[1].value, separator, language);
        if (!result.ok) {
            // Nothing on the chart changes.
            reportError(result.message);
            return;
        }
        const assumed = Array.from(result.reading.assumed);
        if (options === null && assumed.length > 0) {
            showReading(name, bytes, result, assumed);
            return;
        }
        measuredFile = { name, bytes, options };
        const r = chart.ranges();
        // A curve beyond the fixed axes (a large cell) is shown whole.
        const outside = chart.data.acceptMeasured(r.xMin, r.xMax, r.yMin, r.yMax);
        chart.changed();
        if (outside)
            showAll();
    }

    function showReading(name, bytes, result, assumed) {
        pendingFile = { name, bytes, reading: result.reading };
        const reading = result.reading;
        $("MeasuredFileName").textContent = name;
        const rows = [...Array.from(reading.headerLines), ...Array.from(result.preview)];
        $("MeasuredPreview").textContent = rows.join("\n");
        $("MeasuredVoltageColumn").value = reading.voltageColumn;
        $("MeasuredCurrentColumn").value = reading.currentColumn;
        // Every unit the reader takes, from the reader's own lists.
        const units = Module.knownUnits();
        for (const [id, list] of [["MeasuredVoltageUnit", units.voltage], ["MeasuredCurrentUnit", units.current]])
            $(id).replaceChildren(...Array.from(list, (u) => new Option(u, u)));
        $("MeasuredVoltageUnit").value = reading.voltageUnit;
        $("MeasuredCurrentUnit").value = reading.currentUnit;
        // The file's blocks, when it has more than one, to pick the one read.
        const blockTexts = Module.blockTexts(language);
        const blocks = Array.from(reading.blocks);
        const several = reading.blockCount > 1;
        $("MeasuredBlock").hidden = !several;
        const blockLabel = document.querySelector('label[for="MeasuredBlock"]');
        blockLabel.hidden = !several;
        blockLabel.textContent = blockTexts.caption;
        $("MeasuredBlock").replaceChildren(...blocks.map((b, k) => new Option(blockTexts.item.replace("%1", k + 1)
            .replace("%2", b.firstLine).replace("%3", b.lastLine).replace("%4", b.points)
            .replace("%5", blockTexts[b.direction]), String(k + 1))));
        if (several)
            $("MeasuredBlock").value = String(reading.blockIndex);
        $("MeasuredConvention").value = reading.convention;
        const marks = { columns: ["MeasuredVoltageColumn", "MeasuredCurrentColumn"], "voltage-unit": ["MeasuredVoltageUnit"],
            "current-unit": ["MeasuredCurrentUnit"], convention: ["MeasuredConvention"], block: ["MeasuredBlock"] };
        for (const ids of Object.values(marks))
            for (const id of ids) {
                const label = document.querySelector(`label[for="${id}"]`);
                label.classList.remove("assumed");
                label.textContent = label.textContent.replace(measuredTexts.assumed, "");
            }
        for (const key of assumed)
            for (const id of marks[key] || []) {
                const label = document.querySelector(`label[for="${id}"]`);
                label.classList.add("assumed");
                label.textContent += measuredTexts.assumed;
            }
        showModal($("MeasuredReading"), $("MeasuredOK"));
    }

    $("MeasuredOK").addEventListener("click", () => {
        const pending = pendingFile;
        pendingFile = null;
        closeDialog($("MeasuredReading"));
        if (!pending)
            return;
        // The confirmed choices are the reader's options: nothing left to assume.
        readMeasured(pending.name, pending.bytes, {
            voltageColumn: Number($("MeasuredVoltageColumn").value),
            currentColumn: Number($("MeasuredCurrentColumn").value),
            voltageUnit: $("MeasuredVoltageUnit").value,
            currentUnit: $("MeasuredCurrentUnit").value,
            convention: $("MeasuredConvention").value,
            delimiter: pending.reading.delimiter,
            decimalComma: pending.reading.decimalComma,
            block: $("MeasuredBlock").hidden ? null : Number($("MeasuredBlock").value),
        });
    });
    $("MeasuredCancel").addEventListener("click", () => {
        pendingFile = null;
        closeDialog($("MeasuredReading"));
    });
    $("MeasuredReading").addEventListener("close", () => {
        pendingFile = null;
        modalClosed();
    });

    const fileInput = $("MeasuredFile");
    fileInput.addEventListener("change", () => {
        const file = fileInput.files && fileInput.files[0];
        if (file)
            openMeasuredFile(file);
        fileInput.value = "";
    });

    // A file dropped on the chart is opened the same way.
    const chartElement = $("Chart1");
    chartElement.addEventListener("dragover", (event) => {
        if (!event.dataTransfer || !Array.from(event.dataTransfer.types).includes("Files"))
            return;
        event.preventDefault();
        event.dataTransfer.dropEffect = "copy";
        chartElement.classList.add("drop-target");
    });
    chartElement.addEventListener("dragleave", () => chartElement.classList.remove("drop-target"));
    chartElement.addEventListener("drop", (event) => {
        chartElement.classList.remove("drop-target");
        const file = event.dataTransfer && event.dataTransfer.files[0];
        if (!file)
            return;
        event.preventDefault();
        openMeasuredFile(file);
    });
    // A file dropped elsewhere must not replace the page.
    window.addEventListener("dragover", (event) => event.preventDefault());
    window.addEventListener("drop", (event) => event.preventDefault());

    function showAll() {
        const ranges = chart.data.showAllRanges(chart.power ? chart.rightAxisScale() : 0);
        if (ranges)
            chart.showRanges(ranges);
    }

    // The hold dialog: one check box per fitted parameter, with its field's text.
    function askFit() {
        if (!Module || run || fitRun || !chart.data.hasMeasured())
            return;
        const list = $("FitHoldList");
        list.textContent = "";
        measuredTexts.fitFields.forEach((title, j) => {
            const label = document.createElement("label");
            const box = document.createElement("input");
            box.type = "checkbox";
            box.id = "FitHold" + j;
            box.checked = holds[j];
            const unit = fieldUnits[FitFields[j]];
            label.append(box, " " + measuredTexts.held + ": " + title + " = " + inputFields[FitFields[j]].value +
                (unit ? " " + unit : ""));
            list.append(label);
        });
        showModal($("FitHold"), $("FitOK"));
    }

    $("FitOK").addEventListener("click", () => {
        for (let j = 0; j < holds.length; ++j)
            holds[j] = $("FitHold" + j).checked;
        closeDialog($("FitHold"));
        startFit();
    });
    $("FitCancel").addEventListener("click", () => closeDialog($("FitHold")));
    $("FitHold").addEventListener("close", () => modalClosed());

    function startFit() {
        if (!Module || run || fitRun || !chart.data.hasMeasured())
            return;
        if (!worker)
            startWorker();
        fitRun = {
            progressDue: false,
            progressTimer: setTimeout(showProgress, Module.progressShowAfterMs()),
        };
        worker.postMessage({
            type: "fit",
            bytes: measuredFile.bytes,
            name: measuredFile.name,
            options: measuredFile.options,
            texts: inputFields.map((field) => field.value),
            held: holds.slice(),
            separator,
            language: language,
        });
        offerNewVersion();
    }

    function finishFit(result) {
        const finished = fitRun;
        clearTimeout(finished.progressTimer);
        fitRun = null;
        closeProgress();
        offerNewVersion();
        if (!result)
            return;
        if (!result.ok) {
            // The fields keep their texts.
            reportError(result.message);
            return;
        }
        lastFit = result;
        for (const field of FitFields)
            inputFields[field].value = result.fieldTexts[field];
        chart.setFitted(inputFields.map((field) => field.value), result.measuredBlock);
        showFitResult(result);
    }

    // Cancel changes nothing: the worker is ended and a fresh one started.
    function cancelFit() {
        if (!fitRun)
            return;
        if (worker)
            worker.terminate();
        finishFit(null);
        startWorker();
    }

    // The result window's text as the module wrote it: what Copy copies.
    let fitResultText = "";
    const ResidualPlotSize = { width: 480, height: 180 };

    function showFitResult(result) {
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

    // Residual against voltage: the chart's voltage range along the bottom,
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
        const r = chart.ranges();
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
        ctx.strokeStyle = "#555555";
        ctx.beginPath();
        result.residualX.forEach((v, k) => {
            ctx.moveTo(x(v) + 2.5, y(result.residualY[k]));
            ctx.arc(x(v), y(result.residualY[k]), 2.5, 0, 2 * Math.PI);
        });
        ctx.stroke();
        ctx.restore();
    }

    $("FitResultClose").addEventListener("click", () => closeDialog($("FitResult")));
    $("FitResult").addEventListener("close", () => modalClosed());
    $("FitResultCopy").addEventListener("click", () => {
        const text = fitResultText;
        if (navigator.clipboard && navigator.clipboard.writeText)
            navigator.clipboard.writeText(text).catch((error) => reportError(String(error && error.message || error)));
    });

    // --- Start-up ------------------------------------------------------------

    function decimalMark() {
        try {
            const part = new Intl.NumberFormat(navigator.language).formatToParts(1.5).find((p) => p.type === "decimal");
            return part ? part.value : ".";
        } catch (error) {
            return ".";
        }
    }

    function loadFonts() {
        if (!document.fonts || !document.fonts.load)
            return Promise.resolve();
        const faces = ["16px SolarcellMincho", "12px SolarcellMincho", "12px SolarcellGothic"];
        return Promise.all(faces.map((face) => document.fonts.load(face, "太陽電池0").catch(() => null)));
    }

    // An engine that compiles a function with a try block: the module's C++
    // exceptions are WebAssembly exceptions.
    function webAssemblyWithExceptions() {
        try {
            return WebAssembly.validate(new Uint8Array([
                0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // header
                0x01, 0x04, 0x01, 0x60, 0x00, 0x00, // type () -> ()
                0x03, 0x02, 0x01, 0x00, // one function of that type
                0x0a, 0x07, 0x01, 0x05, 0x00, 0x06, 0x40, 0x0b, 0x0b, // its body: try end
            ]));
        } catch (error) {
            return false;
        }
    }

    // The module did not load: the window says what is missing, since START
    // can do nothing.
    function showLoadError() {
        let text;
        if (typeof WebAssembly !== "object" || !webAssemblyWithExceptions())
            text = pageTexts.noWebAssembly;
        else
            text = pageTexts.fileNotLoaded(typeof createSolarcellModule === "function" ? "solarcell.wasm" : "solarcell.js");
        $("LoadError").textContent = text;
        $("LoadError").hidden = false;
    }

    // --- A new version -----------------------------------------------------

    // offline.js says when the worker of a newer build waits. The offer
    // shows only while nothing runs and no box is up, and reloads only when
    // pressed: a reload would lose the runs on the chart.
    let newVersionReady = Boolean(window.solarcellNewVersion);
    window.addEventListener("solarcell-newversion", () => {
        newVersionReady = true;
        offerNewVersion();
    });
    $("NewVersionText").textContent = pageTexts.newVersion;
    $("NewVersionReload").textContent = pageTexts.reload;
    $("NewVersionReload").addEventListener("click", () => location.reload());

    function offerNewVersion() {
        const idle = Module && !run && !fitRun && boxOpen === null && boxQueue.length === 0 && !document.querySelector("dialog[open]");
        $("NewVersion").hidden = !(newVersionReady && idle);
    }

    // Writes the fixed texts of the page in its language: captions (in
    // English short forms, named in full by their title and aria-label),
    // units, the fields' names, the chart's name, the menu and the progress
    // box.
    function applyTexts(texts) {
        const english = language === "en";
        const fields = [
            [texts.parameters, [1, 2, 3, 4, 5, 6, 7], ["Label1", "Label7", "Label8", "Label9", "Label10", null, "Label11"], inputFields],
            [texts.figures, [8, 11, 12, 13, 14], ["Label2", "Label3", "Label4", null, "Label5"], resultFields],
        ];
        for (const [group, panels, units, edits] of fields) {
            panels.forEach((panel, k) => {
                const caption = $("Panel" + panel);
                caption.textContent = group.captions[k];
                if (english) {
                    caption.title = group.names[k];
                    caption.setAttribute("aria-label", group.names[k]);
                } else {
                    caption.removeAttribute("title");
                    caption.removeAttribute("aria-label");
                }
                if (units[k])
                    $(units[k]).textContent = group.units[k];
                edits[k].setAttribute("aria-label", group.names[k]);
                if (english)
                    edits[k].title = group.names[k];
                else
                    edits[k].removeAttribute("title");
            });
        }
        $("Chart1").setAttribute("aria-label", texts.chartTitle);
        $("ChartMenu").setAttribute("aria-label", texts.chartMenu);
        for (const id of ["ClearChartAction", "CompareRunsAction", "ShowPowerAction", "CopyImageAction",
            "SaveImageAction", "SaveDataAction", "LanguageAction"])
            $(id).textContent = texts[id];
        $("ProgressMessage").textContent = texts.progressMessage;
        $("CancelButton").textContent = texts.cancel;
        document.documentElement.classList.remove("untranslated");
    }

    async function main() {
        fitWindow();
        window.addEventListener("resize", fitWindow);
        startWorker();
        let module;
        try {
            if (typeof createSolarcellModule !== "function")
                throw new Error("solarcell.js was not loaded");
            [module] = await Promise.all([createSolarcellModule(), loadFonts()]);
        } catch (error) {
            showLoadError();
            throw error;
        }
        Module = module;
        separator = Module.decimalSeparatorFromLocaleText(decimalMark());
        inputFields.forEach((field, k) => { field.value = Module.defaultEnteredText(k, separator); });
        resultFields.forEach((field) => { field.value = ""; });
        const texts = Module.messages(language);
        applyTexts(texts);
        fieldUnits = Array.from(texts.parameters.units);
        $("PageHeading").textContent = Module.pageHeadingText(language);

        applyMeasuredTexts();
        chart = new SolarcellChart.CharacteristicChart(Module, $("Chart1"), {
            separator,
            language,
            texts,
            switchLanguage,
            isBusy: () => run !== null || fitRun !== null,
            reportError,
            measuredTexts: () => measuredTexts,
            openMeasured: () => fileInput.click(),
            fit: askFit,
            showAll,
        });
        fitWindow();
        // A device pixel ratio change (another screen, the browser's zoom)
        // needs a new backing store.
        const watchRatio = () => {
            matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)")
                .addEventListener("change", () => { fitWindow(); watchRatio(); }, { once: true });
        };
        watchRatio();

        inputFields[0].focus();
        inputFields[0].select();
        await workerReady;
        await new Promise((resolve) => requestAnimationFrame(resolve));
        offerNewVersion();
        readyResolve();
    }

    main().catch((error) => {
        readyReject(error);
        throw error;
    });
})();
