"""How much apply() adds to the effects: the conversion of a picture to the
library's words and back, timed beside one sharpen(1) call on the same
3840 x 2160 picture, by the package's compiled helper (what apply() uses
where it is found), by the helper kept to its scalar rows (what a processor
without its vector rows runs) and by the NumPy conversions apply() falls
back on.

    GFXEFFECTS_LIBRARY=build/src/libgfxeffects.so.1 PYTHONPATH=python \\
        python3 python/bench_conversion.py [--repetitions N]

The helper is looked for as apply() looks for it: beside the package, then
beside the library (CMake builds it beside build/src/libgfxeffects.so.1).

Every row is timed the same way: one call at a time, round-robin across the
rows so that a slow spell of a shared machine falls on all of them, and the
median call is reported. sharpen(1) starts each call from the same words,
restored outside the timed span. A conversion allocates what apply()
allocates, so the first touch of fresh memory is part of its figure: the
helper's way in allocates the block that its way back turns into the
picture (made outside the timed span of "out"), NumPy's way out a new one.

The apply() rows time the whole call on the picture with the chain
"sharpen", 1, by each path: the conversions, the attachment, the effect
and Python's share, and the page faults of blocks the C library does not
hand back between the calls.

The target: converting in and out together costs at most 2 x sharpen(1),
for the path apply() takes. Exits 1 when it is missed. Needs NumPy; Pillow
adds the Pillow rows and reads the sample photograph (else the picture is
synthetic).
"""

import argparse
import mmap
import os
import platform
import statistics
import sys
import time

import numpy

import gfxeffects
from gfxeffects import _conversion, _pictures, _steps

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


def timed(function, *arguments):
    def run():
        start = time.perf_counter()
        function(*arguments)
        return time.perf_counter() - start
    return run


def timed_out(helper, picture, vectors=True):
    """The helper's way back works in the block its way in made, which it
    takes: a new one each call, converted outside the timed span."""
    def run():
        words = _conversion.HelperWords(numpy, helper, picture, vectors)
        start = time.perf_counter()
        words.picture(words.alpha)
        return time.perf_counter() - start
    return run


def first_touch(size):
    """A fresh block from NumPy and one write to each of its pages: the page
    faults, where the C library cannot hand back a block it had before."""
    def touch():
        numpy.empty(size, dtype=numpy.uint8)[::mmap.PAGESIZE] = 0
    return timed(touch)


def first_touch_of_new_pages(size):
    """The same on pages the system has to supply: a new mapping each call,
    as a process's first apply() gets."""
    def run():
        mapping = mmap.mmap(-1, size)
        block = numpy.frombuffer(mapping, dtype=numpy.uint8)
        start = time.perf_counter()
        block[::mmap.PAGESIZE] = 0
        elapsed = time.perf_counter() - start
        del block
        mapping.close()
        return elapsed
    return run


