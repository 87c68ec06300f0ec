// Scroll bars: an integer value in [min, max] picked by dragging a
// fixed-length thumb along a horizontal or vertical track, or by clicking
// the track beside the thumb to move one page (range x thumb / length).
// A change made by the user emits UI_EVENT_VALUE_CHANGED on the bar's own
// handlers, which read the new value from the record; writing `value`
// directly emits nothing and moves the thumb at the next render. Rests on
// the object tree and on surface rectangles.
//
// What the events do:
//   idle      down on the thumb         -> dragging (no value change yet)
//   idle      down on the track         -> idle, value +- one page, clamped
//   dragging  drag                      -> dragging, thumb follows the cursor
//                                          along the axis, pinned at the ends
//   any       plain move, or up anywhere -> idle
// Each render while dragging holds the focus (so the cursor keeps coming to
// the bar) and turns the thumb offset into the value; while idle it gives
// the focus up and turns the value into the offset.
//
// The bar needs min < max and thumb_length < its length along the axis;
// without them (an empty range, a thumb filling the track) the thumb stays
// at the start and nothing moves or is reported.
#pragma once

#include <cstdint>

#include "core/pool.h"
#include "render/surface.h"
#include "ui/ui_object.h"

constexpr int32_t SCROLLBAR_HORIZONTAL = 0;
constexpr int32_t SCROLLBAR_VERTICAL = 1;

constexpr int32_t SCROLLBAR_DEFAULT_MIN = 0;
constexpr int32_t SCROLLBAR_DEFAULT_MAX = 100;
constexpr int32_t SCROLLBAR_DEFAULT_THUMB_LENGTH = 16;
constexpr Color SCROLLBAR_DEFAULT_COLOR = 0xFFC0C0C0;             // outline and thumb
constexpr Color SCROLLBAR_DEFAULT_BACKGROUND_COLOR = 0xFF303030;  // track

// Narrower than this along x (w <= 10) or shorter than it (h < 10), a bar
// neither draws nor reacts to clicks.
constexpr int32_t SCROLLBAR_MIN_SIZE = 10;
// The thumb is drawn inset from its rectangle by these at start and end.
constexpr int32_t SCROLLBAR_THUMB_INSET_START = 2;
constexpr int32_t SCROLLBAR_THUMB_INSET_END = 3;

// The type_data of a UI_TYPE_SCROLLBAR object. The application writes min,
// max and value directly.
struct ScrollBar {
    int32_t orientation;  // SCROLLBAR_HORIZONTAL or SCROLLBAR_VERTICAL
    int32_t released;     // 1: no drag in progress; 0: the thumb is being dragged
    float drag_x;         // cursor at the last drag step
    float drag_y;
    float offset_x;  // thumb position of a horizontal bar, from its left edge
    float offset_y;  // thumb position of a vertical bar, from its top edge
    int32_t min;
    int32_t max;
    int32_t last_value;  // the value most recently reported
    int32_t value;
    int32_t thumb_length;    // along the track, pixels
    Color color;             // outline and thumb
    Color background_color;  // track
};

// A bar of width x height at (x, y) of `parent`, range 0..100, value 0.
// Everything comes from `pool`. Fails with null, releasing whatever it took
// and leaving `parent` as it was, when the object, the record or a handler
// record cannot be allocated.
UiObject* scrollbar_create(MemoryPool* pool, UiObject* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t orientation);

// The bar's record, or null for an object that is not a scroll bar.
ScrollBar* scrollbar_record(UiObject* obj);

// The bar's on_render: clamps the value, holds or gives up the focus as
// above, fills the track, outlines the bar and draws the thumb. The
// elapsed time is not used.
void scrollbar_render(Surface* surface, UiObject* obj, uint32_t elapsed_ms);
