// The platform layer: the few things the host needs from an operating
// system, a record of functions implemented per OS in its own folder
// (host/sdl/ for Linux, host/win32/ for Windows, host/web/ for a browser;
// host/fake/ is the test host). Everything above it in host/ (queue, input
// translation, render loop, audio writer, start-up) is implemented once and
// calls only these, through host_platform. A backend leaves the hooks it
// has no use for null, and host_platform_install puts the defaults named
// on each in their place, so that no caller tests for null.
//
// Which thread calls what is noted on each group: the process and window
// groups run on the main thread, presentation and the dialog on the render
// thread, and the sound group on the main thread at set-up, then only on
// the audio thread. Clock, sleep and thread start are called from any.
#pragma once

#include <cstdint>

#include "core/path.h"
#include "live/latency.h"
#include "live/ring.h"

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
// with host_platform_install before anything else of the host runs (the
// test host does so in fake_platform_reset). Every hook is handed `user`,
// the backend's state in the record its host made, as the first argument.
struct Platform {
    void* user = nullptr;  // handed to every hook (set by host_platform_install); the defaults ignore it

    // ---- process (main) --------------------------------------------------------

    // Full path of the running executable into `path` (at most `size` bytes with
    // its terminator). Returns its length, or 0 when it cannot be read or does
    // not fit.
    uint32_t (*executable_path)(void* user, char* path, uint32_t size);

    // Makes `directory` the working directory. Returns 1, or 0 when it cannot.
    int32_t (*set_working_directory)(void* user, const char* directory);

    // The primary screen's size in pixels; 0 x 0 when it cannot be read.
    void (*screen_size)(void* user, int32_t* width, int32_t* height);

    // Starts `body` on a new thread with default attributes. Returns 1, or 0 when
    // no thread could be made.
    int32_t (*start_thread)(void* user, void (*body)());

    // Ends the process at once with `code`; threads are not joined. Never
    // returns.
    void (*exit)(void* user, int32_t code);

    // Milliseconds from some fixed start; wraps.
    uint32_t (*time_ms)(void* user);

    // Sleeps `ms` milliseconds; 0 only gives up the rest of the time slice.
    void (*sleep)(void* user, uint32_t ms);

    // `path`, which is relative to the working directory at start, as a path
    // that still finds the same file after start-up has moved it, into `out`
    // (at most `size` bytes with its terminator). Returns its length, or 0
    // when it does not fit. Optional: the default copies the path as given.
    uint32_t (*full_path)(void* user, const char* path, char* out, uint32_t size) = nullptr;

    // Shows `text` under `title` to a user who may have no console to read
    // stderr in (the host has written it there already). With `wait` 1 it
    // returns once the user has read it (the program ends next); with 0 at
    // once, the note staying up beside the window. Optional: the default
    // shows nothing more.
    void (*tell_user)(void* user, const char* title, const char* text, int32_t wait) = nullptr;

    // ---- window (main) ---------------------------------------------------------

    // Creates and shows the one window titled "Velmora", resizable, with a client
    // area of window_width x window_height, and what presents into it. The
    // window's messages go to host_window_proc (host/input.h) with the message
    // numbers and parameter packing of the HOST_WM_* table. Returns 1, or 0 after
    // telling the user what failed.
    int32_t (*create_window)(void* user, int32_t window_width, int32_t window_height);

    // Takes and dispatches the next pending window message without waiting.
    // Returns 1 when there was one, 0 when there was nothing to do.
    int32_t (*pump_message)(void* user);

    // Waits up to `ms` (the pump's nap when nothing was pending), or less when
    // something comes for pump_message. Optional: the default sleeps `ms`. A
    // backend that is woken by everything its pump handles may wait longer
    // while nothing is pending.
    void (*wait_message)(void* user, uint32_t ms) = nullptr;

    // The queue-side effects of two messages the window procedure handles:
    // asking the pump to quit (which it ignores) and acknowledging a drop.
    // Optional: the defaults do nothing.
    void (*post_quit)(void* user) = nullptr;
    void (*finish_drop)(void* user, uint64_t wparam) = nullptr;

    // ---- presentation (render thread; the first bitmap also on main) -----------

    // (Re)creates the presentation bitmap at width x height pixels in `format`
    // (PLATFORM_PIXELS_*), dropping the old one. Returns 1, or 0 when the format
    // cannot be had; there is then no bitmap.
    int32_t (*create_bitmap)(void* user, int32_t width, int32_t height, int32_t format);

    // Fits the presentation target to the window's current client area.
    // Returns 1, or 0 when it failed (the old bitmap stays). Optional: the
    // default, for a target that follows the window by itself, returns 1.
    int32_t (*resize_target)(void* user) = nullptr;

    // The window's outer rectangle in screen pixels, and its client rectangle
    // (left and top 0, right and bottom the client size).
    void (*window_rects)(void* user, HostRect* window, HostRect* client);

    // Clears the client area to black, copies the width x height `pixels` (row
    // stride `width`) into the bitmap unless they are null, and draws the bitmap,
    // if there is one, stretched with linear filtering into (0, 0, draw_width,
    // draw_height). `same` 1 says that this is the picture the window shows
    // already (the same pixels, size and place as the last present that
    // returned 1): the backend may skip the copy and the drawing, but paces
    // as for any frame. Returns 1, or 0 when the frame was dropped unseen.
    int32_t (*present)(void* user, const uint32_t* pixels, int32_t width, int32_t height, int32_t draw_width,
                       int32_t draw_height, int32_t same);

    // 1: while the application is at rest and the window shows its picture
    // already, the render thread waits for the next message instead of
    // running frames (host/render.h). 0, the default: it runs frames always,
    // as the Windows host specifies.
    int32_t idle_waits = 0;

