#include "ui/scrollbar.h"

#include <cstring>

#include "core/math.h"

// v pinned to [lo, hi]; lo wins should the range be inverted.
static int32_t clamp_i32(int64_t v, int32_t lo, int32_t hi) {
    if (v > hi) {
        v = hi;
    }
    if (v < lo) {
        v = lo;
    }
    return static_cast<int32_t>(v);
}

ScrollBar* scrollbar_record(UiObject* obj) {
    if (!obj || obj->type != UI_TYPE_SCROLLBAR) {
        return nullptr;
    }
    return static_cast<ScrollBar*>(obj->type_data);
}

// Too small to be used: neither drawn nor clickable.
static bool scrollbar_too_small(const UiObject* obj) {
    return !(obj->width > SCROLLBAR_MIN_SIZE && obj->height >= SCROLLBAR_MIN_SIZE);
}

// Reports the value if it is not the one last reported.
static void scrollbar_report(UiObject* obj, ScrollBar* sb) {
    if (sb->value == sb->last_value) {
        return;
    }
    sb->last_value = sb->value;
    UiEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = UI_EVENT_VALUE_CHANGED;
    ui_object_emit_event(obj, &event);
}

// Down on the thumb starts a drag; down on the track beside it pages.
static void scrollbar_on_cursor_down(UiObject* obj, UiEvent* event, void*) {
    ScrollBar* sb = scrollbar_record(obj);
    if (!sb) {
        return;
    }
    float ax = 0.0f;
    float ay = 0.0f;
    ui_object_absolute_pos(obj, &ax, &ay);
    float cx = event->cursor.x;
    float cy = event->cursor.y;
    if (!ui_object_contains(obj, cx, cy)) {
        return;
    }
    int32_t wi = math_trunc_i32(obj->width);
    int32_t hi = math_trunc_i32(obj->height);
    if (!(wi > SCROLLBAR_MIN_SIZE && hi >= SCROLLBAR_MIN_SIZE)) {
        return;
    }
    int64_t t = sb->thumb_length;
    int64_t range = static_cast<int64_t>(sb->max) - sb->min;
    bool horizontal = sb->orientation != SCROLLBAR_VERTICAL;
    int64_t track = (horizontal ? wi : hi) - t;
    if (range <= 0 || track <= 0) {
        return;  // an empty range or a thumb filling the bar has nowhere to go
    }
    int64_t axi = math_trunc_i32(ax);
    int64_t ayi = math_trunc_i32(ay);
    int64_t along = track * (static_cast<int64_t>(sb->value) - sb->min) / range;
    int64_t step = range * t / (horizontal ? wi : hi);
    double x = cx;
    double y = cy;
    bool on_thumb;
    bool after_thumb;
    if (horizontal) {
        int64_t tx = along + axi;
        on_thumb = tx <= x && x <= tx + t && ayi <= y && y <= ayi + hi;
        after_thumb = x > tx;
    } else {
        // The two leftmost columns beside the thumb count as track.
        int64_t ty = along + ayi;
        on_thumb = axi + 2 <= x && x <= axi + 2 + wi && ty <= y && y <= ty + t;
        after_thumb = y > ty;
    }
    if (on_thumb) {
        sb->drag_x = cx;
        sb->drag_y = cy;
        sb->released = 0;
        return;
    }
    int64_t value = after_thumb ? sb->value + step : sb->value - step;
    sb->value = clamp_i32(value, sb->min, sb->max);
    scrollbar_report(obj, sb);
}

// A plain move or a release anywhere ends a drag.
static void scrollbar_on_release(UiObject* obj, UiEvent*, void*) {
    ScrollBar* sb = scrollbar_record(obj);
    if (!sb) {
        return;
    }
    sb->released = 1;
}

// The thumb follows the cursor along the axis only, pinned at the ends;
// outside the bar the last position seen inside is kept, so that coming
// back continues from there. The value follows at the next render.
static void scrollbar_on_cursor_drag(UiObject* obj, UiEvent* event, void*) {
    ScrollBar* sb = scrollbar_record(obj);
    if (!sb || sb->released) {
        return;
    }
    float ax = 0.0f;
    float ay = 0.0f;
    ui_object_absolute_pos(obj, &ax, &ay);
    float t = static_cast<float>(sb->thumb_length);
    bool horizontal = sb->orientation != SCROLLBAR_VERTICAL;
    float c = horizontal ? event->cursor.x : event->cursor.y;
    float start = horizontal ? ax : ay;
    float length = horizontal ? obj->width : obj->height;
    float* offset = horizontal ? &sb->offset_x : &sb->offset_y;
    float* drag = horizontal ? &sb->drag_x : &sb->drag_y;
    if (c < start) {
        *offset = 0.0f;
    } else if (c > start + length) {
        *offset = length - t;
    } else {
        *offset += c - *drag;
        *drag = c;
        if (*offset < 0.0f) {
            *offset = 0.0f;
        }
        if (*offset >= length - t) {
            *offset = length - t;
        }
    }
}

