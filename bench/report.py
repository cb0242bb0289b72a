#!/usr/bin/env python3
"""Turns the bench's JSON output into the benchmark table and chart.

Every figure written is a ratio of two times from the same run: an effect's
time over the read-modify-write pass on the same image, over its OpenCV peer
and over the plain reference of the tests. Absolute times are printed to the
terminal for the record of this run only; they never go into the report,
since they mean nothing on another machine.

Exits non-zero when the read-modify-write pass is not faster per pixel than
the memcpy on the main image: the yardstick itself would then be broken.
"""
import argparse
import datetime
import json
import math
import sys
from collections import OrderedDict
from pathlib import Path

# Targets on the main image, for the default kernel path, as a ratio to the
# read-modify-write pass. A string target "N x ROW" bounds a row by N times
# another row of the same image.
TARGETS = {
    "cls": 1.3, "fill": 1.3, "colorAnd": 1.3, "invert": 1.3, "pruneColor(3)": 1.3,
    "brightness(40)": 1.3, "grayscale": 1.3,
    "flipH": 1.5, "flipV": 1.5, "flipHV": 1.5,
    "contrast(40)": 2, "contrast(100)": 2, "contrast(+inf)": 2, "contrast(NaN)": 2,
    "emboss": 2, "blur(1)": 2, "monochrome": 2,
    "sephia": 3, "rgbNoise(50)": 3,
    "sobelGradient": 4,
    "sharpen(1)": 5,
    "rgbNoise(1000)": 12,
    "softGlow(20)": 6, "softGlow(100)": 15, "softGlow(510)": 30,
    "blur(4)": "4 x blur(1)", "sharpen(4)": "4 x sharpen(1)",
}
# The glow's worst cases, on the synthetic images of the main image's size.
SPECIAL_TARGETS = {"white": 15, "whitedark": 60}
SPECIAL_LABELS = {"white": "all white", "whitedark": "white, 1 % of samples dark"}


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


def processor():
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    import platform
    return platform.processor() or platform.machine() or "unknown processor"


class Run:
    """The benchmarks of one run, by image, row and column."""

    def __init__(self, data):
        self.context = data["context"]
        self.results = {}
        self.images = OrderedDict()  # image -> ordered rows
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
        for b in data["benchmarks"]:
            if b.get("run_type", "iteration") != "iteration":
                continue
            parts = b["run_name"].split("/")
            image, row, column = parts[0], parts[1], parts[2]
            rows = self.images.setdefault(image, [])
            if column != "baseline" and row not in rows:
                rows.append(row)
            if b.get("error_occurred"):
                self.results[(image, row, column)] = {"error": b.get("error_message", "error")}
                continue
            self.results[(image, row, column)] = {
                "seconds": b["real_time"] * scale[b["time_unit"]],
                "bytes_per_second": b.get("bytes_per_second"),
                "crop": (int(b["crop_width"]), int(b["crop_height"]), b["crop_scale"]) if "crop_scale" in b else None,
            }
        self.paths = self.context.get("gfx.paths", "c").split(",")
        self.default_path = self.context.get("gfx.default_path", self.paths[-1])
        self.main = self.context.get("gfx.main", next(iter(self.images)))

    def seconds(self, image, row, column):
        r = self.results.get((image, row, column))
        return r.get("seconds") if r else None

    def crop(self, image, row, column):
        r = self.results.get((image, row, column))
        return r.get("crop") if r else None

    def ratio(self, image, row, column, over_row, over_column):
        a, b = self.seconds(image, row, column), self.seconds(image, over_row, over_column)
        return a / b if a is not None and b else None

    def size_of(self, image):
        return image.split("_", 1)[1]


class Notes:
    """Numbered footnotes for cells timed on a crop."""

    def __init__(self):
        self.texts = []

    def mark(self, crop):
        if crop is None:
            return ""
        w, h, s = crop
        text = f"timed on a {w} × {h} centre crop of the image, the time scaled × {s:.1f} by the glow's work"
        if text not in self.texts:
            self.texts.append(text)
        return f" ⁽{self.texts.index(text) + 1}⁾"


