// The platform layer over SDL2 and POSIX, for Linux desktops.
//
// SDL wants its window, events and renderer on the thread that made them,
// so the main thread does all of that: the render thread's present only
// hands a copy of the screen over and waits until the main thread has
// taken it into the texture, which the main thread's pump then draws and
// presents (with vsync when the renderer has it). A frame identical to the
// one handed over before is neither copied nor uploaded nor presented, so
// an idle window costs one comparison per frame. The sound ring is played
// by SDL's audio callback; the callback and the audio thread's writes are
// kept apart by SDL's audio-device lock.
#include <SDL2/SDL.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/audio_out.h"
#include "host/input.h"
#include "host/platform.h"
#include "host/sdl/file_dialog.h"
#include "host/sdl/platform_sdl.h"
#include "host/sdl/sdl_input.h"

static constexpr uint32_t STAGING_PIXELS = 2097152;   // more than the largest screen the arena holds
static constexpr uint32_t PRESENT_WAIT_MS = 100;      // a render thread never waits longer on the pump
static constexpr uint16_t AUDIO_DEVICE_FRAMES = 512;  // SDL's own buffer, about 12 ms
static constexpr uint32_t FRAME_MS = 16;              // at most one present per this, vsync or not

// ---- window and presentation ----------------------------------------------

static SDL_Window* window;
static SDL_Renderer* renderer;
static SDL_RendererInfo renderer_info;
static SdlWindowState window_state;  // main thread's

// Shared between the render thread and the main thread, under frame_lock.
static SDL_mutex* frame_lock;
static SDL_cond* frame_taken;
static struct {
    uint32_t pixels[STAGING_PIXELS];
    int32_t width;
    int32_t height;
    int32_t has_pixels;
    int32_t draw_width;
    int32_t draw_height;
    int32_t ready;    // 1 from the hand-over until the main thread has taken it
    int32_t changed;  // 1 from a hand-over of new pixels until they are in the texture
    int32_t format;   // PLATFORM_PIXELS_* of the bitmap
    HostRect window_rect;
    HostRect client_rect;
} staged;

// The main thread's texture and what it was made as.
static SDL_Texture* texture;
static int32_t texture_width;
static int32_t texture_height;
static int32_t texture_format = -1;
static uint32_t shown_at;  // clock at the last frame taken
static int32_t shown_draw_width;
static int32_t shown_draw_height;

// While the render thread waits in the file dialog, the window takes no
// input, as a window owning a modal dialog does not.
static std::atomic<int32_t> dialog_open{0};

static void show_error(const char* text) {
    std::fprintf(stderr, "velmora: %s: %s\n", text, SDL_GetError());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "error", text, nullptr);
}

// The window's rectangles in the form host_translate wants, for the render
// thread; read on the main thread after every event.
static void update_window_state() {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(window, &window_state.x, &window_state.y);
    SDL_GetWindowSize(window, &window_state.width, &window_state.height);
    SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
    SDL_LockMutex(frame_lock);
    staged.window_rect = {window_state.x - left, window_state.y - top, window_state.x + window_state.width + right,
                          window_state.y + window_state.height + bottom};
    staged.client_rect = {0, 0, window_state.width, window_state.height};
    SDL_UnlockMutex(frame_lock);
}

static int32_t platform_create_window(int32_t window_width, int32_t window_height) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    window = SDL_CreateWindow("Velmora", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, window_width, window_height,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!window) {
        show_error("create window failed");
        return 0;
    }
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer || SDL_GetRendererInfo(renderer, &renderer_info) != 0) {
        show_error("could not create renderer");
        return 0;
    }
    frame_lock = SDL_CreateMutex();
    frame_taken = SDL_CreateCond();
    if (!frame_lock || !frame_taken) {
        show_error("could not create renderer");
        return 0;
    }
    update_window_state();
    // A new window reports its client size once, as it does on Windows.
    int64_t result = 0;
    host_window_proc(
        HOST_WM_SIZE, 0,
        static_cast<int64_t>(static_cast<uint32_t>(window_height) << 16 | static_cast<uint32_t>(window_width)),
        &result);
    return 1;
}

static int32_t renderer_has(uint32_t sdl_format) {
    for (uint32_t i = 0; i < renderer_info.num_texture_formats; i++) {
        if (renderer_info.texture_formats[i] == sdl_format) return 1;
    }
    return 0;
}

static int32_t platform_create_bitmap(int32_t width, int32_t height, int32_t format) {
    // The texture itself is made by the main thread at the next hand-over;
    // here only the byte order is settled. SDL converts any order it lacks,
    // so BGRA is always to be had.
    int32_t usable = width > 0 && height > 0 &&
                     static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= STAGING_PIXELS &&
                     (format != PLATFORM_PIXELS_RGBA || renderer_has(SDL_PIXELFORMAT_RGBA32));
    SDL_LockMutex(frame_lock);
    staged.format = usable ? format : -1;
    SDL_UnlockMutex(frame_lock);
    return usable;
}

