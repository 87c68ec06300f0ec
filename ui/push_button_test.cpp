/*
 * Drives a push button with cursor events posted into an object tree, then checks its state, the
 * events it raises and the pixels it draws. The fixture builds root, holder, button and surface
 * from one pool and registers a recorder on the button, so a test posts at the root and reads the
 * outcome from the log or the button's record. The table-driven event tests first move the cursor
 * outside, which brings the button back to normal whatever the case before left behind. Drawing
 * tests paint the surface one known colour before rendering. The allocation test stands apart from
 * the fixture and hands creation to a shared helper.
 */
#include "ui/push_button.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/font.h"
#include "ui/create_failure_fixture.h"
#include "ui/event_fixture.h"

namespace {

// Differs from all five default button colours, so a pixel still white was not drawn on by a
// default button.
constexpr Color WHITE = 0xFFFFFFFF;
constexpr float INSIDE_X = 50.0f;  // a point well inside the button below
constexpr float INSIDE_Y = 40.0f;
// Past the button's far edges at x 111 and y 58, yet still within the holder, which reaches x 160
// and y 90.
constexpr float OUTSIDE_X = 150.0f;
constexpr float OUTSIDE_Y = 90.0f;

// What the button raised about itself, in order.
struct Raised {
    std::vector<int32_t> types;
    std::vector<UiEvent> events;
};

// Registered with a Raised as its user pointer. The event is stored by value because the button
// emits from local variables that are gone once its handler returns; a kept pointer would dangle.
void record(UiObject*, UiEvent* event, void* user) {
    auto* raised = static_cast<Raised*>(user);
    raised->types.push_back(event->type);
    raised->events.push_back(*event);
}

// A root, a plain holder at (10, 20), and a 96 x 32 button placed at (5, 6)
// inside it: the button covers x 15 ... 111 and y 26 ... 58 (edges inside),
// and draws pixels 15 ... 110 by 26 ... 57.
class PushButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The buffer is static and shared by the tests of this fixture, so setting the pool up
        // afresh is what discards the objects of the test before; nothing is deleted one by one.
        pool = pool_init(memory, sizeof memory);
        root = ui_object_create(&pool, nullptr, 0, 0, 200, 100);
        holder = ui_object_create(&pool, root, 10, 20, 150, 70);
        // The 77 and 88 are ignored by creation, so the position has to be written into the object
        // afterwards. In absolute terms that gives 10 + 5 = 15 and 20 + 6 = 26.
        button = push_button_create(&pool, holder, 77, 88, 96, 32, "OK");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null button.
        ASSERT_NE(button, nullptr);
        button->x = 5;
        button->y = 6;
        for (int32_t type : {UI_EVENT_CURSOR_IN, UI_EVENT_CURSOR_OUT, UI_EVENT_EXECUTE}) {
            ASSERT_EQ(ui_object_register_event(button, type, record, &raised), 1);
        }
        ASSERT_EQ(surface_create(&pool, 200, 100, &surface), 1);
        surface_fill_rect(&surface, 0, 0, 199, 99, WHITE);
    }

    // Events enter at the root, so a test covers the way through the tree as well as the button's
    // handlers, which are private to their source file.
    void post(int32_t type, float x, float y) { post_cursor(root, type, x, y); }

    PushButton* data() { return static_cast<PushButton*>(button->type_data); }
    // Row by row lookup without a bounds check: x must stay within 0 ... 199 and y within 0 ...
    // 99.
    Color pixel(int32_t x, int32_t y) { return surface.pixels[y * surface.width + x]; }

    // 256 KiB, which has to hold the tree and, in the whole-surface comparison, two 200 x 100
    // surfaces at once.
    alignas(16) static inline uint8_t memory[1 << 18];
    MemoryPool pool;
    UiObject* root;
    UiObject* holder;
    UiObject* button;
    Surface surface;
    // The button's handlers hold this member's address, so tests empty it by assigning {} and the
    // registration stays good.
    Raised raised;
};

