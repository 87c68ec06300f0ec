"""Quality of the pitch estimators on the evaluation set (tools/eval_set.py):
recorded voices scored against Praat's To Pitch (ac) 75-800 Hz, sampled
instruments against their notes, and the synthetic checks; aubio's yinfft
and yin beside us. Prints Markdown tables; run through tools/bench_accuracy.sh.

  bench_accuracy.py CACHE PART VELMORA_PITCH [OLD_VELMORA_PITCH]

PART is dev, held or both. OLD_VELMORA_PITCH, when given, adds a column of
another build's accurate method (the one before a change, say).
BENCH_FRAMES=FILE.npz keeps every scored frame's (confidence, right) of our
accurate method, for tools/plot_reliability.py."""
import glob
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np

RATE = 44100
MARGIN = 0.025  # seconds a synthetic frame's centre keeps from a stretch's edges
WORKERS = 4


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


def read_csv_track(path):
    rows = [line.split(",") for line in open(path).read().splitlines()[1:] if line]
    t = np.array([float(r[0]) for r in rows])
    f = np.array([float(r[1]) for r in rows])
    c = np.array([float(r[2]) if len(r) > 2 and r[2] else float(float(r[1]) > 0) for r in rows])
    return t, f, c


def ours(binary, analysis, wavs, out_dir):
    """Our tracks of every file, by frame centre, from one batch run over
    the folder that holds them all."""
    root = os.path.commonpath([os.path.dirname(w) for w in wavs])
    cols = "confidence" if analysis == "accurate" else "voiced"
    subprocess.run([binary, "--analysis", analysis, "-c", cols, "--time", "center", "-q", "-o", out_dir, root],
                   check=True, capture_output=True)
    tracks = {}
    for w in wavs:
        rel = os.path.relpath(w, root)
        tracks[w] = read_csv_track(os.path.join(out_dir, os.path.splitext(rel)[0] + ".csv"))
    return tracks


def aubio(method, wavs, cache):
    def one(w):
        out = os.path.join(cache, "aubio", method, os.path.relpath(w, cache) + ".txt")
        if not os.path.exists(out):
            os.makedirs(os.path.dirname(out), exist_ok=True)
            text = run(["aubiopitch", "-i", w, "-p", method, "-B", "2048", "-H", "256", "-u", "Hz"])
            with open(out + ".tmp", "w") as f:
                f.write(text)
            os.rename(out + ".tmp", out)
        rows = [line.split() for line in open(out).read().splitlines() if line.strip()]
        t = np.array([float(r[0]) for r in rows])
        f = np.array([float(r[1]) for r in rows])
        return t, f, (f > 0).astype(float)

    with ThreadPoolExecutor(WORKERS) as pool:
        return dict(zip(wavs, pool.map(one, wavs)))


PRAAT_SCRIPT = """form Pitch
  sentence list
endform
files = Read Strings from raw text file: list$
n = Get number of strings
for k to n
  selectObject: files
  line$ = Get string: k
  tab = index(line$, tab$)
  in$ = left$(line$, tab - 1)
  out$ = mid$(line$, tab + 1, 10000)
  sound = Read from file: in$
  pitch = To Pitch (ac): 256/44100, 75, 15, "no", 0.03, 0.45, 0.01, 0.35, 0.14, 800
  frames = Get number of frames
  text$ = ""
  for i to frames
    t = Get time from frame number: i
    f = Get value in frame: i, "Hertz"
    text$ = text$ + fixed$(t, 6) + " " + string$(f) + newline$
  endfor
  writeFile: out$, text$
  removeObject: sound, pitch
endfor
"""


def praat(wavs, cache):
    outs = {w: os.path.join(cache, "praat", os.path.relpath(w, cache) + ".txt") for w in wavs}
    todo = [w for w in wavs if not os.path.exists(outs[w])]
    if todo:
        script = os.path.join(cache, "pitch.praat")
        with open(script, "w") as f:
            f.write(PRAAT_SCRIPT)
        chunks = [todo[i::WORKERS] for i in range(WORKERS)]

        def batch(k):
            list_path = os.path.join(cache, f"praat-{k}.list")
            with open(list_path, "w") as f:
                for w in chunks[k]:
                    os.makedirs(os.path.dirname(outs[w]), exist_ok=True)
                    f.write(f"{w}\t{outs[w]}\n")
            run(["praat", "--run", script, list_path])

        with ThreadPoolExecutor(WORKERS) as pool:
            list(pool.map(batch, range(WORKERS)))
    tracks = {}
    for w in wavs:
        rows = [line.split() for line in open(outs[w]).read().splitlines() if line.strip()]
        t = np.array([float(r[0]) for r in rows])
        f = np.array([float(r[1]) if r[1] != "--undefined--" else 0.0 for r in rows])
        tracks[w] = (t, f, (f > 0).astype(float))
    return tracks


