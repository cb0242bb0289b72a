# The Python package as a user installs it, with Debian's python3
# (/usr/bin/python3, and the modules of .ci/packages-python.txt; no other
# interpreter is used): pip install of the repository into a fresh virtual
# environment, an import from outside the source tree, a wheel built with
# python3 -m build and installed into a second environment, and the Python
# tests run there against the installed package. pip reaches no index: the
# build backend and NumPy and Pillow come from Debian through
# --system-site-packages.
set -euo pipefail
python=/usr/bin/python3
work=build-python-ci
[ -x "$python" ] || { echo "$python is missing (.ci/packages-python.txt)" >&2; exit 1; }
echo "--- $("$python" --version) at $python"
unset GFXEFFECTS_LIBRARY PYTHONPATH PYTHONHOME
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# From a clean tree: no library or build folder left by an earlier run.
rm -rf "$work" build-python
mkdir -p "$work/elsewhere" "$work/tests"

check_installed='
import array, os, sys
import gfxeffects
package = os.path.dirname(os.path.realpath(gfxeffects.__file__))
assert package.startswith(os.path.realpath(sys.prefix) + os.sep), f"imported {package}, not the installed package"
assert os.path.dirname(os.path.realpath(gfxeffects.library_path())) == package, gfxeffects.library_path()
from gfxeffects import _conversion
helper = _conversion.helper_path()
assert helper and os.path.dirname(os.path.realpath(helper)) == package, f"conversion helper: {helper}"
pixels = array.array("I", [0x12345678, 0x00FF8C00])
with gfxeffects.attach(pixels, 2, 1) as img:
    img.invert()
    img.flipH()
assert list(pixels) == [0x000073FF, 0x12CBA987], [hex(p) for p in pixels]
print(f"gfxeffects {gfxeffects.__version__} from {package}, library {gfxeffects.library_path()}, helper {helper}")
'

echo "--- pip install --no-build-isolation . into a fresh virtual environment"
"$python" -m venv --system-site-packages "$work/venv-pip"
"$work/venv-pip/bin/python" -m pip install --no-build-isolation .
(cd "$work/elsewhere" && ../venv-pip/bin/python -B -c "$check_installed")

echo "--- python3 -m build --wheel --no-isolation, installed into another virtual environment"
"$python" -m build --wheel --no-isolation --outdir "$work/wheels" .
wheels=("$work"/wheels/gfxeffects-*-py3-none-*.whl)
[ "${#wheels[@]}" = 1 ] && [ -f "${wheels[0]}" ] || { echo "expected one platform wheel, got: ${wheels[*]}" >&2; exit 1; }
for held in libgfxeffects.so.1 libgfxeffects_pictures.so; do
  "$python" -c 'import sys, zipfile; sys.exit("gfxeffects/" + sys.argv[2] not in zipfile.ZipFile(sys.argv[1]).namelist())' \
    "${wheels[0]}" "$held" || { echo "the wheel does not hold $held" >&2; exit 1; }
done
"$python" -m venv --system-site-packages "$work/venv-wheel"
"$work/venv-wheel/bin/python" -m pip install "${wheels[0]}"
(cd "$work/elsewhere" && ../venv-wheel/bin/python -B -c "$check_installed")

echo "--- gfxfx, which apply() is compared with"
cmake -S . -B "$work/cmake" -DCMAKE_BUILD_TYPE=Release \
  -DGFXEFFECTS_BUILD_TESTS=OFF -DGFXEFFECTS_BUILD_EXAMPLES=OFF -DGFXEFFECTS_BUILD_TOOLS=ON
cmake --build "$work/cmake" --target gfxfx

echo "--- the Python tests against the installed wheel"
cp python/test_*.py "$work/tests/"
# Run from a folder of their own: the source tree's package cannot be imported.
(cd "$work/elsewhere" && GFXFX="$PWD/../cmake/tools/gfxfx" GFXEFFECTS_SOURCE_DIR="$PWD/../.." \
  ../venv-wheel/bin/python -B -m unittest discover -v -s ../tests -t ../tests) 2>&1 | tee "$work/tests.log"
# Only the test of GFXEFFECTS_LIBRARY may skip: NumPy, Pillow, gfxfx and the
# conversion helper are all here.
skips=$(grep -E ' \.\.\. skipped ' "$work/tests.log" | grep -v 'GFXEFFECTS_LIBRARY is not set' || true)
[ -z "$skips" ] || { echo "tests skipped that must run here:" >&2; echo "$skips" >&2; exit 1; }
echo "--- the Python package: done"
