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

// The same run handed to a sink as it goes, with threads lent to it on
// the way: every frame once, in order, in blocks that follow each other,
// the same bits as the kept track; the track keeps none of them. A sink
// that refuses stops the run.
struct Collected {
    PitchTrack frames;
    int64_t next = 0;  // the first frame of the next block
    int32_t blocks = 0;
    int32_t refuse_after = -1;  // blocks taken before it refuses, or -1
    std::atomic<int32_t>* spare = nullptr;
};

int32_t collect(void* user, const TrackFrames& f) {
    Collected* c = static_cast<Collected*>(user);
    EXPECT_EQ(f.first, c->next);
    c->next += static_cast<int64_t>(f.count);
    c->frames.starts.insert(c->frames.starts.end(), f.starts, f.starts + f.count);
    c->frames.estimates.insert(c->frames.estimates.end(), f.estimates, f.estimates + f.count);
    if (f.prominence != nullptr)
        c->frames.prominence.insert(c->frames.prominence.end(), f.prominence, f.prominence + f.count);
    if (c->spare != nullptr && c->blocks == 1) c->spare->fetch_add(6);  // as idle workers would
    ++c->blocks;
    return c->refuse_after < 0 || c->blocks <= c->refuse_after;
}

TEST(TrackThreads, StreamedToASinkWithLentThreadsIsTheKeptTrack) {
    ScratchDir scratch(false);
    // Several windows at one thread (1024 frames each), fewer once lent more.
    std::vector<int16_t> samples = harmonic_tone(150.0, 44100 * 20 + 5, 1);
    write_wav("s.wav", 1, samples);
    PitchTrack kept;
    WavCheck why;
    ASSERT_TRUE(track_of_wav("s.wav", {2, 1, nullptr, nullptr}, &kept, &why));
    std::atomic<int32_t> spare{0};
    Collected c;
    c.spare = &spare;
    TrackSink sink = {&c, collect};
    TrackRequest request = {1, 1, nullptr, nullptr};
    request.sink = &sink;
    request.spare = &spare;
    PitchTrack left;
    ASSERT_TRUE(track_of_wav("s.wav", request, &left, &why));
    EXPECT_TRUE(left.starts.empty());
    EXPECT_TRUE(left.estimates.empty());
    EXPECT_EQ(left.data_bytes, kept.data_bytes);
    EXPECT_EQ(spare.load(), 6);  // every lent thread given back
    EXPECT_EQ(c.frames.starts, kept.starts);
    ASSERT_EQ(c.frames.estimates.size(), kept.estimates.size());
    EXPECT_EQ(std::memcmp(c.frames.estimates.data(), kept.estimates.data(), kept.estimates.size() * sizeof(float)), 0);
    EXPECT_EQ(c.frames.prominence, kept.prominence);

    Collected stopping;
    stopping.refuse_after = 1;
    TrackSink refusing = {&stopping, collect};
    request.sink = &refusing;
    request.spare = nullptr;
    ASSERT_TRUE(track_of_wav("s.wav", request, &left, &why));
    EXPECT_EQ(stopping.blocks, 2);  // the refused block was the last
    EXPECT_LT(stopping.frames.starts.size(), kept.starts.size());
}

}  // namespace
