// The platform layer over SDL2 and POSIX, for Linux desktops.
//
// SDL wants its window, events and renderer on the thread that made them,
// so the main thread does all of that: the render thread's present only
// hands a copy of the screen over and waits until the main thread has
// taken it into the texture, which the main thread's pump then draws and
// presents (with vsync when the renderer has it). A frame the host marks
// as the picture already shown is neither copied nor uploaded nor
// presented, so an idle window costs little. The sound ring is played by
// SDL's audio callback; the callback and the audio thread's writes are
// kept apart by SDL's audio-device lock.
#include <SDL2/SDL.h>
#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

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
static constexpr int IDLE_WAIT_MS = 1000;             // the pump's longest wait with no frame handed over

// The frame handed from the render thread to the main thread, under
// SdlPlatform::frame_lock.
struct SdlStaged {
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
    char title[PLATFORM_PATH_SIZE];      // a title for the main thread to set
    int32_t title_changed;               // 1 until it has set it
    char clipboard[PLATFORM_PATH_SIZE];  // text for the main thread to put on the clipboard
    int32_t clipboard_changed;           // 1 until it has put it there
};

// The backend's whole state, in the record its host makes (sdl_platform_new).
struct SdlPlatform {
    // window (main thread's after creation)
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_RendererInfo renderer_info;
    SdlWindowState window_state;
    // the hand-over between the render thread and the main thread
    SDL_mutex* frame_lock;
    SDL_cond* frame_taken;
    SdlStaged staged;
    // the main thread's texture and what it was made as
    SDL_Texture* texture;
    int32_t texture_width;
    int32_t texture_height;
    int32_t texture_format;  // PLATFORM_PIXELS_*; read only while there is a texture
    uint32_t shown_at;       // clock at the last frame taken
    int32_t shown_draw_width;
    int32_t shown_draw_height;
    // sound: the ring SDL's callback plays, under the device lock
    SDL_AudioDeviceID audio_device;
    uint8_t ring[AUDIO_BUFFER_BYTES];
    uint32_t play_pos;  // how far the callback has read
    // sound input: the device, and the ring its callback fills
    SDL_AudioDeviceID capture_device;
    LiveRing* capture_ring;
    LiveLatency* capture_latency;  // where the audio thread stamps each put; null: nowhere
    int64_t capture_count;         // samples put into the ring since the input opened (the audio thread's)
};

static void show_error(const char* text) {
    std::fprintf(stderr, "velmora: %s: %s\n", text, SDL_GetError());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "error", text, nullptr);
}

// The window's rectangles in the form host_translate wants, for the render
// thread; read on the main thread after every event.
static void update_window_state(SdlPlatform* sdl) {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(sdl->window, &sdl->window_state.x, &sdl->window_state.y);
    SDL_GetWindowSize(sdl->window, &sdl->window_state.width, &sdl->window_state.height);
    SDL_GetWindowBordersSize(sdl->window, &top, &left, &bottom, &right);
    SDL_LockMutex(sdl->frame_lock);
    sdl->staged.window_rect = {sdl->window_state.x - left, sdl->window_state.y - top,
                               sdl->window_state.x + sdl->window_state.width + right,
                               sdl->window_state.y + sdl->window_state.height + bottom};
    sdl->staged.client_rect = {0, 0, sdl->window_state.width, sdl->window_state.height};
    SDL_UnlockMutex(sdl->frame_lock);
}

static int32_t platform_create_window(void* user, int32_t window_width, int32_t window_height) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    sdl->window = SDL_CreateWindow("Velmora", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, window_width,
                                   window_height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!sdl->window) {
        show_error("create window failed");
        return 0;
    }
    sdl->renderer = SDL_CreateRenderer(sdl->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!sdl->renderer) sdl->renderer = SDL_CreateRenderer(sdl->window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl->renderer || SDL_GetRendererInfo(sdl->renderer, &sdl->renderer_info) != 0) {
        show_error("could not create renderer");
        return 0;
    }
    sdl->frame_lock = SDL_CreateMutex();
    sdl->frame_taken = SDL_CreateCond();
    if (!sdl->frame_lock || !sdl->frame_taken) {
        show_error("could not create renderer");
        return 0;
    }
    update_window_state(sdl);
    // A new window reports its client size once, as it does on Windows.
    int64_t result = 0;
    host_window_proc(
        HOST_WM_SIZE, 0,
        static_cast<int64_t>(static_cast<uint32_t>(window_height) << 16 | static_cast<uint32_t>(window_width)),
        &result);
    return 1;
}

