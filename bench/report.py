#!/usr/bin/env python3
"""Turns the bench's JSON output into the benchmark table and chart.

Every figure written is a ratio of two times from the same run: an effect's
time over the read-modify-write pass on the same image, over its OpenCV peer
and over the plain reference of the tests. Absolute times are printed to the
terminal for the record of this run only; they never go into the report,
since they mean nothing on another machine.

Exits non-zero when the read-modify-write pass is not faster per pixel than
the memcpy on the main image (the yardstick itself would then be broken), or
when a benchmark reported an error.
"""
import argparse
import datetime
import json
import math
import sys
from collections import OrderedDict
from pathlib import Path

# Targets on the main image, for the default kernel path. A number bounds
# the row's time as a ratio to the read-modify-write pass; "N x ROW" bounds
# it by N times another row of the same image; ("peer", N) bounds the time
# over the OpenCV peer's.
TARGETS = {
    "cls": [1.3], "fill": [1.3], "colorAnd": [1.3], "invert": [1.3], "pruneColor(3)": [1.3],
    "brightness(40)": [1.3], "grayscale": [1.3],
    "flipH": [1.5], "flipV": [1.5], "flipHV": [1.5],
    "contrast(40)": [2], "contrast(100)": [2], "contrast(+inf)": [2], "contrast(NaN)": [2],
    "emboss": [2], "blur(1)": [2], "monochrome": [2],
    "sephia": [3], "rgbNoise(50)": [3],
    "sobelGradient": [4],
    "sharpen(1)": [5, ("peer", 0.1)],
    "rgbNoise(1000)": [12],
    "softGlow(20)": [6], "softGlow(100)": [15], "softGlow(510)": [30, ("peer", 0.01)],
    "blur(4)": ["4 x blur(1)"], "sharpen(4)": ["4 x sharpen(1)"],
}
# The glow's worst cases, on the synthetic images of the main image's size.
SPECIAL_TARGETS = {"white": [15], "whitedark": [60]}
SPECIAL_LABELS = {"white": "all white", "whitedark": "white, 1 % of samples dark"}
# At the smaller sizes, the time per pixel over the main image's.
SMALL_PER_PIXEL_LIMIT = 2



def sections_of_other_benchmarks(md_path, written):
    """The sections of the old report that other benchmarks wrote (the tool's,
    the Python module's, the other platforms'), kept as they were: every
    `## ` section whose heading this report does not write itself, with the
    comment lines that stand just above its heading."""
    if not md_path.exists():
        return []
    own = {line for line in written if line.startswith("## ")}
    kept, pending, keeping = [], [], False
    for line in md_path.read_text().splitlines():
        if line.startswith("## "):
            keeping = line not in own
            if keeping:
                kept.extend(pending)
            pending = []
        elif not keeping and line.startswith("<!-- "):
            pending.append(line)
            continue
        elif not keeping:
            pending = []
        if keeping:
            kept.append(line)
    while kept and kept[-1] == "":
        kept.pop()
    return kept + [""] if kept else []


