// The studio's zoom and scroll frames at 1920 x 1080 over a ten-minute
// track (103,359 frames, a note every quarter second with vibrato and a
// rest now and then): the plot, the overview strip and the status line
// drawn from scratch, as every frame that changes the view draws them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "app/app.h"
#include "app/studio/studio_draw.h"
#include "app/studio/studio_text.h"

namespace {

constexpr int32_t W = 1920, H = 1080, TOP = 53;  // the logo row's height
constexpr int32_t FRAMES = 103359;

std::vector<float> make_pitch() {
    static const float notes[] = {196.0f, 246.9f, 293.7f, 392.0f, 329.6f, 261.6f, 0.0f, 220.0f, 174.6f, 349.2f};
    std::vector<float> pitch(FRAMES);
    for (int32_t i = 0; i < FRAMES; ++i) {
        float f = notes[(i / 43) % 10];
        pitch[static_cast<size_t>(i)] = f > 0.0f ? f * (1.0f + 0.01f * std::sin(0.18f * static_cast<float>(i))) : 0.0f;
    }
    return pitch;
}

struct Bench {
    std::vector<uint8_t> memory = std::vector<uint8_t>(static_cast<size_t>(W) * H * 4 + 4096);
    MemoryPool pool = {};
    Surface screen = {};
    Studio studio = {};
    std::vector<float> pitch = make_pitch();
    char status[STUDIO_TEXT_SIZE] = {};

    Bench(int32_t axis) {
        pool = pool_init(memory.data(), static_cast<uint32_t>(memory.size()));
        surface_create(&pool, W, H, &screen);
        studio_init(&studio, W, H, TOP, FRAMES, axis);
    }

    void frame() {
        StudioStatus st = {};
        st.file = "ten-minutes.wav";
        st.method = "cepstrum";
        st.seconds = studio_frame_seconds(studio_view_frame_at(&studio.view, 700.0));
        st.frequency = pitch[static_cast<size_t>(studio_frame_under(&studio, 700.0))];
        st.confidence = -1.0;
        studio_format_status(&st, status);
        StudioScene scene = {&studio, pitch.data(), FRAMES, APP_LABELS_BOTH, 1, status, nullptr, nullptr, nullptr};
        studio_draw_plot(&screen, &scene);
        studio_draw_overview(&screen, &scene);
        studio_draw_status(&screen, &scene);
        benchmark::DoNotOptimize(screen.pixels[W * H / 2]);
    }
};

// A wheel notch in or out about the mouse, turn about, between the whole
// track and a few hundred frames: every zoom level a user passes through.
void BM_StudioZoomFrame(benchmark::State& state) {
    Bench b(static_cast<int32_t>(state.range(0)));
    int32_t notches = 0, direction = 1;
    for (auto _ : state) {
        studio_on_wheel(&b.studio, 700.0, 400.0, 120.0 * direction, 0);
        if (++notches == 24) {
            notches = 0;
            direction = -direction;
        }
        b.frame();
    }
}
BENCHMARK(BM_StudioZoomFrame)->Arg(APP_AXIS_HZ)->Arg(APP_AXIS_SEMITONE)->Unit(benchmark::kMillisecond);

// Scrolling a screen of a few seconds through the track, a tenth of a
// screen each frame, and the whole track in view, the heaviest frame.
void BM_StudioScrollFrame(benchmark::State& state) {
    Bench b(APP_AXIS_HZ);
    b.studio.view.span = static_cast<double>(state.range(0));
    for (auto _ : state) {
        studio_view_scroll(&b.studio.view, b.studio.view.span * 0.1);
        if (b.studio.view.start + b.studio.view.span >= FRAMES) b.studio.view.start = 0.0;
        b.frame();
    }
}
BENCHMARK(BM_StudioScrollFrame)->Arg(1000)->Arg(FRAMES)->Unit(benchmark::kMillisecond);

}  // namespace
