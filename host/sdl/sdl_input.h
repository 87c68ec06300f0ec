// SDL's events as the window messages of host/input.h, with the same
// numbers and the same wparam and lparam packing, so that everything above
// the platform sees one kind of window on every system.
//
//   window size change      WM_SIZE (0 x 0 with wparam 1 when minimised,
//                           the client size again when restored)
//   focus gained / lost     WM_SETFOCUS / WM_KILLFOCUS
//   close button, SDL_QUIT  WM_CLOSE
//   key press (and repeat)  WM_KEYDOWN with the virtual-key code and the
//                           HOST_KEY_* modifiers held; Enter,
//                           Backspace, Tab and Escape also WM_CHAR, as the
//                           key's character
//   typed text              WM_CHAR per UTF-16 unit
//   mouse motion            WM_MOUSEMOVE, wparam the HOST_MK_* buttons held
//   left, right, middle     WM_[LRM]BUTTONDOWN / UP
//   wheel                   WM_MOUSEWHEEL: 120 per notch in wparam's high
//                           16 bits, HOST_MK_* held in its low ones, the
//                           cursor in screen pixels in lparam
//   dropped file            WM_DROPFILES, wparam the SDL-owned file name
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

#include "host/queue.h"

constexpr int32_t SDL_INPUT_MAX_MESSAGES = 32;  // one text event of up to 31 characters

// What the translation needs beyond the event, read on the main thread.
struct SdlWindowState {
    int32_t x;  // client area's top-left corner in screen pixels
    int32_t y;
    int32_t width;  // client size
    int32_t height;
};

// The Windows virtual-key code of an SDL key: letters and digits as their
// upper-case ASCII, Enter 13 and so on; 0 for a key without one.
uint32_t sdl_input_virtual_key(SDL_Keycode key);

// The window messages of one SDL event into `out` (its `message` 0 marks
// none), in the order the window procedure gets them. Returns how many.
int32_t sdl_input_messages(const SDL_Event* event, const SdlWindowState* window, HostEvent out[SDL_INPUT_MAX_MESSAGES]);
