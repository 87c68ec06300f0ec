// Message boxes: the modal notice. While shown, the box covers the whole
// surface with a flat colour, opens a black band across the middle with a
// short animation and writes its text there in white; it holds the focus,
// so the rest of the tree hears nothing. It draws in surface coordinates,
// not inside its own (0 x 0) rectangle. Rests on the object tree, surface
// fills and rectangles, and the font.
//
// The clock runs from 0 (closed) to 240 ms (open):
//   0 <= a < 60    a line 10 pixels high grows sideways from the centre
//   60 <= a < 240  the band grows in height across the full width
//   a = 240        the band at full height, a bar above and below, the text
// Closing plays it backwards; the box hides itself once the clock has gone
// below 0, so `visible` tells whether the box is still up.
#pragma once

#include <cstdint>

#include "core/pool.h"
#include "render/surface.h"
#include "ui/ui_object.h"

constexpr int32_t MSGBOX_TEXT_SIZE = 256;         // 255 bytes and the terminator
constexpr int32_t MSGBOX_OPEN_MS = 240;           // clock of the fully open box
constexpr int32_t MSGBOX_LINE_MS = 60;            // the line is full width from here
constexpr uint32_t MSGBOX_MAX_ELAPSED_MS = 2000;  // longer frames are skipped by the box
constexpr int32_t MSGBOX_BAND_START_HEIGHT = 10;
constexpr int32_t MSGBOX_BAND_HEIGHT = 200;
constexpr int32_t MSGBOX_GROW_HEIGHT = 200;  // height the growing band reaches at 240 ms
constexpr int32_t MSGBOX_BAR_GAP = 10;       // between the band and each bar
constexpr int32_t MSGBOX_BAR_REACH = 30;     // from the band to each bar's far edge
constexpr Color MSGBOX_SCREEN_COLOR = 0xFF303030;
constexpr Color MSGBOX_BAND_COLOR = 0xFF000000;
constexpr Color MSGBOX_TEXT_COLOR = 0xFFFFFFFF;

// The type_data of a UI_TYPE_MSGBOX object.
struct MessageBox {
    int32_t anim_time;            // animation clock in ms, 0 ... 240
    int32_t closing;              // non-zero: the clock runs backwards
    int32_t band_start_height;    // height of the line during the first 60 ms
    int32_t band_height;          // height of the band when fully open
    char text[MSGBOX_TEXT_SIZE];  // NUL-terminated
    Color screen_color;           // stored over the whole surface while the box is drawn
};

// A hidden box at (0, 0) of `parent`, 0 x 0, with two hidden push buttons
// "OK" and "Cancel" as its children (never shown by this system). Fails
// with null, releasing whatever it took and leaving `parent` as it was, when
// the object, its record or a button cannot be allocated.
UiObject* msgbox_create(MemoryPool* pool, UiObject* parent);

// Shows `text` (cut to 255 bytes; null is empty) and takes the focus. A
// hidden box opens from the start; a box already up, even one closing,
// keeps its clock, so calling this every frame only changes the text.
void msgbox_show(UiObject* box, const char* text);

// Gives up the focus and starts the closing animation; the box stays
// visible until the clock has run out.
void msgbox_close(UiObject* box);

// The box's on_render: covers the surface, steps the clock by elapsed_ms
// and draws the band for it. A frame longer than 2000 ms is skipped whole.
void msgbox_render(Surface* surface, UiObject* box, uint32_t elapsed_ms);
