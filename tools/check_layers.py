#!/usr/bin/env python3
"""Checks that every folder builds only on the folders below it.

Each subsystem is a library that depends only downwards. Two things say
what a folder builds on, and both are read: the includes of its C++ files
and the links of its CMake targets (velmora_library's DEPS,
velmora_tests' DEPS, target_link_libraries). Either one naming a folder not
listed below its own is a dependency running the wrong way.

Inside host/ the shared code sits under the backends (host/sdl, host/win32,
host/web and the test host host/fake): a backend builds on the shared host
but never reaches into another backend, and the shared code reaches none.
The test host is there for tests, so a test (a *_test.cpp, *_bench.cpp or
*_fuzz.cpp file, or a velmora_tests target) may reach host/fake from
anywhere in host/.

Inside app/ the shared code (the application record, the frame, the
controls, the plot) sits under the two interfaces, app/classic and
app/studio, neither of which reaches the other; app/viewer, where app_init
chooses between them, sits above both.

Only host/ may include an operating system's headers.

  tools/check_layers.py [ROOT]     ROOT defaults to the repository
Prints one line per fault, `FILE:LINE: what`, and exits 1 if there is any."""
import os
import re
import sys

BUILDS_ON = {
    'core': set(),
    'render': {'core'},
    'runtime': {'core', 'render'},
    'image': {'core', 'render'},
    'ui': {'core', 'render', 'image'},
    'audio': {'core'},
    'analysis': {'core'},
    'sonogram': {'core'},
    'convert': set(),
    'live': {'core', 'analysis'},
    'notes': {'core', 'analysis'},
    'app': {'core', 'render', 'runtime', 'image', 'ui', 'audio', 'analysis', 'sonogram', 'notes', 'convert', 'live'},
    'host': {'core', 'render', 'runtime', 'image', 'ui', 'audio', 'analysis', 'sonogram', 'notes', 'convert', 'live',
             'app'},
    # The programs beside the viewer, each above what it uses.
    'pitch': {'core', 'analysis', 'convert', 'notes'},
    'headless': {'core', 'render', 'runtime', 'image', 'ui', 'audio', 'analysis', 'sonogram', 'notes', 'convert', 'live',
                 'app'},
    'probe': {'core', 'analysis'},
    'python': {'core', 'analysis', 'convert', 'pitch', 'notes'},
    'vamp': {'core', 'analysis', 'convert', 'pitch', 'notes'},
}
BACKENDS = ('host/sdl', 'host/win32', 'host/web', 'host/fake')
TEST_HOST = 'host/fake'
INTERFACES = ('app/classic', 'app/studio')
APP_CHOICE = 'app/viewer'
APP_PARTS = INTERFACES + (APP_CHOICE,)

OS_HEADERS = re.compile(r'#\s*include\s*<(windows\.h|unistd\.h|SDL2/|emscripten|sys/|fcntl\.h|pthread\.h|dlfcn\.h|'
                        r'limits\.h|stdlib\.h)')
LOCAL = re.compile(r'#\s*include\s*"([a-z_]+(?:/[a-z_0-9]+)*)/[^"/]+"')
TEST_FILE = re.compile(r'_(test|thread_test|bench|fuzz)\.cpp$')
CMAKE_COMMAND = re.compile(r'(?m)^\s*([A-Za-z_][A-Za-z0-9_]*)\s*\(')
CMAKE_TOKEN = re.compile(r'"(?:\\.|[^"\\])*"|[()]|[^\s()"]+')


def unit_of(rel_dir):
    """The checked unit a folder (relative, with '/') belongs to: a backend
    of host/, or its top-level folder."""
    for part in BACKENDS + APP_PARTS:
        if rel_dir == part or rel_dir.startswith(part + '/'):
            return part
    return rel_dir.split('/')[0]


def layer_of(unit):
    return unit.split('/')[0]


def reach_fault(source, target, is_test):
    """Why unit `source` may not build on unit `target`, or None when it may."""
    if source == target:
        return None
    src_layer, dst_layer = layer_of(source), layer_of(target)
    if src_layer != dst_layer:
        if dst_layer in BUILDS_ON.get(src_layer, set()):
            return None
        return f'{src_layer}/ builds on {dst_layer}/'
    if src_layer == 'app':
        if target == 'app' or source == APP_CHOICE:
            return None  # the shared code is every part's; the choice builds on both interfaces
        if source == 'app':
            return f'the shared app/ reaches up into {target}/'
        if target == APP_CHOICE:
            return f'the interface {source}/ reaches up into {target}/'
        return f'the interface {source}/ reaches into the interface {target}/'
    # Both inside host/.
    if target == 'host':
        return None  # every backend builds on the shared host
    if target == TEST_HOST and is_test:
        return None
    if source == 'host':
        return f'the shared host/ reaches into the backend {target}/'
    return f'the backend {source}/ reaches into the backend {target}/'


