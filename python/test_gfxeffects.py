"""Tests of the ctypes module: finding the library, the declared signatures,
the attach rules and at least one word per effect family, checked against
the same values as the C tests."""

import array
import ctypes
import gc
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import gfxeffects

try:
    import numpy
except ImportError:  # the NumPy case is skipped
    numpy = None


def grey(value):
    return value * 0x010101


def rgb(red, green, blue):
    return red << 16 | green << 8 | blue


def run(width, height, words, effect):
    """Attaches `words` as an array('I'), runs `effect(img)` and returns the
    words the image ends with."""
    pixels = array.array("I", words)
    with gfxeffects.attach(pixels, width, height) as img:
        effect(img)
    return list(pixels)


class SignatureTest(unittest.TestCase):
    I32, U32, F32 = ctypes.c_int32, ctypes.c_uint32, ctypes.c_float
    EXPECTED = {
        "initEffects": ((I32, I32, ctypes.POINTER(U32)), I32),
        "gfxDeInit": ((), None),
        "gfxCls": ((), None),
        "gfxFill": ((U32,), None),
        "gfxColorAnd": ((U32,), None),
        "gfxInvert": ((), None),
        "gfxPruneColor": ((I32,), None),
        "gfxBrightness": ((I32,), None),
        "gfxContrast": ((F32,), None),
        "gfxGrayscale": ((), None),
        "gfxSephia": ((), None),
        "gfxRGBNoise": ((I32, F32), None),
        "gfxFlipH": ((), None),
        "gfxFlipV": ((), None),
        "gfxFlipHV": ((), None),
        "gfxBlur": ((I32,), None),
        "gfxSharpen": ((I32,), None),
        "gfxEmboss": ((), None),
        "gfxSobelGradient": ((), None),
        "gfxSoftGlow": ((I32,), None),
        "gfxMonochrome": ((), None),
    }

    def test_all_twenty_one_functions_are_declared(self):
        lib = gfxeffects.library()
        self.assertEqual(len(self.EXPECTED), 21)
        for name, (argtypes, restype) in self.EXPECTED.items():
            with self.subTest(name=name):
                function = getattr(lib, name)
                self.assertEqual(tuple(function.argtypes), argtypes)
                self.assertIs(function.restype, restype)

    def test_the_library_named_by_the_environment_is_used(self):
        named = os.environ.get("GFXEFFECTS_LIBRARY")
        if not named:
            self.skipTest("GFXEFFECTS_LIBRARY is not set")
        self.assertEqual(gfxeffects.library_path(), named)


