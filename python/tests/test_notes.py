"""velmora.notes: the same notes as velmora-pitch --notes, for a file and
for its samples, under any reference pitch."""
import os

import numpy as np
import pytest

import velmora
from conftest import RATE, int16, run_tool, write_wav


def phrase():
    """Detuned notes, one with vibrato, a repeated note and a rest."""
    parts = []
    for midi, cents, seconds, vibrato in [(60, 0, 0.5, 0), (64, -20, 0.5, 0), (67, 12, 1.0, 30), (0, 0, 0.2, 0),
                                          (62, 5, 0.4, 0), (62, 5, 0.4, 0)]:
        t = np.arange(int(seconds * RATE)) / RATE
        if midi == 0:
            parts.append(np.zeros(len(t)))
            continue
        cents_now = cents + vibrato * np.sin(2 * np.pi * 5.5 * t)
        phase = 2 * np.pi * np.cumsum(440.0 * 2 ** ((midi - 69 + cents_now / 100) / 12)) / RATE
        envelope = np.minimum(1, np.minimum(t, t[-1] - t) / 0.02)
        parts.append(0.3 * envelope * sum(np.sin(h * phase) / h for h in range(1, 5)))
    return np.concatenate(parts)


@pytest.fixture(scope='module')
def phrase_wav(tmp_path_factory):
    return write_wav(str(tmp_path_factory.mktemp('notes') / 'phrase.wav'), int16(phrase()))


def csv_of(notes):
    """The notes' arrays as velmora-pitch prints them."""
    rows = [','.join(notes.COLUMNS)]
    for k in range(len(notes)):
        rows.append('%.6f,%.6f,%d,%.2f,%.4f,%.2f,%.3f,%.2f' % tuple(getattr(notes, c)[k] for c in notes.COLUMNS))
    return ('\n'.join(rows) + '\n').encode()


@pytest.mark.parametrize('tuning', [None, 415.0, 442.0])
def test_notes_equal_the_tool(phrase_wav, tuning, tmp_path):
    args = ['--notes'] + (['--tuning', str(tuning)] if tuning else [])
    status, stdout, stderr = run_tool(phrase_wav, *args)
    assert status == 0, stderr
    notes = velmora.notes(phrase_wav, **({'tuning': tuning} if tuning else {}))
    assert csv_of(notes) == stdout
    notes.to_csv(tmp_path / 'n.csv')
    assert (tmp_path / 'n.csv').read_bytes() == stdout
    for kind, write in [('midi', notes.to_midi), ('textgrid', notes.to_textgrid)]:
        status, text, stderr = run_tool(phrase_wav, *args, '-f', kind)
        assert status == 0, stderr
        write(tmp_path / kind)
        assert (tmp_path / kind).read_bytes() == text
    # From the samples in memory, the same notes as from the file.
    samples = velmora.notes(int16(phrase()), sr=RATE, **({'tuning': tuning} if tuning else {}))
    assert csv_of(samples) == stdout


def test_notes_found(phrase_wav):
    notes = velmora.notes(phrase_wav)
    assert notes.midi.tolist() == [60, 64, 67, 62, 62]
    assert notes.midi.dtype == np.int64 and notes.start_s.dtype == np.float64
    assert np.allclose(notes.cents, [0, -20, 12, 5, 5], atol=1.5)
    assert notes.vibrato_hz[2] == pytest.approx(5.5, abs=0.1)
    assert notes.vibrato_cents[2] == pytest.approx(30, abs=3)
    assert notes.vibrato_hz[[0, 1, 3, 4]].tolist() == [0, 0, 0, 0]
    with pytest.raises(ValueError):
        notes.cents[0] = 1.0  # read-only
    # Under A4 = 415 Hz the same sound is a semitone higher, with the same cents near enough.
    low = velmora.notes(phrase_wav, tuning=415)
    assert low.midi.tolist() == [61, 65, 68, 63, 63]


@pytest.mark.parametrize('tuning, error', [(414.9, ValueError), (467, ValueError), ('a', TypeError)])
def test_notes_refuse_a_tuning_out_of_range(phrase_wav, tuning, error):
    with pytest.raises(error):
        velmora.notes(phrase_wav, tuning=tuning)


def test_notes_refusals_are_the_tools(tmp_path):
    missing = str(tmp_path / 'missing.wav')
    with pytest.raises(FileNotFoundError):
        velmora.notes(missing)
    with pytest.raises(ValueError):
        velmora.notes(np.zeros(0, np.int16), sr=RATE)