def conversion_rows(path, helper, rgb, rgba, vectors=True):
    if helper is None:
        words, words4 = _conversion.NumpyWords(numpy, rgb), _conversion.NumpyWords(numpy, rgba)
        return {
            f"{path} RGB in": timed(_conversion.NumpyWords, numpy, rgb),
            f"{path} RGB out": timed(words.picture),
            f"{path} RGBA in": timed(_conversion.NumpyWords, numpy, rgba),
            f"{path} RGBA out": timed(words4.picture, words4.alpha),
        }
    return {
        f"{path} RGB in": timed(_conversion.HelperWords, numpy, helper, rgb, vectors),
        f"{path} RGB out": timed_out(helper, rgb, vectors),
        f"{path} RGBA in": timed(_conversion.HelperWords, numpy, helper, rgba, vectors),
        f"{path} RGBA out": timed_out(helper, rgba, vectors),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repetitions", type=int, default=25)
    repetitions = parser.parse_args().repetitions

    rgb, source = sample_picture()
    alpha = ((numpy.arange(WIDTH)[None, :] + numpy.arange(HEIGHT)[:, None]) % 256).astype(numpy.uint8)
    rgba = numpy.dstack([rgb, alpha])
    helper = _conversion.helper()
    words = _conversion.NumpyWords(numpy, rgb).words()
    for picture in (rgb, rgba):
        plain = _conversion.NumpyWords(numpy, picture)
        assert numpy.array_equal(plain.picture(plain.alpha), picture)
        if helper is not None:
            helped = _conversion.HelperWords(numpy, helper, picture)
            assert numpy.array_equal(helped.words(), plain.words())
            assert numpy.array_equal(helped.picture(helped.alpha), picture)
    assert numpy.array_equal(shift_and_or(rgb), words)

    pristine = words.copy()
    working = words.copy()

    def sharpen():
        numpy.copyto(working, pristine)
        # Attached for each call, so that apply() between the calls can attach.
        with gfxeffects.attach(working, WIDTH, HEIGHT) as image:
            start = time.perf_counter()
            image.sharpen(1)
            return time.perf_counter() - start

    # The helper's scalar rows alone are what a processor without its vector
    # rows runs.
    paths = (["helper", "helper's scalar rows"] if helper is not None else []) + ["NumPy"]
    rows = {"sharpen(1)": sharpen}
    for path in paths:
        rows.update(conversion_rows(path, None if path == "NumPy" else helper, rgb, rgba, path == "helper"))
    applied = paths[0]
    warm = numpy.empty_like(pristine)
    warm.fill(0)
    rows["a fresh block of the words' size from NumPy, first write to each page"] = first_touch(pristine.nbytes)
    rows["the same, pages new from the system (a new mapping each call)"] = first_touch_of_new_pages(pristine.nbytes)
    rows["a copy of the words into a block already touched"] = timed(numpy.copyto, warm, pristine)
    rows["RGB in, shift-and-or helper"] = timed(shift_and_or, rgb)
    # The whole of apply(): conversions, the library's attachment and the
    # effect, Python's share, and whatever the C library makes of the blocks.
    chain = _steps.parse(("sharpen", 1))
    for path in (path for path in paths if path != "helper's scalar rows"):
        for kind, picture in (("RGB", rgb), ("RGBA", rgba)):
            rows[f"apply({kind} picture, 'sharpen', 1), {path}"] = timed(
                _pictures._apply_to_array, numpy, picture, chain, path == "helper")
    if Image is not None:
        picture = Image.fromarray(rgb)
        rows["Pillow RGB in (numpy.asarray, then RGB in)"] = timed(
            lambda: _conversion.to_words(numpy, numpy.asarray(picture)))
        rows["Pillow RGB out (RGB out, then Image.fromarray)"] = (
            timed_pillow_out(helper, rgb) if helper is not None
            else timed(lambda: Image.fromarray(_conversion.NumpyWords(numpy, rgb).picture(), "RGB")))
        rows["of which numpy.asarray(image), Pillow's export"] = timed(numpy.asarray, picture)
        rows["of which Image.fromarray, Pillow's import"] = timed(Image.fromarray, rgb, "RGB")

    times = {name: [] for name in rows}
    for _ in range(repetitions):
        for name, run in rows.items():
            times[name].append(run())

    median = {name: statistics.median(values) for name, values in times.items()}
    base = median["sharpen(1)"]
    print(f"{WIDTH} x {HEIGHT}, {source}; {repetitions} repetitions, median call")
    print(f"Python {platform.python_version()}, NumPy {numpy.__version__}"
          + (f", Pillow {Image.__version__}" if Image is not None else "") + f"; {platform.processor() or platform.machine()}")
    print(f"helper: {_conversion.helper_path() or 'not found, apply() converts with NumPy'}")
    print(f"sharpen(1): {base * 1e3:.2f} ms")
    print()
    print("| Conversion | ÷ sharpen(1) |")
    print("|---|---|")
    for name in rows:
        if name != "sharpen(1)":
            print(f"| {name} | {median[name] / base:.2f} |")
    results = []
    for path in paths:
        for kind in ("RGB", "RGBA"):
            ratio = (median[f"{path} {kind} in"] + median[f"{path} {kind} out"]) / base
            if path == applied:
                results.append(ratio <= TARGET)
                verdict = f" (apply()'s path; target ≤ {TARGET:g}: {'met' if ratio <= TARGET else 'missed'})"
            else:
                verdict = ""
            print(f"| **{path} {kind} in + out** | **{ratio:.2f}**{verdict} |")
    if Image is not None:
        ratio = (median["Pillow RGB in (numpy.asarray, then RGB in)"]
                 + median["Pillow RGB out (RGB out, then Image.fromarray)"]) / base
        print(f"| Pillow RGB in + out ({applied}) | {ratio:.2f} |")
    return 0 if all(results) else 1


def timed_pillow_out(helper, rgb):
    def run():
        words = _conversion.HelperWords(numpy, helper, rgb)
        start = time.perf_counter()
        Image.fromarray(words.picture(), "RGB")
        return time.perf_counter() - start
    return run


if __name__ == "__main__":
    sys.exit(main())