def at(times, track):
    """The track's value nearest each of `times` (0 outside it)."""
    t, f = track[0], track[1]
    if len(t) == 0:
        return np.zeros(len(times))
    i = np.clip(np.searchsorted(t, times), 1, max(1, len(t) - 1))
    if len(t) > 1:
        i -= (times - t[i - 1]) < (t[i] - times)
    else:
        i[:] = 0
    v = f[i].copy()
    step = np.median(np.diff(t)) if len(t) > 1 else 0.01
    v[(times < t[0] - step) | (times > t[-1] + step)] = 0.0
    return v


def cents(a, b):
    with np.errstate(divide="ignore", invalid="ignore"):
        return np.where((a > 0) & (b > 0), 1200 * np.log2(a / np.maximum(b, 1e-9)), np.inf)


class Frames:
    """Every scored frame of our accurate method: confidence and right."""

    def __init__(self):
        self.confidence, self.right, self.kind = [], [], []

    def add(self, confidence, right, kind):
        self.confidence.append(confidence)
        self.right.append(right)
        self.kind += [kind] * len(confidence)


def score_voices(tracks, reference, frames=None):
    both = gross = wrong = total = 0
    for w, (t, f, c) in tracks.items():
        ref = at(t, reference[w])
        v, rv = f > 0, ref > 0
        b = v & rv
        both += np.sum(b)
        gross += np.sum(np.abs(f[b] / ref[b] - 1) > 0.2)
        wrong += np.sum(v != rv)
        total += len(t)
        if frames is not None:
            frames.add(c[b], np.abs(cents(f[b], ref[b])) <= 50, "voice")
    return {"voices: gross pitch error vs Praat": 100 * gross / max(1, both),
            "voices: voicing decision error": 100 * wrong / max(1, total)}


def read_notes(wav):
    return [tuple(float(x) for x in line.split()) for line in open(wav[:-4] + ".notes")]


# The instrument files by kind (tools/eval_set.py): the held notes, and the
# harder material, each scored apart.
KINDS = [("instruments", ""), ("decaying notes", "-decay-"), ("notes in a hall", "-hall-"),
         ("leaps in a hall", "-leaps-")]


def kind_of(wav):
    name = os.path.basename(wav)
    return next((label for label, mark in KINDS[1:] if mark in name), KINDS[0][0])


def score_kinds(tracks, frames=None):
    rows = {}
    for label, _ in KINDS:
        part = {w: v for w, v in tracks.items() if kind_of(w) == label}
        if part:
            rows.update(score_instruments(part, frames, label))
    return rows


def score_instruments(tracks, frames=None, label="instruments"):
    n = good = down = up = 0
    for w, (t, f, c) in tracks.items():
        for on, off, midi in read_notes(w):
            hz = 440 * 2 ** ((midi - 69) / 12)
            inside = (t >= on + 0.1) & (t <= off - 0.05)
            g = f[inside]
            n += len(g)
            good += np.sum(np.abs(cents(g, hz)) <= 50)
            down += np.sum(np.abs(cents(g, hz / 2)) <= 50)
            up += np.sum(np.abs(cents(g, hz * 2)) <= 50)
            if frames is not None:
                voiced = g > 0
                frames.add(c[inside][voiced], np.abs(cents(g[voiced], hz)) <= 50, "instrument")
    return {f"{label}: frames within 50 cents": 100 * good / max(1, n),
            f"{label}: octave down / up": (100 * down / max(1, n), 100 * up / max(1, n))}


