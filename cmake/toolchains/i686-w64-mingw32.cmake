# Cross build for 32-bit Windows with Debian's g++-mingw-w64-i686-posix;
# tests run under wine (wine32).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(GFXEFFECTS_CROSS_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
# Test programs may use the whole 4 GiB that a 64-bit Windows (or wine) gives
# a 32-bit process that asks for it, as hosts with large images do.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--large-address-aware")
