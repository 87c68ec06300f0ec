#!/usr/bin/env python3
"""velmora-headless's command line: each row runs the driver once and checks
its exit status and its standard error (one line, matched by a regular
expression), and where the row says so its standard output and the size of
the image it wrote. Usage: headless_cli_test.py HEADLESS REPO"""

import os
import re
import resource
import math
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HEADLESS = os.path.abspath(sys.argv[1])
REPO = os.path.abspath(sys.argv[2])


def wav(channels=1, rate=44100, bits=16, fmt=1, samples=2048, first=b"fmt ", riff=b"RIFF"):
    """A WAV file of `samples` zero frames, with the header fields given."""
    block = channels * bits // 8
    data = bytes(samples * block)
    chunk = struct.pack("<HHIIHH", fmt, channels, rate, rate * block, block, bits)
    body = b"WAVE" + first + struct.pack("<I", len(chunk)) + chunk + b"data" + struct.pack("<I", len(data)) + data
    return riff + struct.pack("<I", len(body)) + body


def tone_wav(hz, seconds=0.5):
    """A mono WAV of a sine at `hz`."""
    n = int(44100 * seconds)
    data = b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * hz * i / 44100))) for i in range(n))
    chunk = struct.pack("<HHIIHH", 1, 1, 44100, 88200, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(chunk)) + chunk + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def sparse_wav(path, data_bytes):
    """A stereo WAV whose data chunk claims `data_bytes` bytes, the file
    extended to hold them without writing them (a sparse file)."""
    with open(path, "wb") as f:
        f.write(wav(channels=2, samples=0)[:-4] + struct.pack("<I", data_bytes & 0xFFFFFFFF))
        f.truncate(44 + data_bytes)


def setup(work):
    with open(os.path.join(work, "ok.wav"), "wb") as f:
        f.write(wav())
    with open(os.path.join(work, "-x.wav"), "wb") as f:
        f.write(wav())
    with open(os.path.join(work, "a442.wav"), "wb") as f:
        f.write(tone_wav(442.0))
    headers = {
        "short.wav": wav()[:20],
        "notriff.wav": wav(riff=b"RIFX"),
        "fmtlate.wav": wav(first=b"LIST"),
        "channels.wav": wav(channels=3),
        "bits.wav": wav(bits=8),
        "rate.wav": wav(rate=48000),
        "float.wav": wav(fmt=3),
        "nodata.wav": wav(samples=0),
    }
    for name, data in headers.items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    os.mkdir(os.path.join(work, "dir.wav"))
    os.mkfifo(os.path.join(work, "fifo.conf"))
    locked = os.path.join(work, "locked.wav")
    with open(locked, "wb") as f:
        f.write(wav())
    os.chmod(locked, 0)
    # Ten minutes of stereo: more than the viewer's pool; and one past the
    # whole-file reader's limit.
    sparse_wav(os.path.join(work, "ten_minutes.wav"), 600 * 44100 * 4)
    sparse_wav(os.path.join(work, "huge.wav"), 2**31)
    # The largest sound the viewer holds, as the README states it, and one
    # sample frame more.
    sparse_wav(os.path.join(work, "largest.wav"), LARGEST)
    sparse_wav(os.path.join(work, "past_largest.wav"), LARGEST + 4)
    # A folder so deep that its absolute path does not fit 260 bytes, with a
    # file that is found by its short relative name.
    deep = os.path.join(work, *(["d" * 50] * 6))
    os.makedirs(deep)
    shutil.copy(os.path.join(work, "ok.wav"), os.path.join(deep, "a.wav"))
    os.mkdir(os.path.join(work, "empty"))
    os.mkdir(os.path.join(work, "out"))
    with open(os.path.join(work, "locked.events"), "w") as f:
        f.write("frames 1\n")
    os.chmod(os.path.join(work, "locked.events"), 0)
    with open(os.path.join(work, "bom.events"), "wb") as f:
        f.write(b"\xef\xbb\xbfframes 1\n")
    return deep


