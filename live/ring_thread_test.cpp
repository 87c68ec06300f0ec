// The capture ring between two threads, as the device's thread and the
// reading thread use it: every sample put in comes out once, in order, and
// what was dropped is exactly what is missing.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "live/ring.h"

TEST(LiveRingThreads, EverySampleArrivesOnceInOrderOrIsCounted) {
    std::vector<int16_t> memory(256);
    LiveRing ring;
    live_ring_init(&ring, memory.data(), 256);
    constexpr int32_t BLOCK = 37;
    constexpr int32_t BLOCKS = 12000;
    // The writer waits for room, as a device would never do, except in
    // bursts of eight blocks every 500, which may overrun the reader: so the
    // values (a count modulo 2^15) can never skip a whole turn unnoticed.
    std::thread writer([&] {
        int16_t block[BLOCK];
        int32_t sent = 0;
        for (int32_t b = 0; b < BLOCKS; ++b) {
            bool burst = b % 500 < 8;
            while (!burst && ring.written.load() - ring.read.load() > 256 - BLOCK) std::this_thread::yield();
            for (int16_t& s : block) s = static_cast<int16_t>(sent++ & 0x7FFF);
            live_ring_put(&ring, block, BLOCK, 1);
        }
    });
    constexpr int64_t SENT = static_cast<int64_t>(BLOCK) * BLOCKS;
    int64_t got = 0;
    int64_t skipped = 0;
    int32_t expected = 0;
    int16_t out[64];
    while (got + ring.dropped.load() < SENT) {
        int32_t n = live_ring_take(&ring, out, 64);
        for (int32_t i = 0; i < n; ++i) {
            skipped += (out[i] - expected) & 0x7FFF;
            expected = (out[i] + 1) & 0x7FFF;
        }
        got += n;
    }
    writer.join();
    EXPECT_EQ(got + ring.dropped.load(), SENT);
    EXPECT_EQ(skipped, static_cast<int64_t>(ring.dropped.load()));
}
