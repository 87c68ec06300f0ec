// Pitch export: the pitch track of a WAV file as CSV, for the command-line
// tool beside the viewer. It runs the viewer's analysis run frame for frame
// (analysis_frame, analysis_next_pos) but spreads the estimates over
// threads: the frames are independent once their starts are known, each
// thread writes only its own entries, and the result is the same whatever
// the thread count. The samples are read where they lie in the file's
// bytes when the reader would copy them in one piece (then the estimates
// start while the file is still being read), else copied into a pool of
// their own; either way a file larger than the viewer's resource pool is
// exported too. velmora-pitch itself now streams its files (track.h);
// pitch_export_track is the in-memory run that stream is held to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "analysis/wav.h"
#include "core/sound.h"

constexpr int32_t EXPORT_REASON_SIZE = WAV_REASON_SIZE;  // a one-line reason, terminator included
constexpr int32_t EXPORT_MAX_THREADS = 256;
constexpr char EXPORT_HEADER[] = "time_s,frequency_hz\n";

// The frames of the analysis run of `sound`: where each starts (byte
// offset) and its estimate in hertz, 0 where unvoiced, in run order.
struct ExportTrack {
    std::vector<int32_t> starts;
    std::vector<float> estimates;
};

// Runs the analysis of `sound` on `threads` threads (clamped to
// 1 ... EXPORT_MAX_THREADS). The starts of all but the last few frames are
// whole steps of the first frame's advance; they are guessed so, estimated
// in parallel, and each checked against where the frame before it really
// left the read position before it is kept.
ExportTrack pitch_export_track(const SoundData* sound, int32_t threads);

// Reads `path`, analyses it and writes the CSV to `out`: EXPORT_HEADER, then
// per frame its start in seconds (6 decimals) and its estimate in hertz.
// Returns 1, or 0 with the reason in `why`: the file is not found or cannot
// be read, is not a WAV file the reader admits (wav_describe says why) or memory runs out, all before anything is written; or writing
// fails.
int32_t pitch_export(const char* path, int32_t threads, FILE* out, char why[EXPORT_REASON_SIZE]);
