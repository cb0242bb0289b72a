"""Tests of the gfxfx command: effect chains, the PNG kinds it reads, the alpha
plane, and a clear one-line error with no output file for every bad input.

The PNG files are written and read here with zlib alone, so the tests check
the tool against an independent reading of the format. GFXFX names the tool.
"""

import os
import re
import resource
import signal
import struct
import subprocess
import tempfile
import time
import unittest
import zlib

GFXFX = os.environ.get("GFXFX", "gfxfx")

GREY, RGB, PALETTE, GREY_ALPHA, RGBA = 0, 2, 3, 4, 6
CHANNELS = {GREY: 1, RGB: 3, PALETTE: 1, GREY_ALPHA: 2, RGBA: 4}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def pack_rows(samples, depth):
    """Rows of integer samples as PNG scanlines, each with filter 0."""
    raw = bytearray()
    for row in samples:
        raw.append(0)
        if depth == 16:
            for s in row:
                raw += struct.pack(">H", s)
        elif depth == 8:
            raw += bytes(row)
        else:
            bits = 0
            count = 0
            for s in row:
                bits = bits << depth | s
                count += depth
                if count == 8:
                    raw.append(bits)
                    bits = count = 0
            if count:
                raw.append(bits << (8 - count))
    return raw


# Adam7: first column, first row, column step and row step of each pass.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(width, height, colour, depth, samples, extra=(), ihdr=None, interlaced=False):
    """A PNG of `samples` (one list of integer samples a row), every row
    with filter 0, packed at `depth` bits; `extra` chunks go before IDAT."""
    if interlaced:
        step = CHANNELS[colour]
        raw = bytearray()
        for x0, y0, dx, dy in ADAM7:
            columns = range(x0, width, dx)
            if not columns:
                continue  # an empty pass has no scanlines at all
            rows = [[s for x in columns for s in samples[y][x * step : (x + 1) * step]]
                    for y in range(y0, height, dy)]
            raw += pack_rows(rows, depth)
    else:
        raw = pack_rows(samples, depth)
    header = ihdr or struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 1 if interlaced else 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + b"".join(chunk(k, d) for k, d in extra)
        + chunk(b"IDAT", zlib.compress(bytes(raw)))
        + chunk(b"IEND", b"")
    )


