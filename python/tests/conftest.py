"""What the module's tests share: velmora-pitch beside it (VELMORA_PITCH,
else the default build's), the sounds they analyse, and a WAV writer that
also writes the headers a well-behaved writer never would."""
import os
import struct
import subprocess

import numpy as np
import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.environ.get('VELMORA_PITCH', os.path.join(ROOT, 'build', 'default', 'pitch', 'velmora-pitch'))
TESTDATA = os.path.join(ROOT, 'analysis', 'testdata')
RATE = 44100
COLUMNS = 'midi,cpp_db,voiced,confidence'  # the columns Track.to_csv writes


@pytest.fixture(scope='session', autouse=True)
def tool_is_built():
    if not os.access(TOOL, os.X_OK):
        pytest.fail(f'velmora-pitch is not built at {TOOL} (cmake --build --preset default, or set VELMORA_PITCH)')


def run_tool(path, *args):
    """velmora-pitch on one file: (exit status, stdout bytes, stderr text)."""
    # The bound only ends a hung run: the files here are seconds of sound,
    # analysed in well under a second on any machine.
    done = subprocess.run([TOOL, '-q', *args, '--', path], capture_output=True, timeout=120)
    return done.returncode, done.stdout, done.stderr.decode(errors='replace')


def tool_reason(path, stderr):
    """The reason in velmora-pitch's one failure line 'PATH: reason'."""
    prefix = os.fsdecode(path) + ': '
    lines = [line for line in stderr.splitlines() if line.startswith(prefix) and 'converted from' not in line]
    assert len(lines) == 1, stderr
    return lines[0][len(prefix):]


def wav_bytes(data, rate=RATE, channels=1, bits=16, tag=1, data_length=None, extra=b''):
    """A WAV file of the raw sample bytes `data`, its header fields as given
    (data_length: what the data chunk claims, else its true length)."""
    block = channels * bits // 8
    fmt = struct.pack('<HHIIHH', tag, channels, rate, rate * block, block, bits)
    length = len(data) if data_length is None else data_length
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', length) + data + extra
    return b'RIFF' + struct.pack('<I', len(body)) + body


def write_wav(path, samples, rate=RATE, **fields):
    """Samples shaped (frames,) or (frames, channels) as a WAV file: int16 as
    16-bit PCM, float32 as 32-bit float."""
    samples = np.asarray(samples)
    channels = 1 if samples.ndim == 1 else samples.shape[1]
    if samples.dtype == np.int16:
        data, bits, tag = samples.astype('<i2').tobytes(), 16, 1
    else:
        data, bits, tag = samples.astype('<f4').tobytes(), 32, 3
    fields = {'channels': channels, 'bits': bits, 'tag': tag, **fields}
    with open(path, 'wb') as out:
        out.write(wav_bytes(data, rate, **fields))
    return path


def tone(hz, seconds, rate=RATE, amplitude=0.25):
    t = np.arange(int(seconds * rate)) / rate
    return amplitude * sum(np.sin(2 * np.pi * hz * h * t) / h for h in range(1, 7))


def melody(rate=RATE, seconds_per_note=0.2):
    """A sung-like line with a pause: float64, full scale 1."""
    notes = [196.0, 246.9, 0.0, 293.7, 392.0, 130.8]
    parts = [tone(hz, seconds_per_note, rate) if hz else np.zeros(int(seconds_per_note * rate)) for hz in notes]
    noise = np.random.default_rng(7).normal(0, 1e-3, sum(len(p) for p in parts))
    return np.concatenate(parts) + noise


def int16(x):
    return np.round(np.clip(x, -1, 1) * 32767).astype(np.int16)
