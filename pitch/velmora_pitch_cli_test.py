#!/usr/bin/python3
"""velmora-pitch from the outside: the unchanged cepstral output, the
accurate default, every input form, every format read back by its consumer
or a parser, the conversion against sox, the prominence against a numpy
reference, errors and exit statuses, progress through a pseudo-terminal and
a GNU parallel run.

Usage: velmora_pitch_cli_test.py PATH/TO/velmora-pitch
Needs numpy, sox, opusenc, praat and parallel (scripts/deps.sh installs them)."""
import json
import math
import os
import pty
import select
import shutil
import resource
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import wave

import numpy as np

TOOL = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else 'velmora-pitch'
TESTDATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'analysis', 'testdata')
RATE = 44100


def run(args, stdin=None, cwd=None):
    """The tool on `args`, with the viewer's own estimates (--analysis
    cepstrum) unless they name the method: the fixtures and the checks
    below are of the cepstral track."""
    if not any(a == '--analysis' or a.startswith('--analysis=') for a in args) and args != ['--help']:
        args = ['--analysis', 'cepstrum'] + args
    # The bound only ends a hung run: the longest here, 120 s of sound, takes
    # a fraction of a second, and the whole file is held to 120 s by CTest.
    return subprocess.run([TOOL] + args, input=stdin, capture_output=True, cwd=cwd, timeout=120)


def run_plain(args, cwd=None):
    """The tool on `args` as they are: its default method."""
    return subprocess.run([TOOL] + args, capture_output=True, cwd=cwd, timeout=120)  # as in run()


