#!/usr/bin/python3
"""The note layer's evaluation: melodies with known notes rendered by
fluidsynth from two General MIDI sound fonts, dry and in a reverberant
room, cut into notes by `velmora-pitch --notes` and by aubionotes, and
scored with the field's note measures. On demand (not in the test command):

  tools/eval_notes.py CACHE [--part dev|held|all] [--tool PATH] [--no-aubio]
  tools/eval_notes.py CACHE --bench FILE.wav     the segmentation's cost

The set (made once in CACHE/notes, never in git):
  PART/COND/FONT-PROGRAM-KIND-N.wav + .truth    COND is dry or hall (sox
  reverb 60 50 100, as tools/eval_set.py's notes in a hall); .truth lists
  "on off hz kind vibrato_hz vibrato_cents detuned" per note.

Kinds of phrase: legato steps, staccato with rests, repeated notes of one
pitch (re-attacks, legato or 30 ms apart), leaps of a fourth to an octave,
glides (a whole tone's pitch bend over 0.1 s inside one MIDI note: two
notes, the second from the glide's middle; and scoops from 150 c below
into a note: one note), vibrato by pitch bend at a known rate (4.5-7 Hz)
and extent (12-60 c), and notes detuned by a bend of -45 ... 45 c.

The truth is measured as rendered, never computed from the MIDI numbers:
each key of each preset, with each pitch bend a phrase uses held still, is
rendered alone and its frequency measured from a long spectrum (the
fundamental's peak, or the strongest harmonics' where it is weak) (the fonts' samples are not exactly in tune, and fluidsynth plays
127/128 of a bend, truncated to whole cents). A vibrato's extent is half
the difference of its two extreme bends as measured; its rate is the
rate the bends were sent at. A preset whose held note moves by itself
(its own vibrato) is left out, with a line saying so.

PART "dev" (the MuseScore font) is what the segmentation was tuned on;
"held" (TimGM6mb) was scored as the rules were tuned, and looked into
twice (see the README); "fresh" (both fonts' other presets, other
phrases) was scored once, after the rules were settled.

Scores (each reference note matched to at most one found note, greedily
by onset distance): onset F (within 50 ms), onset and pitch F (and within
50 cents), with offset (and the offset within 50 ms or a fifth of the
note's length, whichever is more); over the notes matched in onset and
pitch, the cents error of the note's frequency against the truth (median,
95th percentile), the share of detuned notes reported within 5 c, and for
vibrato notes the share found and the rate and extent errors (medians);
false vibrato is the share of matched steady notes given one.
aubionotes (whole MIDI numbers, no cents and no vibrato) is run beside it
on the same files at its settings that do best on the development part,
its median onset lateness there taken off."""
import argparse
import concurrent.futures
import os
import random
import shutil
import struct
import subprocess
import sys
import time
import wave

import numpy as np

RATE = 44100
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Each font's presets whose held notes stay still once their vibrato is
# delayed past the note (below): the others carry a vibrato in their
# samples, or one their controllers cannot delay. TimGM6mb's accordion,
# steady too, sounds two reeds some 20 c apart, which is no one pitch to
# measure, and is not used.
FONTS = [
    ("musescore", "/usr/share/sounds/sf3/MuseScore_General.sf3", "dev",
     [("piano", 0), ("epiano", 4), ("harmonica", 22), ("oohs", 53), ("trombone", 57), ("clarinet", 71)]),
    ("timgm6mb", "/usr/share/sounds/sf2/TimGM6mb.sf2", "held",
     [("piano", 0), ("bassoon", 70), ("violin", 40), ("cello", 42), ("trombone", 57), ("horn", 69),
      ("clarinet", 71), ("recorder", 74)]),
    # Scored once, at the end, after the rules were settled: the same two
    # fonts' other presets, those that pass the check for a note moving by
    # itself, with phrases of their own.
    ("musescore", "/usr/share/sounds/sf3/MuseScore_General.sf3", "fresh",
     [("violin", 40), ("cello", 42), ("oboe", 68), ("horn", 69), ("bassoon", 70), ("flute", 73),
      ("recorder", 74), ("harpsichord", 6), ("organ", 19), ("guitar", 24), ("harp", 46), ("choir", 52),
      ("synthvoice", 54), ("trumpet", 56), ("tuba", 58), ("frenchhorn", 60), ("tenorsax", 66), ("piccolo", 72),
      ("panflute", 75), ("square", 80)]),
    ("timgm6mb", "/usr/share/sounds/sf2/TimGM6mb.sf2", "fresh",
     [("epiano", 4), ("harmonica", 22), ("oohs", 53), ("altosax", 65), ("oboe", 68), ("flute", 73),
      ("harpsichord", 6), ("organ", 19), ("guitar", 24), ("harp", 46), ("choir", 52), ("trumpet", 56),
      ("tuba", 58), ("frenchhorn", 60), ("tenorsax", 66), ("panflute", 75), ("square", 80)]),
]
KINDS = ["legato", "staccato", "repeated", "leaps", "glides", "vibrato", "detuned"]
PHRASES_PER_KIND = 2
REVERB = ["reverb", "60", "50", "100"]
TICKS = 1000  # per second: 500 a quarter at 500000 us a quarter
BEND_STEP = 0.005  # seconds between the bends of a vibrato or a glide
MOST_MOVEMENT = 2.0  # cents a held note may wander by itself (50 ms pieces' spread)
ONSET_TOLERANCE = 0.05
PITCH_TOLERANCE = 50.0
OFFSET_SHARE = 0.2


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


