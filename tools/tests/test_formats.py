"""Tests of gfxfx as an image tool: JPEG and PNG in and out, pipes, the
rules for replacing an existing file, the metadata it keeps, and the
command line's help for mistakes.

One table holds the command lines and what each must give; the tests below
it check what a table cannot say (pixels, modes, chunks, signals). The JPEG
files are made and read back by jpeg_fixture, a small libjpeg program
(JPEG_FIXTURE names it); the PNG files with zlib alone (test_gfxfx).
"""

import hashlib
import os
import pty
import re
import shutil
import signal
import stat
import struct
import subprocess
import time
import unittest
import zlib

from test_gfxfx import GFXFX, GREY, PICTURE, PIXELS, RGB, RGBA, Workspace, chunk, inverted, png, read_png, rgb_rows

JPEG_FIXTURE = os.environ.get("JPEG_FIXTURE", "jpeg_fixture")
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def icc_profile(space=b"RGB ", note=b""):
    """A minimal ICC profile header with no tags (and `note` as padding,
    so that profiles can differ), as libpng accepts it."""
    header = bytearray(128)
    size = 132 + len(note)
    struct.pack_into(">I", header, 0, size)
    struct.pack_into(">I", header, 8, 0x02100000)
    header[12:16], header[16:20], header[20:24], header[36:40] = b"mntr", space, b"XYZ ", b"acsp"
    struct.pack_into(">iii", header, 68, 0xF6D6, 0x10000, 0xD32D)  # the D50 illuminant
    return bytes(header) + struct.pack(">I", 0) + note


def png_chunks(data):
    """[(type, body)] of a PNG file."""
    assert data[:8] == PNG_SIGNATURE
    at, found = 8, []
    while at < len(data):
        (length,) = struct.unpack(">I", data[at : at + 4])
        found.append((data[at + 4 : at + 8], data[at + 8 : at + 8 + length]))
        at += 12 + length
    return found


def iccp_profile(data):
    for kind, body in png_chunks(data):
        if kind == b"iCCP":
            name_end = body.index(b"\0")
            return zlib.decompress(body[name_end + 2 :])
    return None


def format_of(data):
    if data[:8] == PNG_SIGNATURE:
        return "png"
    if data[:3] == b"\xff\xd8\xff":
        return "jpeg"
    return None


EXIF = b"Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0"  # orientation 6
# Incompressible padding: libpng skips an iCCP chunk shorter than about 90 bytes.
PROFILE = icc_profile(note=b"".join(hashlib.sha256(bytes([i])).digest() for i in range(8)))
# A 16 x 16 RGB PNG with the chunks gfxfx keeps, some after the image.
META_BEFORE = [(b"gAMA", struct.pack(">I", 45455)), (b"cHRM", struct.pack(">8I", *range(31270, 31278))),
               (b"sRGB", b"\0"), (b"pHYs", struct.pack(">IIB", 3780, 3780, 1)), (b"tEXt", b"Title\0nuthatch"),
               (b"zTXt", b"Comment\0\0" + zlib.compress(b"a long comment")),
               (b"iTXt", b"Author\0\0\0en\0Autor\0someone")]
META_AFTER = [(b"tEXt", b"Software\0after the image"), (b"tIME", struct.pack(">HBBBBB", 2001, 2, 3, 4, 5, 6))]
SMOOTH = [(x * 16, y * 16, 0x80) for y in range(16) for x in range(16)]


def png_with_chunks(before, after=(), samples=None, colour=RGB):
    data = png(16, 16, colour, 8, samples or rgb_rows(SMOOTH, 16), list(before))
    if after:
        end = data.rindex(b"IEND") - 4
        data = data[:end] + b"".join(chunk(k, d) for k, d in after) + data[end:]
    return data


