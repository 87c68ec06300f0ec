// The live analysis: captured samples pushed into the analysis runner
// (analysis/run.h) as they arrive, so that the live track is frame for frame
// the track of the file the take becomes. The runner is handed a sliding
// window of the newest samples: each push runs every frame whose span (with
// the method's context after it) the samples now cover, and the window then
// lets go of what no frame will read again. At the end of the take the last,
// shrinking frames are run and whatever the method still holds is made
// final.
//
// The session below joins it to the capture ring and the take: one call per
// frame of the viewer drains the ring into both.
#pragma once

#include <cstdint>

#include "analysis/method.h"
#include "analysis/run.h"
#include "live/ring.h"
#include "live/take.h"

// Samples the window holds: room for the widest context a method may read
// before a frame, the frame and its context after it, and the pushes
// between. A longer push is taken in pieces.
constexpr int32_t LIVE_WINDOW_SAMPLES = 1 << 14;
constexpr int32_t LIVE_BATCH = 16;  // frames the runner takes at a time: the ones one frame of the viewer brings

struct LiveAnalysis {
    PitchRun run;
    // The window: samples [base, base + held) of the take.
    int64_t base;
    int32_t held;
    int16_t window[LIVE_WINDOW_SAMPLES];
    // Samples pushed in all.
    int64_t samples;
};

// Begins the live analysis of a take by `method`, its frames handed to
// `sink` as the runner hands them (provisional estimates at once, final
// ones when the method has decided them). `state`, `store`, `grow` and
// `grow_context` are the runner's (see pitch_run_begin); frames from
// `limit` on are counted and not analysed.
void live_begin(LiveAnalysis* live, const PitchMethod* method, int64_t limit, void* state, PitchRunStore store,
                PitchRunGrow grow, void* grow_context, PitchRunSink sink);

// Adds `count` samples and runs the frames they complete. Returns the frames
// stepped. After live_end it does nothing.
int64_t live_push(LiveAnalysis* live, const int16_t* samples, int32_t count);

// Ends the take: runs the frames left, the shrinking ones at its end, and
// makes every frame final. Returns the frames stepped.
int64_t live_end(LiveAnalysis* live);

// ---------------------------------------------------------------------------
// The session: ring, take and analysis

constexpr int32_t LIVE_DRAIN_PIECE = 4096;  // samples taken from the ring at a time

struct LiveSession {
    LiveRing* ring;          // where the device's samples arrive
    TakeWriter* take;        // where they are kept
    LiveAnalysis* analysis;  // what is seen of them
    int64_t samples;         // samples taken from the ring
    int32_t take_stopped;    // 1 once the take has stopped (its reason in take->stopped)
};

// Takes every sample waiting in the ring into the take, on file at once, and
// the samples the file kept into the analysis. Once the take has stopped
// the analysis gets nothing more: whatever stops the take, the live track is
// the track of the file it left. Returns the samples taken from the ring.
int64_t live_session_drain(LiveSession* session);

// Drains the ring a last time, then ends the analysis and the take. Returns
// 1 when the take kept every sample captured: nothing dropped by the ring,
// nothing lost by the take, so that the live track is the file's. Else 0.
int32_t live_session_end(LiveSession* session);