UiObject* scrollbar_create(MemoryPool* pool, UiObject* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t orientation) {
    UiObject* obj =
        ui_widget_create(pool, parent, static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                         static_cast<float>(height), UI_TYPE_SCROLLBAR, sizeof(ScrollBar), UI_OBJECT_FIRST);
    if (!obj) return nullptr;
    auto* sb = static_cast<ScrollBar*>(obj->type_data);
    obj->on_render = scrollbar_render;
    sb->orientation = orientation;
    sb->released = 1;
    sb->min = SCROLLBAR_DEFAULT_MIN;
    sb->max = SCROLLBAR_DEFAULT_MAX;
    sb->thumb_length = SCROLLBAR_DEFAULT_THUMB_LENGTH;
    sb->color = SCROLLBAR_DEFAULT_COLOR;
    sb->background_color = SCROLLBAR_DEFAULT_BACKGROUND_COLOR;
    if (!ui_object_register_event(obj, UI_EVENT_CURSOR_DOWN, scrollbar_on_cursor_down, nullptr) ||
        !ui_object_register_event(obj, UI_EVENT_CURSOR_MOVE, scrollbar_on_release, nullptr) ||
        !ui_object_register_event(obj, UI_EVENT_CURSOR_UP, scrollbar_on_release, nullptr) ||
        !ui_object_register_event(obj, UI_EVENT_CURSOR_DRAG, scrollbar_on_cursor_drag, nullptr)) {
        ui_object_delete(obj);  // takes the record and the handlers with it
        return nullptr;
    }
    return obj;
}

void scrollbar_render(Surface* surface, UiObject* obj, uint32_t) {
    ScrollBar* sb = scrollbar_record(obj);
    if (!sb || scrollbar_too_small(obj)) {
        return;
    }
    if (sb->value > sb->max) {
        sb->value = sb->max;
    }
    if (sb->value < sb->min) {
        sb->value = sb->min;
    }
    float ax = 0.0f;
    float ay = 0.0f;
    ui_object_absolute_pos(obj, &ax, &ay);
    float w = obj->width;
    float h = obj->height;
    int32_t x0 = math_trunc_i32(ax);
    int32_t y0 = math_trunc_i32(ay);
    // The far corner in 64 bits, saturated: a huge bar must not wrap around.
    int32_t x1 = math_trunc_i32(static_cast<double>(int64_t{x0} + math_trunc_i32(w) - 1));
    int32_t y1 = math_trunc_i32(static_cast<double>(int64_t{y0} + math_trunc_i32(h) - 1));
    surface_fill_rect(surface, x0, y0, x1, y1, sb->background_color);

    bool horizontal = sb->orientation != SCROLLBAR_VERTICAL;
    float t = static_cast<float>(sb->thumb_length);
    float track = (horizontal ? w : h) - t;
    int64_t range = static_cast<int64_t>(sb->max) - sb->min;
    float* offset = horizontal ? &sb->offset_x : &sb->offset_y;
    if (sb->released) {
        ui_object_release_focus(obj);
        // An empty range keeps the thumb at the start.
        *offset = range > 0 ? track * static_cast<float>(static_cast<int64_t>(sb->value) - sb->min) /
                                  static_cast<float>(range)
                            : 0.0f;
    } else {
        // Holding the focus makes the bar the last stop of every event, so
        // the cursor keeps coming to it for the rest of the drag.
        if (!obj->on_focus_path) {
            ui_object_grab_focus(obj);
        }
        if (range > 0 && track > 0.0f) {
            float v = static_cast<float>(range) * *offset / track + static_cast<float>(sb->min);
            sb->value = clamp_i32(math_trunc_i32(v), sb->min, sb->max);
            scrollbar_report(obj, sb);
        }
    }

    draw_rect(surface, x0, y0, x1, y1, sb->color);
    float o = *offset;
    float in0 = static_cast<float>(SCROLLBAR_THUMB_INSET_START);
    float in1 = static_cast<float>(SCROLLBAR_THUMB_INSET_END);
    if (horizontal) {
        draw_filled_rect(surface, math_trunc_i32(ax + o + in0), math_trunc_i32(ay + in0),
                         math_trunc_i32(ax + o + t - in1), math_trunc_i32(ay + h - in1), sb->color);
    } else {
        draw_filled_rect(surface, math_trunc_i32(ax + in0), math_trunc_i32(ay + o + in0), math_trunc_i32(ax + w - in1),
                         math_trunc_i32(ay + o + t - in1), sb->color);
    }
}
