// The platform layer in a browser. The browser's own thread owns the DOM:
// it takes the DOM events into web.events (velmora_web_main.cpp), and on
// each animation frame it draws the frame the render thread has handed
// over in web.shared. host_main runs on a pthread of its own, whose pump
// hands the events to the window procedure; the render thread and the
// audio thread are pthreads too. A render thread presenting waits until
// the page has taken its frame, which paces it at the display's rate.
#include "host/web/platform_web.h"

#include <emscripten.h>
#include <emscripten/threading.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "host/audio_out.h"
#include "host/input.h"

extern "C" {
// library_velmora.js; both run on the browser's thread.
void web_js_show_dialog();
void web_js_set_title(const char* title);  // waits: the text is read before it returns
void web_js_show_error(const char* text);
int32_t web_js_capture_open(const char* name, char* why, uint32_t why_size);
void web_js_capture_close();
void web_js_tell(const char* text);
void web_js_take_kept(const char* path);
// Waits: the page's prompt for a name; 1 with it in `name`, 0 for a cancel.
int32_t web_js_save_dialog(const char* suggested, int32_t kind, char* name, uint32_t size);
void web_js_file_saved(const char* path);     // waits: the file is read (and removed) before it returns
void web_js_set_clipboard(const char* text);  // waits: the text is read before it returns
}

static constexpr double PRESENT_WAIT_MS = 100;  // a hidden page draws no frames: the render loop goes on

// The page's script reads these offsets as numbers.
static_assert(offsetof(WebShared, frame_state) == 0 && offsetof(WebShared, frame_pixels) == 20 &&
                  offsetof(WebShared, client_width) == 24 && offsetof(WebShared, dialog_state) == 32 &&
                  offsetof(WebShared, play_pos) == 36 && offsetof(WebShared, playing) == 40 &&
                  offsetof(WebShared, ring) == 44 && offsetof(WebShared, has_sound) == 52 &&
                  offsetof(WebShared, passes) == 56 && offsetof(WebShared, frame_same) == 64 &&
                  offsetof(WebShared, dialog_path) == 68 && offsetof(WebShared, capture_ring) == 328 &&
                  offsetof(WebShared, capture_state) == 332 && offsetof(WebShared, capture_why) == 336 &&
                  offsetof(WebShared, open_path) == 592,
              "library_velmora.js reads web.shared at these offsets");
// The capture worklet moves a LiveRing's counters with Atomics at these
// offsets, as live_ring_put does.
static_assert(offsetof(LiveRing, samples) == 0 && offsetof(LiveRing, capacity) == 4 &&
                  offsetof(LiveRing, written) == 8 && offsetof(LiveRing, read) == 12 &&
                  offsetof(LiveRing, dropped) == 16,
              "velmora-audio.js writes the capture ring at these offsets");
static_assert(sizeof(std::atomic<int32_t>) == 4 && sizeof(std::atomic<uint32_t>) == 4, "plain words");

// ---- window and presentation ----------------------------------------------

static int32_t platform_create_window(void* user, int32_t, int32_t) {
    WebPlatform* web = static_cast<WebPlatform*>(user);
    // The canvas was sized to the page before the host started; the page's
    // size comes first, as a new window's does on the desktop.
    int32_t width = web->shared.client_width.load(std::memory_order_acquire);
    int32_t height = web->shared.client_height.load(std::memory_order_acquire);
    int64_t result = 0;
    host_window_proc(HOST_WM_SIZE, 0,
                     static_cast<int64_t>(static_cast<uint32_t>(height) << 16 | static_cast<uint32_t>(width)), &result);
    return 1;
}

static int32_t platform_pump_message(void* user) {
    WebPlatform* web = static_cast<WebPlatform*>(user);
    HostEvent event;
    if (!web_ring_pop(&web->events, &event)) return 0;
    if (event.message == WEB_MESSAGE_END_TAKE) {
        host_listen_stop(&host_listen, nullptr);
        return 1;
    }
    // A further take, on the thread the first one's stop runs on; the
    // listening thread the first one started drains it. One that cannot
    // start has told why.
    if (event.message == WEB_MESSAGE_START_TAKE) {
        host_listen_start(&host_listen, &host_listen.ask, host_listen.method);
        return 1;
    }
    int64_t result = 0;
    host_window_proc(event.message, event.wparam, event.lparam, &result);
    return 1;
}

static int32_t platform_create_bitmap(void* user, int32_t width, int32_t height, int32_t format) {
    WebPlatform* web = static_cast<WebPlatform*>(user);
    // ImageData is red, green, blue, alpha: the surface's own order.
    if (format != PLATFORM_PIXELS_RGBA || width <= 0 || height <= 0) return 0;
    web->bitmap_width = width;
    web->bitmap_height = height;
    return 1;
}

static void platform_window_rects(void* user, HostRect* window_rect, HostRect* client_rect) {
    WebPlatform* web = static_cast<WebPlatform*>(user);
    int32_t width = web->shared.client_width.load(std::memory_order_acquire);
    int32_t height = web->shared.client_height.load(std::memory_order_acquire);
    *client_rect = {0, 0, width, height};
    *window_rect = *client_rect;  // no frame around a page
}

