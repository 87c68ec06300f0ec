// The sound ring's reader, an AudioWorklet: plays the host's 16-bit stereo
// ring from the play position and stores how far it has read, which is the
// position the audio writer fills up to (platform_web.cpp). At any other
// rate than 44100 Hz it steps through the ring at the rate's ratio.
'use strict';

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
}
if (typeof module === 'object') module.exports = {velmoraRingRead};