TEST_F(PushButtonTest, CreationPlacesButtonAtOriginWithDefaults) {
    // Fresh button, before SetUp moved it: compare against a second one.
    UiObject* other = push_button_create(&pool, holder, 30, 40, 50, 20, "Play");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->x, 0.0f);
    EXPECT_EQ(other->y, 0.0f);
    EXPECT_EQ(other->width, 50.0f);
    EXPECT_EQ(other->height, 20.0f);
    EXPECT_EQ(other->type, UI_TYPE_PUSH_BUTTON);
    EXPECT_EQ(other->parent, holder);
    EXPECT_EQ(other->prev, button);
    auto* pb = static_cast<PushButton*>(other->type_data);
    EXPECT_EQ(pb->show_border, 1);
    EXPECT_EQ(pb->text_color, 0xFFC0C0C0u);
    EXPECT_EQ(pb->border_color, 0xFFC0C0C0u);
    EXPECT_EQ(pb->background_color, 0xFF303030u);
    EXPECT_EQ(pb->hover_color, 0xFF202020u);
    EXPECT_EQ(pb->pressed_color, 0xFF404040u);
    EXPECT_STREQ(pb->text, "Play");
    EXPECT_EQ(pb->state, PUSH_BUTTON_NORMAL);
}

TEST_F(PushButtonTest, LabelIsAnOwnedCopyFreedWithTheButton) {
    char label[] = "Stop";
    // Taken after SetUp, so the comparison at the end covers just the second button's allocations.
    uint32_t before = pool.block_count;
    UiObject* other = push_button_create(&pool, root, 0, 0, 10, 10, label);
    ASSERT_NE(other, nullptr);
    label[0] = 'X';
    EXPECT_STREQ(static_cast<PushButton*>(other->type_data)->text, "Stop");
    ui_object_delete(other);
    EXPECT_EQ(pool.block_count, before);  // record, object, label and handlers all back
}

TEST_F(PushButtonTest, NullTextIsAnEmptyLabel) {
    UiObject* other = push_button_create(&pool, root, 0, 0, 40, 20, nullptr);
    ASSERT_NE(other, nullptr);
    auto* pb = static_cast<PushButton*>(other->type_data);
    ASSERT_NE(pb->text, nullptr);
    EXPECT_STREQ(pb->text, "");
    push_button_render(&surface, other, 0);
    // The 40 x 20 button sits at (0, 0) and draws pixels 0 ... 39 by 0 ... 19. Leaving out the
    // one-pixel outline gives 1 ... 38 by 1 ... 18, where any glyph pixel would show up against
    // the fill.
    for (int32_t y = 1; y < 19; y++) {
        for (int32_t x = 1; x < 39; x++) {
            ASSERT_EQ(pixel(x, y), 0xFF303030u) << x << "," << y;
        }
    }
}

