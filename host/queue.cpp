#include "host/queue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

static HostEvent host_queue[HOST_QUEUE_SIZE];

// The reader's sleep until the writer queues: the writer takes the lock
// between publishing and waking, so the wake cannot fall between the
// reader's look at the table and its sleep.
static struct {
    std::mutex lock;
    std::condition_variable queued;
    bool woken;  // under `lock`: host_queue_wake was called
} host_queue_waker;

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
        { std::lock_guard<std::mutex> hold(host_queue_waker.lock); }
        host_queue_waker.queued.notify_one();
        return 1;
    }
    return 0;
}

static bool host_queue_used() {
    for (uint32_t i = 0; i < HOST_QUEUE_SIZE; i++) {
        if (entry_message(&host_queue[i]).load(std::memory_order_acquire) != 0) return true;
    }
    return false;
}

int32_t host_queue_wait(uint32_t timeout_ms) {
    std::unique_lock<std::mutex> hold(host_queue_waker.lock);
    bool seen = host_queue_waker.queued.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                                                 [] { return host_queue_waker.woken || host_queue_used(); });
    host_queue_waker.woken = false;
    return seen;
}

void host_queue_wake() {
    {
        std::lock_guard<std::mutex> hold(host_queue_waker.lock);
        host_queue_waker.woken = true;
    }
    host_queue_waker.queued.notify_one();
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
