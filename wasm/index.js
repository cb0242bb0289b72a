// The JavaScript interface of gfxeffects: picks the SIMD128 or the baseline
// WebAssembly module, and wraps it in apply() for RGBA images and in checked
// forms of the 21 exported functions for callers that keep their own
// 0x00RRGGBB words in the module's memory.

// The smallest module that uses a SIMD128 instruction (i8x16.popcnt of a
// splat); an engine without SIMD128 does not validate it.
const SIMD128_PROBE = new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11,
]);

/** True when this engine runs WebAssembly SIMD128. */
export function simd128Supported() {
  return typeof WebAssembly === "object" && WebAssembly.validate(SIMD128_PROBE);
}

const isNode = typeof process === "object" && typeof process.versions === "object" &&
  typeof process.versions.node === "string";

// The library handles images of fewer than 2^30 pixels.
const PIXEL_LIMIT = 2 ** 30;
const INT32_MIN = -(2 ** 31);
const INT32_MAX = 2 ** 31 - 1;
const UINT32_MAX = 2 ** 32 - 1;

// The effects as the gfxfx tool names and checks them. `ui` is a sensible
// range for a slider; any value of the argument's kind is accepted.
const passes = { name: "passes", kind: "integer", meaning: "how many times it is applied; below 1: no change",
  ui: { min: 0, max: 8, step: 1, value: 1 } };
export const effects = Object.freeze([
  { name: "cls", summary: "sets every pixel to black", args: [] },
  { name: "fill", summary: "sets every pixel to a colour",
    args: [{ name: "word", kind: "word", meaning: "colour 0xRRGGBB", ui: { colour: true, value: 0x336699 } }] },
  { name: "colorAnd", summary: "ANDs every pixel with a mask (0xFFFF00 drops blue)",
    args: [{ name: "mask", kind: "word", meaning: "32-bit word", ui: { colour: true, value: 0xffff00 } }] },
  { name: "invert", summary: "inverts the red, green and blue channels", args: [] },
  { name: "pruneColor", summary: "clears the low bits of every channel (posterise)",
    args: [{ name: "bits", kind: "integer", meaning: "taken mod 32; 8 or more gives black",
      ui: { min: 0, max: 8, step: 1, value: 4 } }] },
  { name: "brightness", summary: "adds an amount to every channel",
    args: [{ name: "delta", kind: "integer", meaning: "limited to -127..127",
      ui: { min: -127, max: 127, step: 1, value: 20 } }] },
  { name: "contrast", summary: "pushes every channel away from mid-grey by ((amount + 100) / 100)^2",
    args: [{ name: "amount", kind: "number", meaning: "-100 gives flat grey, large amounts a threshold at 128",
      ui: { min: -100, max: 200, step: 1, value: 40 } }] },
  { name: "grayscale", summary: "replaces every pixel by the mean of its channels", args: [] },
  { name: "sephia", alias: "sepia", summary: "sepia tone", args: [] },
  { name: "rgbNoise", summary: "brightens randomly picked pixels by random amounts",
    args: [{ name: "level", kind: "integer", meaning: "how often and how much; 234 or more picks every pixel",
      ui: { min: 0, max: 234, step: 1, value: 40 } },
    { name: "seed", kind: "number", meaning: "the same seed gives the same noise",
      ui: { min: 0, max: 1000, step: 1, value: 1 } }] },
  { name: "flipH", summary: "mirrors left to right", args: [], alpha: "flipH" },
  { name: "flipV", summary: "mirrors top to bottom", args: [], alpha: "flipV" },
  { name: "flipHV", summary: "turns the picture by 180 degrees", args: [], alpha: "flipHV" },
  { name: "blur", summary: "2 x 2 box blur, wrapping at the edges", args: [passes] },
  { name: "sharpen", summary: "5 x 5 sharpen, wrapping at the edges", args: [passes] },
  { name: "emboss", summary: "relief from each pixel's lower-right neighbour", args: [] },
  { name: "sobelGradient", summary: "grey edge map after a strong contrast stretch", args: [] },
  { name: "softGlow", summary: "makes bright areas glow",
    args: [{ name: "size", kind: "integer", meaning: "the glow reaches size / 2 pixels, at most 255; below 1: none",
      ui: { min: 0, max: 510, step: 2, value: 60 } }] },
  { name: "monochrome", summary: "black-and-white halftone in 3 x 3 cells", args: [] },
].map((e) => Object.freeze({
  alias: null,
  alpha: null,
  ...e,
  // The C function: gfx and the name in PascalCase, RGB in capitals.
  export: e.name === "rgbNoise" ? "gfxRGBNoise" : "gfx" + e.name[0].toUpperCase() + e.name.slice(1),
  args: Object.freeze(e.args.map((a) => Object.freeze({ ...a, ui: Object.freeze(a.ui) }))),
})));

