#!/usr/bin/env python3
"""Every program answers --help and the installed ones have a man page that
keeps up with it: one row a program. --help exits 0 with its text on
standard output and nothing on standard error; the man page (docs/NAME.1)
is one that groff formats without a warning, its title is the program's,
and it names every option the --help text names.

  man_test.py DOCS VELMORA VELMORA-PITCH VELMORA-HEADLESS ACCURACY-PROBE"""
import os
import re
import subprocess
import sys

DOCS = sys.argv[1]
# (program, its man page or None for a tool that is not installed)
ROWS = [
    (sys.argv[2], 'velmora.1'),
    (sys.argv[3], 'velmora-pitch.1'),
    (sys.argv[4], 'velmora-headless.1'),
    (sys.argv[5], None),
]
OPTION = re.compile(r'(?<![\w/.-])(--?[A-Za-z][A-Za-z0-9-]*)(?![\w.])')


def man_text(path):
    """The page's source with its escapes undone far enough to search it
    for options: \\- is a hyphen, font changes are dropped."""
    with open(path, encoding='utf-8') as f:
        text = f.read()
    return re.sub(r'\\f[BIRP]', '', text.replace('\\-', '-'))


def check(program, page):
    name = os.path.basename(program)
    problems = []
    # The bound only ends a hung program: --help prints and exits at once.
    run = subprocess.run([program, '--help'], capture_output=True, text=True, timeout=30)
    if run.returncode != 0:
        problems.append(f'--help exits {run.returncode}')
    if run.stderr:
        problems.append(f'--help writes to standard error: {run.stderr.strip()!r}')
    if not re.search(rf'\busage: {re.escape(name)}\b|^{re.escape(name)}:', run.stdout, re.M):
        problems.append('--help does not start with its usage or name')
    if page is None:
        return problems
    path = os.path.join(DOCS, page)
    if not os.path.isfile(path):
        return problems + [f'no man page {page}']
    groff = subprocess.run(['groff', '-man', '-ww', '-z', '-Tutf8', path], capture_output=True, text=True)
    if groff.returncode != 0 or groff.stderr:
        problems.append(f'groff warns: {groff.stderr.strip()!r}')
    text = man_text(path)
    if not re.search(rf'^\.TH {re.escape(name.upper())} 1 ', text, re.M):
        problems.append(f'{page} is not titled {name.upper()}(1)')
    named = sorted(set(OPTION.findall(run.stdout)))
    missing = [o for o in named if not re.search(rf'(?<![\w-]){re.escape(o)}(?![\w-])', text)]
    if missing:
        problems.append(f'{page} does not name {", ".join(missing)}')
    if not named:
        problems.append('--help names no option')
    return problems


def main():
    failures = 0
    for program, page in ROWS:
        problems = check(program, page)
        name = os.path.basename(program)
        if problems:
            failures += 1
            print(f'FAIL  {name}: ' + '; '.join(problems))
        else:
            print(f'ok    {name}' + (f' and {page}' if page else ''))
    print(f'{len(ROWS) - failures} of {len(ROWS)} programs passed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
