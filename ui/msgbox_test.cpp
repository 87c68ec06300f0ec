#include "ui/msgbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/create_failure_fixture.h"
#include "ui/event_fixture.h"
#include "ui/push_button.h"

namespace {

constexpr Color WHITE = 0xFFFFFFFF;
constexpr Color SCREEN = 0xFF303030;
constexpr Color BLACK = 0xFF000000;
constexpr Color MARK = 0xFF0000FF;  // what the surface holds before each frame
constexpr int32_t W = 200;
constexpr int32_t H = 300;

struct Box {
    int32_t x0, y0, x1, y1;
};

void count_execute(UiObject*, UiEvent*, void* user) { ++*static_cast<int32_t*>(user); }

// A root, a push button under it, and the box created last, as the
// application does; the surface is 200 x 300.
class MsgboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        pool = pool_init(memory, sizeof memory);
        root = ui_object_create(&pool, nullptr, 0, 0, W, H);
        button = push_button_create(&pool, root, 0, 0, 50, 20, "Play");
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(ui_object_register_event(button, UI_EVENT_EXECUTE, count_execute, &executed), 1);
        box = msgbox_create(&pool, root);
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(surface_create(&pool, W, H, &surface), 1);
    }

    MessageBox* data() { return static_cast<MessageBox*>(box->type_data); }
    Color pixel(int32_t x, int32_t y) { return surface.pixels[y * W + x]; }

    void render(uint32_t elapsed) {
        surface_fill_rect(&surface, 0, 0, W - 1, H - 1, MARK);
        ui_object_render(&surface, root, elapsed);
    }

    void click(float x, float y) {
        for (int32_t type : {UI_EVENT_CURSOR_DOWN, UI_EVENT_CURSOR_CLICK, UI_EVENT_CURSOR_UP})
            post_cursor(root, type, x, y);
    }

    // Every pixel is black inside one of `bands`, the screen colour
    // elsewhere; with `text`, white is allowed (and required) only inside
    // `text_box`.
    void expect_box(const std::vector<Box>& bands, bool text, Box text_box) {
        int32_t white = 0;
        for (int32_t y = 0; y < H; y++) {
            for (int32_t x = 0; x < W; x++) {
                bool in_band = false;
                for (const Box& b : bands) {
                    in_band |= x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
                }
                Color p = pixel(x, y);
                if (text && p == WHITE) {
                    ASSERT_TRUE(x >= text_box.x0 && x <= text_box.x1 && y >= text_box.y0 && y <= text_box.y1)
                        << "text outside its block at " << x << "," << y;
                    white++;
                    continue;
                }
                ASSERT_EQ(p, in_band ? BLACK : SCREEN) << x << "," << y;
            }
        }
        if (text) {
            EXPECT_GT(white, 0);
        }
    }

    alignas(16) static inline uint8_t memory[1 << 19];
    MemoryPool pool;
    UiObject* root;
    UiObject* button;
    UiObject* box;
    Surface surface;
    int32_t executed = 0;
};

TEST_F(MsgboxTest, CreatedHiddenWithTwoHiddenButtons) {
    EXPECT_EQ(box->type, UI_TYPE_MSGBOX);
    EXPECT_EQ(box->visible, 0);
    EXPECT_EQ(box->x, 0.0f);
    EXPECT_EQ(box->width, 0.0f);
    EXPECT_EQ(box->height, 0.0f);
    EXPECT_EQ(box->handlers, nullptr);
    EXPECT_EQ(box->prev, button);
    EXPECT_EQ(data()->anim_time, 0);
    EXPECT_EQ(data()->closing, 0);
    EXPECT_EQ(data()->band_start_height, 10);
    EXPECT_EQ(data()->band_height, 200);
    EXPECT_STREQ(data()->text, "");
    EXPECT_EQ(data()->screen_color, 0xFF303030u);

    const char* labels[] = {"OK", "Cancel"};
    UiObject* child = box->first_child;
    for (const char* label : labels) {
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->type, UI_TYPE_PUSH_BUTTON);
        EXPECT_EQ(child->visible, 0);
        EXPECT_STREQ(static_cast<PushButton*>(child->type_data)->text, label);
        child = child->next;
    }
    EXPECT_EQ(child, nullptr);

    // Hidden: the tree draws the button, and nothing of the box.
    render(16);
    EXPECT_EQ(pixel(3, 10), 0xFF303030u);  // the button's fill
    EXPECT_EQ(pixel(100, 150), MARK);
}

