"""Build of the zelk Python package: the zelk core compiled from the checkout's src/.

The core's folders are the "core" lines of src/layers.txt (the list CMake and the R
package's configure read too); the package also compiles the two front layers it
binds, io (the import writer, the run reader, the tidy tables) and bootstrap. The
floating-point flags that keep the core's figures identical to the command line's
are taken from where the build of the command line keeps them.

Install without the network, into a virtual environment that sees Debian's
packages:

    /usr/bin/python3 -m venv --system-site-packages V
    V/bin/pip install --no-build-isolation ./python
"""

from __future__ import annotations

import glob
import os
import re
import sys

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension, build_ext
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SRC = os.path.join(ROOT, "src")

# The front layers the package binds, besides the core.
BOUND_FRONT_LAYERS = ("io", "bootstrap")


def layer_lines(path: str) -> list[list[str]]:
    """The layer lines of src/layers.txt: name, part, then the layers it may use."""
    lines = []
    with open(path, encoding="utf-8") as f:
        for raw in f:
            text = raw.split("#", 1)[0].split()
            if len(text) >= 2 and not text[0].endswith(":"):
                lines.append(text)
    return lines


def core_layers() -> list[str]:
    layers = [fields[0] for fields in layer_lines(os.path.join(SRC, "layers.txt"))
              if fields[1] == "core"]
    if not layers:
        sys.exit("setup.py: src/layers.txt lists no core layer")
    return layers


def floating_point_flags() -> list[str]:
    """The flags that fix the order of the core's floating-point operations.

    They are the "flags:" line of src/layers.txt, which every build of the core
    reads, so that the package and the program are compiled alike.
    """
    with open(os.path.join(SRC, "layers.txt"), encoding="utf-8") as f:
        for raw in f:
            text = raw.split("#", 1)[0].split()
            if text and text[0] == "flags:":
                return text[1:]
    # A checkout from before the flags line: the flags where CMake names them.
    candidates = [os.path.join(ROOT, "CMakeLists.txt")]
    candidates += sorted(glob.glob(os.path.join(ROOT, "cmake", "*.cmake")))
    flags: list[str] = []
    for path in candidates:
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            for flag in re.findall(r"-ffp-contract=\w+|-fno-fast-math", f.read()):
                if flag not in flags:
                    flags.append(flag)
    if not any(f.startswith("-ffp-contract=") for f in flags):
        sys.exit("setup.py: the floating-point flags (-ffp-contract=...) were not found in "
                 "the build files; the figures would not be the command line's")
    return flags


def sources() -> list[str]:
    files = [os.path.join("src", "zelk_core.cpp")]
    for layer in core_layers() + list(BOUND_FRONT_LAYERS):
        found = sorted(glob.glob(os.path.join(SRC, layer, "*.cpp")))
        if not found:
            sys.exit(f"setup.py: src/{layer} holds no source file")
        files += [os.path.relpath(f, HERE) for f in found]
    return files


def libraries() -> list[str]:
    """libcsv, the reference LAPACK and BLAS the command line links, zlib where the
    readers use it, and the loader (the core looks up the loaded LAPACK)."""
    libs = ["csv", "lapack", "blas"]
    for path in glob.glob(os.path.join(SRC, "*", "*.cpp")):
        with open(path, encoding="utf-8") as f:
            if "<zlib.h>" in f.read():
                libs.append("z")
                break
    return libs + ["dl"]


def vector_sort() -> tuple[list[tuple[str, str]], list[str]]:
    """Highway's vector quicksort for the sort shortcut, where libhwy-dev is installed,
    as the command line's build takes it; without it the radix sort gives the same
    arrays, only more slowly."""
    header = "/usr/include/hwy/contrib/sort/vqsort.h"
    found = glob.glob("/usr/lib/*/libhwy_contrib.so") + glob.glob("/usr/lib/libhwy_contrib.so")
    if os.environ.get("ZELK_WITH_VQSORT", "1") != "0" and os.path.exists(header) and found:
        return [("ZELK_HAVE_VQSORT", "1")], ["hwy_contrib", "hwy"]
    return [], []


VQSORT_MACROS, VQSORT_LIBRARIES = vector_sort()

if not os.path.exists(os.path.join(SRC, "layers.txt")):
    sys.exit("setup.py: build the package from the zelk checkout (python/ beside src/)")

# Python's own compile flags that the command line's Release build does not take:
# debug information, -O2 (the core is built with -O3), wrapping signed overflow and
# the stack protector, which slow the core's inner loops.
DROPPED_FLAGS = {"-g", "-O2", "-fwrapv", "-fstack-protector-strong"}


class BuildCore(build_ext):
    """build_ext with the compiler's flags those of the command line's build."""

    def build_extensions(self) -> None:
        for attr in ("compiler_so", "compiler_cxx", "linker_so"):
            flags = getattr(self.compiler, attr, None)
            if flags:
                setattr(self.compiler, attr, [f for f in flags if f not in DROPPED_FLAGS])
        super().build_extensions()


ext = Pybind11Extension(
    "zelk._core",
    sources(),
    include_dirs=[SRC],
    cxx_std=20,
    # The command line's Release build: optimised, assertions off.
    extra_compile_args=["-O3", "-Wall", "-Wextra", *floating_point_flags()],
    define_macros=VQSORT_MACROS,
    libraries=libraries() + VQSORT_LIBRARIES,
    extra_link_args=["-pthread"],
)

# The core's sources compiled side by side (ZELK_BUILD_JOBS, 4 by default).
ParallelCompile("ZELK_BUILD_JOBS", default=4).install()

setup(
    name="zelk",
    version="0.1.0",
    description="Cutting-plane scaling of roll-call votes (the zelk core) for Python",
    packages=["zelk"],
    package_data={"zelk": ["py.typed"]},
    ext_modules=[ext],
    cmdclass={"build_ext": BuildCore},
    python_requires=">=3.9",
    install_requires=["numpy", "pandas"],
    extras_require={"plot": ["matplotlib"]},
    zip_safe=False,
)
