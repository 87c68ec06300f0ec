// The cut of a track to some of its frames (format_track_frames), as the
// studio saves a selection: the whole track's lines for those frames under
// a head that counts only them. The writers themselves are held to their
// fixtures by velmora-pitch's tests (pitch/).
#include "analysis/track_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Six frames of one channel, the second and fifth unvoiced.
PitchTrack six_frames() {
    PitchTrack t;
    t.bytes_per_frame = 2;
    t.data_bytes = 2 * (5 * 256 + 1024);
    t.starts = {0, 512, 1024, 1536, 2048, 2560};
    t.estimates = {220.0f, 0.0f, 221.5f, 223.25f, 0.0f, 230.0f};
    t.confidence = {0.9f, 0.1f, 0.95f, 0.97f, 0.2f, 0.99f};
    return t;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

TEST(TrackFormatCut, TheWholeCutIsTheWholeOutputInEveryFormat) {
    PitchTrack t = six_frames();
    for (int32_t id = 0; id < TRACK_FORMAT_COUNT; ++id) {
        TrackFormatOptions options = {};
        options.format = static_cast<TrackFormatId>(id);
        std::string whole = format_track(t, options, "a.wav");
        EXPECT_EQ(format_track_frames(format_frames_of(t), t.data_bytes, 0, 6, options, "a.wav"), whole) << id;
        // An end past the track is its end.
        EXPECT_EQ(format_track_frames(format_frames_of(t), t.data_bytes, 0, 99, options, "a.wav"), whole) << id;
    }
}

TEST(TrackFormatCut, TheCutsLinesAreTheWholeTracksUnderAHeadThatCountsThem) {
    PitchTrack t = six_frames();
    TrackFormatOptions options = {};
    TrackFrames all = format_frames_of(t);
    // CSV: the head, then lines 2 ... 4 of the frames.
    std::vector<std::string> whole = lines_of(format_track(t, options, "a.wav"));
    std::vector<std::string> cut = lines_of(format_track_frames(all, t.data_bytes, 2, 5, options, "a.wav"));
    EXPECT_EQ(cut, (std::vector<std::string>{whole[0], whole[3], whole[4], whole[5]}));
    // PitchTier: the voiced frames 2 and 3 as points 1 and 2, the time
    // domain the whole file's.
    options.format = TRACK_FORMAT_PITCHTIER;
    std::string tier = format_track_frames(all, t.data_bytes, 2, 5, options, "a.wav");
    std::string whole_tier = format_track(t, options, "a.wav");
    EXPECT_NE(tier.find("points: size = 2 \npoints [1]:\n    number = 0.011610 \n"), std::string::npos) << tier;
    EXPECT_NE(tier.find("points [2]:\n    number = 0.017415 \n"), std::string::npos) << tier;
    EXPECT_EQ(tier.find("points [3]"), std::string::npos) << tier;
    EXPECT_EQ(tier.substr(0, tier.find("points:")), whole_tier.substr(0, whole_tier.find("points:")));
    // JAMS: the frames 2 ... 4, the first without a comma before it.
    options.format = TRACK_FORMAT_JAMS;
    std::string jams = format_track_frames(all, t.data_bytes, 2, 5, options, "a.wav");
    EXPECT_NE(jams.find("\"data\": [\n      {\"time\": 0.011610,"), std::string::npos) << jams;
    EXPECT_NE(jams.find("\"confidence\": 0.2}\n    ]"), std::string::npos) << jams;
    EXPECT_EQ(jams.find("0.000000, \"duration\": 0.0"), std::string::npos) << jams;
}

TEST(TrackFormatCut, AnEmptyCutIsAHeadAndATail) {
    PitchTrack t = six_frames();
    TrackFormatOptions options = {};
    TrackFrames all = format_frames_of(t);
    EXPECT_EQ(format_track_frames(all, t.data_bytes, 4, 4, options, "a.wav"), "time_s,frequency_hz\n");
    EXPECT_EQ(format_track_frames(all, t.data_bytes, 5, 3, options, "a.wav"), "time_s,frequency_hz\n");
    options.format = TRACK_FORMAT_PITCHTIER;
    EXPECT_NE(format_track_frames(all, t.data_bytes, 4, 4, options, "a.wav").find("points: size = 0 \n"),
              std::string::npos);
    options.format = TRACK_FORMAT_JAMS;
    EXPECT_NE(format_track_frames(all, t.data_bytes, 4, 4, options, "a.wav").find("\"data\": [\n    ]"),
              std::string::npos);
}

}  // namespace