// One show, close and reopen cycle through the clock, by the pixels of
// each frame. On the 200 x 300 surface: a < 60 draws the line
// ((200 - G) / 2, 145)-((200 + G) / 2, 155) with G = 200 a^2 / 3600;
// 60 <= a < 240 the band (0, (300 - F) / 2)-(199, (300 + F) / 2) with
// F = 200 a^2 / 57600; at 240 the band (0, 50)-(199, 250), bars 20-40 and
// 260-280, and the text centred on (100, 150).
TEST_F(MsgboxTest, OpeningClosingAndReopeningClock) {
    enum Action { SHOW, CLOSE, RENDER };
    struct Step {
        Action action;
        uint32_t elapsed;
        int32_t anim_time;
        int32_t visible;
        std::vector<Box> bands;  // for RENDER: what the frame shows
        bool text;
    };
    const Box line_0 = {100, 145, 100, 155};
    const Box full[] = {{0, 50, 199, 250}, {0, 20, 199, 40}, {0, 260, 199, 280}};
    const std::vector<Step> steps = {
        {SHOW, 0, 0, 1, {}, false},
        {RENDER, 30, 30, 1, {{75, 145, 125, 155}}, false},  // G = 50
        {RENDER, 30, 60, 1, {{0, 144, 199, 156}}, false},   // F = 12
        {RENDER, 30, 90, 1, {{0, 136, 199, 164}}, false},   // F = 28
        {RENDER, 200, 240, 1, {full[0], full[1], full[2]}, true},
        {SHOW, 0, 240, 1, {}, false},  // shown again: the clock goes on
        {RENDER, 10, 240, 1, {full[0], full[1], full[2]}, true},
        {CLOSE, 0, 240, 1, {}, false},
        {RENDER, 100, 140, 1, {{0, 116, 199, 184}}, false},  // F = 68
        {SHOW, 0, 140, 1, {}, false},                        // reopened where it stood
        {RENDER, 20, 160, 1, {{0, 106, 199, 194}}, false},   // F = 88
        {CLOSE, 0, 160, 1, {}, false},
        {RENDER, 160, 0, 1, {line_0}, false},               // at 0, not yet below it
        {RENDER, 1, 0, 0, {line_0}, false},                 // below 0: hidden, this frame still drawn
        {SHOW, 0, 0, 1, {}, false},                         // hidden box: opens from the start
        {RENDER, 50, 50, 1, {{31, 145, 169, 155}}, false},  // G = 138
    };
    int32_t i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << i++);
        if (s.action == SHOW) {
            msgbox_show(box, "Processing:42.00%");
        } else if (s.action == CLOSE) {
            msgbox_close(box);
        } else {
            render(s.elapsed);
            // "Processing:42.00%" is 17 cells: 136 x 15 centred on (100, 150).
            expect_box(s.bands, s.text, {32, 143, 167, 158});
        }
        EXPECT_EQ(data()->anim_time, s.anim_time);
        EXPECT_EQ(box->visible, s.visible);
    }
}

// A frame of more than 2000 ms is skipped whole; 2000 itself is not.
TEST_F(MsgboxTest, OverlongFrameIsSkipped) {
    msgbox_show(box, "x");
    render(30);
    render(2001);
    EXPECT_EQ(data()->anim_time, 30);
    EXPECT_EQ(pixel(100, 150), MARK);      // the box drew nothing ...
    EXPECT_EQ(pixel(3, 10), 0xFF303030u);  // ... while the rest of the tree was drawn
    EXPECT_EQ(pixel(0, 0), 0xFFC0C0C0u);
    render(2000);
    EXPECT_EQ(data()->anim_time, 240);
    EXPECT_EQ(pixel(100, 60), BLACK);
}

