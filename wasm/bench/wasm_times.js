// The WebAssembly half of compare.py: times every effect of the list on the
// given image in both modules and prints the medians as JSON.
//   node wasm_times.js PACKAGE_DIR IMAGE.raw WIDTH HEIGHT REPETITIONS < effects.json
import { readFile } from "node:fs/promises";
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import { join } from "node:path";

const [packageDir, imagePath, width, height, repetitions] = process.argv.slice(2);
const { default: createGfxEffects } = await import(pathToFileURL(join(packageDir, "index.js")).href);
const effects = JSON.parse(readFileSync(0, "utf8"));
const image = new Uint32Array((await readFile(imagePath)).buffer.slice(0));
const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];

const results = {};
for (const simd128 of [true, false]) {
  const gfx = await createGfxEffects({ simd128 });
  const buffer = gfx.allocate(Number(width), Number(height));
  const times = {};
  // Untimed rounds first: V8 runs new wasm code from its baseline compiler
  // until the optimised code is ready, and the first calls grow the memory.
  for (let round = 0; round < 2; ++round) {
    for (const [, name, ...args] of effects) {
      buffer.words.set(image);
      buffer.attach();
      gfx[name](...args);
      gfx.gfxDeInit();
    }
  }
  for (let round = 0; round < Number(repetitions); ++round) {
    for (const [label, name, ...args] of effects) {
      buffer.words.set(image);
      if (!buffer.attach()) throw new Error("attach failed");
      const start = process.hrtime.bigint();
      gfx[name](...args);
      (times[label] ??= []).push(Number(process.hrtime.bigint() - start) / 1e6);
      gfx.gfxDeInit();
    }
  }
  buffer.free();
  results[simd128 ? "simd128" : "baseline"] = Object.fromEntries(Object.entries(times).map(([k, v]) => [k, median(v)]));
}
console.log(JSON.stringify(results));
