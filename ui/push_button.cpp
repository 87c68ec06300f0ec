#include "ui/push_button.h"

#include <cstring>

#include "core/math.h"

#include "render/font.h"

static PushButton* button_data(UiObject* obj) {
    if (!obj || obj->type != UI_TYPE_PUSH_BUTTON) {
        return nullptr;
    }
    return static_cast<PushButton*>(obj->type_data);
}

static bool cursor_inside(const UiObject* obj, const UiEvent* event) {
    return ui_object_contains(obj, event->cursor.x, event->cursor.y);
}

// CURSOR_IN and CURSOR_OUT carry nothing but their type.
static void emit_bare(UiObject* obj, int32_t type) {
    UiEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    ui_object_emit_event(obj, &event);
}

// Leaving cancels a press: coming back gives hover, not pressed.
static void push_button_leave(UiObject* obj, PushButton* pb) {
    if (pb->state != PUSH_BUTTON_NORMAL) {
        emit_bare(obj, UI_EVENT_CURSOR_OUT);
    }
    pb->state = PUSH_BUTTON_NORMAL;
}

// For moves and drags alike.
static void push_button_on_cursor_move(UiObject* obj, UiEvent* event, void*) {
    PushButton* pb = button_data(obj);
    if (!pb) {
        return;
    }
    if (cursor_inside(obj, event)) {
        if (pb->state == PUSH_BUTTON_PRESSED) {
            return;  // dragging inside a held button keeps it held
        }
        if (pb->state == PUSH_BUTTON_NORMAL) {
            emit_bare(obj, UI_EVENT_CURSOR_IN);
        }
        pb->state = PUSH_BUTTON_HOVER;
        return;
    }
    push_button_leave(obj, pb);
}

static void push_button_on_cursor_down(UiObject* obj, UiEvent* event, void*) {
    PushButton* pb = button_data(obj);
    if (!pb) {
        return;
    }
    if (cursor_inside(obj, event)) {
        pb->state = PUSH_BUTTON_PRESSED;
        return;
    }
    push_button_leave(obj, pb);
}

// A release outside changes nothing; the next move sorts the state out.
static void push_button_on_cursor_up(UiObject* obj, UiEvent* event, void*) {
    PushButton* pb = button_data(obj);
    if (!pb || pb->state != PUSH_BUTTON_PRESSED || !cursor_inside(obj, event)) {
        return;
    }
    pb->state = PUSH_BUTTON_HOVER;
    // The release event itself, retyped, so handlers see where it happened.
    UiEvent execute = *event;
    execute.type = UI_EVENT_EXECUTE;
    ui_object_emit_event(obj, &execute);
}

UiObject* push_button_create(MemoryPool* pool, UiObject* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                             const char* text) {
    (void)x;
    (void)y;
    // The record comes zeroed, so that deleting a half-built button frees no
    // stray label.
    UiObject* obj = ui_widget_create(pool, parent, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height),
                                     UI_TYPE_PUSH_BUTTON, sizeof(PushButton), UI_RECORD_FIRST);
    if (!obj) return nullptr;
    auto* pb = static_cast<PushButton*>(obj->type_data);
    obj->on_free = push_button_free;
    obj->on_render = push_button_render;

    if (!text) {
        text = "";
    }
    size_t length = std::strlen(text);
    if (length > UINT32_MAX - POOL_ALIGN) {  // no pool size could hold it
        ui_object_delete(obj);
        return nullptr;
    }
    auto* copy = static_cast<char*>(pool_alloc(pool, static_cast<uint32_t>(length) + 1));
    if (!copy) {
        ui_object_delete(obj);  // unlinks it and frees the record with it
        return nullptr;
    }
    std::memcpy(copy, text, length + 1);

    pb->show_border = 1;
    pb->text_color = PUSH_BUTTON_TEXT_COLOR;
    pb->border_color = PUSH_BUTTON_BORDER_COLOR;
    pb->background_color = PUSH_BUTTON_BACKGROUND_COLOR;
    pb->hover_color = PUSH_BUTTON_HOVER_COLOR;
    pb->pressed_color = PUSH_BUTTON_PRESSED_COLOR;
    pb->text = copy;
    pb->state = PUSH_BUTTON_NORMAL;

    // A button without all four handlers would look alive and never react.
    if (!ui_object_register_event(obj, UI_EVENT_CURSOR_MOVE, push_button_on_cursor_move, nullptr) ||
        !ui_object_register_event(obj, UI_EVENT_CURSOR_DRAG, push_button_on_cursor_move, nullptr) ||
        !ui_object_register_event(obj, UI_EVENT_CURSOR_DOWN, push_button_on_cursor_down, nullptr) ||
        !ui_object_register_event(obj, UI_EVENT_CURSOR_UP, push_button_on_cursor_up, nullptr)) {
        ui_object_delete(obj);
        return nullptr;
    }
    return obj;
}

void push_button_free(UiObject* obj) {
    PushButton* pb = button_data(obj);
    if (pb && pb->text) {
        pool_free(obj->pool, pb->text);
        pb->text = nullptr;
    }
}

void push_button_render(Surface* surface, UiObject* obj, uint32_t elapsed_ms) {
    (void)elapsed_ms;
    PushButton* pb = button_data(obj);
    if (!pb || !obj->visible) {
        return;
    }
    if (!obj->enabled) {
        pb->state = PUSH_BUTTON_NORMAL;
    }
    float ax = 0.0f;
    float ay = 0.0f;
    ui_object_absolute_pos(obj, &ax, &ay);
    int32_t x0 = math_trunc_i32(ax);
    int32_t y0 = math_trunc_i32(ay);
    // In 64 bits: a far-off or huge button must not wrap around onto the surface.
    int64_t x1 = static_cast<int64_t>(x0) + math_trunc_i32(obj->width) - 1;
    int64_t y1 = static_cast<int64_t>(y0) + math_trunc_i32(obj->height) - 1;
    if (x1 < INT32_MIN || x1 > INT32_MAX || y1 < INT32_MIN || y1 > INT32_MAX) {
        return;
    }
    int32_t right = static_cast<int32_t>(x1);
    int32_t bottom = static_cast<int32_t>(y1);

    Color fill = pb->background_color;
    if (pb->state == PUSH_BUTTON_HOVER) {
        fill = pb->hover_color;
    } else if (pb->state == PUSH_BUTTON_PRESSED) {
        fill = pb->pressed_color;
    }
    draw_filled_rect(surface, x0, y0, right, bottom, pb->background_color);
    draw_filled_rect(surface, x0, y0, right, bottom, fill);
    if (pb->show_border) {
        draw_rect(surface, x0, y0, right, bottom, pb->border_color);
    }
    if (pb->text) {
        int32_t cx = math_trunc_i32(ax + obj->width * 0.5f);
        int32_t cy = math_trunc_i32(ay + obj->height * 0.5f);
        font_draw_text(surface, cx, cy, ALIGN_CENTER, pb->text, pb->text_color);
    }
}