def check_includes(root, faults):
    for folder in BUILDS_ON:
        for dirpath, dirnames, files in os.walk(os.path.join(root, folder)):
            dirnames.sort()
            for name in sorted(files):
                if not name.endswith(('.h', '.cpp')):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, '/')
                source = unit_of(os.path.dirname(rel))
                is_test = bool(TEST_FILE.search(name))
                with open(path, encoding='utf-8') as f:
                    for number, line in enumerate(f, 1):
                        m = LOCAL.search(line)
                        if m:
                            why = reach_fault(source, unit_of(m.group(1)), is_test)
                            if why:
                                faults.append(f'{rel}:{number}: includes "{m.group(1)}/": {why}')
                        if folder != 'host' and OS_HEADERS.search(line):
                            faults.append(f'{rel}:{number}: operating system header outside host/')


def cmake_commands(text):
    """The commands of a CMake file as (name, [(argument, line)], line),
    comments dropped; quoted arguments lose their quotes."""
    # Comments become blanks of their own length, so positions keep their lines.
    text = re.sub(r'"(?:\\.|[^"\\])*"|#[^\n]*', lambda m: m.group(0) if m.group(0)[0] == '"' else ' ' * len(m.group(0)),
                  text)
    line_of = lambda at: text.count('\n', 0, at) + 1
    commands = []
    at = 0
    while True:
        start = CMAKE_COMMAND.search(text, at)
        if not start:
            return commands
        depth, args, at = 1, [], start.end()
        for t in CMAKE_TOKEN.finditer(text, at):
            word, at = t.group(0), t.end()
            if word in ('(', ')'):
                depth += 1 if word == '(' else -1
                if depth == 0:
                    break
            else:
                args.append((word[1:-1] if word[0] == '"' else word, line_of(t.start())))
        commands.append((start.group(1).lower(), args, line_of(start.start(1))))


LINK_KEYWORDS = {'PRIVATE', 'PUBLIC', 'INTERFACE', 'LINK_PRIVATE', 'LINK_PUBLIC', 'LINK_INTERFACE_LIBRARIES'}


def check_links(root, faults):
    # A target's links are read where it is made, so the folder of the
    # CMakeLists.txt is the one that builds on them (both backends of the
    # desktop make a target `velmora`).
    made_in = {}  # target name -> units of the folders that make one of that name
    tests = set()  # velmora_tests targets
    links = []  # (file, line, unit, target, target linked)
    for dirpath, dirnames, files in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root).replace(os.sep, '/')
        if rel_dir == '.':
            dirnames[:] = sorted(d for d in dirnames if d in BUILDS_ON)
            continue
        dirnames.sort()
        if 'CMakeLists.txt' not in files:
            continue
        rel = f'{rel_dir}/CMakeLists.txt'
        unit = unit_of(rel_dir)
        with open(os.path.join(dirpath, 'CMakeLists.txt'), encoding='utf-8') as f:
            commands = cmake_commands(f.read())
        for name, args, line in commands:
            words = [a for a, _ in args]
            if not words or '$' in words[0]:
                continue
            if name in ('velmora_library', 'velmora_tests', 'add_library', 'add_executable'):
                made_in.setdefault(words[0], set()).add(unit)
                if name == 'velmora_tests':
                    tests.add(words[0])
                if name.startswith('velmora_') and 'DEPS' in words:
                    for dep, dep_line in args[words.index('DEPS') + 1:]:
                        if dep in ('SOURCES', 'DEPS', 'EXCLUDE'):
                            break
                        links.append((rel, dep_line, unit, words[0], dep))
            elif name == 'target_link_libraries':
                for dep, dep_line in args[1:]:
                    if dep not in LINK_KEYWORDS:
                        links.append((rel, dep_line, unit, words[0], dep))
    for rel, line, unit, user, dep in links:
        # A name no folder makes is an outside library (SDL2::SDL2, d2d1, ...).
        for target_unit in sorted(made_in.get(dep, ())):
            why = reach_fault(unit, target_unit, user in tests)
            if why:
                faults.append(f'{rel}:{line}: {user} links {dep}: {why}')


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    faults = []
    check_includes(root, faults)
    check_links(root, faults)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
