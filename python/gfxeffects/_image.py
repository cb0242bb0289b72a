"""The attached image: ``attach`` and the effect methods of ``Image``."""

from __future__ import annotations

import ctypes
import itertools
import numbers
import operator
import sys
import weakref
from typing import Any, Optional

from . import _library
from ._library import PIXEL_LIMIT, library


class Error(RuntimeError):
    """An image operation that the wrapper refuses: a second attach, or a
    method of an image that has been released."""


class _NotContiguousError(TypeError, ValueError):
    """A strided buffer: refused as the wrong kind of object (TypeError), and
    still caught by callers that caught the ValueError it used to be."""


_u32 = ctypes.c_uint32

# The image the library holds: a weak reference, so that an Image dropped
# without release() does not block the next attach, and the token of its
# attachment, so that a late __del__ never detaches a newer image.
_attached: Optional["weakref.ref[Image]"] = None
_attached_token: Optional[int] = None
_tokens = itertools.count(1)

_NATIVE_ORDER = "<" if sys.byteorder == "little" else ">"
_WORD_PREFIXES = ("", "@", "=", _NATIVE_ORDER)
_BYTE_PREFIXES = ("", "@", "=", "<", ">")

_EXPECTED = (
    "32-bit unsigned words (a NumPy uint32 array, an array('I'), any buffer of format 'I' or 'L' "
    "with 4-byte items) or raw bytes (a bytearray) of exactly 4 x width x height bytes"
)


def _int32(what: str, value: Any) -> int:
    integer: int = operator.index(value)
    if not -(1 << 31) <= integer < (1 << 31):
        raise OverflowError(f"{what} must fit in a signed 32-bit integer, got {integer}")
    return integer


def _word(what: str, value: Any) -> int:
    integer: int = operator.index(value)
    if not 0 <= integer < (1 << 32):
        raise OverflowError(f"{what} must be a 32-bit word, 0 to 0xFFFFFFFF, got {integer}")
    return integer


def _number(what: str, value: Any) -> float:
    if not isinstance(value, numbers.Real):
        raise TypeError(f"{what} must be a number, not {type(value).__name__}")
    return float(value)


def _dimension(what: str, value: Any) -> int:
    integer: int = operator.index(value)
    if integer < 1:
        raise ValueError(f"{what} must be at least 1, got {integer}")
    return integer


def _split_format(view: memoryview) -> "tuple[str, str]":
    code = view.format
    prefix = code[:1] if code[:1] in "@=<>!" else ""
    return prefix, code[len(prefix):]


def _holds_words(view: memoryview) -> bool:
    prefix, code = _split_format(view)
    return view.itemsize == 4 and code in ("I", "L") and prefix in _WORD_PREFIXES


def _holds_bytes(view: memoryview) -> bool:
    prefix, code = _split_format(view)
    return view.itemsize == 1 and code in ("B", "b", "c") and prefix in _BYTE_PREFIXES


def _describe(buffer: Any, view: memoryview) -> str:
    dtype = getattr(buffer, "dtype", None)
    kind = f"{type(buffer).__module__}.{type(buffer).__qualname__}" if dtype is not None else type(buffer).__name__
    if dtype is not None:
        return f"a {kind} of dtype {dtype}"
    return f"a {kind} of format {view.format!r} ({view.itemsize}-byte items)"


def _start_address(view: memoryview) -> int:
    holder = (ctypes.c_char * view.nbytes).from_buffer(view)
    try:
        return ctypes.addressof(holder)
    finally:
        # The view cannot be released while this export is alive.
        del holder


