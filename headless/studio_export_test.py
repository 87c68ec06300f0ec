#!/usr/bin/env python3
"""The studio's exports against velmora-pitch and the headless picture.
For a 16-bit stereo WAV (the built-in reader's) and a 48 kHz FLAC (the
converter's), by both methods, `velmora-headless --ui studio` runs a script
that saves the whole track with Ctrl+S in each format (chosen by the name's
extension), selects a stretch and saves it again, then saves the view with
Ctrl+E and Shift+Ctrl+E, the save dialog answered by --save. The whole
track is velmora-pitch's output for the same path and method, byte for
byte; the selection's CSV is its head and an unbroken run of its lines
(neither the first nor the last), and the selection's PitchTier and JAMS
are velmora-pitch's cut to those frames: PitchTier's points renumbered
from 1 and counted in the head, JAMS's data list holding those frames, the
time domain the whole file's. The Ctrl+E picture is the bytes of the
headless picture of the same view, and Shift+Ctrl+E's the same pixels,
each a 2 x 2 block. A save to a folder that is not there ends the run with
the reason, and so does a --save that no dialog asked for.
Usage: studio_export_test.py HEADLESS PITCH REPO"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from concurrent.futures import ThreadPoolExecutor

HEADLESS = os.path.abspath(sys.argv[1])
PITCH = os.path.abspath(sys.argv[2])
REPO = os.path.abspath(sys.argv[3])
METHODS = ["cepstrum", "accurate"]
FORMATS = [("csv", ".csv"), ("pitchtier", ".PitchTier"), ("jams", ".jams")]
SCRIPT = """# the whole track in each format
key ctrl+s
key ctrl+s
key ctrl+s
# a stretch of it
down 300 270
move 400 270
move 600 270
up 600 270
key ctrl+s
key ctrl+s
key ctrl+s
frames 60
key ctrl+e
frames 1
key shift+ctrl+e
"""


def pixels(path):
    """Width, height and the RGB rows of a PNG file of 8-bit truecolour."""
    data = open(path, "rb").read()
    width, height = struct.unpack(">II", data[16:24])
    at, z = 8, b""
    while at < len(data):
        (n,) = struct.unpack(">I", data[at:at + 4])
        if data[at + 4:at + 8] == b"IDAT":
            z += data[at + 8:at + 8 + n]
        at += 12 + n
    raw = zlib.decompress(z)
    stride = width * 3 + 1
    return width, height, [raw[y * stride + 1:(y + 1) * stride] for y in range(height)]


def doubled(rows):
    out = []
    for row in rows:
        wide = b"".join(row[x:x + 3] * 2 for x in range(0, len(row), 3))
        out += [wide, wide]
    return out


def cut_pitchtier(text, times):
    """velmora-pitch's PitchTier cut to the frames at `times`."""
    lines = text.split("\n")
    head_end = next(i for i, line in enumerate(lines) if line.startswith("points: size = ")) + 1
    blocks = [lines[i:i + 3] for i in range(head_end, len(lines) - 1, 3)]
    kept = [b for b in blocks if b[1].split("= ")[1].strip() in times]
    out = lines[:head_end - 1] + [f"points: size = {len(kept)} "]
    for k, b in enumerate(kept, 1):
        out += [f"points [{k}]:"] + b[1:]
    return "\n".join(out) + "\n"


def cut_jams(text, times):
    """velmora-pitch's JAMS cut to the frames at `times`."""
    lines = text.split("\n")
    data = [i for i, line in enumerate(lines) if line.startswith('      {"time": ')]
    entries = [lines[i].rstrip(",") for i in data]
    kept = [e for e in entries if e.split('"time": ')[1].split(",")[0] in times]
    body = [e + "," for e in kept[:-1]] + kept[-1:]
    return "\n".join(lines[:data[0]] + body + lines[data[-1] + 1:])