TOO_LONG = "longer than the viewer holds"
LARGEST = 100_625_792  # bytes of samples, the README's figure
C = ["-C", REPO]  # where the logo is
N0 = ["-n", "0"]  # the click only: enough to see the file taken

# (name, arguments, expected status, stderr pattern or None for empty, cwd key, output that must exist
#  or (output, width, height) for a PNG of that size[, stdout pattern[, how to run: "stdout" a file to
#  write standard output to, "fsize" the largest file the driver may write (RLIMIT_FSIZE, a disk that is
#  full past it), "absent" an output that must not be there]])
ROWS = [
    # Help: on standard output, exit 0, with what -s really does.
    ("--help", ["--help"], 0, None, "work", None, r"(?s)^usage: velmora-headless .*640,000 pixels.*1066x600"),
    ("-h before other words", ["-h", "-x", "ok.wav"], 0, None, "work", None, r"^usage: velmora-headless"),
    # The screen is fitted to about 640,000 pixels of its shape.
    ("-s 1920x1080 is 1066x600", C + N0 + ["ok.wav", "hd.png"], 0, None, "work", ("hd.png", 1066, 600),
     r"screen 1066x600, written to hd.png"),
    ("-s 1000x640 is itself", C + N0 + ["-s", "1000x640", "ok.wav", "s1000.png"], 0, None, "work",
     ("s1000.png", 1000, 640), None),
    # Numbers, strictly: the whole argument, in range.
    ("-m 0", C + ["-m", "0", "ok.wav", "o.png"], 2, r"-m: 0 is outside 1 to 2000", "work", None),
    ("-m 2001", C + ["-m", "2001", "ok.wav", "o.png"], 2, r"-m: 2001 is outside 1 to 2000", "work", None),
    ("-m 1 runs", C + ["-m", "1", "-s", "320x200", "ok.wav", "m1.png"], 0, None, "work", "m1.png"),
    ("-m 2000 runs", C + ["-m", "2000", "-s", "320x200", "ok.wav", "m2000.png"], 0, None, "work", "m2000.png"),
    ("-n abc", C + ["-n", "abc", "ok.wav", "o.png"], 2, r'-n: "abc" is not a whole number', "work", None),
    ("-n 4x", C + ["-n", "4x", "ok.wav", "o.png"], 2, r'-n: "4x" is not a whole number', "work", None),
    ("-n -1", C + ["-n", "-1", "ok.wav", "o.png"], 2, r"-n: -1 is outside 0 to 100000", "work", None),
    ("-n huge", C + ["-n", "99999999999999999999", "ok.wav", "o.png"], 2, r"-n: 9+ is outside", "work", None),
    ("-n5 joined", C + ["-n5", "ok.wav", "n5.png"], 0, None, "work", "n5.png"),
    ("-n 5 apart", C + ["-n", "5", "ok.wav", "n5b.png"], 0, None, "work", "n5b.png"),
    ("-p 2000", C + ["-p", "2000", "ok.wav", "o.png"], 2, r"-p: 2000 is outside 0 to 1000", "work", None),
    ("-p 999999999", C + ["-p", "999999999", "ok.wav", "o.png"], 2, r"-p: 999999999 is outside", "work", None),
    ("-p500 joined", C + ["-p500", "-s", "320x200", "ok.wav", "p.png"], 0, None, "work", "p.png"),
    ("-s overflow", C + ["-s", "99999999999x1", "ok.wav", "o.png"], 2, r"-s: 99999999999 is outside 1 to", "work",
     None),
    ("-s 0x5", C + ["-s", "0x5", "ok.wav", "o.png"], 2, r"-s: 0 is outside 1 to", "work", None),
    ("-s 320", C + ["-s", "320", "ok.wav", "o.png"], 2, r'-s: "320" is not WIDTHxHEIGHT', "work", None),
    ("-s 320x200x1", C + ["-s", "320x200x1", "ok.wav", "o.png"], 2, r'-s: "200x1" is not a whole number', "work",
     None),
    ("-s320x200 joined", C + ["-s320x200"] + N0 + ["ok.wav", "s.png"], 0, None, "work", "s.png"),
    # The shape of the command line.
    ("unknown option", C + ["-x", "ok.wav", "o.png"], 2, r"-x: unknown option", "work", None),
    ("value missing", C + ["ok.wav", "o.png", "-n"], 2, r"-n: needs a value", "work", None),
    ("one file", C + ["ok.wav"], 2, r"^usage: velmora-headless", "work", None),
    ("three files", C + ["ok.wav", "o.png", "p.png"], 2, r"p.png: one argument too many", "work", None),
    ("-- ends options", C + N0 + ["--", "-x.wav", "dash.png"], 0, None, "work", "dash.png"),
    # Each refusal of the file with its own reason.
    ("missing", C + ["nothere.wav", "o.png"], 1, r"nothere.wav: not found$", "work", None),
    ("directory", C + ["dir.wav", "o.png"], 1, r"dir.wav: not a regular file$", "work", None),
    ("unreadable", C + ["locked.wav", "o.png"], 1, r"locked.wav: cannot be read$", "work", None),
    ("path too long", C + ["x" * 300 + ".wav", "o.png"], 1, r"x+\.wav: path too long", "work", None),
    ("too short", C + ["short.wav", "o.png"], 1, r"too short for a WAV header \(20 bytes\)", "work", None),
    ("not RIFF", C + ["notriff.wav", "o.png"], 1, r"not a RIFF/WAVE file$", "work", None),
    ("format not first", C + ["fmtlate.wav", "o.png"], 1, r"the format chunk is not the first chunk$", "work",
     None),
    ("channels", C + ["channels.wav", "o.png"], 1, r"3 channels \(only 1 or 2\)$", "work", None),
    ("bits", C + ["bits.wav", "o.png"], 1, r"8 bits per sample \(only 16\)$", "work", None),
    ("rate", C + ["rate.wav", "o.png"], 1, r"sample rate 48000 Hz \(only 44100\)$", "work", None),
    ("not PCM", C + ["float.wav", "o.png"], 1, r"not PCM \(audio format 3\)$", "work", None),
    ("no data", C + ["nodata.wav", "o.png"], 1, r"nodata.wav: no data$", "work", None),
    ("ten minutes", C + N0 + ["ten_minutes.wav", "o.png"], 1, TOO_LONG + r".*velmora-pitch", "work", None),
    ("2 GiB", C + N0 + ["huge.wav", "o.png"], 1, TOO_LONG, "work", None),
    ("the largest sound", C + N0 + ["-s", "320x200", "largest.wav", "largest.png"], 0, None, "work", "largest.png"),
    ("one sample more", C + N0 + ["past_largest.wav", "o.png"], 1, TOO_LONG, "work", None),
    ("no logo", ["-C", "empty", "ok.wav", "o.png"], 1, r"assets/logo.png: not found \(looked in .*/empty\)$",
     "work", None),
    # A settings file that is a FIFO is reported, never opened (which would hang).
    ("settings FIFO", C + N0 + ["--settings", "fifo.conf", "ok.wav", "fifo.png"], 0,
     r"fifo.conf: not a regular file; using the defaults$", "work", "fifo.png"),
    # Paths as given, relative to the starting directory, -C or not.
    ("deep relative", C + N0 + ["a.wav", "deep.png"], 0, None, "deep", "deep.png"),
    ("relative with -C", C + N0 + ["../ok.wav", "rel.png"], 0, None, "out", "rel.png"),
    # Outputs that meet a full disk: each is a failure with the system's
    # reason, and an image cut short never stands under OUT's name.
    ("summary to a full device", C + N0 + ["ok.wav", "full1.png"], 1, r"standard output: No space left on device$",
     "work", "full1.png", None, {"stdout": "/dev/full"}),
    ("status to a full device", C + N0 + ["--ui", "studio", "--status", "ok.wav", "full2.png"], 1,
     r"standard output: No space left on device$", "work", "full2.png", None, {"stdout": "/dev/full"}),
    ("image to a full disk", C + N0 + ["ok.wav", "cut.png"], 1, r"cut.png: cannot write \(File too large\)$", "work",
     None, None, {"fsize": 1000, "absent": "cut.png"}),
    ("image with no folder", C + N0 + ["ok.wav", "nowhere/o.png"], 1,
     r"nowhere/o.png: cannot write \(No such file or directory\)$", "work", None),
    # The events file: as unreadable as a sound file can be, and a UTF-8 mark
    # before its first line, as the settings file allows.
    ("unreadable events", C + N0 + ["--events", "locked.events", "ok.wav", "ev.png"], 1,
     r"locked.events: cannot be read$", "work", None),
    ("events with a byte-order mark", C + N0 + ["--ui", "studio", "--events", "bom.events", "ok.wav", "bom.png"], 0,
     None, "work", "bom.png"),
    # The reference pitch: the readout of a 442 Hz tone counts its cents
    # from it; outside its range it is a bad command line.
    ("studio readout at 442", C + ["-s", "640x400", "--ui", "studio", "--tuning=442", "--status", "a442.wav",
     "t442.png"], 0, None, "work", "t442.png", r"\| 0:00\.000 A4 0 c 44[12]\.\d\d Hz"),
    ("studio readout at 415", C + ["-s", "640x400", "--ui", "studio", "--tuning", "415", "--status", "a442.wav",
     "t415.png"], 0, None, "work", "t415.png", r"\| 0:00\.000 A#4 \+9 c 44[12]\.\d\d Hz"),
    ("studio readout at 440", C + ["-s", "640x400", "--ui", "studio", "--status", "a442.wav", "t440.png"], 0, None,
     "work", "t440.png", r"\| 0:00\.000 A4 \+8 c 44[12]\.\d\d Hz"),
    ("--tuning 500", C + ["--tuning", "500", "ok.wav", "o.png"], 2,
     r'--tuning: "500" is not a pitch from 415 to 466 Hz$', "work", None),
    ("--status in the classic interface", C + N0 + ["--status", "ok.wav", "st.png"], 2,
     r"--status: the classic interface has no status line", "work", None),
    ("--layers in the classic interface", C + N0 + ["--layers", "none", "ok.wav", "la.png"], 2,
     r"--layers: the classic interface has no layers", "work", None),
    ("--layers with a word it does not know", C + N0 + ["--ui", "studio", "--layers", "spectrum", "ok.wav", "lb.png"],
     2, r"--layers: not a list of spectrogram, waveform, cents, all, none", "work", None),
    ("--layers none in the studio", C + N0 + ["--ui", "studio", "--layers", "none", "ok.wav", "lc.png"], 0, None,
     "work", "lc.png"),
]

