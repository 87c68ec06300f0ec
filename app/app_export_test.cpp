// The export and the viewer: the same chain of frames and the same
// estimates, whatever the export's thread count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/accurate.h"
#include "analysis/track.h"
#include "app/app_fixture.h"

using namespace app_fixture;

namespace {

TEST(PitchExport, GivesTheViewersTrackOnAnyNumberOfThreads) {
    ScratchDir scratch;
    // Notes, glides and a rest: voiced and unvoiced frames of every kind.
    std::vector<int16_t> samples;
    for (double hz : {196.0, 0.0, 311.1, 440.0, 130.8}) {
        std::vector<int16_t> part = hz > 0.0 ? harmonic_tone(hz, 17000, 1) : std::vector<int16_t>(9000, 0);
        samples.insert(samples.end(), part.begin(), part.end());
    }
    write_wav("line.wav", 1, samples);

    ASSERT_EQ(start(1920, 1080), 1);
    open_file("line.wav");
    run_until_settled();
    ASSERT_GT(app_global.pitch_count, 250);

    SoundData sound = app_global.sound;
    PitchTrack one;
    ASSERT_EQ(track_of_sound(&sound, {1, 0, nullptr, nullptr}, &one), 1);
    ASSERT_EQ(one.estimates.size(), static_cast<size_t>(app_global.pitch_count));
    EXPECT_EQ(std::memcmp(one.estimates.data(), app_global.pitch, one.estimates.size() * sizeof(float)), 0);
    EXPECT_EQ(one.starts[1], 512);
    for (int32_t threads : {2, 7, 64, 1000}) {
        PitchTrack many;
        ASSERT_EQ(track_of_sound(&sound, {threads, 0, nullptr, nullptr}, &many), 1);
        EXPECT_EQ(many.starts, one.starts) << threads;
        EXPECT_EQ(std::memcmp(many.estimates.data(), one.estimates.data(), one.estimates.size() * sizeof(float)), 0)
            << threads;
    }
}

TEST(PitchExport, FollowsTheViewersChainOfFramesToItsEnd) {
    // Short and odd lengths, where the short frames at the end decide where
    // the run stops.
    const struct {
        int channels, frames;
    } cases[] = {{2, 1024}, {1, 1024}, {2, 1030}, {1, 1}, {2, 1}, {2, 10}, {1, 3000}, {2, 4097}, {1, 100001}};
    ScratchDir scratch;
    ASSERT_EQ(start(1920, 1080), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.frames) + " frames");
        write_wav("chain.wav", c.channels, harmonic_tone(247.0, c.frames, c.channels));
        open_file("chain.wav");
        ASSERT_EQ(app_global.state, APP_PROCESSING);
        std::vector<int64_t> starts;
        while (app_global.state == APP_PROCESSING) {
            int32_t before = app_global.read_pos;
            pitch_analyse_step(&app_global);
            if (app_global.state == APP_PROCESSING) starts.push_back(before);
        }
        PitchTrack track;
        ASSERT_EQ(track_of_sound(&app_global.sound, {3, 0, nullptr, nullptr}, &track), 1);
        EXPECT_EQ(track.starts, starts);
        ASSERT_EQ(track.estimates.size(), static_cast<size_t>(app_global.pitch_count));
        EXPECT_EQ(std::memcmp(track.estimates.data(), app_global.pitch, track.estimates.size() * sizeof(float)), 0);
        run_until_settled();  // the message box lets go of the focus
    }
}

TEST(PitchExport, TheAccurateViewerShowsBestGuessesThenTheExportsDecodedTrack) {
    ScratchDir scratch;
    std::vector<int16_t> samples;
    for (double hz : {110.0, 0.0, 523.3, 196.0}) {
        std::vector<int16_t> part = hz > 0.0 ? harmonic_tone(hz, 30000, 2) : std::vector<int16_t>(2 * 8000, 0);
        samples.insert(samples.end(), part.begin(), part.end());
    }
    write_wav("line.wav", 2, samples);
    ASSERT_EQ(start(1920, 1080), 1);
    app_global.options.analysis = PITCH_METHOD_ACCURATE;
    open_file("line.wav");
    // While the run goes on, each frame shows its best guess.
    tick();
    tick();
    ASSERT_EQ(app_global.state, APP_PROCESSING);
    ASSERT_EQ(app_global.pitch_count, 2 * PITCH_STEPS_PER_TICK);
    for (int32_t i = 0; i < app_global.pitch_count; ++i) {
        AccurateFrame frame;
        ASSERT_NE(accurate_frame(&app_global.sound, i * PITCH_HOP * 4, &frame), 0);
        ASSERT_EQ(app_global.pitch[i], accurate_provisional(&frame)) << i;
    }
    // The candidates wait in the viewer's record, in the analysis pool,
    // which holds as many as the method's look-ahead keeps waiting.
    EXPECT_EQ(app_global.run.store.capacity,
              pitch_run_capacity(pitch_method(PITCH_METHOD_ACCURATE), 1, PITCH_CAPACITY));
    EXPECT_EQ(app_global.run.pending, app_global.pitch_count);
    EXPECT_GT(app_global.runtime.analysis_pool.block_count, 0u);
    run_until_settled();
    AccurateTrack track = accurate_track(&app_global.sound, 3);
    ASSERT_EQ(track.estimates.size(), static_cast<size_t>(app_global.pitch_count));
    EXPECT_EQ(std::memcmp(track.estimates.data(), app_global.pitch, track.estimates.size() * sizeof(float)), 0);
    EXPECT_EQ(app_global.run.pending, 0);

    // The default method again: a store of one frame, the cepstral track.
    app_global.options.analysis = PITCH_METHOD_CEPSTRUM;
    open_file("");
    run_until_settled();
    EXPECT_EQ(app_global.run.store.capacity, 1);
    PitchTrack plain;
    ASSERT_EQ(track_of_sound(&app_global.sound, {2, 0, nullptr, nullptr}, &plain), 1);
    EXPECT_EQ(std::memcmp(plain.estimates.data(), app_global.pitch, plain.estimates.size() * sizeof(float)), 0);
}

}  // namespace
