#!/usr/bin/env python3
"""Feeds a raw recording (16-bit mono, 44100 Hz) into a FIFO at the pace
it plays, as a microphone would deliver it, for a sound server's pipe
source to read.

  pulse_feed.py RECORDING.raw FIFO COUNT_FILE

Writes 10 ms at a time, each when its time has come on the monotonic clock
from the first write: a writer held up catches up at once, and never runs
ahead. After each write the bytes written so far go into COUNT_FILE (a
fixed-width decimal number, overwritten in place), so that whoever stops
this process reads how much it had handed on. After the recording comes
silence, at the same pace, until it is ended: a microphone in a quiet
room goes on delivering, and a pipe source delivers only what is
written."""
import os
import sys
import time

RATE_BYTES = 44100 * 2
CHUNK = 441 * 2  # 10 ms

recording, fifo, count_file = sys.argv[1:4]
data = open(recording, 'rb').read()
count = os.open(count_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
os.pwrite(count, b'%012d\n' % 0, 0)
out = os.open(fifo, os.O_WRONLY)
start = time.monotonic()
sent = 0
silence = bytes(CHUNK)
while True:
    due = start + sent / RATE_BYTES
    now = time.monotonic()
    if due > now:
        time.sleep(due - now)
    piece = data[sent:sent + CHUNK] if sent < len(data) else silence
    done = 0
    while done < len(piece):
        done += os.write(out, piece[done:])
    sent += len(piece)
    os.pwrite(count, b'%012d\n' % sent, 0)
