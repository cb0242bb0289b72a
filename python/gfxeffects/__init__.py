"""Whole-image effects from the gfxeffects library, for Pillow images, NumPy
arrays and buffers of 32-bit 0x00RRGGBB pixels.

From a picture to a new picture, with the gfxfx tool's effect names and
arguments::

    from PIL import Image
    import gfxeffects

    out = gfxeffects.apply(Image.open("in.png"), "contrast", 40, "sharpen", 1, "softGlow", 60)

``apply`` takes a Pillow ``Image`` or an H x W x 3 (RGB) or H x W x 4
(RGBA) ``uint8`` NumPy array and returns the same kind; NumPy (and, for
images, Pillow) are needed only for it.

In place on a buffer of words the caller owns, with no copy and no
dependency::

    import array
    import gfxeffects

    pixels = array.array("I", [0x00804020]) * (640 * 480)
    with gfxeffects.attach(pixels, 640, 480) as img:
        img.contrast(40)
        img.sharpen(1)
        img.softGlow(60)

``attach`` takes a writable, contiguous buffer of 32-bit unsigned words (a
NumPy ``uint32`` array, an ``array('I')``) of at least width x height words,
or raw bytes of exactly 4 x width x height. Pixel (x, y) is the word at index
y * width + x, row 0 on top; blue is in bits 0-7, green in 8-15, red in
16-23. While attached, a ``bytearray`` or ``array`` cannot be resized.

The library holds one image at a time, so a second ``attach`` (or an
``apply`` inside a ``with`` block of ``attach``) is refused while an image is
attached. Leaving the ``with`` block (or ``release()``) detaches the image;
its methods then raise ``gfxeffects.Error`` instead of reaching a buffer that
Python may since have freed.

The library is looked for in this order: the file named by the environment
variable GFXEFFECTS_LIBRARY; the copy inside this package (pip installs put
it there), or, for a package installed by CMake, the library directory of
its prefix; the system loader. ``library()`` gives the raw ctypes library
with all 21 functions declared; calling it directly has none of the
wrapper's protection.
"""

from ._image import Error, Image, attach
from ._library import library, library_path
from ._pictures import apply

__version__ = "1.0.0"

__all__ = ["Error", "Image", "apply", "attach", "library", "library_path"]

# Shown as the package's own names in help() and in tracebacks.
for _public in (Error, Image, attach, library, library_path, apply):
    _public.__module__ = __name__
del _public
