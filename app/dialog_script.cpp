/*
 * Answers an application's file dialogs from a script, with no window shown. Paths are queued
 * ahead in two rings, one for opening and one for saving, and each dialog call takes the oldest
 * from its own ring. An empty ring or an empty path counts as a cancel. The host record carries
 * the script as its user pointer, so the script must outlive the host's use, and it also records
 * calls, suggested names, saves and clipboard text.
 */
#include "app/dialog_script.h"

#include <cstdio>
#include <cstring>

// Queues `path` in a ring of `capacity` answers.
static int32_t dialog_script_queue(char (*ring)[APP_PATH_SIZE], int32_t capacity, int32_t first, int32_t* count,
                                   const char* path) {
    // A null path is queued as an empty answer, a scripted cancel. A full ring or a path with no
    // room for its terminator is refused, leaving the ring as it was.
    size_t length = path != nullptr ? std::strlen(path) : 0;
    if (*count == capacity || length >= static_cast<size_t>(APP_PATH_SIZE)) return 0;
    // With capacity 4, first 3 and count 2, the new answer goes to slot 1.
    char* slot = ring[(first + *count) % capacity];
    std::memset(slot, 0, APP_PATH_SIZE);
    if (length > 0) std::memcpy(slot, path, length);
    *count += 1;
    return 1;
}

int32_t dialog_script_push(DialogScript* script, const char* path) {
    return dialog_script_queue(script->answers, DIALOG_SCRIPT_CAPACITY, script->first, &script->count, path);
}

int32_t dialog_script_push_save(DialogScript* script, const char* path) {
    return dialog_script_queue(script->saves, DIALOG_SCRIPT_SAVES, script->save_first, &script->save_count, path);
}

int32_t dialog_script_save_answer(char path[APP_PATH_SIZE], const char* suggested, int32_t, void* user) {
    DialogScript* script = static_cast<DialogScript*>(user);
    std::memset(path, 0, APP_PATH_SIZE);
    if (script == nullptr) return 0;
    // The call and the suggested name are recorded before the ring is looked at, so a cancelled
    // save leaves its trace too.
    script->save_calls += 1;
    std::snprintf(script->suggested, sizeof script->suggested, "%s", suggested != nullptr ? suggested : "");
    if (script->save_count == 0) return 0;
    std::memcpy(path, script->saves[script->save_first], APP_PATH_SIZE);
    script->save_first = (script->save_first + 1) % DIALOG_SCRIPT_SAVES;
    script->save_count -= 1;
    return path[0] != 0;
}

static void dialog_script_saved(const char*, void* user) { static_cast<DialogScript*>(user)->saved += 1; }

static void dialog_script_clip(const char* text, void* user) {
    DialogScript* script = static_cast<DialogScript*>(user);
    std::snprintf(script->clipboard, sizeof script->clipboard, "%s", text);
}

// The queued paths stay in memory but can't be reached with the counts at zero, and a later push
// clears its slot first.
void dialog_script_reset(DialogScript* script) {
    script->first = 0;
    script->count = 0;
    script->calls = 0;
    script->save_first = 0;
    script->save_count = 0;
    script->save_calls = 0;
    script->suggested[0] = 0;
    script->saved = 0;
    script->clipboard[0] = 0;
}

int32_t dialog_script_calls(const DialogScript* script) { return script->calls; }

int32_t dialog_script_answer(char path[APP_PATH_SIZE], void* user) {
    DialogScript* script = static_cast<DialogScript*>(user);
    std::memset(path, 0, APP_PATH_SIZE);
    if (script == nullptr) return 0;
    script->calls += 1;
    if (script->count == 0) return 0;
    std::memcpy(path, script->answers[script->first], APP_PATH_SIZE);
    script->first = (script->first + 1) % DIALOG_SCRIPT_CAPACITY;
    script->count -= 1;
    // An empty answer has been used up by now, yet still reports a cancel.
    return path[0] != 0;
}

// Hooks not set here stay null, so app_on_open falls back from the sound dialog to the scripted
// one.
AppHost dialog_script_host(DialogScript* script) {
    AppHost host = {};
    host.open_file_dialog = dialog_script_answer;
    host.user = script;
    host.save_file_dialog = dialog_script_save_answer;
    host.file_saved = dialog_script_saved;
    host.set_clipboard = dialog_script_clip;
    return host;
}