@unittest.skipUnless(sys.platform.startswith("linux"), "the search uses Linux library names")
class LibrarySearchTest(unittest.TestCase):
    """Each case imports a copy of the module in a fresh interpreter, with the
    environment arranged for one step of the search."""

    def setUp(self):
        self.library = os.path.realpath(gfxeffects.library_path())
        self.assertTrue(os.path.isfile(self.library), self.library)
        self.root = tempfile.mkdtemp(prefix="gfxeffects-search-")
        self.addCleanup(shutil.rmtree, self.root)
        self.module_dir = self.directory("module")
        self.package_dir = os.path.join(self.module_dir, "gfxeffects")
        shutil.copytree(os.path.dirname(gfxeffects.__file__), self.package_dir,
                        ignore=shutil.ignore_patterns("__pycache__", "*.so*"))

    def directory(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        return path

    def link_library(self, directory):
        path = os.path.join(directory, "libgfxeffects.so.1")
        os.symlink(self.library, path)
        return path

    def load(self, **environment):
        env = {k: v for k, v in os.environ.items() if k not in ("GFXEFFECTS_LIBRARY", "LD_LIBRARY_PATH")}
        env.update(environment)
        env["PYTHONPATH"] = self.module_dir
        script = (
            "import array, gfxeffects\n"
            "p = array.array('I', [0x12345678])\n"
            "with gfxeffects.attach(p, 1, 1) as img: img.invert()\n"
            "print(gfxeffects.library_path()); print(hex(p[0]))\n"
        )
        return subprocess.run(
            [sys.executable, "-B", "-c", script],
            env=env, cwd=self.root, capture_output=True, text=True, timeout=60,
        )

    def assertLoaded(self, result, expected_path):
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.split(), [expected_path, "0x12cba987"])

    def test_environment_variable_comes_first(self):
        # Not a library at all: loading it would fail.
        with open(os.path.join(self.package_dir, "libgfxeffects.so.1"), "w") as junk:
            junk.write("not a library\n")
        self.assertLoaded(self.load(GFXEFFECTS_LIBRARY=self.library), self.library)

    def test_a_library_inside_the_package_comes_before_the_system_loader(self):
        beside = self.link_library(self.package_dir)
        self.link_library(self.directory("system"))
        self.assertLoaded(self.load(LD_LIBRARY_PATH=os.path.join(self.root, "system")), beside)

    def test_the_system_loader_comes_last(self):
        self.link_library(self.directory("system"))
        self.assertLoaded(self.load(LD_LIBRARY_PATH=os.path.join(self.root, "system")), "libgfxeffects.so.1")

    def test_a_missing_file_in_the_environment_variable_is_an_error(self):
        self.link_library(self.package_dir)  # not used instead
        missing = os.path.join(self.root, "no-such-library.so")
        result = self.load(GFXEFFECTS_LIBRARY=missing)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("OSError", result.stderr)
        self.assertIn(missing, result.stderr)
        self.assertIn("GFXEFFECTS_LIBRARY", result.stderr)

    def test_no_library_anywhere_names_the_environment_variable(self):
        probe = subprocess.run(["/sbin/ldconfig", "-p"], capture_output=True, text=True)
        if "libgfxeffects.so.1" in probe.stdout:
            self.skipTest("a libgfxeffects is installed on this system")
        result = self.load()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("cannot find the gfxeffects library", result.stderr)
        self.assertIn("GFXEFFECTS_LIBRARY", result.stderr)


