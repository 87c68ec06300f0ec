#include "host/queue.h"

#include <atomic>

static HostEvent host_queue[HOST_QUEUE_SIZE];

// `message` is the only field both threads touch without the other's
// knowledge; the parameters are ordered by its release and acquire.
static std::atomic_ref<uint32_t> entry_message(HostEvent* entry) { return std::atomic_ref<uint32_t>(entry->message); }

int32_t host_queue_push(uint32_t message, uint64_t wparam, int64_t lparam) {
    if (message == 0) return 0;  // 0 would read as a free entry
    for (uint32_t i = 0; i < HOST_QUEUE_SIZE; i++) {
        HostEvent* entry = &host_queue[i];
        if (entry_message(entry).load(std::memory_order_acquire) != 0) continue;
        entry->lparam = lparam;
        entry->wparam = wparam;
        entry_message(entry).store(message, std::memory_order_release);
        return 1;
    }
    return 0;
}

int32_t host_queue_pop(HostEvent* event) {
    for (uint32_t i = 0; i < HOST_QUEUE_SIZE; i++) {
        HostEvent* entry = &host_queue[i];
        uint32_t message = entry_message(entry).load(std::memory_order_acquire);
        if (message == 0) continue;
        event->message = message;
        event->lparam = entry->lparam;
        event->wparam = entry->wparam;
        entry->lparam = 0;
        entry->wparam = 0;
        entry_message(entry).store(0, std::memory_order_release);
        return 1;
    }
    return 0;
}
