# The normal build's tests on emulated x86-64 processors that have only some
# of the instruction sets the kernel tables use, under qemu-user: a table
# entry that points at a kernel its processor cannot run dies there with an
# illegal instruction, however well it runs on the CI machine. Each model
# names the table it must get (the test program reads GFX_EXPECT_KERNELS):
#   core2duo  no SSE4.1          scalar table "c"
#   Nehalem   SSE4.1, no AVX     "sse41"
#   Haswell   AVX2, no AVX-512   "avx2"
# The whole unit suite (dispatch, every kernel path against the scalar one,
# the differential tests) and the robustness suite (page fences on every
# path, golden digests) run under each model.
# The Python package's conversion helper, which has AVX2 rows of its own, runs
# its tests under core2duo and Haswell.
set -euo pipefail
jobs=$(nproc)

if [ "$(uname -m)" != x86_64 ]; then
  echo "not an x86-64 machine: the normal build has no x86 kernels to emulate"
  exit 0
fi
command -v qemu-x86_64 >/dev/null || { echo "qemu-x86_64 is missing (Debian package qemu-user)" >&2; exit 1; }
models=("core2duo c" "Nehalem sse41" "Haswell avx2")
# qemu-user lists its models and then exits with 1.
available=$(qemu-x86_64 -cpu help || true)
for entry in "${models[@]}"; do
  model=${entry%% *}
  grep -qE "^x86 +${model} " <<<"$available" ||
    { echo "this qemu-x86_64 has no processor model ${model}" >&2; exit 1; }
done

echo "building the normal build (the tests stage's, brought up to date)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs" --target gfxeffects_tests gfxeffects_robustness_tests >/dev/null

logs=build/emulated
rm -rf "$logs"
mkdir -p "$logs"

# One model: both test programs, then a check that the expectation test ran
# (it passes without the variable, so a run that lost it would pass too).
run_model() {
  local model=$1 table=$2 program status=0 log
  for program in build/tests/gfxeffects_tests build/tests/robustness/gfxeffects_robustness_tests; do
    log=$logs/$model-$(basename "$program").log
    local start=$SECONDS rc=0
    GFX_EXPECT_KERNELS=$table qemu-x86_64 -cpu "$model" "$program" >"$log" 2>&1 || rc=$?
    if [ "$rc" -eq 132 ]; then
      echo "$model: $(basename "$program") died of an illegal instruction: a kernel this processor cannot run" >&2
    elif [ "$rc" -ne 0 ]; then
      echo "$model: $(basename "$program") failed (exit $rc)" >&2
    fi
    if [ "$rc" -ne 0 ]; then
      tail -n 40 "$log" | sed "s/^/  $model: /" >&2
      status=1
      continue
    fi
    echo "$model (table $table): $(basename "$program"): $(grep -E '^\[==========\] .* ran' "$log" | tail -n 1 |
      sed 's/^\[==========\] //'), $((SECONDS - start)) s"
  done
  if ! GFX_EXPECT_KERNELS=$table qemu-x86_64 -cpu "$model" build/tests/gfxeffects_tests \
      --gtest_filter='KernelDispatchTest.ChoosesTheTableExpectedForThisProcessor' 2>&1 |
      grep -q '^\[       OK \] KernelDispatchTest.ChoosesTheTableExpectedForThisProcessor'; then
    echo "$model: the test of the chosen table did not run and pass" >&2
    status=1
  fi
  return $status
}
export -f run_model
export logs

echo "running both test programs under ${#models[@]} emulated processor models, $jobs at a time"
printf '%s\n' "${models[@]}" | xargs -P "$jobs" -L 1 bash -c 'run_model "$@"' _ ||
  { echo "the tests failed on an emulated processor (logs in $logs)" >&2; exit 1; }
echo "every model ran its expected table and passed"

# The Python package's conversion helper picks its AVX2 rows per call too:
# its tests under a model without AVX2 (scalar rows) and one with it.
command -v /usr/bin/python3 >/dev/null && /usr/bin/python3 -c 'import numpy' ||
  { echo "/usr/bin/python3 with NumPy is missing (.ci/packages-emulated.txt)" >&2; exit 1; }
cmake --build build -j"$jobs" --target gfxeffects gfxeffects_pictures >/dev/null
for model in core2duo Haswell; do
  log=$logs/$model-python-conversion.log
  (cd python && GFXEFFECTS_LIBRARY=../build/src/libgfxeffects.so.1 \
    qemu-x86_64 -cpu "$model" /usr/bin/python3 -B -m unittest -v test_pictures.ConversionPathsTest) >"$log" 2>&1 ||
    { tail -n 40 "$log" | sed "s/^/  $model: /" >&2; echo "$model: the conversion helper's tests failed" >&2; exit 1; }
  ! grep -q ' \.\.\. skipped ' "$log" || { grep ' \.\.\. skipped ' "$log" >&2; echo "$model: conversion tests skipped" >&2; exit 1; }
  echo "$model: the Python conversion helper's tests passed"
done
