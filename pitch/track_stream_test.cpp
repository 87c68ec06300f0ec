// The streamed output against the whole text: every format, with and
// without its optional parts, in blocks of many sizes and on several
// threads, gives format_track's bytes; and a failed write is reported.
#include "pitch/track_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// A track of `frames` frames a hop apart, some unvoiced, with prominence
// and confidence when asked.
PitchTrack made_track(size_t frames, int32_t stereo, bool prominence, bool confidence) {
    std::mt19937 rng(static_cast<uint32_t>(frames * 7 + static_cast<size_t>(stereo)));
    std::uniform_real_distribution<float> hz(60.0f, 900.0f), db(0.0f, 30.0f), p(0.0f, 1.0f);
    PitchTrack t;
    t.bytes_per_frame = stereo ? 4 : 2;
    for (size_t i = 0; i < frames; ++i) {
        t.starts.push_back(static_cast<int64_t>(i) * 256 * t.bytes_per_frame);
        t.estimates.push_back(rng() % 3 == 0 ? 0.0f : hz(rng));
        if (prominence) t.prominence.push_back(db(rng));
        if (confidence) t.confidence.push_back(p(rng));
    }
    t.data_bytes = static_cast<int64_t>(frames) * 256 * t.bytes_per_frame + 1000 * t.bytes_per_frame;
    return t;
}

// The track streamed in blocks of the sizes in `blocks` (the last repeated)
// into a temporary file, read back.
std::string streamed(const PitchTrack& track, const TrackFormatOptions& options, const std::vector<size_t>& blocks,
                     int32_t threads) {
    FILE* out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    TrackStream stream;
    EXPECT_TRUE(track_stream_begin(&stream, options, "in/take \"1\".wav", out, threads, track.bytes_per_frame));
    TrackFrames all = format_frames_of(track);
    size_t at = 0;
    for (size_t b = 0; at < all.count; ++b) {
        size_t size = blocks[b < blocks.size() ? b : blocks.size() - 1];
        TrackFrames block = all;
        block.first = static_cast<int64_t>(at);
        block.count = size < all.count - at ? size : all.count - at;
        block.starts += at;
        block.estimates += at;
        if (block.prominence != nullptr) block.prominence += at;
        if (block.confidence != nullptr) block.confidence += at;
        EXPECT_TRUE(track_stream_frames(&stream, block));
        at += block.count;
    }
    EXPECT_TRUE(track_stream_end(&stream, track.data_bytes));
    std::string text;
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(out);
    return text;
}

TEST(TrackStream, GivesTheWholeTextInAnyBlocksOnAnyThreads) {
    struct Case {
        TrackFormatId format;
        std::vector<TrackColumn> columns;
        int32_t center;
        bool confidence;
    };
    const Case cases[] = {
        {TRACK_FORMAT_CSV, {}, 0, false},
        {TRACK_FORMAT_CSV,
         {TRACK_COLUMN_MIDI, TRACK_COLUMN_CPP, TRACK_COLUMN_VOICED, TRACK_COLUMN_CONFIDENCE},
         1,
         true},
        {TRACK_FORMAT_CSV, {TRACK_COLUMN_CONFIDENCE}, 0, false},  // the column empty without a confidence
        {TRACK_FORMAT_AUBIO, {}, 1, false},
        {TRACK_FORMAT_PITCHTIER, {}, 0, false},  // the head counts the points of every block
        {TRACK_FORMAT_PITCHTIER, {}, 1, false},
        {TRACK_FORMAT_JAMS, {}, 0, true},  // the first frame alone has no comma before it
        {TRACK_FORMAT_JAMS, {}, 1, false},
    };
    const std::vector<std::vector<size_t>> blockings = {{1}, {7, 1, 3}, {2049}, {5000, 2}, {100000}};
    for (const Case& c : cases) {
        TrackFormatOptions options;
        options.format = c.format;
        options.columns = c.columns;
        options.time_center = c.center;
        for (size_t frames : {0u, 1u, 2u, 2048u, 9000u}) {
            for (int32_t stereo : {0, 1}) {
                PitchTrack track = made_track(frames, stereo, true, c.confidence);
                std::string whole = format_track(track, options, "in/take \"1\".wav");
                for (const std::vector<size_t>& blocks : blockings)
                    for (int32_t threads : {1, 3})
                        ASSERT_EQ(streamed(track, options, blocks, threads), whole)
                            << "format " << c.format << ", " << frames << " frames, stereo " << stereo << ", blocks of "
                            << blocks[0] << ", threads " << threads;
            }
        }
    }
}

// A full disk: the failure shows, with the system's reason.
TEST(TrackStream, ReportsAFailedWrite) {
    FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
    for (TrackFormatId format : {TRACK_FORMAT_CSV, TRACK_FORMAT_JAMS}) {
        TrackFormatOptions options;
        options.format = format;
        PitchTrack track = made_track(9000, 0, false, false);
        TrackStream stream;
        track_stream_begin(&stream, options, "x.wav", full, 2, track.bytes_per_frame);
        track_stream_frames(&stream, format_frames_of(track));
        EXPECT_FALSE(track_stream_end(&stream, track.data_bytes)) << format;
        EXPECT_EQ(stream.error, ENOSPC) << format;
    }
    std::fclose(full);
}

}  // namespace