// Every row of the state table, reached and driven through the tree.
TEST_F(PushButtonTest, StateTable) {
    struct Case {
        int32_t from;
        int32_t event;
        bool inside;
        int32_t to;
        int32_t raised;  // 0: nothing
    };
    const Case cases[] = {
        {PUSH_BUTTON_NORMAL, UI_EVENT_CURSOR_MOVE, true, PUSH_BUTTON_HOVER, UI_EVENT_CURSOR_IN},
        {PUSH_BUTTON_NORMAL, UI_EVENT_CURSOR_DRAG, true, PUSH_BUTTON_HOVER, UI_EVENT_CURSOR_IN},
        {PUSH_BUTTON_HOVER, UI_EVENT_CURSOR_MOVE, true, PUSH_BUTTON_HOVER, 0},
        {PUSH_BUTTON_PRESSED, UI_EVENT_CURSOR_MOVE, true, PUSH_BUTTON_PRESSED, 0},
        {PUSH_BUTTON_PRESSED, UI_EVENT_CURSOR_DRAG, true, PUSH_BUTTON_PRESSED, 0},
        {PUSH_BUTTON_HOVER, UI_EVENT_CURSOR_MOVE, false, PUSH_BUTTON_NORMAL, UI_EVENT_CURSOR_OUT},
        {PUSH_BUTTON_PRESSED, UI_EVENT_CURSOR_DRAG, false, PUSH_BUTTON_NORMAL, UI_EVENT_CURSOR_OUT},
        {PUSH_BUTTON_NORMAL, UI_EVENT_CURSOR_MOVE, false, PUSH_BUTTON_NORMAL, 0},
        {PUSH_BUTTON_NORMAL, UI_EVENT_CURSOR_DOWN, true, PUSH_BUTTON_PRESSED, 0},
        {PUSH_BUTTON_HOVER, UI_EVENT_CURSOR_DOWN, true, PUSH_BUTTON_PRESSED, 0},
        {PUSH_BUTTON_PRESSED, UI_EVENT_CURSOR_DOWN, true, PUSH_BUTTON_PRESSED, 0},
        {PUSH_BUTTON_HOVER, UI_EVENT_CURSOR_DOWN, false, PUSH_BUTTON_NORMAL, UI_EVENT_CURSOR_OUT},
        {PUSH_BUTTON_PRESSED, UI_EVENT_CURSOR_DOWN, false, PUSH_BUTTON_NORMAL, UI_EVENT_CURSOR_OUT},
        {PUSH_BUTTON_NORMAL, UI_EVENT_CURSOR_DOWN, false, PUSH_BUTTON_NORMAL, 0},
        {PUSH_BUTTON_PRESSED, UI_EVENT_CURSOR_UP, true, PUSH_BUTTON_HOVER, UI_EVENT_EXECUTE},
        {PUSH_BUTTON_PRESSED, UI_EVENT_CURSOR_UP, false, PUSH_BUTTON_PRESSED, 0},
        {PUSH_BUTTON_HOVER, UI_EVENT_CURSOR_UP, true, PUSH_BUTTON_HOVER, 0},
        {PUSH_BUTTON_NORMAL, UI_EVENT_CURSOR_UP, true, PUSH_BUTTON_NORMAL, 0},
        {PUSH_BUTTON_NORMAL, UI_EVENT_CURSOR_CLICK, true, PUSH_BUTTON_NORMAL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " event " << c.event << " inside " << c.inside);
        post(UI_EVENT_CURSOR_MOVE, OUTSIDE_X, OUTSIDE_Y);  // back to normal
        if (c.from == PUSH_BUTTON_HOVER) {
            post(UI_EVENT_CURSOR_MOVE, INSIDE_X, INSIDE_Y);
        } else if (c.from == PUSH_BUTTON_PRESSED) {
            // A press takes normal straight to pressed, with no hover on the way and no CURSOR_IN
            // raised.
            post(UI_EVENT_CURSOR_DOWN, INSIDE_X, INSIDE_Y);
        }
        // Stops here if the starting state was not reached, since the row would then test some
        // other transition.
        ASSERT_EQ(data()->state, c.from);
        // Getting to the starting state may itself raise CURSOR_OUT or CURSOR_IN; those must not
        // count towards the row.
        raised = {};
        post(c.event, c.inside ? INSIDE_X : OUTSIDE_X, c.inside ? INSIDE_Y : OUTSIDE_Y);
        EXPECT_EQ(data()->state, c.to);
        std::vector<int32_t> expected;
        if (c.raised) {
            expected.push_back(c.raised);
        }
        // Comparing the whole list also catches an extra event, a repeated one or a wrong order.
        EXPECT_EQ(raised.types, expected);
    }
}

