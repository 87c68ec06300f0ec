"""Builds the evaluation set of the pitch estimators in a cache folder
(never in git): recorded voices and sampled instruments from Debian
packages, and synthetic checks made here. Run through tools/bench_accuracy.sh,
or alone: eval_set.py CACHE.

  voices/PART/LANG/NAME.wav   telephone prompts (8 kHz) resampled to 44100 Hz
  instruments/PART/FONT-PROGRAM.wav + .notes   MIDI notes 36-84 made here,
                              rendered by fluidsynth; .notes lists
                              "on off midi" per note in seconds
  synthetic/NAME.wav + .truth  tones, sines, a melody in noise, DC, hum,
                              rumble and the range edges; .truth lists
                              "from to hz" stretches (hz 0: must be unvoiced)

PART is "dev" (tuned on) or "held" (scored only at the end). The split
keeps whole speakers, languages and one sound font apart: en and fr
voices and the MuseScore font are development material; the Spanish
and Russian speakers, and the TimGM6mb font, are held out; the one male
voice (Italian) is split by file, so that both parts hold a low voice.

Needs sox, fluidsynth, the asterisk-core-sounds-{en,es,fr,it,ru}-wav,
asterisk-prompt-es-co, asterisk-prompt-fr-armelle,
asterisk-prompt-it-menardi-wav, musescore-general-soundfont and
timgm6mb-soundfont packages, and numpy (a voice whose package is missing
is left out)."""
import hashlib
import os
import struct
import subprocess
import sys
import wave

import numpy as np

RATE = 44100
SOUNDS = "/usr/share/asterisk/sounds"
VOICES = [  # (folder, language tag, part: dev, held, or split by file, file kind)
    ("en_US_f_Allison", "en", "dev", ".wav"),
    ("fr_CA_f_June", "fr", "dev", ".wav"),
    ("it_IT_m_Carlo", "it", "split", ".wav"),
    ("es_MX_f_Allison", "es", "held", ".wav"),
    ("ru_RU_f_IvrvoiceRU", "ru", "held", ".wav"),
    # Other speakers, of the asterisk-prompt packages: held out.
    ("es", "es-co", "held", ".gsm"),
    ("fr", "fr-armelle", "held", ".gsm"),
    ("it_IT_f_Menardi", "it-menardi", "held", ".wav"),
]
GSM_FRAME = (33, 160)  # bytes and samples of a GSM 06.10 frame
FILES_PER_VOICE = 36  # per language and part
FONTS = [
    ("musescore", "/usr/share/sounds/sf3/MuseScore_General.sf3", "dev"),
    ("timgm6mb", "/usr/share/sounds/sf2/TimGM6mb.sf2", "held"),
]
PROGRAMS = [  # General MIDI programs (0-based)
    ("piano", 0), ("guitar", 24), ("steelguitar", 25), ("violin", 40), ("cello", 42),
    ("clarinet", 71), ("flute", 73), ("choir", 52), ("oohs", 53),
]
NOTES = range(36, 85)
NOTE_ON, NOTE_GAP = 0.9, 0.35  # seconds held, seconds between notes


def run(args):
    subprocess.run(args, check=True, capture_output=True)


def write_wav(path, x):
    pcm = np.clip(np.round(x * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def voices(cache):
    for folder, tag, part, kind in VOICES:
        if not os.path.isdir(os.path.join(SOUNDS, folder)):
            continue
        files = []
        for dirpath, _, names in os.walk(os.path.join(SOUNDS, folder)):
            files += [os.path.join(dirpath, n) for n in names if n.endswith(kind)]
        # A stable order that does not follow the names' themes.
        files.sort(key=lambda p: hashlib.sha1(os.path.relpath(p, SOUNDS).encode()).hexdigest())
        chosen = {"dev": [], "held": []}
        for i, path in enumerate(files):
            size = os.path.getsize(path)
            frames = size // GSM_FRAME[0] * GSM_FRAME[1] if kind == ".gsm" else size // 2
            if not 8000 <= frames <= 6 * 8000:  # one to six seconds
                continue
            p = part if part != "split" else ("dev" if i % 2 == 0 else "held")
            if len(chosen[p]) < FILES_PER_VOICE:
                chosen[p].append(path)
        for p, paths in chosen.items():
            out_dir = os.path.join(cache, "voices", p, tag)
            os.makedirs(out_dir, exist_ok=True)
            for path in paths:
                name = os.path.relpath(path, os.path.join(SOUNDS, folder)).replace("/", "_")[: -len(kind)] + ".wav"
                out = os.path.join(out_dir, name)
                if not os.path.exists(out):
                    run(["sox", path, "-r", str(RATE), "-b", "16", "-c", "1", out, "rate", "-v"])


def note_times(notes=NOTES, hold=NOTE_ON, gap=NOTE_GAP):
    """(on, off, midi) of `notes` played one after another from 0.5 s."""
    times, t = [], 0.5
    for note in notes:
        times.append((t, t + hold, note))
        t += hold + gap
    return times


def midi_file(path, program, times=None):
    """A type-0 file: `program` on channel 0, then each (on, off, midi) of
    `times` (by default each note of NOTES held NOTE_ON s)."""
    division = 480  # ticks per quarter note; at 120 bpm a tick is 1/960 s
    tick = 1.0 / 960

    def vlq(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, 0x80 | (n & 0x7F))
            n >>= 7
        return bytes(out)

    events = bytes([0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC0, program])
    times = times if times is not None else note_times()
    # In time order, a note's end before the next one's start at the same
    # instant (legato lines).
    messages = sorted([(off, 0, 0x80, note, 0) for on, off, note in times] +
                      [(on, 1, 0x90, note, 90) for on, off, note in times])
    now = 0
    for at, _, status, note, velocity in messages:
        ticks = int(round(at / tick))
        events += vlq(ticks - now) + bytes([status, note, velocity])
        now = ticks
    events += vlq(int(round(1.5 / tick))) + bytes([0xFF, 0x2F, 0x00])
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, division))
        f.write(b"MTrk" + struct.pack(">I", len(events)) + events)
    return times