function findEffect(name) {
  const wanted = name.toLowerCase();
  return effects.find((e) => e.name.toLowerCase() === wanted || (e.alias && e.alias.toLowerCase() === wanted));
}

function describe(value) {
  if (value === null) return "null";
  if (Array.isArray(value)) return "an array";
  if (typeof value === "string") return JSON.stringify(value);
  if (typeof value === "object") return value.constructor && value.constructor.name ? `a ${value.constructor.name}` : "an object";
  return String(value);
}

// The text forms the command-line tool takes, for arguments given as
// strings: decimal integers, words in decimal or after 0x (never octal), and
// numbers as strtof reads them.
function fromText(text, kind) {
  const t = text.trim();
  if (kind === "word" && /^0[xX][0-9a-fA-F]+$/.test(t)) return parseInt(t.slice(2), 16);
  if (kind !== "number" && /^[+-]?[0-9]+$/.test(t)) return Number(t);
  if (kind === "number" && /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(t)) return Number(t);
  return NaN;
}

// Checks one argument by the tool's rules; returns the value to pass.
function checkArgument(effect, parameter, value) {
  const what = `${effect}: ${parameter.name}`;
  let v = value;
  if (typeof v === "string") {
    v = fromText(v, parameter.kind);
    if (Number.isNaN(v)) throw new TypeError(`${what} must be ${kindText(parameter.kind)}, not ${describe(value)}`);
  }
  if (typeof v !== "number") throw new TypeError(`${what} must be ${kindText(parameter.kind)}, not ${describe(value)}`);
  switch (parameter.kind) {
    case "integer":
      if (!Number.isInteger(v)) throw new TypeError(`${what} must be an integer, not ${describe(value)}`);
      if (v < INT32_MIN || v > INT32_MAX) throw new RangeError(`${what} ${v} is out of range (-2147483648 to 2147483647)`);
      return v;
    case "word":
      if (!Number.isInteger(v)) throw new TypeError(`${what} must be a whole 32-bit word, not ${describe(value)}`);
      if (v < 0 || v > UINT32_MAX) throw new RangeError(`${what} ${v} is out of range (0 to 0xFFFFFFFF)`);
      return v;
    default:
      if (!Number.isFinite(v)) throw new RangeError(`${what} must be a finite number, not ${describe(value)}`);
      if (!Number.isFinite(Math.fround(v))) {
        throw new RangeError(`${what} ${v} is out of range (a single-precision number, at most about 3.4e38)`);
      }
      return v;
  }
}

function kindText(kind) {
  return kind === "integer" ? "an integer" : kind === "word" ? "a 32-bit word" : "a number";
}

// Reads a chain like [["contrast", 15], ["sharpen", 1], ["flipH"]] into
// checked steps, before anything runs.
function checkSteps(steps) {
  if (!Array.isArray(steps)) throw new TypeError(`steps must be an array of [name, ...arguments], not ${describe(steps)}`);
  return steps.map((step, index) => {
    const where = `steps[${index}]`;
    if (!Array.isArray(step) || step.length === 0) {
      throw new TypeError(`${where} must be an array [name, ...arguments], not ${describe(step)}`);
    }
    const [name, ...args] = step;
    if (typeof name !== "string") throw new TypeError(`${where}: the effect name must be a string, not ${describe(name)}`);
    const effect = findEffect(name);
    if (!effect) throw new RangeError(`${where}: unknown effect ${JSON.stringify(name)}`);
    if (args.length !== effect.args.length) {
      const usage = [effect.name, ...effect.args.map((a) => a.name)].join(" ");
      throw new TypeError(`${where}: ${effect.name} takes ${effect.args.length} argument${effect.args.length === 1 ? "" : "s"}, ` +
        `not ${args.length} (usage: ${usage})`);
    }
    return { effect, args: args.map((a, i) => checkArgument(effect.name, effect.args[i], a)) };
  });
}