def read_png(data):
    """(width, height, colour type, rows of pixel tuples) of an 8-bit,
    non-interlaced RGB or RGBA PNG, as gfxfx writes them."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    at, idat = 8, b""
    while at < len(data):
        (length,) = struct.unpack(">I", data[at : at + 4])
        kind, body = data[at + 4 : at + 8], data[at + 8 : at + 8 + length]
        assert zlib.crc32(kind + body) == struct.unpack(">I", data[at + 8 + length : at + 12 + length])[0]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (RGB, RGBA) and interlace == 0, (depth, colour, interlace)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    step = CHANNELS[colour]
    stride = width * step
    raw = zlib.decompress(idat)
    rows, prior = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - step] if i >= step else 0
            up = prior[i]
            corner = prior[i - step] if i >= step else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                row[i] = (row[i] + predictor) & 255
        rows.append([tuple(row[x * step : (x + 1) * step]) for x in range(width)])
        prior = row
    return width, height, colour, rows


def rgb_rows(pixels, width):
    """Rows of (r, g, b) tuples from a flat list, as PNG sample rows."""
    return [sum(pixels[y : y + width], ()) for y in range(0, len(pixels), width)]


class Workspace(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gfxfx-test-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.dir]))

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def gfxfx(self, *args, **options):
        return subprocess.run([GFXFX, *args], capture_output=True, text=True, timeout=60, **options)

    def run_ok(self, source, *effects):
        """Runs gfxfx on the PNG bytes `source` and returns the output read back."""
        src = self.write("in.png", source)
        out = self.path("out.png")
        result = self.gfxfx(src, out, *effects)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        with open(out, "rb") as f:
            return read_png(f.read())


# A 3 x 2 RGB picture with distinct pixels.
PIXELS = [(0x10, 0x20, 0x30), (0xFF, 0x00, 0x80), (0x12, 0x34, 0x56),
          (0x00, 0x00, 0x00), (0xFF, 0xFF, 0xFF), (0x80, 0x80, 0x80)]
PICTURE = png(3, 2, RGB, 8, rgb_rows(PIXELS, 3))


def inverted(p):
    return tuple(255 - c for c in p)


class EffectChainTest(Workspace):
    def test_effects_match_the_library_and_run_left_to_right(self):
        cases = [
            (["invert"], [inverted(p) for p in PIXELS]),
            # Brightness then invert differs from the other order.
            (["brightness", "16", "invert"], [(0xDF, 0xCF, 0xBF)]),
            (["invert", "brightness", "16"], [(0xFF, 0xEF, 0xDF)]),
            # The contrast factor is computed in single precision: 140 -> 151.
            (["contrast", "40"], [(0x97, 0x00, 0x00)]),
            (["fill", "0xFF8000"], [(0xFF, 0x80, 0x00)] * 6),
            (["fill", "16744448"], [(0xFF, 0x80, 0x00)] * 6),
            (["colorAnd", "0X00FF00"], [(0, 0x20, 0), (0, 0, 0), (0, 0x34, 0)]),
            (["pruneColor", "-29"], [(0x10, 0x20, 0x30), (0xF8, 0x00, 0x80), (0x10, 0x30, 0x50)]),
            (["flipH"], [PIXELS[2], PIXELS[1], PIXELS[0], PIXELS[5], PIXELS[4], PIXELS[3]]),
            (["flipV", "flipH"], list(reversed(PIXELS))),
            (["grayscale"], [(0x20,) * 3, (0x7F,) * 3]),
        ]
        inputs = {"contrast": [(0x8C, 0x00, 0x00)] * 6}
        for effects, expected in cases:
            with self.subTest(effects=effects):
                source = PICTURE
                if effects[0] in inputs:
                    source = png(3, 2, RGB, 8, rgb_rows(inputs[effects[0]], 3))
                _, _, colour, rows = self.run_ok(source, *effects)
                self.assertEqual(colour, RGB)
                got = [p for row in rows for p in row]
                self.assertEqual(got[: len(expected)], expected)

    def test_names_ignore_case_and_sepia_is_sephia(self):
        results = {}
        for name in ("sephia", "sepia", "SEPHIA", "Sepia"):
            results[name] = self.run_ok(PICTURE, name)
        self.assertEqual(len({repr(r) for r in results.values()}), 1)
        self.assertEqual(self.run_ok(PICTURE, "FLIPHV"), self.run_ok(PICTURE, "flipHV"))
        self.assertEqual(self.run_ok(PICTURE, "softglow", "8"), self.run_ok(PICTURE, "softGlow", "8"))

    def test_rgb_noise_takes_a_level_and_a_seed(self):
        grey = png(16, 16, RGB, 8, [[0x40] * 48] * 16)
        first = self.run_ok(grey, "rgbNoise", "100", "0.7")
        self.assertEqual(first, self.run_ok(grey, "rgbNoise", "100", "0.7"))
        self.assertNotEqual(first, self.run_ok(grey, "rgbNoise", "100", "0.8"))

    def test_every_listed_effect_runs(self):
        listing = self.gfxfx("--list")
        self.assertEqual(listing.returncode, 0)
        arguments = {"WORD": "0x102030", "MASK": "0xFFFF00", "BITS": "3", "DELTA": "-20", "AMOUNT": "25",
                     "LEVEL": "50", "SEED": "1.5", "PASSES": "1", "SIZE": "4"}
        effects = []
        for line in listing.stdout.splitlines():
            if line.startswith("  ") and not line.startswith("   "):
                name, *args = re.split(r"\s{2,}", line.strip())[0].split()
                effects.append([name] + [arguments[a] for a in args])
        names = [e[0] for e in effects]
        self.assertEqual(names, ["cls", "fill", "colorAnd", "invert", "pruneColor", "brightness", "contrast",
                                 "grayscale", "sephia", "rgbNoise", "flipH", "flipV", "flipHV", "blur",
                                 "sharpen", "emboss", "sobelGradient", "softGlow", "monochrome"])
        chain = [word for effect in effects for word in effect]
        self.run_ok(PICTURE, *chain)

    def test_verbose_prints_the_time_of_every_step(self):
        src = self.write("in.png", PICTURE)
        result = self.gfxfx("-v", src, self.path("out.png"), "contrast", "40", "sharpen", "1", "softGlow", "60")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 5, lines)
        self.assertRegex(lines[0], r"^gfxfx: read .*in\.png \(3 x 2, PNG, 8-bit RGB\): [0-9.]+ m?s$")
        for line, step in zip(lines[1:4], ("contrast 40", "sharpen 1", "softGlow 60")):
            self.assertRegex(line, rf"^gfxfx: {step}: [0-9.]+ m?s, \d of 6 pixels changed")
        self.assertRegex(lines[4], r"^gfxfx: wrote .*out\.png \(PNG, 8-bit RGB\)")

    def test_the_output_may_replace_the_input(self):
        src = self.write("in.png", PICTURE)
        result = self.gfxfx(src, src, "invert")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(src, "rb") as f:
            _, _, _, rows = read_png(f.read())
        self.assertEqual(rows[0][0], inverted(PIXELS[0]))
        self.assertEqual(sorted(os.listdir(self.dir)), ["in.png"])

    def test_help_and_list(self):
        help_text = self.gfxfx("--help")
        self.assertEqual(help_text.returncode, 0)
        self.assertIn("gfxfx [OPTION]... INPUT OUTPUT EFFECT [ARG...]", help_text.stdout)
        listing = " ".join(self.gfxfx("--list").stdout.split())
        for expected in ("rgbNoise LEVEL SEED", "-127..127", "#RRGGBB", "234", "sepia", "at most 255", "528",
                         "every 6th pixel", "half a pixel", "alpha plane does not move", "gray, grey, greyscale"):
            self.assertIn(expected, listing)


class InputKindsTest(Workspace):
    """Every PNG kind becomes 8-bit RGB; transparency becomes an alpha plane
    that effects leave alone and flips move with the pixels."""

    def test_conversions(self):
        trns_rgb = (b"tRNS", struct.pack(">HHH", 0x12, 0x34, 0x56))
        palette = (b"PLTE", bytes([0x10, 0x20, 0x30, 0xFF, 0x00, 0x80, 0x12, 0x34, 0x56]))
        cases = [
            ("8-bit grey", png(2, 1, GREY, 8, [[0x00, 0xC8]]), RGB, [(0xFF,) * 3, (0x37,) * 3]),
            ("1-bit grey", png(3, 1, GREY, 1, [[0, 1, 0]]), RGB, [(0xFF,) * 3, (0,) * 3, (0xFF,) * 3]),
            ("4-bit grey", png(2, 1, GREY, 4, [[0x0, 0x5]]), RGB, [(0xFF,) * 3, (0xAA,) * 3]),
            ("16-bit RGB", png(1, 1, RGB, 16, [[0x1010, 0x2020, 0xFFFF]]), RGB, [(0xEF, 0xDF, 0x00)]),
            ("16-bit grey", png(1, 1, GREY, 16, [[0x8080]]), RGB, [(0x7F,) * 3]),
            ("palette", png(3, 1, PALETTE, 8, [[2, 0, 1]], [palette]), RGB,
             [(0xED, 0xCB, 0xA9), (0xEF, 0xDF, 0xCF), (0x00, 0xFF, 0x7F)]),
            ("2-bit palette", png(3, 1, PALETTE, 2, [[1, 1, 0]], [palette]), RGB,
             [(0x00, 0xFF, 0x7F), (0x00, 0xFF, 0x7F), (0xEF, 0xDF, 0xCF)]),
            ("palette with tRNS", png(3, 1, PALETTE, 8, [[2, 0, 1]], [palette, (b"tRNS", bytes([0x40, 0x00]))]),
             RGBA, [(0xED, 0xCB, 0xA9, 0xFF), (0xEF, 0xDF, 0xCF, 0x40), (0x00, 0xFF, 0x7F, 0x00)]),
            ("RGB with tRNS", png(2, 1, RGB, 8, [[0x12, 0x34, 0x56, 0x12, 0x34, 0x57]], [trns_rgb]), RGBA,
             [(0xED, 0xCB, 0xA9, 0x00), (0xED, 0xCB, 0xA8, 0xFF)]),
            ("grey with tRNS", png(2, 1, GREY, 8, [[7, 8]], [(b"tRNS", struct.pack(">H", 8))]), RGBA,
             [(0xF8,) * 3 + (0xFF,), (0xF7,) * 3 + (0,)]),
            ("grey and alpha", png(1, 1, GREY_ALPHA, 8, [[0x20, 0x99]]), RGBA, [(0xDF,) * 3 + (0x99,)]),
            ("16-bit RGBA", png(1, 1, RGBA, 16, [[0, 0, 0, 0x8080]]), RGBA, [(0xFF, 0xFF, 0xFF, 0x80)]),
        ]
        for name, source, colour, expected in cases:
            with self.subTest(name):
                width, height, got_colour, rows = self.run_ok(source, "invert")
                self.assertEqual(got_colour, colour)
                self.assertEqual(rows[0], expected)

    def test_interlaced_pictures_are_read_whole(self):
        # 10 x 9 covers every Adam7 pass, with partial 8 x 8 blocks.
        width, height = 10, 9
        pixels = [(x * 25, y * 28, (x * 7 + y * 13) % 256) for y in range(height) for x in range(width)]
        grey = [((x + y) % 2,) for y in range(height) for x in range(width)]
        cases = [
            ("8-bit RGB", RGB, 8, pixels, [inverted(p) for p in pixels]),
            ("1-bit grey", GREY, 1, grey, [(0xFF * (1 - g[0]),) * 3 for g in grey]),
        ]
        for name, colour, depth, source, expected in cases:
            with self.subTest(name):
                data = png(width, height, colour, depth, rgb_rows(source, width), interlaced=True)
                got_width, got_height, _, rows = self.run_ok(data, "invert")
                self.assertEqual((got_width, got_height), (width, height))
                self.assertEqual([p for row in rows for p in row], expected)

    def test_alpha_stays_with_its_pixel_through_flips_only(self):
        # 3 x 2 RGBA; the alpha of each pixel is its index times 0x11.
        samples = [[], []]
        for i, p in enumerate(PIXELS):
            samples[i // 3] += list(p) + [i * 0x11]
        source = png(3, 2, RGBA, 8, samples)
        alphas = [i * 0x11 for i in range(6)]

        def alpha_of(rows):
            return [p[3] for row in rows for p in row]

        order = {"flipH": [2, 1, 0, 5, 4, 3], "flipV": [3, 4, 5, 0, 1, 2], "flipHV": [5, 4, 3, 2, 1, 0]}
        for flip, indices in order.items():
            with self.subTest(flip):
                rows = self.run_ok(source, flip)[3]
                self.assertEqual(alpha_of(rows), [alphas[i] for i in indices])
                self.assertEqual([p[:3] for row in rows for p in row], [PIXELS[i] for i in indices])
        # fill writes the top byte and monochrome sets it too; neither reaches the alpha plane.
        for effects in (["fill", "0xAB102030"], ["monochrome"], ["blur", "3", "softGlow", "10", "emboss"]):
            with self.subTest(effects=effects):
                self.assertEqual(alpha_of(self.run_ok(source, *effects)[3]), alphas)
        self.assertEqual(self.run_ok(source, "fill", "0xAB102030")[3][0][0], (0x10, 0x20, 0x30, 0))


class BadInputTest(Workspace):
    """Every bad input: exit status not 0, exactly one line on stderr that
    names the problem, and no output file (an old one is left untouched)."""

    def expect_failure(self, args, message, status=None, output="out.png", **options):
        out = self.path(output)
        with open(out, "wb") as f:
            f.write(b"old output")
        result = self.gfxfx(*[a.replace("{dir}", self.dir) for a in args], **options)
        self.assertNotEqual(result.returncode, 0, result.stderr)
        if status is not None:
            self.assertEqual(result.returncode, status)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith("gfxfx: "), lines[0])
        self.assertIn(message, lines[0])
        self.assertEqual(result.stdout, "")
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"old output")
        leftovers = [n for n in os.listdir(self.dir) if n not in ("in.png", "out.png", "text.png", "sub")]
        self.assertEqual(leftovers, [], "a temporary file was left behind")
        return lines[0]

    def test_command_line_mistakes(self):
        self.write("in.png", PICTURE)
        cases = [
            ([], "missing INPUT, OUTPUT and EFFECT"),
            (["{dir}/in.png"], "missing OUTPUT and EFFECT"),
            (["{dir}/in.png", "{dir}/out.png"], "missing EFFECT"),
            (["--frobnicate"], "unknown option '--frobnicate'"),
            (["{dir}/in.png", "{dir}/out.png", "frobnicate"], "unknown effect 'frobnicate'"),
            (["{dir}/in.png", "{dir}/out.png", "gfxInvert"], "unknown effect 'gfxInvert'"),
            (["{dir}/in.png", "{dir}/out.png", "contrast"], "contrast: missing argument AMOUNT"),
            (["{dir}/in.png", "{dir}/out.png", "rgbNoise", "5"], "rgbNoise: missing argument SEED"),
            (["{dir}/in.png", "{dir}/out.png", "contrast", "40", "50"], "unknown effect '50' (contrast takes 1"),
            (["{dir}/in.png", "{dir}/out.png", "contrast", "lots"], "AMOUNT must be a number, not 'lots'"),
            (["{dir}/in.png", "{dir}/out.png", "contrast", "nan"], "AMOUNT must be a finite number"),
            (["{dir}/in.png", "{dir}/out.png", "contrast", "1e39"], "AMOUNT 1e39 is out of range"),
            (["{dir}/in.png", "{dir}/out.png", "blur", "1.5"], "PASSES must be an integer, not '1.5'"),
            (["{dir}/in.png", "{dir}/out.png", "blur", "3000000000"], "PASSES 3000000000 is out of range"),
            (["{dir}/in.png", "{dir}/out.png", "fill", "red"], "WORD must be a decimal or 0x hexadecimal"),
            (["{dir}/in.png", "{dir}/out.png", "fill", "-1"], "WORD must be a decimal or 0x hexadecimal"),
            (["{dir}/in.png", "{dir}/out.png", "colorAnd", "0x100000000"], "MASK 0x100000000 is out of range"),
            (["{dir}/in.png", "{dir}/out.png", "invert", "softGlow", ""], "SIZE must be an integer, not ''"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.expect_failure(args, message, status=2)

    def test_unreadable_and_non_png_inputs(self):
        self.write("text.png", b"just some text, long enough to hold a signature\n")
        os.mkdir(self.path("sub"))
        truncated = PICTURE[: len(PICTURE) - 30]
        bad_crc = bytearray(PICTURE)
        bad_crc[30] ^= 0xFF  # inside IHDR
        cases = [
            ("missing", None, "cannot open '{dir}/missing.png': No such file or directory"),
            ("directory", "sub", "cannot read '{dir}/sub': it is a directory"),
            ("text", "text.png", "'{dir}/text.png' is not a PNG or JPEG picture"),
            ("empty", b"", "is not a PNG or JPEG picture"),
            ("truncated", truncated, "cannot read the PNG file"),
            ("bad checksum", bytes(bad_crc), "CRC error"),
        ]
        for name, content, message in cases:
            with self.subTest(name):
                if isinstance(content, bytes):
                    source = self.write("in.png", content)
                elif content is None:
                    source = self.path("missing.png")
                else:
                    source = self.path(content)
                self.expect_failure([source, "{dir}/out.png", "invert"], message.replace("{dir}", self.dir), status=1)

    def test_pictures_too_large(self):
        def header(width, height):
            return png(1, 1, RGB, 8, [[0, 0, 0]], ihdr=struct.pack(">IIBBBBB", width, height, 8, RGB, 0, 0, 0))

        cases = [
            ("2^30 pixels", header(1 << 15, 1 << 15), "32768 x 32768 = 1073741824 pixels"),
            ("2^30 pixels, long", header(1 << 19, 1 << 11), "fewer than 2^30"),
            ("beyond libpng's width limit", header(2_000_000, 1), "width exceeds user limit"),
            ("beyond libpng's height limit", header(1, 2_000_000), "height exceeds user limit"),
            ("beyond the PNG format", header(1 << 31, 1), "PNG unsigned integer out of range"),
        ]
        for name, source, message in cases:
            with self.subTest(name):
                self.write("in.png", source)
                self.expect_failure(["{dir}/in.png", "{dir}/out.png", "invert"], message, status=1)

    def test_outputs_that_cannot_be_written(self):
        self.write("in.png", PICTURE)
        os.mkdir(self.path("sub"))
        cases = [
            ("{dir}/no-such-dir/out.png", "cannot write '{dir}/no-such-dir/out.png': No such file or directory"),
            ("{dir}/sub", "cannot write '{dir}/sub': it is a directory"),
        ]
        for target, message in cases:
            with self.subTest(target):
                self.expect_failure(["{dir}/in.png", target, "invert"], message.replace("{dir}", self.dir), status=1)

    def test_a_failed_read_leaves_no_new_output(self):
        result = self.gfxfx(self.path("missing.png"), self.path("new.png"), "invert")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(os.listdir(self.dir), [])


    @unittest.skipIf(os.geteuid() == 0, "root reads files whatever their mode")
    def test_an_input_without_read_permission(self):
        source = self.write("in.png", PICTURE)
        os.chmod(source, 0)
        self.expect_failure([source, "{dir}/out.png", "invert"], f"cannot open '{source}': Permission denied",
                            status=1)

    def test_a_write_that_fails_midway(self):
        # Noise compresses badly: far more than the 4 KB the run may write.
        self.write("in.png", png(64, 64, RGB, 8, [list(os.urandom(192)) for _ in range(64)]))

        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # so that write fails with EFBIG
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        self.expect_failure(["{dir}/in.png", "{dir}/out.png", "invert"], "cannot write '{dir}/out.png': File too "
                            "large".replace("{dir}", self.dir), status=1, preexec_fn=limit_file_size)


class StoppedRunTest(Workspace):
    """A run stopped by a signal while its effects run removes the file it was
    writing and leaves the old output as it was."""

    def test_a_stopped_run_leaves_the_old_output(self):
        source = self.write("in.png", png(1024, 1024, RGB, 8, [[0x40] * 3072] * 1024))
        out = self.write("out.png", b"old output")
        # Seconds of work that no effect can cut short, so it is stopped half-way.
        chain = ["flipHV"] * 20000
        for stop in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(stop.name):
                run = subprocess.Popen([GFXFX, source, out, *chain], stderr=subprocess.PIPE)
                try:
                    deadline = time.monotonic() + 20
                    while len(os.listdir(self.dir)) < 3 and time.monotonic() < deadline and run.poll() is None:
                        time.sleep(0.005)
                    self.assertEqual(len(os.listdir(self.dir)), 3, "no temporary output file appeared")
                    run.send_signal(stop)
                    run.wait(timeout=20)
                finally:
                    if run.poll() is None:
                        run.kill()
                        run.wait()
                    run.stderr.close()
                self.assertEqual(run.returncode, -stop)
                self.assertEqual(sorted(os.listdir(self.dir)), ["in.png", "out.png"])
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), b"old output")


class OutputFileTest(Workspace):
    def test_a_new_output_gets_the_usual_mode(self):
        self.write("in.png", PICTURE)
        old = os.umask(0o022)
        try:
            result = self.gfxfx(self.path("in.png"), self.path("out.png"), "invert")
        finally:
            os.umask(old)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.stat(self.path("out.png")).st_mode & 0o777, 0o644)


if __name__ == "__main__":
    unittest.main()