def target_of(run, image, row):
    """(limit as a ratio to the rmw pass, its text) or None."""
    kind = image.split("_", 1)[0]
    if image == run.main:
        t = TARGETS.get(row)
    elif kind in SPECIAL_TARGETS and row == "softGlow(510)":
        t = SPECIAL_TARGETS[kind]
    else:
        return None
    if t is None:
        return None
    if isinstance(t, str):
        n, other = t.split(" x ")
        base = run.ratio(image, other, run.default_path, "rmw", "baseline")
        if base is None:
            return None
        return float(n) * base, f"≤ {n} × {other} ({fmt(float(n) * base)})"
    return float(t), f"≤ {fmt(float(t))}"


def table(run, rows, notes, with_targets):
    """Markdown table of (image, row, label) rows."""
    simd_paths = [p for p in run.paths if p != run.paths[0]]
    head = ["Effect"] + [f"{p} ÷ rmw" for p in run.paths] + [f"{run.paths[0]} ÷ {p}" for p in simd_paths]
    head += ["OpenCV peer", "÷ peer", "÷ reference"]
    if with_targets:
        head += ["target (÷ rmw)", "met"]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for image, row, label in rows:
        cells = [label]
        for p in run.paths:
            cells.append(fmt(run.ratio(image, row, p, "rmw", "baseline")) + notes.mark(run.crop(image, row, p)))
        for p in simd_paths:
            cells.append(fmt(run.ratio(image, row, run.paths[0], row, p)))
        peer = run.context.get(f"gfx.peer.{row}")
        has_peer = run.seconds(image, row, "peer") is not None
        cells.append(f"`{peer}`" if peer and has_peer else "—")
        cells.append(fmt(run.ratio(image, row, run.default_path, row, "peer")))
        cells.append(fmt(run.ratio(image, row, run.default_path, row, "reference")) +
                     notes.mark(run.crop(image, row, "reference")))
        if with_targets:
            t = target_of(run, image, row)
            value = run.ratio(image, row, run.default_path, "rmw", "baseline")
            if t is None:
                cells += ["—", ""]
            else:
                limit, text = t
                cells += [text, "—" if value is None else ("✓" if value <= limit else "✗ missed")]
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
    for i, (image, row, _) in enumerate(rows):
        t = target_of(run, image, row)
        if t:
            left.plot([t[0], t[0]], [i - 0.45, i + 0.45], color="#c53030", linewidth=2,
                      label="target" if i == 0 or "target" not in left.get_legend_handles_labels()[1] else None)
    left.axvline(1, color="black", linewidth=0.8)
    left.set_xscale("log")
    left.set_xlabel("time ÷ read-modify-write pass (log scale; 1 = one in-place pass)")
    left.legend(loc="lower right", fontsize=8)

    height = 0.4
    for k, (column, colour, name) in enumerate([("peer", "#805ad5", "÷ OpenCV peer"),
                                                ("reference", "#dd6b20", "÷ plain reference")]):
        values = [run.ratio(image, row, run.default_path, row, column) for image, row, _ in rows]
        ys = [i + (k - 0.5) * height for i in range(n)]
        right.barh(ys, [v or 0 for v in values], height=height, color=colour, label=name)
    right.axvline(1, color="black", linewidth=0.8)
    right.set_xscale("log")
    right.set_xlabel(f"{run.default_path} path time ÷ other (log scale; below 1 = faster)")
    right.legend(loc="lower right", fontsize=8)

    left.set_yticks(range(n))
    left.set_yticklabels(labels, fontsize=8)
    left.invert_yaxis()
    for ax in (left, right):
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
    parser.add_argument("--baseline-warn-only", action="store_true",
                        help="only warn when the read-modify-write pass is not faster than the memcpy")
    args = parser.parse_args()

    run = Run(json.loads(Path(args.results).read_text()))
    main = run.main
    ctx = run.context

    # The yardsticks, checked before anything is written.
    memcpy, rmw = run.seconds(main, "memcpy", "baseline"), run.seconds(main, "rmw", "baseline")
    failed = False
    for image in run.images:
        m, r = run.seconds(image, "memcpy", "baseline"), run.seconds(image, "rmw", "baseline")
        bps = run.results.get((image, "rmw", "baseline"), {}).get("bytes_per_second")
        if r:
            print(f"{image}: read-modify-write pass {bps / 1e9:.1f} GB/s of image "
                  f"({ctx.get('gfx.rmw_path', '?')}), {r / m:.2f} × the memcpy's time")
    if memcpy is None or rmw is None:
        print("no baselines for the main image in the results", file=sys.stderr)
        return 1
    if rmw >= memcpy:
        failed = not args.baseline_warn_only
        print(f"{'FAIL' if failed else 'warning'}: the read-modify-write pass ({rmw * 1e3:.3f} ms) "
              f"is not faster than the memcpy ({memcpy * 1e3:.3f} ms) on {main}", file=sys.stderr)

    notes = Notes()
    md_path = Path(args.md)
    md_path.parent.mkdir(parents=True, exist_ok=True)
    simd = [p for p in run.paths[1:]]
    out = [f"# {args.title}", ""]
    out.append(f"Made by `{args.command}` on {datetime.date.today().isoformat()}. Processor: **{processor()}**, "
               f"one thread. Kernel paths timed: {', '.join(f'`{p}`' for p in run.paths)} "
               f"(the library picks `{run.default_path}` on this processor).")
    out.append("")
    out.append("Every figure is a ratio of two times from this one run, never an absolute time: compare "
               "figures from another machine only as ratios. Each timed call starts from the same input, "
               "restored from a copy before it outside the timed span.")
    out.append("")
    out.append(f"- **÷ rmw**: the effect's time on that kernel path over the read-modify-write pass on the "
               f"same buffer (an XOR of every word in place, `{ctx.get('gfx.rmw_path', '?')}` vectors): "
               f"1 is the cost of touching every pixel once. That pass took {fmt(rmw / memcpy)} × the time "
               f"of a `memcpy` of the image.")
    if simd:
        out.append(f"- **{run.paths[0]} ÷ {simd[-1]}**: the scalar path's time over the vector path's, "
                   "the speed-up the vector kernels bring.")
    out.append(f"- **÷ peer**: the `{run.default_path}` path's time over the closest OpenCV operation "
               f"({ctx.get('gfx.peers', 'not built')}) on the same buffer, which does comparable, not "
               "identical, work; below 1 is faster than OpenCV.")
    out.append(f"- **÷ reference**: the `{run.default_path}` path's time over the plain reference "
               "implementation of the tests (`tests/reference/`); the smaller, the larger the speed-up.")
    out.append(f"- **target**: the limit for the `{run.default_path}` path on the main image, as a ratio "
               "to the read-modify-write pass.")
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
    for image in run.images:
        if image == main or image.split("_", 1)[0] in SPECIAL_TARGETS:
            continue
        out.append("")
        out.append(f"## {run.size_of(image).replace('x', ' × ')} (no targets)")
        out.append("")
        out += table(run, [(image, row, row) for row in run.images[image]], notes, with_targets=False)
    if notes.texts:
        out.append("")
        out += [f"⁽{i}⁾ {text}." for i, text in enumerate(notes.texts, 1)]
        out.append("")
        out.append("A wide glow is slow where its kernels are still naive (minutes per call on a 4K image), "
                   "and so is the reference. Such a call is timed on a centre crop and its time multiplied by "
                   "the ratio of the glow's work on the whole image to that on the crop. The work counts the "
                   "stamp taps and one unit per pixel: for a library path the taps that land inside the image "
                   "(a path is cropped only where a whole call was estimated at several seconds), for the "
                   "reference all taps of every bright sample, since it walks them all. That slightly "
                   "understates the reference's time, so its speed-up is, if anything, understated too.")
    out.append("")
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
        t = target_of(run, image, row)
        v = run.ratio(image, row, run.default_path, "rmw", "baseline")
        if t and v is not None and v > t[0]:
            missed.append(f"{label} {fmt(v)} > {fmt(t[0])}")
    print(f"targets missed on the {run.default_path} path: {len(missed)}" + ("" if not missed else ": " +
                                                                          "; ".join(missed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
