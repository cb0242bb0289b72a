"""Chains of effects written as the gfxfx tool takes them: an effect name,
then its arguments, then the next name."""

from __future__ import annotations

import math
import numbers
import operator
import struct
from typing import Any, Dict, List, NamedTuple, Optional, Sequence, Tuple

INTEGER, WORD, NUMBER = "integer", "word", "number"

# What an effect does to a separate alpha plane: only the flips move it.
STAYS, FLIP_H, FLIP_V, FLIP_HV = "stays", "flipH", "flipV", "flipHV"


class Effect(NamedTuple):
    name: str  # also the Image method that runs it
    aliases: Tuple[str, ...]
    parameters: Tuple[Tuple[str, str], ...]  # (name, kind)
    alpha: str


class Step(NamedTuple):
    effect: Effect
    arguments: Tuple[Any, ...]


_PASSES = (("PASSES", INTEGER),)

EFFECTS = (
    Effect("cls", (), (), STAYS),
    Effect("fill", (), (("WORD", WORD),), STAYS),
    Effect("colorAnd", (), (("MASK", WORD),), STAYS),
    Effect("invert", (), (), STAYS),
    Effect("pruneColor", (), (("BITS", INTEGER),), STAYS),
    Effect("brightness", (), (("DELTA", INTEGER),), STAYS),
    Effect("contrast", (), (("AMOUNT", NUMBER),), STAYS),
    Effect("grayscale", ("gray", "grey", "greyscale"), (), STAYS),
    Effect("sephia", ("sepia",), (), STAYS),
    Effect("rgbNoise", (), (("LEVEL", INTEGER), ("SEED", NUMBER)), STAYS),
    Effect("flipH", (), (), FLIP_H),
    Effect("flipV", (), (), FLIP_V),
    Effect("flipHV", (), (), FLIP_HV),
    Effect("blur", (), _PASSES, STAYS),
    Effect("sharpen", (), _PASSES, STAYS),
    Effect("emboss", (), (), STAYS),
    Effect("sobelGradient", (), (), STAYS),
    Effect("softGlow", (), (("SIZE", INTEGER),), STAYS),
    Effect("monochrome", (), (), STAYS),
)

_BY_NAME: Dict[str, Effect] = {
    name.lower(): effect for effect in EFFECTS for name in (effect.name,) + effect.aliases
}


def find_effect(name: str) -> Optional[Effect]:
    """The effect of that name or alias, in any case of ASCII letters (as the
    tool's tolower compares them), or None."""
    if not name.isascii():
        return None
    return _BY_NAME.get(name.lower())


def _usage(effect: Effect) -> str:
    return " ".join((effect.name,) + tuple(name for name, _ in effect.parameters))


def _integer(value: Any, low: int, high: int, range_text: str, kind: str) -> Tuple[Optional[int], str]:
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        return None, f"must be {kind}, not {value!r}"
    value = operator.index(value)
    if not low <= value <= high:
        return None, f"{value} is out of range ({range_text})"
    return value, ""


def _single_precision(value: Any) -> Tuple[Optional[float], str]:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        return None, f"must be a number, not {value!r}"
    try:
        number = float(value)
        if math.isnan(number) or math.isinf(number):
            return None, f"must be a finite number, not {value!r}"
        # The C function takes a float: a value that would become infinite
        # there is refused, as the tool refuses it.
        struct.pack("<f", number)
    except OverflowError:
        return None, f"{value!r} is out of range (a single-precision number, at most about 3.4e38)"
    return number, ""


def _argument(kind: str, value: Any) -> Tuple[Any, str]:
    if kind == INTEGER:
        return _integer(value, -(1 << 31), (1 << 31) - 1, "-2147483648 to 2147483647", "an integer")
    if kind == WORD:
        return _integer(value, 0, 0xFFFFFFFF, "0 to 0xFFFFFFFF", "an integer word")
    return _single_precision(value)


def parse(items: Sequence[Any]) -> List[Step]:
    """The steps of a flat chain, every one checked before any is run; a
    ValueError names the first step that is wrong."""
    if not items:
        raise ValueError("no steps: give at least one effect name, such as apply(picture, \"invert\")")
    steps: List[Step] = []
    i = 0
    while i < len(items):
        number = len(steps) + 1
        item = items[i]
        effect = find_effect(item) if isinstance(item, str) else None
        if effect is None:
            what = f"unknown effect {item!r}" if isinstance(item, str) else f"an effect name, not {item!r}, is expected"
            if steps and not isinstance(item, str):
                before = steps[-1].effect
                count = len(before.parameters)
                what += f" ({before.name} takes {count} argument{'' if count == 1 else 's'})"
            raise ValueError(f"step {number}: {what}")
        i += 1
        arguments = []
        for name, kind in effect.parameters:
            if i >= len(items):
                raise ValueError(
                    f"step {number} ({effect.name}): missing argument {name} (usage: {_usage(effect)})"
                )
            value, problem = _argument(kind, items[i])
            if problem:
                raise ValueError(f"step {number} ({effect.name}): {name} {problem}")
            arguments.append(value)
            i += 1
        steps.append(Step(effect, tuple(arguments)))
    return steps