static int32_t platform_resize_target() { return 1; }  // SDL's renderer follows the window by itself

static void platform_window_rects(HostRect* window_rect, HostRect* client_rect) {
    SDL_LockMutex(frame_lock);
    *window_rect = staged.window_rect;
    *client_rect = staged.client_rect;
    SDL_UnlockMutex(frame_lock);
}

static void platform_present(const uint32_t* pixels, int32_t width, int32_t height, int32_t draw_width,
                             int32_t draw_height) {
    SDL_LockMutex(frame_lock);
    staged.has_pixels = pixels && width > 0 && height > 0 &&
                        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= STAGING_PIXELS;
    if (staged.has_pixels) {
        size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        if (staged.width != width || staged.height != height || std::memcmp(staged.pixels, pixels, bytes) != 0) {
            std::memcpy(staged.pixels, pixels, bytes);
            staged.width = width;
            staged.height = height;
            staged.changed = 1;
        }
    }
    staged.draw_width = draw_width;
    staged.draw_height = draw_height;
    staged.ready = 1;
    uint32_t start = SDL_GetTicks();
    while (staged.ready) {
        uint32_t waited = SDL_GetTicks() - start;
        if (waited >= PRESENT_WAIT_MS) break;  // a pump that is away keeps only the newest frame
        SDL_CondWaitTimeout(frame_taken, frame_lock, PRESENT_WAIT_MS - waited);
    }
    SDL_UnlockMutex(frame_lock);
}

// Main thread: the staged frame into the texture, if one waits. Returns 0
// when none waits, 1 when the window must be drawn again, 2 when the frame
// is the picture already on show (same pixels, same texture, same place).
static int32_t take_frame() {
    SDL_LockMutex(frame_lock);
    if (!staged.ready) {
        SDL_UnlockMutex(frame_lock);
        return 0;
    }
    int32_t same_place = shown_draw_width == staged.draw_width && shown_draw_height == staged.draw_height;
    shown_draw_width = staged.draw_width;
    shown_draw_height = staged.draw_height;
    if (staged.format < 0 && texture) {  // the bitmap could not be re-made
        SDL_DestroyTexture(texture);
        texture = nullptr;
        texture_format = -1;
        same_place = 0;  // the window goes black
    }
    int32_t unchanged = same_place;
    if (staged.has_pixels && staged.format >= 0) {
        if (!texture || texture_width != staged.width || texture_height != staged.height ||
            texture_format != staged.format) {
            if (texture) SDL_DestroyTexture(texture);
            uint32_t order = staged.format == PLATFORM_PIXELS_RGBA ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_BGRA32;
            texture = SDL_CreateTexture(renderer, order, SDL_TEXTUREACCESS_STREAMING, staged.width, staged.height);
            texture_width = staged.width;
            texture_height = staged.height;
            texture_format = staged.format;
            staged.changed = 1;  // a new texture holds nothing yet
            if (texture) SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        }
        if (!texture) {
            unchanged = 0;
        } else if (staged.changed) {
            SDL_UpdateTexture(texture, nullptr, staged.pixels, staged.width * 4);
            staged.changed = 0;
            unchanged = 0;
        }
    }
    staged.ready = 0;
    SDL_CondSignal(frame_taken);
    SDL_UnlockMutex(frame_lock);
    return unchanged ? 2 : 1;
}

// Main thread: clear, draw the texture stretched, present.
static void draw() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
    SDL_RenderClear(renderer);
    if (texture) {
        SDL_Rect target = {0, 0, shown_draw_width, shown_draw_height};
        SDL_RenderCopy(renderer, texture, nullptr, &target);
    }
    SDL_RenderPresent(renderer);
}

static int32_t is_input(uint32_t message) {
    return message == HOST_WM_KEYDOWN || message == HOST_WM_CHAR ||
           (message >= HOST_WM_MOUSEMOVE && message <= HOST_WM_MOUSEWHEEL);
}

