// Pitch analysis: one estimate of the fundamental frequency per frame of a
// loaded sound, by the power cepstrum (the log power spectrum transformed
// back; its strongest peak in a band of lags is the period). It carries its
// own radix-2 transform and rests on the system's own sine and logarithm, so
// every estimate is the same bits on every compiler and target.
//
// The estimate keeps no state between calls and allocates nothing: the
// caller owns the working storage. It may run on several threads at once.
#pragma once

#include <cstdint>

#include "core/sound.h"

constexpr int32_t PITCH_FRAME_SIZE = 1024;                // samples per frame, and the transform length
constexpr int32_t PITCH_HOP = 256;                        // samples between the starts of full frames
constexpr int32_t PITCH_CAPACITY = 307200;                // entries in the application's pitch track
constexpr int32_t PITCH_STEPS_PER_TICK = 32;              // analysis steps per render frame
constexpr int32_t PITCH_SAMPLE_RATE = SOUND_SAMPLE_RATE;  // the estimate is PITCH_SAMPLE_RATE / lag
constexpr double PITCH_VOICING_LIMIT = 0.15;              // largest zero-crossing rate of a voiced frame
constexpr int32_t PITCH_MIN_LAG = 55;                     // first lag searched (about 801.8 Hz)
// Last lag searched, inclusive (about 86.1 Hz). The power cepstrum of a real
// frame is symmetric about lag 512, so longer lags only mirror shorter ones
// and would let rounding noise pick the mirror of the true period.
constexpr int32_t PITCH_MAX_LAG = PITCH_FRAME_SIZE / 2;

struct Complex {
    double re;
    double im;
};

// Converts up to PITCH_FRAME_SIZE samples from byte `offset` of `sound` to
// floats scaled by 2^-15 (the left channel only, for two channels) and
// returns the PCM bytes consumed. Entries of `out` past those written keep
// what they held. Returns 0, converting nothing, when `offset` is negative,
// not on a sample boundary (even for one channel, a multiple of 4 for two)
// or at or past the end of the data.
int32_t pitch_read_frame(const SoundData* sound, int32_t offset, float out[PITCH_FRAME_SIZE]);

// The fundamental frequency of `frame` (samples in `re`, `im` zero) in hertz:
// PITCH_SAMPLE_RATE divided by the strongest positive cepstral peak in lags
// PITCH_MIN_LAG ... PITCH_MAX_LAG (the first of equal peaks), or 0 when the
// frame is unvoiced (more than 153 sign changes) or has no positive peak.
// Overwrites `frame` with its power cepstrum (or leaves it, when unvoiced).
float pitch_estimate(Complex frame[PITCH_FRAME_SIZE]);

// The same estimate the plain way, with both twiddle sines computed afresh in
// every butterfly of a recursive transform. Far slower; pitch_estimate must
// match it bit for bit, and the tests and the benchmark hold it to that.
float pitch_estimate_reference(Complex frame[PITCH_FRAME_SIZE]);

// The power cepstrum of `in` into `out` (which may be `in`): the squared
// magnitude of the inverse transform of ln(|X|^2 + 1), divided by
// PITCH_FRAME_SIZE; real and non-negative, indexed by lag in samples.
void pitch_cepstrum(const Complex in[PITCH_FRAME_SIZE], Complex out[PITCH_FRAME_SIZE]);

// The same with the reference transforms below.
void pitch_cepstrum_reference(const Complex in[PITCH_FRAME_SIZE], Complex out[PITCH_FRAME_SIZE]);

// Unscaled in-place transforms of n elements, n a power of two from 2 to
// PITCH_FRAME_SIZE: X[j] = sum x[k] e^(-+2 pi i jk / n). Twiddles are
// math_sin values rounded to single precision, taken from a table built
// once; any other n is left untouched.
void fft_forward(Complex* x, int32_t n);
void fft_inverse(Complex* x, int32_t n);

// The same transforms on split arrays: the real parts in `re`, the
// imaginary in `im`, the result into `out_re`, `out_im` (neither of them an
// input). The same bits as the transforms above, without taking Complex
// elements apart and putting them together again; n a power of two from 4
// to PITCH_FRAME_SIZE, any other n leaves the output untouched.
void fft_forward_split(const double* re, const double* im, double* out_re, double* out_im, int32_t n);
void fft_inverse_split(const double* re, const double* im, double* out_re, double* out_im, int32_t n);

// Lets the transforms above (and the accurate method's frame) use 256-bit
// vectors where the processor has them (`wanted` non-zero, the default) or
// keeps them to 128 bits; returns 1 when they now use 256. Both give the
// same bits: the switch is there so that tests and benchmarks can hold each
// form to the reference.
int32_t pitch_wide_transforms(int32_t wanted);

// 1 when the 256-bit forms are in use (asked and available), else 0.
int32_t pitch_wide_in_use();

// The same transforms as recursive decimation in time over a quarter-swap
// split, evaluating both twiddle sines in every butterfly; any power of two
// n >= 2. fft_forward and fft_inverse give exactly the same bits.
void fft_forward_reference(Complex* x, int32_t n);
void fft_inverse_reference(Complex* x, int32_t n);
