# Shared by the stages that run the suite on another platform (aarch64,
# Windows and 32-bit x86, WebAssembly): the comparison of the tests a target
# registers and skips with those of the native build. Sourced, not run.
#
#   test_names CTEST_ARGS...      the tests that ctest lists, one a line,
#                                 without the parameter values gtest appends
#   check_target_tests LABEL NATIVE_LIST TARGET_LIST BUILD_DIR CTEST_OUTPUT
#                                 prints a summary line and returns 1 when the
#                                 target lacks a native test or skipped one,
#                                 with the reasons below
#
# The caller sets, before check_target_tests:
#   not_there   tests (a regex of whole names) that the target cannot have
#   only_under  a regex of #if conditions; a test defined inside such an #if
#               (not in its #else) may be absent from the target
#   may_skip    a regex of the reasons, as the tests state them, for which a
#               test may skip on the target

bare_test_names() { sed -E 's/  # GetParam\(\) = .*//'; }

test_names() { ctest "$@" -N | sed -nE 's/^ *Test +#[0-9]+: //p' | bare_test_names | sort -u; }

# True when the test Suite.Name is defined inside an #if whose condition
# matches $only_under (and not in its #else).
defined_only_under_condition() {
  local hit file line
  hit=$(grep -rnE "^\s*TEST(_F)?\(\s*${1%%.*}\s*,\s*${1#*.}\s*\)" tests --include='*.cpp' | head -n 1)
  [ -n "$hit" ] || return 1
  file=${hit%%:*}
  line=${hit#*:}
  line=${line%%:*}
  awk -v target="$line" -v condition="$only_under" '
    /^[ \t]*#[ \t]*if/ { n++; only[n] = ($0 ~ condition) }
    /^[ \t]*#[ \t]*(else|elif)/ { only[n] = 0 }
    /^[ \t]*#[ \t]*endif/ { n-- }
    NR == target { for (i = 1; i <= n; i++) if (only[i]) found = 1; exit }
    END { exit found ? 0 : 1 }' "$file"
}

check_target_tests() {
  local label=$1 native_list=$2 target_list=$3 build_dir=$4 ctest_output=$5
  local native present absent=0 missing="" expected skipped unexplained="" reason test status=0
  native=$(wc -l <"$native_list")
  present=$(wc -l <"$target_list")
  for test in $(comm -23 "$native_list" "$target_list"); do
    if printf '%s\n' "$test" | grep -qE "$not_there" || defined_only_under_condition "$test"; then
      absent=$((absent + 1))
    else
      missing+="$test"$'\n'
    fi
  done
  expected=$((native - absent))
  skipped=$(sed -n '/The following tests did not run:/,/^$/p' "$ctest_output" |
    sed -nE 's/^\s*[0-9]+ - (.*) \((Skipped|Disabled|Not Run)\)$/\1/p' | bare_test_names | sort -u)
  # Each test's own words, from the line after gtest's "Skipped".
  awk '/^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); sub(/  # GetParam\(\) = .*/, "", name) }
       /: Skipped$/ { getline reason; print name "\t" reason }' "$build_dir/Testing/Temporary/LastTest.log" \
    >"$build_dir/skip-reasons.txt"
  for test in $skipped; do
    reason=$(awk -F '\t' -v t="$test" '$1 == t { print $2; exit }' "$build_dir/skip-reasons.txt")
    printf '%s\n' "$reason" | grep -qE "$may_skip" || unexplained+="$test (${reason:-no reason given})"$'\n'
  done
  echo "$label: native $native tests, of which $expected can exist there; $present there," \
    "$(printf '%s\n' "$skipped" | grep -c . || true) skipped for a listed reason"
  if [ "$present" -lt "$expected" ] || [ -n "$missing" ]; then
    echo "$label runs fewer tests than the native build; missing there:" >&2
    printf '%s' "$missing" | sed 's/^/  /' >&2
    status=1
  fi
  if [ -n "$unexplained" ]; then
    echo "tests skipped on $label for no listed reason:" >&2
    printf '%s' "$unexplained" | sed 's/^/  /' >&2
    status=1
  fi
  return $status
}
