// Button frames: the application's command button. A 96 x 32 push button
// wrapped in an object that draws four L-shaped corner brackets around it;
// while the cursor is over the frame they slide in from 8 to 3 pixels
// outside its edges and fade in, and they slide back out and fade away when
// it leaves. Rests on the object tree, the push button and rectangles.
#pragma once

#include <cstdint>

#include "core/pool.h"
#include "render/surface.h"
#include "ui/ui_object.h"

constexpr int32_t BUTTON_FRAME_WIDTH = 96;  // of the frame and of its button
constexpr int32_t BUTTON_FRAME_HEIGHT = 32;
constexpr float BUTTON_FRAME_IDLE_OFFSET = 8.0f;
constexpr float BUTTON_FRAME_HOVER_OFFSET = 3.0f;
constexpr Color BUTTON_FRAME_COLOR = 0xFFC0C0C0;
constexpr int32_t BUTTON_FRAME_THICKNESS = 2;   // bars are one pixel more than this
constexpr double BUTTON_FRAME_EASE_MS = 200.0;  // each ms closes 1/200 of the remaining distance
constexpr float BUTTON_FRAME_SNAP = 1.0f;       // closer than this to the target: land on it

// The type_data of a UI_TYPE_BUTTON_FRAME object.
struct ButtonFrame {
    UiObject* button;    // the child push button, pinned to (0, 0) of the frame
    float offset;        // distance of the brackets outside the frame; starts at 0
    float idle_offset;   // where they rest while the cursor is away
    float hover_offset;  // where they rest while it is over the frame
    Color color;         // bracket colour; its alpha is rewritten every frame from offset
    int32_t thickness;
    int32_t hovered;  // 1 while the last cursor move was inside the frame
};

// A frame of 96 x 32 at (0, 0) of `parent` holding a push button labelled
// `text`; x, y, width and height are ignored (callers place the frame by
// writing its x and y). Everything comes from `pool`. Fails with null,
// releasing whatever it took and leaving `parent` as it was, when the
// record, the object, the button or the handler record cannot be allocated.
UiObject* button_frame_create(MemoryPool* pool, UiObject* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                              const char* text);

// The same, for callers with nothing to pass for the ignored geometry.
UiObject* button_frame_create(MemoryPool* pool, UiObject* parent, const char* text);

// The inner push button, for registering UI_EVENT_EXECUTE on it; null when
// `frame` is not a button frame.
UiObject* button_frame_get_button(UiObject* frame);

// The frame's on_render: pins the button, moves the offset toward its
// target by the elapsed time, derives the alpha and draws the brackets.
void button_frame_render(Surface* surface, UiObject* frame, uint32_t elapsed_ms);

// 1 when the brackets rest where the cursor puts them, so that the next
// render draws them as the last did whatever the time; also for a hidden
// frame (it is not rendered) and an object that is not a button frame.
int32_t button_frame_at_rest(UiObject* frame);
