/*
 * Answers wait in a ring: a push writes at first + count, wrapped at the capacity, and an answer
 * reads at first and moves it on, so paths come back in the order they were queued. The count
 * alone tells a full ring from an empty one.
 */
#include "app/dialog_script.h"

#include <cstring>

int32_t dialog_script_push(DialogScript* script, const char* path) {
    size_t length = path != nullptr ? std::strlen(path) : 0;
    // A path as long as the buffer is refused too, since its terminator would not fit.
    if (script->count == DIALOG_SCRIPT_CAPACITY || length >= static_cast<size_t>(APP_PATH_SIZE)) return 0;
    char* slot = script->answers[(script->first + script->count) % DIALOG_SCRIPT_CAPACITY];
    std::memset(slot, 0, APP_PATH_SIZE);
    if (length > 0) std::memcpy(slot, path, length);
    script->count += 1;
    return 1;
}

void dialog_script_reset(DialogScript* script) {
    script->first = 0;
    script->count = 0;
    script->calls = 0;
}

int32_t dialog_script_calls(const DialogScript* script) { return script->calls; }

int32_t dialog_script_answer(char path[APP_PATH_SIZE], void* user) {
    DialogScript* script = static_cast<DialogScript*>(user);
    std::memset(path, 0, APP_PATH_SIZE);
    if (script == nullptr) return 0;
    // The call is counted before the queue is examined, so cancels count as well.
    script->calls += 1;
    if (script->count == 0) return 0;
    std::memcpy(path, script->answers[script->first], APP_PATH_SIZE);
    script->first = (script->first + 1) % DIALOG_SCRIPT_CAPACITY;
    script->count -= 1;
    return path[0] != 0;
}

AppHost dialog_script_host(DialogScript* script) {
    AppHost host = {};
    host.open_file_dialog = dialog_script_answer;
    host.user = script;
    return host;
}