def fmt(x):
    if x is None or math.isnan(x):
        return "—"
    if x >= 100:
        return f"{x:.0f}"
    if x >= 10:
        return f"{x:.1f}"
    if x >= 1:
        return f"{x:.2f}"
    return f"{x:.3g}"


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else 0.5 * (v[n // 2 - 1] + v[n // 2])


def processor():
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    import platform
    return platform.processor() or platform.machine() or "unknown processor"


# The vector instruction sets that decide which kernel paths a run can time,
# as /proc/cpuinfo names them and as the report spells them.
VECTOR_FLAGS = [("sse4_1", "SSE4.1"), ("avx2", "AVX2"), ("avx512f", "AVX-512 F"), ("avx512bw", "BW"),
                ("avx512vl", "VL"), ("avx512vbmi", "VBMI"), ("avx512_vbmi2", "VBMI2"),
                ("avx512_vnni", "VNNI"), ("asimd", "NEON")]


def vector_instruction_sets():
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith(("flags", "Features")):
                flags = set(line.split(":", 1)[1].split())
                return ", ".join(name for flag, name in VECTOR_FLAGS if flag in flags)
    except OSError:
        pass
    return ""


def caches(context):
    """The caches Google Benchmark found, as one short phrase."""
    parts = []
    for c in context.get("caches", []):
        if c.get("type") == "Instruction":
            continue
        size = c.get("size", 0)
        text = f"{size // (1 << 20)} MiB" if size >= 1 << 20 else f"{size // 1024} KiB"
        parts.append(f"L{c.get('level')}{'d' if c.get('type') == 'Data' else ''} {text}")
    return ", ".join(parts)


class Run:
    """The benchmarks of one run, by image, row and column."""

    def __init__(self, data):
        self.context = data["context"]
        self.results = {}
        self.images = OrderedDict()  # image -> ordered rows
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
        # Shuffled repetitions come in the order they ran; the registration
        # order keeps the images and rows in the bench's own order.
        for b in sorted(data["benchmarks"], key=lambda b: b.get("family_index", 0)):
            if b.get("run_type", "iteration") != "iteration":
                continue
            parts = b["run_name"].split("/")
            image, row, column = parts[0], parts[1], parts[2]
            rows = self.images.setdefault(image, [])
            if column != "baseline" and row not in rows:
                rows.append(row)
            key = (image, row, column)
            if b.get("error_occurred"):
                self.results[key] = {"error": b.get("error_message", "error")}
                continue
            if "error" in self.results.get(key, {}):
                continue
            # Repetitions of one benchmark, spread over the run, keep their
            # times side by side until the median is taken below.
            seconds = b["real_time"] * scale[b["time_unit"]]
            entry = self.results.setdefault(key, {
                "repetitions": [],
                "bytes": b["bytes_per_second"] * seconds if b.get("bytes_per_second") else None,
                "crop": (int(b["crop_width"]), int(b["crop_height"]), b["crop_scale"]) if "crop_scale" in b else None,
                "calls": 0,
                "paired": [],
                "over_rmw": [],
            })
            entry["repetitions"].append(seconds)
            if "over_single_passes" in b:
                entry["paired"].append(b["over_single_passes"])
            if "over_rmw" in b:
                entry["over_rmw"].append(b["over_rmw"])
            entry["calls"] += int(b.get("calls", 0))
        self.repetitions = 1
        for entry in self.results.values():
            if "repetitions" in entry:
                times = entry.pop("repetitions")
                n = len(times)
                entry["seconds"] = median(times)
                bytes_per_call = entry.pop("bytes")
                entry["bytes_per_second"] = bytes_per_call / entry["seconds"] if bytes_per_call else None
                self.repetitions = max(self.repetitions, n)
                paired = entry.pop("paired")
                if paired:
                    entry["paired"] = median(paired)
                over_rmw = entry.pop("over_rmw")
                if over_rmw:
                    entry["over_rmw"] = median(over_rmw)
        self.paths = self.context.get("gfx.paths", "c").split(",")
        self.default_path = self.context.get("gfx.default_path", self.paths[-1])
        self.main = self.context.get("gfx.main", next(iter(self.images)))

    def seconds(self, image, row, column):
        r = self.results.get((image, row, column))
        return r.get("seconds") if r else None

    def paired(self, image, row):
        """A call of n passes over n calls of one pass, timed in alternation."""
        r = self.results.get((image, row, "paired"))
        return r.get("paired") if r else None

    def crop(self, image, row, column):
        r = self.results.get((image, row, column))
        return r.get("crop") if r else None

    def ratio(self, image, row, column, over_row, over_column):
        # Over the read-modify-write pass, the ratio timed in alternation
        # with each call where there is one.
        if (over_row, over_column) == ("rmw", "baseline"):
            paired = self.results.get((image, row, column), {}).get("over_rmw")
            if paired:
                return paired
        a, b = self.seconds(image, row, column), self.seconds(image, over_row, over_column)
        return a / b if a is not None and b else None

    def size_of(self, image):
        return image.split("_", 1)[1]

    def height_of(self, image):
        return int(self.size_of(image).split("x")[1])

    def pixels_of(self, image):
        w, h = self.size_of(image).split("x")
        return int(w) * int(h)

    def per_pixel_ratio(self, image, over_image, row, column):
        a, b = self.seconds(image, row, column), self.seconds(over_image, row, column)
        if a is None or not b:
            return None
        return (a / self.pixels_of(image)) / (b / self.pixels_of(over_image))


class Notes:
    """Numbered footnotes for cells timed on a band of the image."""

    def __init__(self):
        self.texts = []

    def mark(self, run, image, row, column):
        crop = run.crop(image, row, column)
        if crop is None:
            return ""
        w, h, s = crop
        full = run.height_of(image)
        text = (f"timed on a band of {h} whole rows (of {full}) across the middle of the image, "
                f"the time scaled up × {s:.1f} to the whole image (see How the rows are timed)")
        if text not in self.texts:
            self.texts.append(text)
        return f" ⁽{self.texts.index(text) + 1}⁾"


def multiple_limit(run, image, target):
    """(n, other row, limit) of an "N x ROW" target, the limit as a ratio to
    the rmw pass, or None when that row was not measured."""
    n, other = target.split(" x ")
    base = run.ratio(image, other, run.default_path, "rmw", "baseline")
    return n, other, None if base is None else float(n) * base


def checks_of(run, image, row):
    """[(value, limit, text)] for the row's targets; value None when not measured."""
    kind = image.split("_", 1)[0]
    if image == run.main:
        targets = TARGETS.get(row, [])
    elif kind in SPECIAL_TARGETS and row == "softGlow(510)":
        targets = SPECIAL_TARGETS[kind]
    else:
        return []
    value = run.ratio(image, row, run.default_path, "rmw", "baseline")
    checks = []
    for t in targets:
        if isinstance(t, tuple):
            column, limit = t
            checks.append((run.ratio(image, row, run.default_path, row, column), limit,
                           f"÷ {column} ≤ {fmt(limit)}"))
        elif isinstance(t, str):
            n, other, limit = multiple_limit(run, image, t)
            paired = run.paired(image, row)
            if paired is None:
                checks.append((value, limit, f"≤ {n} × {other} ({fmt(limit)})"))
            else:
                # The paired figure decides: the two rows' medians come from
                # benchmarks timed apart (see How the rows are timed).
                checks.append((paired, 1.0, f"≤ {n} × {other}: {fmt(paired)} × {n} calls of it, timed paired "
                                            f"(rows apart: {fmt(value)} against {fmt(limit)})"))
        else:
            checks.append((value, float(t), f"≤ {fmt(float(t))}"))
    return checks


def rmw_limit(run, image, row):
    """The row's bound as a ratio to the rmw pass, for the chart, or None."""
    for t in (TARGETS.get(row, []) if image == run.main else []):
        if isinstance(t, str):
            return multiple_limit(run, image, t)[2]
    for value, limit, text in checks_of(run, image, row):
        if not text.startswith("÷") and limit is not None:
            return limit
    return None


def verdict(checks):
    if any(v is None or limit is None for v, limit, _ in checks):
        return "not measured"
    missed = [text for v, limit, text in checks if v > limit]
    if not missed:
        return "met"
    return "**missed**" if len(missed) == len(checks) else "**missed** " + "; ".join(missed)


def table(run, rows, notes, with_targets, per_pixel_of=None):
    """Markdown table of (image, row, label) rows. With `per_pixel_of`, a
    column gives the time per pixel over that image's."""
    simd_paths = [p for p in run.paths if p != run.paths[0]]
    head = ["Effect"] + [f"{p} ÷ rmw" for p in run.paths] + [f"{run.paths[0]} ÷ {p}" for p in simd_paths]
    head += ["OpenCV peer", "÷ peer", "÷ reference"]
    if with_targets:
        head += ["target", "met"]
    if per_pixel_of:
        head += [f"per pixel ÷ {run.size_of(per_pixel_of).replace('x', ' × ')} (≤ {SMALL_PER_PIXEL_LIMIT})"]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for image, row, label in rows:
        cells = [label]
        for p in run.paths:
            cells.append(fmt(run.ratio(image, row, p, "rmw", "baseline")) + notes.mark(run, image, row, p))
        for p in simd_paths:
            cells.append(fmt(run.ratio(image, row, run.paths[0], row, p)))
        peer = run.context.get(f"gfx.peer.{row}")
        has_peer = run.seconds(image, row, "peer") is not None
        cells.append(f"`{peer}`" if peer and has_peer else "—")
        cells.append(fmt(run.ratio(image, row, run.default_path, row, "peer")))
        cells.append(fmt(run.ratio(image, row, run.default_path, row, "reference")) +
                     notes.mark(run, image, row, "reference"))
        if with_targets:
            checks = checks_of(run, image, row)
            if checks:
                cells += ["; ".join(text for _, _, text in checks), verdict(checks)]
            else:
                cells += ["—", ""]
        if per_pixel_of:
            v = run.per_pixel_ratio(image, per_pixel_of, row, run.default_path)
            # A call that returns before touching a pixel has no cost per pixel.
            no_op = (run.ratio(per_pixel_of, row, run.default_path, "rmw", "baseline") or 1) < 0.05
            if v is None:
                cells.append("—")
            elif no_op:
                cells.append(f"{fmt(v)} (no pixel touched)")
            else:
                cells.append(fmt(v) + ("" if v <= SMALL_PER_PIXEL_LIMIT else " **over**"))
        lines.append("| " + " | ".join(cells) + " |")
    return lines


def main_rows(run):
    rows = [(run.main, row, row) for row in run.images[run.main]]
    size = run.size_of(run.main)
    for kind in SPECIAL_TARGETS:
        image = f"{kind}_{size}"
        for row in run.images.get(image, []):
            rows.append((image, row, f"{row}, {SPECIAL_LABELS[kind]}"))
    return rows


def chart(run, path, title):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    rows = main_rows(run)
    labels = [label for _, _, label in rows]
    n = len(rows)
    fig, (left, right) = plt.subplots(1, 2, figsize=(13, 0.28 * n + 1.8), sharey=True)
    height = 0.8 / len(run.paths)
    colours = ["#9aa5b1", "#2b6cb0", "#38a169", "#d69e2e"]
    for k, p in enumerate(run.paths):
        values = [run.ratio(image, row, p, "rmw", "baseline") for image, row, _ in rows]
        ys = [i + (k - (len(run.paths) - 1) / 2) * height for i in range(n)]
        left.barh(ys, [v or 0 for v in values], height=height, color=colours[k % len(colours)], label=f"{p} path")
    labelled = False
    for i, (image, row, _) in enumerate(rows):
        limit = rmw_limit(run, image, row)
        if limit is not None:
            left.plot([limit, limit], [i - 0.45, i + 0.45], color="#c53030", linewidth=2,
                      label=None if labelled else "target")
            labelled = True
    left.axvline(1, color="black", linewidth=0.8)
    left.set_xscale("log")
    # A call that returns at once (contrast with a NaN amount) would stretch
    # the axis by decades; its bar is cut at the edge instead.
    left.set_xlim(left=0.1)
    for i, (image, row, _) in enumerate(rows):
        v = run.ratio(image, row, run.default_path, "rmw", "baseline")
        if v is not None and v < 0.1:
            left.text(0.11, i, f"{fmt(v)} (off the scale)", va="center", fontsize=7)
    left.set_xlabel("time ÷ read-modify-write pass (log scale; 1 = one in-place pass)")
    left.legend(loc="upper right", fontsize=8)

    height = 0.4
    for k, (column, colour, name) in enumerate([("peer", "#805ad5", "÷ OpenCV peer"),
                                                ("reference", "#dd6b20", "÷ plain reference")]):
        values = [run.ratio(image, row, run.default_path, row, column) for image, row, _ in rows]
        ys = [i + (k - 0.5) * height for i in range(n)]
        right.barh(ys, [v or 0 for v in values], height=height, color=colour, label=name)
    right.axvline(1, color="black", linewidth=0.8)
    right.set_xscale("log")
    right.set_xlabel(f"{run.default_path} path time ÷ other (log scale; below 1 = faster)")
    right.legend(loc="upper right", fontsize=8)

    left.set_yticks(range(n))
    left.set_yticklabels(labels, fontsize=8)
    left.invert_yaxis()
    for ax in (left, right):
        ax.set_axisbelow(True)
        ax.grid(axis="x", which="both", alpha=0.3)
    fig.suptitle(title, fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results", help="JSON written by gfxeffects_bench --benchmark_out")
    parser.add_argument("--md", required=True, help="Markdown report to write")
    parser.add_argument("--png", help="bar chart to write (needs matplotlib)")
    parser.add_argument("--photo-credit", default="", help="origin and licence of the photograph")
    parser.add_argument("--title", default="Benchmarks")
    parser.add_argument("--command", default="bench/run", help="how the run was made, for the report")
    parser.add_argument("--note", action="append", default=[], help="a sentence about the machine or the run")
    parser.add_argument("--revision", help="the source revision measured")
    parser.add_argument("--pinned", help="the processors the run was pinned to (taskset -c)")
    parser.add_argument("--max-call", type=float, help="the bench's --gfx_max_call, for the notes")
    parser.add_argument("--baseline-warn-only", action="store_true",
                        help="only warn when the read-modify-write pass is not faster than the memcpy")
    args = parser.parse_args()

    run = Run(json.loads(Path(args.results).read_text()))
    main = run.main
    ctx = run.context

    for image in run.images:
        share = ctx.get(f"gfx.bright.{image}")
        if share is not None:
            print(f"{image}: bright glow sample points {share} %")

    # The yardsticks, checked before anything is written.
    memcpy, rmw = run.seconds(main, "memcpy", "baseline"), run.seconds(main, "rmw", "baseline")
    for image in run.images:
        m, r = run.seconds(image, "memcpy", "baseline"), run.seconds(image, "rmw", "baseline")
        bps = run.results.get((image, "rmw", "baseline"), {}).get("bytes_per_second")
        if r and m and bps:
            print(f"{image}: read-modify-write pass {bps / 1e9:.1f} GB/s of image "
                  f"({ctx.get('gfx.rmw_path', '?')}), {r / m:.2f} × the memcpy's time")
    if memcpy is None or rmw is None:
        print("no baselines for the main image in the results", file=sys.stderr)
        return 1
    errors = [f"{'/'.join(key)}: {r['error']}" for key, r in run.results.items() if "error" in r]
    for e in errors:
        print(f"FAIL: {e}", file=sys.stderr)
    failed = bool(errors)
    if rmw >= memcpy:
        failed = failed or not args.baseline_warn_only
        print(f"{'warning' if args.baseline_warn_only else 'FAIL'}: the read-modify-write pass ({rmw * 1e3:.3f} ms) "
              f"is not faster per pixel than the memcpy ({memcpy * 1e3:.3f} ms) on {main}", file=sys.stderr)

    notes = Notes()
    md_path = Path(args.md)
    md_path.parent.mkdir(parents=True, exist_ok=True)
    simd = [p for p in run.paths[1:]]
    out = [f"# {args.title}", ""]
    pinned = f", pinned to processor {args.pinned}" if args.pinned else ""
    cache_text = caches(ctx)
    cache_text = f" ({cache_text})" if cache_text else ""
    revision = f" from commit `{args.revision}`" if args.revision else ""
    isa = vector_instruction_sets()
    isa_text = f", with {isa}" if isa else ""
    out.append(f"Made by `{args.command}`{revision} on {datetime.date.today().isoformat()}. Processor: **{processor()}**"
               f"{cache_text}{isa_text}, one thread{pinned}. Kernel paths timed: {', '.join(f'`{p}`' for p in run.paths)} "
               f"(the library picks `{run.default_path}` on this processor).")
    out.append("")
    out.append("Every figure is a ratio of two times from this one run, never an absolute time: compare "
               "figures from another machine only as ratios.")
    for note in args.note:
        out.append("")
        out.append(note)
    out.append("")
    out.append(f"- **÷ rmw**: the effect's time on that kernel path over the read-modify-write pass on the "
               f"same buffer (an XOR of every word in place, `{ctx.get('gfx.rmw_path', '?')}` vectors): "
               f"1 is the cost of touching every pixel once. The pass is timed right after every call of the "
               f"effect, and the figure is the median of the calls' ratios to it, so that a slow spell of a "
               f"shared machine falls on both halves of a ratio; rows timed on a band of the image (marked "
               f"below) are over the pass timed on its own. That pass took {fmt(rmw / memcpy)} × the time "
               f"of a `memcpy` of the image.")
    compute = run.seconds(main, "compute", "baseline")
    if compute:
        out.append(f"- A loop of vector multiply-adds in registers, eight 16-bit ones per word of the image on "
                   f"twelve independent chains (bound by the multipliers' throughput, not by a chain's latency) "
                   f"and no memory traffic, took {fmt(compute / rmw)} × the read-modify-write pass. On a shared "
                   "machine that figure moves with how much of the core the run had, and the rows whose "
                   "effects are bound by computation rather than memory move with it: compare it before "
                   "comparing such rows across runs.")
    if simd:
        out.append(f"- **{run.paths[0]} ÷ {simd[-1]}**: the scalar path's time over the vector path's, "
                   "the speed-up the vector kernels bring.")
    out.append(f"- **÷ peer**: the `{run.default_path}` path's time over the closest OpenCV operation "
               f"({ctx.get('gfx.peers', 'not built')}) on the same buffer, which does comparable, not "
               "identical, work; below 1 is faster than OpenCV.")
    out.append(f"- **÷ reference**: the `{run.default_path}` path's time over the plain reference "
               "implementation of the tests (`tests/reference/`); the smaller, the larger the speed-up.")
    out.append(f"- **target**: the limit for the `{run.default_path}` path on the main image, as a ratio "
               "to the read-modify-write pass unless it says `÷ peer`; **met** when every limit of the row "
               "holds.")
    out.append("")
    images = ", ".join(f"{ctx.get('gfx.image.' + i, i)} ({ctx.get('gfx.bright.' + i, '?')} % bright samples)"
                       for i in run.images)
    out.append(f"Images: {images}. Bright samples: soft-glow sample points (x and y multiples of 6) with "
               "red + green + blue ≥ 528.")
    if args.photo_credit:
        out.append("")
        out.append(f"Photograph: {args.photo_credit}")
    out.append("")
    if args.png:
        out.append(f"![Ratios on the {run.size_of(main)} image]({Path(args.png).name})")
        out.append("")
    out.append(f"## {run.size_of(main).replace('x', ' × ')}")
    out.append("")
    out += table(run, main_rows(run), notes, with_targets=True)
    verdicts = [verdict(c) for c in (checks_of(run, i, r) for i, r, _ in main_rows(run)) if c]
    out.append("")
    out.append(f"Targets met on the `{run.default_path}` path: {verdicts.count('met')} of {len(verdicts)} rows.")
    for image in run.images:
        if image == main or image.split("_", 1)[0] in SPECIAL_TARGETS:
            continue
        out.append("")
        out.append(f"## {run.size_of(image).replace('x', ' × ')}")
        out.append("")
        out.append(f"No targets on the ratios at this size; the last column is the time per pixel over "
                   f"the same row's on the {run.size_of(main)} image, which should stay at most "
                   f"{SMALL_PER_PIXEL_LIMIT}.")
        out.append("")
        out += table(run, [(image, row, row) for row in run.images[image]], notes, with_targets=False,
                     per_pixel_of=main if run.size_of(main) != run.size_of(image) else None)
    if notes.texts:
        out.append("")
        out += [f"⁽{i}⁾ {text}." for i, text in enumerate(notes.texts, 1)]
    out.append("")
    out.append("## How the rows are timed")
    out.append("")
    out.append("- Each call starts from the same input, restored from a pristine copy before it, outside the "
               "timed span; the restore is never part of a figure. A benchmark repeats restore and call "
               "until its calls add up to the minimum time, or until its time cap (restores included) is "
               "spent, and reports the median call, so that a call another process interrupted stays out "
               "of the figure. The yardsticks are timed the same way on the same buffer.")
    if run.repetitions > 1:
        out.append(f"- Every benchmark ran {run.repetitions} times, the runs of all benchmarks interleaved in a "
                   "shuffled order across the whole run, and each figure is the median of its runs: a slow "
                   "spell of the machine then falls on many rows a little rather than on a few rows whole.")
    out.append("- A call of several passes (blur(4), sharpen(4)) is also timed paired: rounds of one call of "
               "n passes and n calls of one pass, each from the restored input, the median over the rounds "
               "of the first's time over the second's. Its target is checked on that figure; the rows' own "
               "medians, timed in benchmarks apart, are shown beside it.")
    out.append("- The reference rows use a shorter minimum time; a reference call that takes longer than "
               "that is timed once.")
    out.append("- The reference's soft glow at a wide size needs minutes per call on a 4K image. Where its "
               "work is above a budget, it is timed with one call on a band of whole rows across the middle "
               "of the image, at least as tall as the stamp, and with one call on a band of six rows, and the "
               "whole image's time is estimated from the two as a × (stamp taps inside the image + pixels) + "
               "b × (stamp taps outside), the model of a loop that visits every tap and skips those outside; "
               "the six rows, whose taps nearly all fall outside, tell b from a. A band keeps the row length, "
               "and so the stride and the cache misses, of the whole image.")
    cap = f" {fmt(args.max_call)} s" if args.max_call else " a cap"
    out.append(f"- A library path is timed on the whole image unless one call there is estimated (from one "
               f"call on a thin band, then again from each taller band tried) to take longer than{cap}; then "
               f"it is timed on the tallest band estimated at half of that, and scaled by the taps inside "
               f"alone. Cells timed on a band carry a note.")
    out.append("")
    out.extend(sections_of_other_benchmarks(md_path, out))
    md_path.write_text("\n".join(out))
    print(f"wrote {md_path}")

    if args.png:
        try:
            chart(run, args.png, f"{args.title}: {processor()}, {run.size_of(main)}, one run, one thread")
            print(f"wrote {args.png}")
        except ImportError:
            print("matplotlib is not installed: no chart", file=sys.stderr)

    # Missed targets are reported, not failed: they are goals, not checks.
    missed = []
    for image, row, label in main_rows(run):
        checks = checks_of(run, image, row)
        for v, limit, text in checks:
            if v is not None and limit is not None and v > limit:
                missed.append(f"{label} {fmt(v)} ({text})")
    print(f"targets missed on the {run.default_path} path: {len(missed)}" + ("" if not missed else ": " +
                                                                          "; ".join(missed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
