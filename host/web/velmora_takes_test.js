// A take as the page's storage keeps it, made whole (velmora-takes.js), run
// with node: the sizes a tab that died left behind, and what is no take.
'use strict';
const assert = require('assert');
const {velmoraWavRepair, velmoraAssemble} = require('./velmora-takes.js');

const u32 = (b, at) => (b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24) >>> 0;

// A 16-bit take's file: the header with the sizes it says, then `samples`
// samples (k * 7 - 300, so that each one's place shows) and `extra` bytes.
function take(says, samples, extra = 0, channels = 1) {
  const b = new Uint8Array(44 + samples * 2 * channels + extra);
  b.set(Buffer.from('RIFF\0\0\0\0WAVEfmt '), 0);
  const view = new DataView(b.buffer);
  view.setUint32(4, says === null ? 0 : 36 + says * 2 * channels, true);
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, channels, true);
  view.setUint32(24, 44100, true);
  view.setUint32(28, 44100 * 2 * channels, true);
  view.setUint16(32, 2 * channels, true);
  view.setUint16(34, 16, true);
  b.set(Buffer.from('data'), 36);
  view.setUint32(40, says === null ? 0 : says * 2 * channels, true);
  for (let k = 0; k < samples * channels; k++) view.setInt16(44 + k * 2, k * 7 - 300, true);
  for (let k = 0; k < extra; k++) b[44 + samples * 2 * channels + k] = 0x5A;
  return b;
}

// The header's sizes as the page left them against what reached storage:
// the repaired file counts every whole sample frame on it, no more.
{
  const cases = [
    // name, header counts (null: the first header, sizes 0), samples on storage, bytes of a torn frame, channels
    ['died before the first size update', null, 1000, 0, 1],
    ['died between two updates', 600, 1000, 0, 1],
    ['the take was finished', 1000, 1000, 0, 1],
    ['a half sample at the end', 600, 1000, 1, 1],
    ['a header that counts more than reached storage', 5000, 1000, 0, 1],
    ['only the header reached storage', null, 0, 0, 1],
    ['a stereo frame torn after its left sample', 10, 300, 2, 2],
  ];
  for (const [name, says, samples, extra, channels] of cases) {
    const found = take(says, samples, extra, channels);
    const fixed = velmoraWavRepair(found);
    assert.ok(fixed, name);
    assert.strictEqual(fixed.samples, samples, name);
    assert.strictEqual(fixed.rate, 44100, name);
    assert.strictEqual(fixed.channels, channels, name);
    const want = take(samples, samples, 0, channels);
    assert.deepStrictEqual(fixed.bytes, want, name);  // the finished take's bytes, sizes and samples
    assert.strictEqual(u32(fixed.bytes, 4), fixed.bytes.length - 8, name);
    assert.strictEqual(u32(fixed.bytes, 40), fixed.bytes.length - 44, name);
    assert.notStrictEqual(fixed.bytes.buffer, found.buffer, name + ': a copy');
  }
}

// A format chunk longer than 16 bytes and an odd-sized chunk before the
// data (padded to even, as RIFF pads it) are stepped over.
{
  const plain = take(null, 50);
  const fmt18 = new Uint8Array(plain.length + 2 + 12);
  fmt18.set(plain.subarray(0, 36), 0);
  fmt18[16] = 18;  // cbSize follows the 16 bytes, 0
  const list = Buffer.from('LIST\x03\x00\x00\x00abc\x00');  // 3 bytes, one of padding
  fmt18.set(list, 38);
  fmt18.set(plain.subarray(36), 50);
  const fixed = velmoraWavRepair(fmt18);
  assert.ok(fixed);
  assert.strictEqual(fixed.samples, 50);
  assert.strictEqual(u32(fixed.bytes, 54), 100);
  assert.strictEqual(u32(fixed.bytes, 4), fixed.bytes.length - 8);
  assert.deepStrictEqual(fixed.bytes.subarray(58), plain.subarray(44));
}

// What is not the beginning of a PCM WAV is no take: nothing to offer.
{
  const torn = take(null, 0).subarray(0, 30);
  const notRiff = take(null, 10);
  notRiff[0] = 0x72;
  const float = take(null, 10);
  float[20] = 3;
  const dataFirst = take(null, 10);
  dataFirst.set(Buffer.from('data'), 12);
  const noData = take(null, 0).subarray(0, 36);
  const zeroChannels = take(null, 10);
  zeroChannels[22] = 0;
  for (const [name, bytes] of [['a header torn at 30 bytes', torn], ['not RIFF', notRiff], ['float samples', float],
                               ['data before the format', dataFirst], ['no data chunk', noData],
                               ['no channels', zeroChannels], ['nothing', new Uint8Array(0)]]) {
    assert.strictEqual(velmoraWavRepair(bytes), null, name);
  }
}

// IndexedDB's pieces back into the file, whatever order the keys come in,
// the header's later piece over the earlier.
{
  const whole = take(20, 20);
  const pieces = [[44, whole.slice(44, 60)], [0, take(null, 0)], [60, whole.slice(60)], [0, whole.slice(0, 44)]];
  assert.deepStrictEqual(velmoraAssemble(pieces), whole);
  assert.deepStrictEqual(velmoraAssemble([]), new Uint8Array(0));
}
console.log('velmora-takes.js: repair and assembly ok');
