"""Velmora's pitch tracks for Python, the same bits as velmora-pitch.

    import velmora
    track = velmora.pitch("take.wav")               # the accurate method
    track.time, track.frequency                     # seconds, hertz (NaN where unvoiced)
    track = velmora.pitch(samples, sr=48000, method="cepstrum")

One estimate per analysis frame: 1024 samples, one frame every 256 samples
at 44100 Hz (about 5.8 ms). Files are read as velmora-pitch reads them (its
built-in WAV reader, else its converter); samples in memory are taken as
such a file's would be: 16-bit samples at 44100 Hz in one or two channels as
they are, anything else converted (the first channel, resampled to 44100 Hz,
rounded to 16 bits). The same input and method give the same frames, the
same values to the bit, and the same refusals as velmora-pitch.

Unvoiced frames have frequency NaN (and voiced False), as the pYIN tracker of
the field's common audio library reports them; velmora-pitch writes 0 there.
"""
import errno as _errno
import operator as _operator
import os as _os

from . import _velmora

__all__ = ['pitch', 'notes', 'Track', 'Notes', 'METHODS', 'RATE', 'HOP', 'FRAME']

METHODS = _velmora.METHODS  # the methods' words, from the analysis' one table: ('cepstrum', 'accurate')

RATE = 44100  # hertz: what every track is analysed at
HOP = 256  # samples at RATE between the starts of frames
FRAME = 1024  # samples at RATE in a frame
_MAX_FRAMES = 1 << 31  # the most samples of one channel a RIFF file holds (4 GiB of 16 bits)


class Track:
    """The pitch track of one input, frame by frame, in time order.

    Attributes (numpy arrays of one value per frame, read-only):
        time:       float64, seconds: each frame's first sample, or with
                    time="center" its centre (512 samples at 44100 Hz later)
        frequency:  float64, hertz; NaN where the frame is unvoiced (the
                    estimates are float32 values, widened exactly)
        voiced:     bool
        confidence: float64, the voicing probability in 0 ... 1 from a
                    method that has one (the accurate method); NaN otherwise
        cpp_db:     float64, the cepstral peak prominence in dB of each
                    frame (velmora-pitch's cpp_db column)
    and:
        method:          the method's word (one of METHODS)
        duration:        seconds of sound analysed (at 44100 Hz)
        converted_from:  the source's form when it was converted
                         ("48000 Hz 24-bit FLAC"), else None

    The writers write the track as analysed, in velmora-pitch's own formats.
    """

    __slots__ = ('time', 'frequency', 'voiced', 'confidence', 'cpp_db', 'method', 'duration', 'converted_from',
                 '_native')

    def __init__(self, native):
        self._native = native
        arrays = native.arrays()
        for array in arrays:
            array.flags.writeable = False
        self.time, self.frequency, self.voiced, self.confidence, self.cpp_db = arrays
        self.method = native.method
        self.duration = native.duration
        self.converted_from = native.converted_from

    def __len__(self):
        return len(self.time)

    def __repr__(self):
        return (f'Track(method={self.method!r}, frames={len(self)}, voiced={int(self.voiced.sum())}, '
                f'duration={self.duration:.3f})')

    def to_pitchtier(self, path):
        """Writes the track as a Praat PitchTier text file (voiced frames
        only), as velmora-pitch -f pitchtier does."""
        self._write(path, 'pitchtier')

    def to_jams(self, path):
        """Writes the track as a JAMS pitch_contour annotation, as
        velmora-pitch -f jams does (unvoiced frames with frequency 0)."""
        self._write(path, 'jams')

    def to_csv(self, path):
        """Writes the track as CSV with every column, as velmora-pitch
        -c midi,cpp_db,voiced,confidence does (unvoiced frequency 0)."""
        self._write(path, 'csv')

    def _write(self, path, kind):
        text = self._native.format(kind)
        with open(path, 'wb') as out:
            out.write(text)


