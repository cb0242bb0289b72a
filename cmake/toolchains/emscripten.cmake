# WebAssembly build with the emcc on the PATH (Debian's emscripten package, or
# an emsdk): this file hands over to emscripten's own toolchain file, found
# beside the real emcc, and runs the test programs under node.
find_program(GFXEFFECTS_EMCC emcc REQUIRED)
# Debian's emcc is a wrapper script in /usr/bin; emsdk's sits in its tree.
file(REAL_PATH "${GFXEFFECTS_EMCC}" _gfxeffects_emcc)
get_filename_component(_gfxeffects_emroot "${_gfxeffects_emcc}" DIRECTORY)
if(NOT EXISTS "${_gfxeffects_emroot}/cmake/Modules/Platform/Emscripten.cmake")
  file(READ "${_gfxeffects_emcc}" _gfxeffects_wrapper LIMIT 4096)
  string(REGEX MATCH "\"([^\"]*)/\\$BASENAME\\.py\"" _ "${_gfxeffects_wrapper}")
  set(_gfxeffects_emroot "${CMAKE_MATCH_1}")
endif()
if(NOT EXISTS "${_gfxeffects_emroot}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "emscripten's toolchain file was not found beside ${GFXEFFECTS_EMCC}")
endif()

# Node 18 and later have a fetch() that emcc 3.1's loader takes for a
# browser's and calls on a file path; without it the loader reads the file.
# emscripten's own default adds a flag that node 20 rejects.
find_program(GFXEFFECTS_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${GFXEFFECTS_NODE};--no-experimental-fetch" CACHE STRING
  "Runs the test programs")

include("${_gfxeffects_emroot}/cmake/Modules/Platform/Emscripten.cmake")
