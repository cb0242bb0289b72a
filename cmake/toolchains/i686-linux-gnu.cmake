# Build for 32-bit x86 Linux with Debian's g++-i686-linux-gnu (not
# g++-multilib, which would remove the aarch64 cross compiler). The programs
# run natively on an x86-64 kernel: they name the cross sysroot's loader and
# libraries themselves, so no i386 runtime packages need to be installed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(GFXEFFECTS_CROSS_TRIPLE i686-linux-gnu)
set(CMAKE_C_COMPILER ${GFXEFFECTS_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${GFXEFFECTS_CROSS_TRIPLE}-g++)

include(${CMAKE_CURRENT_LIST_DIR}/cross-sysroot.cmake)

set(_gfxeffects_run_in_place
  "-Wl,--dynamic-linker=${GFXEFFECTS_CROSS_SYSROOT}/lib/ld-linux.so.2 -Wl,-rpath,${GFXEFFECTS_CROSS_SYSROOT}/lib")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_gfxeffects_run_in_place}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath,${GFXEFFECTS_CROSS_SYSROOT}/lib")
