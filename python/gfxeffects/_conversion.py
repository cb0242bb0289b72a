"""apply()'s conversions between pictures of uint8 channels and the
library's 0x00RRGGBB words, in two forms that give the same bytes.

The package's build adds a small compiled helper, loaded with ctypes like
the library (it is not part of it): it converts a picture into a buffer of
words and turns those words back into the picture in that same buffer, so
apply() allocates one picture-sized block, not two. Where the helper is not
found (a package installed without it, or a bare library named by
GFXEFFECTS_LIBRARY with no helper beside it) the conversions are whole-array
NumPy operations through big-endian views, so no pixel passes through
Python in either form.

The helper is looked for beside this package, then beside the library in
use.
"""

from __future__ import annotations

import ctypes
import os
import sys
from typing import Any, Optional

from . import _library

# The helper's functions, as its source declares them; a helper that
# answers another interface number is not used.
_INTERFACE = 1
_size = ctypes.c_size_t
_offset = ctypes.c_ssize_t
_address = ctypes.c_void_p
_flag = ctypes.c_int
_SIGNATURES = (
    ("gfxpictures_interface", (), ctypes.c_int),
    ("gfxpictures_words_from_rgb", (_address, _offset, _size, _size, _address, _flag), None),
    ("gfxpictures_words_from_rgba", (_address, _offset, _size, _size, _address, _address, _flag), None),
    ("gfxpictures_rgb_from_words", (_address, _size, _flag), None),
    ("gfxpictures_rgba_from_words", (_address, _size, _size, _address, _offset, _offset, _flag), None),
)

_BLUE_BYTE = 0 if sys.byteorder == "little" else 3  # of a native 0x00RRGGBB word

_helper: Optional[ctypes.CDLL] = None
_helper_path: Optional[str] = None
_looked = False


def helper_file_name() -> str:
    """The helper's file name on this platform, as CMake names it."""
    return "gfxeffects_pictures.dll" if sys.platform == "win32" else "libgfxeffects_pictures.so"


def _directories() -> "list[str]":
    directories = [os.path.dirname(os.path.abspath(__file__))]
    library = _library.library_path()
    if os.path.dirname(library):
        directories.append(os.path.dirname(os.path.abspath(library)))
    return directories


def _load_from(path: str) -> Optional[ctypes.CDLL]:
    try:
        loaded = ctypes.CDLL(path)
        for name, argtypes, restype in _SIGNATURES:
            function = getattr(loaded, name)
            function.argtypes = argtypes
            function.restype = restype
    except (OSError, AttributeError):
        return None
    return loaded if loaded.gfxpictures_interface() == _INTERFACE else None


def helper() -> Optional[ctypes.CDLL]:
    """The compiled helper, or None when there is none to use. Looked for
    once, on first use (which also loads the library)."""
    global _helper, _helper_path, _looked
    with _library.lock:
        if not _looked:
            for directory in _directories():
                path = os.path.join(directory, helper_file_name())
                if os.path.isfile(path):
                    _helper = _load_from(path)
                    if _helper is not None:
                        _helper_path = path
                        break
            _looked = True
        return _helper


def helper_path() -> Optional[str]:
    """The file of the helper in use, or None."""
    helper()
    return _helper_path


def _address_of(array: Any) -> int:
    return int(array.__array_interface__["data"][0])


