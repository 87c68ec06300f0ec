#!/usr/bin/python3
"""The plugin library through a real host: vamp-simple-host lists both
plugins and their outputs, and its output on every fixture velmora-pitch
analyses (and on two longer stereo files made here with sox, one of them
converted) holds velmora-pitch's frames and values, for both methods. A
file that ends in a frame or more of exact zeros (the sweep) may end in
frames placed otherwise over that silence: the host pads its last block
with zeros and does not say where the sound ends (vamp/plugin.h).

vamp-simple-host prints a value with six significant digits, so the
frequency is compared as `%.6g` of velmora-pitch's exact value; the CPP and
the confidence, which velmora-pitch's CSV rounds to 3 and 4 decimals, to
within those decimals. Times are compared in seconds to velmora-pitch's six
decimals, and on 44100 Hz files also as sample frames (the host's -s),
which must be a frame's first sample exactly.

Under the asan preset the plugin library links the sanitizer runtimes,
which the host (not built with them) is made to load first.

Usage: vamp_host_test.py PATH/TO/velmora.so PATH/TO/velmora-pitch TESTDATA
Needs vamp-simple-host (vamp-examples) and sox (scripts/deps.sh test)."""
import glob
import os
import subprocess
import sys
import tempfile
import unittest

PLUGIN = os.path.abspath(sys.argv.pop(1))
TOOL = os.path.abspath(sys.argv.pop(1))
TESTDATA = os.path.abspath(sys.argv.pop(1))
HOST = 'vamp-simple-host'
ENV = dict(os.environ, VAMP_PATH=os.path.dirname(PLUGIN))


def sanitizer_runtimes(library):
    """The sanitizer runtimes a library of the asan preset links: a host
    that is not built with them must load them first."""
    r = subprocess.run(['ldd', library], capture_output=True, text=True, check=True)
    return [line.split('=>')[1].split('(')[0].strip() for line in r.stdout.splitlines()
            if '=>' in line and ('libasan' in line or 'libubsan' in line)]


if sanitizer_runtimes(PLUGIN):
    ENV['LD_PRELOAD'] = ' '.join(sanitizer_runtimes(PLUGIN))
    # The host's own allocations are not ours to judge.
    ENV['ASAN_OPTIONS'] = 'detect_leaks=0'
RATE = 44100
HOP = 256


