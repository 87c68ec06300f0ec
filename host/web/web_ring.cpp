/*
 * A lock-free queue for one pushing and one popping thread: each stores only its own counter, and
 * its release store pairs with the other's acquire load, so a slot is filled before it is seen and
 * read before it is reused.
 */
#include "host/web/web_ring.h"

static_assert((WEB_RING_SIZE & (WEB_RING_SIZE - 1)) == 0, "wrapping counters need a power of two");

int32_t web_ring_push(WebRing* ring, const HostEvent* event) {
    uint32_t head = ring->head.load(std::memory_order_relaxed);
    uint32_t tail = ring->tail.load(std::memory_order_acquire);
    // The counters run freely, and unsigned subtraction survives their wrap: head 2 minus tail
    // 0xFFFFFFFE is 4 events. A full ring refuses the new event and keeps the old ones.
    if (head - tail >= WEB_RING_SIZE) return 0;
    ring->slots[head % WEB_RING_SIZE] = *event;
    ring->head.store(head + 1, std::memory_order_release);
    return 1;
}

int32_t web_ring_pop(WebRing* ring, HostEvent* event) {
    uint32_t tail = ring->tail.load(std::memory_order_relaxed);
    uint32_t head = ring->head.load(std::memory_order_acquire);
    if (head == tail) return 0;
    *event = ring->slots[tail % WEB_RING_SIZE];
    ring->tail.store(tail + 1, std::memory_order_release);
    return 1;
}
