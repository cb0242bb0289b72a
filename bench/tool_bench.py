#!/usr/bin/env python3
"""Times gfxfx beside vips and ImageMagick's convert on the benchmark
photograph and writes the tool's section of docs/benchmarks.md.

    bench/tool_bench.py [--runs N] [--build-dir DIR] [--no-write] [--note TEXT]

Every tool does the same jobs on the same 6028 x 3391 photograph ("Kleiber"
by Lukas Baubkus, CC BY-SA 3.0, from Debian's lomiri-wallpapers-20.04), as
JPEG to JPEG at quality 90 and as PNG to PNG at each tool's default
compression: an invert and a sharpen. The runs of all tools are interleaved,
round after round, and each figure is the median wall time of its runs, so a
slow spell of a shared machine falls on every tool alike. gfxfx's own -v
lines give what decoding, the effect and encoding cost apart. The peak
memory of gfxfx on an 8000 x 6000 picture comes from /usr/bin/time -v.

As root on Debian, the packages it needs (libvips-tools, imagemagick, time,
lomiri-wallpapers-20.04) are installed when missing; otherwise the
photograph's package is unpacked into the build directory.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PHOTO_PACKAGE = "lomiri-wallpapers-20.04"
PHOTO_FILE = "Kleiber_by_Lukas_Baubkus.jpg"
PACKAGES = ["libvips-tools", "imagemagick", "time", PHOTO_PACKAGE]
BEGIN, END = "<!-- gfxfx tool benchmark: bench/tool_bench.py -->", "<!-- end of the gfxfx tool benchmark -->"
BIG = (8000, 6000)


def say(text):
    print(text, flush=True)


def installed(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return "install ok installed" in result.stdout


def install_missing():
    missing = [p for p in PACKAGES if shutil.which("dpkg-query") and not installed(p)]
    if not missing:
        return
    if os.geteuid() != 0 or not shutil.which("apt-get"):
        say(f"missing packages (install them, or run as root): {' '.join(missing)}")
        return
    say(f"installing {' '.join(missing)}")
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    command = ["apt-get", "install", "-y", "--no-install-recommends", *missing]
    if subprocess.run(command, env=env, stdout=subprocess.DEVNULL).returncode != 0:
        subprocess.run(["apt-get", "update"], env=env, stdout=subprocess.DEVNULL, check=True)
        subprocess.run(command, env=env, stdout=subprocess.DEVNULL, check=True)


def find_photo(data):
    listed = subprocess.run(["dpkg", "-L", PHOTO_PACKAGE], capture_output=True, text=True).stdout.splitlines()
    for path in listed:
        if path.endswith("/" + PHOTO_FILE) and os.path.isfile(path):
            return Path(path)
    unpacked = list((data / "package").rglob(PHOTO_FILE))
    if not unpacked:
        for old in data.glob(f"{PHOTO_PACKAGE}_*.deb"):
            old.unlink()
        subprocess.run(["apt-get", "download", PHOTO_PACKAGE], cwd=data, check=True, stdout=subprocess.DEVNULL)
        deb = next(data.glob(f"{PHOTO_PACKAGE}_*.deb"))
        subprocess.run(["dpkg-deb", "-x", str(deb), str(data / "package")], check=True)
        unpacked = list((data / "package").rglob(PHOTO_FILE))
    return unpacked[0]


def build_gfxfx(build):
    say(f"== build ({build})")
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                    "-DGFXEFFECTS_BUILD_TESTS=OFF", "-DGFXEFFECTS_BUILD_EXAMPLES=OFF"], check=True,
                   stdout=subprocess.DEVNULL)
    jobs = os.environ.get("BENCH_JOBS", str(os.cpu_count() or 2))
    subprocess.run(["cmake", "--build", str(build), "--target", "gfxfx", "-j", jobs], check=True,
                   stdout=subprocess.DEVNULL)
    return build / "tools" / "gfxfx"


def prepare_inputs(photo, data):
    """The photograph as JPEG (as shipped) and as PNG (written by vips with
    its defaults, so that no tool reads a file of its own making), and the
    large picture for the memory figure."""
    inputs = {"jpg": data / "photo.jpg", "png": data / "photo.png", "big": data / "big.jpg"}
    shutil.copyfile(photo, inputs["jpg"])
    if not inputs["png"].exists():
        subprocess.run(["vips", "copy", str(inputs["jpg"]), str(inputs["png"])], check=True)
    if not inputs["big"].exists():
        subprocess.run(["vips", "resize", str(inputs["jpg"]), str(data / "big.v"), str(BIG[0] / 6028),
                        "--vscale", str(BIG[1] / 3391)], check=True)
        subprocess.run(["vips", "crop", str(data / "big.v"), str(inputs["big"]) + "[Q=90]", "0", "0",
                        str(BIG[0]), str(BIG[1])], check=True)
        (data / "big.v").unlink()
    return inputs


def jobs(gfxfx, inputs, out):
    """(case, tool, command, output file) for every job."""
    jpg, png = str(inputs["jpg"]), str(inputs["png"])
    o_jpg, o_png = str(out / "out.jpg"), str(out / "out.png")
    cases = {
        ("JPEG → JPEG", "invert"): {
            "gfxfx": [gfxfx, jpg, o_jpg, "invert"],
            "vips": ["vips", "invert", jpg, o_jpg + "[Q=90]"],
            "convert": ["convert", jpg, "-channel", "RGB", "-negate", "-quality", "90", o_jpg],
        },
        ("JPEG → JPEG", "sharpen"): {
            "gfxfx": [gfxfx, jpg, o_jpg, "sharpen", "1"],
            "vips": ["vips", "sharpen", jpg, o_jpg + "[Q=90]"],
            "convert": ["convert", jpg, "-sharpen", "0x1", "-quality", "90", o_jpg],
        },
        ("PNG → PNG", "invert"): {
            "gfxfx": [gfxfx, png, o_png, "invert"],
            "vips": ["vips", "invert", png, o_png],
            "convert": ["convert", png, "-channel", "RGB", "-negate", o_png],
        },
        ("PNG → PNG", "sharpen"): {
            "gfxfx": [gfxfx, png, o_png, "sharpen", "1"],
            "vips": ["vips", "sharpen", png, o_png],
            "convert": ["convert", png, "-sharpen", "0x1", o_png],
        },
    }
    # gfxfx's PNG default beside zlib's levels, the figures behind the choice.
    for level in ("1", "6", "9"):
        cases[("PNG levels", f"--compression {level}")] = {"gfxfx": [gfxfx, png, o_png, "invert", "--compression",
                                                                     level]}
    cases[("PNG levels", "default")] = {"gfxfx": [gfxfx, png, o_png, "invert"]}
    for case, tools in cases.items():
        for tool, command in tools.items():
            yield case, tool, command, Path(o_jpg if case[0].startswith("JPEG") else o_png)


def seconds(text):
    value, unit = text.split()
    return float(value) / (1000 if unit == "ms" else 1)


def stage_times(stderr):
    """decode, effect, encode seconds from gfxfx -v."""
    found = {}
    for line in stderr.splitlines():
        timed = re.search(r": ([0-9.]+ m?s)(,|$)", line)
        if not timed:
            continue
        kind = "decode" if line.startswith("gfxfx: read ") else "encode" if line.startswith("gfxfx: wrote ") else "effect"
        found[kind] = found.get(kind, 0.0) + seconds(timed.group(1))
    return found


def run_all(gfxfx, inputs, out, runs):
    all_jobs = list(jobs(str(gfxfx), inputs, out))
    walls = {(case, tool): [] for case, tool, _, _ in all_jobs}
    sizes, stages = {}, {}
    for round_number in range(runs):
        say(f"== round {round_number + 1} of {runs}")
        order = all_jobs if round_number % 2 == 0 else list(reversed(all_jobs))
        for case, tool, command, output in order:
            if output.exists():
                output.unlink()
            start = time.perf_counter()
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            walls[(case, tool)].append(time.perf_counter() - start)
            sizes[(case, tool)] = output.stat().st_size
        # The stages apart, from a run of its own so that -v costs no wall time above.
        for case, tool, command, _ in all_jobs:
            if tool == "gfxfx" and case[0] != "PNG levels":
                verbose = subprocess.run(command + ["-v"], check=True, capture_output=True, text=True)
                for kind, value in stage_times(verbose.stderr).items():
                    stages.setdefault((case, kind), []).append(value)
    return ({k: statistics.median(v) for k, v in walls.items()}, sizes,
            {k: statistics.median(v) for k, v in stages.items()})


def peak_memory(gfxfx, big, out):
    results = []
    for label, command in (("JPEG → JPEG invert", [str(gfxfx), str(big), str(out / "big-out.jpg"), "invert"]),
                           ("JPEG → PNG sharpen", [str(gfxfx), str(big), str(out / "big-out.png"), "sharpen", "1"])):
        timed = subprocess.run(["/usr/bin/time", "-v", *command], capture_output=True, text=True, check=True)
        kb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", timed.stderr).group(1))
        results.append((label, kb * 1024))
    return results


def machine_name():
    model = "unknown processor"
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} processors"


def tool_versions():
    vips = subprocess.run(["vips", "--version"], capture_output=True, text=True).stdout.strip()
    convert = subprocess.run(["convert", "-version"], capture_output=True, text=True).stdout.splitlines()[0]
    return vips, re.sub(r"^Version: ImageMagick ", "", convert).split(" https")[0]


def report(walls, sizes, stages, memory, runs, note):
    vips_version, convert_version = tool_versions()
    lines = [BEGIN, "## The gfxfx tool", "",
             "Whole runs of the command-line tools on the same 6028 × 3391 photograph ("
             "\"Kleiber\" by Lukas Baubkus, CC BY-SA 3.0, from Debian's `lomiri-wallpapers-20.04`): "
             "as shipped for JPEG → JPEG at quality 90, and as a PNG written by `vips copy` for "
             "PNG → PNG at each tool's default compression. Each figure is the median wall time of "
             f"{runs} runs, the runs of all tools interleaved round after round; every ratio is gfxfx's "
             "time or size over the peer's, from the same run. Made by `bench/tool_bench.py`.", "",
             f"Machine: {note}. Peers: `vips` {vips_version.replace('vips-', '')} "
             f"(`libvips-tools`), `convert` from ImageMagick {convert_version} (`imagemagick`).", "",
             "| Job | gfxfx s | vips s | convert s | time ÷ vips | time ÷ convert | gfxfx MB | vips MB | "
             "convert MB | size ÷ vips | target |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    checks = []
    for case, effect in [("JPEG → JPEG", "invert"), ("JPEG → JPEG", "sharpen"), ("PNG → PNG", "invert"),
                         ("PNG → PNG", "sharpen")]:
        key = (case, effect)
        g, v, c = (walls[(key, t)] for t in ("gfxfx", "vips", "convert"))
        sg, sv, sc = (sizes[(key, t)] for t in ("gfxfx", "vips", "convert"))
        if case.startswith("PNG"):
            met = g <= v and sg <= 1.1 * sv
            target = "time ≤ 1.0 × vips, size ≤ 1.1 × vips"
        else:
            met = g <= 1.5 * v
            target = "time ≤ 1.5 × vips"
        checks.append(met)
        lines.append(f"| {case} {effect} | {g:.2f} | {v:.2f} | {c:.2f} | {g / v:.2f} | {g / c:.2f} | "
                     f"{sg / 1e6:.1f} | {sv / 1e6:.1f} | {sc / 1e6:.1f} | {sg / sv:.2f} | "
                     f"{target}: {'met' if met else '**not met**'} |")
    lines += ["", "What gfxfx's stages cost apart (medians of its `-v` lines, from runs of their own in every round; "
              "the wall time also holds starting the process, loading the libraries and opening the files):", "",
              "| Job | decode s | effect s | encode s | sum s | wall s | wall ÷ sum |", "|---|---|---|---|---|---|---|"]
    for case, effect in [("JPEG → JPEG", "invert"), ("JPEG → JPEG", "sharpen"), ("PNG → PNG", "invert"),
                         ("PNG → PNG", "sharpen")]:
        key = (case, effect)
        d, e, w = (stages.get((key, k), 0.0) for k in ("decode", "effect", "encode"))
        total = d + e + w
        wall = walls[(key, "gfxfx")]
        lines.append(f"| {case} {effect} | {d:.3f} | {e:.3f} | {w:.3f} | {total:.3f} | {wall:.3f} | "
                     f"{wall / total:.2f} |")
    lines += ["", "gfxfx's PNG default (run-length deflate of Up-filtered rows) beside zlib's levels with the same "
              "filter, PNG → PNG invert:", "", "| `gfxfx` option | time s | MB | time ÷ default | size ÷ default |",
              "|---|---|---|---|---|"]
    default = ("PNG levels", "default")
    for option in ("default", "--compression 1", "--compression 6", "--compression 9"):
        key = ("PNG levels", option)
        lines.append(f"| {option} | {walls[(key, 'gfxfx')]:.2f} | {sizes[(key, 'gfxfx')] / 1e6:.1f} | "
                     f"{walls[(key, 'gfxfx')] / walls[(default, 'gfxfx')]:.2f} | "
                     f"{sizes[(key, 'gfxfx')] / sizes[(default, 'gfxfx')]:.2f} |")
    pixel_bytes = BIG[0] * BIG[1] * 4
    lines += ["", f"Peak memory of gfxfx on an {BIG[0]} × {BIG[1]} picture (`/usr/bin/time -v`, maximum resident "
              f"set), against its pixel words ({pixel_bytes / 2**20:.0f} MiB at 4 bytes a pixel; target below 3 ×):",
              "", "| Job | peak MiB | ÷ pixel bytes |", "|---|---|---|"]
    for label, peak in memory:
        lines.append(f"| {label} | {peak / 2**20:.0f} | {peak / pixel_bytes:.2f} |")
        checks.append(peak < 3 * pixel_bytes)
    lines += ["", "vips streams a picture through its operations on several threads, decoding, working and "
              "encoding at once; gfxfx holds the whole picture, as every effect of the library needs, so its "
              "wall time is at least the sum of its stages, each on one thread.", END, ""]
    return "\n".join(lines), all(checks)


def write_section(section):
    path = ROOT / "docs" / "benchmarks.md"
    text = path.read_text() if path.exists() else ""
    if BEGIN in text and END in text:
        before, rest = text.split(BEGIN, 1)
        after = rest.split(END, 1)[1].lstrip("\n")
        text = before + section + after
    else:
        text = text.rstrip("\n") + "\n\n" + section
    path.write_text(text)
    say(f"wrote the gfxfx section of {path.relative_to(ROOT)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build-dir", default=str(ROOT / "build-tool-bench"))
    parser.add_argument("--no-write", action="store_true", help="print the section instead of writing it")
    parser.add_argument("--note", default=os.environ.get("BENCH_NOTE", ""),
                        help="the machine as the report should name it (default: from /proc/cpuinfo)")
    args = parser.parse_args()
    install_missing()
    for tool in ("vips", "convert", "/usr/bin/time"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing (Debian: {' '.join(PACKAGES)})")
    build = Path(args.build_dir)
    data = build / "tool-bench-data"
    out = build / "tool-bench-out"
    data.mkdir(parents=True, exist_ok=True)
    out.mkdir(parents=True, exist_ok=True)
    gfxfx = build_gfxfx(build)
    say("== pictures")
    inputs = prepare_inputs(find_photo(data), data)
    walls, sizes, stages = run_all(gfxfx, inputs, out, args.runs)
    say("== peak memory")
    memory = peak_memory(gfxfx, inputs["big"], out)
    section, met = report(walls, sizes, stages, memory, args.runs, args.note or machine_name())
    if args.no_write:
        print(section)
    else:
        write_section(section)
    say("all targets met" if met else "some targets were not met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
