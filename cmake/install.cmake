# Install rules and the CMake and pkg-config packages.
#
# Everything goes under the GNUInstallDirs directories of the prefix:
#   <libdir>/libgfxeffects.so.1.0.0, .so.1 (the SONAME) and .so (for linking)
#   <includedir>/gfxeffects.h
#   <libdir>/cmake/gfxeffects/   find_package(gfxeffects) -> gfxeffects::gfxeffects
#   <libdir>/pkgconfig/gfxeffects.pc
#   <bindir>/gfxfx               when the tool is built
#   lib/pythonX.Y/site-packages/gfxeffects/     the Python package and its conversion
#                                               helper, when a python3 is found
include(CMakePackageConfigHelpers)

set(GFXEFFECTS_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/gfxeffects"
  CACHE STRING "Where the CMake package files are installed (relative to the prefix, or absolute)")
set(GFXEFFECTS_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
  CACHE STRING "Where gfxeffects.pc is installed (relative to the prefix, or absolute)")

install(TARGETS gfxeffects EXPORT gfxeffects-targets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    COMPONENT runtime
    NAMELINK_COMPONENT development
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT runtime
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/include/gfxeffects.h"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT development)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_SOURCE_DIR}/README.md"
  DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT runtime)

# CMake package. The generated files locate the prefix from their own
# position, so an installed tree can be moved as a whole.
install(EXPORT gfxeffects-targets
  NAMESPACE gfxeffects::
  DESTINATION "${GFXEFFECTS_INSTALL_CMAKEDIR}"
  COMPONENT development)
configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/gfxeffects-config.cmake.in"
  "${PROJECT_BINARY_DIR}/gfxeffects-config.cmake"
  INSTALL_DESTINATION "${GFXEFFECTS_INSTALL_CMAKEDIR}")
# The SONAME changes with the major version, so only that has to match.
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/gfxeffects-config-version.cmake"
  VERSION "${PROJECT_VERSION}"
  COMPATIBILITY SameMajorVersion)
install(FILES
    "${PROJECT_BINARY_DIR}/gfxeffects-config.cmake"
    "${PROJECT_BINARY_DIR}/gfxeffects-config-version.cmake"
  DESTINATION "${GFXEFFECTS_INSTALL_CMAKEDIR}"
  COMPONENT development)

# pkg-config file. Its directories are written relative to ${prefix} unless
# they were configured as absolute paths. The prefix itself is taken when the
# install runs, so `cmake --install --prefix DIR` gets a .pc naming DIR.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(_gfxeffects_pc_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(_gfxeffects_pc_LIBDIR "\${exec_prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(_gfxeffects_pc_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(_gfxeffects_pc_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
install(CODE "
  set(GFXEFFECTS_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(GFXEFFECTS_PC_LIBDIR [==[${_gfxeffects_pc_LIBDIR}]==])
  set(GFXEFFECTS_PC_INCLUDEDIR [==[${_gfxeffects_pc_INCLUDEDIR}]==])
  set(GFXEFFECTS_PC_VERSION [==[${PROJECT_VERSION}]==])
  configure_file([==[${CMAKE_CURRENT_LIST_DIR}/gfxeffects.pc.in]==]
                 [==[${PROJECT_BINARY_DIR}/gfxeffects.pc]==] @ONLY)
  " COMPONENT development)
install(FILES "${PROJECT_BINARY_DIR}/gfxeffects.pc"
  DESTINATION "${GFXEFFECTS_INSTALL_PKGCONFIGDIR}" COMPONENT development)

# Python module, into the site-packages directory that a python3 of this
# version uses under the same prefix. The installed copy is told where the
# library lies relative to itself, so it finds the library of its own prefix.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
  set(GFXEFFECTS_INSTALL_PYTHONDIR
    "lib/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/site-packages"
    CACHE STRING "Where the gfxeffects package is installed (relative to the prefix, or absolute)")
  if(IS_ABSOLUTE "${GFXEFFECTS_INSTALL_PYTHONDIR}")
    set(_gfxeffects_python_dir "${GFXEFFECTS_INSTALL_PYTHONDIR}")
  else()
    set(_gfxeffects_python_dir "${CMAKE_INSTALL_PREFIX}/${GFXEFFECTS_INSTALL_PYTHONDIR}")
  endif()
  # From the package's own directory, where its loader looks from.
  file(RELATIVE_PATH _gfxeffects_python_to_lib "${_gfxeffects_python_dir}/gfxeffects" "${CMAKE_INSTALL_FULL_LIBDIR}")
  if(_gfxeffects_python_to_lib STREQUAL "")
    set(_gfxeffects_python_to_lib ".")
  endif()
  # Only the loader learns where the library lies; the package's other
  # files are installed as they are.
  set(_gfxeffects_package "${PROJECT_SOURCE_DIR}/python/gfxeffects")
  set(_gfxeffects_module "${_gfxeffects_package}/_library.py")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_gfxeffects_module}")
  file(READ "${_gfxeffects_module}" _gfxeffects_module_text)
  set(_gfxeffects_marker "\n_INSTALLED_LIBDIR = None\n")
  string(FIND "${_gfxeffects_module_text}" "${_gfxeffects_marker}" _gfxeffects_at)
  if(_gfxeffects_at EQUAL -1)
    message(FATAL_ERROR "python/gfxeffects/_library.py has no line '_INSTALLED_LIBDIR = None' to set on install")
  endif()
  string(REPLACE "${_gfxeffects_marker}" "\n_INSTALLED_LIBDIR = \"${_gfxeffects_python_to_lib}\"\n"
    _gfxeffects_module_text "${_gfxeffects_module_text}")
  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/python-install/_library.py"
    CONTENT "${_gfxeffects_module_text}" @ONLY)
  install(DIRECTORY "${_gfxeffects_package}/"
    DESTINATION "${GFXEFFECTS_INSTALL_PYTHONDIR}/gfxeffects" COMPONENT python
    FILES_MATCHING PATTERN "*.py" PATTERN "py.typed"
    PATTERN "_library.py" EXCLUDE PATTERN "__pycache__" EXCLUDE)
  install(FILES "${PROJECT_BINARY_DIR}/python-install/_library.py"
    DESTINATION "${GFXEFFECTS_INSTALL_PYTHONDIR}/gfxeffects" COMPONENT python)
  # The package's conversion helper goes inside the package, where the
  # module looks first. OPTIONAL: a build of the library alone installs the
  # package without it, and apply() then converts with NumPy.
  if(TARGET gfxeffects_pictures)
    install(TARGETS gfxeffects_pictures
      LIBRARY DESTINATION "${GFXEFFECTS_INSTALL_PYTHONDIR}/gfxeffects" COMPONENT python
      OPTIONAL)
  endif()
else()
  message(STATUS "gfxeffects: no python3 found; the Python module will not be installed")
endif()

# The tool's directory is added after this file, so its rules wait for the
# end of the top-level directory.
function(_gfxeffects_install_tools)
  if(NOT TARGET gfxfx)
    return()
  endif()
  # Found from the prefix it is installed in, without a loader path.
  file(RELATIVE_PATH _bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
  set_target_properties(gfxfx PROPERTIES INSTALL_RPATH "$ORIGIN/${_bin_to_lib}")
  install(TARGETS gfxfx RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tools)
endfunction()
cmake_language(DEFER CALL _gfxeffects_install_tools)

if(WIN32)
  include("${CMAKE_CURRENT_LIST_DIR}/windows-package.cmake")
endif()
