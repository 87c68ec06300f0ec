// The sound ring's reader, an AudioWorklet: plays the host's 16-bit stereo
// ring from the play position and stores how far it has read, which is the
// position the audio writer fills up to (platform_web.cpp). At any other
// rate than 44100 Hz it steps through the ring at the rate's ratio.
//
// Beside it the capture ring's writer: the microphone's first channel, as
// 16-bit samples at 44100 Hz, put into the host's capture ring
// (live/ring.h) as live_ring_put puts them. The page asks its AudioContext
// for 44100 Hz, which resamples the microphone; a context at another rate
// is resampled here, linearly.
'use strict';

// The capture ring's words (a LiveRing in the wasm heap, platform_web.cpp).
const RING_SAMPLES = 0, RING_CAPACITY = 1, RING_WRITTEN = 2, RING_READ = 3, RING_DROPPED = 4;

// The samples of one block `input` (-1 ... 1) at 44100 Hz into `out` as
// 16-bit, stepping `step` input frames per sample (1 at 44100 Hz, where each
// input frame is one sample). state.t (the next sample's place, in frames of
// this block) and state.last (the block before's last frame) carry over.
// Returns how many.
function velmoraCaptureConvert(input, state, step, out) {
  const n = input.length;
  let count = 0;
  const at = k => k < 0 ? state.last : input[k];
  while (state.t <= n - 1) {
    const i = Math.floor(state.t), f = state.t - i;
    const x = f === 0 ? at(i) : at(i) + (at(i + 1) - at(i)) * f;
    out[count++] = Math.max(-32768, Math.min(32767, Math.round(x * 32768)));
    state.t += step;
  }
  state.t -= n;
  if (n > 0) state.last = input[n - 1];
  return count;
}

// live_ring_put over the heap: appends values[0 ... count - 1] to the ring
// whose LiveRing is at heap32[ring32]; what does not fit is dropped and
// counted. Returns how many were put in.
function velmoraRingPut(heap16, heap32, ring32, values, count) {
  const samples16 = heap32[ring32 + RING_SAMPLES] >> 1, capacity = heap32[ring32 + RING_CAPACITY] >>> 0;
  const written = Atomics.load(heap32, ring32 + RING_WRITTEN) >>> 0;
  const read = Atomics.load(heap32, ring32 + RING_READ) >>> 0;
  const room = capacity - ((written - read) >>> 0);
  const fit = Math.min(count, room);
  for (let i = 0; i < fit; i++) heap16[samples16 + (((written + i) >>> 0) & (capacity - 1))] = values[i];
  Atomics.store(heap32, ring32 + RING_WRITTEN, (written + fit) | 0);
  if (fit < count) Atomics.add(heap32, ring32 + RING_DROPPED, count - fit);
  return fit;
}

// Reads `count` output frames from the ring (frames ring_frames, starting at
// heap16[ring16]) into left and right as -1 ... 1, stepping `step` ring
// frames per output frame; state.pos (a ring frame) and state.frac (0 ... 1)
// carry over. Each ring frame passed over goes to `consumed` (its two
// samples) when it is given. Returns how many were passed over.
function velmoraRingRead(heap16, ring16, ringFrames, state, step, left, right, consumed) {
  let passed = 0;
  for (let i = 0; i < left.length; i++) {
    const at = ring16 + state.pos * 2;
    left[i] = heap16[at] / 32768;
    right[i] = heap16[at + 1] / 32768;
    state.frac += step;
    while (state.frac >= 1) {
      state.frac -= 1;
      if (consumed) {
        consumed[passed * 2] = heap16[ring16 + state.pos * 2];
        consumed[passed * 2 + 1] = heap16[ring16 + state.pos * 2 + 1];
      }
      passed++;
      state.pos = state.pos + 1 === ringFrames ? 0 : state.pos + 1;
    }
  }
  return passed;
}

if (typeof registerProcessor === 'function') {
  class VelmoraRing extends AudioWorkletProcessor {
    constructor(options) {
      super();
      const o = options.processorOptions;
      this.heap16 = new Int16Array(o.memory);
      this.heap32 = new Int32Array(o.memory);
      this.words = o.shared >> 2;
      this.capture = o.capture;
      this.state = {pos: 0, frac: 0};
      this.step = 44100 / sampleRate;
      this.scratch = new Int16Array(2 * (Math.ceil(128 * this.step) + 2));
    }
    process(inputs, outputs) {
      const out = outputs[0];
      const left = out[0], right = out[1] || out[0];
      const playing = Atomics.load(this.heap32, this.words + 10);
      const ring = this.heap32[this.words + 11], ringBytes = this.heap32[this.words + 12];
      if (!playing || !ring || ringBytes <= 0) {
        left.fill(0);
        right.fill(0);
        return true;
      }
      this.state.pos = (Atomics.load(this.heap32, this.words + 9) >>> 0) / 4;
      const passed = velmoraRingRead(this.heap16, ring >> 1, ringBytes / 4, this.state, this.step, left, right,
                                     this.capture ? this.scratch : null);
      Atomics.store(this.heap32, this.words + 9, this.state.pos * 4);
      if (this.capture && passed > 0) this.port.postMessage(this.scratch.slice(0, passed * 2));
      return true;
    }
  }
  registerProcessor('velmora-ring', VelmoraRing);

  // The microphone into the capture ring while the host's capture state
  // (web.shared's capture_state) says running; its output stays silent.
  class VelmoraCapture extends AudioWorkletProcessor {
    constructor(options) {
      super();
      const o = options.processorOptions;
      this.heap16 = new Int16Array(o.memory);
      this.heap32 = new Int32Array(o.memory);
      this.stateWord = o.stateWord;
      this.ring32 = o.ring >> 2;
      this.running = o.running;
      this.state = {t: 0, last: 0};
      this.step = sampleRate / 44100;
      this.scratch = new Int16Array(Math.ceil(128 / this.step) + 2);
      // A word to the page every quarter second of sound, on which it keeps
      // the take's new bytes: the sound's own clock, which a hidden tab
      // does not slow down as it does the page's timers.
      this.tickBlocks = Math.max(1, Math.round(sampleRate / 4 / 128));
      this.blocks = 0;
    }
    process(inputs) {
      if (Atomics.load(this.heap32, this.stateWord) !== this.running) return true;
      const input = inputs[0] && inputs[0][0];
      if (!input) return true;  // no channel yet: the stream has not begun
      if (this.scratch.length < Math.ceil(input.length / this.step) + 2) {
        this.scratch = new Int16Array(Math.ceil(input.length / this.step) + 2);
      }
      const count = velmoraCaptureConvert(input, this.state, this.step, this.scratch);
      velmoraRingPut(this.heap16, this.heap32, this.ring32, this.scratch, count);
      if (++this.blocks >= this.tickBlocks) {
        this.blocks = 0;
        this.port.postMessage(0);
      }
      return true;
    }
  }
  registerProcessor('velmora-capture', VelmoraCapture);
}
if (typeof module === 'object') module.exports = {velmoraRingRead, velmoraCaptureConvert, velmoraRingPut};
