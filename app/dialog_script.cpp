#include "app/dialog_script.h"

#include <cstring>

static char dialog_answers[DIALOG_SCRIPT_CAPACITY][APP_PATH_SIZE];
static int32_t dialog_first;  // next answer to give
static int32_t dialog_count;  // answers queued
static int32_t dialog_calls;

int32_t dialog_script_push(const char* path) {
    size_t length = path != nullptr ? std::strlen(path) : 0;
    if (dialog_count == DIALOG_SCRIPT_CAPACITY || length >= static_cast<size_t>(APP_PATH_SIZE)) return 0;
    char* slot = dialog_answers[(dialog_first + dialog_count) % DIALOG_SCRIPT_CAPACITY];
    std::memset(slot, 0, APP_PATH_SIZE);
    if (length > 0) std::memcpy(slot, path, length);
    dialog_count += 1;
    return 1;
}

void dialog_script_reset() {
    dialog_first = 0;
    dialog_count = 0;
    dialog_calls = 0;
}

int32_t dialog_script_calls() { return dialog_calls; }

int32_t dialog_script_answer(char path[APP_PATH_SIZE], void*) {
    dialog_calls += 1;
    std::memset(path, 0, APP_PATH_SIZE);
    if (dialog_count == 0) return 0;
    std::memcpy(path, dialog_answers[dialog_first], APP_PATH_SIZE);
    dialog_first = (dialog_first + 1) % DIALOG_SCRIPT_CAPACITY;
    dialog_count -= 1;
    return path[0] != 0;
}
