// Push buttons: a rectangle with a centred label, drawn normal, hovered or
// pressed. A press and a release both inside raise UI_EVENT_EXECUTE on the
// button's own handlers; entering and leaving raise UI_EVENT_CURSOR_IN and
// UI_EVENT_CURSOR_OUT. Rests on the object tree, rectangles and the font.
//
// What the cursor does (inside: ax <= x <= ax + width and likewise for y,
// both edges included, with (ax, ay) the absolute position):
//   normal          move/drag inside   -> hover    emits CURSOR_IN
//   hover           move/drag inside   -> hover
//   pressed         move/drag inside   -> pressed
//   hover, pressed  move/drag outside  -> normal   emits CURSOR_OUT
//   any             down inside        -> pressed
//   hover, pressed  down outside       -> normal   emits CURSOR_OUT
//   pressed         up inside          -> hover    emits EXECUTE
//   anything else: no change. Drawing a disabled button resets it to normal.
#pragma once

#include <cstdint>

#include "core/pool.h"
#include "render/surface.h"
#include "ui/ui_object.h"

// PushButton.state
constexpr int32_t PUSH_BUTTON_HOVER = 0;
constexpr int32_t PUSH_BUTTON_PRESSED = 1;
constexpr int32_t PUSH_BUTTON_NORMAL = 2;

constexpr Color PUSH_BUTTON_TEXT_COLOR = 0xFFC0C0C0;
constexpr Color PUSH_BUTTON_BORDER_COLOR = 0xFFC0C0C0;
constexpr Color PUSH_BUTTON_BACKGROUND_COLOR = 0xFF303030;
constexpr Color PUSH_BUTTON_HOVER_COLOR = 0xFF202020;
constexpr Color PUSH_BUTTON_PRESSED_COLOR = 0xFF404040;

// The type_data of a UI_TYPE_PUSH_BUTTON object. Callers may restyle it.
struct PushButton {
    int32_t show_border;  // non-zero: a one-pixel outline in border_color
    Color text_color;
    Color border_color;
    Color background_color;  // the normal fill, and the first fill in every state
    Color hover_color;       // fill while the cursor is over the button
    Color pressed_color;     // fill while the button is held
    char* text;              // the label, owned, from the object's pool
    int32_t state;           // PUSH_BUTTON_*
};

// A button of width x height at (0, 0) of `parent` (x and y are ignored; the
// caller places it by writing its x and y), labelled with a copy of `text`
// (null is an empty label). Everything comes from `pool`. Fails with null,
// releasing whatever it took and leaving `parent` as it was, when the
// record, the object, the label or a handler record cannot be allocated.
UiObject* push_button_create(MemoryPool* pool, UiObject* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                             const char* text);

// The button's on_free: gives the label back to the pool.
void push_button_free(UiObject* obj);

// The button's on_render: fill, fill again in the state's colour, outline,
// label centred on the rectangle. The elapsed time is not used.
void push_button_render(Surface* surface, UiObject* obj, uint32_t elapsed_ms);
