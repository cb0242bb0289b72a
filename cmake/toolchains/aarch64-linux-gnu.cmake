# Cross build for 64-bit Arm Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu). Test programs run under qemu-user, which finds the
# target's C and C++ runtimes in the cross sysroot, so plain ctest runs the
# suite as it would on an aarch64 machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(GFXEFFECTS_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${GFXEFFECTS_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${GFXEFFECTS_CROSS_TRIPLE}-g++)

include(${CMAKE_CURRENT_LIST_DIR}/cross-sysroot.cmake)

find_program(GFXEFFECTS_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${GFXEFFECTS_QEMU_AARCH64};-L;${GFXEFFECTS_CROSS_SYSROOT}")
