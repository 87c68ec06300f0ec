// The viewer's two kinds of frame on the 1066 x 600 screen (a 1920 x 1080
// primary screen) with a ten-minute stereo track: a processing frame
// (32 analysis steps, the message box over everything) and an idle frame
// (the full plot redrawn around the cursor). A ten-minute stereo file is
// larger than the resource pool the viewer loads into, so the samples are
// held here and handed to the record directly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "analysis/run.h"
#include "analysis/track.h"
#include "app/app.h"
#include "core/cores.h"
#include "ui/msgbox.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr int32_t TRACK_SECONDS = 600;
constexpr int32_t TRACK_PAIRS = TRACK_SECONDS * 44100;

// A sung-like line: a note every quarter second from a small scale, eight
// harmonics from a wavetable, a 5 Hz vibrato, a rest now and then.
std::vector<int16_t> make_track() {
    constexpr int TABLE = 4096;
    static float wave[TABLE];
    for (int k = 0; k < TABLE; ++k) {
        double v = 0.0;
        for (int h = 1; h <= 8; ++h) v += std::sin(TWO_PI * h * k / TABLE) / h;
        wave[k] = static_cast<float>(v * 7000.0);
    }
    static const double notes[] = {196.0, 246.9, 293.7, 392.0, 329.6, 261.6, 0.0, 220.0, 174.6, 349.2, 440.0};
    std::vector<int16_t> out(static_cast<size_t>(TRACK_PAIRS) * 2);
    double phase = 0.0;
    for (int32_t i = 0; i < TRACK_PAIRS; ++i) {
        double hz = notes[(i / 11025) % 11];
        int16_t s = 0;
        if (hz > 0.0) {
            phase += hz * (1.0 + 0.01 * std::sin(TWO_PI * 5.0 * i / 44100.0)) / 44100.0;
            phase -= std::floor(phase);
            s = static_cast<int16_t>(wave[static_cast<int>(phase * TABLE) % TABLE]);
        }
        out[2 * static_cast<size_t>(i)] = s;
        out[2 * static_cast<size_t>(i) + 1] = s;
    }
    return out;
}

// The started application holding the track, its pitch track analysed with
// the export's threads (the viewer's own frame code, spread over the cores
// to save set-up time).
AppState* viewer() {
    static std::vector<int16_t> samples;
    static bool ready = false;
    AppState* app = &app_global;
    if (ready) return app;
    std::filesystem::current_path(VELMORA_SOURCE_DIR);
    AppOptions options = {};
    AppHost host = {};  // no dialog: the track is set below
    if (!app_init(app, &options, &host, 1920, 1080)) {
        std::fprintf(stderr, "start-up failed: is assets/logo.png in %s?\n", VELMORA_SOURCE_DIR);
        std::abort();
    }
    samples = make_track();
    app->sound.pool = nullptr;  // not from a pool: never released by the viewer
    app->sound.data = samples.data();
    app->sound.size = static_cast<int32_t>(samples.size() * 2);
    app->sound.stereo = 1;

    PitchTrack track;
    track_of_sound(&app->sound, {cores_threads(256), 0, nullptr, nullptr}, &track);
    for (size_t i = 0; i < track.estimates.size() && i < static_cast<size_t>(PITCH_CAPACITY); ++i)
        app->pitch[i] = track.estimates[i];
    app->pitch_count = static_cast<int32_t>(track.estimates.size());
    ready = true;
    return app;
}

void BM_ProcessingFrame(benchmark::State& state) {
    AppState* app = viewer();
    int32_t analysed = app->pitch_count;
    app->state = APP_PROCESSING;
    app->read_pos = 0;
    app->pitch_count = 0;
    for (auto _ : state) {
        app_tick(app, 16);
        if (app->state != APP_PROCESSING) {
            state.PauseTiming();
            app->state = APP_PROCESSING;
            app->read_pos = 0;
            app->pitch_count = 0;
            state.ResumeTiming();
        }
    }
    state.counters["steps_per_frame"] = PITCH_STEPS_PER_TICK;
    // Leave the full track for the next benchmark.
    app->state = APP_IDLE;
    app->pitch_count = analysed;
}

void BM_IdleFrame(benchmark::State& state) {
    AppState* app = viewer();
    app->state = APP_IDLE;
    msgbox_close(app->msgbox);
    for (int k = 0; k < 30 && app->msgbox->visible; ++k) app_tick(app, 16);
    app->cursor = app->pitch_count / 2;
    for (auto _ : state) app_tick(app, 16);
    state.counters["track_frames"] = app->pitch_count;
    state.counters["plot_width"] = app->plot.width;
}

BENCHMARK(BM_ProcessingFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
