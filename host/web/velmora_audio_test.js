// The worklet's ring reading (velmora-audio.js), run with node: frames in
// order from the play position, wrapping at the ring's end, the samples
// scaled to -1 ... 1, and stepping at other output rates; the capture's
// conversion, its ring put and its quarter-second words to the page.
'use strict';
const assert = require('assert');
const {velmoraRingRead, velmoraCaptureConvert, velmoraRingPut} = require('./velmora-audio.js');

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

// Capture at 44100 Hz: each frame is one sample, rounded and clipped.
{
  const state = {t: 0, last: 0}, out = new Int16Array(8);
  const input = Float32Array.of(0, 0.5, -1, 1, 2, -2, 1 / 32768 * 0.49, 1 / 32768 * 0.51);
  assert.strictEqual(velmoraCaptureConvert(input, state, 1, out), 8);
  assert.deepStrictEqual(Array.from(out), [0, 16384, -32768, 32767, 32767, -32768, 0, 1]);
  assert.strictEqual(state.t, 0);
}
// At 48000 Hz, blocks of 128 give 44100 samples a second, and a ramp stays
// a ramp across the blocks' seams (linear interpolation is exact on it).
{
  const state = {t: 0, last: 0}, out = new Int16Array(200), step = 48000 / 44100;
  let count = 0, frame = 0, worst = 0;
  for (let block = 0; block < 375; block++) {
    const input = new Float32Array(128).map((_, i) => ((frame + i) % 1000) / 32768);
    const n = velmoraCaptureConvert(input, state, step, out);
    for (let i = 0; i < n; i++) {
      const want = ((count + i) * step) % 1000;
      if (want < 999) worst = Math.max(worst, Math.abs(out[i] - Math.round(want)));  // not across the ramp's fall
    }
    count += n;
    frame += 128;
  }
  assert.ok(Math.abs(count - 44100) <= 1, 'captured ' + count);
  assert.ok(worst <= 1, 'the ramp is off by ' + worst);
}
// The ring put: wrapping counters, the samples at the counter's place, and
// what finds it full dropped and counted; as live_ring_put.
{
  const heap32 = new Int32Array(new SharedArrayBuffer(64 * 4)), heap16 = new Int16Array(heap32.buffer);
  const ring32 = 2, samples16 = 40 * 2, capacity = 8;
  heap32[ring32] = samples16 * 2;
  heap32[ring32 + 1] = capacity;
  heap32[ring32 + 2] = -3;  // near the wrap: 2^32 - 3 written
  heap32[ring32 + 3] = -3;
  assert.strictEqual(velmoraRingPut(heap16, heap32, ring32, Int16Array.of(1, 2, 3, 4, 5), 5), 5);
  assert.strictEqual(heap32[ring32 + 2], 2);
  assert.deepStrictEqual(Array.from(heap16.subarray(samples16, samples16 + 8)), [4, 5, 0, 0, 0, 1, 2, 3]);
  assert.strictEqual(velmoraRingPut(heap16, heap32, ring32, Int16Array.of(6, 7, 8, 9, 10), 5), 3);
  assert.strictEqual(heap32[ring32 + 4], 2);  // dropped
  assert.strictEqual(heap32[ring32 + 2], 5);
  assert.deepStrictEqual(Array.from(heap16.subarray(samples16, samples16 + 8)), [4, 5, 6, 7, 8, 1, 2, 3]);
}
// The capture worklet's word to the page, on which the page keeps the
// take's new bytes: every quarter second of sound at any rate (the page's
// promise of at most about that much lost), and none while not running.
{
  const made = {}, said = [];
  const saved = {registerProcessor: globalThis.registerProcessor, AudioWorkletProcessor: globalThis.AudioWorkletProcessor};
  globalThis.registerProcessor = (name, kind) => { made[name] = kind; };
  globalThis.AudioWorkletProcessor = class { constructor() { this.port = {postMessage: m => said.push(m)}; } };
  const path = require.resolve('./velmora-audio.js');
  for (const rate of [44100, 48000, 96000]) {
    globalThis.sampleRate = rate;
    delete require.cache[path];
    require(path);
    const heap32 = new Int32Array(new SharedArrayBuffer(4096 * 4));
    const ring32 = 4, stateWord = 1, running = 2;
    heap32[ring32] = 64 * 4;  // the samples at byte 256
    heap32[ring32 + 1] = 2048;
    const capture = new made['velmora-capture']({processorOptions: {memory: heap32.buffer, stateWord, ring: ring32 * 4, running}});
    const block = [[new Float32Array(128)]];
    said.length = 0;
    for (let b = 0; b < rate / 128 * 2; b++) {  // two seconds, the ring drained as the host drains it
      capture.process(block);
      heap32[ring32 + 3] = heap32[ring32 + 2];
    }
    assert.strictEqual(said.length, 0, `${rate} Hz: words while the capture is not running`);
    heap32[stateWord] = running;
    let blocks = 0;
    const gaps = [];
    for (let b = 0; b < rate / 128 * 2; b++) {
      capture.process(block);
      heap32[ring32 + 3] = heap32[ring32 + 2];
      blocks++;
      if (said.length > gaps.length) {
        gaps.push(blocks * 128 / rate);
        blocks = 0;
      }
    }
    assert.ok(gaps.length >= 7, `${rate} Hz: ${gaps.length} words in two seconds`);
    for (const gap of gaps) assert.ok(Math.abs(gap - 0.25) < 0.005, `${rate} Hz: a word after ${gap} s`);
  }
  Object.assign(globalThis, saved);
  delete globalThis.sampleRate;
}
console.log('velmora-audio.js: ring reading and capture ok');
