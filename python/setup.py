"""Builds solarcell._native with the repository's own CMake build (the folder
above this one), so the package computes exactly what ivsweep and ivfit do:
    pip install --no-build-isolation ./python
Needs CMake, a C++20 compiler, pybind11 and the libraries scripts/setup.sh
installs (MPFR, nlohmann-json, CLI11)."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

REPOSITORY = pathlib.Path(__file__).resolve().parent.parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        launcher = ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"] if shutil.which("ccache") else []
        subprocess.run(["cmake", "-S", str(REPOSITORY), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DSOLARCELL_BUILD_PYTHON=ON", "-DSOLARCELL_BUILD_APP=OFF", "-DSOLARCELL_BUILD_TESTS=OFF",
                        "-DSOLARCELL_BUILD_BENCH=OFF", "-DSOLARCELL_BUILD_TOOLS=OFF",
                        f"-DPython3_EXECUTABLE={sys.executable}", *launcher], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "solarcell_native",
                        f"-j{os.cpu_count() or 1}"], check=True)
        built = next((build / "python" / "solarcell").glob("_native*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(ext_modules=[Extension("solarcell._native", sources=[])], cmdclass={"build_ext": CMakeBuild})