def check(name, path, method, work):
    tag = f"{name} {method}"
    out = os.path.join(work, f"{name}-{method}")
    os.mkdir(out)
    script = os.path.join(out, "script")
    with open(script, "w") as f:
        f.write(SCRIPT)
    saves = [f"whole{ext}" for _, ext in FORMATS] + [f"sel{ext}" for _, ext in FORMATS] + ["view.png", "view2.png"]
    command = [HEADLESS, "-C", REPO, "--ui", "studio", "--analysis", method, "-s", "960x540", "--events", script]
    for s in saves:
        command += ["--save", os.path.join(out, s)]
    run = subprocess.run(command + [path, os.path.join(out, "shot.png")], capture_output=True, timeout=120)
    if run.returncode != 0:
        return [f"FAIL  {tag}: velmora-headless exit {run.returncode}: {run.stderr.decode().strip()}"]
    problems = []
    tool = {}
    for word, ext in FORMATS:
        expected = subprocess.run([PITCH, "-q", "--analysis", method, "-f", word, path], capture_output=True,
                                  check=True, timeout=120).stdout
        tool[word] = expected.decode()
        if open(os.path.join(out, f"whole{ext}"), "rb").read() != expected:
            problems.append(f"FAIL  {tag}: the whole track as {word} is not velmora-pitch's")
    lines = tool["csv"].split("\n")[:-1]
    selected = open(os.path.join(out, "sel.csv")).read().split("\n")[:-1]
    body = selected[1:]
    first = lines.index(body[0]) if body and body[0] in lines else -1
    if selected[:1] != lines[:1] or first <= 1 or lines[first:first + len(body)] != body or \
            first + len(body) >= len(lines):
        problems.append(f"FAIL  {tag}: the selection's CSV is not a run of velmora-pitch's lines inside the track")
    else:
        times = {line.split(",")[0] for line in body}
        if open(os.path.join(out, "sel.PitchTier")).read() != cut_pitchtier(tool["pitchtier"], times):
            problems.append(f"FAIL  {tag}: the selection's PitchTier is not velmora-pitch's cut to it")
        if open(os.path.join(out, "sel.jams")).read() != cut_jams(tool["jams"], times):
            problems.append(f"FAIL  {tag}: the selection's JAMS is not velmora-pitch's cut to it")
    view = open(os.path.join(out, "view.png"), "rb").read()
    if view != open(os.path.join(out, "shot.png"), "rb").read():
        problems.append(f"FAIL  {tag}: Ctrl+E's picture is not the headless picture of the view")
    w, h, rows = pixels(os.path.join(out, "view.png"))
    w2, h2, rows2 = pixels(os.path.join(out, "view2.png"))
    if (w2, h2) != (2 * w, 2 * h) or rows2 != doubled(rows):
        problems.append(f"FAIL  {tag}: Shift+Ctrl+E's picture ({w2}x{h2}) is not the view at twice its size")
    return problems or [f"ok    {tag}: {len(body)} of {len(lines) - 1} frames selected"]


def refusals(path, work):
    """A save that fails, and a --save that nothing asked for."""
    problems = []
    script = os.path.join(work, "one-save")
    with open(script, "w") as f:
        f.write("key ctrl+s\n")
    cases = [(["--save", os.path.join(work, "missing", "t.csv")], "Cannot save: No such file or directory"),
             (["--save", os.path.join(work, "t.csv"), "--save", os.path.join(work, "u.csv")],
              "--save: 1 of the answers were not asked for")]
    for extra, reason in cases:
        run = subprocess.run([HEADLESS, "-C", REPO, "--ui", "studio", "--events", script] + extra +
                             [path, os.path.join(work, "r.png")], capture_output=True, text=True, timeout=120)
        if run.returncode != 1 or run.stderr.strip() != f"velmora-headless: {reason}":
            problems.append(f"FAIL  refusal: exit {run.returncode}, {run.stderr.strip()!r} (expected {reason!r})")
    return problems or ["ok    a failed save and an unasked --save end the run with their reasons"]


def main():
    work = tempfile.mkdtemp(prefix="studio_export.")
    try:
        wav = os.path.join(work, "take.wav")
        flac = os.path.join(work, "take48.flac")
        subprocess.run(["sox", "-R", "-D", "-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", "1.5", "sine",
                        "196-392", "sine", "300", "vol", "0.7", "pad", "0.2", "0.2"], check=True)
        subprocess.run(["sox", "-R", "-D", wav, "-r", "48000", flac], check=True)
        cases = [(n, p, m) for n, p in (("wav", wav), ("flac", flac)) for m in METHODS]
        with ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda c: check(*c, work), cases))
        results.append(refusals(wav, work))
        lines = [line for r in results for line in r]
        print("\n".join(lines))
        failed = [line for line in lines if line.startswith("FAIL")]
        print(f"{len(lines) - len(failed)} of {len(lines)} checks passed")
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
