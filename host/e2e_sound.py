# Checks a capture of the sound output against the WAV file that was played:
#   e2e_sound.py FILE.wav CAPTURE.raw BYTES_BEFORE_PLAY
# The capture must be silent before "Play", then hold the file's samples
# divided by 8 (the mixer's divisor, truncating) from its start for at least
# 0.8 s, and silence after "Stop" (so not the whole file). Prints the seconds
# that came out intact and the latency from the click, or fails.
#   e2e_sound.py --begun SECONDS FILE.wav CAPTURE.raw BYTES_BEFORE_PLAY
# Succeeds once the capture holds at least SECONDS from where the file's
# start came out (intact or not: the check above says), so that a test can
# wait for sound to have played rather than sleep for it.
import sys, wave
begun = None
if sys.argv[1] == '--begun':
    begun = float(sys.argv[2])
    del sys.argv[1:3]
w = wave.open(sys.argv[1], 'rb')
assert w.getnchannels() == 2 and w.getsampwidth() == 2 and w.getframerate() == 44100
frames = w.readframes(w.getnframes())
def samples(b):
    return [int.from_bytes(b[i:i + 2], 'little', signed=True) for i in range(0, len(b) - 1, 2)]
out = open(sys.argv[2], 'rb').read()
before = int(sys.argv[3])
if begun is not None:
    # The first 50 ms of the file divided by 8, as below, without the whole
    # capture read as numbers.
    head = b''.join(int(s / 8).to_bytes(2, 'little', signed=True) for s in samples(frames[:4410 * 2]))
    at = out.find(head, before)
    sys.exit(0 if at >= 0 and len(out) - at >= begun * 44100 * 4 else 1)
src = samples(frames)
want = [int(s / 8) for s in src]  # the mixer divides by 8, truncating toward zero
assert not any(out[:before]), 'sound before "Play"'
got = samples(out)
# The first 50 ms of the file, wherever they came out.
pattern = b''.join(v.to_bytes(2, 'little', signed=True) for v in want[:4410])
at = out.find(pattern)
assert at >= 0, 'the start of the file never came out'
assert at % 4 == 0, 'out of frame alignment'
start = at // 2
n = 0
while start + n < len(got) and n < len(want) and got[start + n] == want[n]:
    n += 1
played = n / 2 / 44100
rest = got[start + n:]
assert played > 0.8, 'only %.3f s of the file came out intact' % played
assert n < len(want), 'the whole file played: "Stop" did not stop it'
assert not any(rest), 'the sound broke off, or went on after "Stop"'
latency = (at - before) / 4 / 44100
print('%.2f %.2f' % (played, latency))