# Pictures under a reference pitch, each against the default's: 440 chosen
# in so many words draws the default's very bytes, 415 other ones. (name,
# the words of both, the other's words, whether the two are the same)
PICTURES = [
    ("classic at 440", C + ["-s", "1000x640", "--axis", "semitone", "--labels", "both"], ["--tuning", "440"], True),
    ("classic at 415", C + ["-s", "1000x640", "--axis", "semitone", "--labels", "both"], ["--tuning", "415"], False),
    ("studio at 440.000", C + ["-s", "640x400", "--ui", "studio"], ["--tuning=440.000"], True),
    ("studio at 415", C + ["-s", "640x400", "--ui", "studio"], ["--tuning=415"], False),
]


def compare_pictures(work):
    """Each PICTURES row drawn twice: the lines its comparison gives, and
    the failures among them."""
    lines, failures = [], 0
    for k, (name, both, other, same) in enumerate(PICTURES):
        images = []
        for n, extra in enumerate(([], other)):
            out = f"picture{k}_{n}.png"
            run = subprocess.run([HEADLESS] + both + extra + ["a442.wav", out], cwd=work, capture_output=True,
                                 text=True, timeout=60)
            if run.returncode != 0:
                images = None
                lines.append(f"FAIL  {name}: exit {run.returncode}: {run.stderr.strip()!r}")
                break
            with open(os.path.join(work, out), "rb") as f:
                images.append(f.read())
        if images is None:
            failures += 1
        elif (images[0] == images[1]) != same:
            lines.append(f"FAIL  {name}: the pictures {'differ' if same else 'are the same'}")
            failures += 1
        else:
            lines.append(f"ok    {name}")
    return lines, failures


