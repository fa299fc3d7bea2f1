// What the window says when the module cannot be loaded or run: a file
// missing (the network gone before the first visit was whole) or a browser
// without WebAssembly's exception handling. START can do nothing then.
import { $, pageTexts } from "./page-context.js";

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

// The module did not load: the window says what is missing.
export function showLoadError() {
    let text;
    if (typeof WebAssembly !== "object" || !webAssemblyWithExceptions())
        text = pageTexts.noWebAssembly;
    else
        text = pageTexts.fileNotLoaded(typeof createSolarcellModule === "function" ? "solarcell.wasm" : "solarcell.js");
    $("LoadError").textContent = text;
    $("LoadError").hidden = false;
}
