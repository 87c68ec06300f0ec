/*
 * Checks the queue's table rules from a single thread: how much fits, which entry a push fills and
 * a pop takes, and what is refused. The table is static and outlives a test, so each test here
 * drains it first; leftovers would shift the entries it counts on.
 */
#include "host/queue.h"

#include <gtest/gtest.h>

// Counts past `capacity` but stores only up to it, so a surplus shows in the result without
// overrunning `out`.
static int32_t drain(HostEvent* out, int32_t capacity) {
    int32_t count = 0;
    HostEvent event;
    while (host_queue_pop(&event)) {
        if (count < capacity) out[count] = event;
        count++;
    }
    return count;
}

TEST(HostQueue, ThirtyThirdMessageIsDropped) {
    HostEvent got[40];
    drain(got, 40);
    for (uint32_t i = 1; i <= HOST_QUEUE_SIZE; i++) {
        ASSERT_EQ(host_queue_push(512, i * 10, static_cast<int64_t>(i)), 1) << i;
    }
    // The refused message must not replace a queued one, which the values drained below confirm.
    EXPECT_EQ(host_queue_push(513, 330, 33), 0);
    ASSERT_EQ(drain(got, 40), static_cast<int32_t>(HOST_QUEUE_SIZE));
    for (uint32_t i = 0; i < HOST_QUEUE_SIZE; i++) {
        EXPECT_EQ(got[i].message, 512u);
        EXPECT_EQ(got[i].lparam, static_cast<int64_t>(i + 1));
        EXPECT_EQ(got[i].wparam, static_cast<uint64_t>(i + 1) * 10);
    }
    // Once drained, the table takes messages again.
    EXPECT_EQ(host_queue_push(513, 0, 1), 1);
    EXPECT_EQ(drain(got, 40), 1);
}

TEST(HostQueue, LowestFreeEntryIsFilledAndLowestUsedTaken) {
    HostEvent got[8];
    drain(got, 8);
    host_queue_push(512, 0, 1);
    host_queue_push(512, 0, 2);
    host_queue_push(512, 0, 3);
    HostEvent first;
    ASSERT_EQ(host_queue_pop(&first), 1);
    EXPECT_EQ(first.lparam, 1);
    // The freed entry 0 is the lowest free one, so the newcomer is read next:
    // order holds only while the reader keeps ahead of the writer.
    host_queue_push(513, 0, 4);
    // Entry 0 now holds 4, and entries 1 and 2 still hold 2 and 3, so the table reads 4, 2, 3.
    ASSERT_EQ(drain(got, 8), 3);
    EXPECT_EQ(got[0].lparam, 4);
    EXPECT_EQ(got[0].message, 513u);
    EXPECT_EQ(got[1].lparam, 2);
    EXPECT_EQ(got[2].lparam, 3);
}

TEST(HostQueue, EmptyPopLeavesEventAndZeroMessageIsRefused) {
    HostEvent got[4];
    drain(got, 4);
    HostEvent event = {7, 8, 9};
    EXPECT_EQ(host_queue_pop(&event), 0);
    EXPECT_EQ(event.message, 7u);
    EXPECT_EQ(event.lparam, 8);
    // 0 marks a free entry, so a push of it must leave nothing to pop.
    EXPECT_EQ(host_queue_push(0, 1, 1), 0);
    EXPECT_EQ(host_queue_pop(&event), 0);
}
