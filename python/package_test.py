"""Installs the package as a user would and runs the Python tests against the
installed copy.

    package_test.py SOURCE_DIR WORK_DIR

1. The source tree is copied (without build folders) to WORK_DIR/source, so
   that the install starts from a clean tree and leaves the real one alone.
2. `pip install --no-index --no-build-isolation` of that copy into a fresh
   virtual environment made with --system-site-packages (setuptools, wheel,
   NumPy and Pillow come from the system; nothing is fetched), then an import
   from a folder outside both trees with no variable naming the library.
3. `python -m build --wheel --no-isolation` of the copy, the wheel installed
   into a second environment, and the tests of this folder run there, from a
   folder of their own so that the source tree's package cannot be imported.

Exits 77 (skipped) when this interpreter lacks venv, setuptools, wheel or
build.
"""

import glob
import importlib.util
import os
import shutil
import subprocess
import sys

SKIPPED = 77
HERE = os.path.dirname(os.path.abspath(__file__))


def step(text):
    print(f"-- {text}", flush=True)


def run(command, **options):
    print("+ " + " ".join(command), flush=True)
    subprocess.run(command, check=True, **options)


def clean_environment():
    env = {k: v for k, v in os.environ.items() if k not in ("GFXEFFECTS_LIBRARY", "PYTHONPATH", "PYTHONHOME")}
    env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 8)))
    return env


def missing_modules():
    return [name for name in ("venv", "ensurepip", "setuptools", "wheel", "build")
            if importlib.util.find_spec(name) is None]


def copy_source(source, target):
    def ignored(directory, names):
        top = os.path.samefile(directory, source)
        return [n for n in names if n == "__pycache__" or (top and n.startswith(("build", ".git", "out")))]
    shutil.copytree(source, target, ignore=ignored, symlinks=True)


def make_venv(path):
    run([sys.executable, "-m", "venv", "--system-site-packages", path])
    return os.path.join(path, "Scripts" if os.name == "nt" else "bin", "python")


CHECK_INSTALLED = """
import array, os, sys
import gfxeffects
package = os.path.dirname(os.path.realpath(gfxeffects.__file__))
prefix = os.path.realpath(sys.prefix)
assert package.startswith(prefix + os.sep), f"imported {package}, not the package of {prefix}"
assert os.path.dirname(os.path.realpath(gfxeffects.library_path())) == package, gfxeffects.library_path()
from gfxeffects import _conversion
helper = _conversion.helper_path()
assert helper and os.path.dirname(os.path.realpath(helper)) == package, f"conversion helper: {helper}"
pixels = array.array("I", [0x12345678, 0x00FF8C00])
with gfxeffects.attach(pixels, 2, 1) as img:
    img.invert()
    img.flipH()
assert list(pixels) == [0x000073FF, 0x12CBA987], [hex(p) for p in pixels]
print(f"gfxeffects {gfxeffects.__version__} from {package}")
"""


def main():
    source, work = (os.path.abspath(p) for p in sys.argv[1:3])
    missing = missing_modules()
    if missing:
        print(f"skipped: {sys.executable} has no {', '.join(missing)}")
        return SKIPPED
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = clean_environment()
    outside = os.path.join(work, "elsewhere")
    os.makedirs(outside)

    step("copy of the source tree")
    tree = os.path.join(work, "source")
    copy_source(source, tree)

    step("pip install into a fresh virtual environment")
    python = make_venv(os.path.join(work, "venv-pip"))
    run([python, "-m", "pip", "install", "--no-index", "--no-build-isolation", tree], env=env)
    run([python, "-B", "-c", CHECK_INSTALLED], env=env, cwd=outside)

    step("a wheel, installed into another virtual environment")
    wheels = os.path.join(work, "wheels")
    run([sys.executable, "-m", "build", "--wheel", "--no-isolation", "--outdir", wheels, tree], env=env)
    (wheel,) = glob.glob(os.path.join(wheels, "gfxeffects-*.whl"))
    python = make_venv(os.path.join(work, "venv-wheel"))
    run([python, "-m", "pip", "install", "--no-index", wheel], env=env)
    run([python, "-B", "-c", CHECK_INSTALLED], env=env, cwd=outside)

    step("the Python tests against the installed wheel")
    tests = os.path.join(work, "tests")
    os.makedirs(tests)
    for test in glob.glob(os.path.join(HERE, "test_*.py")):
        shutil.copy(test, tests)
    env["GFXEFFECTS_SOURCE_DIR"] = source
    run([python, "-B", "-m", "unittest", "discover", "-v", "-s", tests, "-t", tests], env=env, cwd=outside)
    return 0


if __name__ == "__main__":
    sys.exit(main())