def pitch(path_or_samples, sr=None, method='accurate', threads=None, time='start', tuning=440.0):
    """The pitch track of a sound file or of samples in memory.

    path_or_samples: a path (str, bytes or os.PathLike) of any sound file
        velmora-pitch reads, or samples: a numpy array (or anything
        numpy.asarray takes) of int16 or floating-point values (full scale
        32768 and 1), shaped (frames,) or (frames, channels); only the first
        channel is analysed. Arrays are read where they lie, without a copy,
        unless their values are unaligned, of another byte order or of half
        precision (widened to float32, exactly).
    sr: the samples' rate in hertz, a whole number; only with samples.
    method: a word of METHODS: "accurate" (the default) or "cepstrum" (the
        viewer's own), looked up in the analysis' table of methods.
    threads: how many threads analyse; None for velmora-pitch's default (the
        machine's cores), else 1 to 256. The track is the same for any count.
    time: "start" (each frame's first sample) or "center".
    tuning: A4 in hertz, 415 to 466, for the midi column to_csv writes (as
        velmora-pitch --tuning).

    Returns a Track. Raises ValueError for an input that is no sound the
    tool analyses (with velmora-pitch's reason), OSError (FileNotFoundError,
    IsADirectoryError, PermissionError) for a file that cannot be had,
    TypeError for samples of another type. The GIL is released while the
    sound is analysed.
    """
    if time not in ('start', 'center'):
        raise ValueError(f"time is 'start' or 'center' (got {time!r})")
    if not isinstance(method, str):
        raise TypeError(f'method is a word, not {type(method).__name__}')
    reference = _tuning(tuning)
    threads = _threads(threads)
    source, rate, path = _source(path_or_samples, sr)
    try:
        native = _velmora.analyse(source, rate, method, threads, time == 'center', reference)
    except _velmora.Refused as refusal:
        raise _refusal(refusal, path) from None
    return Track(native)


class Notes:
    """The notes of one input, in time order, as velmora-pitch --notes
    finds them: the accurate track cut into notes.

    Attributes (numpy arrays of one value per note, read-only), the columns
    of velmora-pitch --notes in its order:
        start_s, end_s: float64, seconds
        midi:           int64, the nearest equal-tempered note under the
                        reference pitch (69 is A4)
        cents:          float64, the note's median pitch against it, -50 ... 50
        hz:             float64, the median frequency
        drift_cents:    float64, the last third's median against the first third's
        vibrato_hz, vibrato_cents: float64, the vibrato's rate and extent
                        (half peak-to-peak), 0 where there is none
    and duration (seconds of sound analysed) and tuning (A4 in hertz).
    """

    COLUMNS = tuple(_velmora.NOTE_COLUMNS.split(','))
    __slots__ = COLUMNS + ('duration', 'tuning', '_native')

    def __init__(self, native, tuning):
        self._native = native
        for name, array in zip(self.COLUMNS, native.arrays()):
            array.flags.writeable = False
            setattr(self, name, array)
        self.duration = native.duration
        self.tuning = tuning

    def __len__(self):
        return len(self.start_s)

    def __repr__(self):
        return f'Notes(notes={len(self)}, tuning={self.tuning:g}, duration={self.duration:.3f})'

    def to_csv(self, path):
        """Writes the notes as velmora-pitch --notes writes them."""
        self._write(path, 'csv')

    def to_midi(self, path):
        """Writes the notes as a Standard MIDI File, as velmora-pitch --notes -f midi does."""
        self._write(path, 'midi')

    def to_textgrid(self, path):
        """Writes the notes as a Praat TextGrid, as velmora-pitch --notes -f textgrid does."""
        self._write(path, 'textgrid')

    def _write(self, path, kind):
        with open(path, 'wb') as out:
            out.write(self._native.format(kind))


