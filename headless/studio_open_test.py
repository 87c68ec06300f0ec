#!/usr/bin/env python3
"""The studio opens what the converter reads: each file below, made here by
sox, opusenc and lame from one sung-like phrase, is opened by
`velmora-headless --ui studio` and analysed by both methods; its --status
names the file and the method, and its track (--track) holds the very
estimates velmora-pitch writes for the same file, text for text (the CSV's
nine digits give every float exactly). A file neither reader takes is
refused with velmora-pitch's reason.
Usage: studio_open_test.py HEADLESS PITCH REPO"""

import os
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HEADLESS = os.path.abspath(sys.argv[1])
PITCH = os.path.abspath(sys.argv[2])
REPO = os.path.abspath(sys.argv[3])
METHODS = ["cepstrum", "accurate"]


def sox(*args):
    subprocess.run(["sox", "-R", "-D"] + list(args), check=True)


def make_files(work):
    """The phrase at 48 kHz in two channels (a glide, a breath, a held note
    with vibrato), then the same in every form the studio is to open."""
    src = os.path.join(work, "src.wav")
    sox("-n", "-r", "48000", "-b", "32", "-e", "floating-point", "-c", "2", src, "synth", "1.2", "sawtooth",
        "180-330", "synth", "1.2", "sine", "amod", "5", "fade", "0.05", "1.2", "0.2", "pad", "0", "0.3", "vol", "0.4")
    files = {}

    def add(name, form, rate=None):
        files[name] = os.path.join(work, name)
        sox(src, *form, files[name], *(["rate", "-v", rate] if rate else []))

    add("rate48000.wav", ["-b", "16"])
    add("bits24.wav", ["-b", "24"], "44100")  # no resampling in the converter
    add("float96k.wav", ["-e", "floating-point", "-b", "32", "-c", "1"], "96000")
    add("bits8.wav", ["-b", "8", "-c", "1"], "22050")
    add("take.flac", ["-b", "24"])
    add("take.ogg", [])
    add("take.aiff", ["-b", "16"], "44100")
    add("take.w64", ["-b", "16"])
    add("take.caf", ["-b", "16"])
    # sox's MP3 decodes a frame short of its estimated length, and is whole.
    add("sox.mp3", ["-c", "1"], "44100")
    # opusenc and lame read a 16-bit WAV.
    pcm = os.path.join(work, "pcm.wav")
    sox(src, "-b", "16", pcm)
    files["take.opus"] = os.path.join(work, "take.opus")
    subprocess.run(["opusenc", "--quiet", pcm, files["take.opus"]], check=True)
    files["lame.mp3"] = os.path.join(work, "lame.mp3")
    subprocess.run(["lame", "--quiet", pcm, files["lame.mp3"]], check=True)
    return files


def frequencies(csv_text):
    """The estimate column of a track's CSV, as text."""
    lines = csv_text.splitlines()
    assert lines[0] == "time_s,frequency_hz", lines[:1]
    return [line.split(",")[1] for line in lines[1:]]


def check(name, path, method, work):
    track = os.path.join(work, f"{name}.{method}.csv")
    run = subprocess.run([HEADLESS, "-C", REPO, "-s", "960x540", "--ui", "studio", "--analysis", method, "--status",
                          "--track", track, path, os.path.join(work, f"{name}.{method}.png")],
                         capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        return f"FAIL  {name} {method}: exit {run.returncode}: {run.stderr.strip()!r}"
    if not run.stdout.startswith(f"{name} | {method} | "):
        return f"FAIL  {name} {method}: status {run.stdout.strip()!r}"
    tool = subprocess.run([PITCH, "-q", "--analysis", method, path], capture_output=True, text=True, timeout=120)
    if tool.returncode != 0:
        return f"FAIL  {name} {method}: velmora-pitch: {tool.stderr.strip()!r}"
    with open(track) as f:
        studio = frequencies(f.read())
    expected = frequencies(tool.stdout)
    if len(studio) < 200 or studio != expected:
        diff = next((i for i, (a, b) in enumerate(zip(studio, expected)) if a != b), min(len(studio), len(expected)))
        return (f"FAIL  {name} {method}: {len(studio)} frames against velmora-pitch's {len(expected)}, "
                f"first difference at frame {diff}")
    return None


def main():
    work = tempfile.mkdtemp(prefix="studio_open.")
    failures = []
    try:
        files = make_files(work)
        cases = [(name, path, method) for name, path in sorted(files.items()) for method in METHODS]
        with ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda c: check(*c, work), cases))
        for (name, _, method), problem in zip(cases, results):
            print(problem or f"ok    {name} {method}")
            if problem:
                failures.append(problem)

        # Refused by both: the converter's reason, as velmora-pitch gives it.
        junk = os.path.join(work, "junk.flac")
        with open(junk, "wb") as f:
            f.write(b"fLaC" + bytes(100))
        run = subprocess.run([HEADLESS, "-C", REPO, "--ui", "studio", junk, os.path.join(work, "junk.png")],
                             capture_output=True, text=True, timeout=60)
        tool = subprocess.run([PITCH, "-q", junk], capture_output=True, text=True, timeout=60)
        reason = tool.stderr.strip().split(": ", 1)[-1]
        if run.returncode != 1 or run.stderr.strip() != f"velmora-headless: {junk}: {reason}":
            failures.append(f"FAIL  junk.flac: exit {run.returncode}, {run.stderr.strip()!r} (expected {reason!r})")
            print(failures[-1])
        else:
            print("ok    junk.flac refused with the converter's reason")
        print(f"{len(cases) + 1 - len(failures)} of {len(cases) + 1} cases passed")
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
