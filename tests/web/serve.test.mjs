// scripts/web.sh and its server: PORT is checked before anything is built,
// a rebuild never leaves the served site half there, and every response
// carries the page's security policy, framing allowed.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs/promises";
import http from "node:http";
import net from "node:net";
import path from "node:path";
import { launchBrowser, root, siteDir, siteUrl, siteVersion } from "./helpers.mjs";

// Runs scripts/web.sh with `args` and `env` added; its status, stdout and
// stderr. A run that goes on building is stopped after `limit` ms.
function webSh(args, env, limit = 600_000) {
  return new Promise((resolve) => {
    const child = spawn(path.join(root, "scripts/web.sh"), args, { env: { ...process.env, ...env }, detached: true });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (chunk) => (stdout += chunk));
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const timer = setTimeout(() => process.kill(-child.pid, "SIGTERM"), limit);
    child.on("close", (status, signal) => {
      clearTimeout(timer);
      resolve({ status, signal, stdout, stderr });
    });
  });
}

// The served site's index.html as a file: a build would replace it.
const indexIdentity = async () => {
  const { ino, mtimeMs } = await fs.stat(path.join(siteDir, "index.html"));
  return { ino, mtimeMs };
};

describe("scripts/web.sh checks PORT before it builds", () => {
  const invalid = ["abc", "0", "65536", "8080x", "-1", "1e3", "99999999999999999999"];
  for (const port of invalid) {
    test(`PORT=${port}: one line on stderr, status 2, the site untouched`, async () => {
      const before = await indexIdentity();
      const result = await webSh([], { PORT: port }, 60_000);
      assert.equal(result.status, 2, result.stderr);
      assert.equal(result.stderr.trimEnd().split("\n").length, 1, result.stderr);
      assert.match(result.stderr, /PORT/);
      assert.deepEqual(await indexIdentity(), before);
    });
  }

  test("a port in use: one line on stderr, status 1, the site untouched", async () => {
    const holder = net.createServer();
    await new Promise((resolve) => holder.listen(0, "127.0.0.1", resolve));
    try {
      const before = await indexIdentity();
      const result = await webSh([], { PORT: String(holder.address().port) }, 60_000);
      assert.equal(result.status, 1, result.stderr);
      assert.equal(result.stderr.trimEnd().split("\n").length, 1, result.stderr);
      assert.match(result.stderr, new RegExp(`${holder.address().port}`));
      assert.deepEqual(await indexIdentity(), before);
    } finally {
      holder.close();
    }
  });
});

describe("a rebuild while the site is served", () => {
  test("every request during scripts/web.sh --build finds a whole site", async () => {
    const failures = [];
    let polls = 0;
    let building = true;
    const poll = (async () => {
      while (building) {
        try {
          const index = await (await fetch(siteUrl, { cache: "no-store" })).text();
          const version = /src="([0-9a-f]+)\/page\.js"/.exec(index)?.[1];
          if (!version) throw new Error(`index.html without page.js: ${index.slice(0, 80)}`);
          for (const file of [`${version}/page.js`, `${version}/solarcell.wasm`, `${version}/fonts/solarcell-gothic.woff2`, "sw.js"]) {
            const response = await fetch(new URL(file, siteUrl), { cache: "no-store" });
            await response.arrayBuffer();
            if (response.status !== 200) throw new Error(`${file}: ${response.status}`);
          }
          polls++;
        } catch (error) {
          failures.push(String(error.message || error));
        }
        await new Promise((resolve) => setTimeout(resolve, 5));
      }
    })();
    const result = await webSh(["--build"], {});
    building = false;
    await poll;
    assert.equal(result.status, 0, result.stderr);
    console.log(`${polls} whole sites seen during the build`);
    assert.deepEqual(failures.slice(0, 5), []);
    assert.ok(polls > 0);
    // The site is whole after it too, with no folder left beside it.
    await fs.stat(path.join(siteDir, await siteVersion(), "page.js"));
    assert.deepEqual((await fs.readdir(path.dirname(siteDir))).filter((n) => /^site\./.test(n)), []);
  });
});

describe("the server's headers", () => {
  let policy;
  before(async () => {
    const index = await fs.readFile(path.join(siteDir, "index.html"), "utf8");
    policy = /<meta http-equiv="Content-Security-Policy" content="([^"]+)">/.exec(index)[1];
  });

  const files = ["", "sw.js", "{version}/worker.js", "{version}/solarcell.js", "{version}/solarcell.wasm", "{version}/style.css"];
  for (const file of files) {
    test(`/${file}: the page's Content-Security-Policy, nosniff, framing allowed`, async () => {
      const response = await fetch(new URL(file.replace("{version}", await siteVersion()), siteUrl));
      await response.arrayBuffer();
      assert.equal(response.status, 200);
      assert.equal(response.headers.get("content-security-policy"), policy);
      assert.equal(response.headers.get("x-content-type-options"), "nosniff");
      assert.equal(response.headers.get("x-frame-options"), null);
      assert.doesNotMatch(policy, /frame-ancestors/);
    });
  }

  describe("in a frame of another origin", () => {
    let browser;
    before(async () => {
      browser = await launchBrowser();
    });
    after(async () => {
      await browser?.close();
    });

    test("the page loads and runs", async () => {
      // A course page on another origin that embeds the site.
      const course = http.createServer((request, response) => {
        response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
        response.end(`<!DOCTYPE html><title>course</title><iframe src="${siteUrl}" width="900" height="560"></iframe>`);
      });
      await new Promise((resolve) => course.listen(0, "localhost", resolve));
      const page = await browser.newPage();
      try {
        await page.goto(`http://localhost:${course.address().port}/`, { waitUntil: "load" });
        const frame = await (await page.waitForSelector("iframe")).contentFrame();
        await frame.waitForFunction(() => window.solarcellTest !== undefined, { timeout: 20000 });
        await frame.evaluate(() => window.solarcellTest.ready);
        await frame.click("#Button1");
        await frame.waitForFunction(() => document.getElementById("Edit8").value !== "", { timeout: 20000 });
      } finally {
        await page.close();
        course.close();
      }
    });
  });
});
