"""``apply``: a chain of effects from a picture to a new picture, for NumPy
arrays and Pillow images.

The picture becomes 0x00RRGGBB words plus, when it has transparency, an
alpha plane kept apart, exactly as the gfxfx tool reads a PNG: the library
never sees alpha, and the flips are repeated on the alpha plane. The
conversions (in _conversion) are done by the package's compiled helper, or
by whole-array NumPy operations where it is missing; no pixel passes through
Python.
"""

from __future__ import annotations

import sys
from typing import TYPE_CHECKING, Any, List, Optional, Union, overload

from . import _conversion, _library, _steps
from ._image import attach
from ._library import PIXEL_LIMIT

if TYPE_CHECKING:
    import numpy
    import numpy.typing
    import PIL.Image

    Picture = numpy.typing.NDArray[numpy.uint8]

StepItem = Union[str, int, float]

_PILLOW_ALPHA_MODES = ("RGBA", "RGBa", "LA", "La", "PA")


def _numpy(purpose: str) -> Any:
    try:
        import numpy
    except ImportError:
        raise ImportError(f"gfxeffects: {purpose} needs NumPy (Debian: python3-numpy; pip: numpy)") from None
    return numpy


def _pillow_image_class() -> Optional[type]:
    # A Pillow image can only exist once PIL.Image has been imported, so the
    # test never imports Pillow itself.
    module = sys.modules.get("PIL.Image")
    return getattr(module, "Image", None) if module is not None else None


def _move_alpha(alpha: Any, move: str) -> Any:
    if move == _steps.FLIP_H:
        return alpha[:, ::-1]
    if move == _steps.FLIP_V:
        return alpha[::-1]
    if move == _steps.FLIP_HV:
        return alpha[::-1, ::-1]
    return alpha


def _run(words: Any, alpha: Any, chain: List[_steps.Step]) -> Any:
    height, width = words.shape
    # The whole chain under the library's lock: calls of apply from other
    # threads wait for it instead of finding the library's one image taken.
    with _library.lock, attach(words, width, height) as image:
        for step in chain:
            getattr(image, step.effect.name)(*step.arguments)
            if alpha is not None:
                alpha = _move_alpha(alpha, step.effect.alpha)
    return alpha


def _check_array(np: Any, picture: Any) -> None:
    if picture.dtype != np.uint8:
        raise TypeError(
            "apply takes pictures of uint8 channels (H x W x 3 RGB or H x W x 4 RGBA); "
            f"got an array of dtype {picture.dtype} and shape {picture.shape}"
        )
    if picture.ndim != 3 or picture.shape[2] not in (3, 4):
        raise ValueError(
            f"apply takes an H x W x 3 (RGB) or H x W x 4 (RGBA) uint8 array; got shape {picture.shape}"
        )
    height, width = picture.shape[:2]
    if height < 1 or width < 1:
        raise ValueError(f"the picture is empty: shape {picture.shape}")
    if height * width >= PIXEL_LIMIT:
        raise ValueError(f"a {width} x {height} picture has {height * width} pixels; the library takes fewer than 2**30")


def _apply_to_array(np: Any, picture: Any, chain: List[_steps.Step], use_helper: bool = True) -> Any:
    _check_array(np, picture)
    converted = _conversion.to_words(np, picture, use_helper)
    alpha = _run(converted.words(), converted.alpha, chain)
    return converted.picture(alpha)


def _apply_to_pillow(np: Any, picture: Any, chain: List[_steps.Step]) -> Any:
    from PIL import Image

    mode = picture.mode
    working = "RGBA" if mode in _PILLOW_ALPHA_MODES or "transparency" in picture.info else "RGB"
    converted = picture if mode == working else picture.convert(working)
    result = Image.fromarray(_apply_to_array(np, np.asarray(converted), chain), working)
    return result if mode == working else result.convert(mode)


@overload
def apply(picture: Picture, *steps: StepItem) -> Picture:
    ...


@overload
def apply(picture: "PIL.Image.Image", *steps: StepItem) -> "PIL.Image.Image":
    ...


def apply(picture: Any, *steps: StepItem) -> Any:
    """Applies a chain of effects to a picture and returns the result as a
    new picture of the same kind, size and mode; `picture` is not changed.

    `picture` is either a NumPy ``uint8`` array of shape H x W x 3 (RGB) or
    H x W x 4 (RGBA), or a Pillow ``Image`` of any mode. A Pillow image is
    converted to RGB, or to RGBA when it has transparency (an alpha band or a
    ``transparency`` entry), as ``Image.convert`` does, and the result is
    converted back to the image's own mode.

    `steps` is the chain exactly as the gfxfx tool takes it on its command
    line: an effect name, then that effect's arguments, then the next name,
    applied left to right::

        out = gfxeffects.apply(im, "contrast", 15, "sharpen", 1, "softGlow", 30)

    Names are the effects' names in any case (``softglow``, ``FlipHV``), with
    the tool's aliases: ``sepia`` for ``sephia``; ``gray``, ``grey`` and
    ``greyscale`` for ``grayscale``. Arguments are Python (or NumPy) numbers
    with the tool's ranges: integers (PASSES, SIZE, BITS, DELTA, LEVEL) from
    -2**31 to 2**31 - 1, words (WORD, MASK) from 0 to 0xFFFFFFFF, and numbers
    (AMOUNT, SEED) finite and within single precision. The effects and their
    arguments::

        cls  fill WORD  colorAnd MASK  invert  pruneColor BITS
        brightness DELTA  contrast AMOUNT  grayscale  sephia
        rgbNoise LEVEL SEED  flipH  flipV  flipHV  blur PASSES
        sharpen PASSES  emboss  sobelGradient  softGlow SIZE  monochrome

    Alpha is never given to the library: it is kept as it was, except that
    the flips move it with the pixels, so a chain gives the same pixels as
    gfxfx gives on the same PNG.

    The whole chain is checked first: an unknown name, a missing, non-numeric
    or out-of-range argument, or an empty chain is a ValueError naming the
    step. A picture of another dtype (``uint16``, ``float``, ``bool``) is a
    TypeError, one of another shape a ValueError, and so is anything that is
    neither an array nor a Pillow image (a TypeError). Both kinds of picture
    need NumPy; Pillow images need Pillow.
    """
    chain = _steps.parse(steps)
    image_class = _pillow_image_class()
    if image_class is not None and isinstance(picture, image_class):
        return _apply_to_pillow(_numpy("apply on a Pillow image"), picture, chain)
    numpy_module = sys.modules.get("numpy")
    if numpy_module is not None and isinstance(picture, numpy_module.ndarray):
        return _apply_to_array(numpy_module, picture, chain)
    raise TypeError(
        "apply takes an H x W x 3 or H x W x 4 uint8 NumPy array or a Pillow Image, "
        f"not {type(picture).__module__}.{type(picture).__qualname__}"
    )
