"""Whole-image effects on a buffer of 32-bit 0x00RRGGBB pixels.

A thin ctypes binding of the gfxeffects shared library::

    import array
    import gfxeffects

    pixels = array.array("I", [0x00804020]) * (640 * 480)
    with gfxeffects.attach(pixels, 640, 480) as img:
        img.contrast(40)
        img.sharpen(1)
        img.softGlow(60)

``attach`` takes any writable, contiguous buffer of at least width x height
32-bit words (a ``bytearray``, an ``array.array('I')``, a NumPy ``uint32``
array, ...) and works on it in place: nothing is copied. Pixel (x, y) is the
word at index y * width + x, row 0 on top; blue is in bits 0-7, green in 8-15,
red in 16-23. While attached, a ``bytearray`` or ``array`` cannot be resized.

The library holds one image at a time, so a second ``attach`` is refused
while an image is attached. Leaving the ``with`` block (or ``release()``)
detaches the image; its methods then raise ``gfxeffects.Error`` instead of
reaching a buffer that Python may since have freed.

The library is looked for in this order: the file named by the environment
variable GFXEFFECTS_LIBRARY; a copy beside this module (or, for an installed
module, in the library directory of its prefix); the system loader.
``library()`` gives the raw ctypes library with all 21 functions declared;
calling it directly has none of the wrapper's protection.
"""

import ctypes
import ctypes.util
import itertools
import numbers
import operator
import os
import sys
import threading
import weakref

__all__ = ["Error", "Image", "attach", "library", "library_path"]

# Set by the install to the path from this file's directory to the library
# directory of the prefix it is installed in.
_INSTALLED_LIBDIR = None

_ENVIRONMENT_VARIABLE = "GFXEFFECTS_LIBRARY"
_PIXEL_LIMIT = 1 << 30  # the library handles fewer pixels than this

_i32 = ctypes.c_int32
_u32 = ctypes.c_uint32
_f32 = ctypes.c_float

# Every export: (name, argument types, result type). Floats are passed in
# single precision, as the C functions take them.
_SIGNATURES = (
    ("initEffects", (_i32, _i32, ctypes.POINTER(_u32)), _i32),
    ("gfxDeInit", (), None),
    ("gfxCls", (), None),
    ("gfxFill", (_u32,), None),
    ("gfxColorAnd", (_u32,), None),
    ("gfxInvert", (), None),
    ("gfxPruneColor", (_i32,), None),
    ("gfxBrightness", (_i32,), None),
    ("gfxContrast", (_f32,), None),
    ("gfxGrayscale", (), None),
    ("gfxSephia", (), None),
    ("gfxRGBNoise", (_i32, _f32), None),
    ("gfxFlipH", (), None),
    ("gfxFlipV", (), None),
    ("gfxFlipHV", (), None),
    ("gfxBlur", (_i32,), None),
    ("gfxSharpen", (_i32,), None),
    ("gfxEmboss", (), None),
    ("gfxSobelGradient", (), None),
    ("gfxSoftGlow", (_i32,), None),
    ("gfxMonochrome", (), None),
)


class Error(RuntimeError):
    """An image operation that the wrapper refuses: a second attach, or a
    method of an image that has been released."""


# One lock for every call into the library: it keeps a single context with
# no locking of its own, and ctypes lets other threads run during a call.
# Reentrant, because a collected Image releases itself from __del__, which
# may run inside any locked section.
_lock = threading.RLock()
_library = None
_library_path = None
# The image the library holds: a weak reference, so that an Image dropped
# without release() does not block the next attach, and the token of its
# attachment, so that a late __del__ never detaches a newer image.
_attached = None
_attached_token = None
_tokens = itertools.count(1)


# The exports use the platform's convention for exported functions: on
# 32-bit Windows that is __stdcall, which ctypes calls through WinDLL (on
# 64-bit Windows the two are the same).
_Library = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL


def _file_names():
    if sys.platform == "win32":
        return ("gfxeffects.dll", "libgfxeffects.dll")
    if sys.platform == "darwin":
        return ("libgfxeffects.1.dylib", "libgfxeffects.dylib")
    return ("libgfxeffects.so.1", "libgfxeffects.so")


