#include <gtest/gtest.h>

#include <thread>

#include "host/web/web_ring.h"

// The browser's thread writes while the pump reads: every message arrives
// once, in order, whole.
TEST(WebRingThreads, OneWriterOneReader) {
    static WebRing ring;
    constexpr uint32_t COUNT = 200000;
    std::thread writer([] {
        for (uint32_t i = 1; i <= COUNT;) {
            HostEvent e = {i, static_cast<int64_t>(i), static_cast<uint64_t>(i) * 7};
            if (web_ring_push(&ring, &e)) i++;
        }
    });
    uint32_t expected = 1;
    while (expected <= COUNT) {
        HostEvent e;
        if (!web_ring_pop(&ring, &e)) continue;
        ASSERT_EQ(e.message, expected);
        ASSERT_EQ(e.lparam, static_cast<int64_t>(expected));
        ASSERT_EQ(e.wparam, static_cast<uint64_t>(expected) * 7);
        expected++;
    }
    writer.join();
}
