# gfxeffects.dll for 64- and 32-bit Windows, cross-built with MinGW-w64 and
# tested under wine, and the library for 32-bit x86 Linux, tested natively:
# - the DLLs export exactly the 21 undecorated names and import only system
#   DLLs (KERNEL32 and the C runtime), and a program linked through the
#   32-bit import library (the __stdcall exports) prints what the native one
#   prints;
# - each target's suite passes, golden digests included, and has every
#   native test except those listed below with their reasons; a test may
#   skip only for a reason listed below.
# GoogleTest is built for each target from the sources that Debian's
# googletest package ships. Wine keeps its state in each build folder.
set -euo pipefail
jobs=$(nproc)
targets=(windows-x64 windows-x86 linux-x86)
export WINEDEBUG=-all

echo "--- 32-bit wine (wine32:i386) for the 32-bit DLL"
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null && ! dpkg -s wine32:i386 >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update
  apt-get install -y --no-install-recommends wine32:i386
fi

toolchain_of() {
  case $1 in
    windows-x64) echo x86_64-w64-mingw32 ;;
    windows-x86) echo i686-w64-mingw32 ;;
    linux-x86) echo i686-linux-gnu ;;
  esac
}
. .ci/lib/googletest.sh
for target in "${targets[@]}"; do
  variable=GTEST_$(echo "$target" | tr 'a-z-' 'A-Z_')_ROOT
  root=$(build_googletest "$target" "$(toolchain_of "$target")" -DBUILD_GMOCK=OFF)
  export "$variable=$root"
done

for target in "${targets[@]}"; do
  echo "--- build for $target ($SECONDS s into the stage)"
  cmake --preset "$target" >/dev/null
  if ! cmake --build --preset "$target" -j"$jobs" >build-$target/build-output.txt 2>&1; then
    cat build-$target/build-output.txt >&2
    exit 1
  fi
done
# One wine server per prefix for the whole run: a server that stops when
# idle can take a program that starts at that moment down with it.
for target in windows-x64 windows-x86; do
  [ ! -d build-$target/wineprefix ] || WINEPREFIX=$PWD/build-$target/wineprefix wineserver -p
done
trap 'for t in windows-x64 windows-x86; do WINEPREFIX=$PWD/build-$t/wineprefix wineserver -k 2>/dev/null || true; done' EXIT

echo "--- export and import tables of the DLLs"
status=0
expected_exports=$(sed -nE 's/^  (\w+)$/\1/p' src/gfxeffects.def | sort)
[ "$(printf '%s\n' "$expected_exports" | grep -c .)" = 21 ] || { echo "src/gfxeffects.def does not list 21 names" >&2; exit 1; }
for target in windows-x64 windows-x86; do
  dll=build-$target/src/gfxeffects.dll
  objdump=$(toolchain_of "$target")-objdump
  table=$("$objdump" -p "$dll")
  exports=$(printf '%s\n' "$table" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -nE 's/^\s*\[ *[0-9]+\] (.*)$/\1/p' | sort)
  if [ "$exports" != "$expected_exports" ]; then
    echo "$dll does not export exactly the 21 undecorated names:" >&2
    diff <(printf '%s\n' "$expected_exports") <(printf '%s\n' "$exports") | sed 's/^/  /' >&2 || true
    status=1
  fi
  imports=$(printf '%s\n' "$table" | sed -nE 's/^\s*DLL Name: (.*)$/\1/p' | sort -u)
  foreign=$(printf '%s\n' "$imports" | grep -viE '^(kernel32\.dll|msvcrt\.dll|ucrtbase\.dll|api-ms-win-crt-[a-z0-9-]+\.dll)$' || true)
  if [ -n "$foreign" ]; then
    echo "$dll imports DLLs that are not part of Windows: $(echo $foreign)" >&2
    status=1
  fi
  echo "$dll: $(printf '%s\n' "$exports" | grep -c .) exports; imports $(echo $imports)"
done

echo "--- the example through the import libraries, against the native one"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build build -j"$jobs" >/dev/null
./build/examples/gfxeffects_example >build/example-output.txt
for target in windows-x64 windows-x86; do
  # Wine shows the root of the file system as drive Z:.
  WINEPATH="Z:$(printf '%s' "$PWD/build-$target/src" | tr / '\\')" \
    cmake/toolchains/wine-run.sh "$PWD/build-$target/wineprefix" build-$target/examples/gfxeffects_example.exe |
    tr -d '\r' >build-$target/example-output.txt
  if ! cmp -s build/example-output.txt build-$target/example-output.txt; then
    echo "the $target example prints other words than the native one:" >&2
    diff build/example-output.txt build-$target/example-output.txt | head -20 >&2 || true
    status=1
  fi
done

echo "--- the Windows packages (cpack -G ZIP)"
for target in windows-x64 windows-x86; do
  (cd build-$target && cpack -G ZIP >/dev/null)
  zip=build-$target/gfxeffects-$(sed -nE 's/^project\(gfxeffects VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)-$target.zip
  listing=$(unzip -Z1 "$zip")
  for file in bin/gfxeffects.dll lib/libgfxeffects.dll.a lib/gfxeffects.def include/gfxeffects.h \
    share/doc/gfxeffects/LICENSE share/doc/gfxeffects/README.md; do
    printf '%s\n' "$listing" | grep -qx "$file" || { echo "$zip lacks $file" >&2; status=1; }
  done
  echo "$zip: $(printf '%s\n' "$listing" | grep -vc '/$') files"
done

# Native tests that cannot exist or run on these targets:
# - tests whose program is a host tool (the Python interpreter, consumers
#   built from the installed package, the gfxfx tool, which needs libpng for
#   the target): the presets leave them out or the targets do not build them;
# - on Windows, the consumer that loads the library through dlopen (the PE
#   form of the same checks is SharedLibraryTest, which runs there);
# - tests compiled only where their subject exists (found by where they
#   stand in their source, below): the comparison with glibc's rand(), and
#   the check of the 128-bit class against the compiler's built-in type,
#   which 32-bit compilers lack (the class's own tests run there).
not_there='^(gfxeffects_python.*|gfxeffects_installed_.*|gfxfx_.*|gfxeffects_dlopen)$'
only_under='__GLIBC__|__SIZEOF_INT128__'
# Reasons for which a test may skip there, as the test states them: a 32-bit
# process cannot hold the 4 GiB caller buffer of the largest accepted sizes;
# processors without SSE4.1 have only the scalar path.
may_skip='cannot reserve [0-9]+ words of address space|only the scalar path on this processor'

. .ci/lib/test-lists.sh
test_names --test-dir build >build/native-tests.txt
for target in "${targets[@]}"; do
  out=build-$target
  echo "--- tests of $target ($SECONDS s into the stage)"
  test_names --preset "$target" >$out/target-tests.txt
  if ! ctest --preset "$target" -j"$jobs" --no-tests=error >$out/ctest-output.txt 2>&1; then
    cat $out/ctest-output.txt >&2
    status=1
  fi
  grep -E 'tests passed|tests failed' $out/ctest-output.txt || true

  check_target_tests "$target" build/native-tests.txt $out/target-tests.txt $out $out/ctest-output.txt || status=1
done

echo "--- done in $SECONDS s"
exit $status