def instruments(cache):
    for font, sf, part in FONTS:
        out_dir = os.path.join(cache, "instruments", part)
        os.makedirs(out_dir, exist_ok=True)
        for name, program in PROGRAMS:
            base = os.path.join(out_dir, f"{font}-{name}")
            if os.path.exists(base + ".wav"):
                continue
            times = midi_file(base + ".mid", program)
            # Reverb and chorus off: each frame holds one note at its pitch.
            run(["fluidsynth", "-ni", "-R", "0", "-C", "0", "-g", "0.6", "-r", str(RATE), "-F", base + ".raw.wav",
                 sf, base + ".mid"])
            run(["sox", base + ".raw.wav", "-b", "16", "-c", "1", base + ".wav", "norm", "-3"])
            os.remove(base + ".raw.wav")
            os.remove(base + ".mid")
            with open(base + ".notes", "w") as f:
                f.writelines(f"{on:.4f} {off:.4f} {note}\n" for on, off, note in times)


# The harder material, in both parts (by sound font): plucked and struck
# notes held until they have died away, scored while the render is within
# DECAY_DB of the note's loudest (a level the render itself gives, no
# guess); sustained notes in a reverberant room; leaps of an octave and of
# a fifth in the same room, legato, each scored from 0.1 s after its onset
# while the previous note still rings.
DECAYING = [("piano", 0), ("nylon", 24), ("steel", 25), ("bass", 32), ("harp", 46), ("vibes", 11)]
DECAY_NOTES = {"bass": range(28, 62, 3)}
DECAY_HOLD, DECAY_GAP, DECAY_DB = 4.0, 0.6, 50.0
REVERB = ["reverb", "60", "50", "100"]  # sox: reverberance %, HF damping %, room scale %
SUSTAINED = [("violin", 40), ("flute", 73), ("choir", 52), ("oohs", 53), ("clarinet", 71), ("cello", 42)]
LEAPS = [(60, 72), (72, 60), (64, 57), (57, 64), (55, 67), (67, 55), (48, 60), (69, 81), (62, 50), (57, 69, 57)]


def frame_db(x):
    """Each 256-sample hop's RMS level in dB."""
    n = len(x) // 256
    rms = np.sqrt(np.mean(x[: n * 256].reshape(n, 256) ** 2, axis=1)) + 1e-12
    return 20 * np.log10(rms)


def render(sf, program, times, base, effect=()):
    midi_file(base + ".mid", program, times)
    run(["fluidsynth", "-ni", "-R", "0", "-C", "0", "-g", "0.6", "-r", str(RATE), "-F", base + ".raw.wav", sf,
         base + ".mid"])
    run(["sox", base + ".raw.wav", "-b", "16", "-c", "1", base + ".wav", *effect, "norm", "-3"])
    os.remove(base + ".raw.wav")
    os.remove(base + ".mid")


def read_mono(path):
    with wave.open(path) as w:
        return np.frombuffer(w.readframes(w.getnframes()), "<i2").astype(float) / 32768


