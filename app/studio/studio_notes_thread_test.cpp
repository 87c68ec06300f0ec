// The note layer's sink on a run of several threads: the frames' levels
// are measured on the analysing threads (ThreadSanitizer runs this again),
// and the notes are those of the same frames with their levels measured
// afterwards, on one thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "analysis/method.h"
#include "analysis/run.h"
#include "app/studio/studio_notes.h"

namespace {

struct Kept {
    std::vector<float> hz, confidence;
};

// Keeps the final estimates as the inner sink receives them. The first frame's number is ignored:
// the batches are simply appended, so a position in the vectors is the frame number.
void keep_final(void* user, int64_t, int32_t count, const float* hz, const float* confidence) {
    Kept* k = static_cast<Kept*>(user);
    k->hz.insert(k->hz.end(), hz, hz + count);
    k->confidence.insert(k->confidence.end(), confidence, confidence + count);
}

}  // namespace

TEST(StudioNotesThreadTest, LevelsFromTheRunsThreadsGiveTheSameNotes) {
    // Three notes, the middle one struck twice.
    std::vector<int16_t> samples(44100 * 2);
    double phase = 0.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        double t = static_cast<double>(i) / 44100.0;
        double hz = t < 0.6 ? 220.0 : (t < 1.4 ? 261.6 : 329.6);
        // The dip to a fifth of the loudness keeps the pitch at 261.6 Hz, so the second strike
        // shows mainly in the levels, the very figures that the two sides measure differently.
        double attack = t >= 1.0 && t < 1.05 ? 0.2 : 1.0;
        phase += 2.0 * std::numbers::pi * hz / 44100.0;
        samples[i] = static_cast<int16_t>(attack * 6000.0 * (std::sin(phase) + 0.4 * std::sin(2.0 * phase)));
    }
    SoundData sound = {nullptr, samples.data(), static_cast<int32_t>(samples.size() * 2), 0};
    const PitchMethod* method = pitch_method(PITCH_METHOD_ACCURATE);
    const int32_t batch = 64;
    // All the store's arrays take this one capacity, which depends on the batch, so the same batch
    // must be given to every window below.
    int64_t capacity = pitch_run_capacity(method, batch, INT64_MAX);
    std::vector<uint8_t> records(static_cast<size_t>(capacity * method->record_size));
    std::vector<float> hz(static_cast<size_t>(capacity)), confidence(static_cast<size_t>(capacity));
    std::vector<uint8_t> state(static_cast<size_t>(method->state_size) + 16);
    PitchRunStore store = {records.data(), hz.data(), confidence.data(), static_cast<int32_t>(capacity)};

    Kept kept;
    StudioNotes* threaded = studio_notes_new();
    ASSERT_NE(threaded, nullptr);
    studio_notes_begin(threaded, 440.0);
    // The run holds a pointer to this record, so it has to stay alive until the loop is done. Of
    // the inner hooks only the one for final frames is set.
    StudioNotesSink sink = {PitchRunSink{&kept, nullptr, nullptr, nullptr, keep_final}, threaded, &sound};
    PitchRun run;
    pitch_run_begin(&run, method, 0, 0, 0, INT64_MAX, state.data(), store, nullptr, nullptr, studio_notes_sink(&sink));
    while (!run.ended && pitch_run_window(&run, &sound, 0, 1, 0, 4, batch) > 0) {}
    // Only after the loop, when no more frames can come.
    studio_notes_end(threaded);

    StudioNotes* alone = studio_notes_new();
    ASSERT_NE(alone, nullptr);
    studio_notes_begin(alone, 440.0);
    // One call from frame 0 on a record with no levels stored, so each level is measured here from
    // the sound.
    studio_notes_final(alone, &sound, 0, static_cast<int32_t>(kept.hz.size()), kept.hz.data(), kept.confidence.data());
    studio_notes_end(alone);
    // A lower bound, leaving open whether the second strike makes a note of its own, and proof
    // that the CSVs compared next are not both empty.
    EXPECT_GE(threaded->notes.size(), 3u);
    EXPECT_EQ(studio_notes_csv(threaded->notes.data(), threaded->notes.size()),
              studio_notes_csv(alone->notes.data(), alone->notes.size()));
    EXPECT_TRUE(threaded->levels.empty());  // every level handed on
    studio_notes_free(threaded);
    studio_notes_free(alone);
}
