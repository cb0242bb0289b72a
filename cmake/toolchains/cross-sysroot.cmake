# Shared by the cross toolchains: Debian installs each target's headers and
# libraries under /usr/TRIPLE. Libraries, headers and packages come from
# there only, so a host package can never be linked by mistake (a
# cross-built GoogleTest is named by GTest_DIR); programs come from the build
# machine. Expects GFXEFFECTS_CROSS_TRIPLE; sets GFXEFFECTS_CROSS_SYSROOT.
set(GFXEFFECTS_CROSS_SYSROOT /usr/${GFXEFFECTS_CROSS_TRIPLE})
list(APPEND CMAKE_FIND_ROOT_PATH ${GFXEFFECTS_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
