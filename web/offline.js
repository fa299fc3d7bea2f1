// Registers the service worker (sw.js) that keeps the site's files, so that
// after one visit the page opens and runs without a network. Only where the
// browser allows one (https or localhost), and after the page has loaded, so
// that its caching never slows the first START.
"use strict";

if ("serviceWorker" in navigator && window.isSecureContext) {
  window.addEventListener("load", () => {
    navigator.serviceWorker.register("sw.js", { scope: "./" }).catch((error) => {
      // The page works without it, only not offline.
      console.warn("solarcell: no offline copy:", error);
    });
  });
}