// A frame the page shows already costs it nothing: it only takes it, which
// paces the render loop at the display's rate.
static int32_t platform_present(void* user, const uint32_t* pixels, int32_t width, int32_t height, int32_t draw_width,
                                int32_t draw_height, int32_t same) {
    WebPlatform* web = static_cast<WebPlatform*>(user);
    // The page reads the pixels where they are: until it has taken them the
    // render thread does not touch them.
    int32_t usable = pixels && width == web->bitmap_width && height == web->bitmap_height;
    web->shared.frame_same = usable && same;
    web->shared.frame_pixels = usable ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pixels)) : 0;
    web->shared.frame_width = width;
    web->shared.frame_height = height;
    web->shared.draw_width = draw_width;
    web->shared.draw_height = draw_height;
    double now = emscripten_get_now();
    if (web->presented_at > 0 && now - web->presented_at < 4e6) {  // checked before the conversion
        web->shared.work_us.fetch_add(static_cast<uint32_t>((now - web->presented_at) * 1000),
                                      std::memory_order_relaxed);
        web->shared.passes.fetch_add(1, std::memory_order_relaxed);
    }
    web->shared.frame_state.store(WEB_FRAME_WAITING, std::memory_order_release);
    double deadline = now + PRESENT_WAIT_MS;
    int32_t taken = 1;
    for (;;) {
        int32_t state = web->shared.frame_state.load(std::memory_order_acquire);
        if (state == WEB_FRAME_FREE) break;
        double left = deadline - emscripten_get_now();
        if (state == WEB_FRAME_WAITING && left <= 0) {
            // Withdrawn, unless the page has just begun taking it.
            int32_t expected = WEB_FRAME_WAITING;
            if (web->shared.frame_state.compare_exchange_strong(expected, WEB_FRAME_FREE)) {
                taken = 0;
                break;
            }
            continue;
        }
        emscripten_futex_wait(&web->shared.frame_state, static_cast<uint32_t>(state), left > 0 ? left : 1);
    }
    web->presented_at = emscripten_get_now();
    return taken;
}

// ---- sound -----------------------------------------------------------------

void web_platform_prepare(WebPlatform* web) {
    web->shared.ring = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(web->ring));
    web->shared.ring_bytes = static_cast<int32_t>(AUDIO_BUFFER_BYTES);
}

static int32_t platform_sound_create(void* user, char* why, uint32_t why_size) {
    WebPlatform* web = static_cast<WebPlatform*>(user);
    if (!web->shared.has_sound) std::snprintf(why, why_size, "this browser has no AudioWorklet");
    return web->shared.has_sound;
}

static void platform_sound_play(void* user) {
    WebPlatform* web = static_cast<WebPlatform*>(user);
    web->shared.play_pos.store(0, std::memory_order_relaxed);
    web->shared.playing.store(1, std::memory_order_release);
}

static int32_t platform_sound_position(void* user, uint32_t* position) {
    WebPlatform* web = static_cast<WebPlatform*>(user);
    uint32_t at = web->shared.play_pos.load(std::memory_order_acquire);
    if (at >= AUDIO_BUFFER_BYTES) return 0;
    *position = at;
    return 1;
}

// The worklet reads only what lies before the play position and the writer
// writes only what lies behind it, so a region needs no lock.
static int32_t platform_sound_lock(void* user, uint32_t offset, uint32_t bytes, void** region, uint32_t* region_bytes) {
    WebPlatform* web = static_cast<WebPlatform*>(user);
    if (offset >= AUDIO_BUFFER_BYTES || bytes > AUDIO_BUFFER_BYTES - offset) return 0;
    *region = web->ring + offset;
    *region_bytes = bytes;
    return 1;
}

static void platform_sound_unlock(void*, void*, uint32_t) {}

// ---- sound input -------------------------------------------------------------

// The page asks for the microphone on the click that starts it, as browsers
// require: until then the take is open and empty. A refusal or a missing
// device comes later, through capture_alive.
static int32_t platform_capture_open(void* user, const char* name, LiveRing* ring, char* why, uint32_t why_size) {
    WebPlatform* web = static_cast<WebPlatform*>(user);
    web->shared.capture_why[0] = 0;
    web->shared.capture_ring = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ring));
    web->shared.capture_state.store(WEB_CAPTURE_ASKED, std::memory_order_release);
    if (web_js_capture_open(name, why, why_size)) return 1;
    web->shared.capture_state.store(WEB_CAPTURE_CLOSED, std::memory_order_release);
    return 0;
}

static int32_t platform_capture_alive(void* user, char* why, uint32_t why_size) {
    WebPlatform* web = static_cast<WebPlatform*>(user);
    if (web->shared.capture_state.load(std::memory_order_acquire) != WEB_CAPTURE_FAILED) return 1;
    std::snprintf(why, why_size, "%s", web->shared.capture_why);
    return 0;
}

