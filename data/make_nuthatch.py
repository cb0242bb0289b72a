#!/usr/bin/env python3
"""Makes data/nuthatch.png from the photograph in Debian's package
lomiri-wallpapers-20.04 (see nuthatch.png.license for its origin and
licence). Needs Pillow (Debian: python3-pil).

    apt-get download lomiri-wallpapers-20.04
    dpkg-deb -x lomiri-wallpapers-20.04_*.deb pkg
    python3 data/make_nuthatch.py pkg/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg data/nuthatch.png
"""
import sys

from PIL import Image

WIDTH = 800  # keeps the PNG near half a megabyte


def main(source, target):
    photo = Image.open(source).convert("RGB")
    height = round(WIDTH * photo.height / photo.width)
    # A plain 8-bit RGB PNG with no metadata chunks.
    photo.resize((WIDTH, height), Image.LANCZOS).save(target, optimize=True)
    print(f"{source} ({photo.width} x {photo.height}) -> {target} ({WIDTH} x {height})")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