def hard_instruments(cache):
    for font, sf, part in FONTS:
        out_dir = os.path.join(cache, "instruments", part)
        os.makedirs(out_dir, exist_ok=True)
        for name, program in DECAYING:
            base = os.path.join(out_dir, f"{font}-decay-{name}")
            if os.path.exists(base + ".wav"):
                continue
            times = note_times(DECAY_NOTES.get(name, range(36, 85, 3)), DECAY_HOLD, DECAY_GAP)
            render(sf, program, times, base)
            db = frame_db(read_mono(base + ".wav"))
            scored = []
            for on, off, note in times:
                a, b = int(on * RATE / 256), int(off * RATE / 256)
                peak = np.max(db[a:b])
                audible = np.nonzero(db[a:b] >= peak - DECAY_DB)[0]
                end = on + (audible[-1] + 1) * 256 / RATE if len(audible) else on
                scored.append((on, min(off, end), note))
            with open(base + ".notes", "w") as f:
                f.writelines(f"{on:.4f} {off:.4f} {note}\n" for on, off, note in scored)
        for name, program in SUSTAINED:
            base = os.path.join(out_dir, f"{font}-hall-{name}")
            if not os.path.exists(base + ".wav"):
                times = note_times(range(40, 85, 4), 0.9, 0.35)
                render(sf, program, times, base, REVERB)
                with open(base + ".notes", "w") as f:
                    f.writelines(f"{on:.4f} {off:.4f} {note}\n" for on, off, note in times)
            base = os.path.join(out_dir, f"{font}-leaps-{name}")
            if not os.path.exists(base + ".wav"):
                times, t = [], 0.5
                for line in LEAPS:
                    for note in line:
                        times.append((t, t + 0.6, note))
                        t += 0.6
                    t += 0.8
                render(sf, program, times, base, REVERB)
                with open(base + ".notes", "w") as f:
                    f.writelines(f"{on:.4f} {off:.4f} {note}\n" for on, off, note in times)


def harmonic(hz, seconds, partials, fall=1.0):
    n = np.arange(int(seconds * RATE))
    return sum(np.sin(2 * np.pi * hz * h * n / RATE) / h ** fall for h in range(1, partials + 1) if hz * h < RATE / 2)


def synthetic(cache):
    out_dir = os.path.join(cache, "synthetic")
    os.makedirs(out_dir, exist_ok=True)
    rng = np.random.default_rng(7)
    sets = {}
    for hz in (60, 70, 80, 100, 150, 220, 330, 500, 700, 1000):
        sets[f"sine{hz}"] = (0.5 * harmonic(hz, 1.0, 1), [(0, 1, hz)])
        sets[f"tone{hz}"] = (0.5 * harmonic(hz, 1.0, 20) / 1.6, [(0, 1, hz)])
    # The range's edges: inside right, outside unvoiced.
    for hz in (40, 45, 1800, 2000):
        sets[f"edge{hz}"] = (0.4 * harmonic(hz, 1.0, 6), [(0, 1, hz)])
    for hz in (30, 2600, 3500):
        sets[f"outside{hz}"] = (0.4 * harmonic(hz, 1.0, 1), [(0, 1, 0)])
    # A melody with gaps, in white noise at two SNRs.
    melody = [65.4, 98.0, 130.8, 196.0, 261.6, 392.0, 523.3, 784.0, 329.6, 110.0]
    note, gap = 0.3, 0.15
    parts, truth, t = [], [], 0.0
    for hz in melody:
        parts += [harmonic(hz, note, 6), np.zeros(int(gap * RATE))]
        truth += [(t, t + note, hz), (t + note, t + note + gap, 0)]
        t += note + gap
    clean = np.concatenate(parts)
    power = np.mean(clean[np.abs(clean) > 0] ** 2)
    for snr in (10, 0):
        mix = clean + rng.standard_normal(len(clean)) * np.sqrt(power / 10 ** (snr / 10))
        sets[f"melody{snr}db"] = (mix * 0.3 / np.max(np.abs(mix)), truth)
    # Notes with pauses of 1-LSB dither, of mains hum, of room rumble, and a
    # file of nothing but DC: the pauses and the DC hold no pitch.
    def with_pauses(pause):
        parts, truth, t = [], [], 0.0
        for hz in (110, 220, 165):
            parts += [pause(0.5), 0.3 * harmonic(hz, 0.5, 8)]
            truth += [(t, t + 0.5, 0), (t + 0.5, t + 1.0, hz)]
            t += 1.0
        parts.append(pause(0.5))
        truth.append((t, t + 0.5, 0))
        return np.concatenate(parts), truth

    n = lambda s: int(s * RATE)
    sets["dither"] = with_pauses(lambda s: (rng.random(n(s)) - rng.random(n(s))) / 32767)
    sets["hum"] = with_pauses(lambda s: 0.004 * harmonic(50, s, 5, 0.5) + (rng.random(n(s)) - rng.random(n(s))) / 32767)
    rumble = lambda s: np.convolve(rng.standard_normal(n(s) + 400), np.hanning(400) / 400 * 0.05, "valid")[: n(s)]
    sets["rumble"] = with_pauses(rumble)
    sets["dc"] = (np.full(n(1.0), 1000 / 32767), [(0, 1, 0)])
    for name, (x, truth) in sets.items():
        path = os.path.join(out_dir, name + ".wav")
        if os.path.exists(path):
            continue
        write_wav(path, x)
        with open(os.path.join(out_dir, name + ".truth"), "w") as f:
            f.writelines(f"{a:.4f} {b:.4f} {hz}\n" for a, b, hz in truth)


def main():
    cache = sys.argv[1]
    voices(cache)
    instruments(cache)
    hard_instruments(cache)
    synthetic(cache)


if __name__ == "__main__":
    main()
