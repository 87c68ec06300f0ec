// A track written as its frames come, so that memory is bounded by the
// frames in flight and not by the file: each block handed over is
// formatted in pieces on several threads, joined in order and written at
// once. Formats whose head needs the whole track (PitchTier's count of
// points, JAMS's duration) write their frames to a temporary file first
// and, once the last frame is in, the head and then that text; the bytes
// are those of format_track either way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "analysis/track_format.h"

struct TrackStream {
    const TrackFormatOptions* options;
    std::string name;          // the input's path, for the formats that record it
    FILE* out;                 // where the text goes; the caller's
    FILE* spool;               // the frames' text until the head is known, or null
    std::string spool_folder;  // the temporary file's folder
    int32_t spool_failed;      // 1 when `error` is the temporary file's
    int32_t threads;           // 1 ... : formatting threads for a large block
    FormatTotals totals;       // so far
    int error;                 // the first failed write's errno (EIO when it set none), or 0
};

// A temporary file for text that waits, in the system's temporary folder
// (TMPDIR on Linux) and gone from it as soon as it is open, so that nothing
// is left there whatever ends the program. Null with errno set; `folder`
// gets the folder's name either way, for the reason a failure gives.
FILE* track_stream_temporary(std::string* folder);

// Starts writing a track in `options.format` to `out`, and writes the
// head where the format allows it now. Returns 0 when that fails (or no
// temporary file can be had), with `error` set.
int32_t track_stream_begin(TrackStream* stream, const TrackFormatOptions& options, const std::string& name, FILE* out,
                           int32_t threads, int32_t bytes_per_frame);

// The next block of frames in run order. Returns 0 once a write has failed.
int32_t track_stream_frames(TrackStream* stream, const TrackFrames& frames);

// After the last block: `data_bytes` analysed in all; writes what is left
// (the head and the frames held back, the tail) and flushes `out`.
// Returns 0 when any write failed. Closes the temporary file either way.
int32_t track_stream_end(TrackStream* stream, int64_t data_bytes);