class AttachTest(unittest.TestCase):
    def test_every_kind_of_writable_buffer_is_changed_in_place(self):
        words = [0x12345678, 0x80000000, 0xFF804020, 0x00000000]
        inverted = [0x12CBA987, 0x80FFFFFF, 0xFF7FBFDF, 0x00FFFFFF]
        buffers = {
            "array": array.array("I", words),
            "bytearray": bytearray(array.array("I", words).tobytes()),
            "memoryview": memoryview(bytearray(array.array("I", words).tobytes())),
        }
        if numpy is not None:
            buffers["numpy"] = numpy.array(words, dtype=numpy.uint32)
        for name, buffer in buffers.items():
            with self.subTest(buffer=name):
                with gfxeffects.attach(buffer, 2, 2) as img:
                    self.assertIs(img.buffer, buffer)
                    img.invert()
                self.assertEqual(array.array("I", bytes(buffer)).tolist(), inverted)

    @unittest.skipIf(numpy is None, "NumPy is not installed")
    def test_numpy_image_of_rows_and_columns(self):
        image = numpy.arange(6, dtype=numpy.uint32).reshape(2, 3)
        with gfxeffects.attach(image, 3, 2) as img:
            img.flipHV()
        self.assertEqual(image.tolist(), [[5, 4, 3], [2, 1, 0]])
        with self.assertRaises(ValueError):  # every other column: not one block of memory
            gfxeffects.attach(numpy.zeros((4, 4), dtype=numpy.uint32)[:, ::2], 2, 4)

    def test_a_larger_buffer_is_fine_and_only_its_start_is_used(self):
        self.assertEqual(run(2, 1, [1, 2, 3], lambda img: img.flipH()), [2, 1, 3])

    def test_unusable_buffers_are_refused(self):
        cases = [
            ("too small", array.array("I", [0] * 5), 3, 2, ValueError, "needs 24"),
            ("bytes are read-only", bytes(16), 2, 2, TypeError, "read-only"),
            ("a read-only view", memoryview(bytearray(16)).toreadonly(), 2, 2, TypeError, "read-only"),
            ("a list is no buffer", [0, 0, 0, 0], 2, 2, TypeError, "writable buffer"),
            ("not on a word boundary", memoryview(bytearray(20))[1:], 2, 2, ValueError, "4-byte"),
            ("zero width", bytearray(16), 0, 2, ValueError, "width"),
            ("negative height", bytearray(16), 2, -1, ValueError, "height"),
            ("2**30 pixels", bytearray(16), 1 << 15, 1 << 15, ValueError, r"2\*\*30"),
            ("a float width", bytearray(16), 2.0, 2, TypeError, ""),
        ]
        for name, buffer, width, height, error, text in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(error, text):
                    gfxeffects.attach(buffer, width, height)
        # None of them was left attached.
        self.assertEqual(run(1, 1, [0], lambda img: img.fill(7)), [7])

    def test_the_buffer_cannot_be_resized_while_attached(self):
        buffer = bytearray(16)
        with gfxeffects.attach(buffer, 2, 2):
            with self.assertRaises(BufferError):
                buffer.extend(bytes(1 << 20))
        buffer.extend(bytes(4))  # released: the buffer is the caller's again
        self.assertEqual(len(buffer), 20)

    def test_a_second_attach_is_refused_while_one_is_open(self):
        first, second = array.array("I", [0x000000FF]), array.array("I", [0x0000FF00])
        with gfxeffects.attach(first, 1, 1) as img:
            with self.assertRaisesRegex(gfxeffects.Error, "already attached"):
                gfxeffects.attach(second, 1, 1)
            img.invert()  # the first image is still the attached one
        self.assertEqual(list(first), [0x00FFFF00])
        self.assertEqual(list(second), [0x0000FF00])
        with gfxeffects.attach(second, 1, 1) as img:  # free again once released
            img.invert()
        self.assertEqual(list(second), [0x00FF00FF])

    def test_every_method_refuses_after_release(self):
        pixels = array.array("I", [0x00102030] * 4)
        with gfxeffects.attach(pixels, 2, 2) as img:
            pass
        self.assertTrue(img.released)
        self.assertIsNone(img.buffer)
        calls = {
            "cls": (), "fill": (1,), "colorAnd": (1,), "invert": (), "pruneColor": (1,),
            "brightness": (1,), "contrast": (1.0,), "grayscale": (), "sephia": (), "rgbNoise": (1, 0.5),
            "flipH": (), "flipV": (), "flipHV": (), "blur": (1,), "sharpen": (1,), "emboss": (),
            "sobelGradient": (), "softGlow": (4,), "monochrome": (),
        }
        for method, args in calls.items():
            with self.subTest(method=method):
                with self.assertRaisesRegex(gfxeffects.Error, method + r"\(\): the image has been released"):
                    getattr(img, method)(*args)
        # Above all the four that the library does not guard left it alone.
        self.assertEqual(list(pixels), [0x00102030] * 4)
        img.release()  # a second release does nothing

    def test_release_without_with_and_a_dropped_image(self):
        pixels = array.array("I", [1])
        img = gfxeffects.attach(pixels, 1, 1)
        img.fill(5)
        img.release()
        self.assertEqual(list(pixels), [5])
        gfxeffects.attach(array.array("I", [0]), 1, 1).invert()  # dropped at once
        gc.collect()
        self.assertEqual(run(1, 1, [3], lambda img: img.fill(4)), [4])

    def test_arguments_are_checked_before_the_call(self):
        cases = [
            ("brightness", (1 << 31,), OverflowError),
            ("brightness", (-(1 << 31) - 1,), OverflowError),
            ("blur", (1.5,), TypeError),
            ("fill", (-1,), OverflowError),
            ("fill", (1 << 32,), OverflowError),
            ("contrast", ("40",), TypeError),
            ("rgbNoise", (1, "seed"), TypeError),
        ]
        pixels = array.array("I", [0x00808080])
        with gfxeffects.attach(pixels, 1, 1) as img:
            for method, args, error in cases:
                with self.subTest(method=method, args=args):
                    with self.assertRaises(error):
                        getattr(img, method)(*args)
        self.assertEqual(list(pixels), [0x00808080])


