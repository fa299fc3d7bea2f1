// The chart's exports: the picture as PNG (copied or saved, without a zoom
// rectangle in progress) and the runs' data as CSV (the module writes it).
import { Height, Width } from "./chart-axes.js";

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

// The chart's methods of this part (CharacteristicChart in chart.js).
export const ChartExport = {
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
    },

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
    },

    saveImage() {
        return this.imageBlob().then((blob) => download(blob, "solarcell.png"), (error) => {
            this.options.reportError(this.texts.saveImageFailed + (error && error.message || error));
        });
    },

    saveData() {
        const blob = new Blob([this.data.csvBytes()], { type: "text/csv;charset=utf-8" });
        download(blob, "solarcell.csv");
    },
};
