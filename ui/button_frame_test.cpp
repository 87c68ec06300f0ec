#include "ui/button_frame.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ui/create_failure_fixture.h"
#include "ui/event_fixture.h"
#include "ui/push_button.h"

namespace {

constexpr Color WHITE = 0xFFFFFFFF;
constexpr Color BRACKET = 0xFFC0C0C0;
constexpr uint32_t FRAME_MS = 10;

// A root with one frame placed at (40, 30): its rectangle covers x 40 ... 136
// and y 30 ... 62 (edges inside); the button draws 40 ... 135 by 30 ... 61.
class ButtonFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool = pool_init(memory, sizeof memory);
        root = ui_object_create(&pool, nullptr, 0, 0, 200, 120);
        frame = button_frame_create(&pool, root, 5, 6, 300, 300, "Open Wav");
        ASSERT_NE(frame, nullptr);
        frame->x = 40;
        frame->y = 30;
        ASSERT_EQ(surface_create(&pool, 200, 120, &surface), 1);
        clear();
    }

    void clear() { surface_fill_rect(&surface, 0, 0, 199, 119, WHITE); }

    void post(int32_t type, float x, float y) { post_cursor(root, type, x, y); }

    void frames(int32_t count) {
        for (int32_t i = 0; i < count; i++) {
            ui_object_render(&surface, root, FRAME_MS);
        }
    }

    ButtonFrame* data() { return static_cast<ButtonFrame*>(frame->type_data); }
    uint32_t alpha() { return data()->color >> 24; }
    Color pixel(int32_t x, int32_t y) { return surface.pixels[y * surface.width + x]; }

    alignas(16) static inline uint8_t memory[1 << 18];
    MemoryPool pool;
    UiObject* root;
    UiObject* frame;
    Surface surface;
};

TEST_F(ButtonFrameTest, CreationIgnoresGeometryAndHoldsAButton) {
    UiObject* other = button_frame_create(&pool, root, 5, 6, 300, 300, "Play");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->type, UI_TYPE_BUTTON_FRAME);
    EXPECT_EQ(other->x, 0.0f);
    EXPECT_EQ(other->y, 0.0f);
    EXPECT_EQ(other->width, 96.0f);
    EXPECT_EQ(other->height, 32.0f);
    auto* bf = static_cast<ButtonFrame*>(other->type_data);
    EXPECT_EQ(bf->offset, 0.0f);
    EXPECT_EQ(bf->idle_offset, 8.0f);
    EXPECT_EQ(bf->hover_offset, 3.0f);
    EXPECT_EQ(bf->color, 0xFFC0C0C0u);
    EXPECT_EQ(bf->thickness, 2);
    EXPECT_EQ(bf->hovered, 0);

    UiObject* button = button_frame_get_button(other);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button, other->first_child);
    EXPECT_EQ(button->next, nullptr);
    EXPECT_EQ(button->type, UI_TYPE_PUSH_BUTTON);
    EXPECT_EQ(button->width, 96.0f);
    EXPECT_EQ(button->height, 32.0f);
    EXPECT_STREQ(static_cast<PushButton*>(button->type_data)->text, "Play");

    UiObject* short_form = button_frame_create(&pool, root, "Stop");
    ASSERT_NE(short_form, nullptr);
    EXPECT_STREQ(static_cast<PushButton*>(button_frame_get_button(short_form)->type_data)->text, "Stop");

    EXPECT_EQ(button_frame_get_button(root), nullptr);    // a plain object
    EXPECT_EQ(button_frame_get_button(button), nullptr);  // another widget
    EXPECT_EQ(button_frame_get_button(nullptr), nullptr);
}