// An ImageData, or any { data, width, height } with RGBA bytes.
function checkImage(image) {
  if (image === null || typeof image !== "object") {
    throw new TypeError(`image must be an ImageData or { data, width, height }, not ${describe(image)}`);
  }
  const { data, width, height } = image;
  if (!(data instanceof Uint8ClampedArray || data instanceof Uint8Array)) {
    throw new TypeError(`image.data must be a Uint8ClampedArray or Uint8Array of RGBA bytes, not ${describe(data)}`);
  }
  for (const [key, value] of [["width", width], ["height", height]]) {
    if (typeof value !== "number" || !Number.isInteger(value)) {
      throw new TypeError(`image.${key} must be an integer, not ${describe(value)}`);
    }
    if (value < 1) throw new RangeError(`image.${key} must be at least 1, not ${value}`);
  }
  if (width * height >= PIXEL_LIMIT) {
    throw new RangeError(`image of ${width} x ${height} pixels is too large (fewer than 2^30 pixels)`);
  }
  if (data.length !== width * height * 4) {
    throw new RangeError(`image.data holds ${data.length} bytes, but ${width} x ${height} RGBA pixels take ${width * height * 4}`);
  }
  return { data, width, height };
}

function flipAlpha(alpha, how, width, height) {
  if (how === "flipHV") {
    alpha.reverse();
  } else if (how === "flipH") {
    for (let y = 0; y < height; ++y) alpha.subarray(y * width, (y + 1) * width).reverse();
  } else if (how === "flipV") {
    const row = new Uint8Array(width);
    for (let top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
      const a = alpha.subarray(top * width, (top + 1) * width);
      const b = alpha.subarray(bottom * width, (bottom + 1) * width);
      row.set(a);
      a.set(b);
      b.set(row);
    }
  }
}

// RGBA bytes to 0x00RRGGBB words and an alpha plane, and back.
function splitRgba(data, words, alpha) {
  const n = words.length;
  for (let i = 0, j = 0; i < n; ++i, j += 4) {
    words[i] = (data[j] << 16) | (data[j + 1] << 8) | data[j + 2];
    alpha[i] = data[j + 3];
  }
}

function joinRgba(words, alpha, out) {
  const n = words.length;
  for (let i = 0, j = 0; i < n; ++i, j += 4) {
    const w = words[i];
    out[j] = (w >>> 16) & 0xff;
    out[j + 1] = (w >>> 8) & 0xff;
    out[j + 2] = w & 0xff;
    out[j + 3] = alpha[i];
  }
}

function sameKind(image, data, width, height) {
  if (typeof ImageData === "function" && image instanceof ImageData) {
    const settings = image.colorSpace ? { colorSpace: image.colorSpace } : undefined;
    return settings ? new ImageData(data, width, height, settings) : new ImageData(data, width, height);
  }
  return { data, width, height };
}

class GfxEffects {
  #module;
  #view = null;
  // The caller's own attachment, put back after apply().
  #attached = null;

  constructor(module, simd128) {
    this.#module = module;
    /** Whether the SIMD128 module was loaded. */
    this.simd128 = simd128;
    this.effects = effects;
    for (const e of effects) {
      const name = e.export;
      const run = module["_" + name];
      this[name] = (...args) => {
        if (args.length !== e.args.length) {
          throw new TypeError(`${name} takes ${e.args.length} argument${e.args.length === 1 ? "" : "s"}, not ${args.length}`);
        }
        run(...e.args.map((p, i) => this.#rawArgument(name, p, args[i])));
      };
    }
    Object.freeze(this);
  }

  #rawArgument(name, parameter, value) {
    if (typeof value !== "number") throw new TypeError(`${name}: ${parameter.name} must be a number, not ${describe(value)}`);
    // The C functions take any float, NaN included.
    if (parameter.kind === "number") return value;
    return checkArgument(name, parameter, value);
  }

  /** The module's memory as bytes; a new view after the memory has grown. */
  get #heap() {
    return this.#module.HEAPU8;
  }

  /**
   * Attaches `length` = width x height words at byte offset `pointer` of the
   * module's memory, as the C function does: 1 on success, 0 for a width or
   * height below 1, 2^30 pixels or more, or no memory for the scratch buffer.
   * A pointer to words outside the module's memory is a RangeError.
   */
  initEffects(width, height, pointer) {
    for (const [key, value] of [["width", width], ["height", height], ["pointer", pointer]]) {
      if (typeof value !== "number" || !Number.isInteger(value) || value < INT32_MIN || value > UINT32_MAX) {
        throw new TypeError(`initEffects: ${key} must be a 32-bit integer, not ${describe(value)}`);
      }
    }
    if (width >= 1 && height >= 1 && width * height < PIXEL_LIMIT && pointer !== 0) {
      const end = pointer + width * height * 4;
      if (pointer < 0 || pointer % 4 !== 0 || end > this.#heap.length) {
        throw new RangeError(`initEffects: ${width} x ${height} words at ${pointer} are not inside the module's memory`);
      }
    }
    const result = this.#module._initEffects(width, height, pointer);
    if (result === 1) this.#attached = { width, height, pointer };
    return result;
  }