class EffectTest(unittest.TestCase):
    def expect_words(self, effect, pairs):
        """Runs `effect` on each word of `pairs` (before, after) as a 1-pixel
        image row and compares every word."""
        before = [b for b, _ in pairs]
        self.assertEqual(
            [hex(w) for w in run(len(before), 1, before, effect)], [hex(a) for _, a in pairs]
        )

    def test_clear_fill_mask_invert_and_prune(self):
        cases = {
            "cls": (lambda img: img.cls(), [(0xFF123456, 0), (0x00000001, 0), (0xFFFFFFFF, 0)]),
            "fill": (lambda img: img.fill(0x12345678), [(0xAB123456, 0x12345678), (0, 0x12345678)]),
            "colorAnd": (
                lambda img: img.colorAnd(0xFF00FF00),
                [(0x12345678, 0x12005600), (0xFFFFFFFF, 0xFF00FF00), (0x00FF00FF, 0)],
            ),
            "invert": (
                lambda img: img.invert(),
                [(0x80000000, 0x80FFFFFF), (0x12345678, 0x12CBA987), (0x7F0F00F0, 0x7FF0FF0F)],
            ),
            "pruneColor 3": (
                lambda img: img.pruneColor(3),
                [(0xFFFFFFFF, 0x00F8F8F8), (0x12345678, 0x00305078), (0xAB123456, 0x00103050)],
            ),
            "pruneColor -29 acts as 3": (
                lambda img: img.pruneColor(-29),
                [(0xFFFFFFFF, 0x00F8F8F8), (0x12345678, 0x00305078)],
            ),
        }
        for name, (effect, pairs) in cases.items():
            with self.subTest(name):
                self.expect_words(effect, pairs)

    def test_tone(self):
        cases = {
            "brightness 16": (lambda img: img.brightness(16), [(0x00102030, 0x00203040), (0x00F0F5FA, 0x00FFFFFF)]),
            "brightness -1000 acts as -127": (
                lambda img: img.brightness(-1000),
                [(0x00808080, 0x00010101), (0x007F7F7F, 0)],
            ),
            # Single precision: 1.4 in double would give 152, 201 and 250.
            "contrast 40": (
                lambda img: img.contrast(40),
                [
                    (0xFF8C8080, 0x00978080),
                    (0x0180A580, 0x0080C880),
                    (0x808080BE, 0x008080F9),
                    (0x007F7F7F, 0x007E7E7E),
                ],
            ),
            "contrast -100": (lambda img: img.contrast(-100.0), [(0x00FF0000, 0x007F7F7F), (0xAB000000, 0x007F7F7F)]),
            "contrast NaN": (lambda img: img.contrast(float("nan")), [(0xAB123456, 0xAB123456)]),
            "grayscale": (
                lambda img: img.grayscale(),
                [(0x00FF0000, 0x00555555), (0xFF102030, 0x00202020), (0x00FFFFFE, 0x00FEFEFE)],
            ),
            "sephia": (
                lambda img: img.sephia(),
                [(0x00808080, 0x00ACA999), (0x00FF0000, 0x0064222D), (0x00040B15, 0x000E0F0E)],
            ),
            "sepia is sephia": (lambda img: img.sepia(), [(0x0000FF00, 0x00C4F3B7)]),
        }
        for name, (effect, pairs) in cases.items():
            with self.subTest(name):
                self.expect_words(effect, pairs)

    def test_rgb_noise_is_seeded_and_only_brightens(self):
        start = [(i * 2654435761) & 0xFFFFFFFF for i in range(40 * 30)]
        results = [run(40, 30, start, lambda img, s=seed: img.rgbNoise(100, s)) for seed in (0.7, 0.7, 0.8)]
        self.assertEqual(results[0], results[1])
        self.assertNotEqual(results[0], results[2])
        self.assertNotEqual(results[0], start)

        start = [(i * 0x9E3779B9) & 0xFF7F7F7F for i in range(32 * 16)]
        after = run(32, 16, start, lambda img: img.rgbNoise(1000, 3.25))
        for before, now in zip(start, after):
            self.assertEqual(now >> 24, 0, "every pixel is picked, so every top byte is cleared")
            for shift in (0, 8, 16):
                b, n = (before >> shift) & 0xFF, (now >> shift) & 0xFF
                self.assertTrue(n >= b and (n - b <= 126 or n == 255), (hex(before), hex(now)))

    def test_flips_three_by_two(self):
        words = [(n << 24) | (n * 0x00010203) for n in range(1, 7)]
        a, b, c, d, e, f = words
        cases = {
            "flipH": (lambda img: img.flipH(), [c, b, a, f, e, d]),
            "flipV": (lambda img: img.flipV(), [d, e, f, a, b, c]),
            "flipHV": (lambda img: img.flipHV(), [f, e, d, c, b, a]),
        }
        for name, (effect, expected) in cases.items():
            with self.subTest(name):
                self.assertEqual(run(3, 2, words, effect), expected)

    def test_neighbourhood_filters(self):
        sharpened = [0] * 49
        for x, y, v in [(3, 3, 255)] + [(x, y, 31) for x in (2, 3, 4) for y in (2, 3, 4) if (x, y) != (3, 3)]:
            sharpened[y * 7 + x] = grey(v)
        dot = [0x5A000000] * 49
        dot[3 * 7 + 3] |= grey(255)

        glow_before = [0xAB646464] * 169
        glow_before[6 * 13 + 6] = 0xABC8C8C8
        glow_after = [grey(100)] * 169
        glow_after[6 * 13 + 6] = grey(204)
        for x, y in ((5, 6), (7, 6), (6, 5), (6, 7)):
            glow_after[y * 13 + x] = grey(101)

        W, B = 0xFFFFFFFF, 0
        cases = [
            (
                "blur 1, 3 x 3 white centre",
                3, 3, lambda img: img.blur(1),
                [0xC3000000 | grey(v) for v in (0, 0, 0, 0, 255, 0, 0, 0, 0)],
                [grey(v) for v in (63, 63, 15, 63, 63, 15, 31, 19, 27)],
            ),
            ("sharpen 1, white dot", 7, 7, lambda img: img.sharpen(1), dot, sharpened),
            (
                "emboss, 2 x 2",
                2, 2, lambda img: img.emboss(),
                [rgb(200, 100, 150), 0xA1445566, 0xB2778899, rgb(50, 150, 50)],
                [rgb(255, 178, 228), 0xA1445566, 0xB2778899, rgb(50, 150, 50)],
            ),
            ("sobelGradient, white", 1, 1, lambda img: img.sobelGradient(), [0x00FFFFFF], [grey(254)]),
            ("sobelGradient, grey 80", 1, 1, lambda img: img.sobelGradient(), [0x00808080], [grey(2)]),
            ("softGlow 4, radius 2", 13, 13, lambda img: img.softGlow(4), glow_before, glow_after),
            ("monochrome, grey 128", 3, 3, lambda img: img.monochrome(), [grey(128)] * 9, [B, W, B, W, W, W, B, W, B]),
            ("monochrome, grey 127", 3, 3, lambda img: img.monochrome(), [grey(127)] * 9, [W, B, W, B, B, B, W, B, W]),
        ]
        for name, width, height, effect, before, expected in cases:
            with self.subTest(name):
                self.assertEqual([hex(w) for w in run(width, height, before, effect)], [hex(w) for w in expected])


if __name__ == "__main__":
    unittest.main()
