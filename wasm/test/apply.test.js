// The JavaScript interface under node's own test runner. GFXEFFECTS_PACKAGE
// names the package directory that the wasm build assembles.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pathToFileURL } from "node:url";
import { join } from "node:path";

const packageDir = process.env.GFXEFFECTS_PACKAGE;
if (!packageDir) throw new Error("GFXEFFECTS_PACKAGE must name the built package directory");
const { default: createGfxEffects, effects, simd128Supported } = await import(pathToFileURL(join(packageDir, "index.js")).href);

const gfx = await createGfxEffects();
const baseline = await createGfxEffects({ simd128: false });

// A repeatable picture with every byte value in every channel and alpha.
function picture(width, height, seed = 1, Kind = Uint8ClampedArray) {
  const data = new Kind(width * height * 4);
  let s = seed >>> 0;
  for (let i = 0; i < data.length; ++i) {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    data[i] = s >>> 24;
  }
  return { data, width, height };
}

const alphaOf = (data) => data.filter((_, i) => i % 4 === 3);
const rgbOf = (data) => data.filter((_, i) => i % 4 !== 3);

test("the engine's SIMD128 module is the default, and both modules load", () => {
  assert.equal(gfx.simd128, simd128Supported());
  assert.equal(baseline.simd128, false);
});

test("apply returns a new image of the same kind and leaves the input as it was", () => {
  for (const Kind of [Uint8ClampedArray, Uint8Array]) {
    const image = picture(5, 3, 7, Kind);
    const before = image.data.slice();
    const out = gfx.apply(image, [["invert"]]);
    assert.notEqual(out, image);
    assert.ok(out.data instanceof Kind);
    assert.deepEqual([out.width, out.height], [5, 3]);
    assert.deepEqual(image.data, before);
    assert.deepEqual(rgbOf(out.data), rgbOf(before).map((v) => 255 - v));
  }
});

test("a node Buffer comes back as a plain Uint8Array", () => {
  const { data, width, height } = picture(3, 2);
  const out = gfx.apply({ data: Buffer.from(data), width, height }, [["invert"]]);
  assert.equal(out.data.constructor, Uint8Array);
});

test("an ImageData comes back as an ImageData", () => {
  class FakeImageData {
    constructor(data, width, height) {
      Object.assign(this, { data, width, height });
    }
  }
  globalThis.ImageData = FakeImageData;
  try {
    const { data, width, height } = picture(4, 4);
    const out = gfx.apply(new FakeImageData(data, width, height), [["grayscale"]]);
    assert.ok(out instanceof FakeImageData);
  } finally {
    delete globalThis.ImageData;
  }
});

test("alpha stays with its pixels: kept by every effect, moved by the flips", () => {
  const width = 5, height = 3;
  const image = picture(width, height, 3);
  const alpha = alphaOf(image.data);
  const at = (a, x, y) => a[y * width + x];
  const moved = {
    flipH: (x, y) => at(alpha, width - 1 - x, y),
    flipV: (x, y) => at(alpha, x, height - 1 - y),
    flipHV: (x, y) => at(alpha, width - 1 - x, height - 1 - y),
  };
  for (const e of effects) {
    const args = e.args.map((a) => a.ui.value);
    const out = alphaOf(gfx.apply(image, [[e.name, ...args]]).data);
    for (let y = 0; y < height; ++y)
      for (let x = 0; x < width; ++x)
        assert.equal(at(out, x, y), moved[e.name] ? moved[e.name](x, y) : at(alpha, x, y), `${e.name} at ${x},${y}`);
  }
});

test("the flips move the colours the same way as the alpha", () => {
  const image = picture(4, 3, 11);
  for (const flip of ["flipH", "flipV", "flipHV"]) {
    const once = gfx.apply(image, [[flip]]);
    const words = (d) => Array.from({ length: d.length / 4 }, (_, i) => d.slice(4 * i, 4 * i + 4).join());
    // Flipping twice gives the picture back, colours and alpha alike.
    assert.deepEqual(gfx.apply(once, [[flip]]).data, image.data, flip);
    assert.notDeepEqual(words(once.data), words(image.data), flip);
  }
});