static int32_t renderer_has(SdlPlatform* sdl, uint32_t sdl_format) {
    for (uint32_t i = 0; i < sdl->renderer_info.num_texture_formats; i++) {
        if (sdl->renderer_info.texture_formats[i] == sdl_format) return 1;
    }
    return 0;
}

static int32_t platform_create_bitmap(void* user, int32_t width, int32_t height, int32_t format) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    // The texture itself is made by the main thread at the next hand-over;
    // here only the byte order is settled. SDL converts any order it lacks,
    // so BGRA is always to be had.
    int32_t usable = width > 0 && height > 0 &&
                     static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= STAGING_PIXELS &&
                     (format != PLATFORM_PIXELS_RGBA || renderer_has(sdl, SDL_PIXELFORMAT_RGBA32));
    SDL_LockMutex(sdl->frame_lock);
    sdl->staged.format = usable ? format : -1;
    SDL_UnlockMutex(sdl->frame_lock);
    return usable;
}

static void platform_window_rects(void* user, HostRect* window_rect, HostRect* client_rect) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    SDL_LockMutex(sdl->frame_lock);
    *window_rect = sdl->staged.window_rect;
    *client_rect = sdl->staged.client_rect;
    SDL_UnlockMutex(sdl->frame_lock);
}

static int32_t platform_present(void* user, const uint32_t* pixels, int32_t width, int32_t height, int32_t draw_width,
                                int32_t draw_height, int32_t same) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    SDL_LockMutex(sdl->frame_lock);
    sdl->staged.has_pixels = pixels && width > 0 && height > 0 &&
                             static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= STAGING_PIXELS;
    // The same picture is in the staging copy already: every frame handed
    // over was copied there, and only a frame with new pixels replaces it.
    if (sdl->staged.has_pixels && !same) {
        std::memcpy(sdl->staged.pixels, pixels, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        sdl->staged.width = width;
        sdl->staged.height = height;
        sdl->staged.changed = 1;
    }
    sdl->staged.draw_width = draw_width;
    sdl->staged.draw_height = draw_height;
    sdl->staged.ready = 1;
    // A pump waiting for events (platform_wait_message) wakes for the frame.
    SDL_Event wake;
    SDL_zero(wake);
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
    uint32_t start = SDL_GetTicks();
    while (sdl->staged.ready) {
        uint32_t waited = SDL_GetTicks() - start;
        if (waited >= PRESENT_WAIT_MS) break;  // a pump that is away keeps only the newest frame
        SDL_CondWaitTimeout(sdl->frame_taken, sdl->frame_lock, PRESENT_WAIT_MS - waited);
    }
    SDL_UnlockMutex(sdl->frame_lock);
    return 1;  // a frame not yet taken is the one the pump takes next
}

// Main thread: the staged frame into the texture, if one waits. Returns 0
// when none waits, 1 when the window must be drawn again, 2 when the frame
// is the picture already on show (same pixels, same texture, same place).
static int32_t take_frame(SdlPlatform* sdl) {
    SDL_LockMutex(sdl->frame_lock);
    if (!sdl->staged.ready) {
        SDL_UnlockMutex(sdl->frame_lock);
        return 0;
    }
    int32_t same_place =
        sdl->shown_draw_width == sdl->staged.draw_width && sdl->shown_draw_height == sdl->staged.draw_height;
    sdl->shown_draw_width = sdl->staged.draw_width;
    sdl->shown_draw_height = sdl->staged.draw_height;
    if (sdl->staged.format < 0 && sdl->texture) {  // the bitmap could not be re-made
        SDL_DestroyTexture(sdl->texture);
        sdl->texture = nullptr;
        sdl->texture_format = -1;
        same_place = 0;  // the window goes black
    }
    int32_t unchanged = same_place;
    if (sdl->staged.has_pixels && sdl->staged.format >= 0) {
        if (!sdl->texture || sdl->texture_width != sdl->staged.width || sdl->texture_height != sdl->staged.height ||
            sdl->texture_format != sdl->staged.format) {
            if (sdl->texture) SDL_DestroyTexture(sdl->texture);
            uint32_t order =
                sdl->staged.format == PLATFORM_PIXELS_RGBA ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_BGRA32;
            sdl->texture = SDL_CreateTexture(sdl->renderer, order, SDL_TEXTUREACCESS_STREAMING, sdl->staged.width,
                                             sdl->staged.height);
            sdl->texture_width = sdl->staged.width;
            sdl->texture_height = sdl->staged.height;
            sdl->texture_format = sdl->staged.format;
            sdl->staged.changed = 1;  // a new texture holds nothing yet
            if (sdl->texture) SDL_SetTextureScaleMode(sdl->texture, SDL_ScaleModeLinear);
        }
        if (!sdl->texture) {
            unchanged = 0;
        } else if (sdl->staged.changed) {
            SDL_UpdateTexture(sdl->texture, nullptr, sdl->staged.pixels, sdl->staged.width * 4);
            sdl->staged.changed = 0;
            unchanged = 0;
        }
    }
    sdl->staged.ready = 0;
    SDL_CondSignal(sdl->frame_taken);
    SDL_UnlockMutex(sdl->frame_lock);
    return unchanged ? 2 : 1;
}

