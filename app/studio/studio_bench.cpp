// The studio's zoom and scroll frames at 1920 x 1080 over a ten-minute
// track (103,359 frames, a note every quarter second with vibrato and a
// rest now and then): the plot, the overview strip and the status line
// drawn from scratch, as every frame that changes the view draws them;
// and the same with the layers on (the spectrogram under the plot, the
// waveform strip, the overview's waveform, cents guides), over ten minutes
// of sound to the same notes, the columns each view shows computed before
// its frame is timed (they come from the layers' threads between frames).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "app/app.h"
#include "app/studio/studio_draw.h"
#include "app/studio/studio_layers.h"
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

// The notes of make_pitch as sound, three harmonics each.
std::vector<int16_t> make_sound() {
    std::vector<float> pitch = make_pitch();
    std::vector<int16_t> out(static_cast<size_t>(FRAMES) * 256);
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        double f = pitch[i / 256];
        phase += 6.283185307179586 * f / 44100.0;
        double v = f > 0.0 ? std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase) : 0.0;
        out[i] = static_cast<int16_t>(v * 6000.0);
    }
    return out;
}

struct Bench {
    std::vector<uint8_t> memory = std::vector<uint8_t>(static_cast<size_t>(W) * H * 4 + 4096);
    MemoryPool pool = {};
    Surface screen = {};
    Studio studio = {};
    std::vector<float> pitch = make_pitch();
    char status[STUDIO_TEXT_SIZE] = {};
    StudioLayers* layers = nullptr;
    std::vector<int16_t> sound;

    Bench(int32_t axis, bool with_layers = false) {
        pool = pool_init(memory.data(), static_cast<uint32_t>(memory.size()));
        surface_create(&pool, W, H, &screen);
        if (with_layers) {
            sound = make_sound();
            layers = studio_layers_new(4);
            SonogramSound s = {sound.data(), static_cast<int64_t>(sound.size()), 0};
            studio_layers_set_sound(layers, &s);
            studio_layers_wait(layers);
            studio_layers_update(layers);
            studio.wave = STUDIO_WAVE_HEIGHT;
        }
        studio_init(&studio, W, H, TOP, FRAMES, axis);
        if (with_layers) {
            studio.wave = STUDIO_WAVE_HEIGHT;
            studio_resize(&studio, W, H, TOP);
        }
    }
    ~Bench() { studio_layers_free(layers); }

    // The columns the view shows, computed (untimed).
    void ready(benchmark::State& state) {
        if (layers == nullptr) return;
        state.PauseTiming();
        frame();
        studio_layers_wait(layers);
        state.ResumeTiming();
    }

    void frame() {
        StudioStatus st = {};
        st.file = "ten-minutes.wav";
        st.method = "cepstrum";
        st.seconds = studio_frame_seconds(studio_view_frame_at(&studio.view, 700.0));
        st.frequency = pitch[static_cast<size_t>(studio_frame_under(&studio, 700.0))];
        st.confidence = -1.0;
        studio_format_status(&st, status);
        StudioScene scene = {&studio, pitch.data(), FRAMES, APP_LABELS_BOTH, 1, status,
                             nullptr, nullptr,      0.0f,   layers,          0};
        studio_draw_plot(&screen, &scene);
        if (layers != nullptr) studio_draw_wave(&screen, &studio, layers, FRAMES);
        studio_draw_overview(&screen, &scene);
        studio_draw_status(&screen, &scene);
        benchmark::DoNotOptimize(screen.pixels[W * H / 2]);
    }
};

// A wheel notch in or out about the mouse, turn about, between the whole
// track and a few hundred frames: every zoom level a user passes through.
void BM_StudioZoomFrame(benchmark::State& state) {
    Bench b(static_cast<int32_t>(state.range(0)), state.range(1) != 0);
    int32_t notches = 0, direction = 1;
    for (auto _ : state) {
        studio_on_wheel(&b.studio, 700.0, 400.0, 120.0 * direction, 0);
        if (++notches == 24) {
            notches = 0;
            direction = -direction;
        }
        b.ready(state);
        b.frame();
    }
}
BENCHMARK(BM_StudioZoomFrame)
    ->Args({APP_AXIS_HZ, 0})
    ->Args({APP_AXIS_SEMITONE, 0})
    ->Args({APP_AXIS_HZ, 1})
    ->Args({APP_AXIS_SEMITONE, 1})
    ->Unit(benchmark::kMillisecond);

// Scrolling a screen of a few seconds through the track, a tenth of a
// screen each frame, and the whole track in view, the heaviest frame.
void BM_StudioScrollFrame(benchmark::State& state) {
    Bench b(APP_AXIS_HZ, state.range(1) != 0);
    b.studio.view.span = static_cast<double>(state.range(0));
    for (auto _ : state) {
        studio_view_scroll(&b.studio.view, b.studio.view.span * 0.1);
        if (b.studio.view.start + b.studio.view.span >= FRAMES) b.studio.view.start = 0.0;
        b.ready(state);
        b.frame();
    }
}
BENCHMARK(BM_StudioScrollFrame)
    ->Args({1000, 0})
    ->Args({FRAMES, 0})
    ->Args({1000, 1})
    ->Args({FRAMES, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
