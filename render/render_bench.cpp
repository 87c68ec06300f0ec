/*
 * Times a full-screen fill, random lines, small discs and text labels on a 1066 x 600 surface.
 * Each benchmark builds its own surface and input before the loop over `state`, so setup stays out
 * of the measured time. Nothing clears the surface between passes: each draws over what the last
 * one left.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/fmt.h"
#include "core/math.h"
#include "render/circle.h"
#include "render/font.h"
#include "render/line.h"
#include "render/surface.h"

namespace {

constexpr int32_t SCREEN_W = 1066, SCREEN_H = 600;

struct Screen {
    // Must stay declared before `pool`, which is set up on these bytes. The pixels take 1066 * 600
    // * 4 = 2558400 of them; 4096 are spare.
    std::vector<uint8_t> memory = std::vector<uint8_t>(SCREEN_W * SCREEN_H * 4 + 4096);
    MemoryPool pool = pool_init(memory.data(), static_cast<uint32_t>(memory.size()));
    Surface surface{};
    Screen() {
        surface_create(&pool, SCREEN_W, SCREEN_H, &surface);
        surface_fill_rect(&surface, 0, 0, SCREEN_W - 1, SCREEN_H - 1, 0xFFFFFFFF);
    }
};

void BM_FillScreen(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        surface_fill_rect(&screen.surface, 0, 0, SCREEN_W - 1, SCREEN_H - 1, 0xFFFFFFFF);
        benchmark::DoNotOptimize(screen.surface.pixels[0]);
    }
    // The 64-bit iteration count comes first so that the whole product is 64-bit; in 32 bits it
    // would overflow at 840 passes.
    state.SetBytesProcessed(state.iterations() * SCREEN_W * SCREEN_H * 4);
}
BENCHMARK(BM_FillScreen);

void BM_1000RandomLines(benchmark::State& state) {
    Screen screen;
    // A fixed seed repeats the same 1000 lines in every run, so timings stay comparable.
    std::mt19937 rng(1);
    std::vector<int32_t> ends(4000);
    for (size_t i = 0; i < ends.size(); i += 2) {
        ends[i] = static_cast<int32_t>(rng() % SCREEN_W);
        ends[i + 1] = static_cast<int32_t>(rng() % SCREEN_H);
    }
    for (auto _ : state) {
        for (size_t i = 0; i < ends.size(); i += 4)
            draw_line(&screen.surface, ends[i], ends[i + 1], ends[i + 2], ends[i + 3], 1, 0xFF0000FF);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_1000RandomLines)->Unit(benchmark::kMicrosecond);

void BM_1000DiscsRadius3(benchmark::State& state) {
    Screen screen;
    std::mt19937 rng(2);
    std::vector<float> centres(2000);
    for (size_t i = 0; i < centres.size(); i += 2) {
        // Sixteenths of a pixel, from 0 to 1065.9375 across, put centres at fractional positions.
        centres[i] = static_cast<float>(rng() % (SCREEN_W * 16)) / 16.0f;
        centres[i + 1] = static_cast<float>(rng() % (SCREEN_H * 16)) / 16.0f;
    }
    for (auto _ : state) {
        for (size_t i = 0; i < centres.size(); i += 2)
            draw_solid_circle(&screen.surface, centres[i], centres[i + 1], 3.0f, 0xFFFF4000);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_1000DiscsRadius3)->Unit(benchmark::kMicrosecond);

// The plot's note labels: MIDI notes 36 to 86, each "%1.2 Hz" above its row.
void BM_51NoteLabels(benchmark::State& state) {
    Screen screen;
    float hz[51];
    // Note 69 is 440 Hz, reached at n = 33; n = 0 gives about 65.41.
    for (int n = 0; n < 51; ++n) hz[n] = static_cast<float>(440.0 * math_pow(2.0, (36 + n - 69) / 12.0));
    for (auto _ : state) {
        for (int n = 0; n < 51; ++n) {
            char text[FMT_OUTPUT_SIZE];
            // Built inside the loop, so formatting is timed along with drawing.
            FmtArg arg{FMT_TYPE_FLOAT, {}};
            arg.value.f = hz[n];
            FmtArg none{FMT_TYPE_INT, {}};
            fmt_print(text, "%1.2 Hz", &arg, &none, &none, &none, &none, &none, &none, &none);
            // Labels climb 11 rows per note, from row 599 to row 49.
            font_draw_text(&screen.surface, 1, SCREEN_H - 1 - n * 11, ALIGN_BOTTOM_LEFT, text, 0xFFFF0000);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 51);
}
BENCHMARK(BM_51NoteLabels)->Unit(benchmark::kMicrosecond);

}  // namespace