TEST_F(MsgboxTest, TextIsCutTo255Bytes) {
    struct Case {
        size_t length;  // 0 stands for a null text too
        size_t shown;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {254, 254}, {255, 255}, {256, 255}, {300, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text;
        for (size_t i = 0; i < c.length; i++) {
            text.push_back(static_cast<char>('a' + i % 26));
        }
        msgbox_show(box, text.c_str());
        EXPECT_EQ(std::strlen(data()->text), c.shown);
        EXPECT_EQ(std::string(data()->text), text.substr(0, c.shown));
    }
    msgbox_show(box, "something");
    msgbox_show(box, nullptr);
    EXPECT_STREQ(data()->text, "");
}

// The text drawn at full opening is the text of the last show.
TEST_F(MsgboxTest, ShowingAgainChangesOnlyTheText) {
    Surface first;
    ASSERT_EQ(surface_create(&pool, W, H, &first), 1);
    msgbox_show(box, "Processing:10.00%");
    render(300);
    std::memcpy(first.pixels, surface.pixels, sizeof(Color) * W * H);
    msgbox_show(box, "Processing:99.00%");
    render(10);
    EXPECT_EQ(data()->anim_time, 240);
    int32_t differing = 0;
    for (int32_t i = 0; i < W * H; i++) {
        differing += first.pixels[i] != surface.pixels[i];
        int32_t x = i % W;
        int32_t y = i / W;
        if (first.pixels[i] != surface.pixels[i]) {
            // "10" and "99" are cells 11 and 12 of 17, from x 32 + 88 = 120 to 135
            ASSERT_TRUE(x >= 120 && x <= 135 && y >= 143 && y <= 158) << x << "," << y;
        }
    }
    EXPECT_GT(differing, 0);
}

// While up, the box takes every event; once closing, the rest of the tree
// hears again although the box is still drawn.
TEST_F(MsgboxTest, HoldsTheFocusUntilClosing) {
    click(10, 10);
    EXPECT_EQ(executed, 1);

    msgbox_show(box, "processing");
    EXPECT_EQ(box->has_focus, 1);
    EXPECT_EQ(root->on_focus_path, 1);
    click(10, 10);
    msgbox_show(box, "processing");  // every step of the analysis shows again
    click(10, 10);
    EXPECT_EQ(executed, 1);
    render(16);
    EXPECT_EQ(pixel(10, 10), SCREEN);  // drawn over the button

    msgbox_close(box);
    EXPECT_EQ(box->on_focus_path, 0);
    EXPECT_EQ(root->on_focus_path, 0);
    EXPECT_EQ(box->visible, 1);
    click(10, 10);
    EXPECT_EQ(executed, 2);
    msgbox_close(box);  // again: nothing more happens
    EXPECT_EQ(data()->closing, 1);
    EXPECT_EQ(box->visible, 1);
}

TEST_F(MsgboxTest, IgnoresObjectsOfOtherTypes) {
    msgbox_show(button, "x");
    EXPECT_EQ(button->has_focus, 0);
    msgbox_close(button);
    surface_fill_rect(&surface, 0, 0, W - 1, H - 1, MARK);
    msgbox_render(&surface, button, 16);
    msgbox_render(&surface, root, 16);
    for (int32_t i = 0; i < W * H; i++) {
        ASSERT_EQ(surface.pixels[i], MARK) << i;
    }
}

TEST(MsgboxCreate, FailsCleanlyAtEveryStep) {
    expect_clean_failures([](MemoryPool* pool, UiObject* parent) { return msgbox_create(pool, parent); },
                          [](UiObject* box) {
                              ASSERT_NE(box->first_child, nullptr);
                              EXPECT_NE(box->first_child->next, nullptr);
                          },
                          16);  // object, record, and each button's seven blocks
}

}  // namespace
