/*
 * Times the two stages of the accurate estimator apart: the analysis of one window, through either
 * function given as the template argument, and the decoding of a minute of ready-made frames, in
 * one call or frame by frame. Inputs are built before the timed loops, so their cost stays out of
 * the figures. Both decoding benchmarks use the same frames and count one item per frame, so their
 * rates compare directly.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "analysis/accurate.h"

// One frame of the accurate estimator on the voiced frame the cepstral
// benchmark uses (a 220 Hz tone of ten partials), fast and plain.

template <void (*Analyse)(const float*, AccurateFrame*)>
static void BM_accurate_analyse(benchmark::State& state) {
    float frame[ACCURATE_WINDOW];
    for (int32_t k = 0; k < ACCURATE_WINDOW; k++) {
        double v = 0.0;
        for (int h = 1; h <= 10; h++) v += std::sin(6.283185307179586 * 220.0 * h * k / PITCH_SAMPLE_RATE) / h;
        // Rounded to steps of 1/32768, the grid of 16-bit samples: a sum of 1.5 becomes 8192 /
        // 32768 = 0.25.
        frame[k] = static_cast<float>(std::round(v / 3.0 * 16384.0) / 32768.0);
    }
    AccurateFrame out;
    for (auto _ : state) {
        // Makes the compiler assume the input may have changed, or it could move the analysis out
        // of the loop.
        benchmark::DoNotOptimize(frame);
        Analyse(frame, &out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_accurate_analyse<accurate_analyse>)->Name("accurate_analyse/fast");
BENCHMARK(BM_accurate_analyse<accurate_analyse_reference>)->Name("accurate_analyse/reference");

// The decoding per frame, over a minute of frames with full candidate sets:
// the whole-track form and the streamed decoder.
static std::vector<AccurateFrame> minute_of_frames() {
    std::vector<AccurateFrame> frames(10336);
    for (size_t i = 0; i < frames.size(); i++) {
        AccurateFrame& f = frames[i];
        f.count = ACCURATE_CANDIDATES;
        f.level = 0.5f;
        for (int32_t c = 0; c < ACCURATE_CANDIDATES; c++) {
            // The shift of 0 to 16 Hz varies from frame to frame: candidate 1 of frame 18 is 450 +
            // 1 = 451 Hz.
            f.hz[c] = static_cast<float>(900.0 / (c + 1) + (i % 17));
            f.strength[c] = 0.6f;
        }
    }
    return frames;
}

static void BM_accurate_decode(benchmark::State& state) {
    std::vector<AccurateFrame> frames = minute_of_frames();
    std::vector<float> hz(frames.size()), confidence(frames.size());
    for (auto _ : state) {
        accurate_decode(frames.data(), static_cast<int32_t>(frames.size()), hz.data(), confidence.data());
        benchmark::DoNotOptimize(hz.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames.size()));
}
BENCHMARK(BM_accurate_decode)->Name("accurate_decode/minute");

static void BM_accurate_decoder(benchmark::State& state) {
    std::vector<AccurateFrame> frames = minute_of_frames();
    std::vector<float> hz(frames.size()), confidence(frames.size());
    auto decoder = std::make_unique<AccurateDecoder>();
    for (auto _ : state) {
        *decoder = AccurateDecoder{};
        // Counts frames handed out, not pushed: a push that returns 0 leaves the index where it
        // is.
        size_t out = 0;
        for (const AccurateFrame& f : frames)
            out += accurate_decoder_push(decoder.get(), &f, &hz[out], &confidence[out]);
        while (accurate_decoder_finish(decoder.get(), &hz[out], &confidence[out])) out++;
        benchmark::DoNotOptimize(hz.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames.size()));
}
BENCHMARK(BM_accurate_decoder)->Name("accurate_decoder/minute");