def score_synthetic(tracks):
    """Per check, the share of frames right (hz within 3 %, or unvoiced
    where no pitch is due), worst file of each group."""
    groups = {}
    for w, (t, f, c) in tracks.items():
        name = os.path.basename(w)[:-4]
        ok = n = 0
        for a, b, hz in [tuple(float(x) for x in line.split()) for line in open(w[:-4] + ".truth")]:
            inside = (t >= a + MARGIN) & (t <= b - MARGIN)
            g = f[inside]
            n += len(g)
            ok += np.sum(g == 0) if hz == 0 else np.sum(np.abs(g / hz - 1) <= 0.03)
        group = name.rstrip("0123456789").replace("db", "")
        if name.startswith("melody"):
            group = name
        share = 100 * ok / max(1, n)
        if group not in groups or share < groups[group][0]:
            groups[group] = (share, name)
    return groups


def cell(v):
    if isinstance(v, tuple) and isinstance(v[1], str):
        return f"{v[0]:.1f} % ({v[1]})"
    if isinstance(v, tuple):
        return f"{v[0]:.1f} / {v[1]:.1f} %"
    return f"{v:.1f} %"


def table(title, methods, rows):
    print(f"\n{title}\n")
    print("| measure | " + " | ".join(methods) + " |")
    print("|---|" + "---|" * len(methods))
    for key in rows[methods[0]]:
        print(f"| {key} | " + " | ".join(cell(rows[m][key]) if key in rows[m] else "" for m in methods) + " |")


def main():
    cache, part, binary = sys.argv[1], sys.argv[2], os.path.realpath(sys.argv[3])
    old = os.path.realpath(sys.argv[4]) if len(sys.argv) > 4 else None
    parts = ["dev", "held"] if part == "both" else [part]
    keep = os.environ.get("BENCH_FRAMES")
    frames = Frames() if keep else None
    out = os.path.join(cache, "out")
    subprocess.run(["rm", "-rf", out], check=True)
    os.makedirs(out)
    for p in parts:
        voices = sorted(glob.glob(f"{cache}/voices/{p}/*/*.wav"))
        instruments = sorted(glob.glob(f"{cache}/instruments/{p}/*.wav"))
        reference = praat(voices, cache)
        methods = {"accurate": lambda ws, tag: ours(binary, "accurate", ws, f"{out}/{p}-{tag}-accurate")}
        if old:
            methods["accurate before"] = lambda ws, tag: ours(old, "accurate", ws, f"{out}/{p}-{tag}-old")
        methods["cepstrum"] = lambda ws, tag: ours(binary, "cepstrum", ws, f"{out}/{p}-{tag}-cepstrum")
        methods["aubio yinfft"] = lambda ws, tag: aubio("yinfft", ws, cache)
        methods["aubio yin"] = lambda ws, tag: aubio("yin", ws, cache)
        methods["Praat"] = lambda ws, tag: reference if tag == "voices" else praat(ws, cache)
        rows = {}
        for name, method in methods.items():
            f = frames if name == "accurate" else None
            rows[name] = {}
            if name != "Praat":
                rows[name].update(score_voices(method(voices, "voices"), reference, f))
            else:
                rows[name].update({"voices: gross pitch error vs Praat": 0.0, "voices: voicing decision error": 0.0})
            rows[name].update(score_kinds(method(instruments, "instruments"), f))
        table(f"{p}: {len(voices)} voice files, {len(instruments)} instrument files", list(methods), rows)
    synthetic = sorted(glob.glob(f"{cache}/synthetic/*.wav"))
    methods = {"accurate": lambda: ours(binary, "accurate", synthetic, f"{out}/synthetic-accurate")}
    if old:
        methods["accurate before"] = lambda: ours(old, "accurate", synthetic, f"{out}/synthetic-old")
    methods["aubio yinfft"] = lambda: aubio("yinfft", synthetic, cache)
    rows = {name: {k: v for k, v in sorted(score_synthetic(m()).items())} for name, m in methods.items()}
    table("synthetic checks: frames right, worst file of each kind (hz within 3 %, or no pitch where none is due)",
          list(methods), rows)
    if frames is not None:
        c = np.concatenate(frames.confidence) if frames.confidence else np.zeros(0)
        r = np.concatenate(frames.right) if frames.right else np.zeros(0, bool)
        np.savez(keep, confidence=c, right=r, kind=np.array(frames.kind))
        high = c >= 0.9
        print(f"\nconfidence >= 0.9: {np.sum(high)} frames, {100 * np.mean(r[high]) if np.any(high) else 0:.2f} % "
              "within 50 cents")


if __name__ == "__main__":
    main()