// Hover follows cursor moves only, with both edges inside.
TEST_F(ButtonFrameTest, HoverTable) {
    struct Case {
        int32_t before;
        int32_t event;
        float x, y;
        int32_t after;
    };
    const Case cases[] = {
        {0, UI_EVENT_CURSOR_MOVE, 40.0f, 30.0f, 1},   // top-left corner
        {0, UI_EVENT_CURSOR_MOVE, 136.0f, 62.0f, 1},  // right and bottom edges
        {1, UI_EVENT_CURSOR_MOVE, 136.25f, 40.0f, 0},
        {1, UI_EVENT_CURSOR_MOVE, 60.0f, 62.25f, 0},
        {1, UI_EVENT_CURSOR_MOVE, 39.75f, 40.0f, 0},
        {1, UI_EVENT_CURSOR_MOVE, 20.0f, 10.0f, 0},  // the frame's own x, y: absolute counts
        {0, UI_EVENT_CURSOR_DRAG, 60.0f, 40.0f, 0},  // dragging is not hovering
        {1, UI_EVENT_CURSOR_DRAG, 150.0f, 100.0f, 1},
        {0, UI_EVENT_CURSOR_DOWN, 60.0f, 40.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.event << " at " << c.x << "," << c.y);
        post(UI_EVENT_CURSOR_MOVE, c.before ? 60.0f : 150.0f, c.before ? 40.0f : 100.0f);
        ASSERT_EQ(data()->hovered, c.before);
        post(c.event, c.x, c.y);
        EXPECT_EQ(data()->hovered, c.after);
    }
}

// From rest at 8, 10 ms frames close 1/20 of the remaining 5 pixels each:
// 7.75 and alpha trunc(0.25 / 5 * 255) = 12 after the first; the distance
// stays >= 1 for 32 frames (5 * 0.95^31 > 1), and the 33rd snaps onto 3.
TEST_F(ButtonFrameTest, BracketsSlideInAndOut) {
    data()->offset = 8.0f;
    frames(1);
    EXPECT_EQ(data()->offset, 8.0f);
    EXPECT_EQ(alpha(), 0u);

    post(UI_EVENT_CURSOR_MOVE, 60.0f, 40.0f);
    frames(1);
    EXPECT_EQ(data()->offset, 7.75f);
    EXPECT_EQ(alpha(), 12u);
    float last_offset = data()->offset;
    uint32_t last_alpha = alpha();
    for (int32_t i = 2; i <= 32; i++) {
        frames(1);
        ASSERT_LT(data()->offset, last_offset) << i;
        ASSERT_GT(data()->offset, 3.0f) << i;
        ASSERT_GE(alpha(), last_alpha) << i;
        last_offset = data()->offset;
        last_alpha = alpha();
    }
    EXPECT_LT(data()->offset, 4.0f);
    frames(1);
    EXPECT_EQ(data()->offset, 3.0f);
    EXPECT_EQ(alpha(), 255u);
    EXPECT_EQ(data()->color & 0xFFFFFF, 0xC0C0C0u);  // only the alpha byte moves

    post(UI_EVENT_CURSOR_MOVE, 150.0f, 100.0f);
    frames(1);
    EXPECT_EQ(data()->offset, 3.25f);
    EXPECT_EQ(alpha(), 242u);  // trunc(4.75 / 5 * 255)
    frames(32);
    EXPECT_EQ(data()->offset, 8.0f);
    EXPECT_EQ(alpha(), 0u);
}

// At rest the brackets are transparent: nothing outside the button changes.
// Hovered, the eight bars of 3 pixels' thickness stand 3 pixels out:
// edges L 36, T 26, R 139, B 65, horizontal bars to x 60 and 115, vertical
// bars to y 34 and 57.
TEST_F(ButtonFrameTest, EightBarsAtHover) {
    struct Box {
        int32_t x0, y0, x1, y1;
    };
    const Box bars[] = {
        {36, 26, 60, 28},   {36, 29, 38, 34},   {36, 63, 60, 65},   {36, 57, 38, 62},
        {115, 26, 139, 28}, {137, 29, 139, 34}, {115, 63, 139, 65}, {137, 57, 139, 62},
    };
    auto in_button = [](int32_t x, int32_t y) { return x >= 40 && x <= 135 && y >= 30 && y <= 61; };
    auto in_bar = [&](int32_t x, int32_t y) {
        int32_t hits = 0;
        for (const Box& b : bars) {
            hits += x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
        }
        return hits;
    };

    data()->offset = 8.0f;
    clear();
    frames(1);
    for (int32_t y = 0; y < 120; y++) {
        for (int32_t x = 0; x < 200; x++) {
            if (!in_button(x, y)) {
                ASSERT_EQ(pixel(x, y), WHITE) << "at rest, " << x << "," << y;
            }
        }
    }

    post(UI_EVENT_CURSOR_MOVE, 100.0f, 50.0f);
    frames(40);
    ASSERT_EQ(data()->offset, 3.0f);
    clear();
    frames(1);
    int32_t bracket_pixels = 0;
    for (int32_t y = 0; y < 120; y++) {
        for (int32_t x = 0; x < 200; x++) {
            if (in_button(x, y)) {
                continue;
            }
            ASSERT_LE(in_bar(x, y), 1) << "bars overlap at " << x << "," << y;
            ASSERT_EQ(pixel(x, y), in_bar(x, y) ? BRACKET : WHITE) << x << "," << y;
            bracket_pixels += pixel(x, y) == BRACKET;
        }
    }
    EXPECT_EQ(bracket_pixels, 4 * (25 * 3 + 3 * 6));
}

