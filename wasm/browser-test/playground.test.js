// The playground in headless Chromium: loads the sample photograph, runs
// chains that include a flip and a glow, reads the result's pixels from the
// page and compares them with what the native gfxfx makes of the same PNG.
//   GFXEFFECTS_WEB  the assembled site (the wasm build's web/ folder)
//   GFXFX           the native gfxfx
//   SAMPLE          the sample photograph, data/nuthatch.png
//   SCREENSHOT      where to save a screenshot of the page (optional)
//   CHROMIUM        the browser (default: chromium on the PATH)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { execFileSync } from "node:child_process";
import { readFile, mkdtemp, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import { join, resolve, sep, extname, delimiter } from "node:path";
import { tmpdir } from "node:os";
import { chromium } from "playwright-core";
import { PNG } from "pngjs";

const site = resolve(process.env.GFXEFFECTS_WEB ?? "");
const gfxfx = process.env.GFXFX;
const sample = process.env.SAMPLE;
for (const [name, value] of [["GFXEFFECTS_WEB", process.env.GFXEFFECTS_WEB], ["GFXFX", gfxfx], ["SAMPLE", sample]]) {
  if (!value) throw new Error(`${name} must be set`);
}

function findOnPath(program) {
  for (const dir of (process.env.PATH ?? "").split(delimiter)) {
    if (dir && existsSync(join(dir, program))) return join(dir, program);
  }
  throw new Error(`${program} is not on the PATH`);
}

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript", ".css": "text/css",
  ".wasm": "application/wasm", ".png": "image/png", ".license": "text/plain" };

// A static file server for the site, on the loopback address only.
function serve(root) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    const file = resolve(root, "." + (path.endsWith("/") ? path + "index.html" : path));
    if (!file.startsWith(root + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((ready) => server.listen(0, "127.0.0.1", () => ready(server)));
}

let server;
let browser;
let work;
before(async () => {
  server = await serve(site);
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || findOnPath("chromium"),
    headless: true,
    // CI runs as root, where Chromium's sandbox cannot start.
    args: ["--no-sandbox"],
  });
  work = await mkdtemp(join(tmpdir(), "gfxeffects-browser-"));
});
after(async () => {
  await browser?.close();
  server?.close();
  if (work) await rm(work, { recursive: true, force: true });
});

// The chain as gfxfx arguments: "contrast:40,flipH" -> contrast 40 flipH.
const toolArguments = (chain) => chain.split(",").flatMap((step) => step.split(":"));

function nativeResult(chain, name) {
  const out = join(work, `${name}.png`);
  execFileSync(gfxfx, [sample, out, ...toolArguments(chain)]);
  return PNG.sync.read(execFileSync("cat", [out]));
}

async function pageResult(chain, screenshot) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 580 } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(`http://127.0.0.1:${server.address().port}/` + (chain === DEFAULT_CHAIN ? "" : `?chain=${chain}`));
  await page.waitForFunction(() => ["done", "error"].includes(document.body.dataset.state), null, { timeout: 60000 });
  const status = await page.textContent("#status");
  assert.equal(await page.evaluate(() => document.body.dataset.state), "done", status);
  assert.deepEqual(errors, []);
  assert.equal(await page.evaluate(() => window.playground.chain), chain);
  const size = await page.evaluate(() => [document.getElementById("after").width, document.getElementById("after").height]);
  const bytes = Buffer.from(await page.evaluate(() => window.playground.resultBase64()), "base64");
  if (screenshot) await page.screenshot({ path: screenshot });
  await page.close();
  return { width: size[0], height: size[1], data: bytes };
}

function expectSamePixels(actual, expected, chain) {
  assert.deepEqual([actual.width, actual.height], [expected.width, expected.height], chain);
  let differing = 0;
  let first = -1;
  for (let i = 0; i < expected.data.length; ++i) {
    if (actual.data[i] !== expected.data[i]) {
      ++differing;
      if (first < 0) first = i;
    }
  }
  assert.equal(differing, 0, `${chain}: ${differing} bytes differ from gfxfx, the first at pixel ${first >> 2} ` +
    `(page ${actual.data.subarray(first & ~3, (first & ~3) + 4).join()}, gfxfx ${expected.data.subarray(first & ~3, (first & ~3) + 4).join()})`);
}

// What the page opens with.
const DEFAULT_CHAIN = "contrast:10,sharpen:1,softGlow:16";
const chains = [
  DEFAULT_CHAIN,
  "contrast:40,sharpen:1,flipH,softGlow:60",
  "sephia,blur:2,flipV,softGlow:30,brightness:10,rgbNoise:40:7",
  "flipHV,emboss,softGlow:120,monochrome",
];

for (const [index, chain] of chains.entries()) {
  test(`the playground gives gfxfx's pixels for ${chain}`, async () => {
    const screenshot = index === 0 ? process.env.SCREENSHOT : undefined;
    expectSamePixels(await pageResult(chain, screenshot), nativeResult(chain, `chain${index}`), chain);
  });
}
