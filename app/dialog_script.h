// A scripted open-file dialog for the tests, the benchmarks and the headless
// driver, which have no person to choose a file: dialog_script_answer
// answers from a queue of paths given beforehand, and cancels once the queue
// is empty. The save dialog answers from a queue of its own, so that a
// script can open files and save between them, and the clipboard is a
// buffer the caller reads. dialog_script_host hands a script to app_init as
// the application's dialogs; the script is the caller's record, all zero
// empty.
#pragma once

#include <cstdint>

#include "app/app.h"

constexpr int32_t DIALOG_SCRIPT_CAPACITY = 16;  // answers queued at most
constexpr int32_t DIALOG_SCRIPT_SAVES = 8;      // save answers queued at most
constexpr int32_t DIALOG_SCRIPT_CLIPBOARD_SIZE = 256;

struct DialogScript {
    char answers[DIALOG_SCRIPT_CAPACITY][APP_PATH_SIZE];  // a ring of queued paths, "" for a cancel
    int32_t first;                                        // next answer to give
    int32_t count;                                        // answers queued
    int32_t calls;                                        // times the dialog was shown since the last reset
    char saves[DIALOG_SCRIPT_SAVES][APP_PATH_SIZE];       // the save dialog's ring of answers
    int32_t save_first, save_count;                       // its next answer and how many are queued
    int32_t save_calls;                                   // times the save dialog was shown
    char suggested[APP_PATH_SIZE];                        // the name it was last offered
    int32_t saved;                                        // files reported written whole
    char clipboard[DIALOG_SCRIPT_CLIPBOARD_SIZE];         // the text last copied, cut to fit
};

// Queues the next answer: a path to return, or null or "" for a cancel.
// Returns 0 (nothing queued) when the queue is full or the path does not
// fit APP_PATH_SIZE.
int32_t dialog_script_push(DialogScript* script, const char* path);

// Forgets every queued answer of both dialogs, the counts of calls and
// saves, and the clipboard.
void dialog_script_reset(DialogScript* script);

// The scripted dialog: the next answer of the DialogScript `user` into
// `path` (1), or a cancel (0, `path` empty) when none is queued or the
// answer is one.
int32_t dialog_script_answer(char path[APP_PATH_SIZE], void* user);

// Queues the save dialog's next answer, as dialog_script_push does the
// open dialog's.
int32_t dialog_script_push_save(DialogScript* script, const char* path);

// The scripted save dialog (AppHost's save_file_dialog): the next save
// answer of the DialogScript `user`, or a cancel once none is queued.
int32_t dialog_script_save_answer(char path[APP_PATH_SIZE], const char* suggested, int32_t kind, void* user);

// The application's seams with `script` as its dialogs and clipboard, for
// app_init.
AppHost dialog_script_host(DialogScript* script);

// How often the dialog was shown since the last reset.
int32_t dialog_script_calls(const DialogScript* script);
