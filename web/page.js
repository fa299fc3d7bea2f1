"use strict";
// The page's window: the twelve fields, the START button, the chart, the
// message boxes and the progress box. The sweep runs in worker.js; this
// thread only shows what the worker reports.

(function () {
    const WindowWidth = 886; // [px] outside, frame and title bar included
    const WindowHeight = 520;
    const Margin = 8; // [px] kept free around the window when the viewport allows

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
    const tabStops = [...inputFields, $("Button1"), ...resultFields];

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
    };

    // --- The window's size -------------------------------------------------

    // The whole window scales down to fit the viewport, keeping its
    // proportions; it is never enlarged, so it keeps the desktop's pixel
    // look on a large screen.
    function fitWindow() {
        const form = $("Form1");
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

    // Tab and Shift+Tab go round the window's tab stops.
    document.addEventListener("keydown", (event) => {
        if (event.key !== "Tab" || event.altKey || event.ctrlKey || event.metaKey)
            return;
        if (document.querySelector("dialog[open]") || !$("ChartMenu").hidden)
            return;
        const at = tabStops.indexOf(document.activeElement);
        if (event.shiftKey && (at === 0 || at < 0)) {
            event.preventDefault();
            tabStops[tabStops.length - 1].focus();
        } else if (!event.shiftKey && (at === tabStops.length - 1 || at < 0)) {
            event.preventDefault();
            tabStops[0].focus();
        }
    });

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
            if (run && run.progressDue) {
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
        if (!run)
            return;
        if (boxOpen) {
            run.progressDue = true;
            return;
        }
        run.progressDue = false;
        updateProgress();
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

    $("CancelButton").addEventListener("click", cancelRun);
    // Escape in the box is Cancel.
    progressBox.addEventListener("cancel", (event) => {
        event.preventDefault();
        cancelRun();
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
        if (!run)
            return;
        finishRun(null);
        if (message === null)
            showBox("ErrorBox", pageTexts.filesNotLoaded);
        else
            reportError(message);
    }

    function start() {
        // One run at a time; while it runs its boxes hold the window.
        if (run || !Module)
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

    function finishRun(result) {
        const finished = run;
        clearTimeout(finished.progressTimer);
        closeProgress();
        run = null;
        offerNewVersion();
        if (!result)
            return;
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
        startWorker();
    }

    $("Button1").addEventListener("click", start);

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
        const idle = Module && !run && boxOpen === null && boxQueue.length === 0 && !document.querySelector("dialog[open]");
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

        chart = new SolarcellChart.CharacteristicChart(Module, $("Chart1"), {
            separator,
            language,
            texts,
            switchLanguage,
            isBusy: () => run !== null,
            reportError,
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
