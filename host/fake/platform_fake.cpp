/*
 * Stands in for an operating system behind the host's Platform table, so host code can run without
 * a real window, sound device or input. The callbacks take their answers from fields of a
 * FakePlatform that a test sets beforehand, and record what the host asked in other fields for the
 * test to read afterwards. fake_platform_reset comes first: it clears that state and installs the
 * table with the FakePlatform as the user pointer the callbacks cast back.
 */
#include "host/fake/platform_fake.h"

#include "host/input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The length returned leaves out the terminating zero, but the size check counts it: the 20
// characters here need a size of 21, and a size of 20 returns 0 with `path` untouched.
static uint32_t platform_executable_path(void*, char* path, uint32_t size) {
    const char* fake = "/opt/velmora/velmora";
    uint32_t length = static_cast<uint32_t>(std::strlen(fake));
    if (length + 1 > size) return 0;
    std::memcpy(path, fake, length + 1);
    return length;
}

static int32_t platform_set_working_directory(void*, const char*) { return 1; }

static void platform_screen_size(void*, int32_t* width, int32_t* height) {
    *width = 1920;
    *height = 1080;
}

// Refuses every thread, so host_main on this table returns 0 before it reaches its endless message
// pump.
static int32_t platform_start_thread(void*, void (*)()) { return 0; }

static void platform_exit(void*, int32_t code) { std::exit(code); }

static uint32_t platform_time_ms(void* user) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    return f->time_ms;
}

// Returns at once and leaves time_ms alone: the clock moves only when the test changes it, so a
// loop that sleeps until a time has passed does not end by itself.
static void platform_sleep(void*, uint32_t) {}

// Keeps only the latest message, cut to the fields' sizes, while `told` counts them all.
static void platform_tell_user(void* user, const char* title, const char* text, int32_t wait) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    f->told++;
    std::snprintf(f->told_title, sizeof f->told_title, "%s", title);
    std::snprintf(f->told_text, sizeof f->told_text, "%s", text);
    f->told_wait = wait;
}

static int32_t platform_create_window(void*, int32_t, int32_t) { return 1; }

static int32_t platform_pump_message(void*) { return 0; }

static void platform_post_quit(void* user) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    f->quit_posted++;
}

static void platform_finish_drop(void* user, uint64_t) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    f->drops_finished++;
}

// A refusal returns before anything is recorded, so the bitmap fields and the count describe
// accepted bitmaps only.
static int32_t platform_create_bitmap(void* user, int32_t width, int32_t height, int32_t format) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    if (format == PLATFORM_PIXELS_RGBA && f->refuse_rgba) return 0;
    if (format == PLATFORM_PIXELS_BGRA && f->refuse_bgra) return 0;
    f->bitmap_width = width;
    f->bitmap_height = height;
    f->bitmap_format = format;
    f->bitmap_count++;
    return 1;
}

static int32_t platform_resize_target(void* user) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    return !f->resize_fails;
}

static void platform_window_rects(void* user, HostRect* window, HostRect* client) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    *window = f->window;
    *client = f->client;
}

static int32_t platform_present(void* user, const uint32_t* pixels, int32_t, int32_t, int32_t draw_width,
                                int32_t draw_height, int32_t same) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    f->present_same = same;
    // Counted before the drop is reported, so a dropped frame still shows up as an attempt.
    f->present_count++;
    f->presented_with_pixels = pixels != nullptr;
    // Null pixels and a first pixel of value 0 both read 0 here; presented_with_pixels tells them
    // apart.
    f->presented_first = pixels ? pixels[0] : 0;
    f->present_draw_width = draw_width;
    f->present_draw_height = draw_height;
    return !f->present_drops;
}

static int32_t platform_sound_create(void* user, char* why, uint32_t why_size) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    if (!f->no_device) return 1;
    std::snprintf(why, why_size, "the fake has no device");
    return 0;
}

static void platform_sound_play(void* user) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    f->playing = 1;
}

static int32_t platform_sound_position(void* user, uint32_t* position) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    if (f->position_fails) return 0;
    *position = f->play_pos;
    return 1;
}

static int32_t platform_sound_lock(void* user, uint32_t offset, uint32_t bytes, void** region, uint32_t* region_bytes) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    // A region may end exactly at AUDIO_BUFFER_BYTES; one running past it is refused, not wrapped
    // to the ring's start.
    if (f->lock_fails || offset + bytes > AUDIO_BUFFER_BYTES) return 0;
    // The count goes on past FAKE_MAX_LOCKS while the records stop, so a reader of `locks` must
    // bound its index by both.
    if (f->lock_count < FAKE_MAX_LOCKS) f->locks[f->lock_count] = {offset, bytes};
    f->lock_count++;
    *region = f->ring + offset;
    *region_bytes = bytes;
    return 1;
}

