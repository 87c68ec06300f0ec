#!/usr/bin/env python3
"""The layer check run over small made-up trees: a clean tree passes, and
each kind of wrong-way dependency, put into it one at a time, is reported
as exactly the one line expected (file, line and what).

  tools/check_layers_test.py"""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'check_layers.py')

# A tree with the shape of the real one, every dependency pointing down
# (the two interfaces over app/, the choice over both):
# tests of the shared host and of a backend use the test host, and a
# backend includes its OS's headers.
CLEAN = {
    'core/CMakeLists.txt': 'velmora_library(core SOURCES pool.cpp)\n',
    'core/pool.h': '#pragma once\n#include <cstdint>\n',
    'core/pool.cpp': '#include "core/pool.h"\n',
    'render/CMakeLists.txt': 'velmora_library(render SOURCES surface.cpp DEPS core)\n',
    'render/surface.cpp': '#include "core/pool.h"\n',
    'app/CMakeLists.txt': ('velmora_library(app SOURCES app.cpp\n'
                           '                DEPS core  # the pools\n'
                           '                     render)\n'
                           'velmora_tests(app_tests DEPS app)\n'),
    'app/app.cpp': '#include "render/surface.h"\n#include <cstdlib>\n',
    'app/classic/classic_app.cpp': '#include "app/app.h"\n',
    'app/studio/studio_app.cpp': '#include "app/app.h"\n',
    'app/studio/CMakeLists.txt': 'velmora_tests(app_studio_tests DEPS app)\n',
    'app/viewer/viewer.cpp': '#include "app/classic/classic_app.h"\n#include "app/studio/studio_app.h"\n',
    'host/CMakeLists.txt': ('velmora_library(host SOURCES entry.cpp DEPS app core)\n'
                            'add_subdirectory(fake)\n'
                            'velmora_tests(host_tests DEPS host host_fake)\n'),
    'host/entry.cpp': '#include "app/app.h"\n#include "host/platform.h"\n',
    'host/entry_test.cpp': '#include "host/fake/platform_fake.h"\n',
    'host/fake/CMakeLists.txt': 'velmora_library(host_fake SOURCES platform_fake.cpp DEPS core)\n',
    'host/fake/platform_fake.cpp': '#include "host/platform.h"\n',
    'host/sdl/CMakeLists.txt': ('find_package(SDL2 REQUIRED)\n'
                                'velmora_library(host_sdl SOURCES platform_sdl.cpp DEPS host SDL2::SDL2)\n'
                                'velmora_tests(host_sdl_tests DEPS host_sdl host_fake)\n'
                                'add_executable(velmora velmora_main.cpp)\n'
                                'target_link_libraries(velmora PRIVATE host_sdl)\n'),
    'host/sdl/platform_sdl.cpp': '#include <SDL2/SDL.h>\n#include <unistd.h>\n#include "host/entry.h"\n',
    'host/sdl/platform_sdl_test.cpp': '#include "host/fake/platform_fake.h"\n#include "host/sdl/platform_sdl.h"\n',
    'host/win32/CMakeLists.txt': ('velmora_library(host_win32 SOURCES platform_win32.cpp DEPS host)\n'
                                  'target_link_libraries(host_win32 PUBLIC d2d1 dsound)\n'
                                  'add_executable(velmora WIN32 velmora_main.cpp)\n'
                                  'target_link_libraries(velmora PRIVATE host_win32)\n'),
    'host/win32/platform_win32.cpp': '#include <windows.h>\n#include "host/platform.h"\n',
    'pitch/CMakeLists.txt': ('velmora_library(pitch_tool SOURCES cli.cpp DEPS core)\n'
                             'add_executable(velmora-pitch main.cpp)\n'
                             'target_link_libraries(velmora-pitch PRIVATE pitch_tool)\n'),
    'pitch/cli.cpp': '#include "core/pool.h"\n',
}

