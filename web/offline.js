// Registers the service worker (sw.js) that keeps the site's files, so that
// after one visit the page opens and runs without a network. Only where the
// browser allows one (https or localhost), and after the page has loaded, so
// that its caching never slows the first START.
//
// When a worker of another build has installed and waits, it tells the page
// (the event "solarcell-newversion" on window, and window.solarcellNewVersion),
// which offers a reload when nothing is running; it never reloads by itself.
"use strict";

(function () {
    // This file lies in the folder of its build, named by the build's hash.
    const version = new URL(".", document.currentScript.src).pathname.split("/").filter(Boolean).pop();

    if (!("serviceWorker" in navigator && window.isSecureContext))
        return;

    // The build a worker brings, or null if it does not say within a second.
    function versionOf(serviceWorker) {
        return new Promise((resolve) => {
            const channel = new MessageChannel();
            const timer = setTimeout(() => resolve(null), 1000);
            channel.port1.onmessage = (event) => {
                clearTimeout(timer);
                resolve(event.data);
            };
            serviceWorker.postMessage({ type: "version" }, [channel.port2]);
        });
    }

    async function lookAt(serviceWorker) {
        if (!serviceWorker || window.solarcellNewVersion)
            return;
        const other = await versionOf(serviceWorker);
        if (other && other !== version && !window.solarcellNewVersion) {
            window.solarcellNewVersion = other;
            window.dispatchEvent(new CustomEvent("solarcell-newversion"));
        }
    }

    window.addEventListener("load", async () => {
        let registration;
        try {
            registration = await navigator.serviceWorker.register("sw.js", { scope: "./" });
        } catch (error) {
            // The page works without it, only not offline.
            console.warn("solarcell: no offline copy:", error);
            return;
        }
        // Installed while another worker serves: it waits.
        const watch = (installing) => {
            if (installing) {
                installing.addEventListener("statechange", () => {
                    if (installing.state === "installed" && registration.active)
                        lookAt(installing);
                });
            }
        };
        lookAt(registration.waiting);
        watch(registration.installing);
        registration.addEventListener("updatefound", () => watch(registration.installing));
        // A page left open for days asks the server again when it is looked at.
        document.addEventListener("visibilitychange", () => {
            if (document.visibilityState === "visible")
                registration.update().catch(() => {});
        });
    });
})();