# ---------------------------------------------------------------------------
# Phrases: notes as (on, off, key, bends, kind, vibrato) with bends a list of
# (time, value) sent on channel 0 (value -8192 ... 8191), and the truth's
# parts as (on, off, key, held bend) per reference note.


def phrase(kind, rng):
    """(events, truth) of one phrase starting at 0.5 s. events: (on, off,
    key, [(t, bend)]); truth: (on, off, key, bend held, kind, vib_hz,
    vib_bend)."""
    t = 0.5
    events, truth = [], []
    key = rng.randint(60, 74)

    def step(lo, hi):
        nonlocal key
        for _ in range(20):
            k = key + rng.choice([-1, 1]) * rng.randint(lo, hi)
            if 55 <= k <= 81:
                key = k
                return
        key = 67

    if kind in ("legato", "leaps", "detuned"):
        for i in range(rng.randint(6, 9)):
            d = rng.uniform(0.25, 0.6)
            bend = 0
            if kind == "detuned":
                bend = int(round(rng.uniform(-45, 45) / 200 * 8192))
            events.append((t, t + d, key, [(t, bend)]))
            truth.append((t, t + d, key, bend, kind, 0.0, 0))
            t += d
            if kind == "detuned" and rng.random() < 0.5:
                t += rng.uniform(0.1, 0.25)  # some with rests
            step(5, 12) if kind == "leaps" else step(1, 4)
    elif kind == "staccato":
        for i in range(rng.randint(6, 9)):
            d = rng.uniform(0.15, 0.3)
            events.append((t, t + d, key, [(t, 0)]))
            truth.append((t, t + d, key, 0, kind, 0.0, 0))
            t += d + rng.uniform(0.15, 0.35)
            step(1, 7)
    elif kind == "repeated":
        for group in range(3):
            gap = rng.choice([0.0, 0.03])
            for i in range(rng.randint(2, 4)):
                d = rng.uniform(0.3, 0.45)
                events.append((t, t + d, key, [(t, 0)]))
                truth.append((t, t + d, key, 0, kind, 0.0, 0))
                t += d + gap
            step(1, 5)
            t += 0.1
    elif kind == "glides":
        for i in range(4):
            if rng.random() < 0.5:
                # A glide inside one note: two notes, the second from its middle.
                d1, d2 = rng.uniform(0.3, 0.5), rng.uniform(0.3, 0.5)
                up = rng.choice([-1, 1])
                target = 8191 if up > 0 else -8192
                bends = [(t, 0)]
                for s in range(1, 21):
                    bends.append((t + d1 + s * BEND_STEP, int(round(target * s / 20))))
                events.append((t, t + d1 + 0.1 + d2, key, bends))
                truth.append((t, t + d1 + 0.05, key, 0, "glides", 0.0, 0))
                truth.append((t + d1 + 0.05, t + d1 + 0.1 + d2, key, target, "glides", 0.0, 0))
                t += d1 + 0.1 + d2 + 0.15
            else:
                # A scoop from 150 c below into the note: one note.
                d = rng.uniform(0.4, 0.7)
                bends = [(t, -6144)] + [(t + s * BEND_STEP, int(round(-6144 * (1 - s / 16)))) for s in range(1, 17)]
                events.append((t, t + d, key, bends))
                truth.append((t, t + d, key, 0, "scoops", 0.0, 0))
                t += d + 0.15
            step(1, 5)
    elif kind == "vibrato":
        for i in range(4):
            d = rng.uniform(0.9, 1.5)
            rate = rng.uniform(4.5, 7.0)
            extent = rng.uniform(12, 60)
            peak = int(round(extent / 200 * 8192))
            bends = [(t + s * BEND_STEP, int(round(peak * np.sin(2 * np.pi * rate * s * BEND_STEP))))
                     for s in range(int(d / BEND_STEP))]
            events.append((t, t + d, key, bends))
            truth.append((t, t + d, key, 0, "vibrato", rate, peak))
            t += d + rng.uniform(0.0, 0.2)
            step(1, 4)
    return events, truth, t + 1.0


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def midi_file(path, program, events):
    """Type 0: program, bend range 2 semitones, modulation 0, the
    preset's vibrato and modulation LFOs delayed by the most their
    generators take (SoundFont NRPNs 120/21 and 120/23: 20 s), then each
    note with its bends; a note's bends are sent before its note-on."""
    timed = []  # (tick, order, bytes)
    for on, off, key, bends in events:
        for bt, value in bends:
            v = max(0, min(16383, value + 8192))
            timed.append((int(round(bt * TICKS)), 0, bytes([0xE0, v & 0x7F, v >> 7])))
        timed.append((int(round(on * TICKS)), 1, bytes([0x90, key, 100])))
        timed.append((int(round(off * TICKS)), -1, bytes([0x80, key, 0])))
    timed.sort(key=lambda e: (e[0], e[1]))
    track = bytearray()
    track += vlq(0) + bytes([0xFF, 0x51, 3, 0x07, 0xA1, 0x20])
    track += vlq(0) + bytes([0xC0, program])
    for cc, v in [(101, 0), (100, 0), (6, 2), (38, 0), (1, 0), (99, 120), (98, 21), (6, 127), (38, 127), (99, 120),
                  (98, 23), (6, 127), (38, 127)]:
        track += vlq(0) + bytes([0xB0, cc, v])
    now = 0
    for tick, _, data in timed:
        track += vlq(tick - now) + data
        now = tick
    track += vlq(TICKS // 2) + bytes([0xFF, 0x2F, 0])
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS // 2))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def render(sf, program, events, base):
    midi_file(base + ".mid", program, events)
    run(["fluidsynth", "-ni", "-R", "0", "-C", "0", "-g", "0.6", "-r", str(RATE), "-F", base + ".raw.wav", sf,
         base + ".mid"])
    x = read_mono(base + ".raw.wav")
    os.remove(base + ".raw.wav")
    return x


def read_mono(path):
    with wave.open(path, "rb") as w:
        x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768
        if w.getnchannels() == 2:
            x = x[::2]
    return x


def write_wav(path, x):
    peak = np.max(np.abs(x)) or 1.0
    pcm = np.round(x / peak * 0.7 * 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


# ---------------------------------------------------------------------------
# The truth as rendered


def measure_hz(x, expected):
    """The fundamental of a held tone from its first harmonics' peaks in a
    long Hann-windowed spectrum (zero-padded eightfold), each peak placed by
    a parabola through the log magnitudes."""
    n = len(x)
    size = 1 << int(np.ceil(np.log2(n * 8)))
    spectrum = np.abs(np.fft.rfft(x * np.hanning(n), size))
    bin_hz = RATE / size
    estimates, weights = [], []
    for h in range(1, 9):
        centre = expected * h
        if centre > RATE / 2 - 1000:
            break
        lo, hi = int(centre * 2 ** (-0.4 / 12) / bin_hz), int(centre * 2 ** (0.4 / 12) / bin_hz)
        k = lo + int(np.argmax(spectrum[lo:hi]))
        a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-300)
        shift = 0.5 * (a - c) / (a - 2 * b + c) if a - 2 * b + c < 0 else 0.0
        estimates.append((k + shift) * bin_hz / h)
        weights.append(spectrum[k])
    weights = np.array(weights)
    if weights[0] >= 0.1 * weights.max():
        return float(estimates[0])  # the fundamental itself, where it is there to measure
    top = np.argsort(weights)[-3:]
    return float(np.average(np.array(estimates)[top], weights=weights[top]))


def nominal_hz(key, bend):
    return 440.0 * 2 ** ((key - 69 + bend / 8192 * 2) / 12)


def calibrate(sf, program, pairs, base):
    """Each (key, bend) held alone for 0.8 s: its frequency as rendered
    (over 0.25 ... 0.7 s), and how far it moves by itself (the spread of
    50 ms measurements, cents)."""
    pairs = sorted(pairs)
    events = [(0.2 + 1.0 * i, 1.0 + 1.0 * i, key, [(0.2 + 1.0 * i - 0.05, bend)]) for i, (key, bend) in enumerate(pairs)]
    x = render(sf, program, events, base)
    out, moves = {}, []
    for i, (key, bend) in enumerate(pairs):
        on = 0.2 + 1.0 * i
        seg = x[int((on + 0.25) * RATE):int((on + 0.7) * RATE)]
        hz = measure_hz(seg, nominal_hz(key, bend))
        out[(key, bend)] = hz
        if bend == 0:
            pieces = [measure_hz(seg[j:j + 4410], hz) for j in range(0, len(seg) - 4410, 2205)]
            moves.append(float(np.std(1200 * np.log2(np.array(pieces) / hz))))
    return out, float(np.median(moves)) if moves else 0.0


def build(cache, parts):
    """Renders the set into cache/notes (once); returns the folder."""
    folder = os.path.join(cache, "notes")
    for name, sf, part, programs in FONTS:
        done = os.path.join(folder, f".{part}-{name}-done")
        if part not in parts or os.path.exists(done):
            continue
        for prog_name, program in programs:
            # The fresh part's phrases are its own even where a preset's
            # name recurs.
            rng = random.Random(f"{name}-{prog_name}" if part != "fresh" else f"fresh-{name}-{prog_name}")
            phrases = []
            for kind in KINDS:
                for n in range(PHRASES_PER_KIND):
                    phrases.append((kind, n) + phrase(kind, rng))
            pairs = set()
            for _, _, events, truth, _ in phrases:
                for on, off, key, bend, kind, vib_hz, vib_bend in truth:
                    pairs.add((key, bend))
                    if vib_bend:
                        pairs.update({(key, vib_bend), (key, -vib_bend)})
            tmp = os.path.join(folder, "calibration")
            os.makedirs(tmp, exist_ok=True)
            tuned, moves = calibrate(sf, program, pairs, os.path.join(tmp, f"{name}-{prog_name}"))
            if moves > MOST_MOVEMENT:
                print(f"{name} {prog_name}: its held notes move by {moves:.1f} c by themselves; left out",
                      file=sys.stderr)
                continue
            for kind, n, events, truth, length in phrases:
                stem = f"{name}-{prog_name}-{kind}-{n}"
                dry_dir = os.path.join(folder, part, "dry")
                hall_dir = os.path.join(folder, part, "hall")
                os.makedirs(dry_dir, exist_ok=True)
                os.makedirs(hall_dir, exist_ok=True)
                x = render(sf, program, events, os.path.join(dry_dir, stem))
                x = x[:int(length * RATE)]
                write_wav(os.path.join(dry_dir, stem + ".wav"), x)
                run(["sox", os.path.join(dry_dir, stem + ".wav"), "-c", "1", os.path.join(hall_dir, stem + ".wav"),
                     *REVERB, "norm", "-3"])
                lines = []
                for on, off, key, bend, tkind, vib_hz, vib_bend in truth:
                    hz = tuned[(key, bend)]
                    extent = 0.0
                    if vib_bend:
                        extent = 600 * np.log2(tuned[(key, vib_bend)] / tuned[(key, -vib_bend)])
                    detuned = 1 if tkind == "detuned" else 0
                    lines.append(f"{on:.4f} {off:.4f} {hz:.5f} {tkind} {vib_hz:.4f} {extent:.3f} {detuned}\n")
                for d in (dry_dir, hall_dir):
                    with open(os.path.join(d, stem + ".truth"), "w") as f:
                        f.writelines(lines)
                    mid = os.path.join(d, stem + ".mid")
                    if os.path.exists(mid):
                        os.remove(mid)
        open(done, "w").close()
    return folder


# ---------------------------------------------------------------------------
# Scoring


def read_truth(path):
    notes = []
    for line in open(path):
        on, off, hz, kind, vib_hz, extent, detuned = line.split()
        notes.append(dict(on=float(on), off=float(off), hz=float(hz), kind=kind, vib_hz=float(vib_hz),
                          vib_cents=float(extent), detuned=int(detuned)))
    return notes


def match(ref, est, pitch=True, offset=False):
    """Greedy one-to-one matching by onset distance; pairs (i, j)."""
    pairs = []
    for i, r in enumerate(ref):
        for j, e in enumerate(est):
            d = abs(e["on"] - r["on"])
            if d > ONSET_TOLERANCE:
                continue
            if pitch and abs(1200 * np.log2(e["hz"] / r["hz"])) > PITCH_TOLERANCE:
                continue
            if offset and abs(e["off"] - r["off"]) > max(ONSET_TOLERANCE, OFFSET_SHARE * (r["off"] - r["on"])):
                continue
            pairs.append((d, i, j))
    pairs.sort()
    used_r, used_e, out = set(), set(), []
    for d, i, j in pairs:
        if i in used_r or j in used_e:
            continue
        used_r.add(i)
        used_e.add(j)
        out.append((i, j))
    return out


class Score:
    def __init__(self):
        self.counts = {}  # measure -> [matched, ref, est]
        self.cents = []
        self.detuned = []
        self.vibrato_found = []
        self.vib_rate = []
        self.vib_extent = []
        self.false_vibrato = []

    def add(self, measure, m, nr, ne):
        c = self.counts.setdefault(measure, [0, 0, 0])
        c[0] += m
        c[1] += nr
        c[2] += ne

    def f(self, measure):
        m, nr, ne = self.counts.get(measure, [0, 0, 0])
        return 200.0 * m / (nr + ne) if nr + ne else float("nan")


def score_file(ref, est, score, kinds_score):
    for measure, kw in [("onset", dict(pitch=False)), ("pitch", dict(pitch=True)),
                        ("offset", dict(pitch=True, offset=True))]:
        pairs = match(ref, est, **kw)
        for s in (score, kinds_score):
            s.add(measure, len(pairs), len(ref), len(est))
        if measure != "pitch":
            continue
        for i, j in pairs:
            r, e = ref[i], est[j]
            err = 1200 * np.log2(e["hz"] / r["hz"])
            for s in (score, kinds_score):
                s.cents.append(abs(err))
                if r["detuned"]:
                    s.detuned.append(abs(err) <= 5.0)
                if r["kind"] == "vibrato":
                    found = e.get("vib_hz", 0) > 0
                    s.vibrato_found.append(found)
                    if found:
                        s.vib_rate.append(abs(e["vib_hz"] - r["vib_hz"]))
                        s.vib_extent.append(abs(e["vib_cents"] - r["vib_cents"]))
                else:
                    s.false_vibrato.append(e.get("vib_hz", 0) > 0)


def velmora_notes(tool, folder, out):
    shutil.rmtree(out, ignore_errors=True)
    run([tool, "-q", "--notes", "-o", out, folder])
    result = {}
    for dirpath, _, names in os.walk(out):
        for name in names:
            if not name.endswith(".notes.csv"):
                continue
            rel = os.path.relpath(os.path.join(dirpath, name), out)[:-len(".notes.csv")]
            rows = open(os.path.join(dirpath, name)).read().splitlines()[1:]
            notes = []
            for row in rows:
                s, e, midi, cents, hz, drift, vhz, vc = row.split(",")
                notes.append(dict(on=float(s), off=float(e), hz=float(hz), vib_hz=float(vhz), vib_cents=float(vc)))
            result[rel] = notes
    return result


def aubio_notes(path, threshold, silence, latency):
    text = run(["aubionotes", "-i", path, "-t", str(threshold), "-s", str(silence)]).stdout.decode()
    notes = []
    for line in text.splitlines():
        parts = line.split()
        if len(parts) != 3:
            continue
        midi, on, off = map(float, parts)
        notes.append(dict(on=on - latency, off=off - latency, hz=440.0 * 2 ** ((midi - 69) / 12)))
    return notes


def files_of(folder, part, cond):
    d = os.path.join(folder, part, cond)
    return sorted(n[:-4] for n in os.listdir(d) if n.endswith(".wav")) if os.path.isdir(d) else []


def report(title, score, kinds):
    def med(v):
        return float(np.median(v)) if v else float("nan")

    def pct(v):
        return 100.0 * float(np.mean(v)) if v else float("nan")

    p95 = float(np.percentile(score.cents, 95)) if score.cents else float("nan")
    print(f"{title}: onset F {score.f('onset'):.1f} %, onset+pitch F {score.f('pitch'):.1f} %, "
          f"with offset {score.f('offset'):.1f} %; cents error median {med(score.cents):.2f} c, "
          f"p95 {p95:.2f} c; detuned within 5 c {pct(score.detuned):.1f} % ({len(score.detuned)}); "
          f"vibrato found {pct(score.vibrato_found):.1f} % ({len(score.vibrato_found)}), rate error "
          f"{med(score.vib_rate):.3f} Hz, extent error {med(score.vib_extent):.2f} c; false vibrato "
          f"{pct(score.false_vibrato):.2f} % ({len(score.false_vibrato)})")
    for kind in KINDS:
        if kind in kinds:
            k = kinds[kind]
            print(f"    {kind:9s} onset F {k.f('onset'):5.1f}  onset+pitch F {k.f('pitch'):5.1f}  "
                  f"with offset {k.f('offset'):5.1f}")


def evaluate(folder, tool, parts, use_aubio):
    found = {}
    for part in parts:
        found[part] = velmora_notes(tool, os.path.join(folder, part), os.path.join(folder, "out-" + part))
    aubio_settings = None
    if use_aubio:
        # Its best settings on the development part (onset and pitch F, dry
        # and hall together), its median onset lateness there taken off.
        best = None
        dev = [(os.path.join(folder, "dev", cond, stem), stem) for cond in ("dry", "hall")
               for stem in files_of(folder, "dev", cond)]
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            for threshold in (0.2, 0.3, 0.5):
                for silence in (-60, -50, -40):
                    runs = list(pool.map(lambda b: aubio_notes(b[0] + ".wav", threshold, silence, 0.0), dev))
                    lateness, score = [], Score()
                    for (base, _), est in zip(dev, runs):
                        ref = read_truth(base + ".truth")
                        for i, j in match(ref, est, pitch=False):
                            lateness.append(est[j]["on"] - ref[i]["on"])
                    latency = float(np.median(lateness)) if lateness else 0.0
                    for (base, _), est in zip(dev, runs):
                        for e in est:
                            e["on"] -= latency
                            e["off"] -= latency
                        score_file(read_truth(base + ".truth"), est, score, Score())
                    if best is None or score.f("pitch") > best[0]:
                        best = (score.f("pitch"), threshold, silence, latency)
        aubio_settings = best[1:]
        print(f"aubionotes: -t {best[1]} -s {best[2]}, lateness {1000 * best[3]:.1f} ms taken off")
    for part in parts:
        for cond in ("dry", "hall"):
            for who in ("velmora", "aubionotes") if use_aubio else ("velmora",):
                score, kinds = Score(), {}
                for stem in files_of(folder, part, cond):
                    base = os.path.join(folder, part, cond, stem)
                    ref = read_truth(base + ".truth")
                    if who == "velmora":
                        est = found[part].get(os.path.join(cond, stem), [])
                    else:
                        est = aubio_notes(base + ".wav", *aubio_settings)
                    kind = stem.split("-")[2]
                    score_file(ref, est, score, kinds.setdefault(kind, Score()))
                report(f"{who} {part} {cond}", score, kinds)


def bench(tool, path):
    """CPU time of the accurate track against the notes of the same file,
    one thread, whole processes in turn (nine pairs, medians)."""
    def cpu(args):
        before = os.times()
        subprocess.run(args, stdout=subprocess.DEVNULL, check=True)
        after = os.times()
        return (after.children_user - before.children_user) + (after.children_system - before.children_system)

    plain, notes = [], []
    for _ in range(9):
        plain.append(cpu([tool, "-q", "-j1", path]))
        notes.append(cpu([tool, "-q", "-j1", "--notes", path]))
    ratios = np.array(notes) / np.array(plain)
    print(f"track {np.median(plain):.3f} s, notes {np.median(notes):.3f} s of CPU; notes against track "
          f"{np.median(ratios):.3f} (pair by pair, median)")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("cache")
    ap.add_argument("--part", default="all", choices=["dev", "held", "fresh", "all"])
    ap.add_argument("--tool", default=os.path.join(ROOT, "build", "default", "pitch", "velmora-pitch"))
    ap.add_argument("--no-aubio", action="store_true")
    ap.add_argument("--bench")
    args = ap.parse_args()
    if args.bench:
        bench(args.tool, args.bench)
        return
    parts = ["dev", "held", "fresh"] if args.part == "all" else [args.part]
    folder = build(args.cache, set(parts) | {"dev"})
    evaluate(folder, args.tool, parts, not args.no_aubio)


if __name__ == "__main__":
    main()
