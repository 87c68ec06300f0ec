#include "analysis/pitch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

// One estimate of a voiced frame (a 220 Hz tone of ten partials), with the
// table-driven transforms and with the plain ones.

static void pitch_bench_frame(Complex frame[PITCH_FRAME_SIZE]) {
    for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) {
        double v = 0.0;
        for (int h = 1; h <= 10; h++) v += std::sin(6.283185307179586 * 220.0 * h * k / PITCH_SAMPLE_RATE) / h;
        frame[k] = {std::round(v / 3.0 * 16384.0) / 32768.0, 0.0};
    }
}

template <float (*Estimate)(Complex*)>
static void BM_pitch_estimate(benchmark::State& state) {
    Complex voiced[PITCH_FRAME_SIZE];
    pitch_bench_frame(voiced);
    Complex frame[PITCH_FRAME_SIZE];
    for (auto _ : state) {
        std::memcpy(frame, voiced, sizeof frame);
        benchmark::DoNotOptimize(frame);
        float hz = Estimate(frame);
        benchmark::DoNotOptimize(hz);
    }
}
BENCHMARK(BM_pitch_estimate<pitch_estimate>)->Name("pitch_estimate/table");

// A quiet voiced frame, as speech between its loud syllables gives: a
// tone at -40 dB under 1-LSB dither, so that most bins' powers lie within
// 2^-20 of 1 and the logarithms take their short series.
static void BM_pitch_estimate_quiet(benchmark::State& state) {
    Complex quiet[PITCH_FRAME_SIZE];
    pitch_bench_frame(quiet);
    uint32_t seed = 1;
    for (Complex& c : quiet) {
        seed = seed * 1664525u + 1013904223u;
        double dither = static_cast<double>(static_cast<int32_t>(seed >> 30) - 1) / 32768.0;
        c.re = std::round(c.re * 0.01 * 32768.0) / 32768.0 + dither;
    }
    Complex frame[PITCH_FRAME_SIZE];
    for (auto _ : state) {
        std::memcpy(frame, quiet, sizeof frame);
        benchmark::DoNotOptimize(frame);
        float hz = pitch_estimate(frame);
        benchmark::DoNotOptimize(hz);
    }
}
BENCHMARK(BM_pitch_estimate_quiet)->Name("pitch_estimate/quiet");

// The same with the transforms and logarithms kept to 128-bit vectors.
static float pitch_estimate_narrow(Complex* frame) {
    pitch_wide_transforms(0);
    float hz = pitch_estimate(frame);
    pitch_wide_transforms(1);
    return hz;
}
BENCHMARK(BM_pitch_estimate<pitch_estimate_narrow>)->Name("pitch_estimate/table_narrow");
BENCHMARK(BM_pitch_estimate<pitch_estimate_reference>)->Name("pitch_estimate/reference");

template <void (*Transform)(Complex*, int32_t)>
static void BM_fft(benchmark::State& state) {
    Complex voiced[PITCH_FRAME_SIZE];
    pitch_bench_frame(voiced);
    Complex frame[PITCH_FRAME_SIZE];
    for (auto _ : state) {
        std::memcpy(frame, voiced, sizeof frame);
        Transform(frame, PITCH_FRAME_SIZE);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_fft<fft_forward>)->Name("fft_forward/table");
BENCHMARK(BM_fft<fft_forward_reference>)->Name("fft_forward/reference");
