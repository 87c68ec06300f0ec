/*
 * Stamps from two writers go into fixed arrays, and a later pass pairs them into one delay per
 * frame. An append fills its slots before it publishes the raised count, so the pass, which loads
 * both counts first, reads only finished entries. A reset zeroes just the counts, as entries
 * beyond them are not read.
 */
#include "live/latency.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "analysis/pitch.h"

int64_t live_latency_now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void live_latency_reset(LiveLatency* latency) {
    latency->arrivals.store(0, std::memory_order_relaxed);
    latency->shows.store(0, std::memory_order_relaxed);
}

void live_latency_arrived(LiveLatency* latency, int64_t samples, int64_t us) {
    int32_t n = latency->arrivals.load(std::memory_order_relaxed);
    if (n >= LIVE_LATENCY_MARKS) return;
    latency->arrived_samples[n] = samples;
    latency->arrived_us[n] = us;
    latency->arrivals.store(n + 1, std::memory_order_release);
}

void live_latency_shown(LiveLatency* latency, int64_t frames, int64_t us) {
    int32_t n = latency->shows.load(std::memory_order_relaxed);
    // Strictly rising counts give each frame to one present: after 5 frames, a present of 3 is
    // dropped.
    if (n >= LIVE_LATENCY_MARKS || (n > 0 && frames <= latency->shown_frames[n - 1])) return;
    latency->shown_frames[n] = frames;
    latency->shown_us[n] = us;
    latency->shows.store(n + 1, std::memory_order_release);
}

int64_t live_latency_figures(const LiveLatency* latency, int32_t reads_after, double* median_ms, double* p95_ms) {
    int32_t arrivals = latency->arrivals.load(std::memory_order_acquire);
    int32_t shows = latency->shows.load(std::memory_order_acquire);
    std::vector<double> ms;
    int32_t a = 0;
    for (int32_t s = 0; s < shows; ++s) {
        int64_t first = s > 0 ? latency->shown_frames[s - 1] : 0;
        // Frames [first, shown) came on screen with this present.
        for (int64_t k = first; k < latency->shown_frames[s]; ++k) {
            // With a hop of 256 and a frame of 1024, frame 4 needs 2048 samples plus
            // `reads_after`. The need grows with k, so `a` never steps back, even across presents.
            int64_t needs = k * PITCH_HOP + PITCH_FRAME_SIZE + reads_after;
            while (a < arrivals && latency->arrived_samples[a] < needs) ++a;
            if (a == arrivals) break;  // its samples were not stamped (the record was full)
            ms.push_back(static_cast<double>(latency->shown_us[s] - latency->arrived_us[a]) / 1000.0);
        }
    }
    *median_ms = *p95_ms = 0.0;
    if (ms.empty()) return 0;
    // Nine delays give index 4 for the median and 9 * 95 / 100 = 8, the largest, for the
    // percentile.
    std::sort(ms.begin(), ms.end());
    *median_ms = ms[ms.size() / 2];
    *p95_ms = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    return static_cast<int64_t>(ms.size());
}
