"""Builds the Python module velmora: its native half with CMake, over the
repository's own libraries and with the project's compiler flags (C++20,
-ffp-contract=off, no fast-math, -O2), so that its tracks are the bits of
velmora-pitch. Only Debian's packages are used (pybind11-dev, python3-dev,
python3-setuptools); install with

    /usr/bin/python3 -m venv --system-site-packages .venv
    .venv/bin/pip install --no-build-isolation ./python

VELMORA_BUILD_DIR names the CMake build folder (default: build/python in
the repository), kept between installs so that a second one is quick."""
import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


class CMakeBuild(build_ext):
    """Builds the one extension as the CMake target of its name."""

    def build_extension(self, ext):
        build = os.environ.get('VELMORA_BUILD_DIR', os.path.join(ROOT, 'build', 'python'))
        subprocess.run(['cmake', '-S', ROOT, '-B', build, '-G', 'Ninja',
                        '-DCMAKE_BUILD_TYPE=RelWithDebInfo',
                        '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g',
                        '-DCMAKE_POSITION_INDEPENDENT_CODE=ON',
                        '-DVELMORA_PYTHON=ON', '-DVELMORA_WERROR=ON',
                        '-DVELMORA_TESTS=OFF', '-DVELMORA_BENCH=OFF', '-DVELMORA_HOST=OFF',
                        f'-DPython3_EXECUTABLE={sys.executable}'],
                       check=True, stdout=subprocess.DEVNULL)
        jobs = os.environ.get('CMAKE_BUILD_PARALLEL_LEVEL', '4')
        subprocess.run(['cmake', '--build', build, '--target', '_velmora', '-j', jobs], check=True)
        built = [name for name in os.listdir(os.path.join(build, 'python')) if name.startswith('_velmora.')
                 and name.endswith('.so')]
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(build, 'python', built[0]), target)


setup(
    name='velmora',
    version='0.1.0',
    description="Velmora's pitch methods for Python: the tracks of velmora-pitch as numpy arrays",
    packages=['velmora'],
    package_data={'velmora': ['__init__.pyi', 'py.typed']},
    ext_modules=[Extension('velmora._velmora', sources=[])],
    cmdclass={'build_ext': CMakeBuild},
    python_requires='>=3.9',
    install_requires=['numpy'],  # Debian's, seen through --system-site-packages
    zip_safe=False,
)
