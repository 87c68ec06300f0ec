// The spectrogram's cost: one column, and every column of a ten-minute
// sound at the finest level on every core (the whole of what the studio
// computes for a file viewed end to end at its closest zoom), streamed
// through the cache a screen's worth of tiles at a time; and the memory the
// layers hold for a two-hour sound (counters, not times).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/cores.h"
#include "sonogram/sonogram.h"
#include "sonogram/tiles.h"

namespace {

std::vector<int16_t> voice(int64_t frames) {
    static const double notes[] = {196.0, 246.9, 293.7, 392.0, 329.6, 261.6, 0.0, 220.0, 174.6, 349.2};
    std::vector<int16_t> out(static_cast<size_t>(frames));
    double phase = 0.0;
    for (int64_t i = 0; i < frames; ++i) {
        double f = notes[(i / 11025) % 10];
        phase += 6.283185307179586 * f / 44100.0;
        double v = f > 0.0 ? std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase) : 0.0;
        out[static_cast<size_t>(i)] = static_cast<int16_t>(v * 6000.0);
    }
    return out;
}

void BM_SpectrumColumn(benchmark::State& state) {
    std::vector<int16_t> s = voice(44100 * 2);
    SonogramSound sound = {s.data(), static_cast<int64_t>(s.size()), 0};
    SonogramTransform t;
    sonogram_transform_init(&t);
    uint8_t out[SONOGRAM_BINS];
    int64_t column = 0;
    for (auto _ : state) {
        sonogram_column(&t, &sound, 0, 100 + (column++ % 100), out);
        benchmark::DoNotOptimize(out[10]);
    }
}
BENCHMARK(BM_SpectrumColumn)->Unit(benchmark::kMicrosecond);

void BM_SpectrumTenMinutes(benchmark::State& state) {
    std::vector<int16_t> s = voice(44100 * 600);
    SonogramSound sound = {s.data(), static_cast<int64_t>(s.size()), 0};
    int64_t frames = (sound.frames + SONOGRAM_HOP - 1) / SONOGRAM_HOP;
    int32_t threads = cores_threads(64);
    SonogramTiles* cache = sonogram_tiles_new(SONOGRAM_TILES_DEFAULT, threads);
    int64_t columns = sonogram_columns(frames, 0);
    const int64_t step = SONOGRAM_TILE_COLUMNS * 256;
    for (auto _ : state) {
        sonogram_tiles_set_sound(cache, &sound, frames);
        for (int64_t first = 0; first < columns; first += step) {
            sonogram_tiles_want(cache, 0, first, first + step);
            sonogram_tiles_wait(cache);
        }
    }
    state.counters["threads"] = threads;
    sonogram_tiles_free(cache);
}
BENCHMARK(BM_SpectrumTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

// Two hours of mono sound: the waveform's summary and the tile cache, in
// bytes beyond the samples.
void BM_SpectrumTwoHoursMemory(benchmark::State& state) {
    int64_t frames = int64_t{44100} * 7200;
    std::vector<int16_t> s(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    SonogramSound sound = {s.data(), frames, 0};
    SonogramTiles* cache = sonogram_tiles_new(SONOGRAM_TILES_DEFAULT, cores_threads(64));
    SonogramWave wave = {};
    for (auto _ : state) {
        sonogram_wave_build(&wave, &sound);
        sonogram_tiles_set_sound(cache, &sound, frames / SONOGRAM_HOP);
    }
    state.counters["wave_MB"] = static_cast<double>(sonogram_wave_bytes(&wave)) / 1e6;
    state.counters["tiles_MB"] = static_cast<double>(sonogram_tiles_bytes(cache)) / 1e6;
    sonogram_wave_free(&wave);
    sonogram_tiles_free(cache);
}
BENCHMARK(BM_SpectrumTwoHoursMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
