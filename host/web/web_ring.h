// The page's window messages on their way from the browser's thread, where
// the DOM events arrive, to the host's pump thread: a ring of
// WEB_RING_SIZE entries between one writer and one reader, with free-running
// counters (the writer's `head`, the reader's `tail`) that may wrap.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/queue.h"

constexpr uint32_t WEB_RING_SIZE = 64;  // a power of two, so that wrapped counters still index it

struct WebRing {
    HostEvent slots[WEB_RING_SIZE];
    std::atomic<uint32_t> head;  // entries ever written; the writer's
    std::atomic<uint32_t> tail;  // entries ever read; the reader's
};

// Appends *event. Returns 1, or 0 when WEB_RING_SIZE entries wait: the event
// is dropped, as a full window queue drops it.
int32_t web_ring_push(WebRing* ring, const HostEvent* event);

// Takes the oldest entry into *event. Returns 1, or 0 when none waits.
int32_t web_ring_pop(WebRing* ring, HostEvent* event);
