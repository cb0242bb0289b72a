"""The build step that pyproject.toml cannot declare: the gfxeffects library
is compiled from this source tree with CMake (library only: no tests, tools,
examples or benchmarks), with the package's conversion helper (a small
shared object of plain C, not part of the library), and both are copied into
the package, where the module looks for them beside itself. The wheel is
tagged for the platform, not for a Python version: the module loads both
with ctypes and has no extension module."""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # only needed to build a wheel
    bdist_wheel = None

ROOT = os.path.dirname(os.path.abspath(__file__))
# Apart from CMake's build/ folder of the README, and ignored by git.
BUILD_BASE = "build-python"


def library_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as cmake_lists:
        found = re.search(r"project\(\s*gfxeffects\s+VERSION\s+([0-9.]+)", cmake_lists.read())
    if not found:
        raise RuntimeError("CMakeLists.txt has no project(gfxeffects VERSION ...)")
    return found.group(1)


def library_file_names():
    """The names the module looks for, first the one it tries first."""
    if sys.platform == "win32":
        return ("gfxeffects.dll",)
    if sys.platform == "darwin":
        return ("libgfxeffects.1.dylib",)
    return ("libgfxeffects.so.1",)


def helper_file_names():
    """The conversion helper's name, as python/conversion/CMakeLists.txt sets it."""
    return ("gfxeffects_pictures.dll",) if sys.platform == "win32" else ("libgfxeffects_pictures.so",)


def run(command):
    print("+ " + " ".join(command), flush=True)
    subprocess.run(command, check=True)


class BuildPyWithLibrary(build_py):
    """build_py, then the library and the conversion helper built by CMake
    into the package."""

    def run(self):
        super().run()
        if shutil.which("cmake") is None:
            raise RuntimeError("building gfxeffects needs CMake 3.25 or newer and a C++20 compiler "
                               "(Debian: apt-get install cmake g++)")
        build_dir = os.path.abspath(os.path.join(self.get_finalized_command("build").build_temp, "cmake"))
        output_dir = os.path.join(build_dir, "library")
        run([
            "cmake", "-S", ROOT, "-B", build_dir,
            "-DCMAKE_BUILD_TYPE=Release",
            "-DGFXEFFECTS_BUILD_TESTS=OFF", "-DGFXEFFECTS_BUILD_TOOLS=OFF", "-DGFXEFFECTS_BUILD_EXAMPLES=OFF",
            "-DGFXEFFECTS_BUILD_BENCH=OFF", "-DGFXEFFECTS_BUILD_FUZZ=OFF",
            "-DCMAKE_LIBRARY_OUTPUT_DIRECTORY=" + output_dir,
            "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=" + output_dir,
        ])
        build = ["cmake", "--build", build_dir, "--config", "Release", "--target", "gfxeffects", "gfxeffects_pictures",
                 "--parallel"]
        if not os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL"):
            build.append(str(os.cpu_count() or 1))
        run(build)
        package_dir = os.path.join(self.build_lib, "gfxeffects")
        os.makedirs(package_dir, exist_ok=True)
        for names in (library_file_names(), helper_file_names()):
            built = self.find_built(output_dir, names)
            # A copy of the file itself: wheels hold no symbolic links.
            shutil.copyfile(built, os.path.join(package_dir, os.path.basename(built)))

    @staticmethod
    def find_built(output_dir, names):
        for directory in (output_dir, os.path.join(output_dir, "Release")):
            for name in names:
                path = os.path.join(directory, name)
                if os.path.exists(path):
                    return path
        raise RuntimeError(f"CMake built no {names[0]} in {output_dir}")


class DistributionWithLibrary(Distribution):
    """Holds a compiled library, so it installs into the platform's
    site-packages and its wheel is not pure Python."""

    def has_ext_modules(self):
        return True


commands = {"build_py": BuildPyWithLibrary}

if bdist_wheel is not None:

    class PlatformWheel(bdist_wheel):
        """A wheel for this platform and any Python 3."""

        def get_tag(self):
            return ("py3", "none", super().get_tag()[2])

    commands["bdist_wheel"] = PlatformWheel

os.makedirs(os.path.join(ROOT, BUILD_BASE), exist_ok=True)
setup(
    version=library_version(),
    distclass=DistributionWithLibrary,
    cmdclass=commands,
    options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
)
