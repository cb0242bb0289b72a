"""Tests of apply() on NumPy arrays and Pillow images, against the gfxfx tool
on the same PNG files, of what apply and attach refuse, and of the package's
own names."""

import array
import ctypes
import math
import mmap
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import gfxeffects
from gfxeffects import _conversion, _pictures, _steps

try:
    import numpy
except ImportError:
    numpy = None
try:
    from PIL import Image as PILImage
except ImportError:
    PILImage = None

needs_numpy = unittest.skipIf(numpy is None, "NumPy is not installed")
needs_pillow = unittest.skipIf(numpy is None or PILImage is None, "NumPy and Pillow are not both installed")

# A chain with a flip of each kind (the alpha plane moves), a glow, a number
# argument and names in other cases; gfxfx gets the same chain as text.
CHAIN = ("Contrast", 15, "FLIPH", "softglow", 30, "rgbNoise", 60, 1.5, "sepia", "flipV", "sharpen", 1, "flipHV",
         "fliph")
TOOL_CHAIN = ["contrast", "15", "flipH", "softGlow", "30", "rgbNoise", "60", "1.5", "sephia", "flipV",
              "sharpen", "1", "flipHV", "flipH"]


def picture(height, width, channels, seed=7):
    """A gradient with noise and a few bright squares, so that the glow and
    the sharpen both change it."""
    rng = numpy.random.default_rng(seed)
    y, x = numpy.mgrid[0:height, 0:width]
    base = numpy.stack([x * 255 // max(width - 1, 1), y * 255 // max(height - 1, 1), (x + y) % 256], axis=-1)
    noisy = base + rng.integers(-40, 41, base.shape)
    for top, left in ((3, 4), (height // 2, width // 2), (height - 6, width - 7)):
        noisy[top:top + 4, left:left + 4] = 250
    rgb = numpy.clip(noisy, 0, 255).astype(numpy.uint8)
    if channels == 3:
        return rgb
    alpha = ((x * 7 + y * 13) % 256).astype(numpy.uint8)
    return numpy.dstack([rgb, alpha])


@needs_pillow
class SameAsGfxfxTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tool = os.environ.get("GFXFX")
        if not cls.tool or not os.path.exists(cls.tool):
            raise unittest.SkipTest("GFXFX does not name a built gfxfx")
        cls.work = tempfile.TemporaryDirectory(prefix="gfxeffects-apply-")

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def through_gfxfx(self, pixels, mode, name):
        source = os.path.join(self.work.name, name + ".png")
        result = os.path.join(self.work.name, name + "-out.png")
        PILImage.fromarray(pixels, mode).save(source)
        subprocess.run([self.tool, source, result] + TOOL_CHAIN, check=True, timeout=60)
        with PILImage.open(result) as written:
            self.assertEqual(written.mode, mode)
            return numpy.asarray(written)

    def test_rgb_and_rgba_as_numpy_arrays_and_pillow_images(self):
        for channels, mode in ((3, "RGB"), (4, "RGBA")):
            pixels = picture(29, 41, channels)
            expected = self.through_gfxfx(pixels, mode, mode)
            with self.subTest(mode, kind="numpy"):
                numpy.testing.assert_array_equal(gfxeffects.apply(pixels, *CHAIN), expected)
            with self.subTest(mode, kind="pillow"):
                out = gfxeffects.apply(PILImage.fromarray(pixels, mode), *CHAIN)
                self.assertEqual(out.mode, mode)
                numpy.testing.assert_array_equal(numpy.asarray(out), expected)
            if channels == 4:
                # The chain's flips must have moved the alpha plane, not kept it.
                self.assertFalse(numpy.array_equal(expected[..., 3], pixels[..., 3]))


class SameEffectsAsGfxfxTest(unittest.TestCase):
    def test_every_effect_of_the_tool_with_its_arguments_and_aliases(self):
        tool = os.environ.get("GFXFX")
        if not tool or not os.path.exists(tool):
            self.skipTest("GFXFX does not name a built gfxfx")
        listing = subprocess.run([tool, "--list"], capture_output=True, text=True, check=True, timeout=60).stdout
        listed = {}
        for line in listing.splitlines():
            found = re.match(r"^  (\w+)((?: [A-Z]+)*) {2,}\S.*?(?:\(also: ([\w, ]+)\))?$", line)
            if found:
                name, arguments, aliases = found.groups()
                listed[name] = (tuple(arguments.split()), tuple(a.strip() for a in (aliases or "").split(",") if a))
        self.assertEqual(len(listed), 19, listing)
        from gfxeffects import _steps

        ours = {effect.name: effect for effect in _steps.EFFECTS}
        self.assertEqual(set(ours), set(listed))
        for name, (arguments, aliases) in listed.items():
            with self.subTest(name):
                self.assertEqual(tuple(parameter for parameter, _ in ours[name].parameters), arguments)
                for alias in aliases:
                    self.assertIs(_steps.find_effect(alias), ours[name])


@needs_numpy
class ApplyTest(unittest.TestCase):
    def test_conversion_round_trips_at_every_small_size(self):
        for height, width in ((1, 1), (1, 2), (2, 1), (3, 5), (7, 4)):
            for channels in (3, 4):
                with self.subTest(height=height, width=width, channels=channels):
                    pixels = picture(height, width, channels)
                    numpy.testing.assert_array_equal(gfxeffects.apply(pixels, "invert", "invert"), pixels)
                    numpy.testing.assert_array_equal(gfxeffects.apply(pixels, "flipH"), pixels[:, ::-1])
                    numpy.testing.assert_array_equal(gfxeffects.apply(pixels, "flipHV"), pixels[::-1, ::-1])

    def test_words_reach_the_library_as_0x00RRGGBB(self):
        pixels = numpy.array([[[0x12, 0x34, 0x56], [0xFF, 0x00, 0x80]]], dtype=numpy.uint8)
        # colorAnd keeps only the bits named: red, green and blue must sit
        # where the mask puts them.
        for mask, kept in ((0xFF0000, 0), (0x00FF00, 1), (0x0000FF, 2)):
            with self.subTest(mask=hex(mask)):
                expected = numpy.zeros_like(pixels)
                expected[..., kept] = pixels[..., kept]
                numpy.testing.assert_array_equal(gfxeffects.apply(pixels, "colorAnd", mask), expected)

    def test_the_input_is_never_changed_and_a_new_object_comes_back(self):
        for channels in (3, 4):
            pixels = picture(9, 11, channels)
            before = pixels.copy()
            out = gfxeffects.apply(pixels, "invert", "flipV", "softGlow", 8)
            self.assertIsNot(out, pixels)
            self.assertFalse(numpy.shares_memory(out, pixels))
            self.assertEqual((out.shape, out.dtype), (pixels.shape, numpy.uint8))
            numpy.testing.assert_array_equal(pixels, before)

    def test_a_strided_or_read_only_array_is_read_as_it_is(self):
        pixels = picture(8, 12, 3)
        every_other_column = pixels[:, ::2]
        read_only = pixels.copy()
        read_only.setflags(write=False)
        for name, given in (("strided", every_other_column), ("read-only", read_only)):
            with self.subTest(name):
                numpy.testing.assert_array_equal(
                    gfxeffects.apply(given, "emboss"), gfxeffects.apply(numpy.ascontiguousarray(given), "emboss"))

    def test_calls_from_several_threads_wait_for_each_other(self):
        pixels = picture(48, 64, 4)
        expected = gfxeffects.apply(pixels, "sharpen", 2, "flipV")
        results, errors = [], []

        def work():
            try:
                for _ in range(5):
                    results.append(gfxeffects.apply(pixels, "sharpen", 2, "flipV"))
            except Exception as error:  # reported below, not lost in the thread
                errors.append(error)

        threads = [threading.Thread(target=work) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(errors, [])
        self.assertEqual(len(results), 20)
        for result in results:
            numpy.testing.assert_array_equal(result, expected)

    def test_names_match_in_any_case_and_with_the_tools_aliases(self):
        pixels = picture(6, 6, 3)
        groups = {
            "grayscale": ["GRAYSCALE", "gray", "Grey", "greyscale", "GreyScale"],
            "sephia": ["sepia", "SEPHIA", "Sepia"],
            "softGlow": ["softglow", "SOFTGLOW"],
        }
        for name, others in groups.items():
            arguments = (4,) if name == "softGlow" else ()
            expected = gfxeffects.apply(pixels, name, *arguments)
            for other in others:
                with self.subTest(other):
                    numpy.testing.assert_array_equal(gfxeffects.apply(pixels, other, *arguments), expected)

    def test_numpy_numbers_are_arguments_too(self):
        pixels = picture(5, 5, 3)
        numpy.testing.assert_array_equal(
            gfxeffects.apply(pixels, "brightness", numpy.int32(20), "contrast", numpy.float32(10.5)),
            gfxeffects.apply(pixels, "brightness", 20, "contrast", 10.5))

    def test_malformed_chains_name_the_step(self):
        cases = [
            ((), "no steps"),
            (("blur",), r"step 1 \(blur\): missing argument PASSES \(usage: blur PASSES\)"),
            (("invert", "blur", 1.5), r"step 2 \(blur\): PASSES must be an integer, not 1.5"),
            (("blur", "1"), r"step 1 \(blur\): PASSES must be an integer, not '1'"),
            (("blur", True), r"step 1 \(blur\): PASSES must be an integer"),
            (("nosuch",), r"step 1: unknown effect 'nosuch'"),
            (("invert", "sharpen", 1, 2), r"step 3: an effect name, not 2, is expected \(sharpen takes 1 argument\)"),
            ((("blur", 1),), r"step 1: an effect name, not \('blur', 1\), is expected"),
            (("fill", -1), r"step 1 \(fill\): WORD -1 is out of range \(0 to 0xFFFFFFFF\)"),
            (("colorAnd", 1 << 32), r"step 1 \(colorAnd\): MASK 4294967296 is out of range"),
            (("brightness", 1 << 31), r"DELTA 2147483648 is out of range \(-2147483648 to 2147483647\)"),
            (("pruneColor", -(1 << 31) - 1), r"BITS -2147483649 is out of range"),
            (("contrast", math.nan), r"step 1 \(contrast\): AMOUNT must be a finite number"),
            (("contrast", -math.inf), r"AMOUNT must be a finite number"),
            (("contrast", 1e39), r"AMOUNT 1e\+39 is out of range \(a single-precision number"),
            (("contrast", 10 ** 400), r"AMOUNT .* is out of range"),
            (("rgbNoise", 5), r"step 1 \(rgbNoise\): missing argument SEED \(usage: rgbNoise LEVEL SEED\)"),
            (("rgbNoise", 5, "seed"), r"SEED must be a number, not 'seed'"),
            (("invert", None), r"step 2: an effect name, not None, is expected"),
            (("fl\u0130pH",), r"unknown effect"),
        ]
        pixels = picture(3, 3, 3)
        before = pixels.copy()
        for chain, message in cases:
            with self.subTest(chain=chain):
                with self.assertRaisesRegex(ValueError, message):
                    gfxeffects.apply(pixels, *chain)
        numpy.testing.assert_array_equal(pixels, before)

    def test_other_pictures_are_refused(self):
        u8 = numpy.uint8
        cases = [
            ("uint16 RGB", numpy.zeros((4, 4, 3), numpy.uint16), TypeError, "dtype uint16"),
            ("float RGB", numpy.zeros((4, 4, 3)), TypeError, "dtype float64"),
            ("int64 RGB", numpy.zeros((4, 4, 3), dtype=int), TypeError, "dtype int64"),
            ("bool RGBA", numpy.zeros((4, 4, 4), bool), TypeError, "dtype bool"),
            ("int8 RGB", numpy.zeros((4, 4, 3), numpy.int8), TypeError, "dtype int8"),
            ("uint32 words", numpy.zeros((4, 4), numpy.uint32), TypeError, "dtype uint32"),
            ("grey H x W", numpy.zeros((4, 4), u8), ValueError, r"shape \(4, 4\)"),
            ("two channels", numpy.zeros((4, 4, 2), u8), ValueError, r"shape \(4, 4, 2\)"),
            ("five channels", numpy.zeros((4, 4, 5), u8), ValueError, r"shape \(4, 4, 5\)"),
            ("a batch", numpy.zeros((2, 4, 4, 3), u8), ValueError, "shape"),
            ("no rows", numpy.zeros((0, 4, 3), u8), ValueError, "empty"),
            ("a list", [[[0, 0, 0]]], TypeError, "not builtins.list"),
            ("bytes", bytes(12), TypeError, "not builtins.bytes"),
        ]
        for name, given, error, message in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(error, message):
                    gfxeffects.apply(given, "invert")


# Widths around the helper's vector steps (8 pixels, and 11 for RGB read in
# 32-byte loads) and odd ones, in one row and in several.
CONVERSION_SIZES = ((1, 1), (1, 2), (2, 1), (3, 5), (1, 7), (1, 8), (1, 10), (1, 11), (1, 12), (2, 16),
                    (3, 19), (5, 33), (4, 40))
# Chains that move alpha each way and that leave a top byte in the words,
# which the way back drops.
CONVERSION_CHAINS = (("invert",), ("fill", 0xAB123456), ("monochrome",), ("flipH",), ("flipV",), ("flipHV",),
                     ("emboss", "flipH", "fill", 0xFF00FF00, "flipV"))


def by_both_paths(pixels, *steps):
    chain = _steps.parse(steps)
    return (_pictures._apply_to_array(numpy, pixels, chain, use_helper=True),
            _pictures._apply_to_array(numpy, pixels, chain, use_helper=False))


def by_scalar_helper(pixels, *steps):
    """apply() with the helper kept to its scalar rows."""
    chain = _steps.parse(steps)
    converted = _conversion.HelperWords(numpy, _conversion.helper(), pixels, vectors=False)
    return converted.picture(_pictures._run(converted.words(), converted.alpha, chain))


def layouts(pixels):
    """The same picture in memory laid out as apply may be given it."""
    height, width, channels = pixels.shape
    padded = numpy.zeros((height + 2, width + 3, channels), dtype=numpy.uint8)
    padded[1:-1, 2:-1] = pixels
    wide = numpy.zeros((height, 2 * width, channels), dtype=numpy.uint8)
    wide[:, ::2] = pixels
    upside_down = numpy.ascontiguousarray(pixels[::-1])
    reversed_channels = numpy.ascontiguousarray(pixels[..., ::-1])
    read_only = pixels.copy()
    read_only.setflags(write=False)
    return {
        "contiguous": pixels,
        "a crop of a wider picture": padded[1:-1, 2:-1],
        "every other column": wide[:, ::2],
        "rows seen upside down": upside_down[::-1],
        "channels seen reversed": reversed_channels[..., ::-1],
        "column-major": numpy.asfortranarray(pixels),
        "read-only": read_only,
    }


@needs_numpy
class ConversionPathsTest(unittest.TestCase):
    """The compiled helper, with its vector rows and with its scalar rows
    alone, and the NumPy conversions give the same pictures."""

    @classmethod
    def setUpClass(cls):
        if _conversion.helper() is None:
            raise unittest.SkipTest("the conversion helper is not built beside the package or the library")

    def test_both_paths_give_the_same_picture_at_every_size_and_chain(self):
        for height, width in CONVERSION_SIZES:
            for channels in (3, 4):
                pixels = picture(height, width, channels, seed=height * 100 + width)
                for steps in CONVERSION_CHAINS:
                    with self.subTest(height=height, width=width, channels=channels, steps=steps):
                        helped, plain = by_both_paths(pixels, *steps)
                        self.assertEqual((helped.shape, helped.dtype), (pixels.shape, numpy.uint8))
                        numpy.testing.assert_array_equal(helped, plain)
                        numpy.testing.assert_array_equal(by_scalar_helper(pixels, *steps), plain)

    def test_both_paths_give_the_library_the_same_words(self):
        for height, width in CONVERSION_SIZES:
            for channels in (3, 4):
                with self.subTest(height=height, width=width, channels=channels):
                    pixels = picture(height, width, channels, seed=width)
                    plain = _conversion.NumpyWords(numpy, pixels)
                    for vectors in (True, False):
                        helped = _conversion.HelperWords(numpy, _conversion.helper(), pixels, vectors)
                        self.assertEqual(helped.words().dtype, numpy.uint32)
                        numpy.testing.assert_array_equal(helped.words(), plain.words())
                        numpy.testing.assert_array_equal(helped.alpha, plain.alpha)

    def test_without_the_helper_apply_converts_with_numpy(self):
        # The package's modules alone, and the library alone: nothing to find.
        with tempfile.TemporaryDirectory() as bare:
            package = os.path.join(bare, "gfxeffects")
            os.makedirs(package)
            source = os.path.dirname(gfxeffects.__file__)
            for name in os.listdir(source):
                if name.endswith(".py"):
                    shutil.copy(os.path.join(source, name), package)
            library = os.path.join(bare, os.path.basename(gfxeffects.library_path()))
            shutil.copy(gfxeffects.library_path(), library)
            script = (
                "import numpy, gfxeffects\n"
                "from gfxeffects import _conversion\n"
                "assert _conversion.helper() is None, _conversion.helper_path()\n"
                "p = numpy.arange(5 * 7 * 4, dtype=numpy.uint8).reshape(5, 7, 4)\n"
                "assert (gfxeffects.apply(p, 'flipH') == p[:, ::-1]).all()\n"
                "assert (gfxeffects.apply(p[..., :3], 'invert', 'invert') == p[..., :3]).all()\n"
            )
            env = dict(os.environ, PYTHONPATH=bare, GFXEFFECTS_LIBRARY=library)
            result = subprocess.run([sys.executable, "-B", "-c", script], env=env, capture_output=True, text=True,
                                    timeout=60, cwd=bare)
            self.assertEqual(result.returncode, 0, result.stderr)

    def test_every_layout_of_the_input_gives_the_same_picture(self):
        for channels in (3, 4):
            pixels = picture(13, 21, channels)
            expected = by_both_paths(pixels, "sharpen", 1, "flipH")[1]
            for name, given in layouts(pixels).items():
                with self.subTest(name, channels=channels):
                    numpy.testing.assert_array_equal(given, pixels)
                    for result in (*by_both_paths(given, "sharpen", 1, "flipH"),
                                   by_scalar_helper(given, "sharpen", 1, "flipH")):
                        numpy.testing.assert_array_equal(result, expected)

    def test_the_picture_comes_back_in_a_block_of_its_own_size(self):
        # The words' buffer becomes the picture: an RGB result must not keep
        # the quarter more that the words needed.
        for channels in (3, 4):
            with self.subTest(channels=channels):
                result = gfxeffects.apply(picture(9, 10, channels), "invert")
                self.assertIsNone(result.base)
                self.assertTrue(result.flags.c_contiguous and result.flags.owndata)
                self.assertEqual(result.nbytes, 9 * 10 * channels)

    @unittest.skipUnless(sys.platform.startswith("linux"), "guard pages made with mprotect through ctypes")
    def test_a_picture_that_ends_at_a_guard_page_is_not_read_past(self):
        libc = ctypes.CDLL(None, use_errno=True)
        libc.mprotect.argtypes = (ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int)
        page = mmap.PAGESIZE
        for channels in (3, 4):
            for height, width in ((1, 11), (1, 12), (2, 19), (3, 40)):
                with self.subTest(channels=channels, height=height, width=width):
                    region = mmap.mmap(-1, 2 * page)
                    anchor = ctypes.c_char.from_buffer(region)
                    guard = ctypes.addressof(anchor) + page  # made PROT_NONE (0)
                    self.assertEqual(libc.mprotect(guard, page, 0), 0, os.strerror(ctypes.get_errno()))
                    try:
                        size = height * width * channels
                        at_the_end = numpy.frombuffer(region, numpy.uint8, size, page - size)
                        at_the_end = at_the_end.reshape(height, width, channels)
                        pixels = picture(height, width, channels)
                        at_the_end[...] = pixels
                        helped, plain = by_both_paths(at_the_end, "invert")
                        numpy.testing.assert_array_equal(helped, plain)
                        numpy.testing.assert_array_equal(by_scalar_helper(at_the_end, "invert"), plain)
                        del at_the_end
                    finally:
                        # Open again, so that the region closes as any other.
                        libc.mprotect(guard, page, mmap.PROT_READ | mmap.PROT_WRITE)
                        del anchor
                        region.close()


@needs_pillow
class PillowModesTest(unittest.TestCase):
    def test_every_mode_comes_back_in_its_own_mode_and_size(self):
        rgba = PILImage.fromarray(picture(10, 14, 4), "RGBA")
        for mode in ("1", "L", "LA", "P", "PA", "RGB", "RGBA", "I", "F", "CMYK", "YCbCr"):
            with self.subTest(mode):
                given = rgba.convert(mode)
                before = given.tobytes()
                out = gfxeffects.apply(given, "flipH", "brightness", 10)
                self.assertIsInstance(out, PILImage.Image)
                self.assertIsNot(out, given)
                self.assertEqual((out.mode, out.size), (mode, given.size))
                self.assertEqual(given.tobytes(), before)

    def test_each_mode_is_converted_as_pillow_converts_it(self):
        rgba = PILImage.fromarray(picture(10, 14, 4), "RGBA")
        for mode, working in (("L", "RGB"), ("LA", "RGBA"), ("CMYK", "RGB")):
            with self.subTest(mode):
                given = rgba.convert(mode)
                expected = PILImage.fromarray(
                    gfxeffects.apply(numpy.asarray(given.convert(working)), "flipV"), working).convert(mode)
                self.assertEqual(gfxeffects.apply(given, "flipV").tobytes(), expected.tobytes())

    def test_a_palette_picture_with_transparency_keeps_it(self):
        palette = PILImage.fromarray(picture(6, 6, 3)).convert("P")
        palette.info["transparency"] = 0
        out = gfxeffects.apply(palette, "flipH")
        expected = gfxeffects.apply(numpy.asarray(palette.convert("RGBA")), "flipH")
        numpy.testing.assert_array_equal(numpy.asarray(out.convert("RGBA"))[..., 3], expected[..., 3])


class StrictAttachTest(unittest.TestCase):
    def test_only_words_and_raw_bytes_of_the_right_size_are_taken(self):
        refused = [
            ("array('d')", lambda: array.array("d", [0.0] * 4), TypeError, "format 'd'"),
            ("array('i'), signed", lambda: array.array("i", [0] * 4), TypeError, "format 'i'"),
            ("array('H')", lambda: array.array("H", [0] * 8), TypeError, "format 'H'"),
            ("raw bytes too long", lambda: bytearray(20), ValueError, "20 bytes.*exactly 16"),
            ("raw bytes too short", lambda: bytearray(12), ValueError, "12 bytes.*exactly 16"),
            ("words too few", lambda: array.array("I", [0] * 3), ValueError, "3 32-bit words.*needs 16"),
            ("ctypes doubles", lambda: (ctypes.c_double * 4)(), TypeError, "format '<d'"),
        ]
        if array.array("L").itemsize != 4:
            refused.append(("array('L') of 8-byte items", lambda: array.array("L", [0] * 4), TypeError, "8-byte"))
        if numpy is not None:
            refused += [
                ("int64, from dtype=int", lambda: numpy.zeros((2, 2), dtype=int), TypeError, "dtype int64"),
                ("float64", lambda: numpy.zeros((2, 2)), TypeError, "dtype float64"),
                ("float32", lambda: numpy.zeros((2, 2), numpy.float32), TypeError, "dtype float32"),
                ("int32", lambda: numpy.zeros((2, 2), numpy.int32), TypeError, "dtype int32"),
                ("bool", lambda: numpy.zeros((2, 2), bool), TypeError, "dtype bool"),
                ("byte-swapped uint32", lambda: numpy.zeros((2, 2), numpy.dtype("uint32").newbyteorder()),
                 TypeError, "dtype >u4|dtype <u4"),
                ("strided uint32", lambda: numpy.zeros((2, 4), numpy.uint32)[:, ::2], TypeError,
                 "C-contiguous.*dtype uint32"),
                ("uint8 of the wrong size", lambda: numpy.zeros((2, 2, 3), numpy.uint8), ValueError, "exactly 16"),
            ]
        for name, make, error, message in refused:
            with self.subTest(name):
                buffer = make()
                before = bytes(memoryview(buffer).tobytes())
                with self.assertRaisesRegex(error, message):
                    gfxeffects.attach(buffer, 2, 2)
                self.assertEqual(memoryview(buffer).tobytes(), before)
        # Refusals leave nothing attached.
        words = array.array("I", [1, 2, 3, 4])
        with gfxeffects.attach(words, 2, 2) as img:
            img.flipH()
        self.assertEqual(list(words), [2, 1, 4, 3])

    def test_a_strided_buffer_is_still_the_value_error_it_was(self):
        if numpy is None:
            self.skipTest("NumPy is not installed")
        with self.assertRaises(ValueError):
            gfxeffects.attach(numpy.zeros((2, 4), numpy.uint32)[:, ::2], 2, 2)

    def test_every_kind_of_word_buffer_is_taken(self):
        taken = {
            "array('I')": lambda: array.array("I", [0x00102030] * 4),
            "ctypes uint32": lambda: (ctypes.c_uint32 * 4)(*([0x00102030] * 4)),
            "memoryview cast to I": lambda: memoryview(bytearray(array.array("I", [0x00102030] * 4))).cast("I"),
            "bytearray of 16": lambda: bytearray(array.array("I", [0x00102030] * 4).tobytes()),
        }
        if numpy is not None:
            taken["numpy uint32"] = lambda: numpy.full((2, 2), 0x00102030, numpy.uint32)
            taken["numpy 2 x 2 x 4 bytes"] = lambda: numpy.frombuffer(
                array.array("I", [0x00102030] * 4).tobytes(), numpy.uint8).reshape(2, 2, 4).copy()
        for name, make in taken.items():
            with self.subTest(name):
                buffer = make()
                with gfxeffects.attach(buffer, 2, 2) as img:
                    img.invert()
                self.assertEqual(array.array("I", memoryview(buffer).tobytes()).tolist(), [0x00EFDFCF] * 4)


class PackageTest(unittest.TestCase):
    def test_public_names_are_all_and_documented(self):
        public = {name for name in vars(gfxeffects) if not name.startswith("_")}
        self.assertEqual(public, set(gfxeffects.__all__))
        for name in gfxeffects.__all__:
            with self.subTest(name):
                self.assertTrue(getattr(gfxeffects, name).__doc__)
                self.assertEqual(getattr(gfxeffects, name).__module__, "gfxeffects")

    def test_marked_as_typed(self):
        self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(gfxeffects.__file__), "py.typed")))

    def test_version_is_the_librarys(self):
        source = os.environ.get("GFXEFFECTS_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        header = os.path.join(source, "include", "gfxeffects.h")
        if not os.path.isfile(header):
            self.skipTest("the source tree is not at hand")
        with open(header, encoding="utf-8") as text:
            parts = dict(re.findall(r"#define GFXEFFECTS_VERSION_(MAJOR|MINOR|PATCH) (\d+)", text.read()))
        self.assertEqual(gfxeffects.__version__, "{MAJOR}.{MINOR}.{PATCH}".format(**parts))
        with open(os.path.join(source, "CMakeLists.txt"), encoding="utf-8") as text:
            self.assertIn(f"project(gfxeffects VERSION {gfxeffects.__version__} ", text.read())

    def test_imports_and_attaches_without_numpy_or_pillow(self):
        script = (
            "import sys\n"
            "sys.modules['numpy'] = None; sys.modules['PIL'] = None\n"
            "import array, gfxeffects\n"
            "p = array.array('I', [0x00102030])\n"
            "with gfxeffects.attach(p, 1, 1) as img: img.invert()\n"
            "assert p[0] == 0x00EFDFCF\n"
            "try: gfxeffects.apply([[[1, 2, 3]]], 'invert')\n"
            "except TypeError as e: print(e)\n"
        )
        env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(gfxeffects.__file__)))
        result = subprocess.run([sys.executable, "-B", "-c", script], env=env, capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("uint8 NumPy array or a Pillow Image", result.stdout)

    @unittest.skipIf(PILImage is None, "Pillow is not installed")
    def test_a_pillow_image_without_numpy_says_numpy_is_missing(self):
        script = (
            "import sys\n"
            "from PIL import Image\n"
            "sys.modules['numpy'] = None\n"
            "import gfxeffects\n"
            "gfxeffects.apply(Image.new('RGB', (2, 2)), 'invert')\n"
        )
        env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(gfxeffects.__file__)))
        result = subprocess.run([sys.executable, "-B", "-c", script], env=env, capture_output=True, text=True,
                                timeout=60)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("ImportError: gfxeffects: apply on a Pillow image needs NumPy", result.stderr)


if __name__ == "__main__":
    unittest.main()