def _load():
    explicit = os.environ.get(_ENVIRONMENT_VARIABLE)
    if explicit:
        try:
            return _Library(explicit), explicit
        except OSError as error:
            raise OSError(f"gfxeffects: cannot load {explicit!r} named by {_ENVIRONMENT_VARIABLE}: {error}") from None
    here = os.path.dirname(os.path.abspath(__file__))
    directories = [here]
    if _INSTALLED_LIBDIR is not None:
        directories.append(os.path.normpath(os.path.join(here, _INSTALLED_LIBDIR)))
    tried = []
    for directory in directories:
        for name in _file_names():
            path = os.path.join(directory, name)
            if os.path.isfile(path):
                try:
                    return _Library(path), path
                except OSError as error:
                    tried.append(f"{path} ({error})")
    names = list(_file_names())
    found = ctypes.util.find_library("gfxeffects")
    if found and found not in names:
        names.append(found)
    for name in names:
        try:
            return _Library(name), name
        except OSError:
            tried.append(name)
    raise OSError(
        "gfxeffects: cannot find the gfxeffects library (tried " + ", ".join(tried or names) + "); "
        f"set {_ENVIRONMENT_VARIABLE} to its path"
    )


def library():
    """The loaded library as a ctypes.CDLL, with every function's argtypes
    and restype declared. Loads it on first use."""
    global _library, _library_path
    with _lock:
        if _library is None:
            loaded, path = _load()
            for name, argtypes, restype in _SIGNATURES:
                function = getattr(loaded, name)
                function.argtypes = argtypes
                function.restype = restype
            _library, _library_path = loaded, path
        return _library


def library_path():
    """The path (or, when the system loader found it, the name) of the
    library in use."""
    library()
    return _library_path


def _int32(what, value):
    value = operator.index(value)
    if not -(1 << 31) <= value < (1 << 31):
        raise OverflowError(f"{what} must fit in a signed 32-bit integer, got {value}")
    return value


def _word(what, value):
    value = operator.index(value)
    if not 0 <= value < (1 << 32):
        raise OverflowError(f"{what} must be a 32-bit word, 0 to 0xFFFFFFFF, got {value}")
    return value


def _number(what, value):
    if not isinstance(value, numbers.Real):
        raise TypeError(f"{what} must be a number, not {type(value).__name__}")
    return float(value)


def _dimension(what, value):
    value = operator.index(value)
    if value < 1:
        raise ValueError(f"{what} must be at least 1, got {value}")
    return value