def notes(path_or_samples, sr=None, tuning=440.0, threads=None):
    """The notes of a sound file or of samples in memory, with their
    intonation: the same notes as velmora-pitch --notes --tuning TUNING.

    path_or_samples, sr and threads are taken as pitch() takes them (the
    method is always the accurate one). tuning: A4 in hertz, 415 to 466.

    Returns Notes. Raises what pitch() raises, and ValueError for a tuning
    out of range.
    """
    reference = _tuning(tuning)
    threads = _threads(threads)
    source, rate, path = _source(path_or_samples, sr)
    try:
        native = _velmora.analyse_notes(source, rate, threads, reference)
    except _velmora.Refused as refusal:
        raise _refusal(refusal, path) from None
    return Notes(native, reference)


def _tuning(tuning):
    """A4 in hertz as velmora-pitch --tuning takes it: 415 to 466."""
    try:
        reference = float(tuning)
    except (TypeError, ValueError):
        raise TypeError(f'tuning is A4 in hertz (got {tuning!r})') from None
    if not 415.0 <= reference <= 466.0:
        raise ValueError(f'tuning is A4 in hertz, from 415 to 466 (got {tuning!r})')
    return reference


def _source(path_or_samples, sr):
    """What the native half takes for an input: the path's bytes or the
    samples, their rate, and the path (None for samples)."""
    if isinstance(path_or_samples, (str, bytes, _os.PathLike)):
        if sr is not None:
            raise ValueError('sr goes with samples; a file gives its own rate')
        path = _os.fspath(path_or_samples)
        source = _os.fsencode(path)
        if b'\0' in source:
            raise ValueError('embedded null byte in the path')
        return source, 0, path
    return _samples(path_or_samples), _rate(sr), None


def _threads(threads):
    if threads is None:
        return _velmora.default_threads()
    count = _operator.index(threads)
    if not 1 <= count <= _velmora.MAX_THREADS:
        raise ValueError(f'threads is a whole number from 1 to {_velmora.MAX_THREADS} (got {threads!r})')
    return count


def _rate(sr):
    if sr is None:
        raise TypeError('samples need their rate: sr=HERTZ')
    if isinstance(sr, float) and sr.is_integer():
        sr = int(sr)
    try:
        rate = _operator.index(sr)
    except TypeError:
        raise TypeError(f'sr is a whole number of hertz (got {sr!r})') from None
    if not 0 <= rate < 1 << 31:
        raise ValueError(f'sr is a whole number of hertz from 0 to 2^31 - 1 (got {sr!r})')
    return rate


def _samples(samples):
    import numpy as np

    array = np.asarray(samples)
    kind, size = array.dtype.kind, array.dtype.itemsize
    if kind == 'f' and size == 2:
        array = array.astype(np.float32)  # every half-precision value is a float32 value
    elif not ((kind == 'f' and size in (4, 8)) or (kind == 'i' and size == 2)):
        raise TypeError(f'samples are int16 or floating point (got {array.dtype})')
    if not array.dtype.isnative:
        array = array.astype(array.dtype.newbyteorder('='))
    if array.ndim not in (1, 2):
        raise ValueError(f'samples are shaped (frames,) or (frames, channels) (got {array.ndim} dimensions)')
    if array.shape[0] > _MAX_FRAMES:
        raise ValueError(f'more than 2^31 frames ({array.shape[0]}), the most a WAV file holds')
    if not array.flags.aligned or any(step % array.itemsize for step in array.strides):
        array = array.copy()
    return array


def _refusal(refusal, path):
    """The exception for a refusal of the native half: velmora-pitch's
    reason, of the class Python code expects."""
    why, kind = refusal.args
    if kind == 'memory':
        return MemoryError(why)
    if kind == 'value' or path is None:
        return ValueError(why if path is None else f'{_os.fsdecode(path)}: {why}')
    if kind == 'not_found':
        return FileNotFoundError(_errno.ENOENT, why, path)
    if kind == 'path_too_long':
        return OSError(_errno.ENAMETOOLONG, why, path)
    if kind == 'not_regular':
        if _os.path.isdir(path):
            return IsADirectoryError(_errno.EISDIR, why, path)
        return OSError(_errno.EINVAL, why, path)
    if not _os.access(path, _os.R_OK):
        return PermissionError(_errno.EACCES, why, path)
    return OSError(_errno.EIO, why, path)
