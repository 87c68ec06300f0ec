#!/usr/bin/env python3
"""Checks that every folder includes only the folders it builds on.

Each subsystem is a library that depends only downwards; an include of a
folder not listed below its own is a dependency running the wrong way.
Only host/ may include an operating system's headers."""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
BUILDS_ON = {
    'core': set(),
    'render': {'core'},
    'runtime': {'core', 'render'},
    'image': {'core', 'render'},
    'ui': {'core', 'render', 'image'},
    'audio': {'core'},
    'analysis': {'core'},
    'app': {'core', 'render', 'runtime', 'image', 'ui', 'audio', 'analysis'},
    'host': {'core', 'render', 'runtime', 'image', 'ui', 'audio', 'analysis', 'app'},
    # The programs beside the viewer, each above what it uses.
    'pitch': {'core', 'analysis'},
    'headless': {'core', 'render', 'runtime', 'image', 'ui', 'audio', 'analysis', 'app'},
    'probe': {'core', 'analysis'},
}
OS_HEADERS = re.compile(r'#\s*include\s*<(windows\.h|unistd\.h|SDL2/|emscripten|sys/|fcntl\.h|pthread\.h|dlfcn\.h|limits\.h|stdlib\.h)')
LOCAL = re.compile(r'#\s*include\s*"([a-z_]+)/')

faults = []
for folder, allowed in BUILDS_ON.items():
    for dirpath, _, files in os.walk(os.path.join(ROOT, folder)):
        for name in files:
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, ROOT)
            with open(path, encoding='utf-8') as f:
                for number, line in enumerate(f, 1):
                    m = LOCAL.search(line)
                    if m and m.group(1) != folder and m.group(1) not in allowed:
                        faults.append(f'{rel}:{number}: {folder}/ includes {m.group(1)}/')
                    if folder != 'host' and OS_HEADERS.search(line):
                        faults.append(f'{rel}:{number}: operating system header outside host/')
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