test("effect names match without regard to case, and sepia is sephia", () => {
  const image = picture(9, 4, 5);
  assert.deepEqual(gfx.apply(image, [["SoftGlow", 8]]), gfx.apply(image, [["softglow", 8]]));
  assert.deepEqual(gfx.apply(image, [["sepia"]]), gfx.apply(image, [["sephia"]]));
  assert.deepEqual(gfx.apply(image, [["FLIPHV"]]), gfx.apply(image, [["flipHV"]]));
});

test("arguments given as text follow the tool's rules", () => {
  const image = picture(3, 3);
  assert.deepEqual(gfx.apply(image, [["fill", "0xFF8000"]]), gfx.apply(image, [["fill", 0xff8000]]));
  // Decimal, never octal.
  assert.deepEqual(gfx.apply(image, [["brightness", "010"]]), gfx.apply(image, [["brightness", 10]]));
  assert.deepEqual(gfx.apply(image, [["contrast", "1.5e1"]]), gfx.apply(image, [["contrast", 15]]));
});

test("a chain runs left to right", () => {
  const image = picture(6, 5, 2);
  const chained = gfx.apply(image, [["contrast", 15], ["sharpen", 1], ["flipH"], ["softGlow", 10]]);
  let stepwise = image;
  for (const step of [["contrast", 15], ["sharpen", 1], ["flipH"], ["softGlow", 10]]) stepwise = gfx.apply(stepwise, [step]);
  assert.deepEqual(chained, stepwise);
  assert.deepEqual(gfx.apply(image, []), image);
});

const mistakes = [
  ["no image", null, [["invert"]], TypeError, /image must be/],
  ["no data", { width: 1, height: 1 }, [["invert"]], TypeError, /image.data/],
  ["float data", { data: new Float32Array(4), width: 1, height: 1 }, [["invert"]], TypeError, /image.data/],
  ["zero width", { data: new Uint8Array(0), width: 0, height: 1 }, [["invert"]], RangeError, /image.width/],
  ["fractional height", { data: new Uint8Array(4), width: 1, height: 1.5 }, [["invert"]], TypeError, /image.height/],
  ["short data", { data: new Uint8Array(7), width: 1, height: 2 }, [["invert"]], RangeError, /holds 7 bytes/],
  ["huge", { data: new Uint8Array(4), width: 2 ** 15, height: 2 ** 15 }, [["invert"]], RangeError, /too large/],
  ["steps not an array", undefined, "invert", TypeError, /steps must be/],
  ["step not an array", undefined, ["invert"], TypeError, /steps\[0\]/],
  ["unknown effect", undefined, [["invert"], ["glow", 3]], RangeError, /steps\[1\]: unknown effect "glow"/],
  ["name not a string", undefined, [[3]], TypeError, /name must be a string/],
  ["missing argument", undefined, [["softGlow"]], TypeError, /softGlow takes 1 argument, not 0/],
  ["extra argument", undefined, [["invert", 1]], TypeError, /invert takes 0 arguments/],
  ["fractional passes", undefined, [["blur", 1.5]], TypeError, /blur: passes must be an integer/],
  ["passes beyond 32 bits", undefined, [["sharpen", 2 ** 31]], RangeError, /out of range/],
  ["negative word", undefined, [["fill", -1]], RangeError, /fill: word -1 is out of range/],
  ["word beyond 32 bits", undefined, [["colorAnd", 2 ** 32]], RangeError, /out of range/],
  ["NaN amount", undefined, [["contrast", NaN]], RangeError, /finite number/],
  ["infinite seed", undefined, [["rgbNoise", 3, Infinity]], RangeError, /finite number/],
  ["amount beyond single precision", undefined, [["contrast", 1e39]], RangeError, /single-precision/],
  ["text that is no number", undefined, [["brightness", "ten"]], TypeError, /brightness: delta must be an integer/],
  ["argument of another type", undefined, [["brightness", true]], TypeError, /brightness: delta/],
];

test("mistakes are a TypeError or RangeError that names them, and nothing runs", async (t) => {
  for (const [what, image, steps, Kind, message] of mistakes) {
    await t.test(what, () => {
      const input = image === undefined ? picture(2, 2) : image;
      const before = input && input.data ? input.data.slice() : null;
      assert.throws(() => gfx.apply(input, steps), (e) => e instanceof Kind && message.test(e.message));
      if (before) assert.deepEqual(input.data, before);
    });
  }
});

