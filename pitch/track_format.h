// The formats velmora-pitch writes a track in: CSV (the default, with
// optional columns), aubiopitch's `time pitch` lines, a Praat PitchTier
// text file and a JAMS pitch_contour annotation. Each is a pure function
// of the track and the options; times are a frame's first sample, or its
// centre (half a frame later) when asked.
//
// A format is a head, the frames' text block by block, and a tail, so that
// a track can be written as its frames come, and the blocks formatted apart
// (on several threads) and joined in order give the whole text. The heads
// of PitchTier and JAMS hold figures of the whole track (the count of
// points, the duration), known only after its last frame.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/track.h"
#include "pitch/cli.h"

constexpr int32_t FORMAT_CENTER_SHIFT = 512;  // samples from a frame's start to its centre

// Applies the --min-cpp gate: frames whose prominence is below `min_cpp`
// get estimate 0. Needs the track's prominence.
void format_gate(PitchTrack* track, double min_cpp);

// Frame i's time in seconds, as every format writes it: its first sample,
// or its centre when `center` is non-zero.
double format_time(const PitchTrack& track, size_t i, int32_t center);

// What the heads need of the whole track.
struct FormatTotals {
    int32_t bytes_per_frame;
    int64_t data_bytes;  // PCM bytes analysed
    int64_t frames;      // frames so far
    int64_t voiced;      // of them, those with an estimate above 0
    double last_time;    // the last frame's time, 0 while there is none
};

// A frame's time in seconds from its first byte.
double format_frame_time(int64_t start, int32_t bytes_per_frame, int32_t center);

// The --min-cpp gate on `count` frames: estimate 0 where the prominence is
// below `min_cpp`.
void format_gate_frames(float* estimates, const float* prominence, size_t count, double min_cpp);

// Adds the block's frames, voiced frames and last time to `totals`.
void format_count(const TrackFrames& frames, int32_t center, FormatTotals* totals);

// 1 when the format's head needs the totals of the whole track.
int32_t format_head_needs_totals(const CliOptions& options);

// The head, with `name` (the input's path) where the format records its
// source; the totals are read only where the format needs them.
void format_head(const CliOptions& options, const std::string& name, const FormatTotals& totals, std::string* out);

// The text of a block, appended to `out`; `voiced_before` is the count of
// voiced frames before it in the track (PitchTier numbers its points).
void format_block(const CliOptions& options, const TrackFrames& frames, int64_t voiced_before, std::string* out);

// The tail, after the last block.
void format_tail(const CliOptions& options, std::string* out);

// All of a track's frames as one block (its arrays, not a copy).
TrackFrames format_frames_of(const PitchTrack& track);

// The whole output for `track` in `options.format`, with `name` (the
// input's path) where the format records its source.
std::string format_track(const PitchTrack& track, const CliOptions& options, const std::string& name);
