/*
 * Samples pass through a power-of-two array with two free-running counters, one advanced by each
 * side. Put copies entries in and then publishes its counter; take reads that counter, copies out
 * and publishes its own, which tells put how much room is back. The counters' difference is the
 * fill, so equal counters mean empty and no slot is kept spare.
 */
#include "live/ring.h"

void live_ring_init(LiveRing* ring, int16_t* memory, uint32_t capacity) {
    bool power_of_two = capacity != 0 && (capacity & (capacity - 1)) == 0 && capacity <= (1u << 30);
    // A refused capacity becomes 0: put then finds no room, take finds nothing waiting, and the
    // null array is never indexed.
    ring->samples = power_of_two ? memory : nullptr;
    ring->capacity = power_of_two ? capacity : 0;
    ring->written.store(0, std::memory_order_relaxed);
    ring->read.store(0, std::memory_order_relaxed);
    ring->dropped.store(0, std::memory_order_relaxed);
}

int32_t live_ring_put(LiveRing* ring, const int16_t* samples, int32_t count, int32_t stride) {
    if (count <= 0 || stride <= 0) return 0;
    // Rounds up, since a partial last group still has its first value: 5 values at stride 2 give
    // indices 0, 2 and 4.
    int32_t values = (count + stride - 1) / stride;
    uint32_t written = ring->written.load(std::memory_order_relaxed);
    // Acquire: the reader is done with the entries it has given back.
    uint32_t read = ring->read.load(std::memory_order_acquire);
    // Unsigned subtraction holds across a wrap: written 5 and read 0xFFFFFFFB leave 10 waiting.
    uint32_t room = ring->capacity - (written - read);
    uint32_t put = static_cast<uint32_t>(values) < room ? static_cast<uint32_t>(values) : room;
    uint32_t mask = ring->capacity - 1;
    for (uint32_t i = 0; i < put; ++i) ring->samples[(written + i) & mask] = samples[static_cast<int64_t>(i) * stride];
    // Release: the entries are in place before the reader sees them counted.
    ring->written.store(written + put, std::memory_order_release);
    if (put < static_cast<uint32_t>(values))
        ring->dropped.fetch_add(static_cast<uint32_t>(values) - put, std::memory_order_relaxed);
    return static_cast<int32_t>(put);
}

int32_t live_ring_take(LiveRing* ring, int16_t* out, int32_t most) {
    if (most <= 0) return 0;
    uint32_t read = ring->read.load(std::memory_order_relaxed);
    uint32_t written = ring->written.load(std::memory_order_acquire);
    uint32_t waiting = written - read;
    uint32_t take = static_cast<uint32_t>(most) < waiting ? static_cast<uint32_t>(most) : waiting;
    uint32_t mask = ring->capacity - 1;
    for (uint32_t i = 0; i < take; ++i) out[i] = ring->samples[(read + i) & mask];
    // Released only after the copy, or the writer could overwrite entries still being read.
    ring->read.store(read + take, std::memory_order_release);
    return static_cast<int32_t>(take);
}
