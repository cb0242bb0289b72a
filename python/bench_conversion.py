"""How much apply() adds to the effects: the conversion of a picture to the
library's words and back, timed beside one sharpen(1) call on the same
3840 x 2160 picture.

    GFXEFFECTS_LIBRARY=build/src/libgfxeffects.so.1 PYTHONPATH=python \\
        python3 python/bench_conversion.py [--repetitions N]

Every row is timed the same way: one call at a time, round-robin across the
rows so that a slow spell of a shared machine falls on all of them, and the
median call is reported. sharpen(1) starts each call from the same words,
restored outside the timed span. A conversion allocates its result, as
apply() does, so the first touch of fresh memory is part of its figure.

The target: converting in and out together costs at most 2 x sharpen(1).
Exits 1 when it is missed. Needs NumPy; Pillow adds the Pillow rows and
reads the sample photograph (else the picture is synthetic).
"""

import argparse
import os
import platform
import statistics
import sys
import time

import numpy

import gfxeffects
from gfxeffects import _pictures

WIDTH, HEIGHT = 3840, 2160
TARGET = 2.0

try:
    from PIL import Image
except ImportError:
    Image = None


def sample_picture():
    photo = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "nuthatch.png")
    if Image is not None and os.path.exists(photo):
        with Image.open(photo) as im:
            return numpy.asarray(im.convert("RGB").resize((WIDTH, HEIGHT), Image.BICUBIC)), "data/nuthatch.png, resized"
    rng = numpy.random.default_rng(1)
    return rng.integers(0, 256, (HEIGHT, WIDTH, 3), dtype=numpy.uint8), "random pixels"


def shift_and_or(rgb):
    """The helper a user writes first: one channel at a time, widened to words."""
    return rgb[..., 0].astype(numpy.uint32) << 16 | rgb[..., 1].astype(numpy.uint32) << 8 | rgb[..., 2]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repetitions", type=int, default=25)
    repetitions = parser.parse_args().repetitions

    rgb, source = sample_picture()
    alpha = ((numpy.arange(WIDTH)[None, :] + numpy.arange(HEIGHT)[:, None]) % 256).astype(numpy.uint8)
    rgba = numpy.dstack([rgb, alpha])
    words = _pictures._words_from_rgb(numpy, rgb)
    rgba_words, rgba_alpha = _pictures._words_from_rgba(numpy, rgba)
    assert numpy.array_equal(_pictures._rgb_from_words(numpy, words), rgb)
    assert numpy.array_equal(_pictures._rgba_from_words(numpy, rgba_words, rgba_alpha), rgba)
    assert numpy.array_equal(shift_and_or(rgb), words)

    pristine = words.copy()
    working = words.copy()
    image = gfxeffects.attach(working, WIDTH, HEIGHT)

    def sharpen():
        numpy.copyto(working, pristine)
        start = time.perf_counter()
        image.sharpen(1)
        return time.perf_counter() - start

    def timed(function, *arguments):
        def run():
            start = time.perf_counter()
            function(*arguments)
            return time.perf_counter() - start
        return run

    rows = {
        "sharpen(1)": sharpen,
        "RGB in": timed(_pictures._words_from_rgb, numpy, rgb),
        "RGB out": timed(_pictures._rgb_from_words, numpy, words),
        "RGBA in": timed(_pictures._words_from_rgba, numpy, rgba),
        "RGBA out": timed(_pictures._rgba_from_words, numpy, rgba_words, rgba_alpha),
        "RGB in, shift-and-or helper": timed(shift_and_or, rgb),
    }
    if Image is not None:
        picture = Image.fromarray(rgb)
        rows["Pillow RGB in (numpy.asarray, then RGB in)"] = timed(
            lambda: _pictures._words_from_rgb(numpy, numpy.asarray(picture)))
        rows["Pillow RGB out (RGB out, then Image.fromarray)"] = timed(
            lambda: Image.fromarray(_pictures._rgb_from_words(numpy, words), "RGB"))
        rows["of which numpy.asarray(image), Pillow's export"] = timed(numpy.asarray, picture)
        rows["of which Image.fromarray, Pillow's import"] = timed(Image.fromarray, rgb, "RGB")

    times = {name: [] for name in rows}
    for _ in range(repetitions):
        for name, run in rows.items():
            times[name].append(run())
    image.release()

    median = {name: statistics.median(values) for name, values in times.items()}
    base = median["sharpen(1)"]
    print(f"{WIDTH} x {HEIGHT}, {source}; {repetitions} repetitions, median call")
    print(f"Python {platform.python_version()}, NumPy {numpy.__version__}"
          + (f", Pillow {Image.__version__}" if Image is not None else "") + f"; {platform.processor() or platform.machine()}")
    print(f"sharpen(1): {base * 1e3:.2f} ms")
    print()
    print("| Conversion | ÷ sharpen(1) |")
    print("|---|---|")
    for name in rows:
        if name != "sharpen(1)":
            print(f"| {name} | {median[name] / base:.2f} |")
    results = []
    for kind in ("RGB", "RGBA"):
        ratio = (median[f"{kind} in"] + median[f"{kind} out"]) / base
        results.append(ratio <= TARGET)
        print(f"| **{kind} in + out** | **{ratio:.2f}** (target ≤ {TARGET:g}: {'met' if ratio <= TARGET else 'missed'}) |")
    if Image is not None:
        ratio = (median["Pillow RGB in (numpy.asarray, then RGB in)"]
                 + median["Pillow RGB out (RGB out, then Image.fromarray)"]) / base
        print(f"| Pillow RGB in + out | {ratio:.2f} |")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
