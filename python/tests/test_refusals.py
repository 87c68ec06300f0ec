"""Hostile inputs, as files and as arrays: every file gets velmora-pitch's
own verdict (the same track, or the same reason as a Python exception of the
expected class), every array a reason, and nothing crashes."""
import errno
import os
import subprocess
import sys

import numpy as np
import pytest

import velmora
from conftest import RATE, int16, melody, run_tool, tool_reason, wav_bytes, write_wav

SOUND = int16(melody(seconds_per_note=0.05))
NAN_SOUND = melody(seconds_per_note=0.05).astype(np.float32)
NAN_SOUND[100:3000] = np.nan
NAN_SOUND[5000:5100] = np.inf


def _bytes_file(content):
    return lambda path: open(path, 'wb').write(content)


def _fifo(path):
    os.mkfifo(path)


def _flac(keep=None):
    """A 24-bit 48 kHz FLAC of the sound (sox makes it), cut to `keep` bytes."""

    def make(path):
        source = path + '.source.wav'
        write_wav(source, int16(melody(48000, seconds_per_note=0.1)), rate=48000)
        subprocess.run(['sox', source, '-b', '24', '-t', 'flac', path], check=True)
        if keep is not None:
            with open(path, 'r+b') as f:
                f.truncate(keep)

    return make


# name -> (makes the file at the path, the exception class when refused)
FILES = {
    'missing': (lambda path: None, FileNotFoundError),
    'folder': (os.mkdir, IsADirectoryError),
    'fifo': (_fifo, OSError),
    'empty': (_bytes_file(b''), ValueError),
    'text': (_bytes_file(b'time_s,frequency_hz\n' * 10), ValueError),
    'header only': (_bytes_file(wav_bytes(b'')), ValueError),
    'truncated header': (_bytes_file(wav_bytes(SOUND.tobytes())[:30]), ValueError),
    'truncated samples': (_bytes_file(wav_bytes(SOUND.tobytes(), data_length=len(SOUND) * 8)), None),
    'cut mid-sample': (_bytes_file(wav_bytes(SOUND.tobytes())[:-1]), None),
    'claims 4 GiB': (_bytes_file(wav_bytes(SOUND.tobytes(), data_length=0xFFFFFFF0)), None),
    'odd chunk after': (_bytes_file(wav_bytes(SOUND.tobytes(), extra=b'LIST\x03\0\0\0data')), None),
    '2000 channels': (_bytes_file(wav_bytes(SOUND.tobytes()[:8000], channels=2000)), ValueError),
    '0 Hz': (_bytes_file(wav_bytes(SOUND.tobytes(), rate=0)), ValueError),
    '1 Hz': (_bytes_file(wav_bytes(SOUND.tobytes(), rate=1)), ValueError),
    '800 kHz': (_bytes_file(wav_bytes(SOUND.tobytes(), rate=800000)), ValueError),
    '8-bit': (_bytes_file(wav_bytes((SOUND >> 8).astype(np.int8).tobytes(), bits=8)), None),
    'float with NaN': (lambda path: write_wav(path, NAN_SOUND), None),
    'truncated float': (_bytes_file(wav_bytes(NAN_SOUND.tobytes()[:-6], bits=32, tag=3)), None),
    'not PCM': (_bytes_file(wav_bytes(SOUND.tobytes(), tag=0x55)), ValueError),
    'FLAC': (_flac(), None),
    'truncated FLAC': (_flac(keep=20000), ValueError),
    'FLAC header only': (_flac(keep=100), ValueError),
}


@pytest.mark.parametrize('method', ['cepstrum', 'accurate'])
@pytest.mark.parametrize('name', list(FILES))
def test_files_get_the_tools_verdict(tmp_path, name, method):
    make, refusal = FILES[name]
    path = str(tmp_path / 'in.wav')
    make(path)
    if name == 'folder':
        # velmora-pitch walks a folder for sound files; the module takes one file.
        with pytest.raises(IsADirectoryError, match='not a regular file'):
            velmora.pitch(path, method=method)
        return
    status, out, err = run_tool(path, '--analysis', method, '-c', 'midi,cpp_db,voiced,confidence')
    if status == 0:
        target = tmp_path / 'track.csv'
        velmora.pitch(path, method=method).to_csv(target)
        assert target.read_bytes() == out
        return
    assert status == 1, err
    reason = tool_reason(path, err)
    with pytest.raises(Exception) as raised:
        velmora.pitch(path, method=method)
    assert type(raised.value) is refusal or (refusal is OSError and type(raised.value) is OSError), raised.value
    if isinstance(raised.value, OSError):
        assert raised.value.strerror == reason and raised.value.filename == path
    else:
        assert str(raised.value) == f'{path}: {reason}'


def test_paths_of_any_bytes(tmp_path):
    odd = os.path.join(os.fsencode(tmp_path), b'caf\xe9 \xff.wav')
    write_wav(odd, SOUND)
    status, out, err = run_tool(odd, '-f', 'jams', '--analysis', 'accurate')
    assert status == 0, err
    track = velmora.pitch(odd)
    track.to_jams(tmp_path / 'out.jams')
    assert (tmp_path / 'out.jams').read_bytes() == out
    with pytest.raises(ValueError, match='null byte'):
        velmora.pitch(str(tmp_path / 'a\0b.wav'))
    long = str(tmp_path / ('a' * 5000 + '.wav'))
    status, out, err = run_tool(long)
    assert status == 1
    with pytest.raises(OSError) as raised:
        velmora.pitch(long)
    assert raised.value.errno == errno.ENAMETOOLONG and raised.value.strerror == tool_reason(long, err)


