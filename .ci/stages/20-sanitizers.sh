# The whole test suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, sanitizer canaries and the fuzz corpus replay
# included; then the test that resolves the dispatch from several threads at
# once, under ThreadSanitizer. Any sanitizer report fails its test.
set -euo pipefail
jobs=$(nproc)

cmake --preset asan-ubsan
cmake --build --preset asan-ubsan -j"$jobs"
# Tests whose programs are hosts not built with the sanitizers (the Python
# interpreter, consumers built from the installed package) can load the
# instrumented library only with the sanitizer runtime preloaded. The leaks of
# such a host are its own, so leak checking is off for them alone; Python
# allocates through malloc so that its buffers are checked too. The package
# test, which builds the library again with pip, has a stage of its own.
hosts='^(gfxeffects_python.*|gfxeffects_installed_.*)$'
ctest --preset asan-ubsan -j"$jobs" --no-tests=error -E "$hosts"
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' build-asan-ubsan/CMakeCache.txt)
LD_PRELOAD=$("$compiler" -print-file-name=libasan.so) PYTHONMALLOC=malloc \
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan-ubsan -j"$jobs" --output-on-failure -R "$hosts" -E '^gfxeffects_python_package$'

cmake --preset tsan
cmake --build --preset tsan -j"$jobs"
# That test passes without ThreadSanitizer too: make sure it ran under it.
ldd build-tsan/tests/gfxeffects_tests | grep libtsan >/dev/null ||
  { echo "the ThreadSanitizer build is not instrumented" >&2; exit 1; }
ctest --preset tsan --no-tests=error