// Main thread: clear, draw the texture stretched, present.
static void draw(SdlPlatform* sdl) {
    SDL_SetRenderDrawColor(sdl->renderer, 0, 0, 0, 0);
    SDL_RenderClear(sdl->renderer);
    if (sdl->texture) {
        SDL_Rect target = {0, 0, sdl->shown_draw_width, sdl->shown_draw_height};
        SDL_RenderCopy(sdl->renderer, sdl->texture, nullptr, &target);
    }
    SDL_RenderPresent(sdl->renderer);
}

static int32_t platform_pump_message(void* user) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    int32_t handled = 0;
    SDL_Event event;
    if (SDL_PollEvent(&event)) {
        if (event.type == SDL_WINDOWEVENT) {
            update_window_state(sdl);
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED) draw(sdl);  // damaged while no frame came
        }
        HostEvent messages[SDL_INPUT_MAX_MESSAGES];
        int32_t count = sdl_input_messages(&event, &sdl->window_state, messages);
        for (int32_t i = 0; i < count; i++) {
            int64_t result = 0;
            host_window_proc(messages[i].message, messages[i].wparam, messages[i].lparam, &result);
        }
        handled = 1;
    }
    // Frames between events too, so that a busy mouse does not starve them.
    // The render thread waits for its frame to be taken, so taking one per
    // FRAME_MS paces it where vsync does not (a virtual X server, or a
    // driver that ignores the swap interval).
    if (SDL_GetTicks() - sdl->shown_at >= FRAME_MS) {
        int32_t taken = take_frame(sdl);
        if (taken != 0) {
            sdl->shown_at = SDL_GetTicks();
            if (taken == 1) draw(sdl);
            handled = 1;
        }
    }
    // The window belongs to this thread: a title the render thread asked
    // for is set here.
    char title[PLATFORM_PATH_SIZE];
    int32_t retitle = 0;
    SDL_LockMutex(sdl->frame_lock);
    if (sdl->staged.title_changed) {
        std::memcpy(title, sdl->staged.title, sizeof title);
        sdl->staged.title_changed = 0;
        retitle = 1;
    }
    // The clipboard, likewise: X11's belongs to the window's thread.
    char clip[PLATFORM_PATH_SIZE];
    int32_t copy = sdl->staged.clipboard_changed;
    if (copy) {
        std::memcpy(clip, sdl->staged.clipboard, sizeof clip);
        sdl->staged.clipboard_changed = 0;
    }
    SDL_UnlockMutex(sdl->frame_lock);
    if (retitle) SDL_SetWindowTitle(sdl->window, title);
    if (copy) SDL_SetClipboardText(clip);
    return handled;
}

// A frame handed over waits for its FRAME_MS slot: the pump naps as usual.
// Otherwise only an event can give it work, and the render thread's next
// hand-over is one: it waits for events. An event pushed between the look
// and the wait stays queued, so none is missed.
static void platform_wait_message(void* user, uint32_t ms) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    SDL_LockMutex(sdl->frame_lock);
    int32_t staged = sdl->staged.ready;
    SDL_UnlockMutex(sdl->frame_lock);
    if (staged) {
        SDL_Delay(ms);
    } else {
        SDL_WaitEventTimeout(nullptr, IDLE_WAIT_MS);
    }
}

static void platform_finish_drop(void*, uint64_t wparam) {
    SDL_free(reinterpret_cast<void*>(static_cast<uintptr_t>(wparam)));
}

// ---- sound -----------------------------------------------------------------

static void play_ring(void* user, Uint8* stream, int len) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    uint32_t left = static_cast<uint32_t>(len);
    while (left > 0) {
        uint32_t run = AUDIO_BUFFER_BYTES - sdl->play_pos;
        if (run > left) run = left;
        std::memcpy(stream, sdl->ring + sdl->play_pos, run);
        stream += run;
        left -= run;
        sdl->play_pos += run;
        if (sdl->play_pos == AUDIO_BUFFER_BYTES) sdl->play_pos = 0;
    }
}

