#!/usr/bin/python3
"""Makes docs/python-example.png, the picture of the README's example: a
sung-like phrase synthesised here (vibrato, a breath, a noisy tail), its
track by both methods, and the accurate method's confidence.

Usage: tools/make_python_example.py [OUT.png]   (with velmora installed, and Debian's
python3-matplotlib: scripts/deps.sh python)"""
import os
import sys

import matplotlib

matplotlib.use('Agg')

import numpy as np  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def phrase(rate=48000):
    """Four sung notes with vibrato and a breath between the second and the
    third, over a little noise; float32 at `rate`."""
    rng = np.random.default_rng(11)
    parts = []
    for hz, seconds in [(220.0, 0.6), (246.9, 0.5), (0.0, 0.25), (293.7, 0.6), (261.6, 0.8)]:
        t = np.arange(int(seconds * rate)) / rate
        if hz == 0.0:
            parts.append(rng.normal(0, 0.01, len(t)))
            continue
        f = hz * 2 ** (0.3 / 12 * np.sin(2 * np.pi * 5.5 * t))
        phase = 2 * np.pi * np.cumsum(f) / rate
        voice = sum(np.sin(h * phase) / h ** 1.5 for h in range(1, 9))
        parts.append(0.3 * voice * np.minimum(1, np.minimum(t, t[-1] - t) / 0.04))
    sound = np.concatenate(parts)
    return (sound + rng.normal(0, 0.003, len(sound))).astype(np.float32), rate


samples, sr = phrase()

# --- the README's example ---
import matplotlib.pyplot as plt  # noqa: E402

import velmora  # noqa: E402

accurate = velmora.pitch(samples, sr=sr)  # float32 at 48 kHz: converted as velmora-pitch converts
cepstrum = velmora.pitch(samples, sr=sr, method="cepstrum")

fig, (top, bottom) = plt.subplots(2, 1, figsize=(9, 4.5), sharex=True, height_ratios=[3, 1])
top.plot(cepstrum.time, cepstrum.frequency, ".", ms=2, color="0.6", label="cepstrum")
top.plot(accurate.time, accurate.frequency, lw=1.5, label="accurate")  # NaN: gaps where unvoiced
top.set(ylabel="Hz", ylim=(0, 500))
top.legend(loc="upper left")
bottom.fill_between(accurate.time, accurate.confidence, step="mid", alpha=0.5)
bottom.set(xlabel="seconds", ylabel="voicing", ylim=(0, 1))
print(accurate)  # Track(method='accurate', frames=..., voiced=..., duration=...)
# --- end of the example ---

fig.tight_layout()
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'docs', 'python-example.png')
fig.savefig(out, dpi=100)
print(out)
