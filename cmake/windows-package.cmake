# The Windows package: `cpack -G ZIP` in a Windows build folder gives
# gfxeffects-<version>-windows-<x64|x86>.zip with bin/gfxeffects.dll,
# lib/libgfxeffects.dll.a (MinGW's import library), lib/gfxeffects.def (for
# MSVC's `lib /def:`), include/gfxeffects.h, and the licence and README
# (which says how to load the DLL by name) under share/doc/gfxeffects.
#
# The 32-bit .def lists the decorated __stdcall names, so that an import
# library made from it maps what callers compiled against the header refer
# to (gfxBlur@4) onto the DLL's undecorated exports (gfxBlur).
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(_gfxeffects_def "${PROJECT_SOURCE_DIR}/src/gfxeffects-x86.def")
  set(_gfxeffects_arch x86)
else()
  set(_gfxeffects_def "${PROJECT_SOURCE_DIR}/src/gfxeffects.def")
  set(_gfxeffects_arch x64)
endif()
install(FILES "${_gfxeffects_def}" DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RENAME gfxeffects.def COMPONENT development)

set(CPACK_PACKAGE_NAME gfxeffects)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "gfxeffects-${PROJECT_VERSION}-windows-${_gfxeffects_arch}")
set(CPACK_GENERATOR ZIP)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
# The DLL and what building against it needs, in one archive; the Python
# module is installed beside a Python of its own, not from here.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL runtime development)
include(CPack)