def _check_buffer(buffer: Any, width: int, height: int) -> None:
    count = width * height
    try:
        view = memoryview(buffer)
    except TypeError:
        raise TypeError(f"attach needs a writable buffer of {_EXPECTED}, not {type(buffer).__name__}") from None
    with view:
        if view.readonly:
            raise TypeError(f"the {type(buffer).__name__} is read-only; effects write into the buffer")
        words = _holds_words(view)
        if not words and not _holds_bytes(view):
            raise TypeError(f"attach takes {_EXPECTED}; got {_describe(buffer, view)}")
        if not view.c_contiguous:
            raise _NotContiguousError(
                f"attach takes one C-contiguous block of memory; got a strided {_describe(buffer, view)}"
            )
        if view.nbytes and _start_address(view) % 4:
            raise ValueError("the buffer does not start on a 4-byte boundary")
        if words and view.nbytes < count * 4:
            raise ValueError(
                f"the buffer has {view.nbytes // 4} 32-bit words ({view.nbytes} bytes); a {width} x {height} image "
                f"needs {count * 4} ({count} 32-bit words)"
            )
        if not words and view.nbytes != count * 4:
            raise ValueError(
                f"the byte buffer has {view.nbytes} bytes; a {width} x {height} image needs exactly {count * 4} "
                "(4 x width x height)"
            )


