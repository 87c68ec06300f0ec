// The formats velmora-pitch writes a track in: CSV (the default, with
// optional columns), aubiopitch's `time pitch` lines, a Praat PitchTier
// text file and a JAMS pitch_contour annotation. Each is a pure function
// of the track and the options; times are a frame's first sample, or its
// centre (half a frame later) when asked.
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

// The whole output for `track` in `options.format`, with `name` (the
// input's path) where the format records its source.
std::string format_track(const PitchTrack& track, const CliOptions& options, const std::string& name);