# (what is wrong, the files that differ from the clean tree, the one line expected)
CASES = [
    ('a wrong-way include', {'core/pool.h': '#pragma once\n#include "app/app.h"\n'},
     'core/pool.h:2: includes "app/": core/ builds on app/'),
    ('a program included by a library', {'app/app.cpp': '#include "pitch/cli.h"\n'},
     'app/app.cpp:1: includes "pitch/": app/ builds on pitch/'),
    ('a wrong-way link in DEPS, on a continued line',
     {'render/CMakeLists.txt': 'velmora_library(render SOURCES surface.cpp\n  DEPS core\n       app)\n'},
     'render/CMakeLists.txt:3: render links app: render/ builds on app/'),
    ('a wrong-way target_link_libraries',
     {'pitch/CMakeLists.txt': CLEAN['pitch/CMakeLists.txt'] + 'target_link_libraries(pitch_tool PUBLIC host)\n'},
     'pitch/CMakeLists.txt:4: pitch_tool links host: pitch/ builds on host/'),
    ('a wrong-way link of a test target',
     {'app/CMakeLists.txt': CLEAN['app/CMakeLists.txt'].replace('DEPS app)', 'DEPS app host)')},
     'app/CMakeLists.txt:4: app_tests links host: app/ builds on host/'),
    ('the shared app/ including an interface', {'app/app.cpp': '#include "app/studio/studio_app.h"\n'},
     'app/app.cpp:1: includes "app/studio/": the shared app/ reaches up into app/studio/'),
    ('one interface including the other', {'app/studio/studio_app.cpp': '#include "app/classic/classic_app.h"\n'},
     'app/studio/studio_app.cpp:1: includes "app/classic/": '
     'the interface app/studio/ reaches into the interface app/classic/'),
    ('an interface including the choice above it', {'app/classic/classic_app.cpp': '#include "app/viewer/viewer.h"\n'},
     'app/classic/classic_app.cpp:1: includes "app/viewer/": the interface app/classic/ reaches up into app/viewer/'),
    ('a backend including another', {'host/sdl/platform_sdl.cpp': '#include "host/win32/win32_window.h"\n'},
     'host/sdl/platform_sdl.cpp:1: includes "host/win32/": the backend host/sdl/ reaches into the backend host/win32/'),
    ('a backend linking another',
     {'host/win32/CMakeLists.txt': CLEAN['host/win32/CMakeLists.txt'].replace('DEPS host)', 'DEPS host host_sdl)')},
     'host/win32/CMakeLists.txt:1: host_win32 links host_sdl: '
     'the backend host/win32/ reaches into the backend host/sdl/'),
    ('a program of one backend linking another',
     {'host/win32/CMakeLists.txt': CLEAN['host/win32/CMakeLists.txt'].replace('PRIVATE host_win32',
                                                                              'PRIVATE host_win32 host_sdl')},
     'host/win32/CMakeLists.txt:4: velmora links host_sdl: the backend host/win32/ reaches into the backend host/sdl/'),
    ('the shared host including a backend', {'host/entry.cpp': '#include "host/sdl/platform_sdl.h"\n'},
     'host/entry.cpp:1: includes "host/sdl/": the shared host/ reaches into the backend host/sdl/'),
    ('a backend using the test host outside a test', {'host/sdl/platform_sdl.cpp': '#include "host/fake/platform_fake.h"\n'},
     'host/sdl/platform_sdl.cpp:1: includes "host/fake/": the backend host/sdl/ reaches into the backend host/fake/'),
    ('a backend library linking the test host',
     {'host/sdl/CMakeLists.txt': CLEAN['host/sdl/CMakeLists.txt'].replace('DEPS host SDL2::SDL2', 'DEPS host host_fake')},
     'host/sdl/CMakeLists.txt:2: host_sdl links host_fake: the backend host/sdl/ reaches into the backend host/fake/'),
    ('an OS header outside host/', {'app/app.cpp': '#include "render/surface.h"\n#  include <sys/stat.h>\n'},
     'app/app.cpp:2: operating system header outside host/'),
    ('an OS header in a program folder', {'pitch/cli.cpp': '#include <windows.h>\n'},
     'pitch/cli.cpp:1: operating system header outside host/'),
]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w', encoding='utf-8') as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        return done.returncode, done.stdout.splitlines(), done.stderr


def main():
    failures = []
    code, lines, err = run(CLEAN)
    if code != 0 or lines or err:
        failures.append(f'the clean tree: exit {code}, {lines + err.splitlines()}')
    for what, changed, expected in CASES:
        code, lines, err = run({**CLEAN, **changed})
        if code != 1 or lines != [expected] or err:
            failures.append(f'{what}: exit {code}, printed {lines + err.splitlines()}, expected [{expected!r}]')
    for failure in failures:
        print(failure)
    print(f'check_layers_test: {1 + len(CASES) - len(failures)} of {1 + len(CASES)} trees as expected')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
