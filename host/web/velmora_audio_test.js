// The worklet's ring reading (velmora-audio.js), run with node: frames in
// order from the play position, wrapping at the ring's end, the samples
// scaled to -1 ... 1, and stepping at other output rates.
'use strict';
const assert = require('assert');
const {velmoraRingRead} = require('./velmora-audio.js');

const ringFrames = 7, ring16 = 6;  // the ring at an offset in the heap, as in wasm memory
const heap = new Int16Array(ring16 + ringFrames * 2 + 4).fill(-1);
for (let f = 0; f < ringFrames; f++) {
  heap[ring16 + f * 2] = f * 1000;
  heap[ring16 + f * 2 + 1] = f === 6 ? -32768 : -f * 1000;
}

// 44100 Hz: one ring frame per output frame, wrapping, all passed over kept.
{
  const state = {pos: 4, frac: 0};
  const left = new Float32Array(10), right = new Float32Array(10), consumed = new Int16Array(20);
  const passed = velmoraRingRead(heap, ring16, ringFrames, state, 1, left, right, consumed);
  assert.strictEqual(passed, 10);
  assert.strictEqual(state.pos, (4 + 10) % ringFrames);
  const order = [4, 5, 6, 0, 1, 2, 3, 4, 5, 6];
  order.forEach((f, i) => {
    assert.strictEqual(consumed[i * 2], heap[ring16 + f * 2]);
    assert.strictEqual(consumed[i * 2 + 1], heap[ring16 + f * 2 + 1]);
    assert.strictEqual(left[i], heap[ring16 + f * 2] / 32768);
    assert.strictEqual(right[i], heap[ring16 + f * 2 + 1] / 32768);
  });
  assert.strictEqual(right[2], -1);  // the most negative sample is exactly -1
}

// 48000 Hz: 44100 / 48000 ring frames per output frame, the fraction kept
// across calls, so that over a second exactly 44100 frames are passed over.
{
  const state = {pos: 0, frac: 0};
  const step = 44100 / 48000;
  const left = new Float32Array(128), right = new Float32Array(128);
  let passed = 0;
  for (let block = 0; block < 375; block++) passed += velmoraRingRead(heap, ring16, ringFrames, state, step, left, right, null);
  assert.ok(Math.abs(passed - 44100) <= 1, 'passed ' + passed);
  assert.strictEqual(state.pos, passed % ringFrames);
}
console.log('velmora-audio.js: ring reading ok');