def write_wav(path, samples, rate=RATE, channels=1):
    data = np.asarray(samples, dtype='<i2')
    with wave.open(path, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(data.tobytes())


def tone(hz, seconds, rate=RATE, amp=8000.0):
    t = np.arange(int(seconds * rate)) / rate
    return np.round(sum(np.sin(2 * np.pi * hz * h * t) / h for h in range(1, 9)) * amp)


def melody(rate, seconds_per_note=0.25):
    notes = [196.0, 246.9, 293.7, 392.0, 329.6, 261.6, 220.0]
    return np.concatenate([tone(hz, seconds_per_note, rate) for hz in notes])


def csv_rows(text):
    lines = text.decode().splitlines()
    return lines[0], [line.split(',') for line in lines[1:]]


def numpy_prominence(frame):
    n = 1024
    spectrum = np.fft.fft(frame)
    cepstrum = np.abs(np.fft.ifft(np.log(np.abs(spectrum) ** 2 + 1)) * n) ** 2 / n
    q = np.arange(55, 513)
    d = 10 * np.log10(np.maximum(cepstrum[55:513], 1e-30))
    slope, intercept = np.polyfit(q, d, 1)
    p = int(np.argmax(d))
    return d[p] - (intercept + slope * q[p])


class Cli(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='velmora-pitch-cli-')

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def test_cepstral_output_is_unchanged(self):
        # The bytes the export printed before it streamed, for any thread count.
        for name in ['pitch_sweep', 'stereo', 'mono', 'list']:
            with open(os.path.join(TESTDATA, f'expected_export_{name}.csv'), 'rb') as f:
                expected = f.read()
            for threads in [[], ['-j1'], ['-j', '7'], ['--threads=16']]:
                r = run(threads + [os.path.join(TESTDATA, name + '.wav')])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, expected, (name, threads))
                self.assertEqual(r.stderr, b'')

    def test_bad_command_lines(self):
        wav = os.path.join(TESTDATA, 'mono.wav')
        cases = [
            (['-j', '0', wav], '-j'), (['-j', '-1', wav], '-j'), (['-j', 'abc', wav], '-j'),
            (['-j', '4x', wav], '-j'), (['-j', '100000', wav], '-j'), (['-j', '99999999999999999999', wav], '-j'),
            (['--threads=', wav], '--threads'), (['-f', 'wav', wav], '-f'), (['-c', 'midi,hz', wav], '-c'),
            (['--min-cpp', 'x', wav], '--min-cpp'), (['--time', 'end', wav], '--time'), (['--bogus', wav], '--bogus'),
            ([], 'no input'), ([TESTDATA], '-o DIR'), ([wav, wav], '-o DIR'),
            (['--analysis=other', wav], '--analysis'),
        ]
        for args, named in cases:
            r = run(args)
            self.assertEqual(r.returncode, 2, args)
            lines = r.stderr.decode().splitlines()
            self.assertEqual(len(lines), 2, (args, lines))
            self.assertIn(named, lines[0], args)
            self.assertTrue(lines[1].startswith('usage: velmora-pitch'), args)
        r = run(['--help'])
        self.assertEqual(r.returncode, 0)
        for option in ['--output', '--threads', '--format', '--columns', '--min-cpp', '--time', '--analysis',
                       '--strict', '--always-convert', '--skip-existing', '--null', '--quiet', 'frame\'s first sample']:
            self.assertIn(option, r.stdout.decode())

    def test_the_default_is_the_accurate_method(self):
        wav = self.path('dc.wav')
        write_wav(wav, np.concatenate([np.full(22050, 1000.0), tone(220, 0.5)]))
        plain = run_plain([wav, '-c', 'confidence'])
        accurate = run_plain(['--analysis', 'accurate', wav, '-c', 'confidence'])
        cepstral = run_plain(['--analysis', 'cepstrum', wav, '-c', 'confidence'])
        for r in (plain, accurate, cepstral):
            self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(plain.stdout, accurate.stdout)
        self.assertNotEqual(plain.stdout, cepstral.stdout)
        # The constant half second reads no pitch, the tone its own.
        rows = [line.split(',') for line in plain.stdout.decode().splitlines()[1:]]
        for time, hz, confidence in rows:
            if float(time) + 4096 / RATE <= 0.5:
                self.assertEqual(float(hz), 0.0, time)
                self.assertLess(float(confidence), 0.5, time)
            elif float(time) > 0.5 and float(time) + 1024 / RATE < 1.0:
                self.assertAlmostEqual(float(hz) / 220.0, 1.0, delta=0.01)

    def test_accurate_analysis_adds_a_confidence_on_the_same_frames(self):
        wav = self.path('tone.wav')
        write_wav(wav, tone(220, 0.5))
        default = run([wav]).stdout.decode().splitlines()
        outputs = [run(['--analysis', 'accurate', '-c', 'confidence', threads, wav]) for threads in ['-j1', '-j7']]
        for r in outputs:
            self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(outputs[0].stdout, outputs[1].stdout)
        lines = outputs[0].stdout.decode().splitlines()
        self.assertEqual(lines[0], 'time_s,frequency_hz,confidence')
        self.assertEqual(len(lines), len(default))
        for ours, theirs in zip(lines[1:], default[1:]):
            time, hz, confidence = ours.split(',')
            self.assertEqual(time, theirs.split(',')[0])
            self.assertTrue(0.0 <= float(confidence) <= 1.0, ours)
        # A steady 220 Hz tone: every frame voiced and within 1 %, unlike the
        # cepstrum, which reads a pure sine far off.
        for line in lines[1:]:
            self.assertAlmostEqual(float(line.split(',')[1]) / 220.0, 1.0, delta=0.01)

    def test_files_that_cannot_be_analysed(self):
        os.mkdir(self.path('folder.wav'))
        with open(self.path('junk.wav'), 'wb') as f:
            f.write(b'RIFF' + b'\0' * 100)
        write_wav(self.path('good.wav'), tone(220, 0.1))
        os.mkfifo(self.path('pipe.wav'))
        cases = [
            ('missing.wav', 'not found'), ('pipe.wav', 'not a regular file'),
            ('a' * 300 + '.wav', 'too long'), ('junk.wav', 'WAV'),
        ]
        for name, reason in cases:
            r = run(['--strict', name], cwd=self.dir)
            self.assertEqual(r.returncode, 1, name)
            self.assertEqual(r.stdout, b'', name)
            line = r.stderr.decode()
            self.assertTrue(line.startswith(name + ': ') and reason in line and line.count('\n') == 1, line)
        # A malformed Ogg Vorbis file (a byte of its comment page changed, so
        # the page fails its checksum and the decoder has no set-up) is
        # refused in one line. libvorbis leaks there, under libsndfile; the
        # sanitizer runs suppress that leak by name (cmake/lsan.supp), so an
        # ASan build says no more than a plain one.
        subprocess.run(['sox', '-n', '-r', '44100', '-c', '1', self.path('bad.ogg'), 'synth', '1', 'sine', '440'],
                       check=True)
        with open(self.path('bad.ogg'), 'rb') as f:
            ogg = bytearray(f.read())
        ogg[ogg.index(b'Processed by')] ^= 0xFF
        with open(self.path('bad.ogg'), 'wb') as f:
            f.write(ogg)
        r = run(['bad.ogg'], cwd=self.dir)
        self.assertEqual(r.returncode, 1, r.stderr)
        line = r.stderr.decode()
        self.assertTrue(line.startswith('bad.ogg: ') and line.count('\n') == 1, line)
        # Paths are held to the system's limit, not the viewer's 259 bytes.
        deep = os.path.join(*(['d' * 200] * 3), 'take.wav')
        os.makedirs(self.path(os.path.dirname(deep)))
        write_wav(self.path(deep), tone(220, 0.1))
        for args in [[deep], ['-o', 'out-deep', deep], ['--always-convert', deep], ['--analysis', 'accurate', deep]]:
            r = run(args, cwd=self.dir)
            self.assertEqual(r.returncode, 0, (args, r.stderr))
        self.assertTrue(os.path.isfile(self.path('out-deep', deep[:-4] + '.csv')))
        over = '/'.join(['.'] * 2100) + '/good.wav'
        r = run(['--strict', over], cwd=self.dir)
        self.assertEqual((r.returncode, r.stderr.decode()[-34:]), (1, 'path too long for the file system\n'))
        # In a batch the others go on, and the summary counts them.
        r = run(['-o', 'out', 'missing.wav', 'good.wav', 'junk.wav'], cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        err = r.stderr.decode().splitlines()
        self.assertEqual(err[-1].split(' s of audio')[0], '1 analysed, 2 failed, 0.1')
        self.assertTrue(os.path.exists(self.path('out', 'good.csv')))
        # A write that fails is a failure, never a success.
        with open('/dev/full', 'wb') as full:
            p = subprocess.run([TOOL, os.path.join(TESTDATA, 'pitch_sweep.wav')], stdout=full,
                               stderr=subprocess.PIPE, timeout=60)  # ends a hung run only, as in run()
        self.assertEqual(p.returncode, 1)
        self.assertIn(b'writing', p.stderr)

    def test_nothing_is_written_over_another_file(self):
        write_wav(self.path('a.wav'), tone(220, 0.1))
        write_wav(self.path('b.wav'), tone(330, 0.1))
        with open(self.path('a.wav'), 'rb') as f:
            original = f.read()
        # A NUL-separated list read as lines: the entry is refused, never cut
        # at its NUL into a path (which named a.wav as an output).
        r = run(['-o', '.', '-'], stdin=b'a.wav\0b.wav\0', cwd=self.dir)
        self.assertEqual(r.returncode, 1, r.stderr)
        err = r.stderr.decode().splitlines()
        self.assertEqual(err[0], 'a.wav\\x00b.wav\\x00: a NUL byte in a line of the list '
                                 '(a NUL-separated list needs -0)')
        self.assertTrue(err[1].startswith('0 analysed, 1 failed'), err)
        with open(self.path('a.wav'), 'rb') as f:
            self.assertEqual(f.read(), original)
        self.assertEqual(sorted(os.listdir(self.dir)), ['a.wav', 'b.wav'])

        # Two inputs with one output, or an output that is an input: refused
        # before anything runs, naming both.
        for sub in ['in/x', 'in/y', 'in2/x']:
            os.makedirs(self.path(sub))
        for name in ['in/x/take.wav', 'in/y/take.wav', 'in2/x/take.wav', 'in/x/song.wav']:
            write_wav(self.path(name), tone(200, 0.05))
        shutil.copy(self.path('a.wav'), self.path('in', 'x', 'song.flac'))
        shutil.copy(self.path('a.wav'), self.path('t.txt'))
        cases = [
            (['in/x'], None, ['in/x/song.flac and in/x/song.wav', 'out/song.csv']),
            (['-'], f'{self.path("in/x/take.wav")}\n{self.path("in/y/take.wav")}\n'.encode(),
             [self.path('in/x/take.wav') + ' and ' + self.path('in/y/take.wav'), 'out/take.csv']),
            (['in', 'in2'], None, ['in/x/take.wav and in2/x/take.wav', 'out/x/take.csv']),
            (['in/x/take.wav', 'in/x/./take.wav'], None, ['in/x/take.wav and in/x/./take.wav']),
            (['-f', 'aubio', '-o', '.', 't.txt'], None, ['the output of t.txt would be written over the input t.txt']),
        ]
        for args, stdin, named in cases:
            r = run(['-o', 'out'] + args, stdin=stdin, cwd=self.dir)
            self.assertEqual(r.returncode, 2, (args, r.stderr))
            lines = r.stderr.decode().splitlines()
            self.assertTrue(all(line.startswith('velmora-pitch: ') for line in lines[:-1]), (args, lines))
            for words in named:
                self.assertIn(words, '\n'.join(lines[:-1]), args)
            self.assertTrue(lines[-1].startswith('usage: velmora-pitch'), args)
            self.assertFalse(os.path.exists(self.path('out')), args)
        with open(self.path('t.txt'), 'rb') as f:
            self.assertEqual(f.read(), original)

    def test_folders_that_cannot_be_read_or_loop(self):
        # Root reads any folder: the walk runs as nobody, where setpriv can.
        if os.geteuid() == 0 and shutil.which('setpriv') is None:
            self.skipTest('running as root without setpriv')
        prefix = ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups'] if os.geteuid() == 0 else []
        os.chmod(self.dir, 0o777)
        for sub in ['in/sub', 'in/locked']:
            os.makedirs(self.path(sub))
        for name in ['in/a.wav', 'in/sub/b.wav', 'in/locked/c.wav']:
            write_wav(self.path(name), tone(200, 0.05))
        for sub in ['in', 'in/sub']:
            os.chmod(self.path(sub), 0o755)
        os.chmod(self.path('in/locked'), 0)
        os.symlink('sub', self.path('in', 'link'))  # followed
        os.symlink('..', self.path('in', 'sub', 'up'))  # back to in/: a loop
        os.symlink('gone.wav', self.path('in', 'dangling.wav'))
        # The bound ends a hung run only, as in run().
        r = subprocess.run(prefix + [TOOL, '-o', 'out', 'in'], capture_output=True, cwd=self.dir, timeout=60)
        self.assertEqual(r.returncode, 1, r.stderr)
        lines = r.stderr.decode().splitlines()
        for line in ['in/locked: Permission denied', 'in/dangling.wav: not found',
                     'in/sub/up: a link to a folder that holds it; not followed',
                     'in/link/up: a link to a folder that holds it; not followed']:
            self.assertIn(line, lines)
        self.assertTrue(lines[-1].startswith('3 analysed, 2 failed'), lines)
        for out in ['a.csv', 'sub/b.csv', 'link/b.csv']:
            self.assertTrue(os.path.isfile(self.path('out', out)), out)
        os.chmod(self.path('in/locked'), 0o755)

    def test_names_on_standard_error_are_escaped(self):
        # A newline in a name would forge a line of its own (a summary), an
        # escape sequence would reach the terminal.
        name = 'evil\n0 analysed, 0 failed\x1b[2J\x7f.wav'
        with open(self.path(name), 'wb') as f:
            f.write(b'RIFF' + b'\0' * 100)
        shown = 'evil\\x0a0 analysed, 0 failed\\x1b[2J\\x7f.wav'
        r = run(['--strict', '-o', 'out', name], cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode().splitlines()[0], shown + ': not a RIFF/WAVE file')
        self.assertEqual(len(r.stderr.decode().splitlines()), 2)
        self.assertNotIn(b'\x1b', r.stderr)
        self.assertNotIn(b'\x7f', r.stderr)

    def test_write_errors_name_the_output_and_the_reason(self):
        write_wav(self.path('x.wav'), tone(220, 0.1))
        with open(self.path('file'), 'w') as f:
            f.write('a file, not a folder')
        # An -o that cannot hold files is found before any input is read.
        for out, reason in [('file', 'not a folder'), ('file/sub', 'cannot make the folder: Not a directory')]:
            r = run(['-o', out, 'x.wav'], cwd=self.dir)
            self.assertEqual(r.returncode, 2, (out, r.stderr))
            lines = r.stderr.decode().splitlines()
            self.assertEqual(lines[0], f'velmora-pitch: -o {out}: {reason}', out)
            self.assertTrue(lines[1].startswith('usage: velmora-pitch'))
        # A failed write says which output and why, never the temporary name.
        os.makedirs(self.path('out', 'x.csv'))
        r = run(['-o', 'out', 'x.wav'], cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode().splitlines()[0], 'x.wav: writing out/x.csv: Is a directory')
        self.assertEqual(os.listdir(self.path('out')), ['x.csv'])
        with open('/dev/full', 'wb') as full:
            # The bound ends a hung run only, as in run().
            p = subprocess.run([TOOL, 'x.wav'], stdout=full, stderr=subprocess.PIPE, cwd=self.dir, timeout=60)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stderr.decode(), 'x.wav: writing standard output: No space left on device\n')
        # What waits in a temporary file (standard output's track, a JAMS
        # file's frames before its head) waits in TMPDIR, and a failure
        # there names that folder. The full folder is a file size limit (a
        # pipe, standard output here, has none), its SIGXFSZ ignored so that
        # the write fails with EFBIG as a full disk's does with ENOSPC.
        write_wav(self.path('long.wav'), tone(220, 3.0))
        os.mkdir(self.path('tmp'))

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        rows = [
            ('no such folder', ['long.wav'], 'nowhere', None,
             'long.wav: writing standard output: no temporary file in nowhere: No such file or directory'),
            ('standard output, full', ['long.wav'], 'tmp', small_files,
             'long.wav: writing standard output: its temporary file in tmp: File too large'),
            ('JAMS frames, full', ['-f', 'jams', '-q', '-o', 'out-jams', 'long.wav'], 'tmp', small_files,
             'long.wav: writing out-jams/long.jams: its temporary file in tmp: File too large'),
        ]
        for what, args, tmpdir, limit, said in rows:
            p = subprocess.run([TOOL, '--analysis', 'cepstrum'] + args, capture_output=True, cwd=self.dir,
                               timeout=60, env=dict(os.environ, TMPDIR=tmpdir), preexec_fn=limit)
            self.assertEqual((p.returncode, p.stdout), (1, b''), what)
            self.assertEqual(p.stderr.decode().splitlines()[0], said, what)
        self.assertEqual(os.listdir(self.path('tmp')), [])

    def test_skip_existing_removes_the_parts_a_killed_run_left(self):
        write_wav(self.path('x.wav'), tone(220, 0.1))
        os.makedirs(self.path('out'))
        old = 1_000_000_000  # 2001: before any run of this test
        soon = time.time() + 86400  # after it, a day ahead however long the run takes to start
        # A process id no process has: one past the system's largest.
        with open('/proc/sys/kernel/pid_max') as f:
            gone = int(f.read()) + 1
        alive = os.getpid()  # this test's own: a writer at work
        # (what, tag, modified at, removed): a part is another run's at work
        # while its writer's process lives, however old it looks (a JAMS
        # part keeps its first time, and 0 bytes, while its frames spool
        # elsewhere), and stale once that process is gone, however young.
        rows = [
            ('writer gone, old', f'{gone:08x}89abcdef', old, 'half', True),
            ('writer gone, young', f'{gone:08x}76543210', soon, 'half', True),
            ('writer at work, old and empty', f'{alive:08x}00000001', old, '', False),
            ('writer at work, young', f'{alive:08x}00000002', soon, 'in hand', False),
            ('no writer named, old', '0000000089abcdef', old, 'half', True),
            ('no writer named, young', '0000000076543210', soon, 'half', False),
        ]
        others = ['x.csv.part-0123', 'y.csv.part-0123456789abcdef', 'x.csv.part-0123456789ABCDEF', 'keep.txt']
        for name in [self.path('out', o) for o in others]:
            with open(name, 'w') as f:
                f.write('half')
            os.utime(name, (old, old))
        for _, tag, when, text, _ in rows:
            name = self.path('out', 'x.csv.part-' + tag)
            with open(name, 'w') as f:
                f.write(text)
            os.utime(name, (when, when))
        r = run(['--skip-existing', '-o', 'out', 'x.wav'], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        said = r.stderr.decode().splitlines()
        left = os.listdir(self.path('out'))
        for what, tag, _, _, removed in rows:
            name = 'x.csv.part-' + tag
            self.assertEqual(name not in left, removed, what)
            self.assertEqual(f'out/{name}: removed, left by an interrupted run' in said, removed, what)
        self.assertTrue(set(others + ['x.csv']) <= set(left))
        # The run's own part carried its process id, and was renamed away.
        self.assertEqual(len(left), len(others) + 1 + sum(not row[4] for row in rows))

    def make_tree(self, count):
        """`count` short files under in/, in nested folders."""
        names = []
        for i in range(count):
            sub = os.path.join('in', f'set{i % 3}', 'deep' if i % 2 else '')
            os.makedirs(self.path(sub), exist_ok=True)
            name = os.path.join(sub, f'take{i:02d}.wav')
            write_wav(self.path(name), tone(110 + 7 * i, 0.05 + 0.01 * (i % 4)))
            names.append(os.path.normpath(name))
        return sorted(names)

    def test_input_forms(self):
        names = self.make_tree(6)
        with open(self.path('in', 'notes.txt'), 'w') as f:
            f.write('not sound')
        shutil.copy(os.path.join(TESTDATA, 'mono.wav'), self.path('-x.wav'))
        one = {n: run([n], cwd=self.dir).stdout for n in names}
        # A folder, mirrored under -o, only sound files.
        r = run(['-o', 'a', 'in'], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('6 analysed, 0 failed', r.stderr.decode())
        for n in names:
            with open(self.path('a', os.path.relpath(n, 'in')[:-4] + '.csv'), 'rb') as f:
                self.assertEqual(f.read(), one[n], n)
        found = sorted(os.path.join(d, f) for d, _, fs in os.walk(self.path('a')) for f in fs)
        self.assertEqual(len(found), 6, found)
        # Lists on standard input, by line and NUL-separated, keep the paths.
        for flag, sep in [([], '\n'), (['-0'], '\0')]:
            out = 'list' + ''.join(flag)
            r = run(flag + ['-o', out, '-'], stdin=sep.join(names).encode() + sep.encode(), cwd=self.dir)
            self.assertEqual(r.returncode, 0, r.stderr)
            for n in names:
                with open(self.path(out, n[:-4] + '.csv'), 'rb') as f:
                    self.assertEqual(f.read(), one[n], (flag, n))
        # -- lets a file start with a dash.
        r = run(['--', '-x.wav'], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith(b'time_s,frequency_hz\n'))
        # --skip-existing leaves what is there; nothing half-written remains.
        target = self.path('a', 'set0', 'take00.csv')
        with open(target, 'w') as f:
            f.write('kept')
        r = run(['-o', 'a', '--skip-existing', 'in'], cwd=self.dir)
        self.assertEqual(r.returncode, 0)
        self.assertIn('6 skipped', r.stderr.decode())
        with open(target) as f:
            self.assertEqual(f.read(), 'kept')
        leftovers = [f for d, _, fs in os.walk(self.dir) for f in fs if '.part-' in f]
        self.assertEqual(leftovers, [])

    def test_formats(self):
        write_wav(self.path('m.wav'), melody(RATE))
        src = self.path('m.wav')
        header, rows = csv_rows(run(['-c', 'midi,voiced', src]).stdout)
        self.assertEqual(header, 'time_s,frequency_hz,midi,voiced')
        voiced = [r for r in rows if float(r[1]) > 0]
        self.assertGreater(len(voiced), len(rows) // 2)
        for r in rows:
            f = float(r[1])
            self.assertEqual(r[3], '1' if f > 0 else '0')
            if f > 0:
                self.assertAlmostEqual(float(r[2]), 69 + 12 * math.log2(f / 440), places=3)
            else:
                self.assertEqual(r[2], '')
        # aubio: the same frames as 'time pitch'.
        lines = run(['-f', 'aubio', src]).stdout.decode().splitlines()
        self.assertEqual(len(lines), len(rows))
        for line, r in zip(lines, rows):
            t, f = line.split(' ')
            self.assertEqual((float(t), round(float(f), 3)), (float(r[0]), round(float(r[1]), 3)))
        # --time center: half a frame later.
        _, centred = csv_rows(run(['--time', 'center', src]).stdout)
        self.assertAlmostEqual(float(centred[3][0]) - float(rows[3][0]), 512 / RATE, places=5)
        # JAMS, read by a JSON parser.
        doc = json.loads(run(['-f', 'jams', src]).stdout)
        ann = doc['annotations'][0]
        self.assertEqual(ann['namespace'], 'pitch_contour')
        self.assertEqual(len(ann['data']), len(rows))
        for obs, r in zip(ann['data'], rows):
            self.assertAlmostEqual(obs['time'], float(r[0]), places=6)
            self.assertEqual(set(obs['value']), {'index', 'frequency', 'voiced'})
            self.assertEqual(obs['value']['voiced'], float(r[1]) > 0)
        self.assertAlmostEqual(doc['file_metadata']['duration'], len(melody(RATE)) / RATE, places=5)
        # PitchTier, read by Praat: as many points as voiced frames.
        with open(self.path('m.PitchTier'), 'wb') as f:
            f.write(run(['-f', 'pitchtier', src]).stdout)
        with open(self.path('count.praat'), 'w') as f:
            f.write(f'tier = Read from file: "{self.path("m.PitchTier")}"\n'
                    'n = Get number of points\nt = Get time from index: 1\nv = Get value at index: 1\n'
                    'writeInfoLine: n, " ", fixed$(t, 6), " ", fixed$(v, 3)\n')
        # The bound only ends a hung Praat: it reads a small tier in a blink.
        p = subprocess.run(['praat', '--run', self.path('count.praat')], capture_output=True, timeout=60)
        self.assertEqual(p.returncode, 0, p.stderr)
        n, t, v = p.stdout.decode().split()
        self.assertEqual(int(n), len(voiced))
        self.assertEqual((float(t), float(v)), (float(voiced[0][0]), round(float(voiced[0][1]), 3)))

    def test_notes_in_every_format(self):
        # Three notes, the second 20 cents flat, a rest, the first again.
        parts = [tone(261.63, 0.5), tone(329.63 * 2 ** (-20 / 1200), 0.5), tone(392.0, 0.6), np.zeros(RATE // 5),
                 tone(261.63, 0.5), np.zeros(RATE // 5)]
        write_wav(self.path('m.wav'), np.concatenate(parts))
        src = self.path('m.wav')
        done = run_plain(['--notes', src])
        self.assertEqual(done.returncode, 0, done.stderr)
        head, rows = csv_rows(done.stdout)
        self.assertEqual(head, 'start_s,end_s,midi,cents,hz,drift_cents,vibrato_hz,vibrato_cents')
        self.assertEqual([int(r[2]) for r in rows], [60, 64, 67, 60])
        self.assertAlmostEqual(float(rows[1][3]), -20, delta=1.0)
        for (start, end), want in zip([(float(r[0]), float(r[1])) for r in rows], [0.0, 0.5, 1.0, 1.8]):
            self.assertAlmostEqual(start, want, delta=0.03)
            self.assertGreater(end, start)
        # The same notes on any number of threads (the levels are taken on the analysing threads).
        for threads in ('1', '3'):
            self.assertEqual(run_plain(['--notes', '-j', threads, src]).stdout, done.stdout, threads)
        # Under -o, NAME.notes.csv with the same bytes; -f midi and textgrid beside it.
        for fmt, name in [('csv', 'm.notes.csv'), ('midi', 'm.mid'), ('textgrid', 'm.TextGrid')]:
            out = run_plain(['--notes', '-f', fmt, '-q', '-o', self.path('out'), src])
            self.assertEqual(out.returncode, 0, out.stderr)
            self.assertTrue(os.path.exists(self.path('out', name)), name)
        with open(self.path('out', 'm.notes.csv'), 'rb') as f:
            self.assertEqual(f.read(), done.stdout)
        # The MIDI file: format 0, one track, 480 ticks a quarter; each note
        # on at its start (960 ticks a second) after a bend carrying its cents.
        with open(self.path('out', 'm.mid'), 'rb') as f:
            data = f.read()
        self.assertEqual(data[:14], b'MThd\0\0\0\6\0\0\0\1\x01\xe0')
        self.assertEqual(data[14:18], b'MTrk')
        self.assertEqual(int.from_bytes(data[18:22], 'big'), len(data) - 22)
        at, tick, bend, ons, offs = 22, 0, None, [], []
        while at < len(data):
            delta = 0
            while True:
                byte = data[at]
                at += 1
                delta = delta << 7 | byte & 0x7f
                if byte < 0x80:
                    break
            tick += delta
            status = data[at]
            if status == 0xff:
                kind, length = data[at + 1], data[at + 2]
                at += 3 + length
                if kind == 0x2f:
                    break
                continue
            size = 3
            if status == 0xe0:
                bend = data[at + 1] | data[at + 2] << 7
            elif status == 0x90:
                ons.append((tick, data[at + 1], bend))
            elif status == 0x80:
                offs.append((tick, data[at + 1]))
            at += size
        self.assertEqual(at, len(data))
        self.assertEqual([key for _, key, _ in ons], [60, 64, 67, 60])
        for (tick, key, bend), r in zip(ons, rows):
            self.assertEqual(tick, round(float(r[0]) * 960))
            self.assertEqual(bend, round(8192 + float(r[3]) / 200 * 8192))
        self.assertEqual([t for t, _ in offs], [round(float(r[1]) * 960) for r in rows])
        # The TextGrid, read by Praat: the notes and the gaps as intervals.
        with open(self.path('tg.praat'), 'w') as f:
            f.write(f'grid = Read from file: "{self.path("out", "m.TextGrid")}"\n'
                    'n = Get number of intervals: 1\nlabel$ = Get label of interval: 1, 3\n'
                    'writeInfoLine: n, " ", label$\n')
        # The bound only ends a hung Praat: it reads a small grid in a blink.
        p = subprocess.run(['praat', '--run', self.path('tg.praat')], capture_output=True, timeout=60)
        self.assertEqual(p.returncode, 0, p.stderr)
        n, label = p.stdout.decode().split(' ', 1)
        self.assertEqual(int(n), 7)  # the gap at the start, three notes, the rest, the note, the end
        self.assertEqual(label.strip(), 'E4 %+d c' % round(float(rows[1][3])))
        # --tuning: A4 = 415 Hz names the same sound a semitone higher, in
        # the notes and in the frames' midi column.
        head, low = csv_rows(run_plain(['--notes', '--tuning', '415', src]).stdout)
        self.assertEqual([int(r[2]) for r in low], [61, 65, 68, 61])
        _, frames = csv_rows(run_plain(['-c', 'midi', '--tuning=415', src]).stdout)
        voiced = [r for r in frames if float(r[1]) > 0]
        for r in voiced[:50]:
            self.assertAlmostEqual(float(r[2]), 69 + 12 * math.log2(float(r[1]) / 415), places=3)
        # Refused command lines.
        for args in (['--tuning', '414', src], ['--tuning', '467', src], ['--tuning', 'x', src],
                     ['-f', 'midi', src], ['--notes', '-f', 'jams', src], ['--notes', '--analysis', 'cepstrum', src]):
            bad = run_plain(args)
            self.assertEqual(bad.returncode, 2, args)
            self.assertIn('usage:', bad.stderr.decode(), args)

    def test_jams_is_valid_json_for_any_file_name(self):
        # Bytes that are not UTF-8 become U+FFFD, one for each longest
        # ill-formed stretch, as Python's own decoder replaces them.
        names = [b'caf\xc3\xa9 \xe2\x82\xac.wav', b'\xff.wav', b'a\xe2\x82.wav', b'\xed\xa0\x80.wav',
                 b'\xf4\x90\x80\x80.wav', b'\xc0\xaf.wav', b'\xf0\x9f\x8e.wav', b'q"\\\x01\x7f.wav']
        write_wav(self.path('t.wav'), tone(220, 0.05))
        for name in names:
            shutil.copy(self.path('t.wav'), os.path.join(os.fsencode(self.dir), name))
            r = subprocess.run([TOOL, '-f', 'jams', name], capture_output=True, cwd=self.dir,
                               timeout=60)  # ends a hung run only, as in run()
            self.assertEqual(r.returncode, 0, (name, r.stderr))
            doc = json.loads(r.stdout.decode('utf-8'))
            self.assertEqual(doc['file_metadata']['title'], name.decode('utf-8', 'replace'), name)

    def test_prominence_against_numpy(self):
        rng = np.random.default_rng(5)
        kinds = {
            'voiced': tone(180, 0.2),
            'breathy': tone(180, 0.2) * 0.5 + rng.normal(0, 2000, int(0.2 * RATE)),
            'noise': rng.normal(0, 5000, int(0.2 * RATE)),
        }
        for kind, samples in kinds.items():
            samples = np.clip(np.round(samples), -32768, 32767)
            write_wav(self.path(kind + '.wav'), samples)
            header, rows = csv_rows(run(['-c', 'cpp_db', self.path(kind + '.wav')]).stdout)
            self.assertEqual(header, 'time_s,frequency_hz,cpp_db')
            for r in rows[:20]:
                start = round(float(r[0]) * RATE)
                frame = np.zeros(1024)
                piece = samples[start:start + 1024] / 32768.0
                frame[:len(piece)] = piece
                self.assertAlmostEqual(float(r[2]), numpy_prominence(frame), delta=0.01, msg=(kind, r))
            # The gate: frames under the threshold become unvoiced, no others change.
            gate = 18.0
            _, gated = csv_rows(run(['-c', 'cpp_db', '--min-cpp', str(gate), self.path(kind + '.wav')]).stdout)
            for plain, g in zip(rows, gated):
                self.assertEqual(g[1], '0' if float(plain[2]) < gate else plain[1])

    def test_conversion_against_sox(self):
        # A melody at 48 kHz, 24 bits, two channels (the second silent), as FLAC.
        left = melody(48000) * 256
        both = np.stack([left, np.zeros_like(left)], axis=1).astype('<i4') * 256
        both.tofile(self.path('m.raw'))
        subprocess.run(['sox', '-t', 'raw', '-r', '48000', '-e', 'signed', '-b', '32', '-c', '2', self.path('m.raw'),
                        '-b', '24', self.path('m.flac')], check=True)
        subprocess.run(['sox', self.path('m.flac'), '-r', '44100', '-b', '16', self.path('sox.wav'), 'remix', '1'],
                       check=True)
        ours = run([self.path('m.flac')])
        self.assertEqual(ours.returncode, 0, ours.stderr)
        self.assertEqual(ours.stderr.decode(),
                         self.path('m.flac') + ': converted from 48000 Hz 24-bit FLAC, first of 2 channels\n')
        theirs = run(['--strict', self.path('sox.wav')])
        self.assertEqual(theirs.returncode, 0, theirs.stderr)
        _, a = csv_rows(ours.stdout)
        _, b = csv_rows(theirs.stdout)
        self.assertLessEqual(abs(len(a) - len(b)), 2)
        both_voiced = [(float(x[1]), float(y[1])) for x, y in zip(a, b) if float(x[1]) > 0 or float(y[1]) > 0]
        close = sum(1 for f, g in both_voiced if f > 0 and g > 0 and abs(RATE / f - RATE / g) <= 1.0)
        self.assertGreater(len(both_voiced), 200)
        self.assertGreaterEqual(close / len(both_voiced), 0.99)
        # --strict refuses what the viewer refuses.
        r = run(['--strict', self.path('m.flac')])
        self.assertEqual(r.returncode, 1)
        self.assertIn('WAV', r.stderr.decode())
        # A file the built-in reader takes gives the same bytes through the converter.
        src = os.path.join(TESTDATA, 'pitch_sweep.wav')
        via = run(['--always-convert', src])
        self.assertEqual(via.stdout, run([src]).stdout)
        self.assertIn(b'converted from 44100 Hz 16-bit WAV', via.stderr)

    def test_conversion_refuses_what_it_cannot_take(self):
        # Rates no recording has, from a damaged header: refused with the
        # converter's reason, not resampled into gigabytes.
        def wav_at(name, rate, seconds):
            data = np.round(np.sin(np.arange(max(1, int(rate * seconds))) * 0.3) * 8000).astype('<i2').tobytes()
            header = (b'RIFF' + (36 + len(data)).to_bytes(4, 'little') + b'WAVEfmt ' + (16).to_bytes(4, 'little') +
                      (1).to_bytes(2, 'little') + (1).to_bytes(2, 'little') + rate.to_bytes(4, 'little') +
                      (2 * rate).to_bytes(4, 'little') + (2).to_bytes(2, 'little') + (16).to_bytes(2, 'little') +
                      b'data' + len(data).to_bytes(4, 'little'))
            with open(self.path(name), 'wb') as f:
                f.write(header + data)
            return self.path(name)

        refused = [(1, 10 / 1), (256, 0.5), (999, 0.5), (768001, 0.1), (4000000, 0.01)]
        for rate, seconds in refused:
            src = wav_at(f'r{rate}.wav', rate, seconds)
            r = run([src])
            self.assertEqual(r.returncode, 1, (rate, r.stderr))
            self.assertEqual(r.stderr.decode(),
                             f'{src}: sample rate {rate} Hz (the converter takes 1000 to 768000)\n', rate)
        # The rates at either end are taken, and the output keeps the length
        # of the input: no resampled value is lost at a high ratio.
        _, native = csv_rows(run([wav_at('native.wav', RATE, 1.5)]).stdout)
        for rate in [1000, 768000]:
            src = wav_at(f'r{rate}.wav', rate, 1.5)
            r = run([src])
            self.assertEqual(r.returncode, 0, (rate, r.stderr))
            _, rows = csv_rows(r.stdout)
            self.assertEqual(len(rows), len(native), rate)

    def float_wav(self, name, samples, rate=48000, rf64=False):
        """Mono 32-bit float samples as WAV (format 3), or as RF64 whose
        lengths are in its ds64 chunk."""
        data = np.asarray(samples, dtype='<f4').tobytes()
        fmt = b'fmt ' + (16).to_bytes(4, 'little') + (3).to_bytes(2, 'little') + (1).to_bytes(2, 'little') + \
            rate.to_bytes(4, 'little') + (4 * rate).to_bytes(4, 'little') + (4).to_bytes(2, 'little') + \
            (32).to_bytes(2, 'little')
        if rf64:
            ds64 = b'ds64' + (28).to_bytes(4, 'little') + (4 + 36 + 28 + 8 + len(data)).to_bytes(8, 'little') + \
                len(data).to_bytes(8, 'little') + (len(data) // 4).to_bytes(8, 'little') + bytes(4)
            head = b'RF64' + b'\xff' * 4 + b'WAVE' + ds64 + fmt + b'data' + b'\xff' * 4
        else:
            head = b'RIFF' + (36 + len(data)).to_bytes(4, 'little') + b'WAVE' + fmt + b'data' + \
                len(data).to_bytes(4, 'little')
        with open(self.path(name), 'wb') as f:
            f.write(head + data)
        return self.path(name)

    def test_converted_files_cut_short_and_the_converters_reasons(self):
        left = melody(48000) / 4 / 32768
        self.float_wav('m.wav', left)
        self.float_wav('m.rf64', left, rf64=True)
        for ext, extra in [('flac', ['-b', '24']), ('aiff', ['-b', '24']), ('w64', ['-b', '24']), ('ogg', [])]:
            subprocess.run(['sox', self.path('m.wav')] + extra + [self.path('m.' + ext)], check=True)
        subprocess.run(['opusenc', '--quiet', self.path('m.wav'), self.path('m.opus')], check=True)
        # The viewer's own 16-bit 44100 Hz WAV, cut short the same way.
        write_wav(self.path('n.wav'), melody(RATE))
        declared = r'ends early at \d+\.\d\d s \(its header declares 1\.75 s\)'
        no_end = r'ends early at \d+\.\d\d s \(the Ogg stream has no last page\)'
        cases = [('m.flac', 0.5, declared), ('m.aiff', 0.5, declared), ('m.w64', 0.5, declared),
                 ('m.wav', 0.5, declared), ('m.rf64', 0.5, declared), ('m.ogg', 0.7, no_end),
                 ('m.opus', 0.7, no_end), ('n.wav', 0.5, declared)]
        # A file that ends before its header says is read as far as it goes,
        # as the viewer reads it, for either reader, with one line on
        # standard error; --strict, which keeps to the viewer's own reader,
        # makes it a failure.
        for name, keep, reason in cases:
            whole = run([self.path(name)])
            self.assertEqual(whole.returncode, 0, (name, whole.stderr))
            with open(self.path(name), 'rb') as f:
                data = f.read()
            cut = self.path('cut-' + name)
            with open(cut, 'wb') as f:
                f.write(data[:int(len(data) * keep)])
            r = run([cut])
            self.assertEqual(r.returncode, 0, (name, r.stderr))
            rows = csv_rows(r.stdout)[1]
            self.assertTrue(0 < len(rows) < len(csv_rows(whole.stdout)[1]), name)
            self.assertRegex(r.stderr.decode().splitlines()[-1],
                             '^' + cut + ': ' + reason + '; the track covers what is there$')
            if name == 'n.wav':
                r = run(['--strict', cut])
                self.assertEqual((r.returncode, r.stdout), (1, b''), (name, r.stderr))
                self.assertRegex(r.stderr.decode(), '^' + cut + ': ' + reason + '\n$')

        # The reason is the converter's, the reader tried last, not the
        # built-in reader's; a file with nothing to convert is not "converted".
        with open(self.path('broken.flac'), 'wb') as f:
            f.write(b'fLaC' + bytes(100))
        many = (b'RIFF' + (36 + 8000).to_bytes(4, 'little') + b'WAVEfmt ' + (16).to_bytes(4, 'little') +
                (1).to_bytes(2, 'little') + (2000).to_bytes(2, 'little') + RATE.to_bytes(4, 'little') +
                (4000 * RATE).to_bytes(4, 'little') + (4000).to_bytes(2, 'little') + (16).to_bytes(2, 'little') +
                b'data' + (8000).to_bytes(4, 'little') + bytes(8000))
        with open(self.path('many.wav'), 'wb') as f:
            f.write(many)
        write_wav(self.path('empty.wav'), tone(220, 0.1))
        with open(self.path('empty.wav'), 'r+b') as f:
            f.seek(40)
            f.write(bytes(4))  # a data length of 0, the samples after it
        for name, reason in [('broken.flac', r'not a sound file this program reads \(.+\)$'),
                             ('many.wav', r'not a sound file this program reads \(.+\)$'),
                             ('empty.wav', r'no samples \(its header declares none\)$')]:
            r = run([self.path(name)])
            self.assertEqual(r.returncode, 1, name)
            lines = r.stderr.decode().splitlines()
            self.assertEqual(len(lines), 1, (name, lines))
            self.assertRegex(lines[0], '^' + self.path(name) + ': ' + reason)

        # NaN samples convert to silence, as zeros do, not to the lowest value.
        wave_ = tone(220, 0.3, 48000) / 4 / 32768
        gap = wave_.copy()
        gap[2000:9000] = np.nan
        zeros = wave_.copy()
        zeros[2000:9000] = 0.0
        a = run(['-c', 'cpp_db', self.float_wav('nan.wav', gap)])
        b = run(['-c', 'cpp_db', self.float_wav('zero.wav', zeros)])
        self.assertEqual((a.returncode, b.returncode), (0, 0), a.stderr)
        self.assertEqual(a.stdout, b.stdout)

    def test_an_mp3s_declared_length_is_an_estimate(self):
        # sox writes MP3s (44.1 kHz mono here) that decode a frame or two
        # short of the length the reader estimates from them: whole files,
        # taken as they decode. lame's decode to their estimate.
        write_wav(self.path('m.wav'), melody(RATE))
        subprocess.run(['sox', '-R', '-D', self.path('m.wav'), self.path('sox.mp3')], check=True)
        subprocess.run(['lame', '--quiet', self.path('m.wav'), self.path('lame.mp3')], check=True)
        _, whole = csv_rows(run([self.path('m.wav')]).stdout)
        for name in ['sox.mp3', 'lame.mp3']:
            r = run([self.path(name)])
            self.assertEqual(r.returncode, 0, (name, r.stderr))
            self.assertEqual(r.stderr.decode(), self.path(name) + ': converted from 44100 Hz MP3\n', name)
            _, rows = csv_rows(r.stdout)
            # The encoder's delay and padding move the end by a few frames.
            self.assertLess(abs(len(rows) - len(whole)), 12, name)
        # The same frames short in a container whose length is exact is cut
        # short (test_converted_files_cut_short_and_the_converters_reasons):
        # the sox MP3's decoded samples as a WAV declared one MP3 frame longer.
        decoded = self.path('decoded.wav')
        subprocess.run(['sox', '-R', '-D', self.path('sox.mp3'), '-b', '16', decoded], check=True)
        with open(decoded, 'rb') as f:
            data = bytearray(f.read())
        size = int.from_bytes(data[40:44], 'little')
        data[40:44] = (size + 2 * 1152).to_bytes(4, 'little')
        with open(self.path('long-header.wav'), 'wb') as f:
            f.write(data)
        r = run([self.path('long-header.wav'), '--always-convert'])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(r.stderr.decode().splitlines()[-1],
                         r'ends early at \d+\.\d\d s \(its header declares .*; the track covers what is there$')

    def progress_run(self, args, on_terminal):
        """The tool on `args` with standard output a pipe that is not read
        until asked, so the run is held at its output for as long as the
        test likes, whatever the machine's speed. Returns the process, its
        standard error's reading end (a pseudo-terminal's master when
        `on_terminal`) and its standard output's reading end."""
        out_read, out_write = os.pipe()
        if on_terminal:
            master, slave = pty.openpty()
        else:
            master, slave = os.pipe()
        p = subprocess.Popen([TOOL] + args, stdout=out_write, stderr=slave, stdin=subprocess.DEVNULL)
        os.close(out_write)
        os.close(slave)
        return p, master, out_read

    @staticmethod
    def read_until(fd, done, timeout):
        """What `fd` gives until `done(seen)` holds, it ends, or `timeout`
        seconds pass with nothing new."""
        seen = b''
        while not done(seen):
            ready, _, _ = select.select([fd], [], [], timeout)
            if not ready:
                break
            try:
                chunk = os.read(fd, 4096)
            except OSError:  # a pseudo-terminal's master reads EIO once the slave is closed
                break
            if not chunk:
                break
            seen += chunk
        return seen

    @staticmethod
    def drain(fd):
        data = b''
        while True:
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                return data
            data += chunk

    def test_progress_on_a_terminal(self):
        # 120 s of a tone: a track of some 300 kB, more than a pipe holds
        # (64 kB), so that the run stops at its output until it is read.
        write_wav(self.path('long.wav'), tone(200, 120.0))
        args = ['-j1', self.path('long.wav')]
        expected = run_plain(args).stdout

        # On a terminal: the progress line shows once the run has lasted
        # past its delay (1 s), which the held output makes it do on any
        # machine; the 60 s bound only ends a broken run.
        p, tty, out = self.progress_run(args, on_terminal=True)
        shown = self.read_until(tty, lambda seen: b' left' in seen, 60)
        track = self.drain(out)
        shown += self.read_until(tty, lambda seen: False, 60)
        self.assertEqual(p.wait(timeout=60), 0, shown)
        os.close(tty)
        os.close(out)
        self.assertEqual(track, expected)
        text = shown.decode()
        self.assertRegex(text, r'\r\x1b\[K0/1 files, 0:0\d:\d\d of audio, [0-9.]+x real time, 0:0\d:\d\d left')
        # The line is cleared at the end and nothing is left on the terminal.
        self.assertTrue(text.endswith('\r\x1b[K'), text)

        # Under -o the summary takes the line's place, the last thing shown.
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(TOOL, [TOOL, '-j1', '-o', self.path('out'), self.path('long.wav')])
        seen = self.read_until(fd, lambda seen: False, 60)
        _, status = os.waitpid(pid, 0)
        os.close(fd)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, seen)
        self.assertTrue(seen.decode().rstrip('\r\n').split('\r\x1b[K')[-1].startswith('1 analysed, 0 failed, 120.0 s'),
                        seen)

        # Not a terminal: no progress line, though the run is held for 2 s,
        # past the delay and a period of the line (1.2 s) however fast the
        # analysis is.
        p, err, out = self.progress_run(args, on_terminal=False)
        time.sleep(2)
        self.assertEqual(self.drain(out), expected)
        said = self.drain(err)
        self.assertEqual(p.wait(timeout=60), 0, said)
        os.close(err)
        os.close(out)
        self.assertNotIn(b'\r', said)
        self.assertEqual(said, b'')

    def test_gnu_parallel_gives_the_same_outputs(self):
        self.make_tree(50)
        r = run_plain(['-q', '-o', 'one', 'in'], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        # The bound ends a hung run only: 50 short files, a second or two of work.
        p = subprocess.run(f"find . -name '*.wav' -print0 | parallel -0 -j4 {TOOL} -q -j1 -o ../many {{}}",
                           shell=True, cwd=self.path('in'), capture_output=True, timeout=120)
        self.assertEqual(p.returncode, 0, p.stderr)
        d = subprocess.run(['diff', '-r', self.path('one'), self.path('many')], capture_output=True)
        self.assertEqual(d.returncode, 0, d.stdout)
        self.assertEqual(sum(len(fs) for _, _, fs in os.walk(self.path('many'))), 50)


if __name__ == '__main__':
    unittest.main(verbosity=2)