// The button is drawn over the brackets, and pinned to the frame's corner.
TEST_F(ButtonFrameTest, ButtonIsPinnedAndDrawnOnTop) {
    UiObject* button = button_frame_get_button(frame);
    button->x = 50;
    button->y = 7;
    data()->thickness = 30;  // bars thick enough to reach into the button
    post(UI_EVENT_CURSOR_MOVE, 100.0f, 50.0f);
    frames(40);
    EXPECT_EQ(button->x, 0.0f);
    EXPECT_EQ(button->y, 0.0f);
    EXPECT_EQ(pixel(36, 29), BRACKET);      // outside the button
    EXPECT_EQ(pixel(45, 40), 0xFF202020u);  // inside: the hovered button's fill
}

// Left to us: the offset starts at 0, nearer than the hover offset, where the
// formula gives more than 255. The alpha is held at 255 there, then fades
// steadily as the brackets slide out to rest, instead of wrapping its byte.
TEST_F(ButtonFrameTest, StartUpSlideKeepsAlphaSaturated) {
    frames(1);
    EXPECT_FLOAT_EQ(data()->offset, 0.4f);
    EXPECT_EQ(alpha(), 255u);  // not (7.6 / 5 * 255) mod 256 = 131
    uint32_t last_alpha = alpha();
    for (int32_t i = 0; i < 60; i++) {
        frames(1);
        ASSERT_LE(alpha(), last_alpha) << i;
        last_alpha = alpha();
    }
    EXPECT_EQ(data()->offset, 8.0f);
    EXPECT_EQ(alpha(), 0u);
}

// One long stall (a dragged window, say) lands on the target instead of
// flinging the brackets 17 pixels the wrong way.
TEST_F(ButtonFrameTest, LongFrameLandsOnTarget) {
    data()->offset = 8.0f;
    post(UI_EVENT_CURSOR_MOVE, 100.0f, 50.0f);
    ui_object_render(&surface, root, 1000);
    EXPECT_EQ(data()->offset, 3.0f);
    EXPECT_EQ(alpha(), 255u);
}

TEST_F(ButtonFrameTest, HiddenFrameNeitherAnimatesNorHovers) {
    frame->visible = 0;
    post(UI_EVENT_CURSOR_MOVE, 100.0f, 50.0f);
    EXPECT_EQ(data()->hovered, 0);
    frames(5);
    EXPECT_EQ(data()->offset, 0.0f);
    for (int32_t i = 0; i < 200 * 120; i++) {
        ASSERT_EQ(surface.pixels[i], WHITE) << i;  // the button is hidden with it
    }
}

TEST(ButtonFrameCreate, FailsCleanlyAtEveryStep) {
    expect_clean_failures(
        [](MemoryPool* pool, UiObject* parent) { return button_frame_create(pool, parent, "Open Wav"); },
        [](UiObject* frame) {
            EXPECT_NE(button_frame_get_button(frame), nullptr);
            EXPECT_NE(frame->handlers, nullptr);
        },
        9);  // record, object, the button's seven, the frame's handler
}

}  // namespace
