// The capture ring on one thread, held to a plain queue: every order of
// puts and takes, counters that wrap, the first channel of interleaved
// samples, a full ring dropping and counting.
#include "live/ring.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace {

// Random puts and takes run on the ring and the deque side by side, and return values, samples and
// the drop count must agree at each step. The fixed seed makes a failing step repeatable.
TEST(LiveRing, BehavesAsAQueueThatDropsWhatFindsItFull) {
    std::vector<int16_t> memory(64);
    LiveRing ring;
    live_ring_init(&ring, memory.data(), 64);
    // Counters close to wrapping, so that the run crosses 2^32.
    ring.written.store(0xFFFFFF00u);
    // Equal counters make the ring empty, 256 samples short of the wrap.
    ring.read.store(0xFFFFFF00u);
    std::deque<int16_t> model;
    std::mt19937 random(11);
    int16_t next = 0;
    uint32_t dropped = 0;
    for (int step = 0; step < 4000; ++step) {
        if (random() % 2) {
            int32_t count = static_cast<int32_t>(random() % 40);
            int32_t stride = 1 + static_cast<int32_t>(random() % 3);
            std::vector<int16_t> in(static_cast<size_t>(count));
            // Skipped channels are numbered too, so reading at the wrong stride shows up as a
            // wrong value.
            for (int16_t& s : in) s = next++;
            int32_t values = (count + stride - 1) / stride;
            // The model's size is the ring's fill: with 60 queued, 10 values leave 4 stored and 6
            // dropped.
            int32_t fits = std::min<int32_t>(values, 64 - static_cast<int32_t>(model.size()));
            ASSERT_EQ(live_ring_put(&ring, in.data(), count, stride), fits) << step;
            for (int32_t i = 0; i < fits; ++i) model.push_back(in[static_cast<size_t>(i * stride)]);
            dropped += static_cast<uint32_t>(values - fits);
        } else {
            int32_t most = static_cast<int32_t>(random() % 50);
            // The extra entry keeps the vector from being empty when `most` is 0.
            std::vector<int16_t> out(static_cast<size_t>(most) + 1);
            int32_t got = live_ring_take(&ring, out.data(), most);
            ASSERT_EQ(got, std::min<int32_t>(most, static_cast<int32_t>(model.size()))) << step;
            for (int32_t i = 0; i < got; ++i) {
                ASSERT_EQ(out[static_cast<size_t>(i)], model.front()) << step;
                model.pop_front();
            }
        }
        ASSERT_EQ(ring.dropped.load(), dropped);
    }
    // At most 39 samples go in per step, far too few to come round to the start again, so a
    // smaller counter means it passed zero.
    EXPECT_LT(ring.written.load(), 0xFFFFFF00u);  // it did wrap
    EXPECT_GT(dropped, 0u);
}

TEST(LiveRing, ACapacityThatIsNoPowerOfTwoHoldsNothing) {
    std::vector<int16_t> memory(100);
    // 2^31 is a power of two but exceeds the 2^30 limit, so it is refused as well.
    for (uint32_t capacity : {0u, 3u, 100u, (1u << 31)}) {
        LiveRing ring;
        live_ring_init(&ring, memory.data(), capacity);
        int16_t s[4] = {1, 2, 3, 4};
        EXPECT_EQ(live_ring_put(&ring, s, 4, 1), 0) << capacity;
        // With no room at all, the four samples count as dropped.
        EXPECT_EQ(ring.dropped.load(), 4u) << capacity;
        EXPECT_EQ(live_ring_take(&ring, s, 4), 0) << capacity;
    }
}

}  // namespace
