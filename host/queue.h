// The window-message queue between the window procedure on the main thread
// and the render thread: a fixed table, not a ring. The writer fills the
// lowest free entry and publishes it by storing `message` last (release);
// the reader takes the lowest used entry (acquire) and frees it by storing
// `message` = 0 last. One writer thread and one reader thread; the reader
// may sleep until the writer queues something.
#pragma once

#include <cstdint>

constexpr uint32_t HOST_QUEUE_SIZE = 32;

// One queued window message; `message` 0 marks a free entry.
struct HostEvent {
    uint32_t message;  // window message number
    int64_t lparam;
    uint64_t wparam;
};

// Queues a message (a non-zero number) in the lowest free entry. Returns 1,
// or 0 when all HOST_QUEUE_SIZE entries are used: the message is dropped.
int32_t host_queue_push(uint32_t message, uint64_t wparam, int64_t lparam);

// Copies the lowest used entry into *event and frees it. Returns 1, or 0
// when the table is empty (*event untouched).
int32_t host_queue_pop(HostEvent* event);

// Waits until an entry is used, or for at most `timeout_ms`, or until
// host_queue_wake. Returns 1 when one is used or it was woken, 0 after the
// timeout. For the reader only.
int32_t host_queue_wait(uint32_t timeout_ms);

// Wakes the reader from host_queue_wait with nothing queued: the render
// thread is to end.
void host_queue_wake();