static int32_t platform_sound_create(void* user, char* why, uint32_t why_size) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::snprintf(why, why_size, "%s", SDL_GetError());
        return 0;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = static_cast<int>(SOUND_SAMPLE_RATE);
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(AUDIO_CHANNELS);
    want.samples = AUDIO_DEVICE_FRAMES;
    want.callback = play_ring;
    want.userdata = sdl;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts to whatever the device plays.
    sdl->audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (sdl->audio_device == 0) {
        std::snprintf(why, why_size, "%s", SDL_GetError());
        return 0;
    }
    return 1;
}

static void platform_sound_play(void* user) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    SDL_PauseAudioDevice(sdl->audio_device, 0);
}

static int32_t platform_sound_position(void* user, uint32_t* position) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    if (sdl->audio_device == 0) return 0;
    SDL_LockAudioDevice(sdl->audio_device);
    *position = sdl->play_pos;
    SDL_UnlockAudioDevice(sdl->audio_device);
    return 1;
}

static int32_t platform_sound_lock(void* user, uint32_t offset, uint32_t bytes, void** region, uint32_t* region_bytes) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    if (sdl->audio_device == 0 || offset >= AUDIO_BUFFER_BYTES || bytes > AUDIO_BUFFER_BYTES - offset) return 0;
    SDL_LockAudioDevice(sdl->audio_device);
    *region = sdl->ring + offset;
    *region_bytes = bytes;
    return 1;
}

static void platform_sound_unlock(void* user, void*, uint32_t) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    SDL_UnlockAudioDevice(sdl->audio_device);
}

// ---- sound input -----------------------------------------------------------

static int32_t capture_subsystem(char* why, uint32_t why_size) {
    if (SDL_WasInit(SDL_INIT_AUDIO) || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return 1;
    std::snprintf(why, why_size, "%s", SDL_GetError());
    return 0;
}

static int32_t platform_capture_name(void*, int32_t index, char* out, uint32_t size) {
    char why[8];
    if (!capture_subsystem(why, sizeof why) || index >= SDL_GetNumAudioDevices(1)) return 0;
    const char* name = SDL_GetAudioDeviceName(index, 1);
    std::snprintf(out, size, "%s", name ? name : "");
    return 1;
}

// On SDL's audio thread: the samples as the device gives them, already in
// the format asked for.
static void capture_ring(void* user, Uint8* stream, int len) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    int32_t put = live_ring_put(sdl->capture_ring, reinterpret_cast<const int16_t*>(stream), len / 2, 1);
    sdl->capture_count += put;
    if (sdl->capture_latency != nullptr)
        live_latency_arrived(sdl->capture_latency, sdl->capture_count, live_latency_now_us());
}

static void platform_capture_stamps(void* user, LiveLatency* latency) {
    static_cast<SdlPlatform*>(user)->capture_latency = latency;
}

static int32_t platform_capture_open(void* user, const char* name, LiveRing* ring, char* why, uint32_t why_size) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    if (!capture_subsystem(why, why_size)) return 0;
    if (name != nullptr) {
        int32_t found = 0;
        for (int i = 0; i < SDL_GetNumAudioDevices(1) && !found; ++i) {
            const char* each = SDL_GetAudioDeviceName(i, 1);
            found = each != nullptr && !std::strcmp(each, name);
        }
        if (!found) {
            std::snprintf(why, why_size, "there is no input of that name (velmora --list-inputs lists them)");
            return 0;
        }
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = static_cast<int>(SOUND_SAMPLE_RATE);
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = AUDIO_DEVICE_FRAMES;
    want.callback = capture_ring;
    want.userdata = sdl;
    // The audio thread reads these once the device runs (after the pause
    // below is lifted), never before.
    sdl->capture_ring = ring;
    sdl->capture_count = 0;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts from whatever the device records.
    sdl->capture_device = SDL_OpenAudioDevice(name, 1, &want, &have, 0);
    if (sdl->capture_device == 0) {
        std::snprintf(why, why_size, "%s", SDL_GetError());
        return 0;
    }
    sdl->capture_ring = ring;
    SDL_PauseAudioDevice(sdl->capture_device, 0);
    return 1;
}

static int32_t platform_capture_alive(void* user, char* why, uint32_t why_size) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    if (sdl->capture_device == 0 || SDL_GetAudioDeviceStatus(sdl->capture_device) != SDL_AUDIO_STOPPED) return 1;
    std::snprintf(why, why_size, "the device was lost");
    return 0;
}

