// The capture ring: captured samples on their way from the thread the
// device calls (the audio thread, or the page's worklet) to the thread that
// writes the take and analyses it. One writer and one reader, free-running
// 32-bit counters that may wrap (so that a worklet can move them with
// Atomics on an Int32Array too), 16-bit mono samples at 44100 Hz. The ring
// never blocks the device: what finds the ring full is dropped and counted.
#pragma once

#include <atomic>
#include <cstdint>

// Two seconds at the largest: the reader drains it every frame, so this is
// the longest the reading thread may stall before a sample is lost.
constexpr int32_t LIVE_RING_SAMPLES = 1 << 17;

struct LiveRing {
    int16_t* samples;               // `capacity` entries, the caller's memory
    uint32_t capacity;              // a power of two, so that wrapped counters still index it
    std::atomic<uint32_t> written;  // samples ever put in; the writer's
    std::atomic<uint32_t> read;     // samples ever taken out; the reader's
    std::atomic<uint32_t> dropped;  // samples that found the ring full; the writer's
};

// An empty ring over `memory` of `capacity` samples (a power of two, at most
// 2^30); a capacity that is not one gives a ring that holds nothing.
void live_ring_init(LiveRing* ring, int16_t* memory, uint32_t capacity);

// Writer: appends every `stride`-th of `count` values from `samples` (the
// first channel of `stride` interleaved; 1 for mono). What does not fit is
// dropped and counted. Returns the samples put in.
int32_t live_ring_put(LiveRing* ring, const int16_t* samples, int32_t count, int32_t stride);

// Reader: takes up to `most` of the oldest samples into `out`. Returns how
// many.
int32_t live_ring_take(LiveRing* ring, int16_t* out, int32_t most);
