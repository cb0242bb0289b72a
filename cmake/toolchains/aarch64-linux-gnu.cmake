# Cross build for 64-bit Arm Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu). Test programs run under qemu-user, which finds the
# target's C and C++ runtimes in the cross sysroot, so plain ctest runs the
# suite as it would on an aarch64 machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(GFXEFFECTS_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${GFXEFFECTS_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${GFXEFFECTS_CROSS_TRIPLE}-g++)

# Debian installs the target's headers and libraries here.
set(GFXEFFECTS_CROSS_SYSROOT /usr/${GFXEFFECTS_CROSS_TRIPLE})

# Libraries, headers and packages come from the target's sysroot only, so a
# host package can never be linked by mistake; a cross-built GoogleTest is
# named by GTest_DIR. Programs come from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH ${GFXEFFECTS_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(GFXEFFECTS_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${GFXEFFECTS_QEMU_AARCH64};-L;${GFXEFFECTS_CROSS_SYSROOT}")
