// The sound-to-screen time of the live view: when the capture ring's count
// of samples reached each value (stamped on the device's thread after each
// put) and when each count of frames was first on screen (stamped on the
// render thread after each present). A frame's time is from the arrival of
// the last sample it reads (its frame and the method's context after it)
// to the first present that shows its estimate, provisional or final.
// Timestamps in microseconds of one steady clock; the caller's. Each half
// has one writer; the figures are read once both have stopped.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t LIVE_LATENCY_MARKS = 1 << 16;  // stamps of each kind kept: minutes at the device's 10 ms

struct LiveLatency {
    int64_t arrived_samples[LIVE_LATENCY_MARKS];  // the ring's count after a put
    int64_t arrived_us[LIVE_LATENCY_MARKS];
    std::atomic<int32_t> arrivals;             // stamps made; the device thread's
    int64_t shown_frames[LIVE_LATENCY_MARKS];  // frames with an estimate on screen after a present
    int64_t shown_us[LIVE_LATENCY_MARKS];
    std::atomic<int32_t> shows;  // stamps made; the render thread's
};

// Microseconds of the steady clock both halves stamp with.
int64_t live_latency_now_us();

// Empties the record, for a new take.
void live_latency_reset(LiveLatency* latency);

// A put brought the ring's count to `samples` at `us`. Past
// LIVE_LATENCY_MARKS stamps nothing more is kept.
void live_latency_arrived(LiveLatency* latency, int64_t samples, int64_t us);

// A present at `us` showed `frames` frames; kept only when more than the last.
void live_latency_shown(LiveLatency* latency, int64_t frames, int64_t us);

// The figures over every frame whose last sample arrived and whose
// estimate was shown: the median and the 95th percentile in milliseconds,
// and how many frames. `reads_after` is the method's context after its
// frame (PitchMethod::context_after). Returns the frame count (0: no
// figures).
int64_t live_latency_figures(const LiveLatency* latency, int32_t reads_after, double* median_ms, double* p95_ms);
