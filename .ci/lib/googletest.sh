# Shared by the cross stages: GoogleTest built for another target from the
# sources that Debian's googletest package ships. Sourced, not run.
#
#   build_googletest NAME TOOLCHAIN [CMAKE_ARGS...]
#       builds and installs it once into build-gtest-NAME/install, with the
#       toolchain file cmake/toolchains/TOOLCHAIN.cmake, and prints that
#       install prefix (the GTest_DIR root that the target's preset reads)

build_googletest() {
  local name=$1 toolchain=$2
  shift 2
  local source=${GTEST_SOURCE_DIR:-/usr/src/googletest} build=build-gtest-$name
  local root=$PWD/$build/install
  if [ ! -e "$root/lib/cmake/GTest/GTestConfig.cmake" ]; then
    echo "--- GoogleTest for $name" >&2
    cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$toolchain.cmake" \
      -DCMAKE_INSTALL_PREFIX="$root" "$@" >/dev/null
    cmake --build "$build" -j"$(nproc)" >/dev/null
    cmake --install "$build" >/dev/null
  fi
  echo "$root"
}
