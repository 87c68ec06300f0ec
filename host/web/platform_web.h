// The browser backend of the platform layer, over emscripten/html5.h and
// the page's script (library_velmora.js): a canvas for the window, a 2D
// context for presentation, an AudioWorklet for the sound ring and an
// <input type=file> for the dialog.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/audio_out.h"
#include "host/listen.h"
#include "host/platform.h"
#include "host/web/web_ring.h"

// What the page's script and the host's threads share, at fixed offsets
// that library_velmora.js reads (checked below). The page writes the client
// size, the dialog's answer, the play position and the take to open; the
// host the rest.
struct WebShared {
    std::atomic<int32_t> frame_state;  // 0 free, 1 a frame waits, 2 the page is taking it
    int32_t frame_width;               // the waiting frame: pixels at frame_pixels
    int32_t frame_height;
    int32_t draw_width;  // stretched into (0, 0, draw_width, draw_height)
    int32_t draw_height;
    uint32_t frame_pixels;              // address, or 0: only clear
    std::atomic<int32_t> client_width;  // the page's client area
    std::atomic<int32_t> client_height;
    std::atomic<int32_t> dialog_state;  // 0 closed, 1 waiting, 2 answered, 3 cancelled
    std::atomic<uint32_t> play_pos;     // bytes of the ring the worklet has read, 0 ... ring size - 1
    std::atomic<int32_t> playing;       // 1 once the ring plays
    uint32_t ring;                      // address of the sound ring
    int32_t ring_bytes;
    int32_t has_sound;                     // 1 when the page has an AudioWorklet
    std::atomic<uint32_t> passes;          // frames presented, for the page's figures
    std::atomic<uint32_t> work_us;         // microseconds the render thread spent between presents, summed (wraps)
    int32_t frame_same;                    // 1: the page shows this frame already, nothing to draw
    char dialog_path[PLATFORM_PATH_SIZE];  // the answer, terminated
    // Listening: the capture ring the page's capture worklet writes (a
    // LiveRing's address), its state, and the page's reason once it failed.
    uint32_t capture_ring;
    std::atomic<int32_t> capture_state;  // WEB_CAPTURE_*
    char capture_why[HOST_LISTEN_WHY_SIZE];
    // A take a closed page left, which this load opens as its start file
    // (the page's "Open" on the take), terminated; the page's, before the
    // host starts.
    char open_path[PLATFORM_PATH_SIZE];
};

constexpr int32_t WEB_FRAME_FREE = 0;
constexpr int32_t WEB_FRAME_WAITING = 1;
constexpr int32_t WEB_FRAME_TAKING = 2;
constexpr int32_t WEB_DIALOG_CLOSED = 0;
constexpr int32_t WEB_DIALOG_WAITING = 1;
constexpr int32_t WEB_DIALOG_ANSWERED = 2;
constexpr int32_t WEB_DIALOG_CANCELLED = 3;
constexpr int32_t WEB_CAPTURE_CLOSED = 0;   // the worklet puts nothing
constexpr int32_t WEB_CAPTURE_ASKED = 1;    // open, waiting for the click that starts the microphone
constexpr int32_t WEB_CAPTURE_RUNNING = 2;  // the worklet puts every sample into the ring
constexpr int32_t WEB_CAPTURE_FAILED = 3;   // refused, missing or lost: capture_why says why

// The messages the page's "End take" and its "Listen" for a further take
// post to the pump, past the window messages' range.
constexpr uint32_t WEB_MESSAGE_END_TAKE = 0x8001;
constexpr uint32_t WEB_MESSAGE_START_TAKE = 0x8002;

// The backend's whole state, in the record its host makes; it lasts as long
// as the page (the host's threads use it after main has returned).
struct WebPlatform {
    WebShared shared;                  // what the page's script and the host's threads share
    WebRing events;                    // DOM events, written by the browser's thread
    uint8_t ring[AUDIO_BUFFER_BYTES];  // the sound ring the worklet plays
    int32_t bitmap_width;              // the render thread's: the size the bitmap was made at
    int32_t bitmap_height;
    double presented_at;  // the render thread's: clock when the last present came back
};

// The backend's hooks, installed with the WebPlatform main makes.
extern const Platform PLATFORM_WEB;

// The sound ring's address and size into web.shared, for the page's script
// to hand to its worklet; before the host starts.
void web_platform_prepare(WebPlatform* web);
