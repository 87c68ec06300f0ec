// A scripted open-file dialog for the tests, the benchmarks and the headless
// driver, which have no person to choose a file: dialog_script_answer
// answers from a queue of paths given beforehand, and cancels once the queue
// is empty. DIALOG_SCRIPT_HOST hands it to app_init as the application's dialog.
#pragma once

#include <cstdint>

#include "app/app.h"

constexpr int32_t DIALOG_SCRIPT_CAPACITY = 16;  // answers queued at most

// Queues the next answer: a path to return, or null or "" for a cancel.
// Returns 0 (nothing queued) when the queue is full or the path does not
// fit APP_PATH_SIZE.
int32_t dialog_script_push(const char* path);

// Forgets every queued answer and the count of calls.
void dialog_script_reset();

// The scripted dialog: the next queued answer into `path` (1), or a cancel
// (0, `path` empty) when none is queued or the answer is one; `user` unused.
int32_t dialog_script_answer(char path[APP_PATH_SIZE], void* user);

// The application's seams with the scripted dialog, for app_init.
constexpr AppHost DIALOG_SCRIPT_HOST = {dialog_script_answer, nullptr, nullptr, nullptr};

// How often the dialog was shown since the last reset.
int32_t dialog_script_calls();
