// The window procedure's thread and the render thread on the queue at once:
// every message arrives exactly once and whole.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "host/queue.h"

TEST(HostQueueThreads, EveryMessageArrivesOnceAndWhole) {
    constexpr int64_t COUNT = 20000;
    std::thread writer([] {
        for (int64_t i = 1; i <= COUNT; i++) {
            // A full table drops; this writer waits instead so that the
            // count is exact.
            while (!host_queue_push(512 + static_cast<uint32_t>(i % 11), static_cast<uint64_t>(i * 3), i))
                std::this_thread::yield();
        }
    });
    std::vector<int32_t> seen(COUNT + 1, 0);
    int64_t received = 0;
    int32_t torn = 0;
    while (received < COUNT) {
        HostEvent event;
        if (!host_queue_pop(&event)) {
            std::this_thread::yield();
            continue;
        }
        if (event.lparam < 1 || event.lparam > COUNT || event.wparam != static_cast<uint64_t>(event.lparam * 3) ||
            event.message != 512 + static_cast<uint32_t>(event.lparam % 11)) {
            torn++;
        } else {
            seen[event.lparam]++;
        }
        received++;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    int32_t wrong = 0;
    for (int64_t i = 1; i <= COUNT; i++) wrong += seen[i] != 1;
    EXPECT_EQ(wrong, 0);
    HostEvent event;
    EXPECT_EQ(host_queue_pop(&event), 0);
}

// The render thread's wait for input: a message queued from the window
// procedure's thread ends it at once; with none it ends at its timeout.
TEST(HostQueueThreads, WaitEndsWhenAMessageIsQueued) {
    HostEvent event;
    while (host_queue_pop(&event)) {}
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host_queue_wait(30), 0);
    // A lower bound: a slower or busier machine only makes the wait longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));

    std::thread writer([] {
        // So that the wait has begun; were it not, the message would be there
        // already and the wait end at once, which passes as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        host_queue_push(512, 0, 7);
    });
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(host_queue_wait(10000), 1);
    // Tells the message's wake from the 10 s timeout; a thread start and a
    // push take milliseconds, far under 5 s however loaded the machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    writer.join();
    ASSERT_EQ(host_queue_pop(&event), 1);
    EXPECT_EQ(event.lparam, 7);
    // Something queued already: no wait at all.
    host_queue_push(512, 0, 8);
    EXPECT_EQ(host_queue_wait(10000), 1);
    host_queue_pop(&event);
}