test("the SIMD128 and the baseline module give the same bytes for every effect", () => {
  const values = {
    integer: [-5, 0, 1, 2, 3, 7, 31, 127, 200, 234, 255, 511, 2147483647, -2147483648],
    word: [0, 0xff, 0xff00ff, 0xffffffff],
    number: [-150, -100, -1.5, 0, 0.25, 15, 40, 99.5, 1000, 3e38],
  };
  for (const [width, height] of [[1, 1], [3, 2], [17, 5], [67, 23]]) {
    const image = picture(width, height, width * 31 + height);
    for (const e of effects) {
      const tries = e.args.length === 0 ? [[]] : values[e.args[0].kind].map((v) => e.args.length === 2 ? [v, 12.5] : [v]);
      for (const args of tries) {
        const step = [[e.name, ...args]];
        assert.deepEqual(gfx.apply(image, step).data, baseline.apply(image, step).data, `${e.name}(${args}) ${width}x${height}`);
      }
    }
  }
});

test("the words of the C interface live in the module's memory", () => {
  const buffer = gfx.allocate(4, 2);
  try {
    buffer.words.set([0, 0x010203, 0xffffff, 0x123456, 7, 8, 9, 10]);
    assert.equal(buffer.attach(), true);
    gfx.gfxInvert();
    assert.deepEqual(Array.from(buffer.words.slice(0, 4)), [0xffffff, 0xfefdfc, 0, 0xedcba9]);
    gfx.gfxFlipH();
    assert.deepEqual(Array.from(buffer.words.slice(0, 4)), [0xedcba9, 0, 0xfefdfc, 0xffffff]);
    gfx.gfxDeInit();
    gfx.gfxFill(0x111111); // guarded: nothing while detached
    assert.equal(buffer.words[0], 0xedcba9);
  } finally {
    buffer.free();
  }
});

test("a view made before the memory grew is renewed by words", () => {
  const small = gfx.allocate(8, 8);
  try {
    const old = small.words;
    old.fill(0x00abcdef);
    const big = gfx.allocate(4096, 4096); // 64 MiB: more than the memory held
    try {
      assert.equal(old.length, 0, "growth detaches the old view");
      assert.equal(small.words.length, 64);
      assert.equal(small.words[63], 0x00abcdef);
    } finally {
      big.free();
    }
  } finally {
    small.free();
  }
});

test("initEffects keeps the C results and refuses words outside the module's memory", () => {
  const buffer = gfx.allocate(2, 2);
  try {
    assert.equal(gfx.initEffects(0, 2, buffer.pointer), 0);
    assert.equal(gfx.initEffects(2, -1, buffer.pointer), 0);
    assert.equal(gfx.initEffects(2, 2, 0), 0);
    assert.throws(() => gfx.initEffects(2, 2, 2 ** 32 - 4), RangeError);
    assert.throws(() => gfx.initEffects(2, 2, buffer.pointer + 1), RangeError);
    assert.throws(() => gfx.initEffects("2", 2, buffer.pointer), TypeError);
    assert.throws(() => gfx.gfxBlur(0.5), TypeError);
    assert.throws(() => gfx.gfxBlur(), TypeError);
    assert.throws(() => gfx.gfxFill(-1), RangeError);
    assert.equal(gfx.initEffects(2, 2, buffer.pointer), 1);
  } finally {
    buffer.free();
  }
});

test("apply puts back the caller's own attachment", () => {
  const buffer = gfx.allocate(3, 1);
  try {
    buffer.words.set([1, 2, 3]);
    assert.equal(buffer.attach(), true);
    gfx.apply(picture(5, 5), [["flipV"], ["blur", 2]]);
    gfx.gfxFlipH();
    assert.deepEqual(Array.from(buffer.words), [3, 2, 1]);
  } finally {
    buffer.free();
  }
});

test("forcing SIMD128 where the engine lacks it is a clear error", async () => {
  const validate = WebAssembly.validate;
  WebAssembly.validate = () => false;
  try {
    await assert.rejects(createGfxEffects({ simd128: true }), RangeError);
    assert.equal((await createGfxEffects()).simd128, false);
  } finally {
    WebAssembly.validate = validate;
  }
  await assert.rejects(createGfxEffects({ simd128: "yes" }), TypeError);
});