def main():
    work = tempfile.mkdtemp(prefix="headless_cli.")
    try:
        deep = setup(work)
        cwds = {"work": work, "deep": deep, "out": os.path.join(work, "out")}
        as_nobody = os.geteuid() == 0 and shutil.which("setpriv") is not None
        if as_nobody:
            # Root reads any file; the unreadable row runs as nobody, who
            # needs to reach the folder and the logo.
            os.chmod(work, 0o755)
        def run_row(row):
            name, args, status, pattern, cwd, output = row[:6]
            stdout_pattern = row[6] if len(row) > 6 else None
            how = row[7] if len(row) > 7 else {}
            size = None
            if isinstance(output, tuple):
                output, *size = output
            command = [HEADLESS] + args
            if name.startswith("unreadable") and os.geteuid() == 0:
                if not as_nobody:
                    return f"skip  {name}: running as root without setpriv", 0
                command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + command
            stdout = subprocess.PIPE
            if "stdout" in how:
                stdout = open(how["stdout"], "w")
            def limit():
                # Past the limit a write fails with EFBIG once SIGXFSZ is
                # ignored, as a full disk fails with ENOSPC.
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (how["fsize"], how["fsize"]))
            # The bound only ends a hung run (a FIFO opened as the settings,
            # say): a row draws one small screen, well under a second anywhere.
            run = subprocess.run(command, cwd=cwds[cwd], stdout=stdout, stderr=subprocess.PIPE, text=True,
                                 timeout=60, preexec_fn=limit if "fsize" in how else None)
            if stdout is not subprocess.PIPE:
                stdout.close()
            lines = run.stderr.splitlines()
            problems = []
            if run.returncode != status:
                problems.append(f"exit {run.returncode}, expected {status}")
            if pattern is None and lines:
                problems.append("stderr not empty")
            if pattern is not None and (len(lines) != 1 or not re.search(pattern, lines[0])):
                problems.append(f"stderr does not match /{pattern}/ in one line")
            if output is not None and not os.path.isfile(os.path.join(cwds[cwd], output)):
                problems.append(f"{output} not written in the starting directory")
            elif size is not None:
                with open(os.path.join(cwds[cwd], output), "rb") as f:
                    head = f.read(24)
                if head[:8] != b"\x89PNG\r\n\x1a\n" or list(struct.unpack(">II", head[16:24])) != size:
                    problems.append(f"{output} is not a {size[0]}x{size[1]} PNG")
            if "absent" in how:
                left = [n for n in os.listdir(cwds[cwd]) if n.startswith(how["absent"])]
                if left:
                    problems.append(f"{left} left behind")
            if stdout_pattern is not None and not re.search(stdout_pattern, run.stdout):
                problems.append(f"stdout does not match /{stdout_pattern}/")
            if problems:
                return f"FAIL  {name}: {'; '.join(problems)}\n      stderr: {run.stderr.strip()!r}", 1
            return f"ok    {name}", 0

        # Each row writes its own output file, so the rows run side by side.
        with ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(run_row, ROWS))
        failures = 0
        for text, failed in results:
            print(text)
            failures += failed
        picture_lines, picture_failures = compare_pictures(work)
        for text in picture_lines:
            print(text)
        failures += picture_failures
        total = len(ROWS) + len(PICTURES)
        print(f"{total - failures} of {total} rows passed")
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