class JpegWorkspace(Workspace):
    def jpeg(self, name, kind, width=16, height=8, *extra):
        path = self.path(name)
        made = subprocess.run([JPEG_FIXTURE, "make", path, kind, str(width), str(height), *extra],
                              capture_output=True, timeout=60)
        self.assertEqual(made.returncode, 0, made.stderr)
        return path

    def dump(self, path):
        """The JPEG file as libjpeg reads it: size, profile, APP1, comments, RGB pixels."""
        out = subprocess.run([JPEG_FIXTURE, "dump", path], capture_output=True, text=True, timeout=60, check=True)
        fields = {"app1": [], "comment": []}
        for line in out.stdout.splitlines():
            key, _, value = line.partition(" ")
            if key == "size":
                fields[key] = tuple(int(v) for v in value.split())
            elif key in ("app1", "comment"):
                fields[key].append(bytes.fromhex(value))
            else:
                fields[key] = bytes.fromhex(value)
        rgb = fields["rgb"]
        fields["pixels"] = [tuple(rgb[i : i + 3]) for i in range(0, len(rgb), 3)]
        return fields

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def leftovers(self, *expected):
        return sorted(set(os.listdir(self.dir)) - set(expected))


# Command line -> exit status, what the one line on stderr holds (None: no
# line at all), and the output file with the format it must be in (None: no
# output made). The inputs are made in setUp; "{d}" is the test's folder.
CASES = [
    # Formats come from the input's bytes and the output's extension.
    (["{d}/ycbcr.jpg", "{d}/out.jpg", "invert"], 0, None, "jpeg"),
    (["{d}/ycbcr.jpg", "{d}/out.png", "invert"], 0, None, "png"),
    (["{d}/in.png", "{d}/out.JPEG", "invert"], 0, None, "jpeg"),
    (["{d}/jpeg-named.png", "{d}/out.PnG", "invert"], 0, None, "png"),
    (["{d}/in.png", "{d}/out.gif", "invert"], 2, "cannot tell the format of '{d}/out.gif' from its name", None),
    (["{d}/in.png", "{d}/out", "invert"], 2, "use .png, .jpg or .jpeg, or --format png|jpeg", None),
    (["{d}/in.png", "{d}/out.gif", "invert", "--format", "png"], 0, None, "png"),
    (["{d}/in.png", "{d}/out.png", "--format=jpeg", "invert"], 0, None, "jpeg"),
    (["{d}/in.png", "{d}/out.png", "--format", "gif", "invert"], 2, "--format takes png or jpeg, not 'gif'", None),
    (["{d}/in.png", "{d}/out.jpg", "--quality", "101", "invert"], 2, "--quality takes a whole number from 1 to 100",
     None),
    (["{d}/in.png", "{d}/out.jpg", "--quality", "1", "invert"], 0, None, "jpeg"),
    (["{d}/in.png", "{d}/out.png", "--compression", "10", "invert"], 2, "from 0 to 9, not '10'", None),
    (["{d}/in.png", "{d}/out.png", "--compression", "0", "invert"], 0, None, "png"),
    (["{d}/in.png", "{d}/out.png", "--strip=1", "invert"], 2, "option '--strip' takes no value", None),
    # JPEG kinds libjpeg-turbo reads, and those it cannot.
    (["{d}/grey.jpg", "{d}/out.jpg", "invert"], 0, None, "jpeg"),
    (["{d}/cmyk.jpg", "{d}/out.png", "invert"], 1, "'{d}/cmyk.jpg' is a CMYK JPEG picture", None),
    (["{d}/twelve-bit.jpg", "{d}/out.png", "invert"], 1, "Unsupported JPEG data precision 12", None),
    (["{d}/cut.jpg", "{d}/out.png", "invert"], 1, "cannot read the JPEG file '{d}/cut.jpg'", None),
    (["{d}/text.jpg", "{d}/out.png", "invert"], 1, "'{d}/text.jpg' is not a PNG or JPEG picture", None),
    (["{d}/stray-marker.jpg", "{d}/out.png", "invert"], 1, "premature end of data segment", None),
    (["{d}/stray-bytes.jpg", "{d}/out.png", "invert"], 0, "warning: '{d}/stray-bytes.jpg': Corrupt JPEG data: 3 "
     "extraneous bytes before marker 0xda", "png"),
    # Transparency cannot go into a JPEG.
    (["{d}/alpha.png", "{d}/out.jpg", "invert"], 0, "warning: '{d}/alpha.png' has transparency, which JPEG cannot "
     "hold; it is dropped", "jpeg"),
    # Options anywhere, negative numbers as arguments, -- ends the options.
    (["{d}/in.png", "{d}/out.png", "brightness", "-20", "--strip"], 0, None, "png"),
    (["{d}/in.png", "{d}/out.png", "contrast", "-.5"], 0, None, "png"),
    (["--", "{d}/in.png", "{d}/out.png", "invert"], 0, None, "png"),
    (["{d}/in.png", "{d}/out.png", "--", "invert", "-v"], 2, "unknown effect '-v'", None),
    (["{d}/in.png", "{d}/out.png", "invert", "--frobnicate"], 2, "unknown option '--frobnicate'", None),
    # Names: the nearest ones for a mistake, the aliases, #RRGGBB.
    (["{d}/in.png", "{d}/out.png", "softglw", "60"], 2, "unknown effect 'softglw' (did you mean softGlow?)", None),
    (["{d}/in.png", "{d}/out.png", "flipX"], 2, "(did you mean flipH or flipV?)", None),
    (["{d}/in.png", "{d}/out.png", "sepai"], 2, "(did you mean sephia?)", None),
    (["{d}/in.png", "{d}/out.png", "frobnicate"], 2, "unknown effect 'frobnicate' (gfxfx --list shows every", None),
    (["{d}/in.png", "{d}/out.png", "GREY", "gray", "greyscale", "sepia"], 0, None, "png"),
    (["{d}/in.png", "{d}/out.png", "fill", "#3366cc", "colorAnd", "#FFFF00"], 0, None, "png"),
    (["{d}/in.png", "{d}/out.png", "fill", "#3366c"], 2, "WORD must be a decimal or 0x hexadecimal word or #RRGGBB",
     None),
    # Outputs that are not regular files, and those that may not be written.
    (["{d}/in.png", "{d}/sub", "invert"], 1, "cannot write '{d}/sub': it is a directory", None),
    (["{d}/in.png", "{d}/no-such-dir/out.png", "invert"], 1, "No such file or directory", None),
    (["{d}/in.png", "/dev/null", "invert"], 0, None, None),
    (["{d}/in.png", "-", "invert", ">&-"], 2, "standard output is closed", None),
    (["-", "{d}/out.png", "invert", "<&-"], 2, "standard input is closed", None),
]


