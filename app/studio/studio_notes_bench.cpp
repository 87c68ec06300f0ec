// The note layer's share of the studio's run: the accurate analysis of
// twenty seconds of a sung line (a note every quarter second, vibrato,
// rests) against the layer's work on the same final frames (each frame's
// level from the sound, and the segmenter).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/level.h"
#include "analysis/method.h"
#include "analysis/track.h"
#include "app/studio/studio_notes.h"

namespace {

std::vector<int16_t> make_line() {
    static const double notes[] = {196.0, 246.9, 293.7, 392.0, 329.6, 261.6, 0.0, 220.0, 174.6, 349.2};
    std::vector<int16_t> out(44100 * 20);
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        double f = notes[(i / 11025) % 10];
        f *= 1.0 + 0.01 * std::sin(2.0 * std::numbers::pi * 5.5 * static_cast<double>(i) / 44100.0);
        phase += 2.0 * std::numbers::pi * f / 44100.0;
        out[i] = f > 0.0 ? static_cast<int16_t>(5000.0 * (std::sin(phase) + 0.5 * std::sin(2.0 * phase))) : 0;
    }
    return out;
}

struct Line {
    std::vector<int16_t> samples = make_line();
    SoundData sound = {nullptr, samples.data(), static_cast<int32_t>(samples.size() * 2), 0};
    PitchTrack track;
    Line() {
        TrackRequest request = {1, 0, nullptr, nullptr};
        request.method = PITCH_METHOD_ACCURATE;
        track_of_sound(&sound, request, &track);
    }
};

Line& line() {
    static Line l;
    return l;
}

void BM_StudioAccurateRun(benchmark::State& state) {
    Line& l = line();
    for (auto _ : state) {
        TrackRequest request = {1, 0, nullptr, nullptr};
        request.method = PITCH_METHOD_ACCURATE;
        PitchTrack track;
        track_of_sound(&l.sound, request, &track);
        benchmark::DoNotOptimize(track.estimates.data());
    }
}
BENCHMARK(BM_StudioAccurateRun)->Unit(benchmark::kMillisecond);

// The layer's work on the thread that makes the notes: the segmenter over
// the frames with their levels (which the run's own threads measure).
void BM_StudioNoteSegmenter(benchmark::State& state) {
    Line& l = line();
    std::vector<NoteFrame> frames;
    for (size_t i = 0; i < l.track.starts.size(); ++i)
        frames.push_back({track_frame_time(l.track.starts[i], 2, 1), l.track.estimates[i], l.track.confidence[i],
                          static_cast<float>(level_frame(&l.sound, static_cast<int32_t>(l.track.starts[i])))});
    StudioNotes* notes = studio_notes_new();
    for (auto _ : state) {
        studio_notes_begin(notes, 440.0);
        studio_notes_feed(notes, frames.data(), static_cast<int32_t>(frames.size()));
        studio_notes_end(notes);
        benchmark::DoNotOptimize(notes->notes.data());
    }
    studio_notes_free(notes);
}
BENCHMARK(BM_StudioNoteSegmenter)->Unit(benchmark::kMillisecond);

// The whole layer on one thread: the levels measured too.
void BM_StudioNoteLayer(benchmark::State& state) {
    Line& l = line();
    StudioNotes* notes = studio_notes_new();
    int32_t n = static_cast<int32_t>(l.track.estimates.size());
    for (auto _ : state) {
        studio_notes_begin(notes, 440.0);
        for (int32_t first = 0; first < n; first += 4096) {
            int32_t count = n - first < 4096 ? n - first : 4096;
            studio_notes_final(notes, &l.sound, first, count, l.track.estimates.data() + first,
                               l.track.confidence.data() + first);
        }
        studio_notes_end(notes);
        benchmark::DoNotOptimize(notes->notes.data());
    }
    studio_notes_free(notes);
}
BENCHMARK(BM_StudioNoteLayer)->Unit(benchmark::kMillisecond);

}  // namespace
