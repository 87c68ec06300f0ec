// The streamed run on 8 and 16 threads, several windows long, with the
// prominence: the same frames as the viewer's run on one, and (under
// ThreadSanitizer) no shared field touched without order.
#include "analysis/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/prominence.h"
#include "analysis/wav_fixture.h"

using namespace wav_fixture;

namespace {

TEST(TrackThreads, StreamedRunOnManyThreadsIsTheViewers) {
    ScratchDir scratch(false);
    // Long enough for several windows at 8 threads (about 1.2 s of stereo each).
    std::vector<int16_t> samples = harmonic_tone(180.0, 44100 * 3 + 77, 2);
    for (size_t i = 0; i < samples.size(); i += 7) samples[i] = static_cast<int16_t>(samples[i] / 2);
    write_wav("t.wav", 2, samples);
    SoundData sound = {nullptr, samples.data(), static_cast<int32_t>(samples.size() * 2), 1};
    RunFrames want = run_frames(&sound);
    for (int32_t threads : {8, 16}) {
        std::atomic<int64_t> done{0};
        std::atomic<int64_t> bytes{0};
        PitchTrack got;
        WavCheck why;
        ASSERT_TRUE(track_of_wav("t.wav", {threads, 1, &done, &bytes}, &got, &why));
        ASSERT_EQ(got.starts.size(), want.starts.size());
        for (size_t i = 0; i < want.starts.size(); ++i) {
            ASSERT_EQ(got.starts[i], want.starts[i]) << i;
            ASSERT_EQ(std::memcmp(&got.estimates[i], &want.estimates[i], sizeof(float)), 0) << i;
            ASSERT_EQ(got.prominence[i],
                      static_cast<float>(prominence_frame(&sound, static_cast<int32_t>(want.starts[i]))))
                << i;
        }
        // Progress counts up to where the run left the read position: past
        // the last frame's start, never past the data.
        EXPECT_GT(bytes.load(), want.starts.back());
        EXPECT_LE(bytes.load(), sound.size);
        EXPECT_EQ(got.data_bytes, sound.size);
    }
}

}  // namespace
