#!/usr/bin/env python3
"""The studio's layers in velmora-headless's pictures: two notes with their
harmonics drawn with --layers none, spectrogram, waveform, both, all and
the default. Each picture is the same bytes every time (the spectrogram's
columns come from threads, and the picture waits for all of them); the
default is every layer; the spectrogram changes the plot alone and the
waveform the rows under it (the strip above the overview, the overview's
waveform) while taking its rows from the plot; at the fitted zoom there are
no cents guides, so "all" is "spectrogram,waveform,notes".
Usage: studio_layers_test.py HEADLESS REPO"""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HEADLESS = os.path.abspath(sys.argv[1])
REPO = os.path.abspath(sys.argv[2])
W, H = 800, 500
BOTTOM = 60  # the overview strip and the status line


def write_tone(path):
    """220 Hz for a second, then 330 Hz, each with three harmonics, mono."""
    frames = []
    for i in range(2 * 44100):
        f = 220.0 if i < 44100 else 330.0
        v = sum(math.sin(2 * math.pi * f * h * i / 44100) / h for h in (1, 2, 3))
        frames.append(int(v * 7000))
    data = struct.pack("<%dh" % len(frames), *frames)
    fmt = struct.pack("<HHIIHH", 1, 1, 44100, 88200, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def picture(work, name, layers):
    out = os.path.join(work, name + ".ppm")
    args = [HEADLESS, "-C", REPO, "-s", f"{W}x{H}", "--ui", "studio"]
    if layers is not None:
        args += ["--layers", layers]
    subprocess.run(args + [os.path.join(work, "tone.wav"), out], check=True, stdout=subprocess.DEVNULL)
    with open(out, "rb") as f:
        data = f.read()
    header = b"P6\n%d %d\n255\n" % (W, H)
    assert data.startswith(header), data[:20]
    return data[len(header):]


def rows_differing(a, b):
    return [y for y in range(H) if a[y * W * 3:(y + 1) * W * 3] != b[y * W * 3:(y + 1) * W * 3]]


def main():
    work = tempfile.mkdtemp(prefix="studio_layers.")
    failures = []

    def check(ok, what):
        print(("ok    " if ok else "FAIL  ") + what)
        if not ok:
            failures.append(what)

    try:
        write_tone(os.path.join(work, "tone.wav"))
        runs = [("none", "none"), ("spectrogram", "spectrogram"), ("spectrogram2", "spectrogram"),
                ("waveform", "waveform"), ("both", "spectrogram,waveform,notes"), ("all", "all"), ("default", None)]
        with ThreadPoolExecutor(max_workers=2) as pool:
            pictures = dict(zip([r[0] for r in runs], pool.map(lambda r: picture(work, *r), runs)))
        none, spectrogram = pictures["none"], pictures["spectrogram"]
        check(pictures["spectrogram2"] == spectrogram, "the spectrogram's picture is the same bytes every time")
        check(pictures["default"] == pictures["all"], "the default is every layer")
        check(pictures["all"] == pictures["both"], "no cents guides at the fitted zoom")
        changed = rows_differing(none, spectrogram)
        check(len(changed) > 200 and max(changed) < H - BOTTOM,
              f"the spectrogram changes the plot's rows alone ({len(changed)} rows, the last {max(changed, default=-1)})")
        plot = (min(changed), max(changed) + 1) if changed else (0, 1)
        first, last = plot[0] * W * 3, plot[1] * W * 3
        moved = sum(1 for i in range(first, last, 3) if spectrogram[i:i + 3] != none[i:i + 3])
        check(moved > (last - first) // 3 // 2, f"the spectrogram covers the plot ({moved} of {(last - first) // 3} pixels)")
        waveform = pictures["waveform"]
        low = rows_differing(none, waveform)
        check(any(y >= H - BOTTOM for y in low), "the waveform is drawn in the overview")
        check(none[(H - 1) * W * 3:] == waveform[(H - 1) * W * 3:], "the status line stays where it was")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