// The worklet looks at the state before each block it puts, so after this
// at most the block in hand reaches the ring; the take counts it as dropped
// or not at all, never as a hole in the file.
static void platform_capture_close(void* user) {
    WebPlatform* web = static_cast<WebPlatform*>(user);
    web->shared.capture_state.store(WEB_CAPTURE_CLOSED, std::memory_order_release);
    web_js_capture_close();
}

static void platform_take_kept(void*, const char* path) { web_js_take_kept(path); }

static void platform_tell_user(void*, const char*, const char* text, int32_t) { web_js_tell(text); }

// ---- dialog ----------------------------------------------------------------

// The page's file input always offers sound files first (its accept list),
// in the classic viewer too; every browser's picker lets all files be chosen.
static int32_t platform_open_file_dialog(void* user, char path[PLATFORM_PATH_SIZE], int32_t) {
    WebPlatform* web = static_cast<WebPlatform*>(user);
    web->shared.dialog_state.store(WEB_DIALOG_WAITING, std::memory_order_release);
    web_js_show_dialog();  // proxied to the browser's thread without waiting
    int32_t state = WEB_DIALOG_WAITING;
    while ((state = web->shared.dialog_state.load(std::memory_order_acquire)) == WEB_DIALOG_WAITING) {
        emscripten_futex_wait(&web->shared.dialog_state, WEB_DIALOG_WAITING, 1000);
    }
    int32_t chosen = state == WEB_DIALOG_ANSWERED;
    if (chosen) std::memcpy(path, web->shared.dialog_path, PLATFORM_PATH_SIZE);
    web->shared.dialog_state.store(WEB_DIALOG_CLOSED, std::memory_order_release);
    return chosen;
}

static void platform_set_title(void*, const char* title) { web_js_set_title(title); }

// The page's file system is no place a user can go: the file is written
// there under the name the prompt took (the extension choosing the
// format) and leaves as its download (platform_file_saved).
static int32_t platform_save_file_dialog(void*, char path[PLATFORM_PATH_SIZE], const char* suggested, int32_t kind) {
    static constexpr char FOLDER[] = "/saves/";
    char name[PLATFORM_PATH_SIZE - sizeof FOLDER];
    if (!web_js_save_dialog(suggested, kind, name, sizeof name)) return 0;
    mkdir("/saves", 0700);
    std::snprintf(path, PLATFORM_PATH_SIZE, "%s%s", FOLDER, name);
    return 1;
}

static void platform_file_saved(void*, const char* path) { web_js_file_saved(path); }

static void platform_set_clipboard(void*, const char* text) { web_js_set_clipboard(text); }

// ---- process ---------------------------------------------------------------

static uint32_t platform_executable_path(void*, char* path, uint32_t size) {
    // The program's files are preloaded at the root of the file system.
    static constexpr char PROGRAM[] = "/velmora";
    if (size < sizeof PROGRAM) return 0;
    std::memcpy(path, PROGRAM, sizeof PROGRAM);
    return sizeof PROGRAM - 1;
}

static int32_t platform_set_working_directory(void*, const char* directory) { return chdir(directory) == 0; }

// The page's client area is the "window", which the application makes half
// the screen: the screen is twice the page.
static void platform_screen_size(void* user, int32_t* width, int32_t* height) {
    WebPlatform* web = static_cast<WebPlatform*>(user);
    int32_t w = web->shared.client_width.load(std::memory_order_acquire);
    int32_t h = web->shared.client_height.load(std::memory_order_acquire);
    int32_t fits = w > 0 && h > 0 && w <= 0x3FFF && h <= 0x3FFF;
    *width = fits ? w * 2 : 0;
    *height = fits ? h * 2 : 0;
}

static void* run_thread(void* body) {
    ((void (*)())body)();
    return nullptr;
}

static int32_t platform_start_thread(void*, void (*body)()) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, run_thread, reinterpret_cast<void*>(body)) != 0) return 0;
    pthread_detach(thread);
    return 1;
}

static void platform_exit(void*, int32_t code) { emscripten_force_exit(code); }

static uint32_t platform_time_ms(void*) {
    double now = emscripten_get_now();
    if (!(now >= 0 && now < 1e15)) return 0;  // checked before the conversion
    return static_cast<uint32_t>(static_cast<uint64_t>(now));
}

static void platform_sleep(void*, uint32_t ms) {
    if (ms == 0) {
        sched_yield();
    } else {
        usleep((useconds_t)ms * 1000);
    }
}

const Platform PLATFORM_WEB = {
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
    .create_bitmap = platform_create_bitmap,
    .window_rects = platform_window_rects,
    .present = platform_present,
    .sound_create = platform_sound_create,
    .sound_play = platform_sound_play,
    .sound_position = platform_sound_position,
    .sound_lock = platform_sound_lock,
    .sound_unlock = platform_sound_unlock,
    .capture_open = platform_capture_open,
    .capture_alive = platform_capture_alive,
    .capture_close = platform_capture_close,
    .take_kept = platform_take_kept,
    .open_file_dialog = platform_open_file_dialog,
    .save_file_dialog = platform_save_file_dialog,
    .file_saved = platform_file_saved,
    .set_clipboard = platform_set_clipboard,
    .set_title = platform_set_title,
};
