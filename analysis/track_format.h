// The formats velmora-pitch writes a track in: CSV (the default, with
// optional columns), aubiopitch's `time pitch` lines, a Praat PitchTier
// text file and a JAMS pitch_contour annotation. One record per format, in
// one table that velmora-pitch's command line and writers, the Python
// module and the studio's export look up, so that none of them tests which
// format it has. Each is a pure
// function of the track and the options; times are a frame's first sample,
// or its centre (half a frame later) when asked.
//
// A format is a head, the frames' text block by block, and a tail, so that
// a track can be written as its frames come, and the blocks formatted apart
// (on several threads) and joined in order give the whole text. The heads
// of PitchTier and JAMS hold figures of the whole track (the count of
// points, the duration), known only after its last frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/track.h"

// The formats, by their records' order in the table below.
enum TrackFormatId : int32_t {
    TRACK_FORMAT_CSV = 0,
    TRACK_FORMAT_AUBIO,
    TRACK_FORMAT_PITCHTIER,
    TRACK_FORMAT_JAMS,
    TRACK_FORMAT_COUNT
};
enum TrackColumn : int32_t {
    TRACK_COLUMN_MIDI = 0,
    TRACK_COLUMN_CPP,
    TRACK_COLUMN_VOICED,
    TRACK_COLUMN_CONFIDENCE,
    TRACK_COLUMN_COUNT
};

// The words of the formats and of the CSV columns, by their enums: the only
// place they are spelled (a column's word is its name in the CSV head).
constexpr const char* TRACK_FORMAT_WORDS[TRACK_FORMAT_COUNT] = {"csv", "aubio", "pitchtier", "jams"};
constexpr const char* TRACK_COLUMN_WORDS[TRACK_COLUMN_COUNT] = {"midi", "cpp_db", "voiced", "confidence"};

// How a track is written: the format, the extra CSV columns in the order
// given, and times at frames' centres (1) or first samples (0). All zero is
// velmora-pitch's default, plain CSV.
struct TrackFormatOptions {
    TrackFormatId format;
    std::vector<TrackColumn> columns;
    int32_t time_center;
    double tuning;  // A4 in hertz for the midi column; 0 for 440
};

// Applies the --min-cpp gate: frames whose prominence is below `min_cpp`
// get estimate 0. Needs the track's prominence.
void format_gate(PitchTrack* track, double min_cpp);

// Frame i's time in seconds, as every format writes it (track_frame_time).
double format_time(const PitchTrack& track, size_t i, int32_t center);

// What the heads need of the whole track.
struct FormatTotals {
    int32_t bytes_per_frame;
    int64_t data_bytes;  // PCM bytes analysed
    int64_t frames;      // frames so far
    int64_t voiced;      // of them, those with an estimate above 0
    double last_time;    // the last frame's time, 0 while there is none
};

// The --min-cpp gate on `count` frames: estimate 0 where the prominence is
// below `min_cpp`.
void format_gate_frames(float* estimates, const float* prominence, size_t count, double min_cpp);

// Adds the block's frames, voiced frames and last time to `totals`.
void format_count(const TrackFrames& frames, int32_t center, FormatTotals* totals);

struct TrackFormat {
    TrackFormatId id;
    const char* word;           // velmora-pitch's -f word and the module's: TRACK_FORMAT_WORDS[id]
    const char* extension;      // of the files -o writes, with its dot
    const char* help;           // what --help says it writes
    int32_t head_needs_totals;  // 1 when the head holds figures of the whole track
    // The head, with `name` (the input's path) where the format records its
    // source; the totals are read only where the format needs them.
    void (*head)(const TrackFormatOptions& options, const std::string& name, const FormatTotals& totals,
                 std::string* out);
    // The text of a block, appended to `out`; `voiced_before` is the count
    // of voiced frames before it in the track (PitchTier numbers its points).
    void (*block)(const TrackFormatOptions& options, const TrackFrames& frames, int64_t voiced_before,
                  std::string* out);
    // The tail, after the last block.
    void (*tail)(const TrackFormatOptions& options, std::string* out);
};

// The record of a format; CSV's for an id out of range.
const TrackFormat* track_format(int32_t id);

// The format whose word is `word`, exactly; 1 with *id set, or 0.
int32_t track_format_find(const std::string& word, TrackFormatId* id);

// The words in table order: `between` after each but the last two and
// `last` before the last, as "a|b|c" or "a, b or c".
std::string track_format_list(const char* between, const char* last);

// All of a track's frames as one block (its arrays, not a copy).
TrackFrames format_frames_of(const PitchTrack& track);

// The whole output for `track` in `options.format`, with `name` (the
// input's path) where the format records its source.
std::string format_track(const PitchTrack& track, const TrackFormatOptions& options, const std::string& name);

// The output for frames [first, end) of `frames` (a whole track of
// `data_bytes` PCM bytes, cut into it): the lines of format_track for
// those frames and no others, under the head and tail of the whole track
// but for what counts frames. So CSV and aubio are the whole output's lines
// for those frames; PitchTier's points are numbered from 1 and counted in
// its head, and JAMS's data list holds those frames; the time domain
// (PitchTier's xmin and xmax, JAMS's durations) stays the whole file's,
// so a frame's time reads the same in both. With first 0 and end the
// frame count it is format_track's output.
std::string format_track_frames(const TrackFrames& frames, int64_t data_bytes, size_t first, size_t end,
                                const TrackFormatOptions& options, const std::string& name);
