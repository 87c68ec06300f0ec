#include "host/platform.h"

#include <cstdio>
#include <cstring>

#include "host/audio_out.h"

// Static storage, so its hooks are null until `host_platform_install` has run; no call may go
// through it before that.
Platform host_platform;

// The terminator needs room too: "a.wav" has length 5, so `size` 6 takes it and returns 5, while
// `size` 5 returns 0 with `out` untouched.
static uint32_t default_full_path(void*, const char* path, char* out, uint32_t size) {
    size_t length = std::strlen(path);
    if (length >= size) return 0;
    std::memcpy(out, path, length + 1);
    return static_cast<uint32_t>(length);
}

static void default_tell_user(void*, const char*, const char*, int32_t) {}

// Looks `sleep` up at each call, so it uses the installed backend's and passes that backend's
// `user` on.
static void default_wait_message(void* user, uint32_t ms) { host_platform.sleep(user, ms); }

static void default_post_quit(void*) {}

static void default_finish_drop(void*, uint64_t) {}

static int32_t default_resize_target(void*) { return 1; }

static int32_t default_open_file_dialog(void*, char*, int32_t) { return 0; }

static void default_set_title(void*, const char*) {}
static void default_capture_stamps(void*, LiveLatency*) {}

static int32_t default_save_file_dialog(void*, char*, const char*, int32_t) { return 0; }

static void default_file_saved(void*, const char*) {}

static void default_set_clipboard(void*, const char*) {}

// 0 at index 0 already ends a listing, so no device is found.
static int32_t default_capture_name(void*, int32_t, char*, uint32_t) { return 0; }

static int32_t default_capture_open(void*, const char*, LiveRing*, char* why, uint32_t why_size) {
    std::snprintf(why, why_size, "this build has no sound input");
    return 0;
}

static int32_t default_capture_alive(void*, char*, uint32_t) { return 1; }

static void default_capture_close(void*) {}

static void default_take_kept(void*, const char*) {}

// The silent ring as a sound group, when a backend brings none.
static void install_silent_sound(Platform* p) {
    p->sound_create = host_silent_create;
    p->sound_play = host_silent_play;
    p->sound_position = host_silent_position;
    p->sound_lock = host_silent_lock;
    p->sound_unlock = host_silent_unlock;
}

void host_platform_install(const Platform* backend, void* user) {
    // Works on a copy: the caller's record stays as it was, and its own `user` is overridden by
    // the argument.
    Platform p = *backend;
    p.user = user;
    if (!p.full_path) p.full_path = default_full_path;
    if (!p.tell_user) p.tell_user = default_tell_user;
    if (!p.wait_message) p.wait_message = default_wait_message;
    if (!p.post_quit) p.post_quit = default_post_quit;
    if (!p.finish_drop) p.finish_drop = default_finish_drop;
    if (!p.resize_target) p.resize_target = default_resize_target;
    if (!p.open_file_dialog) p.open_file_dialog = default_open_file_dialog;
    if (!p.capture_name) p.capture_name = default_capture_name;
    if (!p.capture_open) p.capture_open = default_capture_open;
    if (!p.capture_alive) p.capture_alive = default_capture_alive;
    if (!p.capture_close) p.capture_close = default_capture_close;
    if (!p.take_kept) p.take_kept = default_take_kept;
    if (!p.set_title) p.set_title = default_set_title;
    if (!p.save_file_dialog) p.save_file_dialog = default_save_file_dialog;
    if (!p.file_saved) p.file_saved = default_file_saved;
    if (!p.set_clipboard) p.set_clipboard = default_set_clipboard;
    if (!p.capture_stamps) p.capture_stamps = default_capture_stamps;
    // The group goes together: half a device is no device.
    if (!p.sound_create || !p.sound_play || !p.sound_position || !p.sound_lock || !p.sound_unlock) {
        install_silent_sound(&p);
    }
    host_platform = p;
}

// Changes the installed record in place, so a later `host_platform_install` undoes it.
void host_platform_install_silent_sound() { install_silent_sound(&host_platform); }
