// The page's DOM events as the window messages of host/input.h, with the
// same numbers and packing as on the desktops, and the page's URL options;
// pure, so that they are tested natively.
//
//   page resize             WM_SIZE with the page's client size
//   mousemove               WM_MOUSEMOVE, wparam the HOST_MK_* buttons held
//   mousedown / mouseup     WM_[LRM]BUTTONDOWN / UP (DOM button 0, 2, 1)
//   wheel                   WM_MOUSEWHEEL: 120 per notch in wparam's high
//                           16 bits, positive away from the user, HOST_MK_*
//                           in its low ones (a touchpad's pinch is a wheel
//                           with Ctrl held, as browsers report it)
//   keydown                 WM_KEYDOWN with the virtual-key code of the
//                           physical key (KeyboardEvent.code) and the
//                           HOST_KEY_* modifiers held
//
// The canvas covers the page from its top-left corner, so page (client)
// coordinates are canvas coordinates and also the "screen" coordinates of
// the wheel.
#pragma once

#include <cstdint>

#include "app/app.h"
#include "host/listen.h"
#include "host/queue.h"
#include "host/start.h"

constexpr int32_t WEB_POINTER_MOVE = 0;
constexpr int32_t WEB_POINTER_DOWN = 1;
constexpr int32_t WEB_POINTER_UP = 2;
constexpr int32_t WEB_POINTER_WHEEL = 3;

constexpr int32_t WEB_WHEEL_PIXELS = 100;       // a notch in DOM_DELTA_PIXEL mode, as browsers report one
constexpr int32_t WEB_WHEEL_LINES = 3;          // a notch in DOM_DELTA_LINE mode
constexpr int32_t WEB_WHEEL_MAX_NOTCHES = 273;  // the most that fit the 16-bit delta

// One mouse or wheel event as the DOM gives it.
struct WebPointer {
    int32_t kind;  // WEB_POINTER_*
    int32_t x;     // clientX, clientY
    int32_t y;
    int32_t button;      // MouseEvent.button: 0 left, 1 middle, 2 right
    int32_t buttons;     // MouseEvent.buttons: 1 left, 2 right, 4 middle
    double delta_y;      // WheelEvent.deltaY, positive towards the user
    double delta_x;      // WheelEvent.deltaX: where browsers put a wheel turned with Shift
    int32_t delta_mode;  // WheelEvent.deltaMode: 0 pixels, 1 lines, 2 pages
    int32_t shift;       // shiftKey
    int32_t ctrl;        // ctrlKey
};

// The message of one pointer event into *out. Returns 1, or 0 when it has
// none (a button beyond the third, a wheel turned by less than a notch's
// sign, anything unknown).
int32_t web_input_message(const WebPointer* pointer, HostEvent* out);

// The key-down message of a KeyboardEvent: its `code` (the physical key,
// "KeyO", "ArrowLeft", "Equal" ...) as a virtual-key code, with the Shift
// and Ctrl flags. Returns 1, or 0 for a key without a code.
int32_t web_key_message(const char* code, int32_t shift, int32_t ctrl, HostEvent* out);

// The resize message for a client area of width x height.
HostEvent web_input_size(int32_t width, int32_t height);

// Signed notches of a wheel event, positive away from the user, at least one
// for any movement and at most WEB_WHEEL_MAX_NOTCHES either way; 0 for none
// or a delta that is not a number.
int32_t web_wheel_notches(double delta_y, int32_t delta_mode);

// The viewer's options from the page's query string: every key of the
// settings file with one of its words or its number ("?axis=semitone&labels=both",
// "?tuning=442", with or without the '?', parameters separated by '&').
// Unknown parameters and values leave `options` as they were.
void web_parse_options(const char* query, AppOptions* options);

// Where the page keeps its takes (the page's own file system, in memory:
// each take leaves it as a download) and the live track that `live-track=1`
// asks for.
constexpr char WEB_TAKES_FOLDER[] = "/takes";
constexpr char WEB_LIVE_TRACK[] = "/takes/live-track.csv";

// The listening words of the page's address into `ask`, as the desktop's
// --listen, --input and --live-track: "listen=1" (or "on"; "0" or "off"
// turns it off), "input=NAME" (percent-encoded, '+' a space; a name longer
// than the field is ignored) and "live-track=1", which writes the live
// track to WEB_LIVE_TRACK. The takes' folder is always WEB_TAKES_FOLDER.
// Other parameters and values leave `ask` as it was.
void web_parse_listen(const char* query, HostListenAsk* ask);

// The page's start-up words from its address, over what *start holds: the
// viewer's options (web_parse_options), the listening words
// (web_parse_listen), and the desktops' rule that listening from the start
// opens the studio whatever `ui` says (host_listen_ui).
void web_parse_start(const char* query, HostStart* start);
