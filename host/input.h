// Window messages in, UiEvents out. The window procedure's table (which
// messages are queued, which end the process) and the render thread's
// translation of a queued message into the application's events: cursor
// positions scaled from window to surface pixels, the same-pixel click
// rule, and the wheel position from the window's rectangles.
//
// Message numbers and parameter packing are those of the Win32 window
// messages, which every backend produces: for cursor messages the low 16
// bits of lparam are x and the next 16 bits y, both as unsigned numbers.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/platform.h"
#include "host/queue.h"
#include "ui/ui_object.h"

// Window messages the host handles.
constexpr uint32_t HOST_WM_DESTROY = 2;
constexpr uint32_t HOST_WM_SIZE = 5;  // lparam: client width, height
constexpr uint32_t HOST_WM_SETFOCUS = 7;
constexpr uint32_t HOST_WM_KILLFOCUS = 8;
constexpr uint32_t HOST_WM_CLOSE = 16;
constexpr uint32_t HOST_WM_KEYDOWN = 256;    // wparam: virtual-key code, and HOST_KEY_* modifiers above it
constexpr uint32_t HOST_WM_CHAR = 258;       // wparam: the typed character
constexpr uint32_t HOST_WM_MOUSEMOVE = 512;  // wparam: HOST_MK_* buttons held
constexpr uint32_t HOST_WM_LBUTTONDOWN = 513;
constexpr uint32_t HOST_WM_LBUTTONUP = 514;
constexpr uint32_t HOST_WM_RBUTTONDOWN = 516;
constexpr uint32_t HOST_WM_RBUTTONUP = 517;
constexpr uint32_t HOST_WM_MBUTTONDOWN = 519;
constexpr uint32_t HOST_WM_MBUTTONUP = 520;
constexpr uint32_t HOST_WM_MOUSEWHEEL = 522;  // wparam high 16 bits: signed delta, low: HOST_MK_*; lparam: screen x, y
constexpr uint32_t HOST_WM_DROPFILES = 563;   // wparam: the drop, for platform_finish_drop

constexpr uint64_t HOST_MK_LBUTTON = 0x01;  // wparam bits of the cursor messages
constexpr uint64_t HOST_MK_RBUTTON = 0x02;
constexpr uint64_t HOST_MK_MBUTTON = 0x10;
constexpr uint64_t HOST_MK_SHIFT = 0x04;  // held with the wheel (Windows puts them in the wheel's wparam)
constexpr uint64_t HOST_MK_CONTROL = 0x08;
// The modifier keys held with a key, which every backend adds above the
// key's code in WM_KEYDOWN's wparam (Windows itself reports them apart).
constexpr uint64_t HOST_KEY_SHIFT = 1ull << 32;
constexpr uint64_t HOST_KEY_CONTROL = 1ull << 33;
constexpr uint64_t HOST_KEY_CODE_MASK = 0xFFFF;
constexpr int32_t HOST_WHEEL_DELTA = 120;  // one notch of the wheel

constexpr int32_t HOST_MAX_EVENTS = 2;  // most UiEvents one message turns into

// The translation's memory between messages; host_input_reset starts it.
struct HostInput {
    int32_t click_x;  // window pixel of the last left press, or -1, -1 when none
    int32_t click_y;
    char text[2];  // the text of the last UI_EVENT_STRING, valid until the next one
};

// What a translation needs to know of the window, read once per pass (the
// rectangles only when a wheel message needs them).
struct HostView {
    float sx;         // surface_width / window_width
    float sy;         // surface_height / window_height
    HostRect window;  // outer rectangle, screen pixels
    HostRect client;  // client rectangle: 0, 0, width, height
};

// What the window procedure (main thread) learns from the render thread
// besides the queue.
struct HostGate {
    // 1 while the render thread waits in the open-file dialog (host/files.h):
    // the window then takes no input, as a window owning a modal dialog does not.
    std::atomic<int32_t> dialog_open;
};

extern HostGate host_gate;

// The window procedure's table, shared by every backend. Queues the input
// messages and returns 1 with *result 1; WM_DESTROY posts a quit (result 0);
// WM_CLOSE posts a quit and ends the process; WM_DROPFILES finishes the
// drop and is queued. Returns 0 for any other message, which belongs to the
// platform's default procedure, and for keyboard and cursor messages while
// the dialog is open, which are not queued. A full queue drops the message
// silently.
int32_t host_window_proc(uint32_t message, uint64_t wparam, int64_t lparam, int64_t* result);

// No press remembered.
void host_input_reset(HostInput* input);

// Turns one queued message into 0 ... HOST_MAX_EVENTS events in `out`, in
// delivery order, and returns how many. Payload bytes not named are zero.
// WM_SIZE with a zero width or height (a minimised window), focus changes,
// drops and unknown messages give none.
int32_t host_translate(HostInput* input, const HostEvent* message, const HostView* view, UiEvent out[HOST_MAX_EVENTS]);