  gfxDeInit() {
    this.#module._gfxDeInit();
    this.#attached = null;
  }

  /**
   * Allocates words in the module's memory. Its `words` view is made anew
   * whenever the memory has grown (growth detaches every earlier view of
   * it), so read `words` again after any call that may allocate: initEffects,
   * softGlow, apply, allocate.
   */
  allocate(width, height) {
    if (!Number.isInteger(width) || !Number.isInteger(height)) {
      throw new TypeError(`allocate: width and height must be integers, not ${describe(width)} and ${describe(height)}`);
    }
    if (width < 1 || height < 1 || width * height >= PIXEL_LIMIT) {
      throw new RangeError(`allocate: ${width} x ${height} is not a size the library takes`);
    }
    const module = this.#module;
    const length = width * height;
    let pointer = module._malloc(length * 4);
    if (pointer === 0) throw new RangeError(`allocate: no memory for ${width} x ${height} words`);
    let view = null;
    const self = this;
    return Object.freeze({
      pointer, width, height, length,
      get words() {
        if (pointer === 0) throw new TypeError("this buffer has been freed");
        if (view === null || view.buffer !== module.HEAPU8.buffer) view = new Uint32Array(module.HEAPU8.buffer, pointer, length);
        return view;
      },
      attach() {
        if (pointer === 0) throw new TypeError("this buffer has been freed");
        return self.initEffects(width, height, pointer) === 1;
      },
      free() {
        if (pointer === 0) return;
        const attached = self.#attached;
        if (attached && attached.pointer === pointer) self.gfxDeInit();
        module._free(pointer);
        pointer = 0;
        view = null;
      },
    });
  }

  /**
   * Runs `steps` on a copy of `image` and returns a new image of the same
   * kind. Alpha is kept and moved by the flips, as gfxfx does.
   */
  apply(image, steps) {
    const { data, width, height } = checkImage(image);
    const chain = checkSteps(steps);
    const module = this.#module;
    const count = width * height;
    const pointer = module._malloc(count * 4);
    if (pointer === 0) throw new RangeError(`no memory for an image of ${width} x ${height} pixels`);
    const alpha = new Uint8Array(count);
    // The two kinds themselves, not a subclass such as node's Buffer.
    const out = data instanceof Uint8ClampedArray ? new Uint8ClampedArray(count * 4) : new Uint8Array(count * 4);
    const earlier = this.#attached;
    try {
      splitRgba(data, new Uint32Array(module.HEAPU8.buffer, pointer, count), alpha);
      if (module._initEffects(width, height, pointer) !== 1) {
        throw new RangeError(`no memory for the scratch buffer of a ${width} x ${height} image`);
      }
      for (const { effect, args } of chain) {
        module["_" + effect.export](...args);
        if (effect.alpha) flipAlpha(alpha, effect.alpha, width, height);
      }
      joinRgba(new Uint32Array(module.HEAPU8.buffer, pointer, count), alpha, out);
    } finally {
      module._gfxDeInit();
      module._free(pointer);
      this.#attached = null;
      if (earlier) this.initEffects(earlier.width, earlier.height, earlier.pointer);
    }
    return sameKind(image, out, width, height);
  }
}

async function loadModule(simd128) {
  // Each import names its file outright, so that bundlers see both.
  const factory = simd128 ? (await import("./gfxeffects-simd128.mjs")).default
                          : (await import("./gfxeffects.mjs")).default;
  const settings = {};
  if (isNode) {
    // The module's loader has no node branch of its own (emcc's uses
    // require()); it takes the bytes instead.
    const { readFile } = await import("node:fs/promises");
    const file = simd128 ? "./gfxeffects-simd128.wasm" : "./gfxeffects.wasm";
    settings.wasmBinary = await readFile(new URL(file, import.meta.url));
  }
  return factory(settings);
}

/**
 * Loads gfxeffects. `options.simd128` forces the SIMD128 module (true) or
 * the baseline one (false); by default the engine decides.
 */
export default async function createGfxEffects(options = {}) {
  if (options === null || typeof options !== "object") throw new TypeError(`options must be an object, not ${describe(options)}`);
  const supported = simd128Supported();
  let simd128 = supported;
  if (options.simd128 !== undefined) {
    if (typeof options.simd128 !== "boolean") throw new TypeError(`options.simd128 must be a boolean, not ${describe(options.simd128)}`);
    if (options.simd128 && !supported) throw new RangeError("this engine does not run WebAssembly SIMD128");
    simd128 = options.simd128;
  }
  return new GfxEffects(await loadModule(simd128), simd128);
}

export { createGfxEffects };