def test_nan_samples_convert_as_in_a_file(tmp_path):
    path = write_wav(str(tmp_path / 'nan.wav'), NAN_SOUND)
    for method in ['cepstrum', 'accurate']:
        status, out, err = run_tool(path, '--analysis', method, '-c', 'midi,cpp_db,voiced,confidence')
        assert status == 0, err
        velmora.pitch(NAN_SOUND, sr=RATE, method=method).to_csv(tmp_path / 'track.csv')
        assert (tmp_path / 'track.csv').read_bytes() == out


# name -> (samples, sr, the exception class, a piece of its message)
ARRAYS = {
    'empty int16': (np.zeros(0, np.int16), RATE, ValueError, 'no samples'),
    'empty float': (np.zeros(0, np.float32), 48000, ValueError, 'no samples'),
    'no frames of two channels': (np.zeros((0, 2), np.int16), RATE, ValueError, 'no samples'),
    'no channels': (np.zeros((100, 0), np.float64), RATE, ValueError, 'no channels'),
    '0-d': (np.float32(0.5), RATE, ValueError, 'shaped'),
    'three dimensions': (np.zeros((10, 2, 2), np.int16), RATE, ValueError, 'shaped'),
    'int32': (np.zeros(100, np.int32), RATE, TypeError, 'int32'),
    'uint8': (np.zeros(100, np.uint8), RATE, TypeError, 'uint8'),
    'complex': (np.zeros(100, np.complex64), RATE, TypeError, 'complex64'),
    'bool': (np.zeros(100, bool), RATE, TypeError, 'bool'),
    'strings': (np.array(['a', 'b']), RATE, TypeError, 'U1'),
    'objects': (np.array([object()]), RATE, TypeError, 'object'),
    'a dict': ({'a': 1}, RATE, TypeError, 'object'),
    'huge': (np.broadcast_to(np.int16(1), (1 << 40,)), RATE, ValueError, '2\\^31 frames'),
    'huge stereo': (np.broadcast_to(np.float32(0.5), (1 << 33, 2)), RATE, ValueError, '2\\^31 frames'),
    'no rate': (SOUND, None, TypeError, 'sr='),
    'rate 0': (SOUND, 0, ValueError, 'no channels or no sample rate'),
    'rate 1 Hz': (SOUND, 1, ValueError, 'sample rate 1 Hz \\(the converter takes 1000 to 768000\\)'),
    'rate 800 kHz': (NAN_SOUND, 800000, ValueError, 'sample rate 800000 Hz'),
    'negative rate': (SOUND, -44100, ValueError, 'sr is'),
    'rate too high': (SOUND, 1 << 40, ValueError, 'sr is'),
    'fractional rate': (SOUND, 44100.5, TypeError, 'sr is'),
    'rate as text': (SOUND, '44100', TypeError, 'sr is'),
}


@pytest.mark.parametrize('name', list(ARRAYS))
def test_arrays_get_a_reason(name):
    samples, sr, refusal, message = ARRAYS[name]
    for method in ['cepstrum', 'accurate']:
        with pytest.raises(refusal, match=message):
            velmora.pitch(samples, sr=sr, method=method)


@pytest.mark.parametrize('kwargs, refusal, message', [
    ({'method': 'yin'}, ValueError, "'cepstrum' or 'accurate' \\(got 'yin'\\)"),
    ({'method': None}, TypeError, 'method'),
    ({'threads': 0}, ValueError, 'threads'),
    ({'threads': 257}, ValueError, 'threads'),
    ({'threads': 2.0}, TypeError, ''),
    ({'time': 'middle'}, ValueError, 'time'),
    ({'sr': 44100}, ValueError, 'sr goes with samples'),
])
def test_bad_arguments(tmp_path, kwargs, refusal, message):
    path = write_wav(str(tmp_path / 'a.wav'), SOUND)
    with pytest.raises(refusal, match=message):
        velmora.pitch(path, **kwargs)


def test_arrays_whole_rates_and_edge_lengths():
    # A float rate that is a whole number is that rate; one sample is a track.
    a = velmora.pitch(SOUND, sr=44100.0, method='cepstrum')
    b = velmora.pitch(SOUND, sr=np.int64(44100), method='cepstrum')
    assert np.array_equal(a.frequency, b.frequency, equal_nan=True)
    one = velmora.pitch(np.int16([5]), sr=RATE)
    assert len(one) == 1 and one.duration == 1 / RATE


def test_import_is_cheap_and_arrays_are_not_copied():
    # numpy is imported only with the first track; a 16-bit mono or stereo
    # array is analysed where it lies (peak memory grows by far less than it).
    script = '''
import resource, sys
import velmora
assert 'numpy' not in sys.modules
import numpy as np
rss = lambda: resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
n = 40_000_000
samples = np.empty(n, np.int16)
samples[:] = (np.arange(n) % 200 - 100) * 100
spaced = np.empty((n // 2, 2), np.int16)[:, :1]
spaced[:, 0] = samples[: n // 2]
before = rss()
velmora.pitch(samples, sr=44100, method='cepstrum')
velmora.pitch(samples.reshape(-1, 2), sr=44100, method='cepstrum')
velmora.pitch(spaced, sr=44100, method='cepstrum')
print(rss() - before)
'''
    # The bound only ends a hung run: three analyses of 40 M samples take 9 s
    # on two busy cores, and a machine 50 times slower still fits.
    done = subprocess.run([sys.executable, '-c', script], capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    grown = int(done.stdout)
    assert grown < 40_000_000, grown  # the mono array alone is 80 MB