// Nothing to commit: sound_lock handed out a pointer into `ring` itself, so the bytes are already
// there.
static void platform_sound_unlock(void*, void*, uint32_t) {}

static int32_t platform_open_file_dialog(void* user, char path[PLATFORM_PATH_SIZE], int32_t sound_filter) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    f->dialog_calls++;
    // Read during the call, so a test can tell whether the gate was up while the dialog was open.
    f->dialog_gate_seen = host_gate.dialog_open.load();
    f->dialog_filter = sound_filter;
    // Copied whatever the result, so `path` is overwritten even when dialog_result is 0.
    std::memcpy(path, f->dialog_answer, PLATFORM_PATH_SIZE);
    return f->dialog_result;
}

static int32_t platform_capture_name(void* user, int32_t index, char* out, uint32_t size) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    if (index < 0 || index >= f->capture_count) return 0;
    std::snprintf(out, size, "%s", f->capture_names[index]);
    return 1;
}

static int32_t platform_capture_open(void* user, const char* name, LiveRing* ring, char* why, uint32_t why_size) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    // A null name asks for the default input, which exists once capture_count is above 0; a given
    // name must match an entry exactly, case included.
    int32_t found = name == nullptr && f->capture_count > 0;
    for (int32_t i = 0; i < f->capture_count && name != nullptr; ++i) found |= !std::strcmp(name, f->capture_names[i]);
    if (!found || f->capture_busy) {
        std::snprintf(why, why_size, "%s", found ? "the device is busy" : "there is no input of that name");
        return 0;
    }
    // Kept so that a test can feed samples in as a device would; the ring still belongs to the
    // caller.
    f->capture_ring = ring;
    std::snprintf(f->capture_opened, sizeof f->capture_opened, "%s", name ? name : "");
    return 1;
}

static int32_t platform_capture_alive(void* user, char* why, uint32_t why_size) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    if (!f->capture_dead) return 1;
    std::snprintf(why, why_size, "unplugged");
    return 0;
}

static void platform_capture_close(void* user) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    // The hook runs while capture_ring is still set, so a test can act as a device delivering its
    // last samples during the close.
    if (f->capture_closing != nullptr) f->capture_closing(f->capture_closing_user);
    f->capture_ring = nullptr;
    f->capture_closes++;
}

static void platform_set_title(void* user, const char* title) {
    FakePlatform* f = static_cast<FakePlatform*>(user);
    std::snprintf(f->title, sizeof f->title, "%s", title);
    f->title_calls++;
}

// Designated initializers must follow the order in which Platform declares its members.
// wait_message is not set here; host_main calls it only after a start_thread that this table
// refuses.
static const Platform PLATFORM_FAKE = {
    .executable_path = platform_executable_path,
    .set_working_directory = platform_set_working_directory,
    .screen_size = platform_screen_size,
    .start_thread = platform_start_thread,
    .exit = platform_exit,
    .time_ms = platform_time_ms,
    .sleep = platform_sleep,
    .tell_user = platform_tell_user,
    .create_window = platform_create_window,
    .pump_message = platform_pump_message,
    .post_quit = platform_post_quit,
    .finish_drop = platform_finish_drop,
    .create_bitmap = platform_create_bitmap,
    .resize_target = platform_resize_target,
    .window_rects = platform_window_rects,
    .present = platform_present,
    .sound_create = platform_sound_create,
    .sound_play = platform_sound_play,
    .sound_position = platform_sound_position,
    .sound_lock = platform_sound_lock,
    .sound_unlock = platform_sound_unlock,
    .capture_name = platform_capture_name,
    .capture_open = platform_capture_open,
    .capture_alive = platform_capture_alive,
    .capture_close = platform_capture_close,
    .open_file_dialog = platform_open_file_dialog,
    .set_title = platform_set_title,
};

void fake_platform_reset(FakePlatform* fake) {
    // Zero is the working state for the failure flags, but it also means no inputs, empty window
    // rectangles and a dialog result of 0. Set names, hooks and answers after this call, and keep
    // `fake` alive while the table is in use.
    std::memset(fake, 0, sizeof *fake);
    host_platform_install(&PLATFORM_FAKE, fake);
}
