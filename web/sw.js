// Service worker: keeps every file of one build in a cache of its own, so
// that the page opens and runs offline after one visit. scripts/web.sh writes
// the two constants below when it builds the site: the build's hash and its
// files, which lie in a folder named by the hash (only index.html and this
// file do not), so that a page only ever asks for its own build's files.
//
// A new build's worker installs its cache beside the old one and waits: it
// takes over only when no page of the old worker is open any more, and the
// old cache goes then. An open page is never switched under a running
// student; the page offers a reload instead.
"use strict";

const SITE_VERSION = "unbuilt";
const SITE_FILES = [];

// Two builds under two paths of one server keep their own copies: the scope
// is part of the name (a space cannot occur in a URL).
const CACHE_PREFIX = "solarcell " + self.registration.scope + " ";
const CACHE_NAME = CACHE_PREFIX + SITE_VERSION;

// [ms] A navigation waits this long for the network before the offline copy
// answers; offline it answers at once.
const NAVIGATION_TIMEOUT = 4000;

self.addEventListener("install", (event) => {
  event.waitUntil(
    (async () => {
      const cache = await caches.open(CACHE_NAME);
      // Checked with the server (a 304 costs nothing when the page has just
      // loaded the same file): the files must be those of this build.
      await cache.addAll(["./", ...SITE_FILES].map((file) => new Request(file, { cache: "no-cache" })));
    })(),
  );
});

self.addEventListener("activate", (event) => {
  // No page of an older worker is open now: their copies go.
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) {
        if (name.startsWith(CACHE_PREFIX) && name !== CACHE_NAME) await caches.delete(name);
      }
    })(),
  );
});

// The page asks which build a waiting worker brings.
self.addEventListener("message", (event) => {
  if (event.data && event.data.type === "version" && event.ports[0]) event.ports[0].postMessage(SITE_VERSION);
});

// The network, or after the timeout the offline copy; offline the copy at
// once. Whatever the server answers is taken, an error page included, so
// that another site later served at this address is never hidden by ours.
async function navigation(request) {
  const cached = caches.open(CACHE_NAME).then((cache) => cache.match(request, { ignoreSearch: true }));
  const network = fetch(request);
  // Answered by the copy, the network's late failure is no one's concern.
  network.catch(() => {});
  let timer;
  const late = new Promise((resolve) => {
    timer = setTimeout(resolve, NAVIGATION_TIMEOUT);
  });
  try {
    const first = await Promise.race([network, late]);
    if (first) return first;
    return (await cached) || (await network);
  } catch (error) {
    const copy = await cached;
    if (copy) return copy;
    throw error;
  } finally {
    clearTimeout(timer);
  }
}

// A file's address names its build, so any copy of this scope that holds it
// holds the right one: a page of a newer build, opened while this worker
// still serves, finds its files in the waiting worker's cache when offline.
async function file(request) {
  const own = await (await caches.open(CACHE_NAME)).match(request);
  if (own) return own;
  for (const name of await caches.keys()) {
    if (!name.startsWith(CACHE_PREFIX) || name === CACHE_NAME) continue;
    const other = await (await caches.open(name)).match(request);
    if (other) return other;
  }
  return fetch(request);
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(request.mode === "navigate" ? navigation(request) : file(request));
});
