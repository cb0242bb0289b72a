#!/usr/bin/env python3
"""Turns the benchmark photograph into the raw images the bench reads.

Each size is a centre crop of the photograph to the target's aspect,
resized with area averaging (Pillow's BOX filter), written as raw RGB byte
triples, top row first (NAME_WxH.rgb). The bench binary needs no image
library that way.

Prints the share of bright soft-glow sample points of each image (x and y
multiples of 6, red + green + blue >= 528) and fails when the main image has
less than --min-bright-share of them, since the glow's figures would then
say little about its bright-area cost.
"""
import argparse
import sys
from pathlib import Path

from PIL import Image


def centre_crop(image, aspect_w, aspect_h):
    w, h = image.size
    if w * aspect_h > h * aspect_w:
        cw, ch = h * aspect_w // aspect_h, h
    else:
        cw, ch = w, w * aspect_h // aspect_w
    left, top = (w - cw) // 2, (h - ch) // 2
    return image.crop((left, top, left + cw, top + ch))


def bright_share(image):
    w, h = image.size
    data = image.tobytes()
    samples = bright = 0
    for y in range(0, h, 6):
        row = y * w * 3
        for x in range(0, w, 6):
            i = row + 3 * x
            samples += 1
            if data[i] + data[i + 1] + data[i + 2] >= 528:
                bright += 1
    return bright / samples


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("photo", help="source photograph (any format Pillow reads)")
    parser.add_argument("out_dir")
    parser.add_argument("--size", action="append", default=[],
                        help="WxH to write; the first is the main image (default 3840x2160, 640x480, 64x64)")
    parser.add_argument("--min-bright-share", type=float, default=0.30)
    args = parser.parse_args()
    sizes = args.size or ["3840x2160", "640x480", "64x64"]

    source = Image.open(args.photo).convert("RGB")
    out = Path(args.out_dir)
    out.mkdir(parents=True, exist_ok=True)
    print(f"source {args.photo}: {source.size[0]}x{source.size[1]}")
    main_share = None
    for size in sizes:
        w, h = (int(v) for v in size.split("x"))
        image = centre_crop(source, w, h).resize((w, h), Image.BOX)
        path = out / f"photo_{w}x{h}.rgb"
        path.write_bytes(image.tobytes())
        share = bright_share(image)
        if main_share is None:
            main_share = share
        print(f"{path.name}: bright sample points {100 * share:.1f} %")
    if main_share < args.min_bright_share:
        print(f"the main image has only {100 * main_share:.1f} % bright sample points, "
              f"below {100 * args.min_bright_share:.0f} %", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
