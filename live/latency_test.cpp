// The sound-to-screen figures from their stamps: each frame from the
// arrival of the last sample it reads to the first present that shows it.
#include <gtest/gtest.h>

#include <memory>

#include "live/latency.h"

TEST(LiveLatency, EachFrameFromItsLastSampleToItsFirstPresent) {
    struct Case {
        int32_t reads_after;
        int64_t arrivals[2][2];  // samples, us
        int64_t shows[4][2];     // frames, us; frames 0 ends the list
        int64_t count;
        double median, p95;
    } cases[] = {
        // Frame 0 needs 1024 samples (the first put, at 100 ms) and shows
        // at 150 ms; frames 1-4 (up to 2048) at 250 ms; 5-8 need the second
        // put (200 ms) and show at 260 ms. The present at 255 ms that shows
        // fewer frames than before counts nothing.
        {0, {{2048, 100000}, {4096, 200000}}, {{1, 150000}, {5, 250000}, {3, 255000}, {9, 260000}}, 9, 60.0, 150.0},
        // With 1536 samples read past the frame, frame 0 needs 2560.
        {1536, {{2048, 100000}, {4096, 200000}}, {{3, 230000}, {0, 0}}, 3, 30.0, 30.0},
        // Frames whose samples were never stamped are left out.
        {0, {{2048, 100000}, {2049, 110000}}, {{12, 300000}, {0, 0}}, 5, 200.0, 200.0},
    };
    for (const Case& c : cases) {
        auto latency = std::make_unique<LiveLatency>();
        live_latency_reset(latency.get());
        for (const auto& a : c.arrivals) live_latency_arrived(latency.get(), a[0], a[1]);
        for (const auto& s : c.shows)
            if (s[0] > 0) live_latency_shown(latency.get(), s[0], s[1]);
        double median = -1.0, p95 = -1.0;
        EXPECT_EQ(live_latency_figures(latency.get(), c.reads_after, &median, &p95), c.count);
        EXPECT_DOUBLE_EQ(median, c.median);
        EXPECT_DOUBLE_EQ(p95, c.p95);
    }
    auto empty = std::make_unique<LiveLatency>();
    live_latency_reset(empty.get());
    double median = -1.0, p95 = -1.0;
    EXPECT_EQ(live_latency_figures(empty.get(), 0, &median, &p95), 0);
    EXPECT_EQ(median, 0.0);
}