static void platform_capture_close(void* user) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    if (sdl->capture_device != 0) SDL_CloseAudioDevice(sdl->capture_device);
    sdl->capture_device = 0;
    sdl->capture_ring = nullptr;
}

// ---- dialog ----------------------------------------------------------------

static void platform_set_title(void* user, const char* title) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    if (sdl->frame_lock == nullptr) return;
    SDL_LockMutex(sdl->frame_lock);
    std::snprintf(sdl->staged.title, sizeof sdl->staged.title, "%s", title);
    sdl->staged.title_changed = 1;
    SDL_UnlockMutex(sdl->frame_lock);
}

static int32_t platform_open_file_dialog(void*, char path[PLATFORM_PATH_SIZE], int32_t sound_filter) {
    return file_dialog_open(path, sound_filter);
}

static int32_t platform_save_file_dialog(void*, char path[PLATFORM_PATH_SIZE], const char* suggested, int32_t kind) {
    return file_dialog_save(path, suggested, kind);
}

static void platform_set_clipboard(void* user, const char* text) {
    SdlPlatform* sdl = static_cast<SdlPlatform*>(user);
    if (sdl->frame_lock == nullptr) return;
    SDL_LockMutex(sdl->frame_lock);
    std::snprintf(sdl->staged.clipboard, sizeof sdl->staged.clipboard, "%s", text);
    sdl->staged.clipboard_changed = 1;
    SDL_UnlockMutex(sdl->frame_lock);
}

// ---- process ---------------------------------------------------------------

static uint32_t platform_executable_path(void*, char* path, uint32_t size) {
    if (size == 0) return 0;
    ssize_t length = readlink("/proc/self/exe", path, size);
    if (length <= 0 || static_cast<size_t>(length) >= size) return 0;  // unreadable, or cut short
    path[length] = 0;
    return static_cast<uint32_t>(length);
}

static int32_t platform_set_working_directory(void*, const char* directory) { return chdir(directory) == 0; }

static uint32_t copy_path(const char* path, char* out, uint32_t size) {
    int n = std::snprintf(out, size, "%s", path);
    return n > 0 && static_cast<uint32_t>(n) < size ? static_cast<uint32_t>(n) : 0;
}

// The real path of a file that exists; otherwise the path joined to the
// working directory, so that the reader can say what is wrong with it.
static uint32_t platform_full_path(void*, const char* path, char* out, uint32_t size) {
    char resolved[PATH_MAX];
    if (realpath(path, resolved)) return copy_path(resolved, out, size);
    if (path[0] == '/') return copy_path(path, out, size);
    char joined[PATH_MAX];
    if (!getcwd(resolved, sizeof resolved)) return 0;
    if (std::snprintf(joined, sizeof joined, "%s/%s", resolved, path) >= static_cast<int>(sizeof joined)) return 0;
    return copy_path(joined, out, size);
}

static void platform_screen_size(void*, int32_t* width, int32_t* height) {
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

static int32_t platform_start_thread(void*, void (*body)()) {
    SDL_Thread* thread = SDL_CreateThread(run_thread, "velmora", reinterpret_cast<void*>(body));
    if (!thread) return 0;
    SDL_DetachThread(thread);
    return 1;
}

static void platform_exit(void*, int32_t code) {
    file_dialog_kill();
    std::exit(code);
}

static uint32_t platform_time_ms(void*) { return SDL_GetTicks(); }

static void platform_sleep(void*, uint32_t ms) {
    if (ms == 0) {
        sched_yield();
    } else {
        SDL_Delay(ms);
    }
}

// SDL's renderer follows the window by itself, and the pump never looks
// for a quit: those hooks keep their defaults.
const Platform PLATFORM_SDL = {
    .executable_path = platform_executable_path,
    .set_working_directory = platform_set_working_directory,
    .screen_size = platform_screen_size,
    .start_thread = platform_start_thread,
    .exit = platform_exit,
    .time_ms = platform_time_ms,
    .sleep = platform_sleep,
    .full_path = platform_full_path,
    .create_window = platform_create_window,
    .pump_message = platform_pump_message,
    .wait_message = platform_wait_message,
    .finish_drop = platform_finish_drop,
    .create_bitmap = platform_create_bitmap,
    .window_rects = platform_window_rects,
    .present = platform_present,
    .idle_waits = 1,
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
    .save_file_dialog = platform_save_file_dialog,
    .set_clipboard = platform_set_clipboard,
    .set_title = platform_set_title,
    .capture_stamps = platform_capture_stamps,
};

SdlPlatform* sdl_platform_new() {
    // Zeroed, as the backend begins; the staging copy makes it too large for a stack.
    return new SdlPlatform{};
}
