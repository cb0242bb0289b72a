"""Checks that the README and the gallery keep up with the tool: a gallery
picture and a README row for every effect that `gfxfx --list` shows, and the
README's commands being the ones CI runs. GFXFX names the tool, SOURCE_DIR
the source tree."""

import os
import re
import shutil
import subprocess
import unittest

GFXFX = os.environ.get("GFXFX", "gfxfx")
SOURCE_DIR = os.environ.get("SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))


def read(*parts):
    with open(os.path.join(SOURCE_DIR, *parts), encoding="utf-8") as f:
        return f.read()


def listed_effects():
    listing = subprocess.run([GFXFX, "--list"], check=True, capture_output=True, text=True, timeout=60).stdout
    return re.findall(r"^  (\w+)", listing, re.MULTILINE)


class GalleryTest(unittest.TestCase):
    def test_every_effect_has_a_picture_and_a_row(self):
        effects = listed_effects()
        self.assertEqual(len(effects), 19)
        readme = read("README.md")
        rows = re.findall(r"^\| `(\w+)[^`]*` \| `gfx\w+` \| !\[\w+\]\(docs/gallery/(\w+)\.png\) \|$", readme,
                          re.MULTILINE)
        self.assertEqual([effect for effect, _ in rows], effects)
        for effect, picture in rows:
            with self.subTest(effect):
                self.assertEqual(picture, effect)
                with open(os.path.join(SOURCE_DIR, "docs", "gallery", f"{picture}.png"), "rb") as f:
                    data = f.read()
                self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
                self.assertLess(len(data), 256 * 1024, "gallery pictures stay small")


class ReadmeCommandsTest(unittest.TestCase):
    def test_ci_runs_the_readme_commands(self):
        readme = read("README.md")
        blocks = re.findall(r"```sh\n(.*?)```", readme, re.DOTALL)
        commands = [line for block in blocks for line in block.splitlines() if line.startswith("cmake -S . -B build")]
        self.assertEqual(len(commands), 3, commands)
        self.assertTrue(commands[0].endswith(" && ./build/tools/gfxfx data/nuthatch.png build/nuthatch-glow.png "
                                             "contrast 15 sharpen 1 softGlow 30"), commands[0])
        self.assertTrue(any("ctest --test-dir build" in c for c in commands), commands)
        self.assertTrue(any("-DGFXEFFECTS_BUILD_TESTS=OFF" in c and "--target gfxfx" in c for c in commands), commands)
        stage = read(".ci", "stages", "10-tests.sh").splitlines()
        for command in commands:
            with self.subTest(command):
                self.assertIn(command, stage)


class ManPageTest(unittest.TestCase):
    @unittest.skipIf(shutil.which("man") is None, "no man (Debian: man-db)")
    def test_the_page_renders_and_names_every_option_and_effect(self):
        page = os.path.join(SOURCE_DIR, "tools", "gfxfx.1")
        shown = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True, timeout=60,
                               env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="", LC_ALL="C.UTF-8"))
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertEqual(shown.stderr, "")
        text = re.sub(r".\x08", "", shown.stdout)
        help_text = subprocess.run([GFXFX, "--help"], check=True, capture_output=True, text=True, timeout=60).stdout
        options = re.findall(r"^  (?:-\w, )?(--[\w-]+)", help_text, re.MULTILINE)
        self.assertGreaterEqual(len(options), 7, options)
        for name in options + listed_effects() + ["sepia", "greyscale", "hard links", "EXIF orientation"]:
            with self.subTest(name):
                self.assertIn(name, text)


class SampleTest(unittest.TestCase):
    def test_the_sample_photograph_has_its_licence_beside_it(self):
        with open(os.path.join(SOURCE_DIR, "data", "nuthatch.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertIn("SPDX-License-Identifier: CC-BY-SA-3.0", read("data", "nuthatch.png.license"))


if __name__ == "__main__":
    unittest.main()
