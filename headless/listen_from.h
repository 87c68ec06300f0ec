// The headless driver's microphone: `--listen-from FILE.wav` feeds a file's
// samples into the studio's take as if captured, at the viewer's pace (the
// samples of one frame's milliseconds each frame), through the same ring,
// take and live analysis as the viewer's input (app/app_live.h). The feed
// and the drain happen in the frame itself, before the studio's tick, so
// that the same command line draws the same pictures every time.
#pragma once

#include <cstdint>
#include <vector>

#include "app/app.h"
#include "app/dialog_script.h"
#include "core/path.h"

struct HeadlessFeed {
    AppState* app;
    DialogScript* dialog;        // the driver's scripted dialog, which the hooks below keep answering
    std::vector<int16_t> sound;  // the file's first channel
    int64_t fed;                 // samples put into the ring so far
    int64_t due_ms;              // milliseconds of frames run while a take went on
    char folder[PATH_CAPACITY];  // where the takes go
    int32_t begun;               // takes begun
    int32_t input;               // 1 when a file was loaded as the input; 0: none, as on a machine without one
};

// Reads `path` (16-bit 44100 Hz WAV, one or two channels; the first is
// fed) into `feed`. Returns 1, or 0 with the reason in `why`.
int32_t headless_feed_load(HeadlessFeed* feed, const char* path, char* why, int32_t why_size);

// The application's seams: the scripted dialog with `feed` as its user and
// the feed as the sound input (which, without a file, says there is none).
AppHost headless_feed_host(HeadlessFeed* feed);

// One frame of `ms` milliseconds: while a take goes on, the samples those
// milliseconds bring (until the file is used up) into the ring and the
// ring drained into the take; then the application's tick.
void headless_feed_frame(HeadlessFeed* feed, uint32_t ms);

// Ends a take still going on, so that its file is whole. Returns 1 when a
// take was ended.
int32_t headless_feed_end(HeadlessFeed* feed);