TEST_F(PushButtonTest, GestureSequences) {
    struct Step {
        int32_t type;
        float x, y;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int32_t> raised;
        int32_t final_state;
    };
    // In the second case the drag out raises CURSOR_OUT although no CURSOR_IN came before it,
    // because the press went from normal to pressed silently. The drag back gives only hover, so
    // the release raises no EXECUTE.
    const Case cases[] = {
        {"click inside",
         {{UI_EVENT_CURSOR_DOWN, INSIDE_X, INSIDE_Y},
          {UI_EVENT_CURSOR_CLICK, INSIDE_X, INSIDE_Y},
          {UI_EVENT_CURSOR_UP, INSIDE_X, INSIDE_Y}},
         {UI_EVENT_EXECUTE},
         PUSH_BUTTON_HOVER},
        {"press, leave, come back, release",
         {{UI_EVENT_CURSOR_DOWN, INSIDE_X, INSIDE_Y},
          {UI_EVENT_CURSOR_DRAG, OUTSIDE_X, OUTSIDE_Y},
          {UI_EVENT_CURSOR_DRAG, INSIDE_X, INSIDE_Y},
          {UI_EVENT_CURSOR_UP, INSIDE_X, INSIDE_Y}},
         {UI_EVENT_CURSOR_OUT, UI_EVENT_CURSOR_IN},
         PUSH_BUTTON_HOVER},
        {"press outside, come in, release",
         {{UI_EVENT_CURSOR_DOWN, OUTSIDE_X, OUTSIDE_Y},
          {UI_EVENT_CURSOR_DRAG, INSIDE_X, INSIDE_Y},
          {UI_EVENT_CURSOR_UP, INSIDE_X, INSIDE_Y}},
         {UI_EVENT_CURSOR_IN},
         PUSH_BUTTON_HOVER},
        {"press inside, release outside",
         {{UI_EVENT_CURSOR_DOWN, INSIDE_X, INSIDE_Y}, {UI_EVENT_CURSOR_UP, OUTSIDE_X, OUTSIDE_Y}},
         {},
         PUSH_BUTTON_PRESSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        post(UI_EVENT_CURSOR_MOVE, OUTSIDE_X, OUTSIDE_Y);
        raised = {};
        for (const Step& s : c.steps) {
            post(s.type, s.x, s.y);
        }
        EXPECT_EQ(raised.types, c.raised);
        EXPECT_EQ(data()->state, c.final_state);
    }
}

TEST_F(PushButtonTest, ExecuteCarriesTheReleaseEvent) {
    // Pressed at a different point from the release below, so the coordinates checked can only be
    // those of the release. The press raises nothing, which leaves EXECUTE as the single event.
    post(UI_EVENT_CURSOR_DOWN, 20.0f, 30.0f);
    UiEvent up;
    std::memset(&up, 0, sizeof up);
    up.type = UI_EVENT_CURSOR_UP;
    up.cursor.x = 100.5f;
    up.cursor.y = 50.25f;
    up.cursor.wheel = 7.0f;  // a byte the button does not overwrite stays
    ui_object_post_event(root, &up);
    ASSERT_EQ(raised.events.size(), 1u);
    EXPECT_EQ(raised.events[0].type, UI_EVENT_EXECUTE);
    EXPECT_EQ(raised.events[0].cursor.x, 100.5f);
    EXPECT_EQ(raised.events[0].cursor.y, 50.25f);
    EXPECT_EQ(raised.events[0].cursor.wheel, 7.0f);
}

// The absolute rectangle is x 15 ... 111, y 26 ... 58, both edges inside.
TEST_F(PushButtonTest, HitTestIncludesBothEdges) {
    struct Case {
        float x, y;
        bool inside;
    };
    // The quarter steps are exact in a float and show that the hit test does not truncate: 111.25
    // cut down to 111 would count as inside. The corner (111, 58) is a hit although the last pixel
    // drawn is (110, 57).
    const Case cases[] = {
        {15.0f, 26.0f, true},   {111.0f, 58.0f, true},   {111.0f, 26.0f, true},
        {14.75f, 40.0f, false}, {111.25f, 40.0f, false}, {50.0f, 25.75f, false},
        {50.0f, 58.25f, false}, {5.0f, 6.0f, false},  // its own x, y: only the absolute position counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // Without this, hover left over from the case before could pass for a hit.
        post(UI_EVENT_CURSOR_MOVE, OUTSIDE_X, OUTSIDE_Y);
        post(UI_EVENT_CURSOR_MOVE, c.x, c.y);
        EXPECT_EQ(data()->state, c.inside ? PUSH_BUTTON_HOVER : PUSH_BUTTON_NORMAL);
    }
}

// The whole surface against one built from the stated geometry: fill
// (15, 26)-(110, 57), outline, and "OK" (16 x 15) centred on (63, 42), so
// its cells start at (55, 35).
TEST_F(PushButtonTest, DrawsFillBorderAndCentredLabel) {
    ui_object_render(&surface, root, 16);
    Surface expected;
    ASSERT_EQ(surface_create(&pool, 200, 100, &expected), 1);
    surface_fill_rect(&expected, 0, 0, 199, 99, WHITE);
    // One opaque fill is enough here: the button's two fills in the normal state use the same
    // opaque colour and end in the same pixels.
    surface_fill_rect(&expected, 15, 26, 110, 57, 0xFF303030);
    draw_rect(&expected, 15, 26, 110, 57, 0xFFC0C0C0);
    font_draw_text(&expected, 55, 35, ALIGN_TOP_LEFT, "OK", 0xFFC0C0C0);
    int32_t label_pixels = 0;
    for (int32_t i = 0; i < 200 * 100; i++) {
        ASSERT_EQ(surface.pixels[i], expected.pixels[i]) << "at " << i % 200 << "," << i / 200;
        int32_t x = i % 200;
        int32_t y = i / 200;
        // The label and the outline share a colour, so the strict bounds keep outline pixels out
        // of the count.
        if (x > 15 && x < 110 && y > 26 && y < 57 && surface.pixels[i] == 0xFFC0C0C0) {
            label_pixels++;
        }
    }
    // Both surfaces get their text from the same font code, so a label that drew nothing would
    // still compare equal; this count rules that out.
    EXPECT_GT(label_pixels, 20);
    EXPECT_EQ(pixel(15, 26), 0xFFC0C0C0u);
    EXPECT_EQ(pixel(110, 57), 0xFFC0C0C0u);
    EXPECT_EQ(pixel(111, 58), WHITE);
    EXPECT_EQ(pixel(16, 27), 0xFF303030u);
}

// The fill follows the state; a disabled button is drawn normal and stays so.
TEST_F(PushButtonTest, FillFollowsState) {
    struct Case {
        const char* name;
        int32_t event;  // 0: none
        int32_t enabled;
        Color fill;
        int32_t state_after;
    };
    const Case cases[] = {
        {"normal", 0, 1, 0xFF303030, PUSH_BUTTON_NORMAL},
        {"hover", UI_EVENT_CURSOR_MOVE, 1, 0xFF202020, PUSH_BUTTON_HOVER},
        {"pressed", UI_EVENT_CURSOR_DOWN, 1, 0xFF404040, PUSH_BUTTON_PRESSED},
        {"disabled while hovered", UI_EVENT_CURSOR_MOVE, 0, 0xFF303030, PUSH_BUTTON_NORMAL},
        {"disabled while pressed", UI_EVENT_CURSOR_DOWN, 0, 0xFF303030, PUSH_BUTTON_NORMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier row may have left the button disabled.
        button->enabled = 1;
        post(UI_EVENT_CURSOR_MOVE, OUTSIDE_X, OUTSIDE_Y);
        if (c.event) {
            post(c.event, INSIDE_X, INSIDE_Y);
        }
        // Disabled only after the event, so that rendering finds a hovered or pressed button and
        // has to reset it itself.
        button->enabled = c.enabled;
        surface_fill_rect(&surface, 0, 0, 199, 99, WHITE);
        ui_object_render(&surface, root, 16);
        // The first and last pixels inside the outline, (15 + 1, 26 + 1) and (110 - 1, 57 - 1),
        // both well clear of the label in the middle.
        EXPECT_EQ(pixel(16, 27), c.fill);
        EXPECT_EQ(pixel(109, 56), c.fill);
        EXPECT_EQ(data()->state, c.state_after);
    }
}

// Two fills, not one: a translucent background shows the second blend.
// 0x80FFFFFF over black gives 0x80 per channel, and again over that 0xBF.
TEST_F(PushButtonTest, BackgroundIsFilledTwice) {
    // Black, because translucent white blended over white would look the same after one fill or
    // two.
    surface_fill_rect(&surface, 0, 0, 199, 99, 0xFF000000);
    data()->background_color = 0x80FFFFFF;
    data()->show_border = 0;
    ui_object_render(&surface, root, 16);
    EXPECT_EQ(pixel(16, 27), 0xFFBFBFBFu);
    EXPECT_EQ(pixel(15, 26), 0xFFBFBFBFu);  // no border: the corner is fill too
    EXPECT_EQ(pixel(14, 26), 0xFF000000u);
}

TEST_F(PushButtonTest, DrawsNothingWhenHiddenOrNotAButton) {
    button->visible = 0;
    push_button_render(&surface, button, 16);  // called directly, past the tree's own test
    // Visible again before the type changes, so that only the type check can stop the second call.
    button->visible = 1;
    button->type = UI_TYPE_SCROLLBAR;
    push_button_render(&surface, button, 16);
    button->type = UI_TYPE_PUSH_BUTTON;
    for (int32_t i = 0; i < 200 * 100; i++) {
        ASSERT_EQ(surface.pixels[i], WHITE) << i;
    }
}

// Every allocation can fail. Each one needs more than 8 bytes, so stepping
// the pool size by 8 makes each of them (record, object, label, the four
// handlers) the one that fails at some size; every time nothing may be left
// linked or allocated.
TEST(PushButtonCreate, FailsCleanlyAtEveryStep) {
    expect_clean_failures(
        [](MemoryPool* pool, UiObject* parent) {
            // With its terminator this label asks for 27 bytes, above the 8-byte step; "OK" would
            // ask for just 3.
            return push_button_create(pool, parent, 0, 0, 96, 32, "A longer label, two blocks");
        },
        [](UiObject* button) {
            // Counts the handlers of a button that was created successfully: move, drag, down and
            // up. No recorder is registered here, so creation alone accounts for the four.
            int32_t handlers = 0;
            for (UiEventHandler* h = button->handlers; h; h = h->next) {
                handlers++;
            }
            EXPECT_EQ(handlers, 4);
        },
        7);
}

}  // namespace
