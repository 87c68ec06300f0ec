#!/usr/bin/env python3
"""Feeds a FIFO, for a sound server's pipe source to read, as a microphone
delivers: 16-bit mono at 44100 Hz at the pace it plays. Silence first,
then, once this process gets SIGUSR1, the recording, then silence again,
until it is ended. A pipe source delivers only what is written, so the
silence is what keeps the input alive, as a real one in a quiet room.

  pulse_feed.py RECORDING.raw FIFO COUNT_FILE [HOLD]

Writes 10 ms at a time, each when its time has come on the monotonic clock
from the first write: a writer held up catches up at once, and never runs
ahead. After each write COUNT_FILE holds two fixed-width numbers,
overwritten in place: the bytes written so far, and where among them the
recording began (-1 before it has), so that whoever stops this process
reads how much of the recording it had handed on. With HOLD, once it has
handed on HOLD bytes of the recording it stops itself (SIGSTOP) until
continued (SIGCONT), so that a test sees the viewer at rest on a known
place in the recording; it then catches up at once."""
import os
import signal
import sys
import time

RATE_BYTES = 44100 * 2
CHUNK = 441 * 2  # 10 ms

recording, fifo, count_file = sys.argv[1:4]
hold = int(sys.argv[4]) if len(sys.argv) > 4 else -1
data = open(recording, 'rb').read()
asked = False


def ask(signum, frame):
    global asked
    asked = True


signal.signal(signal.SIGUSR1, ask)
count = os.open(count_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
os.pwrite(count, b'%012d %012d\n' % (0, -1), 0)
out = os.open(fifo, os.O_WRONLY)
start = time.monotonic()
sent = 0
began = -1
silence = bytes(CHUNK)
while True:
    due = start + sent / RATE_BYTES
    now = time.monotonic()
    if due > now:
        time.sleep(due - now)
    if asked and began < 0:
        began = sent
    at = sent - began
    piece = data[at:at + CHUNK] if began >= 0 and at < len(data) else silence
    done = 0
    while done < len(piece):
        done += os.write(out, piece[done:])
    sent += len(piece)
    os.pwrite(count, b'%012d %012d\n' % (sent, began), 0)
    if began >= 0 and sent - began == hold:
        os.kill(os.getpid(), signal.SIGSTOP)
