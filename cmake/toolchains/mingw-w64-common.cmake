# Shared by the two Windows toolchains: Debian's MinGW-w64 cross compilers
# with the posix thread model (GoogleTest needs std::thread and std::mutex),
# programs linked with -static so that neither the DLL nor a test program
# needs a MinGW runtime DLL beside it, and test programs run under wine.
# Expects GFXEFFECTS_CROSS_TRIPLE.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${GFXEFFECTS_CROSS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GFXEFFECTS_CROSS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GFXEFFECTS_CROSS_TRIPLE}-windres)

include(${CMAKE_CURRENT_LIST_DIR}/cross-sysroot.cmake)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# The runner keeps wine's state in the build folder (never the home folder)
# and tells a program that wine failed to start from one that failed.
find_program(GFXEFFECTS_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wineprefix")
