#!/usr/bin/env python3
"""WebAssembly in node against the native library, in one run.

Times every effect at 3840 x 2160 on the sample photograph (scaled up by
repeating pixels) in the native library (on the path it picks on this
processor) and in both WebAssembly modules under node, and prints a Markdown
table of the medians and their ratios.

  compare.py NATIVE_LIBRARY PACKAGE_DIR [--repetitions N] [--native-table NAME]

With --native-table the native side runs on that kernel table (avx2, say)
whatever the processor would pick; NATIVE_LIBRARY must then be the build's
tests/libgfxeffects_pinned.so, which can pin one.

The image is decoded with the pngjs of the browser test's harness
(NODE_PATH must reach it) and handed to both sides as raw words.
"""
import argparse
import ctypes
import json
import math
import os
import subprocess
import sys
import tempfile
import time

EFFECTS = [
    ("cls", "gfxCls"), ("fill", "gfxFill", 0x336699), ("colorAnd", "gfxColorAnd", 0xFFFF00),
    ("invert", "gfxInvert"), ("pruneColor(3)", "gfxPruneColor", 3), ("brightness(40)", "gfxBrightness", 40),
    ("contrast(40)", "gfxContrast", 40.0), ("grayscale", "gfxGrayscale"), ("sephia", "gfxSephia"),
    ("rgbNoise(50)", "gfxRGBNoise", 50, 1.0), ("rgbNoise(1000)", "gfxRGBNoise", 1000, 1.0),
    ("flipH", "gfxFlipH"), ("flipV", "gfxFlipV"),
    ("flipHV", "gfxFlipHV"), ("blur(1)", "gfxBlur", 1), ("sharpen(1)", "gfxSharpen", 1),
    ("emboss", "gfxEmboss"), ("sobelGradient", "gfxSobelGradient"), ("monochrome", "gfxMonochrome"),
    ("softGlow(20)", "gfxSoftGlow", 20), ("softGlow(100)", "gfxSoftGlow", 100), ("softGlow(510)", "gfxSoftGlow", 510),
]
WIDTH, HEIGHT = 3840, 2160
# The SIMD128 module's targets against the native AVX2 time: every effect,
# and the geometric mean.
EFFECT_TARGET, MEAN_TARGET = 4.0, 2.5
HERE = os.path.dirname(os.path.abspath(__file__))

# CommonJS, so that require() finds pngjs through NODE_PATH.
MAKE_IMAGE = r"""
const { PNG } = require("pngjs");
const { readFileSync, writeFileSync } = require("node:fs");
const [sample, out, width, height] = process.argv.slice(1);
const png = PNG.sync.read(readFileSync(sample));
const words = new Uint32Array(width * height);
for (let y = 0; y < height; ++y) {
  const sy = Math.floor(y * png.height / height);
  for (let x = 0; x < width; ++x) {
    const i = 4 * (sy * png.width + Math.floor(x * png.width / width));
    words[y * width + x] = (png.data[i] << 16) | (png.data[i + 1] << 8) | png.data[i + 2];
  }
}
writeFileSync(out, words);
"""


def verdict(met):
    return "met" if met else "**not met**"


def native_times(library, image, repetitions, table=None):
    lib = ctypes.CDLL(library)
    if table is not None and lib.gfxPinKernelTable(table.encode()) != 1:
        sys.exit(f"the native library has no kernel table {table} on this processor")
    lib.initEffects.argtypes = [ctypes.c_int32, ctypes.c_int32, ctypes.c_void_p]
    lib.gfxContrast.argtypes = [ctypes.c_float]
    lib.gfxRGBNoise.argtypes = [ctypes.c_int32, ctypes.c_float]
    for name in ("gfxFill", "gfxColorAnd"):
        getattr(lib, name).argtypes = [ctypes.c_uint32]
    pixels = (ctypes.c_uint32 * (WIDTH * HEIGHT))()
    times = {}
    for _ in range(repetitions):
        for label, name, *args in EFFECTS:
            ctypes.memmove(pixels, image, len(image))
            if lib.initEffects(WIDTH, HEIGHT, pixels) != 1:
                sys.exit("native initEffects failed")
            start = time.perf_counter_ns()
            getattr(lib, name)(*args)
            times.setdefault(label, []).append((time.perf_counter_ns() - start) / 1e6)
            lib.gfxDeInit()
    return {label: sorted(t)[len(t) // 2] for label, t in times.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("native_library")
    parser.add_argument("package_dir")
    parser.add_argument("--sample", default=os.path.join(HERE, "..", "..", "data", "nuthatch.png"))
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--native-table", help="the native kernel table to pin (needs libgfxeffects_pinned.so)")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        raw = os.path.join(work, "image.raw")
        subprocess.run(["node", "-e", MAKE_IMAGE, options.sample, raw, str(WIDTH), str(HEIGHT)], check=True)
        with open(raw, "rb") as f:
            image = f.read()
        # Rounds alternate between the two sides, so that a change in the
        # machine's load falls on both.
        rounds = {"simd128": {}, "baseline": {}, "native": {}}
        for _ in range(options.repetitions):
            wasm = json.loads(subprocess.run(
                ["node", os.path.join(HERE, "wasm_times.js"), options.package_dir, raw, str(WIDTH), str(HEIGHT), "1"],
                input=json.dumps(EFFECTS), capture_output=True, text=True, check=True).stdout)
            wasm["native"] = native_times(options.native_library, image, 1, options.native_table)
            for side, times in wasm.items():
                for label, t in times.items():
                    rounds[side].setdefault(label, []).append(t)
    median = {side: {label: sorted(t)[len(t) // 2] for label, t in times.items()} for side, times in rounds.items()}
    native = median["native"]
    wasm = median

    print("| Effect | native (ms) | wasm SIMD128 (ms) | SIMD128 ÷ native | wasm baseline (ms) | baseline ÷ native "
          f"| SIMD128 ≤ {EFFECT_TARGET:g} |")
    print("|---|---|---|---|---|---|---|")
    logs = {"simd128": [], "baseline": []}
    for label, *_ in EFFECTS:
        n, s, b = native[label], wasm["simd128"][label], wasm["baseline"][label]
        logs["simd128"].append(math.log(s / n))
        logs["baseline"].append(math.log(b / n))
        print(f"| {label} | {n:.2f} | {s:.2f} | {s / n:.2f} | {b:.2f} | {b / n:.2f} | {verdict(s / n <= EFFECT_TARGET)} |")
    mean = {k: math.exp(sum(v) / len(v)) for k, v in logs.items()}
    worst = {k: math.exp(max(v)) for k, v in logs.items()}
    print(f"| geometric mean | | | {mean['simd128']:.2f} | | {mean['baseline']:.2f} "
          f"| ≤ {MEAN_TARGET:g}: {verdict(mean['simd128'] <= MEAN_TARGET)} |")
    print(f"| largest | | | {worst['simd128']:.2f} | | {worst['baseline']:.2f} | |")

if __name__ == "__main__":
    main()