class Image:
    """The attached image. Made by ``attach``; each effect method rewrites the
    whole buffer in place and returns None."""

    def __init__(self, buffer, width, height):
        global _attached, _attached_token
        width = _dimension("width", width)
        height = _dimension("height", height)
        count = width * height
        if count >= _PIXEL_LIMIT:
            raise ValueError(f"a {width} x {height} image has {count} pixels; the library takes fewer than 2**30")
        try:
            view = memoryview(buffer)
        except TypeError:
            raise TypeError(
                "attach needs a writable buffer such as a bytearray, an array('I') or a NumPy uint32 array, "
                f"not {type(buffer).__name__}"
            ) from None
        with view:
            if view.readonly:
                raise TypeError(f"the {type(buffer).__name__} is read-only; effects write into the buffer")
            if not view.c_contiguous:
                raise ValueError("the buffer is not contiguous")
            if view.nbytes < count * 4:
                raise ValueError(
                    f"the buffer has {view.nbytes} bytes; a {width} x {height} image needs {count * 4} "
                    f"({count} 32-bit words)"
                )
        lib = library()
        with _lock:
            current = _attached() if _attached is not None else None
            if current is not None:
                raise Error(
                    f"an image ({current.width} x {current.height}) is already attached; the library holds one "
                    "at a time, so leave its with block or call its release() first"
                )
            # Holding this ctypes view keeps the buffer exported: a bytearray or
            # array cannot be resized (and so moved) while the library has it.
            words = (_u32 * count).from_buffer(buffer)
            if ctypes.addressof(words) % 4:
                raise ValueError("the buffer does not start on a 4-byte boundary")
            if lib.initEffects(width, height, words) != 1:
                raise MemoryError(f"the library could not attach a {width} x {height} image")
            self._buffer = buffer
            self._words = words
            self._width = width
            self._height = height
            self._token = next(_tokens)
            self._released = False
            _attached = weakref.ref(self)
            _attached_token = self._token

    @property
    def width(self):
        return self._width

    @property
    def height(self):
        return self._height

    @property
    def buffer(self):
        """The attached buffer, or None once released."""
        return self._buffer

    @property
    def released(self):
        return self._released

    def release(self):
        """Detaches the image; later calls of its methods raise Error.
        Releasing twice does nothing."""
        global _attached, _attached_token
        with _lock:
            if self._released:
                return
            self._released = True
            if _attached_token == self._token:
                _library.gfxDeInit()
                _attached = None
                _attached_token = None
            self._buffer = None
            self._words = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.release()
        return False

    def __del__(self):
        # An image dropped without release() is released here, while its
        # buffer is still alive, so the next attach is not refused for it.
        try:
            if not self._released:
                self.release()
        except Exception:
            pass

    def __repr__(self):
        state = "released" if self._released else "attached"
        return f"<gfxeffects.Image {self._width} x {self._height}, {state}>"

    def _call(self, method, export, *args):
        with _lock:
            if self._released:
                raise Error(f"{method}(): the image has been released; attach the buffer again to use it")
            getattr(_library, export)(*args)

    # Effects, under the names of the library's member operations.

    def cls(self):
        """Sets every word to 0, top byte included."""
        self._call("cls", "gfxCls")

    def fill(self, value):
        """Sets every word to `value`, all 32 bits."""
        self._call("fill", "gfxFill", _word("fill: value", value))

    def colorAnd(self, mask):
        """ANDs every word with `mask`, all 32 bits."""
        self._call("colorAnd", "gfxColorAnd", _word("colorAnd: mask", mask))

    def invert(self):
        """Inverts the three channels; the top byte is kept."""
        self._call("invert", "gfxInvert")

    def pruneColor(self, bits):
        """Clears the low `bits` mod 32 bits of every channel (8 or more: black)."""
        self._call("pruneColor", "gfxPruneColor", _int32("pruneColor: bits", bits))

    def brightness(self, delta):
        """Adds `delta`, limited to -127..127, to every channel, clamped."""
        self._call("brightness", "gfxBrightness", _int32("brightness: delta", delta))

    def contrast(self, amount):
        """Pushes every channel from mid-grey by ((amount + 100) / 100) ** 2,
        computed from `amount` in single precision; -100 gives flat grey."""
        self._call("contrast", "gfxContrast", _number("contrast: amount", amount))

    def grayscale(self):
        """Replaces every pixel by the integer mean of its channels."""
        self._call("grayscale", "gfxGrayscale")

    def sephia(self):
        """Sepia tone."""
        self._call("sephia", "gfxSephia")

    sepia = sephia

    def rgbNoise(self, level, seed):
        """Brightens randomly picked pixels; `level` sets how often and how
        much (234 and above pick every pixel), `seed` makes it repeatable."""
        self._call("rgbNoise", "gfxRGBNoise", _int32("rgbNoise: level", level), _number("rgbNoise: seed", seed))

    def flipH(self):
        """Mirrors every row left to right."""
        self._call("flipH", "gfxFlipH")

    def flipV(self):
        """Reverses the order of the rows."""
        self._call("flipV", "gfxFlipV")

    def flipHV(self):
        """Turns the image by 180 degrees."""
        self._call("flipHV", "gfxFlipHV")

    def blur(self, passes):
        """2 x 2 box blur, wrapping at the edges, `passes` times (below 1: no change)."""
        self._call("blur", "gfxBlur", _int32("blur: passes", passes))

    def sharpen(self, passes):
        """5 x 5 sharpen, wrapping at the edges, `passes` times (below 1: no change)."""
        self._call("sharpen", "gfxSharpen", _int32("sharpen: passes", passes))

    def emboss(self):
        """Relief from each pixel's lower-right neighbour."""
        self._call("emboss", "gfxEmboss")

    def sobelGradient(self):
        """Grey edge map after a strong contrast stretch."""
        self._call("sobelGradient", "gfxSobelGradient")

    def softGlow(self, size):
        """Makes bright areas glow over a radius of `size` / 2 pixels (at most 255)."""
        self._call("softGlow", "gfxSoftGlow", _int32("softGlow: size", size))

    def monochrome(self):
        """Black-and-white halftone in 3 x 3 cells; every word becomes
        0xFFFFFFFF or 0."""
        self._call("monochrome", "gfxMonochrome")


def attach(buffer, width, height):
    """Attaches `buffer` as a `width` x `height` image and returns the Image,
    for use in a ``with`` block."""
    return Image(buffer, width, height)
