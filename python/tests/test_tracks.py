"""velmora.pitch against velmora-pitch: for each input and method the same
frames and bits (held equal byte for byte through the tool's CSV writer),
whether the sound comes as a file or as an array of any layout; the arrays
themselves carry those bits; the writers are the tool's."""
import json
import os
import subprocess
import sys
import threading

import numpy as np
import pytest

import velmora
from conftest import COLUMNS, TESTDATA, int16, melody, run_tool, tone, wav_bytes, write_wav

METHODS = list(velmora.METHODS)


def test_methods_come_from_the_table():
    # The tool's --analysis words, in its table's order; each one a track.
    assert METHODS == ['cepstrum', 'accurate']
    with pytest.raises(ValueError, match="method is 'cepstrum' or 'accurate' \\(got 'yin'\\)"):
        velmora.pitch(np.zeros(100, np.int16), sr=44100, method='yin')


def _sounds():
    """name -> (samples, rate): each analysed as a file and as an array."""
    m44 = melody()
    m48 = melody(48000)
    stereo = np.stack([m44, np.random.default_rng(3).normal(0, 0.1, len(m44))], axis=1)
    three = np.stack([m44, -m44, 0 * m44], axis=1)
    return {
        'mono 44100 int16': (int16(m44), 44100),  # the built-in reader's one form
        'stereo 44100 int16': (int16(stereo), 44100),
        'three channels int16': (int16(three), 44100),  # converted: the first channel
        'mono 48000 int16': (int16(m48), 48000),  # resampled
        'mono 44100 float32': (m44.astype(np.float32), 44100),  # rounded to 16 bits
        'stereo 22050 float32': (np.stack([melody(22050)] * 2, axis=1).astype(np.float32), 22050),
        'loud float32': ((3 * m44).astype(np.float32), 44100),  # clipped
    }


SOUNDS = _sounds()


@pytest.fixture(scope='module')
def sound_files(tmp_path_factory):
    folder = tmp_path_factory.mktemp('sounds')
    return {name: write_wav(str(folder / f'{i}.wav'), samples, rate)
            for i, (name, (samples, rate)) in enumerate(SOUNDS.items())}


def tool_csv(path, method, *more):
    status, out, err = run_tool(path, '--analysis', method, '-c', COLUMNS, *more)
    assert status == 0, err
    return out


def module_csv(tmp_path, source, **kwargs):
    target = tmp_path / 'track.csv'
    velmora.pitch(source, **kwargs).to_csv(target)
    return target.read_bytes()


@pytest.mark.parametrize('method', METHODS)
@pytest.mark.parametrize('name', list(SOUNDS))
def test_file_and_array_give_the_tools_bytes(tmp_path, sound_files, name, method):
    samples, rate = SOUNDS[name]
    expected = tool_csv(sound_files[name], method)
    assert module_csv(tmp_path, sound_files[name], method=method) == expected
    assert module_csv(tmp_path, samples, sr=rate, method=method) == expected


@pytest.mark.parametrize('method', METHODS)
@pytest.mark.parametrize('name', ['list.wav', 'bits24.wav', 'bits8.wav', 'pitch_sweep.wav'])
def test_fixture_files_give_the_tools_bytes(tmp_path, name, method):
    # Odd chunk layouts, other depths: the built-in reader and the converter.
    path = os.path.join(TESTDATA, name)
    assert module_csv(tmp_path, path, method=method) == tool_csv(path, method)


@pytest.mark.parametrize('tuning', ['415', '442.5'])
def test_the_midi_column_under_a_reference(tmp_path, sound_files, tuning):
    path = sound_files['stereo 44100 int16']
    expected = tool_csv(path, 'accurate', '--tuning', tuning)
    assert module_csv(tmp_path, path, tuning=float(tuning)) == expected
    with pytest.raises(ValueError):
        velmora.pitch(path, tuning=400)


@pytest.mark.parametrize('method', METHODS)
def test_frame_centres(tmp_path, sound_files, method):
    path = sound_files['stereo 44100 int16']
    expected = tool_csv(path, method, '--time', 'center')
    assert module_csv(tmp_path, path, method=method, time='center') == expected
    start = velmora.pitch(path, method=method)
    center = velmora.pitch(path, method=method, time='center')
    assert np.allclose(center.time - start.time, 512 / 44100, rtol=0, atol=1e-12)


