// A static server of the built site for the tests that must stop the network
// or count what a visit transfers: it adds up the bytes of every response
// (status line, headers and body) and can be closed while the browser stays.
import http from "node:http";
import fs from "node:fs/promises";
import path from "node:path";

const types = {
  ".html": "text/html; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".webmanifest": "application/manifest+json",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".txt": "text/plain; charset=utf-8",
};

// `port` 0 takes a free one; another names the address a site served before.
export async function startCountingServer(dir, port = 0) {
  const server = http.createServer(async (request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    let file = path.join(dir, decodeURIComponent(url.pathname));
    if (!file.startsWith(dir)) file = dir; // no way out of the site
    try {
      if ((await fs.stat(file)).isDirectory()) file = path.join(file, "index.html");
      // Revalidation as scripts/web-serve.py answers it: 304 while unchanged.
      const modified = new Date((await fs.stat(file)).mtime).toUTCString();
      const since = request.headers["if-modified-since"];
      if (since && Date.parse(since) >= Date.parse(modified)) {
        response.writeHead(304, { "Last-Modified": modified, "Cache-Control": "no-cache" });
        response.end();
        return;
      }
      const body = await fs.readFile(file);
      response.writeHead(200, {
        "Last-Modified": modified,
        "Content-Type": types[path.extname(file)] || "application/octet-stream",
        "Content-Length": body.length,
        "Cache-Control": "no-cache",
      });
      response.end(body);
    } catch {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("not found");
    }
  });
  const requests = [];
  server.on("request", (request) => requests.push(request.url));
  await new Promise((resolve) => server.listen(port, "127.0.0.1", resolve));
  // Bytes written on every connection, open or closed.
  const sockets = new Set();
  let closedBytes = 0;
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => {
      closedBytes += socket.bytesWritten;
      sockets.delete(socket);
    });
  });
  const bytes = () => [...sockets].reduce((n, socket) => n + socket.bytesWritten, closedBytes);
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    bytes,
    // Stops listening and drops the open connections: the site is gone.
    close: () =>
      new Promise((resolve) => {
        server.close(resolve);
        for (const socket of sockets) socket.destroy();
      }),
  };
}
