/*
 * Drives the ring from a single thread, so order, capacity and counter wrap are checked without
 * any timing. Each test presets both counters, pushes numbered events and checks what the pops
 * give back. The ring is static and reused for every start value, so a case has to leave it empty
 * or reset it through start_at.
 */
#include "host/web/web_ring.h"

#include <gtest/gtest.h>

// Different multiples per field, so that a swapped or stale field shows: event(2) carries 2, 6 and
// 10.
static HostEvent event(uint32_t n) { return HostEvent{n, static_cast<int64_t>(n) * 3, static_cast<uint64_t>(n) * 5}; }

// The counters may start anywhere, including just before they wrap.
static void start_at(WebRing* ring, uint32_t count) {
    // Equal counters mean an empty ring, whatever their value; old slot contents stay but can't be
    // popped.
    ring->head.store(count);
    ring->tail.store(count);
}

TEST(WebRing, FirstInFirstOutAcrossTheCountersWrap) {
    // 0xFFFFFFF0 wraps after 16 pushes, inside the first round; 0xFFFFFFFF wraps on the first.
    for (uint32_t start : {0u, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
        static WebRing ring;
        start_at(&ring, start);
        HostEvent out;
        EXPECT_EQ(web_ring_pop(&ring, &out), 0) << start;
        // Several rounds through the slots, with the ring part full each time.
        uint32_t next_in = 1, next_out = 1;
        // 40 does not divide 64, so from 0 the rounds begin at slots 0, 40, 16, 56 and 32.
        for (int32_t round = 0; round < 5; round++) {
            for (int32_t i = 0; i < 40; i++) {
                HostEvent e = event(next_in++);
                ASSERT_EQ(web_ring_push(&ring, &e), 1);
            }
            for (int32_t i = 0; i < 40; i++) {
                ASSERT_EQ(web_ring_pop(&ring, &out), 1);
                EXPECT_EQ(out.message, next_out) << start;
                EXPECT_EQ(out.lparam, static_cast<int64_t>(next_out) * 3);
                EXPECT_EQ(out.wparam, static_cast<uint64_t>(next_out) * 5);
                next_out++;
            }
        }
        EXPECT_EQ(web_ring_pop(&ring, &out), 0) << start;
    }
}

TEST(WebRing, AFullRingDropsTheNewest) {
    // From 0xFFFFFFE0, 64 pushes bring head to 0x20, numerically below tail, yet the unsigned
    // difference is still 64.
    for (uint32_t start : {0u, 0xFFFFFFE0u}) {
        static WebRing ring;
        start_at(&ring, start);
        for (uint32_t i = 1; i <= WEB_RING_SIZE; i++) {
            HostEvent e = event(i);
            ASSERT_EQ(web_ring_push(&ring, &e), 1);
        }
        HostEvent extra = event(999);
        EXPECT_EQ(web_ring_push(&ring, &extra), 0);
        HostEvent out;
        ASSERT_EQ(web_ring_pop(&ring, &out), 1);
        EXPECT_EQ(out.message, 1u);
        // One taken: room for one more, which comes out last.
        EXPECT_EQ(web_ring_push(&ring, &extra), 1);
        uint32_t last = 0, n = 0;
        while (web_ring_pop(&ring, &out)) {
            last = out.message;
            n++;
        }
        // 63 left from the first fill, plus the extra one.
        EXPECT_EQ(n, WEB_RING_SIZE);
        EXPECT_EQ(last, 999u);
    }
}
