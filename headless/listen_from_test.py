#!/usr/bin/env python3
"""The studio's live view through `velmora-headless --listen-from`: a file
fed as the sound input at the frames' pace. For each method: the picture
while listening differs from the idle studio's and is the same on a second
run; the tuner (the status line's last part, and `T` over the plot) reads
the fed note; the take holds every fed sample; `R` ends it and opens it,
the status line naming its path, its track the live analysis's and equal,
CSV line for line, to a fresh analysis of the saved take.
Usage: listen_from_test.py HEADLESS REPO"""

import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import wave

HEADLESS = os.path.abspath(sys.argv[1])
REPO = os.path.abspath(sys.argv[2])
FAILURES = []


def check(ok, what):
    if not ok:
        FAILURES.append(what)
        print("FAIL:", what)


def write_tone(path, hz, seconds):
    """A harmonic tone with a 0.1 s gap at its middle (shorter than the
    tuner's hold), 16-bit mono 44100 Hz."""
    n = int(44100 * seconds)
    samples = []
    for i in range(n):
        if abs(i - n // 2) < 2205:
            samples.append(0)
            continue
        v = sum(math.sin(2 * math.pi * hz * h * i / 44100) / h for h in range(1, 6))
        samples.append(int(round(v * 7000)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(struct.pack("<%dh" % n, *samples))
    return samples


def write_notes(path, notes, silence):
    """Harmonic tones one after another, then `silence` seconds of nothing,
    16-bit mono 44100 Hz."""
    samples = []
    for hz, seconds in notes:
        for i in range(int(44100 * seconds)):
            v = sum(math.sin(2 * math.pi * hz * h * i / 44100) / h for h in range(1, 6))
            samples.append(int(round(v * 7000)))
    samples += [0] * int(44100 * silence)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))


def read_samples(path):
    with wave.open(path, "rb") as w:
        data = w.readframes(w.getnframes())
    return list(struct.unpack("<%dh" % (len(data) // 2), data))


def run(work, *args):
    """One run, its takes in a folder of its own (named by its output), so
    that every run's take has the same name."""
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "xdg-%s-%s" % (args[1], args[-1])))
    r = subprocess.run([HEADLESS, "-C", REPO, "-s", "640x400", "--status"] + list(args),
                       capture_output=True, text=True, env=env, cwd=work)
    if r.returncode != 0:
        FAILURES.append("%s: exit %d: %s" % (args, r.returncode, r.stderr))
    return r


def image(work, name):
    with open(os.path.join(work, name), "rb") as f:
        return f.read()


def main():
    with tempfile.TemporaryDirectory() as work:
        fed = write_tone(os.path.join(work, "c4.wav"), 261.63, 1.5)
        with open(os.path.join(work, "t.ev"), "w") as f:
            f.write("key t\n")
        with open(os.path.join(work, "r.ev"), "w") as f:
            f.write("key r\nframes 1\n")
        for method in ["cepstrum", "accurate"]:
            a = ["--analysis", method, "--listen-from", "c4.wav"]
            idle = run(work, *a, "-n", "0", "idle.ppm")
            live = run(work, *a, "live.ppm")
            again = run(work, *a, "again.ppm")
            big = run(work, *a, "--events", "t.ev", "big.ppm")
            # The accurate track's notes: the opened take's against a fresh run's.
            notes = ["--notes", "live.notes.csv"] if method == "accurate" else []
            stop = run(work, *a, "--events", "r.ev", "--track", "live.csv", *notes, "stop.ppm")
            if FAILURES:
                break
            check(image(work, "live.ppm") != image(work, "idle.ppm"), method + ": live picture differs from idle")
            check(image(work, "live.ppm") == image(work, "again.ppm"), method + ": live picture is the same twice")
            check(image(work, "big.ppm") != image(work, "live.ppm"), method + ": T shows the tuner large")
            check(idle.stdout.startswith("no file"), method + ": before the first frame: " + idle.stdout)
            # The tuner: C4, read at the end of the feed (the cepstral
            # estimate of this tone lies some 5 cents flat).
            m = re.search(r"\| (\S+) ([+-]?\d+) c (\d+\.\d+) Hz$", live.stdout.strip())
            check(m is not None and m.group(1) == "C4" and abs(int(m.group(2))) <= 10,
                  method + ": the tuner reads C4: " + live.stdout)
            check(live.stdout.startswith("REC take-2027-01-01-000000.wav") and "| %s |" % method in live.stdout,
                  method + ": status while listening: " + live.stdout)
            # Every fed sample in the take, which --events' R opened.
            m = re.search(r"take (\S+): (\d+) samples fed, (\d+) in the file\n", stop.stderr)
            check(m is not None, method + ": the take's line: " + stop.stderr)
            if m is None:
                continue
            take = m.group(1)
            check(int(m.group(2)) == len(fed) == int(m.group(3)), method + ": counts " + m.group(0))
            check(read_samples(take) == fed, method + ": the take holds the fed samples")
            check(stop.stdout.startswith(take + " | " + method + " | "), method + ": opened: " + stop.stdout)
            check(image(work, "stop.ppm") != image(work, "live.ppm"), method + ": the opened take's picture")
            fresh = subprocess.run([HEADLESS, "-C", REPO, "-s", "640x400", "--ui", "studio", "--analysis", method,
                                    "--track", os.path.join(work, "fresh.csv"),
                                    *(["--notes", os.path.join(work, "fresh.notes.csv")] if notes else []), take,
                                    os.path.join(work, "fresh.ppm")], capture_output=True, text=True)
            check(fresh.returncode == 0, method + ": fresh analysis " + fresh.stderr)
            with open(os.path.join(work, "live.csv")) as f1, open(os.path.join(work, "fresh.csv")) as f2:
                live_csv, fresh_csv = f1.read(), f2.read()
            check(live_csv == fresh_csv and live_csv.count("\n") > 200,
                  method + ": the live analysis is the fresh one")
            if notes:
                with open(os.path.join(work, "live.notes.csv")) as f1, open(os.path.join(work, "fresh.notes.csv")) as f2:
                    live_notes, fresh_notes = f1.read(), f2.read()
                check(live_notes == fresh_notes and live_notes.count("\n") >= 2,
                      method + ": the opened take's notes are a fresh run's: " + live_notes)
        # The note layer while the take goes on: each note is there once its
        # frames are final and the segmenter's look-ahead has passed (the
        # silence after the last note is longer than both), as a fresh run
        # of the take finds it.
        write_notes(os.path.join(work, "phrase.wav"), [(261.63, 0.6), (329.63, 0.6), (392.0, 0.6)], 3.0)
        during = run(work, "--analysis", "accurate", "--listen-from", "phrase.wav", "--notes", "during.csv",
                     "during.ppm")
        m = re.search(r"take (\S+): (\d+) samples fed", during.stderr)
        check(during.stdout.startswith("REC "), "the take still goes on at the picture: " + during.stdout)
        if m is not None:
            fresh = subprocess.run([HEADLESS, "-C", REPO, "-s", "640x400", "--ui", "studio", "--analysis", "accurate",
                                    "--notes", os.path.join(work, "phrase-fresh.csv"), m.group(1),
                                    os.path.join(work, "phrase-fresh.ppm")], capture_output=True, text=True)
            check(fresh.returncode == 0, "fresh analysis of the phrase " + fresh.stderr)
            with open(os.path.join(work, "during.csv")) as f1, open(os.path.join(work, "phrase-fresh.csv")) as f2:
                live_notes, fresh_notes = f1.read(), f2.read()
            check(live_notes == fresh_notes and live_notes.count("\n") == 4,
                  "the notes drawn while listening are a fresh run's:\n" + live_notes + "against\n" + fresh_notes)
        else:
            check(False, "the phrase's take: " + during.stderr)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        sys.exit(1)
    print("ok")


main()
