/*
 * Runs a notice whose animation is driven only by rendering. msgbox_show and msgbox_close set the
 * text, focus and direction in the MessageBox record, and each msgbox_render call moves the clock
 * before drawing, so a closing box hides only if frames keep coming. The clock and direction
 * outlast a change of mind: reopening a half-closed box turns it round where it stands.
 */
#include "ui/msgbox.h"

#include <cstring>

#include "render/font.h"
#include "ui/push_button.h"

// The hidden buttons get an ordinary button's size, so that showing one
// some day draws a proper button rather than an empty rectangle.
static constexpr int32_t MSGBOX_BUTTON_WIDTH = 96;
static constexpr int32_t MSGBOX_BUTTON_HEIGHT = 32;

// The type is checked before the cast because type_data has a different layout for each type; the
// public calls ignore an object that fails here.
static MessageBox* box_data(UiObject* obj) {
    if (!obj || obj->type != UI_TYPE_MSGBOX) {
        return nullptr;
    }
    return static_cast<MessageBox*>(obj->type_data);
}

// The box's own buttons: kept hidden, with no actions, for a dialog that
// asks for an answer, which nothing here does yet.
static int32_t add_hidden_button(MemoryPool* pool, UiObject* box, const char* label) {
    UiObject* button = push_button_create(pool, box, 0, 0, MSGBOX_BUTTON_WIDTH, MSGBOX_BUTTON_HEIGHT, label);
    if (!button) {
        return 0;
    }
    button->visible = 0;
    return 1;
}

UiObject* msgbox_create(MemoryPool* pool, UiObject* parent) {
    UiObject* box =
        ui_widget_create(pool, parent, 0.0f, 0.0f, 0.0f, 0.0f, UI_TYPE_MSGBOX, sizeof(MessageBox), UI_OBJECT_FIRST);
    if (!box) return nullptr;
    auto* mb = static_cast<MessageBox*>(box->type_data);
    box->on_render = msgbox_render;
    box->visible = 0;
    // anim_time, closing and text are not set here, so the record must arrive zeroed for the box
    // to start closed and empty.
    mb->screen_color = MSGBOX_SCREEN_COLOR;
    mb->band_start_height = MSGBOX_BAND_START_HEIGHT;
    mb->band_height = MSGBOX_BAND_HEIGHT;
    if (!add_hidden_button(pool, box, "OK") || !add_hidden_button(pool, box, "Cancel")) {
        ui_object_delete(box);  // takes any button already made with it
        return nullptr;
    }
    return box;
}

void msgbox_show(UiObject* box, const char* text) {
    MessageBox* mb = box_data(box);
    if (!mb) {
        return;
    }
    if (!box->visible) {
        mb->anim_time = 0;
        box->visible = 1;
    }
    size_t length = text ? std::strlen(text) : 0;
    // Leaves one byte for the terminator: 300 bytes are cut to 255 and the NUL goes to text[255].
    if (length > MSGBOX_TEXT_SIZE - 1) {
        length = MSGBOX_TEXT_SIZE - 1;
    }
    if (length > 0) {
        std::memmove(mb->text, text, length);  // the caller may pass our own text back
    }
    mb->text[length] = '\0';
    mb->closing = 0;
    ui_object_grab_focus(box);
}

void msgbox_close(UiObject* box) {
    MessageBox* mb = box_data(box);
    if (!mb) {
        return;
    }
    ui_object_release_focus(box);
    mb->closing = 1;
}

void msgbox_render(Surface* surface, UiObject* box, uint32_t elapsed_ms) {
    MessageBox* mb = box_data(box);
    if (!mb || elapsed_ms > MSGBOX_MAX_ELAPSED_MS) {
        return;
    }
    int32_t w = surface->width;
    int32_t h = surface->height;
    surface_fill_rect(surface, 0, 0, w - 1, h - 1, mb->screen_color);

    int32_t elapsed = static_cast<int32_t>(elapsed_ms);  // at most 2000 here
    if (mb->closing) {
        mb->anim_time -= elapsed;
        // Strictly below: a clock of 160 less 160 ms stays visible at 0, and the next 1 ms hides
        // it.
        if (mb->anim_time < 0) {
            mb->anim_time = 0;
            box->visible = 0;  // this last frame is still drawn, at 0
        }
    } else {
        mb->anim_time += elapsed;
        if (mb->anim_time > MSGBOX_OPEN_MS) {
            mb->anim_time = MSGBOX_OPEN_MS;
        }
    }

    // In 64 bits: the products outgrow 32 bits on a wide enough surface.
    int64_t a = mb->anim_time;
    if (a < MSGBOX_LINE_MS) {
        // Quadratic growth, dividing last since a * a / 3600 alone would be 0 throughout. With w =
        // 200 and a = 30, grown is 50 and the line spans x 75 to 125.
        int64_t grown = int64_t{w} * a * a / (int64_t{MSGBOX_LINE_MS} * MSGBOX_LINE_MS);
        int64_t line = mb->band_start_height;
        draw_filled_rect(surface, static_cast<int32_t>((w - grown) / 2), static_cast<int32_t>((h - line) / 2),
                         static_cast<int32_t>((w + grown) / 2), static_cast<int32_t>((h + line) / 2),
                         MSGBOX_BAND_COLOR);
        return;
    }
    if (a < MSGBOX_OPEN_MS) {
        // Starts near the line's height: 12 at 60 ms, then 28 at 90 ms.
        int64_t grown = a * a * MSGBOX_GROW_HEIGHT / (int64_t{MSGBOX_OPEN_MS} * MSGBOX_OPEN_MS);
        draw_filled_rect(surface, 0, static_cast<int32_t>((h - grown) / 2), w - 1,
                         static_cast<int32_t>((h + grown) / 2), MSGBOX_BAND_COLOR);
        return;
    }
    // The growing band aims for MSGBOX_GROW_HEIGHT, so a band_height other than 200 makes the last
    // step jump. With h = 300 the band spans 50 to 250, the bars 20 to 40 and 260 to 280.
    int64_t band = mb->band_height;
    int64_t top = (h - band) / 2;
    int64_t bottom = (h + band) / 2;
    draw_filled_rect(surface, 0, static_cast<int32_t>(top), w - 1, static_cast<int32_t>(bottom), MSGBOX_BAND_COLOR);
    draw_filled_rect(surface, 0, static_cast<int32_t>(top - MSGBOX_BAR_REACH), w - 1,
                     static_cast<int32_t>(top - MSGBOX_BAR_GAP), MSGBOX_BAND_COLOR);
    draw_filled_rect(surface, 0, static_cast<int32_t>(bottom + MSGBOX_BAR_GAP), w - 1,
                     static_cast<int32_t>(bottom + MSGBOX_BAR_REACH), MSGBOX_BAND_COLOR);
    font_draw_text(surface, w / 2, h / 2, ALIGN_CENTER, mb->text, MSGBOX_TEXT_COLOR);
}
