// Test support shared by the widget and application tests: cursor events
// posted the way the host's translation posts them.
#pragma once

#include <cstdint>

#include "ui/ui_object.h"

// A cursor event of `type` at (x, y), every other field zero.
inline UiEvent cursor_event(int32_t type, float x, float y) {
    UiEvent event = {};
    event.type = type;
    event.cursor.x = x;
    event.cursor.y = y;
    return event;
}

// Posts cursor_event(type, x, y) into the tree under `root`.
inline void post_cursor(UiObject* root, int32_t type, float x, float y) {
    UiEvent event = cursor_event(type, x, y);
    ui_object_post_event(root, &event);
}
