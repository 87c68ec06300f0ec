// A scripted open-file dialog for the tests, the benchmarks and the headless
// driver, which have no person to choose a file: dialog_script_answer
// answers from a queue of paths given beforehand, and cancels once the queue
// is empty. dialog_script_host hands a script to app_init as the
// application's dialog; the script is the caller's record, all zero empty.
#pragma once

#include <cstdint>

#include "app/app.h"

constexpr int32_t DIALOG_SCRIPT_CAPACITY = 16;  // answers queued at most

struct DialogScript {
    char answers[DIALOG_SCRIPT_CAPACITY][APP_PATH_SIZE];  // a ring of queued paths, "" for a cancel
    int32_t first;                                        // next answer to give
    int32_t count;                                        // answers queued
    int32_t calls;                                        // times the dialog was shown since the last reset
};

// Queues the next answer: a path to return, or null or "" for a cancel.
// Returns 0 (nothing queued) when the queue is full or the path does not
// fit APP_PATH_SIZE.
int32_t dialog_script_push(DialogScript* script, const char* path);

// Forgets every queued answer and the count of calls.
void dialog_script_reset(DialogScript* script);

// The scripted dialog: the next answer of the DialogScript `user` into
// `path` (1), or a cancel (0, `path` empty) when none is queued or the
// answer is one.
int32_t dialog_script_answer(char path[APP_PATH_SIZE], void* user);

// The application's seams with `script` as its dialog, for app_init.
AppHost dialog_script_host(DialogScript* script);

// How often the dialog was shown since the last reset.
int32_t dialog_script_calls(const DialogScript* script);