class CommandTableTest(JpegWorkspace):
    def setUp(self):
        super().setUp()
        self.write("in.png", PICTURE)
        self.write("alpha.png", png(1, 1, RGBA, 8, [[1, 2, 3, 4]]))
        self.jpeg("ycbcr.jpg", "ycbcr")
        self.jpeg("grey.jpg", "grey")
        self.jpeg("cmyk.jpg", "cmyk")
        with open(self.jpeg("jpeg-named.png", "ycbcr"), "rb") as f:
            jpeg = f.read()
        # The frame header's precision byte: 8 -> 12, which an 8-bit libjpeg cannot read.
        sof = jpeg.index(b"\xff\xc0")
        self.write("twelve-bit.jpg", jpeg[: sof + 4] + b"\x0c" + jpeg[sof + 5 :])
        self.write("cut.jpg", jpeg[: len(jpeg) * 2 // 3])
        scan = jpeg.index(b"\xff\xda")
        # A restart marker where none belongs: libjpeg would fill the rest in grey.
        self.write("stray-marker.jpg", jpeg[: scan + 60] + b"\xff\xd3" + jpeg[scan + 60 :])
        # Stray bytes between segments: the picture is whole, libjpeg warns.
        self.write("stray-bytes.jpg", jpeg[:scan] + b"\0\0\0" + jpeg[scan:])
        self.write("text.jpg", b"\xff\xd8 not really\n")
        os.mkdir(self.path("sub"))

    def test_command_lines(self):
        made = set(os.listdir(self.dir))
        for args, status, message, output_format in CASES:
            args = [a.replace("{d}", self.dir) for a in args]
            with self.subTest(args=args):
                # A last word ">&-" or "<&-" runs the tool with that descriptor closed.
                closed = {">&-": 1, "<&-": 0}.get(args[-1])
                if closed is not None:
                    args = args[:-1]
                    result = subprocess.run([GFXFX, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                            text=True, timeout=60, preexec_fn=lambda: os.close(closed))
                else:
                    result = self.gfxfx(*args)
                self.assertEqual(result.returncode, status, result.stderr)
                lines = result.stderr.splitlines()
                if message is None:
                    self.assertEqual(lines, [])
                else:
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertIn(message.replace("{d}", self.dir), lines[0])
                    self.assertTrue(lines[0].startswith("gfxfx: "), lines[0])
                new = sorted(set(os.listdir(self.dir)) - made)
                if output_format is None:
                    self.assertEqual(new, [], "an output or a temporary file was left")
                else:
                    self.assertEqual(len(new), 1, new)
                    self.assertEqual(format_of(self.read(new[0])), output_format)
                    os.unlink(self.path(new[0]))


class JpegPixelsTest(JpegWorkspace):
    def test_every_readable_kind_gives_libjpegs_pixels(self):
        for kind in ("ycbcr", "grey", "rgb", "progressive", "restart", "arithmetic"):
            with self.subTest(kind):
                source = self.jpeg(f"{kind}.jpg", kind, 19, 11)
                result = self.gfxfx(source, self.path("out.png"), "invert")
                self.assertEqual(result.returncode, 0, result.stderr)
                width, height, _, rows = read_png(self.read("out.png"))
                self.assertEqual((width, height), (19, 11))
                expected = [inverted(p) for p in self.dump(source)["pixels"]]
                self.assertEqual([p for row in rows for p in row], expected)

    def test_png_to_jpeg_keeps_the_picture(self):
        self.write("in.png", png(16, 16, RGB, 8, rgb_rows(SMOOTH, 16)))
        for quality, tolerance in (("100", 3), ("90", 8)):
            with self.subTest(quality=quality):
                result = self.gfxfx(self.path("in.png"), self.path("out.jpg"), "flipH", "--quality", quality)
                self.assertEqual(result.returncode, 0, result.stderr)
                got = self.dump(self.path("out.jpg"))
                self.assertEqual(got["size"], (16, 16, 3))
                mirrored = [SMOOTH[y * 16 + 15 - x] for y in range(16) for x in range(16)]
                worst = max(abs(a - b) for p, q in zip(got["pixels"], mirrored) for a, b in zip(p, q))
                self.assertLessEqual(worst, tolerance)


class PipeTest(JpegWorkspace):
    def test_both_directions(self):
        # A pipe, which cannot seek, on both sides.
        result = subprocess.run([GFXFX, "-", "-", "invert", "--format", "png"], input=PICTURE, capture_output=True,
                                timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([p for row in read_png(result.stdout)[3] for p in row], [inverted(p) for p in PIXELS])
        # A stream output takes the input's format when none is given.
        with open(self.jpeg("a.jpg", "ycbcr"), "rb") as source:
            result = subprocess.run([GFXFX, "-", "-", "invert"], stdin=source, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(format_of(result.stdout), "jpeg")
        self.assertEqual(self.leftovers(), ["a.jpg"])

    def test_dev_stdout_is_written_straight_through(self):
        self.write("a.png", PICTURE)
        result = subprocess.run([GFXFX, self.path("a.png"), "/dev/stdout", "--format", "jpeg", "invert"],
                                capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(format_of(result.stdout), "jpeg")
        self.assertEqual(self.leftovers(), ["a.png"])

    def test_a_terminal_is_refused(self):
        self.write("a.png", PICTURE)
        controller, terminal = pty.openpty()
        try:
            result = subprocess.run([GFXFX, self.path("a.png"), "-", "invert"], stdout=terminal,
                                    stderr=subprocess.PIPE, text=True, timeout=60)
        finally:
            os.close(terminal)
            os.close(controller)
        self.assertEqual(result.returncode, 2)
        self.assertIn("standard output is a terminal", result.stderr)
        controller, terminal = pty.openpty()
        try:
            result = subprocess.run([GFXFX, "-", self.path("out.png"), "invert"], stdin=terminal,
                                    capture_output=True, text=True, timeout=60)
        finally:
            os.close(terminal)
            os.close(controller)
        self.assertEqual(result.returncode, 2)
        self.assertIn("standard input is a terminal", result.stderr)
        self.assertEqual(self.leftovers(), ["a.png"])


def as_nobody():
    """Runs the child as an ordinary user when the tests run as root, who may
    write any file whatever its mode."""
    if os.geteuid() == 0:
        os.setgid(65534)
        os.setuid(65534)


def tool_for_nobody(folder):
    """The tool and the environment to run it with as_nobody: a build tree
    under a private home folder is out of that user's reach, so the tool and
    its library are copied into `folder` then."""
    if os.geteuid() != 0:
        return GFXFX, None
    try:
        if subprocess.run([GFXFX, "--version"], preexec_fn=as_nobody, capture_output=True).returncode == 0:
            return GFXFX, None
    except OSError:
        pass  # not even started
    linked = subprocess.run(["ldd", GFXFX], capture_output=True, text=True, check=True).stdout
    library = re.search(r"libgfxeffects\.so\S* => (\S+)", linked).group(1)
    shutil.copy(GFXFX, os.path.join(folder, "gfxfx"))
    shutil.copy(library, os.path.join(folder, os.path.basename(library)))
    return os.path.join(folder, "gfxfx"), dict(os.environ, LD_LIBRARY_PATH=folder)


class OverwriteTest(Workspace):
    def setUp(self):
        super().setUp()
        os.chmod(self.dir, 0o777)
        self.write("in.png", PICTURE)
        os.chmod(self.path("in.png"), 0o644)

    def replace(self, target, **options):
        return self.gfxfx(self.path("in.png"), self.path(target), "invert", **options)

    def picture_in(self, name):
        with open(self.path(name), "rb") as f:
            data = f.read()
        return [p for row in read_png(data)[3] for p in row] if data[:8] == PNG_SIGNATURE else data

    def test_the_old_mode_is_kept(self):
        for mode in (0o600, 0o640, 0o755):
            with self.subTest(oct(mode)):
                self.write("out.png", b"old")
                os.chmod(self.path("out.png"), mode)
                result = self.replace("out.png")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(stat.S_IMODE(os.stat(self.path("out.png")).st_mode), mode)
                self.assertEqual(self.picture_in("out.png"), [inverted(p) for p in PIXELS])

    def test_a_file_that_may_not_be_written_is_refused_and_kept(self):
        self.write("out.png", b"old")
        os.chmod(self.path("out.png"), 0o444)
        tools = self.path("tools")
        os.mkdir(tools)
        tool, env = tool_for_nobody(tools)
        result = subprocess.run([tool, self.path("in.png"), self.path("out.png"), "invert"], capture_output=True,
                                text=True, timeout=60, preexec_fn=as_nobody, env=env)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, f"gfxfx: cannot write '{self.path('out.png')}': Permission denied\n")
        self.assertEqual(self.picture_in("out.png"), b"old")
        self.assertEqual(sorted(os.listdir(self.dir)), ["in.png", "out.png", "tools"])

    def test_a_symbolic_link_is_followed_and_stays(self):
        os.mkdir(self.path("sub"))
        self.write("sub/target.png", b"old")
        os.symlink("sub/target.png", self.path("link.png"))
        os.symlink("sub/new.png", self.path("dangling.png"))
        for link, target in (("link.png", "sub/target.png"), ("dangling.png", "sub/new.png")):
            with self.subTest(link):
                result = self.replace(link)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(os.path.islink(self.path(link)))
                self.assertEqual(self.picture_in(target), [inverted(p) for p in PIXELS])
        self.assertEqual(sorted(os.listdir(self.path("sub"))), ["new.png", "target.png"])

    def test_the_file_being_written_is_private(self):
        source = self.write("big.png", png(1024, 1024, RGB, 8, [[0x40] * 3072] * 1024))
        self.write("out.png", b"old")
        os.chmod(self.path("out.png"), 0o644)
        run = subprocess.Popen([GFXFX, source, self.path("out.png"), *["flipHV"] * 20000], stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 20
            temporary = []
            while not temporary and time.monotonic() < deadline and run.poll() is None:
                temporary = [n for n in os.listdir(self.dir) if n.startswith(".out.png.")]
                time.sleep(0.005)
            self.assertEqual(len(temporary), 1, "no temporary output file appeared")
            self.assertEqual(stat.S_IMODE(os.stat(self.path(temporary[0])).st_mode), 0o600)
        finally:
            run.kill()
            run.wait()
            run.stderr.close()


class ClosedStandardErrorTest(Workspace):
    def test_a_closed_pipe_on_stderr_leaves_no_temporary_file(self):
        # As `gfxfx -v ... 2>&1 | head -1`: the reader goes after one line.
        source = self.write("in.png", png(512, 512, RGB, 8, [[0x40] * 1536] * 512))
        self.write("out.png", b"old")
        run = subprocess.Popen([GFXFX, "-v", source, self.path("out.png"), *["flipHV"] * 5000],
                               stderr=subprocess.PIPE)
        run.stderr.readline()
        run.stderr.close()
        run.wait(timeout=60)
        self.assertEqual(run.returncode, -signal.SIGPIPE)
        self.assertEqual(sorted(os.listdir(self.dir)), ["in.png", "out.png"])
        with open(self.path("out.png"), "rb") as f:
            self.assertEqual(f.read(), b"old")


class MetadataTest(JpegWorkspace):
    def test_png_chunks_are_kept_and_time_is_renewed(self):
        self.write("in.png", png_with_chunks(META_BEFORE + [(b"iCCP", b"test\0\0" + zlib.compress(PROFILE))],
                                             META_AFTER))
        for strip in (False, True):
            with self.subTest(strip=strip):
                result = self.gfxfx(self.path("in.png"), self.path("out.png"), "invert", *(["--strip"] if strip else []))
                self.assertEqual(result.returncode, 0, result.stderr)
                chunks = png_chunks(self.read("out.png"))
                kinds = [k for k, _ in chunks]
                if strip:
                    self.assertEqual(set(kinds), {b"IHDR", b"IDAT", b"IEND"})
                    continue
                image = kinds.index(b"IDAT")
                before = [c for c in chunks[:image] if c[0] not in (b"IHDR", b"iCCP", b"tIME")]
                after = [c for c in chunks[image:] if c[0] not in (b"IDAT", b"IEND", b"tIME")]
                self.assertEqual(sorted(before), sorted(META_BEFORE))
                self.assertEqual(after, META_AFTER[:1])
                self.assertEqual(iccp_profile(self.read("out.png")), PROFILE)
                times = [body for kind, body in chunks if kind == b"tIME"]
                self.assertEqual(len(times), 1)
                self.assertGreaterEqual(struct.unpack(">H", times[0][:2])[0], 2024)

    def test_jpeg_markers_are_kept(self):
        source = self.jpeg("in.jpg", "ycbcr", 16, 8, "--icc", self.write("profile.icc", PROFILE),
                           "--exif", EXIF.hex(), "--comment", "a comment")
        for strip in (False, True):
            with self.subTest(strip=strip):
                result = self.gfxfx(source, self.path("out.jpg"), "sharpen", "1", *(["--strip"] if strip else []))
                self.assertEqual(result.returncode, 0, result.stderr)
                got = self.dump(self.path("out.jpg"))
                self.assertEqual(got.get("icc"), None if strip else PROFILE)
                self.assertEqual(got["app1"], [] if strip else [EXIF])
                self.assertEqual(got["comment"], [] if strip else [b"a comment"])

    def test_the_profile_crosses_between_the_formats(self):
        self.write("in.png", png_with_chunks([(b"iCCP", b"test\0\0" + zlib.compress(PROFILE))]))
        result = self.gfxfx(self.path("in.png"), self.path("out.jpg"), "invert")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.dump(self.path("out.jpg")).get("icc"), PROFILE)
        result = self.gfxfx(self.path("out.jpg"), self.path("back.png"), "invert")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(iccp_profile(self.read("back.png")), PROFILE)

    def test_a_grey_profile_is_left_out_of_an_rgb_output(self):
        grey = icc_profile(b"GRAY", PROFILE[132:])
        self.write("in.png", png(2, 1, GREY, 8, [[1, 2]], [(b"iCCP", b"grey\0\0" + zlib.compress(grey))]))
        result = self.gfxfx(self.path("in.png"), self.path("out.png"), "invert")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("warning: the ICC profile is not one for RGB pictures", result.stderr)
        self.assertIsNone(iccp_profile(self.read("out.png")))


class VerboseTest(Workspace):
    def test_what_each_step_did(self):
        dark = self.write("dark.png", png(12, 12, RGB, 8, [[0x20] * 36] * 12))
        result = self.gfxfx(dark, self.path("out.png"), "softGlow", "60", "invert", "-v")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.splitlines()
        self.assertRegex(lines[1], r"^gfxfx: softGlow 60: [0-9.]+ m?s, 0 of 144 pixels changed \(no sample point was "
                                   r"bright enough; only bright areas glow: red \+ green \+ blue of at least 528")
        self.assertRegex(lines[2], r"^gfxfx: invert: [0-9.]+ m?s, 144 of 144 pixels changed$")

    def test_a_long_run_on_a_terminal_shows_the_step_running(self):
        # The line shows after the first second: at 1024 x 1024, where the
        # image stays in the caches, a quiet machine made the 20,000 turns in
        # 0.9 s. Four times the pixels leave the caches and take several.
        source = self.write("big.png", png(2048, 2048, RGB, 8, [[0x40] * 6144] * 2048))
        controller, terminal = pty.openpty()
        run = subprocess.Popen([GFXFX, source, self.path("out.png"), "invert", *["flipHV"] * 20000], stderr=terminal)
        os.close(terminal)
        seen = b""
        try:
            deadline = time.monotonic() + 30
            while b"/20001] flipHV" not in seen and time.monotonic() < deadline:
                seen += os.read(controller, 4096)
        finally:
            run.terminate()
            run.wait(timeout=30)
            os.close(controller)
        self.assertRegex(seen, rb"^\rgfxfx: \[\d+/20001\] flipHV\x1b\[K")

    def test_a_16_bit_input_is_said_to_be_reduced(self):
        source = self.write("deep.png", png(1, 1, RGB, 16, [[0x1010, 0x2020, 0xFFFF]]))
        result = self.gfxfx("-v", source, self.path("out.png"), "invert")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("gfxfx: the 16-bit samples were reduced to 8 bits", result.stderr.splitlines())

    def test_aliases_name_the_same_effect(self):
        results = set()
        for name in ("grayscale", "gray", "grey", "greyscale", "GreyScale"):
            result = self.gfxfx(self.write("in.png", PICTURE), self.path("out.png"), name)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(self.path("out.png"), "rb") as f:
                results.add(f.read())
        self.assertEqual(len(results), 1)


if __name__ == "__main__":
    unittest.main()
