// Service worker: keeps every file of the site in a cache on install and
// answers from it first, so that the page opens and runs offline after one
// visit. scripts/web.sh writes the two constants below when it builds the
// site: the list of files and a hash of their contents, so that any new
// build is a new worker with a cache of its own, which replaces the old one.
"use strict";

const SITE_VERSION = "unbuilt";
const SITE_FILES = [];

const CACHE_PREFIX = "solarcell-";
const CACHE_NAME = CACHE_PREFIX + SITE_VERSION;

self.addEventListener("install", (event) => {
  event.waitUntil(
    (async () => {
      const cache = await caches.open(CACHE_NAME);
      // Checked with the server (a 304 costs nothing when the page has just
      // loaded the same file): the files must be those of this build.
      await cache.addAll(["./", ...SITE_FILES].map((file) => new Request(file, { cache: "no-cache" })));
      // A new build takes over at once; pages already open keep what they
      // have loaded.
      await self.skipWaiting();
    })(),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) {
        if (name.startsWith(CACHE_PREFIX) && name !== CACHE_NAME) await caches.delete(name);
      }
      await self.clients.claim();
    })(),
  );
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    (async () => {
      const cache = await caches.open(CACHE_NAME);
      // A navigation may carry a query; the page is the same.
      const cached = await cache.match(request, { ignoreSearch: request.mode === "navigate" });
      return cached || fetch(request);
    })(),
  );
});
