// A scripted open-file dialog for the tests, the benchmarks and the headless
// driver, which have no person to choose a file: host_open_file_dialog
// answers from a queue of paths given beforehand, and cancels once the queue
// is empty. Built apart from the application library, so that a real host
// brings its own dialog.
#pragma once

#include <cstdint>

constexpr int32_t DIALOG_SCRIPT_CAPACITY = 16;  // answers queued at most

// Queues the next answer: a path to return, or null or "" for a cancel.
// Returns 0 (nothing queued) when the queue is full or the path does not
// fit APP_PATH_SIZE.
int32_t dialog_script_push(const char* path);

// Forgets every queued answer and the count of calls.
void dialog_script_reset();

// How often the dialog was shown since the last reset.
int32_t dialog_script_calls();
