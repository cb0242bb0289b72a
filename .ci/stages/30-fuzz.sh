# A bounded libFuzzer run (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) from the stored seed corpus. Any finding (a
# crash, a sanitizer report, a difference between dispatch paths or from the
# plain reference, a leak or an input that hangs) stops the run with an error
# and leaves the input in build-fuzz/findings.
set -euo pipefail
seconds=${FUZZ_SECONDS:-60}

cmake --preset fuzz
cmake --build --preset fuzz -j"$(nproc)"
# New inputs go to a scratch corpus; the stored one is only read. Inputs
# may grow to the longest at once (-len_control=0): libFuzzer would otherwise
# lengthen them only slowly past the longest seed, and a run this short would
# never try a long chain of calls.
rm -rf build-fuzz/corpus build-fuzz/findings
mkdir -p build-fuzz/corpus build-fuzz/findings
build-fuzz/fuzz/gfxeffects_fuzz -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=4096 -len_control=0 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ build-fuzz/corpus fuzz/corpus
