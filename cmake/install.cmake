# Install rules and the CMake and pkg-config packages.
