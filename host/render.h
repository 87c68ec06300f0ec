// The window side of the host, above the platform: creating the window and
// its presentation bitmap, and the render thread, which on every pass
// drains the message queue into the application, runs its frame and
// presents the screen surface stretched over the client area. A frame
// that is the picture already shown is presented as such, so that a
// backend can skip its copy and drawing (an idle window costs one
// comparison per frame).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "host/files.h"
#include "host/input.h"

constexpr uint32_t HOST_SHOWN_PIXELS = 2097152;  // more than the largest screen the arena holds
constexpr uint32_t HOST_REST_MS = 1000;          // the longest wait for a message while at rest

// The render thread's state; one static instance, host_render.
struct HostRender {
    int32_t swap_red_blue;  // 1 when the bitmap is blue-green-red-alpha
    int32_t has_bitmap;     // 0 when no bitmap could be made: nothing to copy into
    int32_t bitmap_width;   // size the bitmap was made at
    int32_t bitmap_height;
    int32_t draw_width;   // the rectangle the bitmap is drawn into: the window
    int32_t draw_height;  // size at start, then the client size of the last resize
    uint32_t last_ms;     // clock at the previous pass
    HostInput input;      // click memory and the typed-character text
    HostFiles files;      // the dialog's start file
    // The picture the window shows: the last frame a present took.
    int32_t shown_valid;  // 0: nothing to compare with
    int32_t shown_width;
    int32_t shown_height;
    int32_t shown_draw_width;
    int32_t shown_draw_height;
    int32_t shown_again;                // 1 when the last present was of that picture unchanged
    uint32_t shown[HOST_SHOWN_PIXELS];  // its pixels, as handed to the platform
};

extern HostRender host_render;

// The render thread's end, asked for by the main thread before the process
// ends: the thread must not be in a wait on the queue, or in a pass, while
// the process's statics are torn down.
struct HostRenderEnd {
    std::atomic<int32_t> running;   // 1 once the render thread has begun
    std::atomic<int32_t> stopping;  // 1: the thread ends after its pass
    std::mutex lock;
    std::condition_variable ended;
    int32_t done;  // 1 once the thread has left its last pass (under `lock`)
};

extern HostRenderEnd host_render_end;

// Creates the window with a client area of window_width x window_height and
// a bitmap of surface_width x surface_height. Returns 1, or 0 when the
// window cannot be made (the platform has told the user) or no bitmap
// format works.
int32_t host_create_window(int32_t surface_width, int32_t surface_height, int32_t window_width, int32_t window_height);

// (Re)creates the bitmap, in the surface's byte order if the platform has it,
// else in blue-green-red-alpha with the swap. Returns 1, or 0 (no bitmap).
int32_t host_create_bitmap(int32_t width, int32_t height);

// Exchanges the red and blue bytes of `count` pixels in place.
void host_swap_red_blue(uint32_t* pixels, int32_t count);

// The render thread: host_render_start, then passes until
// host_render_finish asks it to end.
void host_render_thread();

// Ends the render thread and waits until it has left its last pass (at
// most a pass and its present's wait for the main thread): woken from a
// rest at once. Nothing when the thread never began.
void host_render_finish();

// The render thread's beginning: no press remembered, the clock started,
// one pass (which takes the window's first size), then the start file
// opened if one was given (host/files.h).
void host_render_start();

// One pass: queue drained into app_on_event (each resize followed by the
// bitmap's re-creation), app_tick with the time since the last pass, then
// the present. Where the platform has idle_waits, a pass that showed the
// picture unchanged while the application is at rest (app_at_rest) then
// waits for the next message (at most HOST_REST_MS); the time it waited is
// no frame's, and the next pass does not count it.
void host_render_pass();

// 1 when the render thread may wait for the next message after this pass:
// the platform has idle_waits, the last present showed the picture
// unchanged and the application is at rest.
int32_t host_render_may_rest();

// Draws the runtime's screen surface over the client area, telling the
// platform whether it is the picture shown already.
void host_present();