class Image:
    """The attached image. Made by ``attach``; each effect method rewrites the
    whole buffer in place and returns None."""

    def __init__(self, buffer: Any, width: int, height: int) -> None:
        global _attached, _attached_token
        width = _dimension("width", width)
        height = _dimension("height", height)
        count = width * height
        if count >= PIXEL_LIMIT:
            raise ValueError(f"a {width} x {height} image has {count} pixels; the library takes fewer than 2**30")
        _check_buffer(buffer, width, height)
        lib = library()
        with _library.lock:
            current = _attached() if _attached is not None else None
            if current is not None:
                raise Error(
                    f"an image ({current.width} x {current.height}) is already attached; the library holds one "
                    "at a time, so leave its with block or call its release() first"
                )
            # Holding this ctypes view keeps the buffer exported: a bytearray or
            # array cannot be resized (and so moved) while the library has it.
            words = (_u32 * count).from_buffer(buffer)
            if lib.initEffects(width, height, words) != 1:
                raise MemoryError(f"the library could not attach a {width} x {height} image")
            self._buffer: Any = buffer
            self._words: Any = words
            self._width = width
            self._height = height
            self._token = next(_tokens)
            self._released = False
            _attached = weakref.ref(self)
            _attached_token = self._token

    @property
    def width(self) -> int:
        """Pixels per row."""
        return self._width

    @property
    def height(self) -> int:
        """Number of rows."""
        return self._height

    @property
    def buffer(self) -> Any:
        """The attached buffer, or None once released."""
        return self._buffer

    @property
    def released(self) -> bool:
        """True once the image has been released."""
        return self._released

    def release(self) -> None:
        """Detaches the image; later calls of its methods raise Error.
        Releasing twice does nothing."""
        global _attached, _attached_token
        with _library.lock:
            if self._released:
                return
            self._released = True
            if _attached_token == self._token:
                library().gfxDeInit()
                _attached = None
                _attached_token = None
            self._buffer = None
            self._words = None

    def __enter__(self) -> Image:
        return self

    def __exit__(self, *exc: object) -> None:
        self.release()

    def __del__(self) -> None:
        # An image dropped without release() is released here, while its
        # buffer is still alive, so the next attach is not refused for it.
        try:
            if not self._released:
                self.release()
        except Exception:
            pass

    def __repr__(self) -> str:
        state = "released" if self._released else "attached"
        return f"<gfxeffects.Image {self._width} x {self._height}, {state}>"

    def _call(self, method: str, export: str, *args: Any) -> None:
        with _library.lock:
            if self._released:
                raise Error(f"{method}(): the image has been released; attach the buffer again to use it")
            getattr(library(), export)(*args)

    # Effects, under the names of the library's member operations.

    def cls(self) -> None:
        """Sets every word to 0, top byte included."""
        self._call("cls", "gfxCls")

    def fill(self, value: int) -> None:
        """Sets every word to `value`, all 32 bits."""
        self._call("fill", "gfxFill", _word("fill: value", value))

    def colorAnd(self, mask: int) -> None:
        """ANDs every word with `mask`, all 32 bits."""
        self._call("colorAnd", "gfxColorAnd", _word("colorAnd: mask", mask))

    def invert(self) -> None:
        """Inverts the three channels; the top byte is kept."""
        self._call("invert", "gfxInvert")

    def pruneColor(self, bits: int) -> None:
        """Clears the low `bits` mod 32 bits of every channel (8 or more: black)."""
        self._call("pruneColor", "gfxPruneColor", _int32("pruneColor: bits", bits))

    def brightness(self, delta: int) -> None:
        """Adds `delta`, limited to -127..127, to every channel, clamped."""
        self._call("brightness", "gfxBrightness", _int32("brightness: delta", delta))

    def contrast(self, amount: float) -> None:
        """Pushes every channel from mid-grey by ((amount + 100) / 100) ** 2,
        computed from `amount` in single precision; -100 gives flat grey."""
        self._call("contrast", "gfxContrast", _number("contrast: amount", amount))

    def grayscale(self) -> None:
        """Replaces every pixel by the integer mean of its channels."""
        self._call("grayscale", "gfxGrayscale")

    def sephia(self) -> None:
        """Sepia tone."""
        self._call("sephia", "gfxSephia")

    sepia = sephia

    def rgbNoise(self, level: int, seed: float) -> None:
        """Brightens randomly picked pixels; `level` sets how often and how
        much (234 and above pick every pixel), `seed` makes it repeatable."""
        self._call("rgbNoise", "gfxRGBNoise", _int32("rgbNoise: level", level), _number("rgbNoise: seed", seed))

    def flipH(self) -> None:
        """Mirrors every row left to right."""
        self._call("flipH", "gfxFlipH")

    def flipV(self) -> None:
        """Reverses the order of the rows."""
        self._call("flipV", "gfxFlipV")

    def flipHV(self) -> None:
        """Turns the image by 180 degrees."""
        self._call("flipHV", "gfxFlipHV")

    def blur(self, passes: int) -> None:
        """2 x 2 box blur, wrapping at the edges, `passes` times (below 1: no change)."""
        self._call("blur", "gfxBlur", _int32("blur: passes", passes))

    def sharpen(self, passes: int) -> None:
        """5 x 5 sharpen, wrapping at the edges, `passes` times (below 1: no change)."""
        self._call("sharpen", "gfxSharpen", _int32("sharpen: passes", passes))

    def emboss(self) -> None:
        """Relief from each pixel's lower-right neighbour."""
        self._call("emboss", "gfxEmboss")

    def sobelGradient(self) -> None:
        """Grey edge map after a strong contrast stretch."""
        self._call("sobelGradient", "gfxSobelGradient")

    def softGlow(self, size: int) -> None:
        """Makes bright areas glow over a radius of `size` / 2 pixels (at most 255)."""
        self._call("softGlow", "gfxSoftGlow", _int32("softGlow: size", size))

    def monochrome(self) -> None:
        """Black-and-white halftone in 3 x 3 cells; every word becomes
        0xFFFFFFFF or 0."""
        self._call("monochrome", "gfxMonochrome")


def attach(buffer: Any, width: int, height: int) -> Image:
    """Attaches `buffer` as a `width` x `height` image and returns the Image,
    for use in a ``with`` block.

    `buffer` is worked on in place, never copied, and must be writable and
    one C-contiguous block starting on a 4-byte boundary. It holds either
    32-bit unsigned words in the machine's byte order -- a NumPy ``uint32``
    array (of any shape), an ``array('I')`` (or ``array('L')`` where its items
    are 4 bytes), or any buffer of format ``I``, ``L`` or ``=I`` with 4-byte
    items -- of at least width x height words, of which the first width x
    height are used; or raw bytes (a ``bytearray``, a ``memoryview`` of bytes,
    an ``mmap``) of exactly 4 x width x height bytes, read as words in the
    machine's byte order.

    Anything else is refused before the library sees it: a buffer of any
    other item type (``int64``, ``int32``, ``float``, ``bool``, a byte-swapped
    ``uint32``) or a strided one with a TypeError naming its type, a buffer of
    the wrong length with a ValueError giving both sizes, a read-only one with
    a TypeError.
    """
    return Image(buffer, width, height)