@pytest.mark.parametrize('method', METHODS)
def test_arrays_hold_the_bits(sound_files, method):
    # The tool's CSV rebuilt from the arrays alone, with its printf formats.
    path = sound_files['mono 48000 int16']
    status, expected, err = run_tool(path, '--analysis', method, '-c', 'cpp_db,voiced,confidence')
    assert status == 0, err
    track = velmora.pitch(path, method=method)
    lines = ['time_s,frequency_hz,cpp_db,voiced,confidence']
    for t, f, v, c, p in zip(track.time, track.frequency, track.voiced, track.confidence, track.cpp_db):
        assert v == (not np.isnan(f))
        confidence = '' if np.isnan(c) else '%.4f' % c
        lines.append('%.6f,%.9g,%.3f,%d,%s' % (t, f if v else 0.0, p, v, confidence))
    assert '\n'.join(lines) + '\n' == expected.decode()
    assert track.method == method
    assert np.isnan(track.confidence).all() == (method == 'cepstrum')
    assert track.voiced.dtype == bool and track.frequency.dtype == np.float64
    with pytest.raises(ValueError):
        track.frequency[0] = 1.0  # read-only: the writers write the track as analysed


def _layouts(samples):
    """The same samples laid out in memory every way numpy allows."""
    spaced = np.zeros((2 * len(samples),) + samples.shape[1:], samples.dtype)[::2]
    spaced[...] = samples
    backwards = samples[::-1].copy()[::-1]
    yield 'spaced', spaced
    yield 'backwards', backwards
    yield 'other byte order', samples.astype(samples.dtype.newbyteorder('>'))
    unaligned = np.frombuffer(b'\0' + samples.tobytes(), samples.dtype.newbyteorder('<'), offset=1)
    yield 'unaligned', unaligned.reshape(samples.shape)
    if samples.dtype.kind == 'f':
        yield 'list', samples.tolist()  # floats; a list of ints is no 16-bit sound
    if samples.ndim == 2:
        yield 'fortran order', np.asfortranarray(samples)
        yield 'channels spaced', np.repeat(samples, 2, axis=1)[:, ::2]
    else:
        yield 'one column', samples[:, None]


@pytest.mark.parametrize('method', METHODS)
@pytest.mark.parametrize('name', ['mono 44100 int16', 'stereo 44100 int16', 'stereo 22050 float32'])
def test_every_layout_gives_the_same_track(tmp_path, name, method):
    samples, rate = SOUNDS[name]
    expected = module_csv(tmp_path, samples, sr=rate, method=method)
    for layout, laid in _layouts(samples):
        got = module_csv(tmp_path, laid, sr=rate, method=method)
        assert got == expected, layout


def test_first_of_many_channels_is_the_mono_track(tmp_path):
    # 2000 channels are converted; the first is what is analysed.
    samples, rate = SOUNDS['mono 44100 int16']
    many = np.zeros((len(samples), 2000), np.int16)
    many[:, 0] = samples
    many[:, 1:] = 1000
    for method in METHODS:
        assert module_csv(tmp_path, many, sr=rate, method=method) == module_csv(tmp_path, samples, sr=rate,
                                                                                 method=method)


def test_half_precision_is_its_float32_values(tmp_path):
    samples, rate = SOUNDS['mono 44100 float32']
    half = samples.astype(np.float16)
    assert module_csv(tmp_path, half, sr=rate) == module_csv(tmp_path, half.astype(np.float32), sr=rate)


@pytest.mark.parametrize('method', METHODS)
def test_any_thread_count_gives_the_same_track(tmp_path, sound_files, method):
    path = sound_files['stereo 44100 int16']
    tracks = {module_csv(tmp_path, path, method=method, threads=n) for n in (1, 3, 16)}
    assert len(tracks) == 1


@pytest.mark.parametrize('method', METHODS)
def test_writers_are_the_tools(tmp_path, sound_files, method):
    path = sound_files['mono 48000 int16']
    track = velmora.pitch(path, method=method, time='center')
    for write, form in [(track.to_pitchtier, 'pitchtier'), (track.to_jams, 'jams')]:
        status, expected, err = run_tool(path, '--analysis', method, '-f', form, '--time', 'center')
        assert status == 0, err
        target = tmp_path / f'out.{form}'
        write(target)
        assert target.read_bytes() == expected, form
    jams = json.loads((tmp_path / 'out.jams').read_text())
    data = jams['annotations'][0]['data']
    assert len(data) == len(track)
    assert [d['value']['voiced'] for d in data] == track.voiced.tolist()
    tier = (tmp_path / 'out.pitchtier').read_text()
    assert f'points: size = {int(track.voiced.sum())} ' in tier


