"""Speed of velmora-pitch beside aubio's pitch tool (yinfft at the same
frame and hop, 1024 and 256 samples), run by tools/bench_pitch.sh: every
figure is the median of runs of the two commands in turn, each pinned to
the same processors with taskset. Prints the figures of the speed targets
for the cepstrum (--analysis cepstrum), the accurate method's on one and
five cores, and the rows of the README's table.

  bench_speed.py VELMORA_PITCH WORKDIR

Environment: BENCH_RUNS (default 5), BENCH_ONE (the one core, default 2),
BENCH_FIVE (five cores, default 2-6), BENCH_ALL (every core, default all).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time
import wave

import numpy as np

RATE = 44100
HOP = 256
VOICES = [  # (voice, pitch 0-99, text)
    ("en", 25, "The quick brown fox jumps over the lazy dog near the river bank."),
    ("en+f3", 60, "She sells sea shells by the sea shore every summer morning."),
    ("de", 15, "Der alte Mann geht jeden Morgen mit seinem Hund im Park spazieren."),
    ("fr+f4", 75, "Nous allons au marche acheter des pommes et du pain frais."),
    ("es", 5, "El viejo pescador vuelve a casa cuando cae la noche sobre el mar."),
    ("it+f1", 45, "Domani mattina andiamo insieme alla stazione per prendere il treno."),
]
MELODY_HZ = [65.4, 98.0, 130.8, 196.0, 261.6, 392.0, 523.3, 784.0, 329.6, 110.0]


def write_wav(path, pcm, channels=1):
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.astype("<i2").tobytes())


def read_wav(path):
    with wave.open(path) as w:
        return np.frombuffer(w.readframes(w.getnframes()), "<i2").astype(float) / 32768


def make_speech(path, seconds, tmp):
    """espeak-ng sentences, a harmonic melody in white noise, pauses between
    them, 1-LSB triangular dither over everything."""
    rng = np.random.default_rng(21)
    parts = []
    for i, (voice, pitch, text) in enumerate(VOICES):
        raw, res = f"{tmp}/raw{i}.wav", f"{tmp}/res{i}.wav"
        subprocess.run(["espeak-ng", "-v", voice, "-p", str(pitch), "-w", raw, text], check=True)
        subprocess.run(["sox", raw, "-r", str(RATE), "-b", "16", "-c", "1", res, "rate", "-h", str(RATE)], check=True)
        parts.append(read_wav(res))
    notes = []
    for hz in MELODY_HZ:
        n = np.arange(int(0.3 * RATE))
        notes += [sum(np.sin(2 * np.pi * hz * h * n / RATE) / h for h in range(1, 7)) * 0.2, np.zeros(int(0.15 * RATE))]
    melody = np.concatenate(notes)
    melody += rng.standard_normal(len(melody)) * 0.02
    pieces, total, k = [], 0, 0
    while total < seconds * RATE:
        for x in (melody if k % 3 == 2 else parts[k % len(parts)], np.zeros(int(rng.uniform(0.2, 0.8) * RATE))):
            pieces.append(x)
            total += len(x)
        k += 1
    x = np.concatenate(pieces)[: seconds * RATE] * 32767
    x += rng.random(len(x)) - rng.random(len(x))
    write_wav(path, np.clip(np.round(x), -32768, 32767))


def timed(cmd, cpus):
    """Wall seconds and peak RSS (MB) of one pinned run."""
    with tempfile.NamedTemporaryFile("r") as t:
        full = ["/usr/bin/time", "-f", "%M", "-o", t.name, "taskset", "-c", cpus] + cmd
        begun = time.perf_counter()
        subprocess.run(full, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - begun
        return wall, int(t.read().split()[-1]) / 1024


def paired(a, b, cpus_a, cpus_b, runs):
    """Medians of A and B run in turn: (wall a, wall b, rss a, rss b)."""
    timed(a, cpus_a)
    timed(b, cpus_b)
    ra, rb = [], []
    for _ in range(runs):
        ra.append(timed(a, cpus_a))
        rb.append(timed(b, cpus_b))
    med = statistics.median
    return med(r[0] for r in ra), med(r[0] for r in rb), med(r[1] for r in ra), med(r[1] for r in rb)


def cpu_count(cpus):
    n = 0
    for part in cpus.split(","):
        lo, _, hi = part.partition("-")
        n += int(hi or lo) - int(lo) + 1
    return n


def main():
    tool, work = os.path.realpath(sys.argv[1]), sys.argv[2]
    accurate = [tool, "--analysis", "accurate"]
    tool = [tool, "--analysis", "cepstrum"]
    runs = int(os.environ.get("BENCH_RUNS", "5"))
    one = os.environ.get("BENCH_ONE", "2")
    five = os.environ.get("BENCH_FIVE", "2-6")
    every = os.environ.get("BENCH_ALL", f"0-{os.cpu_count() - 1}")
    os.makedirs(f"{work}/short", exist_ok=True)
    speech, sweep = f"{work}/speech.wav", f"{work}/sweep.wav"
    if not os.path.exists(speech):
        make_speech(speech, 600, work)
    if not os.path.exists(sweep):  # the README's sweep: 10 minutes, stereo
        subprocess.run(["sox", "-D", "-n", "-r", str(RATE), "-b", "16", "-c", "2", sweep, "synth", "600",
                        "sine", "110-440", "sine", "220"], check=True)
    if not os.path.exists(f"{work}/short/s199.wav"):
        for i in range(200):
            f = 110 + i % 40 * 7
            subprocess.run(["sox", "-D", "-n", "-r", str(RATE), "-b", "16", "-c", "1", f"{work}/short/s{i}.wav",
                            "synth", "3", "sine", f"{f}-{2 * f}", "sine", str(f * 3 // 2), "remix", "1-2", "vol",
                            "0.7"], check=True)
    aubio = ["aubio", "pitch", "-m", "yinfft", "-B", "1024", "-H", str(HOP), "-i"]
    load = os.getloadavg()[0]
    print(f"{os.cpu_count()} cores, load {load:.1f} at the start; {runs} runs of each, in turn, medians")
    print(f"one core: cpu {one}; five: cpus {five}; all: cpus {every}\n")

    rows = []
    print("one core, velmora-pitch -j1 against aubio yinfft 1024/256:")
    for name, path in (("speech", speech), ("sweep", sweep)):
        hops = (wave.open(path).getnframes()) / HOP
        ours, theirs, rss, rss_aubio = paired(tool + ["-j1", path], aubio + [path], one, one, runs)
        print(f"  {name:7s} {ours:6.2f} s ({1e6 * ours / hops:5.1f} us a hop)   aubio {theirs:6.2f} s "
              f"({1e6 * theirs / hops:5.1f} us)   ratio {ours / theirs:.2f} (target <= 0.75)")
        rows.append((f"{name}, 10 min, 1 core, --analysis cepstrum", ours, rss, theirs, rss_aubio))

    print("\nspeed-up over one core on one long file (speech, 10 minutes):")
    base = None
    for label, cpus in (("5 threads on 5 cores", five), ("15 threads on 15 cores", every)):
        n = cpu_count(cpus)
        many, single, rss, _ = paired(tool + [f"-j{n}", speech], tool + ["-j1", speech], cpus, one, runs)
        target = "4.25" if n == 5 else "12" if n == 15 else "-"
        print(f"  {label:24s} {many:6.2f} s against {single:6.2f} s: {single / many:5.2f}x (target >= {target})")
        base = base or single
        if n == 5:
            _, theirs, _, rss_aubio = paired(tool + [f"-j{n}", speech], aubio + [speech], cpus, cpus, 1)
            rows.append((f"speech, 10 min, {n} cores, --analysis cepstrum", many, rss, theirs, rss_aubio))
            many_sweep, theirs_sweep, rss_s, rss_as = paired(tool + [f"-j{n}", sweep], aubio + [sweep], cpus, cpus,
                                                             runs)
            rows.append((f"sweep, 10 min stereo, {n} cores, --analysis cepstrum", many_sweep, rss_s, theirs_sweep,
                         rss_as))

    print("\n200 files of 3 s on five cores: velmora-pitch -o against one aubio run per file, 5 at a time:")
    listing = " ".join(f"{work}/short/s{i}.wav" for i in range(200))
    loop = ["sh", "-c", f"printf '%s\\n' {listing} | xargs -P 5 -I{{}} aubio pitch -m yinfft -B 1024 -H {HOP} -i {{}}"]
    ours, theirs, rss, rss_aubio = paired(tool + ["-q", "-j5", "-o", f"{work}/out", f"{work}/short"], loop, five, five,
                                          runs)
    print(f"  {ours:6.2f} s against {theirs:6.2f} s: {theirs / ours:5.1f}x")
    rows.append(("200 files of 3 s, 5 cores, --analysis cepstrum", ours, rss, theirs, rss_aubio))

    print("\none long file among short ones on five cores (the 200 files and the speech):")
    mixed = f"{work}/mixed"
    os.makedirs(mixed, exist_ok=True)
    for i in range(200):
        if not os.path.exists(f"{mixed}/s{i}.wav"):
            os.symlink(f"{work}/short/s{i}.wav", f"{mixed}/s{i}.wav")
    if not os.path.exists(f"{mixed}/zz-speech.wav"):
        os.symlink(speech, f"{mixed}/zz-speech.wav")
    together, alone, _, _ = paired(tool + ["-q", "-j5", "-o", f"{work}/out2", mixed],
                                   tool + ["-q", "-j5", "-o", f"{work}/out3", speech], five, five, runs)
    print(f"  all of them {together:6.2f} s; the long file alone {alone:6.2f} s, the short ones alone {ours:6.2f} s")

    print("\nthe accurate method on speech (10 minutes):")
    hops = wave.open(speech).getnframes() / HOP
    for label, cpus in (("1 core", one), ("5 cores", five)):
        n = cpu_count(cpus)
        ours, theirs, rss, rss_aubio = paired(accurate + [f"-j{n}", speech], aubio + [speech], cpus, cpus, runs)
        print(f"  {label:8s} {ours:6.2f} s ({1e6 * ours / hops:5.1f} us a hop)   aubio {theirs:6.2f} s   "
              f"ratio {ours / theirs:.2f}")
        rows.append((f"speech, 10 min, {label}, --analysis accurate", ours, rss, theirs, rss_aubio))

    print("\n| work | velmora-pitch | aubio yinfft 1024/256 |\n|---|---|---|")
    for label, t, r, ta, ra in rows:
        print(f"| {label} | {t:.2f} s, {r:.1f} MB | {ta:.2f} s, {ra:.1f} MB |")


main()