static int32_t platform_pump_message() {
    int32_t handled = 0;
    SDL_Event event;
    if (SDL_PollEvent(&event)) {
        if (event.type == SDL_WINDOWEVENT) {
            update_window_state();
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED) draw();  // damaged while no frame came
        }
        HostEvent messages[SDL_INPUT_MAX_MESSAGES];
        int32_t count = sdl_input_messages(&event, &window_state, messages);
        int32_t modal = dialog_open.load(std::memory_order_relaxed);
        for (int32_t i = 0; i < count; i++) {
            if (modal && is_input(messages[i].message)) continue;
            int64_t result = 0;
            host_window_proc(messages[i].message, messages[i].wparam, messages[i].lparam, &result);
        }
        handled = 1;
    }
    // Frames between events too, so that a busy mouse does not starve them.
    // The render thread waits for its frame to be taken, so taking one per
    // FRAME_MS paces it where vsync does not (a virtual X server, or a
    // driver that ignores the swap interval).
    if (SDL_GetTicks() - shown_at >= FRAME_MS) {
        int32_t taken = take_frame();
        if (taken != 0) {
            shown_at = SDL_GetTicks();
            if (taken == 1) draw();
            handled = 1;
        }
    }
    return handled;
}

static void platform_post_quit() {}  // the pump never looks for a quit

static void platform_finish_drop(uint64_t wparam) { SDL_free(reinterpret_cast<void*>(static_cast<uintptr_t>(wparam))); }

// ---- sound -----------------------------------------------------------------

static SDL_AudioDeviceID audio_device;
static uint8_t ring[AUDIO_BUFFER_BYTES];
static uint32_t play_pos;  // under the device lock: how far the callback has read

static void play_ring(void*, Uint8* stream, int len) {
    uint32_t left = static_cast<uint32_t>(len);
    while (left > 0) {
        uint32_t run = AUDIO_BUFFER_BYTES - play_pos;
        if (run > left) run = left;
        std::memcpy(stream, ring + play_pos, run);
        stream += run;
        left -= run;
        play_pos += run;
        if (play_pos == AUDIO_BUFFER_BYTES) play_pos = 0;
    }
}

static int32_t platform_sound_create() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "velmora: no sound output: %s\n", SDL_GetError());
        return 0;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = static_cast<int>(SOUND_SAMPLE_RATE);
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(AUDIO_CHANNELS);
    want.samples = AUDIO_DEVICE_FRAMES;
    want.callback = play_ring;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts to whatever the device plays.
    audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_device == 0) {
        std::fprintf(stderr, "velmora: no sound output: %s\n", SDL_GetError());
        return 0;
    }
    return 1;
}

static void platform_sound_play() { SDL_PauseAudioDevice(audio_device, 0); }

static int32_t platform_sound_position(uint32_t* position) {
    if (audio_device == 0) return 0;
    SDL_LockAudioDevice(audio_device);
    *position = play_pos;
    SDL_UnlockAudioDevice(audio_device);
    return 1;
}

static int32_t platform_sound_lock(uint32_t offset, uint32_t bytes, void** region, uint32_t* region_bytes) {
    if (audio_device == 0 || offset >= AUDIO_BUFFER_BYTES || bytes > AUDIO_BUFFER_BYTES - offset) return 0;
    SDL_LockAudioDevice(audio_device);
    *region = ring + offset;
    *region_bytes = bytes;
    return 1;
}

static void platform_sound_unlock(void*, uint32_t) { SDL_UnlockAudioDevice(audio_device); }

// ---- dialog ----------------------------------------------------------------

static int32_t platform_open_file_dialog(char path[PLATFORM_PATH_SIZE]) {
    dialog_open.store(1, std::memory_order_relaxed);
    int32_t chosen = file_dialog_open(path);
    dialog_open.store(0, std::memory_order_relaxed);
    return chosen;
}

// ---- process ---------------------------------------------------------------

static uint32_t platform_executable_path(char* path, uint32_t size) {
    if (size == 0) return 0;
    ssize_t length = readlink("/proc/self/exe", path, size);
    if (length <= 0 || static_cast<size_t>(length) >= size) return 0;  // unreadable, or cut short
    path[length] = 0;
    return static_cast<uint32_t>(length);
}

static int32_t platform_set_working_directory(const char* directory) { return chdir(directory) == 0; }

static void platform_screen_size(int32_t* width, int32_t* height) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        *width = 0;
        *height = 0;
        return;
    }
    *width = mode.w;
    *height = mode.h;
}

static int run_thread(void* body) {
    (reinterpret_cast<void (*)()>(body))();
    return 0;
}

static int32_t platform_start_thread(void (*body)()) {
    SDL_Thread* thread = SDL_CreateThread(run_thread, "velmora", reinterpret_cast<void*>(body));
    if (!thread) return 0;
    SDL_DetachThread(thread);
    return 1;
}

static void platform_exit(int32_t code) {
    file_dialog_kill();
    std::exit(code);
}

static uint32_t platform_time_ms() { return SDL_GetTicks(); }

static void platform_sleep(uint32_t ms) {
    if (ms == 0) {
        sched_yield();
    } else {
        SDL_Delay(ms);
    }
}

const Platform PLATFORM_SDL = PLATFORM_FUNCTIONS;