def test_the_gil_is_released_while_analysing():
    # Seen without a clock. The analysing thread's profile hook marks the
    # native call begun, and this thread then writes a tone an octave up over
    # the samples, which the analysis reads where they lie. Were the GIL held
    # through the call, this thread could not run until it had returned, and
    # no track could hold the new tone; released, the frames read after the
    # write do. A call that ends before this thread gets to write (a loaded
    # machine) is made again over fresh samples: only a held GIL, or a
    # thread starved through every one of the calls, uses them all up.
    low, high = int16(tone(196.0, 12.0)), int16(tone(392.0, 12.0))

    def has_high(track):
        return bool(np.any(np.abs(track.frequency - 392.0) < 12.0))

    assert not has_high(velmora.pitch(low, sr=44100, method='cepstrum', threads=1))
    assert has_high(velmora.pitch(high, sr=44100, method='cepstrum', threads=1))
    native = velmora._velmora.analyse
    calls = 100
    pending, current, seen = [None], [None], []

    def hook(frame, event, arg):
        # Nothing after the mark: the call follows at once, with no point
        # where this thread could let another in before the GIL is released.
        if event == 'c_call' and arg is native:
            current[0] = pending[0]

    def analyse():
        sys.setprofile(hook)
        try:
            for n in range(calls):
                pending[0] = (n, low.copy())
                track = velmora.pitch(pending[0][1], sr=44100, method='cepstrum', threads=1)
                current[0] = None
                if has_high(track):
                    seen.append(n)
                    return
        finally:
            sys.setprofile(None)

    worker = threading.Thread(target=analyse)
    worker.start()
    written = -1
    while worker.is_alive():
        call = current[0]
        if call is not None and call[0] != written:
            call[1][:] = high
            written = call[0]
    worker.join()
    assert seen, f'in none of {calls} calls did this thread run while the analysis did'


def test_default_threads_follow_the_cpu_mask():
    # velmora-pitch's own default: the processors the process may use.
    script = '''
import os, velmora, velmora._velmora as native
os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[0]})
print(native.default_threads())
'''
    # The bound only ends a hung run: an import and a call, under a second anywhere.
    done = subprocess.run([sys.executable, '-c', script], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == '1'


def test_a_signal_interrupts_a_long_call(tmp_path):
    # A sparse 4 GiB mono file: 8.4 million frames, minutes of work on any
    # machine, so the call is still running when the signal comes 0.3 s in.
    # The bound on the wait after it is generous (10 s, against the 0.5 s
    # the module promises): the run stops at its next window, a few
    # milliseconds of work, and looks for signals every 20 ms, so only a call
    # that does not look for signals could take that long, and a slow
    # machine only makes the call longer, never the wait.
    path = tmp_path / 'long.wav'
    data_bytes = 0xFFFFFFFF - 36 - 1
    with open(path, 'wb') as f:
        f.write(wav_bytes(b'', data_length=data_bytes))
        f.truncate(44 + data_bytes)
    script = f'''
import os, signal, threading, time, velmora
# Ctrl-C as an interactive interpreter takes it, whatever the test was
# started by: a shell's background job hands its children SIGINT ignored,
# and Python then installs no handler of its own.
signal.signal(signal.SIGINT, signal.default_int_handler)
sent = []
def interrupt():
    sent.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)
threading.Timer(0.3, interrupt).start()
try:
    velmora.pitch({str(path)!r}, method='cepstrum', threads=1)
    print('returned')
except KeyboardInterrupt:
    print('interrupted', time.monotonic() - sent[0])
# What the call held is given back: another call runs as before.
print(len(velmora.pitch(__import__('numpy').zeros(44100, dtype='int16'), sr=44100).frequency))
'''
    done = subprocess.run([sys.executable, '-c', script], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    words = done.stdout.split()
    assert words[0] == 'interrupted', done.stdout
    assert float(words[1]) < 10.0, done.stdout
    assert int(words[2]) > 0, done.stdout
