// What every part of the page shares: its language and its own few texts,
// the folder of this build's files, the twelve fields, and what start-up
// makes once (the module, the chart, the decimal separator, the fields'
// units). Those are set here only, through started() and chartMade().

export const $ = (id) => document.getElementById(id);

// The page's language: ?lang=en or ?lang=ja wins, then the choice last
// made in the chart's menu, then the document's own (Japanese). The html
// element's lang follows it, and every text is written in it.
const LanguageKey = "solarcell.language";
export const language = (() => {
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
export function switchLanguage() {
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
export const filesFolder = new URL(".", import.meta.url);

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
export const pageTexts = /^en\b/i.test(document.documentElement.lang) ? PageTexts.en : PageTexts.ja;
export const inputFields = [1, 2, 3, 4, 5, 6, 7].map((k) => $("Edit" + k));
export const resultFields = [8, 9, 10, 11, 12].map((k) => $("Edit" + k));

export let Module = null;
export let chart = null;
export let separator = ".";
export let fieldUnits = []; // the input fields' unit labels, in the page's language

// The module has loaded: its separator and the fields' units.
export function started(module, decimalSeparator, units) {
    Module = module;
    separator = decimalSeparator;
    fieldUnits = units;
}

export function chartMade(made) {
    chart = made;
}