class NumpyWords:
    """A picture as words and an alpha plane, converted by NumPy."""

    def __init__(self, np: Any, picture: Any) -> None:
        self._np = np
        self.height, self.width, self.channels = picture.shape
        self.alpha: Any = None
        if self.channels == 3:
            self._words = self._from_rgb(np, picture)
        else:
            self._words, self.alpha = self._from_rgba(np, picture)

    def words(self) -> Any:
        """The H x W native words the effects rewrite."""
        return self._words

    def picture(self, alpha: Any = None) -> Any:
        """The new picture, from the words and (for RGBA) the given alpha plane."""
        if self.channels == 3:
            return self._to_rgb(self._np, self._words)
        return self._to_rgba(self._np, self._words, alpha)

    @staticmethod
    def _from_rgb(np: Any, rgb: Any) -> Any:
        height, width = rgb.shape[:2]
        count = height * width
        flat = np.ascontiguousarray(rgb).reshape(-1)
        words = np.empty(count, dtype=np.uint32)
        if count > 1:
            # Four bytes from each pixel's start, read big-endian, are
            # R G B and the next pixel's R: shifted right by 8, the word. The
            # last pixel has no next byte, so it is done on its own.
            overlapping = np.ndarray((count - 1,), dtype=">u4", buffer=flat, strides=(3,))
            words[:-1] = overlapping
            np.right_shift(words, 8, out=words)
        red, green, blue = (int(channel) for channel in flat[-3:])
        words[-1] = red << 16 | green << 8 | blue
        return words.reshape(height, width)

    @staticmethod
    def _from_rgba(np: Any, rgba: Any) -> Any:
        height, width = rgba.shape[:2]
        # R G B A read big-endian is 0xRRGGBBAA: its low byte is alpha, and
        # shifted right by 8 it is the word.
        words = np.ascontiguousarray(rgba).view(">u4").reshape(height, width).astype(np.uint32)
        alpha = words.astype(np.uint8)
        np.right_shift(words, 8, out=words)
        return words, alpha

    @staticmethod
    def _to_rgb(np: Any, words: Any) -> Any:
        height, width = words.shape
        count = height * width
        rgb = np.empty((height, width, 3), dtype=np.uint8)
        # Red and green are the middle two bytes of a word in either byte
        # order; as a native 16-bit value (red high) written big-endian they
        # land as R, G.
        red_green = np.ndarray((count,), dtype=np.uint16, buffer=words, offset=1, strides=(4,))
        np.ndarray((count,), dtype=">u2", buffer=rgb, strides=(3,))[...] = red_green
        rgb[..., 2] = words.view(np.uint8).reshape(height, width, 4)[..., _BLUE_BYTE]
        return rgb

    @staticmethod
    def _to_rgba(np: Any, words: Any, alpha: Any) -> Any:
        height, width = words.shape
        count = height * width
        # Stored big-endian, each word is 0 R G B: one byte on from the
        # start, every four bytes are R G B and the next word's 0, which alpha
        # replaces. One word more gives the last pixel its fourth byte.
        packed = np.empty(count + 1, dtype=">u4")
        packed[:count] = words.reshape(-1)
        rgba = packed.view(np.uint8)[1:4 * count + 1].reshape(height, width, 4)
        rgba[..., 3] = alpha
        return rgba


class HelperWords:
    """A picture as words and an alpha plane, converted by the helper. The
    words live in a buffer of their own that becomes the new picture.
    `vectors` False keeps the helper to its scalar rows (for the tests)."""

    def __init__(self, np: Any, helper: ctypes.CDLL, picture: Any, vectors: bool = True) -> None:
        self._np = np
        self._helper = helper
        self._vectors = int(vectors)
        self.height, self.width, self.channels = picture.shape
        self.alpha: Any = None
        # Rows may lie anywhere (a crop, a vertical flip); pixels are packed.
        if picture.strides[1:] != (self.channels, 1):
            picture = np.ascontiguousarray(picture)
        rows, row_pixels = self.height, self.width
        if picture.strides[0] == self.channels * self.width:
            rows, row_pixels = 1, self.height * self.width
        start, row_bytes = _address_of(picture), picture.strides[0]
        if self.channels == 3:
            self._buffer = np.empty(4 * self.height * self.width, dtype=np.uint8)
            helper.gfxpictures_words_from_rgb(start, row_bytes, row_pixels, rows, _address_of(self._buffer),
                                              self._vectors)
        else:
            self._buffer = np.empty((self.height, self.width, 4), dtype=np.uint8)
            self.alpha = np.empty((self.height, self.width), dtype=np.uint8)
            helper.gfxpictures_words_from_rgba(start, row_bytes, row_pixels, rows, _address_of(self._buffer),
                                               _address_of(self.alpha), self._vectors)

    def words(self) -> Any:
        """A view of the H x W native words the effects rewrite; to be let go
        of before picture() is called."""
        return self._buffer.view(self._np.uint32).reshape(self.height, self.width)

    def picture(self, alpha: Any = None) -> Any:
        """The new picture, made in the words' buffer (which this object then
        no longer has), from the words and (for RGBA) the given alpha plane."""
        np = self._np
        buffer, self._buffer = self._buffer, None
        count = self.height * self.width
        if self.channels == 4:
            if alpha.strides[1] not in (1, -1):
                alpha = np.ascontiguousarray(alpha)
            self._helper.gfxpictures_rgba_from_words(_address_of(buffer), self.width, self.height,
                                                     _address_of(alpha), alpha.strides[0], alpha.strides[1],
                                                     self._vectors)
            return buffer
        self._helper.gfxpictures_rgb_from_words(_address_of(buffer), count, self._vectors)
        try:
            # Gives the words' last quarter back: realloc shrinks a block in
            # place. Refused while any other reference to the buffer exists.
            buffer.resize((self.height, self.width, 3))
        except ValueError:
            return buffer[:3 * count].reshape(self.height, self.width, 3).copy()
        return buffer


def to_words(np: Any, picture: Any, use_helper: bool = True) -> Any:
    """The picture as words: by the helper when there is one (and
    `use_helper`), else by NumPy."""
    found = helper() if use_helper else None
    if found is not None:
        return HelperWords(np, found, picture)
    return NumpyWords(np, picture)
