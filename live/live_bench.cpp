// The live analysis's share of one core: a second of a sung-like tone
// pushed as a device hands it over (705 samples, 16 ms, at a time) through
// the take writer (to a sink that keeps nothing) and the analysis. The
// `core_share` counter is CPU seconds per second of sound.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "live/live.h"

static std::vector<int16_t> live_bench_tone(int32_t count) {
    std::vector<int16_t> out(static_cast<size_t>(count));
    double phase = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        phase += 6.283185307179586 * (200.0 + 40.0 * std::sin(i / 4410.0)) / 44100.0;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h) v += std::sin(h * phase) / h;
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lrint(v * 7000.0));
    }
    return out;
}

struct LiveBenchStore {
    std::vector<uint8_t> records;
    std::vector<float> hz;
    int32_t record_size;
    static int32_t grow(void* context, int32_t frames, PitchRunStore* store) {
        LiveBenchStore* s = static_cast<LiveBenchStore*>(context);
        s->records.resize(static_cast<size_t>(frames) * s->record_size);
        s->hz.resize(static_cast<size_t>(frames));
        *store = {s->records.data(), s->hz.data(), nullptr, frames};
        return 1;
    }
};

static int64_t live_bench_nowhere(void*, int64_t, const uint8_t*, int64_t size, TakeReason*) { return size; }

static void BM_live_second(benchmark::State& state) {
    const PitchMethod* method = pitch_method(static_cast<int32_t>(state.range(0)));
    const std::vector<int16_t> second = live_bench_tone(SOUND_SAMPLE_RATE);
    constexpr int32_t CHUNK = 705;
    LiveAnalysis* live = new LiveAnalysis;
    TakeWriter* take = new TakeWriter;
    LiveBenchStore store = {{}, {}, method->record_size};
    std::vector<uint8_t> run_state(static_cast<size_t>(method->state_size) + 1);
    for (auto _ : state) {
        live_begin(live, method, INT64_MAX, run_state.data(), PitchRunStore{}, LiveBenchStore::grow, &store,
                   PitchRunSink{});
        take_begin(take, TakeSink{nullptr, live_bench_nowhere, nullptr, nullptr});
        for (int32_t at = 0; at < SOUND_SAMPLE_RATE; at += CHUNK) {
            int32_t n = SOUND_SAMPLE_RATE - at < CHUNK ? SOUND_SAMPLE_RATE - at : CHUNK;
            take_push(take, second.data() + at, n);
            live_push(live, second.data() + at, n);
        }
        benchmark::DoNotOptimize(live->run.frames);
    }
    state.SetLabel(method->word);
    delete take;
    delete live;
}
BENCHMARK(BM_live_second)->Arg(PITCH_METHOD_CEPSTRUM)->Arg(PITCH_METHOD_ACCURATE)->Unit(benchmark::kMillisecond);

// Sound to estimate: a tone that steps from 220 Hz to 330 Hz, handed over
// as SDL's capture buffers (512 samples); the figure is how long after the
// step's first sample the frame that first shows the new pitch (within 3 %)
// is complete, in ms (`step_to_frame_ms`). What comes on top is the
// device's own buffering, the drain's wait (at most 10 ms), the analysis of
// one frame (a few µs) and the next presented frame.
struct LiveBenchStep {
    std::vector<int64_t> starts;
    int64_t shown_at = -1;  // the first frame with the new pitch
    static void due(void* user, int64_t, int64_t start) { static_cast<LiveBenchStep*>(user)->starts.push_back(start); }
    static void provisional(void* user, int64_t index, float hz) {
        LiveBenchStep* s = static_cast<LiveBenchStep*>(user);
        if (s->shown_at < 0 && hz > 320.0f && hz < 340.0f) s->shown_at = index;
    }
};

static void BM_live_tone_step(benchmark::State& state) {
    const PitchMethod* method = pitch_method(static_cast<int32_t>(state.range(0)));
    constexpr int32_t STEP = SOUND_SAMPLE_RATE / 2 + 100;  // off the hop grid
    std::vector<int16_t> tone(static_cast<size_t>(SOUND_SAMPLE_RATE));
    double phase = 0.0;
    for (int32_t i = 0; i < SOUND_SAMPLE_RATE; ++i) {
        phase += 6.283185307179586 * (i < STEP ? 220.0 : 330.0) / 44100.0;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h) v += std::sin(h * phase) / h;
        tone[static_cast<size_t>(i)] = static_cast<int16_t>(std::lrint(v * 7000.0));
    }
    LiveAnalysis* live = new LiveAnalysis;
    LiveBenchStore store = {{}, {}, method->record_size};
    std::vector<uint8_t> run_state(static_cast<size_t>(method->state_size) + 1);
    double late_ms = 0.0;
    for (auto _ : state) {
        LiveBenchStep step;
        live_begin(live, method, INT64_MAX, run_state.data(), PitchRunStore{}, LiveBenchStore::grow, &store,
                   PitchRunSink{&step, LiveBenchStep::due, nullptr, LiveBenchStep::provisional, nullptr});
        for (int32_t at = 0; at < SOUND_SAMPLE_RATE && step.shown_at < 0; at += 512) {
            int32_t n = SOUND_SAMPLE_RATE - at < 512 ? SOUND_SAMPLE_RATE - at : 512;
            live_push(live, tone.data() + at, n);
        }
        if (step.shown_at < 0) {
            state.SkipWithError("the new pitch never showed");
            break;
        }
        int64_t frame_end =
            step.starts[static_cast<size_t>(step.shown_at)] / 2 + PITCH_FRAME_SIZE + method->context_after;
        late_ms = static_cast<double>(frame_end - STEP) * 1000.0 / SOUND_SAMPLE_RATE;
    }
    state.counters["step_to_frame_ms"] = late_ms;
    state.SetLabel(method->word);
    delete live;
}
BENCHMARK(BM_live_tone_step)->Arg(PITCH_METHOD_CEPSTRUM)->Arg(PITCH_METHOD_ACCURATE)->Unit(benchmark::kMillisecond);