    // ---- sound (created on main, then the audio thread's) ----------------------

    // Opens the default playback device with a looping ring of
    // AUDIO_BUFFER_BYTES (host/audio_out.h) at 44100 Hz, 16-bit stereo, volume at
    // its maximum, not yet playing. Returns 1, or 0 with the reason in `why`
    // (terminated, at most `why_size` bytes) when there is no device. The
    // whole group is optional: without it (and after a 0) the host plays into
    // its silent ring (host/audio_out.h), which keeps the clock of a device.
    int32_t (*sound_create)(void* user, char* why, uint32_t why_size) = nullptr;

    // Starts the ring playing, looping, from offset 0.
    void (*sound_play)(void* user) = nullptr;

    // How far playback has got in the ring, 0 ... AUDIO_BUFFER_BYTES - 1.
    // Returns 1, or 0 when it cannot be read (`*position` untouched).
    int32_t (*sound_position)(void* user, uint32_t* position) = nullptr;

    // Gives `bytes` bytes of the ring from `offset` (within the ring, not
    // wrapping) to write. Returns 1 with the region, or 0 when it cannot.
    int32_t (*sound_lock)(void* user, uint32_t offset, uint32_t bytes, void** region, uint32_t* region_bytes) = nullptr;

    // Hands a locked region back to the player.
    void (*sound_unlock)(void* user, void* region, uint32_t region_bytes) = nullptr;

    // ---- sound input (render thread; the device's own thread fills the ring) ---

    // The name of capture device `index` (0, 1, ...) into `out` (at most `size`
    // bytes with its terminator). Returns 1, or 0 past the last one. Optional:
    // the default has none.
    int32_t (*capture_name)(void* user, int32_t index, char* out, uint32_t size) = nullptr;

    // Opens the capture device named `name` (null: the system's default) for
    // 16-bit mono at 44100 Hz (the first channel of more; another rate
    // converted by the system, or by host/capture_convert.h where the
    // system hands on its own format) and starts it, every sample it delivers going
    // to `ring` as it comes (live_ring_put, on the device's thread). Returns
    // 1, or 0 with the reason in `why` (terminated, at most `why_size` bytes):
    // no such device, busy, refused. Optional: the default has no input and
    // says so.
    int32_t (*capture_open)(void* user, const char* name, LiveRing* ring, char* why, uint32_t why_size) = nullptr;

    // 1 while the open device delivers, or 0 with the reason in `why` once it
    // has failed (unplugged, lost). Optional: the default is always 1.
    int32_t (*capture_alive)(void* user, char* why, uint32_t why_size) = nullptr;

    // Stops and closes the device; the ring gets nothing more once it returns.
    // Optional: the default does nothing.
    void (*capture_close)(void* user) = nullptr;

    // The take at `path` is complete (its file closed): a host that keeps
    // takes elsewhere than on the disk hands it over (the page offers a
    // download). Optional: the default does nothing, the file being the take.
    void (*take_kept)(void* user, const char* path) = nullptr;

    // ---- the open-file dialog (render thread) -----------------------------------

    // Shows the system's modal open-file dialog over the window; with
    // `sound_filter` 1 it offers a filter for sound files first, all files
    // still choosable, with 0 no filter at all. Returns 1 with the chosen path
    // in `path`, or 0 when the user cancelled or there is no dialog (`path`
    // then unspecified). Optional: the default has no dialog.
    int32_t (*open_file_dialog)(void* user, char path[PLATFORM_PATH_SIZE], int32_t sound_filter) = nullptr;

    // ---- the save dialog and the clipboard (render thread) ---------------------

    // Shows the system's modal save dialog over the window, offering the
    // file name `suggested` in the user's folder, with the filters of
    // `kind` (APP_SAVE_TRACK: CSV, PitchTier, JAMS; APP_SAVE_PICTURE: PNG)
    // and every file still choosable. Returns 1 with the path to write in
    // `path`, or 0 when the user cancelled or there is no dialog. Optional:
    // the default has none.
    int32_t (*save_file_dialog)(void* user, char path[PLATFORM_PATH_SIZE], const char* suggested,
                                int32_t kind) = nullptr;

    // The file at `path`, which the save dialog chose, has been written
    // whole: a host that keeps files elsewhere than on the disk hands it
    // over (the page downloads it). Optional: the default does nothing.
    void (*file_saved)(void* user, const char* path) = nullptr;

    // Puts the NUL-terminated UTF-8 `text` on the system's clipboard.
    // Optional: the default has no clipboard.
    void (*set_clipboard)(void* user, const char* text) = nullptr;

    // ---- the window's title (render thread) -------------------------------------

    // Sets the window's title to the NUL-terminated `title` (the backend may
    // apply it a little later, from the thread that owns the window).
    // Optional: the default leaves the title as it is.
    void (*set_title)(void* user, const char* title) = nullptr;

    // Stamps into `latency` (live/latency.h) the ring's count of samples
    // after each put of the input opened next, for the sound-to-screen
    // time (--latency); null: none. Optional: the default stamps nothing.
    void (*capture_stamps)(void* user, LiveLatency* latency) = nullptr;
};

// The installed backend; every call of the host goes through it.
extern Platform host_platform;

// Installs `backend` in host_platform with `user` (the backend's state) as
// the record every hook is handed, each null optional hook replaced by its
// default. The required hooks are the process, window and presentation
// ones not marked optional.
void host_platform_install(const Platform* backend, void* user);

// Installs the silent ring's sound group (host/audio_out.h) over the
// backend's, for a host whose device could not be had.
void host_platform_install_silent_sound();
