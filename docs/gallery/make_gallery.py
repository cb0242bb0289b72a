#!/usr/bin/env python3
"""Makes the gallery: one small before/after picture per effect.

Runs gfxfx once per effect on a small cut of the sample photograph
(data/nuthatch.png) and writes docs/gallery/EFFECT.png, the photograph on the
left and gfxfx's output on the right, then prints the README's gallery table.
Pillow (Debian: python3-pil) cuts, scales and joins the pictures; every effect
itself is gfxfx's own work on the small picture, pixel for pixel.

    cmake -S . -B build && cmake --build build -j"$(nproc)"
    /usr/bin/python3 docs/gallery/make_gallery.py --gfxfx build/tools/gfxfx
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

try:
    from PIL import Image
except ImportError:
    sys.exit("make_gallery.py needs Pillow (Debian: apt-get install python3-pil, then run it with /usr/bin/python3)")

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The part of the 800 x 450 photograph shown (left, top, right, bottom): the
# bird, the bark and some of the bright background, scaled to SIZE.
CROP = (140, 90, 620, 360)
SIZE = (256, 144)
GAP = 4  # white pixels between the two halves

# Every effect with the arguments it is shown with, in the order of --list.
EFFECTS = [
    ("cls", []),
    ("fill", ["0x3366CC"]),
    ("colorAnd", ["0xFFFF00"]),
    ("invert", []),
    ("pruneColor", ["5"]),
    ("brightness", ["60"]),
    ("contrast", ["40"]),
    ("grayscale", []),
    ("sephia", []),
    ("rgbNoise", ["230", "1.5"]),
    ("flipH", []),
    ("flipV", []),
    ("flipHV", []),
    ("blur", ["8"]),
    ("sharpen", ["1"]),
    ("emboss", []),
    ("sobelGradient", []),
    ("softGlow", ["40"]),
    ("monochrome", []),
]


def export_name(effect):
    """The library function behind an effect name."""
    return "gfxRGBNoise" if effect == "rgbNoise" else "gfx" + effect[0].upper() + effect[1:]


def listed_effects(gfxfx):
    """The effect names that `gfxfx --list` shows."""
    listing = subprocess.run([gfxfx, "--list"], check=True, capture_output=True, text=True).stdout
    return [m.group(1) for m in re.finditer(r"^  (\w+)", listing, re.MULTILINE)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--gfxfx", default=os.path.join(ROOT, "build", "tools", "gfxfx"), help="the tool to run")
    parser.add_argument("--sample", default=os.path.join(ROOT, "data", "nuthatch.png"))
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "gallery"))
    args = parser.parse_args()
    if not os.access(args.gfxfx, os.X_OK):
        sys.exit(f"no gfxfx at {args.gfxfx}: build it first, or name it with --gfxfx")

    shown = [name for name, _ in EFFECTS]
    listed = listed_effects(args.gfxfx)
    if shown != listed:
        sys.exit(f"the gallery shows {shown}, but gfxfx --list has {listed}")

    before = Image.open(args.sample).convert("RGB").crop(CROP).resize(SIZE, Image.LANCZOS)
    rows = []
    with tempfile.TemporaryDirectory(prefix="gallery-") as work:
        source = os.path.join(work, "before.png")
        before.save(source)
        for name, effect_args in EFFECTS:
            result = os.path.join(work, f"{name}.png")
            subprocess.run([args.gfxfx, source, result, name, *effect_args], check=True)
            with Image.open(result) as after:
                pair = Image.new("RGB", (2 * SIZE[0] + GAP, SIZE[1]), (255, 255, 255))
                pair.paste(before, (0, 0))
                pair.paste(after.convert("RGB"), (SIZE[0] + GAP, 0))
            pair.save(os.path.join(args.out, f"{name}.png"), optimize=True)
            words = " ".join([name, *effect_args])
            rows.append(f"| `{words}` | `{export_name(name)}` | ![{name}](docs/gallery/{name}.png) |")

    print("| gfxfx effect | Function | Before / after |")
    print("|---|---|---|")
    print("\n".join(rows))


if __name__ == "__main__":
    main()
