// The open take: the record of a recording while it is heard. The capture
// ring, the take's file (live/take.h) and its live analysis (live/live.h)
// belong to the application, so that the interface draws the track as it
// is decided: the analysis's sink writes every estimate into the
// interface's AppTrack, the provisional one at once and the final one after
// the method's look-ahead, and counts both, so the two can be told apart.
//
// Two threads share the record: the one that drains the ring (the host's
// listening thread, or the headless driver's frame) and the render thread
// that draws the track. Every field but the ring's counters is read and
// written with `lock` held but `shown`, an atomic, and `listed`, the
// interface's alone; the ring's own atomics carry the device's samples in. The device itself is the host's (AppHost::listen).
//
// Sections: the record; a take's life.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/run.h"
#include "app/app.h"
#include "core/path.h"
#include "live/live.h"

constexpr int32_t APP_LIVE_STARTS = 1024;  // frames' starts kept until final: more than any look-ahead

// A final frame of the take: where it starts (bytes of the take's samples)
// and its level in decibels, measured from the samples it was analysed from.
struct AppLiveFrame {
    int64_t start;
    float level_db;
};

struct AppLive {
    std::mutex lock;  // the draining thread against the interface reading the track
    // Under the lock.
    int32_t active;  // 1 while a take goes on
    int32_t takes;   // takes ended since start-up: the interface opens each once
    LiveRing ring;   // where the device's samples arrive (its counters are atomics)
    std::vector<int16_t> ring_memory;
    TakeWriter take;
    LiveAnalysis analysis;
    LiveSession session;
    // The runner's store and state, sized for the method once.
    std::vector<uint8_t> records;
    std::vector<float> hz;
    std::vector<float> confidence;
    std::vector<uint8_t> state;
    AppTrack* track;                  // the interface's track the estimates go into; null: none
    int64_t heard;                    // frames with an estimate, provisional or final
    int64_t decided;                  // frames whose estimate is final
    std::atomic<int64_t> shown;       // frames the interface's last frame drew (read without the lock)
    int64_t starts[APP_LIVE_STARTS];  // the first sample of each frame not yet final
    float levels[APP_LIVE_STARTS];    // the level (analysis/level.h) of each frame not yet final, measured when due
    // Every final frame's first byte and level, in frame order, so that the
    // interface can cut the take into notes at its own pace.
    std::vector<AppLiveFrame> finals;
    int32_t method;                   // the PitchMethodId of the analysis
    PitchRunSink also;                // the host's own hooks after the track's (its CSV); all null: none
    int32_t whole;                    // after the end: 1 when the take kept every sample captured
    int32_t closing;                  // 1 once the program closes: the take that ends is not opened
    char path[PATH_CAPACITY];         // the take's file
    char folder[PATH_CAPACITY];       // the takes' folder of the last begin (for the list of takes)
    std::vector<std::string> listed;  // the takes the interface last listed, newest first (its own)
};

// The ring, empty, before the device is opened on it.
void app_live_ring(AppLive* live);

// Begins a take in `folder`, named for `when` (take_create), its analysis by
// `method` into live->track (which it empties; the interface sets it), with
// the host's hooks `also` called after the track's (`also.user` theirs).
// The lock held by the caller. Returns 1, or 0 with the reason in
// live->take.stopped and no file.
int32_t app_live_begin(AppLive* live, int32_t method, const char* folder, const std::tm* when, PitchRunSink also);

// Takes what waits in the ring into the take and the analysis (the lock
// held). Returns the samples taken.
int64_t app_live_drain(AppLive* live);

// Ends the take (the lock held): the ring drained a last time, every frame
// final, the file complete; counts it in `takes`. Returns 1 when the take
// kept every sample captured, else 0; nothing (0) when no take goes on.
int32_t app_live_end(AppLive* live);

// The first sample of frame `index`, while it is not yet final (for the
// host's CSV lines).
int64_t app_live_start_of(const AppLive* live, int64_t index);
