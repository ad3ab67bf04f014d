"""Build of the zelk Python package: the zelk core compiled from the checkout's src/.

The extension module is built by the checkout's own CMake build (python/CMakeLists.txt,
switched on with ZELK_PYTHON_MODULE): the same layers from src/layers.txt, the same
Release flags (the floating-point flags of its "flags:" line among them), the same
LAPACK, BLAS, Highway and zlib as the command line, compiled as static libraries and
linked into the module. Nothing here lists a flag, a folder or a library.

Install without the network, into a virtual environment that sees Debian's
packages:

    /usr/bin/python3 -m venv --system-site-packages V
    V/bin/pip install --no-build-isolation ./python
"""

from __future__ import annotations

import glob
import os
import shutil
import subprocess
import sys

import pybind11
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

if not os.path.exists(os.path.join(ROOT, "src", "layers.txt")):
    sys.exit("setup.py: build the package from the zelk checkout (python/ beside src/)")


class CMakeBuild(build_ext):
    """Builds zelk._core with the checkout's CMake build and copies it into place.

    The build folder stays in build_temp, so a second install compiles only what
    changed. ZELK_BUILD_JOBS (4 by default) sets how many files compile at once;
    ZELK_WITH_VQSORT=0 leaves Highway's sort out and ZELK_WERROR=1 makes warnings
    errors, as the CMake options of those names.
    """

    def build_extension(self, ext: Extension) -> None:
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        os.makedirs(build, exist_ok=True)
        configure = [
            "cmake", "-S", ROOT, "-B", build,
            "-DCMAKE_BUILD_TYPE=Release",
            "-DZELK_PYTHON_MODULE=ON",
            "-DZELK_TESTS=OFF",
            "-DZELK_BENCH=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
            f"-Dpybind11_DIR={pybind11.get_cmake_dir()}",
            f"-DZELK_WITH_VQSORT={'OFF' if os.environ.get('ZELK_WITH_VQSORT') == '0' else 'ON'}",
            f"-DZELK_WERROR={'ON' if os.environ.get('ZELK_WERROR') == '1' else 'OFF'}",
        ]
        jobs = os.environ.get("ZELK_BUILD_JOBS", "4")
        try:
            subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
            subprocess.run(["cmake", "--build", build, "--target", "zelk_python", "-j", jobs],
                           check=True)
        except FileNotFoundError:
            sys.exit("setup.py: cmake was not found (scripts/install-deps.sh installs it)")
        except subprocess.CalledProcessError as e:
            sys.exit(f"setup.py: the CMake build of the module failed (status {e.returncode})")
        built = glob.glob(os.path.join(build, "python", "_core*.so"))
        if len(built) != 1:
            sys.exit(f"setup.py: expected one built module in {build}/python, found {built}")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    name="zelk",
    version="0.1.0",
    description="Cutting-plane scaling of roll-call votes (the zelk core) for Python",
    packages=["zelk"],
    package_data={"zelk": ["py.typed"]},
    ext_modules=[Extension("zelk._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    install_requires=["numpy", "pandas"],
    extras_require={"plot": ["matplotlib"]},
    zip_safe=False,
)
