"""Finding and loading the gfxeffects shared library, with every export's
ctypes signature declared.

The library is looked for in this order: the file named by the environment
variable GFXEFFECTS_LIBRARY; a copy beside this package (where pip puts it),
or, for a package installed by CMake, in the library directory of its
prefix; the system loader.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import threading
from typing import List, Optional, Tuple

# Set by the install to the path from this file's directory to the library
# directory of the prefix it is installed in.
_INSTALLED_LIBDIR = None

_ENVIRONMENT_VARIABLE = "GFXEFFECTS_LIBRARY"
PIXEL_LIMIT = 1 << 30  # the library handles fewer pixels than this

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


# One lock for every call into the library: it keeps a single context with
# no locking of its own, and ctypes lets other threads run during a call.
# Reentrant, because a collected Image releases itself from __del__, which
# may run inside any locked section.
lock = threading.RLock()
_library: Optional[ctypes.CDLL] = None
_library_path: Optional[str] = None


# The exports use the platform's convention for exported functions: on
# 32-bit Windows that is __stdcall, which ctypes calls through WinDLL (on
# 64-bit Windows the two are the same).
_Library = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL  # type: ignore[attr-defined]


def _file_names() -> Tuple[str, ...]:
    if sys.platform == "win32":
        return ("gfxeffects.dll", "libgfxeffects.dll")
    if sys.platform == "darwin":
        return ("libgfxeffects.1.dylib", "libgfxeffects.dylib")
    return ("libgfxeffects.so.1", "libgfxeffects.so")


def _load() -> Tuple[ctypes.CDLL, str]:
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
    tried: List[str] = []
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


def library() -> ctypes.CDLL:
    """The loaded library as a ctypes.CDLL, with every function's argtypes
    and restype declared. Loads it on first use."""
    global _library, _library_path
    with lock:
        if _library is None:
            loaded, path = _load()
            for name, argtypes, restype in _SIGNATURES:
                function = getattr(loaded, name)
                function.argtypes = argtypes
                function.restype = restype
            _library, _library_path = loaded, path
        return _library


def library_path() -> str:
    """The path (or, when the system loader found it, the name) of the
    library in use."""
    library()
    assert _library_path is not None
    return _library_path


