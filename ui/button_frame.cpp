#include "ui/button_frame.h"

#include <cstring>

#include "core/math.h"

#include "ui/push_button.h"

static float abs_f(float v) { return v < 0.0f ? -v : v; }

static ButtonFrame* frame_data(UiObject* obj) {
    if (!obj || obj->type != UI_TYPE_BUTTON_FRAME) {
        return nullptr;
    }
    return static_cast<ButtonFrame*>(obj->type_data);
}

// Only moves with the button up count: a drag over the frame is not a hover.
static void button_frame_on_cursor_move(UiObject* obj, UiEvent* event, void*) {
    ButtonFrame* bf = frame_data(obj);
    if (!bf) {
        return;
    }
    bf->hovered = ui_object_contains(obj, event->cursor.x, event->cursor.y) ? 1 : 0;
}

UiObject* button_frame_create(MemoryPool* pool, UiObject* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                              const char* text) {
    (void)x;
    (void)y;
    (void)width;
    (void)height;
    UiObject* frame = ui_widget_create(pool, parent, 0.0f, 0.0f, BUTTON_FRAME_WIDTH, BUTTON_FRAME_HEIGHT,
                                       UI_TYPE_BUTTON_FRAME, sizeof(ButtonFrame), UI_RECORD_FIRST);
    if (!frame) return nullptr;
    auto* bf = static_cast<ButtonFrame*>(frame->type_data);
    frame->on_render = button_frame_render;

    // A frame without its button, or one that never hears the cursor, would
    // be a dead control on screen: give it all back instead.
    bf->button = push_button_create(pool, frame, 0, 0, BUTTON_FRAME_WIDTH, BUTTON_FRAME_HEIGHT, text);
    if (!bf->button) {
        ui_object_delete(frame);
        return nullptr;
    }
    bf->offset = 0.0f;
    bf->idle_offset = BUTTON_FRAME_IDLE_OFFSET;
    bf->hover_offset = BUTTON_FRAME_HOVER_OFFSET;
    bf->color = BUTTON_FRAME_COLOR;
    bf->thickness = BUTTON_FRAME_THICKNESS;
    bf->hovered = 0;
    if (!ui_object_register_event(frame, UI_EVENT_CURSOR_MOVE, button_frame_on_cursor_move, nullptr)) {
        ui_object_delete(frame);
        return nullptr;
    }
    return frame;
}

UiObject* button_frame_create(MemoryPool* pool, UiObject* parent, const char* text) {
    return button_frame_create(pool, parent, 0, 0, BUTTON_FRAME_WIDTH, BUTTON_FRAME_HEIGHT, text);
}

UiObject* button_frame_get_button(UiObject* frame) {
    ButtonFrame* bf = frame_data(frame);
    return bf ? bf->button : nullptr;
}

// Alpha from the distance travelled from the idle offset: 0 at rest, 255 at
// the hover offset. The offset starts at 0, nearer than the hover offset, so
// the ratio exceeds 1 until it has first grown past it; it is held at full
// opacity there rather than letting the byte wrap, so the start-up slide out
// to the idle offset fades smoothly like any other unhover.
static uint32_t bracket_alpha(const ButtonFrame* bf) {
    float span = abs_f(bf->idle_offset - bf->hover_offset);
    float distance = abs_f(bf->offset - bf->idle_offset);
    if (span == 0.0f) {
        return distance == 0.0f ? 0 : 255;  // both rests in one place: no scale to map onto
    }
    float a = distance / span * 255.0f;
    if (!(a >= 0.0f)) {
        return 0;
    }
    if (a >= 255.0f) {
        return 255;
    }
    return static_cast<uint32_t>(a);
}

int32_t button_frame_at_rest(UiObject* frame) {
    const ButtonFrame* bf = frame_data(frame);
    // A hidden frame is not rendered, so its brackets do not move either.
    return !bf || !frame->visible || bf->offset == (bf->hovered ? bf->hover_offset : bf->idle_offset);
}

void button_frame_render(Surface* surface, UiObject* frame, uint32_t elapsed_ms) {
    ButtonFrame* bf = frame_data(frame);
    if (!bf) {
        return;
    }
    float ax = 0.0f;
    float ay = 0.0f;
    ui_object_absolute_pos(frame, &ax, &ay);
    float w = frame->width;
    float h = frame->height;
    float qw = 0.25f * w;
    float qh = 0.25f * h;

    if (bf->button) {
        bf->button->x = 0.0f;
        bf->button->y = 0.0f;
    }

    float target = bf->hovered ? bf->hover_offset : bf->idle_offset;
    if (abs_f(bf->offset - target) < BUTTON_FRAME_SNAP) {
        bf->offset = target;
    } else {
        // Beyond a whole easing period the step would overshoot the target
        // and, past two, swing ever wider; a long stall just lands on it.
        double step = elapsed_ms / BUTTON_FRAME_EASE_MS;
        if (step > 1.0) {
            step = 1.0;
        }
        bf->offset = static_cast<float>(bf->offset + (target - bf->offset) * step);
    }
    bf->color = (bf->color & 0x00FFFFFFu) | (bracket_alpha(bf) << 24);

    float o = bf->offset;
    int64_t t = bf->thickness;
    int64_t left = math_trunc_i32(ax - o - 1.0f);
    int64_t top = math_trunc_i32(ay - o - 1.0f);
    int64_t right = math_trunc_i32(ax + w + o);
    int64_t bottom = math_trunc_i32(ay + h + o);
    int64_t left_end = math_trunc_i32(ax - o - 1.0f + qw);  // inner ends of the horizontal bars
    int64_t right_end = math_trunc_i32(ax + w + o - qw);
    int64_t top_end = math_trunc_i32(ay - o - 1.0f + qh);  // inner ends of the vertical bars
    int64_t bottom_end = math_trunc_i32(ay + h + o - qh);

    // Each bracket: a horizontal bar along its edge, then a vertical one that
    // starts just past it, so the two meet without overlapping.
    const int64_t bars[8][4] = {
        {left, top, left_end, top + t},         {left, top + t + 1, left + t, top_end},
        {left, bottom, left_end, bottom - t},   {left, bottom - t - 1, left + t, bottom_end},
        {right, top, right_end, top + t},       {right, top + t + 1, right - t, top_end},
        {right, bottom, right_end, bottom - t}, {right, bottom - t - 1, right - t, bottom_end},
    };
    auto pin = [](int64_t v) { return math_trunc_i32(static_cast<double>(v)); };  // saturates
    for (const auto& bar : bars) {
        draw_filled_rect(surface, pin(bar[0]), pin(bar[1]), pin(bar[2]), pin(bar[3]), bf->color);
    }
}
