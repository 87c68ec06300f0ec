#!/usr/bin/env python3
"""The studio's note layer in velmora-headless: three held notes, in tune,
18 c sharp and 35 c flat (green, amber and red). The studio's notes
(--notes) are velmora-pitch --notes's CSV line for line; the picture with
--layers notes differs from --layers none only in the plot, in one band of
rows a note (its bar and cents label, in its colour, across its share of
the time) and in the summary's box at the plot's top; the key N takes the
layer away again; with the mouse on a bar the status line names the note.
Usage: studio_notes_test.py HEADLESS PITCH REPO"""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HEADLESS = os.path.abspath(sys.argv[1])
PITCH = os.path.abspath(sys.argv[2])
REPO = os.path.abspath(sys.argv[3])
W, H = 800, 500
BOTTOM = 60  # the overview strip and the status line
RATE = 44100
# (hertz, seconds): A3 in tune, C#4 18 c sharp, E4 35 c flat.
NOTES = [(220.0, 0.8), (440.0 * 2 ** (-8 / 12) * 2 ** (18 / 1200), 0.8), (440.0 * 2 ** (-5 / 12) * 2 ** (-35 / 1200), 0.8)]
COLORS = [(0x20, 0xA0, 0x20), (0xF0, 0xA0, 0x10), (0xD0, 0x30, 0x30)]  # STUDIO_NOTE_COLORS as RGB


def write_melody(path):
    samples = []
    phase = 0.0
    for hz, seconds in NOTES:
        for i in range(int(seconds * RATE)):
            phase += 2 * math.pi * hz / RATE
            samples.append(int(7000 * sum(math.sin(h * phase) / h for h in (1, 2, 3))))
    data = struct.pack("<%dh" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, 2 * RATE, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def headless(work, name, extra):
    out = os.path.join(work, name + ".ppm")
    args = [HEADLESS, "-C", REPO, "-s", f"{W}x{H}", "--ui", "studio"] + extra
    run = subprocess.run(args + [os.path.join(work, "melody.wav"), out], check=True, capture_output=True, text=True)
    with open(out, "rb") as f:
        data = f.read()
    header = b"P6\n%d %d\n255\n" % (W, H)
    assert data.startswith(header), data[:20]
    return data[len(header):], run.stdout


def pixel(p, x, y):
    i = (y * W + x) * 3
    return tuple(p[i:i + 3])


def main():
    work = tempfile.mkdtemp(prefix="studio_notes.")
    failures = []

    def check(ok, what):
        print(("ok    " if ok else "FAIL  ") + what)
        if not ok:
            failures.append(what)

    try:
        wav = os.path.join(work, "melody.wav")
        write_melody(wav)
        cli = subprocess.run([PITCH, "--notes", wav], check=True, capture_output=True, text=True).stdout
        studio_csv = os.path.join(work, "studio.csv")
        notes, _ = headless(work, "notes", ["--layers", "notes", "--notes", studio_csv])
        none, _ = headless(work, "none", ["--layers", "none"])
        with open(os.path.join(work, "keyed.events"), "w") as f:
            f.write("key n\nframes 2\n")
        keyed, _ = headless(work, "keyed", ["--layers", "notes", "--events", os.path.join(work, "keyed.events")])
        # A band of 20 c takes in the note 18 c sharp: green, where it was amber.
        wide, _ = headless(work, "wide", ["--layers", "notes", "--in_tune", "20"])
        check(sum(1 for i in range(0, len(wide), 3) if tuple(wide[i:i + 3]) == COLORS[1]) == 0 and
              sum(1 for i in range(0, len(notes), 3) if tuple(notes[i:i + 3]) == COLORS[1]) > 0,
              "in_tune 20 draws the note 18 c sharp as in tune")
        with open(studio_csv) as f:
            mine = f.read()
        rows = [line.split(",") for line in cli.splitlines()[1:]]
        check(len(rows) == 3, f"the tool finds the three notes ({len(rows)})")
        check(mine == cli, "the studio's notes are velmora-pitch --notes's, line for line")
        check([int(r[2]) for r in rows] == [57, 61, 64], "A3, C#4, E4")
        check(keyed == none, "the key N takes the note layer away")

        changed = [(x, y) for y in range(H) for x in range(W) if pixel(notes, x, y) != pixel(none, x, y)]
        ys = sorted({y for _, y in changed})
        check(bool(changed) and max(ys) < H - BOTTOM, "the notes change the plot alone")
        # The summary's two lines are the first band of rows from the plot's
        # top; then a band a note, highest note first, each under 24 rows
        # (its bar and its label just under it).
        bands = []
        for y in ys:
            if bands and y <= bands[-1][-1] + 10:
                bands[-1].append(y)
            else:
                bands.append([y])
        check(len(bands) == 4, f"the summary and three notes' bands of rows ({len(bands)})")
        if len(bands) == 4:
            plot_width = max(x for x, _ in changed) - min(x for x, _ in changed)
            spans = []
            for k, band in enumerate(bands[1:]):
                xs = [x for x, y in changed if band[0] <= y <= band[-1]]
                spans.append((min(xs), max(xs)))
                check(len(band) < 24, f"band {k}: {len(band)} rows")
                note = 2 - k  # the highest first
                inked = {pixel(notes, x, y) for x, y in changed if band[0] <= y <= band[-1]}
                check(COLORS[note] in inked, f"the {['in-tune', 'near', 'off'][note]} note's label in its colour")
                share = (spans[-1][1] - spans[-1][0]) / max(plot_width, 1)
                check(abs(share - 1 / 3) < 0.05, f"band {k} spans its note's share of the time ({share:.3f})")
            check(spans[2][1] <= spans[1][0] + 2 and spans[1][1] <= spans[0][0] + 2, "the notes in time order")
            # The mouse on the first note's bar: its words lead the status line.
            bar_y = bands[3][0] + 2
            x = (spans[2][0] + spans[2][1]) // 2
            with open(os.path.join(work, "hover.events"), "w") as f:
                f.write(f"move {x} {bar_y}\nframes 2\n")
            _, status = headless(work, "hover", ["--layers", "notes", "--status", "--events",
                                                 os.path.join(work, "hover.events")])
            check(status.startswith("note A3 0 c 220.0 Hz, 0:00.0"), f"the status line names the note: {status.strip()}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
