"""Quality of both pitch estimators on a test set made here: espeak-ng
voices (Praat's track as the reference), sox tones and sines 60-1000 Hz,
and a melody in white noise. aubio runs beside them as a peer. Prints one
table; run through tools/bench_accuracy.sh."""
import os
import subprocess
import sys

import numpy as np

RATE = 44100
FRAME = 1024 / RATE
PAUSE = 0.5  # seconds of dither before and after each sentence

VOICES = [  # (voice, pitch 0-99, text)
    ("en", 25, "The quick brown fox jumps over the lazy dog near the river bank."),
    ("en+f3", 60, "She sells sea shells by the sea shore every summer morning."),
    ("de", 15, "Der alte Mann geht jeden Morgen mit seinem Hund im Park spazieren."),
    ("de+f2", 50, "Heute scheint die Sonne und wir fahren an den schoenen See."),
    ("fr", 35, "Le petit chat dort tranquillement sous la table de la cuisine."),
    ("fr+f4", 75, "Nous allons au marche acheter des pommes et du pain frais."),
    ("es", 5, "El viejo pescador vuelve a casa cuando cae la noche sobre el mar."),
    ("it+f1", 45, "Domani mattina andiamo insieme alla stazione per prendere il treno."),
]
TONE_HZ = [60, 70, 80, 100, 150, 220, 330, 500, 700, 1000]
MELODY_HZ = [65.4, 98.0, 130.8, 196.0, 261.6, 392.0, 523.3, 784.0, 329.6, 110.0]
NOTE, GAP = 0.3, 0.15


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