def host(args):
    r = subprocess.run([HOST] + args, env=ENV, capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        raise AssertionError(f'{HOST} {args}: {r.returncode}\n{r.stderr}')
    return r.stdout


def host_points(method, output, path, samples=False):
    """(time, value text) per feature, time in seconds or sample frames."""
    points = []
    for line in host((['-s'] if samples else []) + [f'velmora:{method}:{output}', path]).splitlines():
        if ':' not in line:
            continue
        stamp, value = line.split(':', 1)
        points.append((int(stamp) if samples else float(stamp), value.strip()))
    return points


def tool_rows(method, path):
    """velmora-pitch's CSV rows as (time, hz, cpp, confidence or None)."""
    columns = 'cpp_db,confidence' if method == 'accurate' else 'cpp_db'
    r = subprocess.run([TOOL, '-q', '-j1', '--analysis', method, '-c', columns, path], capture_output=True,
                       text=True, timeout=60)
    if r.returncode != 0:
        return None
    rows = []
    for line in r.stdout.splitlines()[1:]:
        cells = line.split(',')
        rows.append((float(cells[0]), float(cells[1]), float(cells[2]),
                     float(cells[3]) if method == 'accurate' else None))
    return rows


class Listing(unittest.TestCase):
    def test_lists_both_plugins_and_their_outputs(self):
        listing = host(['-l'])
        self.assertIn(PLUGIN, listing)
        self.assertIn('Velmora pitch: cepstrum, "cepstrum"', listing)
        self.assertIn('Velmora pitch: accurate, "accurate"', listing)
        outputs = set(host(['--list-outputs']).split())
        self.assertLessEqual({'vamp:velmora:cepstrum:frequency', 'vamp:velmora:cepstrum:cpp',
                              'vamp:velmora:accurate:frequency', 'vamp:velmora:accurate:cpp',
                              'vamp:velmora:accurate:confidence'}, outputs)
        self.assertNotIn('vamp:velmora:cepstrum:confidence', outputs)
        # The description files installed beside the library name the same.
        folder = os.path.dirname(os.path.abspath(__file__))
        with open(os.path.join(folder, 'velmora.n3')) as f:
            n3 = f.read()
        with open(os.path.join(folder, 'velmora.cat')) as f:
            cat = f.read().split()
        plugins = set(host(['--list-ids']).split())
        self.assertEqual(set(c.rsplit('::', 1)[0] for c in cat), plugins)
        for output in outputs:
            if output.startswith('vamp:velmora:'):
                _, _, plugin, name = output.split(':')
                self.assertIn(f'plugbase:{plugin}_output_{name} a', n3)


class SameAsTool(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        d = cls.scratch.name
        # Longer than any fixture, two different channels (only the first
        # counts), one at the tool's own form and one it converts; neither
        # ends in exact zeros (the host's padding would hide those).
        sweep = ['synth', '3', 'sawtooth', '110-440', 'sine', '300', 'vol', '0.5', 'dither', '-s']
        subprocess.run(['sox', '-n', '-r', '44100', '-b', '16', '-c', '2', f'{d}/stereo16.wav'] + sweep, check=True)
        subprocess.run(['sox', '-n', '-r', '48000', '-b', '24', '-c', '2', f'{d}/stereo48k24.wav'] + sweep,
                       check=True)
        cls.files = sorted(glob.glob(os.path.join(TESTDATA, '*.wav'))) + [f'{d}/stereo16.wav', f'{d}/stereo48k24.wav']

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def check(self, method, path):
        """Frames compared; a file that ends in a frame or more of exact
        zeros may end in frames placed otherwise, all over that silence."""
        rows = tool_rows(method, path)
        if rows is None:
            return 0, False  # velmora-pitch refuses it too (the tool's own tests say why)
        cpp = host_points(method, 'cpp', path)
        same = 0
        while same < min(len(cpp), len(rows)) and abs(cpp[same][0] - rows[same][0]) <= 5.1e-7:
            same += 1
        silent_tail = same < max(len(cpp), len(rows))
        if silent_tail:
            self.assertTrue(all(float(text) == 0 for _, text in cpp[same:]), cpp[same:])
            self.assertTrue(all(row[1] == 0 and row[2] == 0 for row in rows[same:]), rows[same:])
        for (t, text), row in zip(cpp, rows[:same]):
            self.assertAlmostEqual(float(text), row[2], delta=5e-4 + 5e-6 * abs(row[2]))
        voiced = [r for r in rows if r[1] > 0]
        freq = host_points(method, 'frequency', path)
        self.assertEqual(len(freq), len(voiced))
        for (t, text), row in zip(freq, voiced):
            self.assertAlmostEqual(t, row[0], delta=5.1e-7)
            self.assertEqual(text, '%.6g' % row[1])
        if method == 'accurate':
            confidence = host_points(method, 'confidence', path)
            self.assertEqual(len(confidence), len(cpp))
            for (t, text), row in zip(confidence, rows[:same]):
                self.assertAlmostEqual(t, row[0], delta=5.1e-7)
                self.assertAlmostEqual(float(text), row[3], delta=5e-5 + 5e-6)
        return same, silent_tail

    def test_every_fixture_both_methods(self):
        compared, tails = 0, set()
        for path in self.files:
            for method in ('cepstrum', 'accurate'):
                with self.subTest(file=os.path.basename(path), method=method):
                    same, silent_tail = self.check(method, path)
                    compared += same
                    if silent_tail:
                        tails.add(os.path.basename(path))
        self.assertGreater(compared, 2000)  # the files held frames, not only refusals
        # Only the sweep ends in silence (2205 zeros); every other file's
        # frames are velmora-pitch's to the last.
        self.assertEqual(tails, {'pitch_sweep.wav'})

    def test_sample_frames_at_44100(self):
        # The host's -s count of frames: each a frame's first sample, a hop
        # apart while frames are whole, and the same as the tool's times.
        path = os.path.join(TESTDATA, 'pitch_sweep.wav')
        frames = [s for s, _ in host_points('cepstrum', 'cpp', path, samples=True)]
        rows = tool_rows('cepstrum', path)
        self.assertEqual(frames[:4], [0, HOP, 2 * HOP, 3 * HOP])
        for s, row in zip(frames[:90], rows[:90]):
            self.assertAlmostEqual(s / RATE, row[0], delta=5.1e-7)


if __name__ == '__main__':
    unittest.main()
