// The page's start-up: the window's size, the module and the fonts loaded
// beside the first worker, the fixed texts written in the page's language,
// the chart made, and the keyboard in the first field. Every other part of
// the page is a module of its own, imported here.
import { $, Module, chart, chartMade, inputFields, language, resultFields, separator, started, switchLanguage } from "./page-context.js";
import { reportError } from "./boxes.js";
import { run, startWorker, workerReady } from "./runs.js";
import { applyMeasuredTexts, askFit, closeDialog, fileInput, fitRun, measuredTexts, showAll } from "./measured.js";
import "./fit-result.js";
import { applyBatchTexts } from "./batch.js";
import { offerNewVersion } from "./update-bar.js";
import { showLoadError } from "./load-error.js";
import { pageFailed, pageReady } from "./test-hook.js";
import { CharacteristicChart, Width as ChartWidth } from "./chart.js";

const WindowWidth = 886; // [px] outside, frame and title bar included
const WindowHeight = 520;
const Margin = 8; // [px] kept free around the window when the viewport allows
// A phone upright, or on its side (a landscape phone is low, not narrow:
// less than 500 px high, with a finger for its pointer, so a short desktop
// window keeps the scaled window); as style.css has it.
const PhoneLayout = "(max-width: 599.98px), (max-height: 499.98px) and (pointer: coarse)";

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
            chart.setScale(chart.canvas.getBoundingClientRect().width / ChartWidth * (window.devicePixelRatio || 1));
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
    const texts = module.messages(language);
    started(module, module.decimalSeparatorFromLocaleText(decimalMark()), Array.from(texts.parameters.units));
    inputFields.forEach((field, k) => { field.value = Module.defaultEnteredText(k, separator); });
    resultFields.forEach((field) => { field.value = ""; });
    applyTexts(texts);
    $("PageHeading").textContent = Module.pageHeadingText(language);

    applyMeasuredTexts();
    applyBatchTexts();
    chartMade(new CharacteristicChart(Module, $("Chart1"), {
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
    }));
    fitWindow();
    // Ctrl+O (⌘O on a Mac) opens measured data from anywhere on the page, as
    // the menu's item does, in place of the browser's own "open file"; from
    // the result window too, which it closes. Not while another box or the
    // menu holds the keyboard, nor during a run or a fit.
    document.addEventListener("keydown", (event) => {
        if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey || (event.key || "").toLowerCase() !== "o")
            return;
        event.preventDefault();
        // The batch table is no box: it stays open beside the new file.
        const open = Array.from(document.querySelectorAll("dialog[open]")).filter((dialog) => dialog.id !== "BatchTable");
        if (open.some((dialog) => dialog.id !== "FitResult") || chart.menu.isOpen() || run !== null || fitRun !== null)
            return;
        if (open.length > 0)
            closeDialog(open[0]);
        fileInput.click();
    });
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
    pageReady();
}

main().catch((error) => {
    pageFailed(error);
    throw error;
});
