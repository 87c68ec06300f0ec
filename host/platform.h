// The platform layer: the few things the host needs from an operating
// system, a record of functions implemented per OS in its own folder
// (host/sdl/, host/win32/). Everything above it in host/ (queue, input
// translation, render loop, audio writer, start-up) is implemented once and
// calls only these, through host_platform.
//
// Which thread calls what is noted on each group: the process and window
// groups run on the main thread, presentation and the dialog on the render
// thread, and the sound group on the main thread at set-up, then only on
// the audio thread. Clock, sleep and thread start are called from any.
#pragma once

#include <cstdint>

#include "core/path.h"

constexpr uint32_t PLATFORM_PATH_SIZE = PATH_CAPACITY;  // executable path and dialog answer, terminator included

// Byte orders a presentation bitmap can be created in.
constexpr int32_t PLATFORM_PIXELS_RGBA = 0;  // red, green, blue, alpha: the surface's own order
constexpr int32_t PLATFORM_PIXELS_BGRA = 1;  // blue, green, red, alpha: needs the red-blue swap

// A rectangle in pixels; right and bottom are exclusive.
struct HostRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// The backend's functions, one record that each backend fills and installs
// in host_platform before host_main (the test host does so in
// fake_platform_reset).
struct Platform {
    // ---- process (main) --------------------------------------------------------

    // Full path of the running executable into `path` (at most `size` bytes with
    // its terminator). Returns its length, or 0 when it cannot be read or does
    // not fit.
    uint32_t (*executable_path)(char* path, uint32_t size);

    // Makes `directory` the working directory. Returns 1, or 0 when it cannot.
    int32_t (*set_working_directory)(const char* directory);

    // The primary screen's size in pixels; 0 x 0 when it cannot be read.
    void (*screen_size)(int32_t* width, int32_t* height);

    // Starts `body` on a new thread with default attributes. Returns 1, or 0 when
    // no thread could be made.
    int32_t (*start_thread)(void (*body)());

    // Ends the process at once with `code`; threads are not joined. Never
    // returns.
    void (*exit)(int32_t code);

    // Milliseconds from some fixed start; wraps.
    uint32_t (*time_ms)();

    // Sleeps `ms` milliseconds; 0 only gives up the rest of the time slice.
    void (*sleep)(uint32_t ms);

    // ---- window (main) ---------------------------------------------------------

    // Creates and shows the one window titled "Velmora", resizable, with a client
    // area of window_width x window_height, and what presents into it. The
    // window's messages go to host_window_proc (host/input.h) with the message
    // numbers and parameter packing of the HOST_WM_* table. Returns 1, or 0 after
    // telling the user what failed.
    int32_t (*create_window)(int32_t window_width, int32_t window_height);

    // Takes and dispatches the next pending window message without waiting.
    // Returns 1 when there was one, 0 when there was nothing to do.
    int32_t (*pump_message)();

    // The queue-side effects of two messages the window procedure handles:
    // asking the pump to quit (which it ignores) and acknowledging a drop.
    void (*post_quit)();
    void (*finish_drop)(uint64_t wparam);

    // ---- presentation (render thread; the first bitmap also on main) -----------

    // (Re)creates the presentation bitmap at width x height pixels in `format`
    // (PLATFORM_PIXELS_*), dropping the old one. Returns 1, or 0 when the format
    // cannot be had; there is then no bitmap.
    int32_t (*create_bitmap)(int32_t width, int32_t height, int32_t format);

    // Fits the presentation target to the window's current client area.
    // Returns 1, or 0 when it failed (the old bitmap stays).
    int32_t (*resize_target)();

    // The window's outer rectangle in screen pixels, and its client rectangle
    // (left and top 0, right and bottom the client size).
    void (*window_rects)(HostRect* window, HostRect* client);

    // Clears the client area to black, copies the width x height `pixels` (row
    // stride `width`) into the bitmap unless they are null, and draws the bitmap,
    // if there is one, stretched with linear filtering into (0, 0, draw_width,
    // draw_height).
    void (*present)(const uint32_t* pixels, int32_t width, int32_t height, int32_t draw_width, int32_t draw_height);

    // ---- sound (created on main, then the audio thread's) ----------------------

    // Opens the default playback device with a looping ring of
    // AUDIO_BUFFER_BYTES (host/audio_out.h) at 44100 Hz, 16-bit stereo, volume at
    // its maximum, not yet playing. Returns 1, or 0 when there is no device.
    int32_t (*sound_create)();

    // Starts the ring playing, looping, from offset 0.
    void (*sound_play)();

    // How far playback has got in the ring, 0 ... AUDIO_BUFFER_BYTES - 1.
    // Returns 1, or 0 when it cannot be read (`*position` untouched).
    int32_t (*sound_position)(uint32_t* position);

    // Gives `bytes` bytes of the ring from `offset` (within the ring, not
    // wrapping) to write. Returns 1 with the region, or 0 when it cannot.
    int32_t (*sound_lock)(uint32_t offset, uint32_t bytes, void** region, uint32_t* region_bytes);

    // Hands a locked region back to the player.
    void (*sound_unlock)(void* region, uint32_t region_bytes);

    // ---- the open-file dialog (render thread) -----------------------------------

    // Shows the system's modal open-file dialog over the window. Returns 1 with
    // the chosen path in `path`, or 0 when the user cancelled or there is no
    // dialog (`path` then unspecified).
    int32_t (*open_file_dialog)(char path[PLATFORM_PATH_SIZE]);
};

extern Platform host_platform;

// The record of a backend that names its functions platform_<member>, in
// the members' order: `const Platform PLATFORM_X = PLATFORM_FUNCTIONS;`.
#define PLATFORM_FUNCTIONS                                                                                     \
    {                                                                                                          \
        platform_executable_path, platform_set_working_directory, platform_screen_size, platform_start_thread, \
            platform_exit, platform_time_ms, platform_sleep, platform_create_window, platform_pump_message,    \
            platform_post_quit, platform_finish_drop, platform_create_bitmap, platform_resize_target,          \
            platform_window_rects, platform_present, platform_sound_create, platform_sound_play,               \
            platform_sound_position, platform_sound_lock, platform_sound_unlock, platform_open_file_dialog,    \
    }
