"""The cqcut Python package: builds the extension with the project's CMake.

``pip install --no-build-isolation ./python`` (from the project's root)
configures a CMake build of its own in build-python/ (Release, no Qt, no
tests), builds the target cqcut_python there (the extension over the
programs' core, the shared library it loads) and puts the extension and
libcqcut_aa.so.5 side by side into the package, where the extension's
$ORIGIN run path finds the library. CQCUT_CMAKE_BUILD_DIR=FOLDER (relative
to the project's root) builds in another folder instead; one that is
configured already (build-release of scripts/run_example.sh) is built as it
is configured, which must be for this Python.
"""

import os
import re
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def project_version() -> str:
    text = (ROOT / "CMakeLists.txt").read_text()
    match = re.search(r"project\(cqcut VERSION ([0-9.]+)", text)
    if not match:
        raise RuntimeError("no version in CMakeLists.txt")
    return match.group(1)


class CMakeExtension(Extension):
    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        given = os.environ.get("CQCUT_CMAKE_BUILD_DIR")
        build_dir = (ROOT / (given or "build-python")).resolve()  # relative to the project's root
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release", "-DCQCUT_WITH_QT=OFF", "-DCQCUT_WITH_PYTHON=ON",
            "-DCQCUT_BUILD_TESTS=OFF", "-DCQCUT_BUILD_BENCH=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        try:
            import pybind11
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass  # CMake looks in the usual places (Debian: /usr/lib/cmake/pybind11)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        # A build folder named by CQCUT_CMAKE_BUILD_DIR that is configured
        # already keeps its own configuration.
        if not (given and (build_dir / "CMakeCache.txt").exists()):
            subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "cqcut_python", "-j", jobs], check=True)

        built = build_dir / "python" / "cqcut"
        module = built / ("_cqcut" + sysconfig.get_config_var("EXT_SUFFIX"))
        if not module.exists():
            raise RuntimeError(f"{module} was not built (is CMake using another Python than {sys.executable}?)")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(module, target)
        library = built / "libcqcut_aa.so.5"
        shutil.copyfile(library.resolve(), target.parent / library.name)


setup(
    name="cqcut",
    version=project_version(),
    description="One-dimensional stock cutting: the cqcut programs' core for Python",
    packages=["cqcut"],
    package_data={"cqcut": ["py.typed", "*.pyi"]},
    ext_modules=[CMakeExtension("cqcut._cqcut")],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    extras_require={"dask": ["distributed"], "plot": ["matplotlib"]},
    zip_safe=False,
)