def write_wav(path, x):
    import wave
    pcm = np.clip(np.round(x * 32767), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def make_set(tmp):
    speech = []
    for i, (voice, pitch, text) in enumerate(VOICES):
        raw, out = f"{tmp}/raw{i}.wav", f"{tmp}/speech{i}.wav"
        run(["espeak-ng", "-v", voice, "-p", str(pitch), "-w", raw, text])
        # Resampled, padded with digital silence, then 1-LSB dither over all.
        run(["sox", raw, "-r", str(RATE), "-b", "16", "-c", "1", out, "rate", "-h", str(RATE),
             "pad", str(PAUSE), str(PAUSE), "dither"])
        speech.append((f"{voice} p{pitch}", out))
    tones = []
    for hz in TONE_HZ:
        for kind in ("sine", "sawtooth"):
            out = f"{tmp}/{kind}{hz}.wav"
            run(["sox", "-R", "-n", "-r", str(RATE), "-b", "16", "-c", "1", out, "synth", "1", kind, str(hz),
                 "vol", "0.5"])
            tones.append((kind, hz, out))
    # The melody: harmonic notes with gaps, in white noise at two SNRs.
    rng = np.random.default_rng(7)
    parts, truth, t = [], [], 0.0
    for hz in MELODY_HZ:
        n = np.arange(int(NOTE * RATE))
        note = sum(np.sin(2 * np.pi * hz * h * n / RATE) / h for h in range(1, 7))
        parts += [note, np.zeros(int(GAP * RATE))]
        truth.append((t, t + NOTE, hz))
        t += NOTE + GAP
    clean = np.concatenate(parts)
    voiced = np.concatenate([np.ones(int(NOTE * RATE)), np.zeros(int(GAP * RATE))] * len(MELODY_HZ)) > 0
    power = np.mean(clean[voiced] ** 2)
    melodies = []
    for snr in (10, 0):
        noise = rng.standard_normal(len(clean)) * np.sqrt(power / 10 ** (snr / 10))
        mix = clean + noise
        mix *= 0.3 / np.max(np.abs(mix))
        out = f"{tmp}/melody{snr}.wav"
        write_wav(out, mix)
        melodies.append((snr, out))
    return speech, tones, melodies, truth


def ours(path, method, probe):
    """(centre times, hz) of a track; our frames are stamped with their start."""
    rows = [line.split(",") for line in run([probe, "-a", method, path]).splitlines()[1:]]
    t = np.array([float(r[0]) for r in rows]) + FRAME / 2
    return t, np.array([float(r[1]) for r in rows])


def aubio(path):
    rows = [line.split() for line in run(["aubiopitch", "-i", path, "-p", "yinfft", "-B", "2048", "-H", "256",
                                          "-u", "Hz"]).splitlines() if line.strip()]
    return np.array([float(r[0]) for r in rows]), np.array([float(r[1]) for r in rows])


def praat(path, tmp):
    script = f"{tmp}/pitch.praat"
    with open(script, "w") as f:
        f.write('form Pitch\n  sentence file\nendform\n'
                'Read from file: file$\n'
                'To Pitch (ac): 256/44100, 75, 15, "no", 0.03, 0.45, 0.01, 0.35, 0.14, 800\n'
                'n = Get number of frames\n'
                'for i to n\n'
                '  t = Get time from frame number: i\n'
                '  f = Get value in frame: i, "Hertz"\n'
                '  appendInfoLine: fixed$(t, 6), " ", f\n'
                'endfor\n')
    rows = [line.split() for line in run(["praat", "--run", script, path]).splitlines() if line.strip()]
    t = np.array([float(r[0]) for r in rows])
    f = np.array([float(r[1]) if r[1] != "--undefined--" else 0.0 for r in rows])
    return t, f


def at(times, track):
    """The track's value nearest each of `times`."""
    t, f = track
    i = np.clip(np.searchsorted(t, times), 1, len(t) - 1)
    i -= (times - t[i - 1]) < (t[i] - times)
    return f[i]


def main():
    probe = sys.argv[1]
    tmp = sys.argv[2]
    speech, tones, melodies, truth = make_set(tmp)
    methods = {
        "cepstrum": lambda p: ours(p, "cepstrum", probe),
        "accurate": lambda p: ours(p, "accurate", probe),
        "aubio yinfft": aubio,
    }
    rows = {m: {} for m in methods}
    detail = []
    for name, method in methods.items():
        gpe = [0, 0]
        miss = [0, 0]
        fa = [0, 0]
        for label, path in speech:
            ref = praat(path, tmp)
            track = method(path)
            duration = float(run(["soxi", "-D", path]))
            t = track[0]
            want = at(t, ref)
            got = track[1]
            both = (want > 0) & (got > 0)
            g = np.sum(np.abs(got[both] / want[both] - 1) > 0.2)
            gpe[0] += g
            gpe[1] += np.sum(both)
            miss[0] += np.sum((want > 0) & (got <= 0))
            miss[1] += np.sum(want > 0)
            # Frames wholly inside a pause (the centre a frame's half away).
            pause = (t < PAUSE - FRAME / 2) | (t > duration - PAUSE + FRAME / 2)
            fa[0] += np.sum(pause & (got > 0))
            fa[1] += np.sum(pause)
            detail.append(f"{name:13s} {label:10s} gpe {100 * g / max(1, np.sum(both)):5.1f} %")
        rows[name]["speech GPE vs Praat"] = 100 * gpe[0] / max(1, gpe[1])
        rows[name]["speech misses"] = 100 * miss[0] / max(1, miss[1])
        rows[name]["pause false alarms"] = 100 * fa[0] / max(1, fa[1])
        for kind in ("sine", "sawtooth"):
            worst, where = 101.0, 0
            for k, hz, path in tones:
                if k != kind:
                    continue
                t, got = method(path)
                inside = (t > FRAME / 2) & (t < 1 - FRAME / 2)
                ok = 100 * np.mean(np.abs(got[inside] / hz - 1) <= 0.03)
                if ok < worst:
                    worst, where = ok, hz
            rows[name][f"{kind}s 60-1000 Hz, worst tone within 3 %"] = (worst, where)
        for snr, path in melodies:
            t, got = method(path)
            ok = [0, 0]
            gap = [0, 0]
            for start, end, hz in truth:
                inside = (t > start + FRAME / 2) & (t < end - FRAME / 2)
                ok[0] += np.sum(np.abs(got[inside] / hz - 1) <= 0.03)
                ok[1] += np.sum(inside)
                silent = (t > end + FRAME / 2) & (t < end + GAP - FRAME / 2)
                gap[0] += np.sum(silent & (got > 0))
                gap[1] += np.sum(silent)
            rows[name][f"melody {snr} dB SNR within 3 %"] = 100 * ok[0] / ok[1]
            rows[name][f"melody {snr} dB, false pitch in gaps"] = 100 * gap[0] / gap[1]
    keys = list(rows["accurate"].keys())
    print("| measure | " + " | ".join(methods) + " |")
    print("|---|" + "---|" * len(methods))
    for key in keys:
        cells = []
        for name in methods:
            v = rows[name][key]
            cells.append(f"{v[0]:.1f} % (at {v[1]} Hz)" if isinstance(v, tuple) else f"{v:.1f} %")
        print(f"| {key} | " + " | ".join(cells) + " |")
    if os.environ.get("BENCH_DETAIL"):
        print("\n".join(detail))


if __name__ == "__main__":
    main()
