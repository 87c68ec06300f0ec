#include "ui/scrollbar.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "ui/create_failure_fixture.h"
#include "ui/event_fixture.h"

namespace {

constexpr Color PAPER = 0xFF112233;  // the surface before the bar draws

class Bar : public ::testing::Test {
protected:
    void SetUp() override {
        memory.assign(4 << 20, 0);
        pool = pool_init(memory.data(), static_cast<uint32_t>(memory.size()));
        root = ui_object_create(&pool, nullptr, 0, 0, 0, 0);
        // A parent off the origin, so that the bar's absolute position counts.
        panel = ui_object_create(&pool, root, 4, 6, 0, 0);
        ASSERT_EQ(surface_create(&pool, 900, 700, &screen), 1);
    }

    // A bar whose absolute top-left corner is (x, y), counting its changes.
    UiObject* make(int32_t x, int32_t y, int32_t w, int32_t h, int32_t orientation, int32_t min, int32_t max) {
        UiObject* obj = scrollbar_create(&pool, panel, x - 4, y - 6, w, h, orientation);
        EXPECT_NE(obj, nullptr);
        ScrollBar* sb = scrollbar_record(obj);
        sb->min = min;
        sb->max = max;
        changes = 0;
        ui_object_register_event(obj, UI_EVENT_VALUE_CHANGED, count_change, this);
        return obj;
    }
    static void count_change(UiObject* obj, UiEvent* event, void* user) {
        Bar* self = static_cast<Bar*>(user);
        self->changes++;
        self->reported.push_back(scrollbar_record(obj)->value);
        // Nothing but the type: the whole payload is zero.
        EXPECT_EQ(event->type, UI_EVENT_VALUE_CHANGED);
        const size_t start = offsetof(UiEvent, cursor);
        const uint8_t* payload = reinterpret_cast<const uint8_t*>(event) + start;
        for (size_t i = 0; i < sizeof(UiEvent) - start; i++) {
            EXPECT_EQ(payload[i], 0) << i;
        }
    }
    void post(int32_t type, float x, float y) { post_cursor(root, type, x, y); }
    void render() {
        surface_fill_rect(&screen, 0, 0, screen.width - 1, screen.height - 1, PAPER);
        ui_object_render(&screen, root, 16);
    }
    Color pixel(int32_t x, int32_t y) { return screen.pixels[y * screen.width + x]; }

    std::vector<uint8_t> memory;
    MemoryPool pool;
    UiObject* root;
    UiObject* panel;
    Surface screen;
    int32_t changes = 0;
    std::vector<int32_t> reported;
};

TEST_F(Bar, CreationSetsTheDefaults) {
    UiObject* obj = scrollbar_create(&pool, panel, 3, 5, 200, 20, SCROLLBAR_VERTICAL);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->type, UI_TYPE_SCROLLBAR);
    EXPECT_EQ(obj->x, 3.0f);
    EXPECT_EQ(obj->width, 200.0f);
    EXPECT_EQ(obj->parent, panel);
    EXPECT_EQ(obj->on_render, scrollbar_render);
    EXPECT_EQ(obj->on_free, nullptr);
    ScrollBar* sb = scrollbar_record(obj);
    ASSERT_EQ(sb, obj->type_data);
    EXPECT_EQ(sb->orientation, SCROLLBAR_VERTICAL);
    EXPECT_EQ(sb->released, 1);
    EXPECT_EQ(sb->min, 0);
    EXPECT_EQ(sb->max, 100);
    EXPECT_EQ(sb->value, 0);
    EXPECT_EQ(sb->last_value, 0);
    EXPECT_EQ(sb->thumb_length, 16);
    EXPECT_EQ(sb->color, 0xFFC0C0C0u);
    EXPECT_EQ(sb->background_color, 0xFF303030u);
    EXPECT_EQ(sb->drag_x + sb->drag_y + sb->offset_x + sb->offset_y, 0.0f);
    std::vector<int32_t> types;
    for (UiEventHandler* h = obj->handlers; h; h = h->next) {
        types.push_back(h->type);
        EXPECT_EQ(h->user, nullptr);
    }
    EXPECT_EQ(types, (std::vector<int32_t>{UI_EVENT_CURSOR_DOWN, UI_EVENT_CURSOR_MOVE, UI_EVENT_CURSOR_UP,
                                           UI_EVENT_CURSOR_DRAG}));

    // Not a bar: no record, and rendering it draws nothing.
    EXPECT_EQ(scrollbar_record(panel), nullptr);
    EXPECT_EQ(scrollbar_record(nullptr), nullptr);
    surface_fill_rect(&screen, 0, 0, 899, 699, PAPER);
    UiObject* plain = ui_object_create(&pool, nullptr, 0, 0, 100, 100);
    scrollbar_render(&screen, plain, 0);
    EXPECT_EQ(pixel(0, 0), PAPER);
}

TEST_F(Bar, CreationFailsCleanlyAtEveryAllocation) {
    expect_clean_failures(
        [](MemoryPool* p, UiObject* parent) {
            return scrollbar_create(p, parent, 0, 0, 100, 20, SCROLLBAR_HORIZONTAL);
        },
        [](UiObject* obj) { EXPECT_NE(scrollbar_record(obj), nullptr); },
        6);  // object, record, four handlers
}

// What one event does to a bar in a given state. Horizontal bars lie at
// (10, 20), 800 x 24, range 0..10000: the thumb starts at 10 + trunc(784 v /
// 10000) and a page is 10000 x 16 / 800 = 200. Vertical bars lie at (850,
// 40), 24 x 600, range 0..800: the thumb starts at 40 + trunc(584 v / 800)
// and a page is 16 x 800 / 600 = 21.
struct EventCase {
    const char* name;
    int32_t orientation;
    int32_t w, h;
    int32_t released, value, last_value;  // before
    int32_t type;
    float x, y;
    int32_t released_after, value_after, changes;
};

TEST_F(Bar, StateTable) {
    const int32_t H = SCROLLBAR_HORIZONTAL;
    const int32_t V = SCROLLBAR_VERTICAL;
    const EventCase cases[] = {
        // idle, horizontal
        {"down on the thumb starts a drag", H, 800, 24, 1, 0, 0, UI_EVENT_CURSOR_DOWN, 15, 30, 0, 0, 0},
        {"down on the thumb's far edge", H, 800, 24, 1, 5000, 5000, UI_EVENT_CURSOR_DOWN, 418, 44, 0, 5000, 0},
        {"down right of the thumb pages up", H, 800, 24, 1, 5000, 5000, UI_EVENT_CURSOR_DOWN, 419, 30, 1, 5200, 1},
        {"down left of the thumb pages down", H, 800, 24, 1, 5000, 5000, UI_EVENT_CURSOR_DOWN, 401, 30, 1, 4800, 1},
        {"paging stops at max", H, 800, 24, 1, 9900, 9900, UI_EVENT_CURSOR_DOWN, 805, 30, 1, 10000, 1},
        {"paging stops at min", H, 800, 24, 1, 150, 150, UI_EVENT_CURSOR_DOWN, 12, 30, 1, 0, 1},
        {"paging from min at the far end", H, 800, 24, 1, 0, 0, UI_EVENT_CURSOR_DOWN, 810, 44, 1, 200, 1},
        {"paging from max at the near end", H, 800, 24, 1, 10000, 10000, UI_EVENT_CURSOR_DOWN, 10, 20, 1, 9800, 1},
        {"a page back to the last report says nothing", H, 800, 24, 1, 10000, 9800, UI_EVENT_CURSOR_DOWN, 10, 30, 1,
         9800, 0},
        {"down outside the bar", H, 800, 24, 1, 5000, 5000, UI_EVENT_CURSOR_DOWN, 300, 45, 1, 5000, 0},
        {"down left of the bar", H, 800, 24, 1, 5000, 5000, UI_EVENT_CURSOR_DOWN, 9.5f, 30, 1, 5000, 0},
        {"drag while idle", H, 800, 24, 1, 5000, 5000, UI_EVENT_CURSOR_DRAG, 500, 30, 1, 5000, 0},
        {"the wheel does nothing", H, 800, 24, 1, 5000, 5000, UI_EVENT_CURSOR_WHEEL, 300, 30, 1, 5000, 0},
        {"a click event does nothing", H, 800, 24, 1, 5000, 5000, UI_EVENT_CURSOR_CLICK, 300, 30, 1, 5000, 0},
        {"a key does nothing", H, 800, 24, 1, 5000, 5000, UI_EVENT_KEY_DOWN, 0, 0, 1, 5000, 0},
        // dragging
        {"a plain move ends the drag", H, 800, 24, 0, 5000, 5000, UI_EVENT_CURSOR_MOVE, 600, 300, 1, 5000, 0},
        {"up anywhere ends the drag", H, 800, 24, 0, 5000, 5000, UI_EVENT_CURSOR_UP, 0, 600, 1, 5000, 0},
        {"a drag keeps dragging", H, 800, 24, 0, 5000, 5000, UI_EVENT_CURSOR_DRAG, 500, 30, 0, 5000, 0},
        // too small to use
        {"10 wide takes no clicks", H, 10, 24, 1, 50, 50, UI_EVENT_CURSOR_DOWN, 18, 30, 1, 50, 0},
        {"9 high takes no clicks", H, 800, 9, 1, 5000, 5000, UI_EVENT_CURSOR_DOWN, 300, 25, 1, 5000, 0},
        // vertical: the thumb is hit from the third column on
        {"vertical down on the thumb", V, 24, 600, 1, 400, 400, UI_EVENT_CURSOR_DOWN, 860, 340, 0, 400, 0},
        {"vertical beside the thumb pages", V, 24, 600, 1, 400, 400, UI_EVENT_CURSOR_DOWN, 851, 340, 1, 421, 1},
        {"vertical above the thumb pages up", V, 24, 600, 1, 400, 400, UI_EVENT_CURSOR_DOWN, 860, 331, 1, 379, 1},
        {"vertical below the thumb pages down", V, 24, 600, 1, 400, 400, UI_EVENT_CURSOR_DOWN, 860, 600, 1, 421, 1},
        {"vertical paging stops at max", V, 24, 600, 1, 790, 790, UI_EVENT_CURSOR_DOWN, 860, 635, 1, 800, 1},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t x = c.orientation == H ? 10 : 850;
        int32_t y = c.orientation == H ? 20 : 40;
        UiObject* obj = make(x, y, c.w, c.h, c.orientation, 0, c.orientation == H ? 10000 : 800);
        ScrollBar* sb = scrollbar_record(obj);
        sb->released = c.released;
        sb->value = c.value;
        sb->last_value = c.last_value;
        sb->drag_x = 300;
        sb->offset_x = 100;
        post(c.type, c.x, c.y);
        EXPECT_EQ(sb->released, c.released_after);
        EXPECT_EQ(sb->value, c.value_after);
        EXPECT_EQ(changes, c.changes);
        if (c.changes) {
            EXPECT_EQ(sb->last_value, c.value_after);
        }
        if (c.type == UI_EVENT_CURSOR_DOWN && c.released_after == 0 && c.released == 1) {
            EXPECT_EQ(sb->drag_x, c.x);  // the drag starts where the cursor went down
            EXPECT_EQ(sb->drag_y, c.y);
        }
        ui_object_delete(obj);
    }
}

TEST_F(Bar, RepeatedPagingWalksTheWholeRange) {
    UiObject* obj = make(10, 20, 800, 24, SCROLLBAR_HORIZONTAL, 0, 10000);
    ScrollBar* sb = scrollbar_record(obj);
    for (int32_t i = 0; i < 60; i++) {
        post(UI_EVENT_CURSOR_DOWN, 809, 30);  // right of the thumb until the thumb gets there
        post(UI_EVENT_CURSOR_UP, 809, 30);
        render();
    }
    EXPECT_EQ(sb->value, 10000);
    EXPECT_EQ(changes, 50);  // 200 each, and no event once at max
    EXPECT_EQ(reported.front(), 200);
    EXPECT_EQ(reported.back(), 10000);
    // At max the thumb sits at the end: the last 16 pixels (inset) are thumb.
    EXPECT_EQ(pixel(10 + 784 + 2, 30), SCROLLBAR_DEFAULT_COLOR);
    EXPECT_EQ(pixel(10 + 784 + 1, 30), SCROLLBAR_DEFAULT_BACKGROUND_COLOR);
}

TEST_F(Bar, DraggingPastTheEndsPinsTheThumb) {
    UiObject* obj = make(10, 20, 800, 24, SCROLLBAR_HORIZONTAL, 0, 10000);
    ScrollBar* sb = scrollbar_record(obj);
    UiObject* sibling = ui_object_create(&pool, root, 0, 0, 0, 0);
    int32_t sibling_heard = 0;
    ui_object_register_event(
        sibling, UI_EVENT_ANY, [](UiObject*, UiEvent*, void* n) { ++*static_cast<int32_t*>(n); }, &sibling_heard);

    post(UI_EVENT_CURSOR_DOWN, 15, 30);
    ASSERT_EQ(sb->released, 0);
    render();  // takes the focus: the rest of the drag comes to the bar alone
    EXPECT_EQ(obj->has_focus, 1);
    int32_t heard_before = sibling_heard;

    struct Step {
        float x, y;
        float offset;   // afterwards
        float drag_x;   // afterwards
        int32_t value;  // after the next render
    };
    const Step steps[] = {
        {115, 30, 100, 115, 1275},    // 100 px: 10000 x 100 / 784
        {2000, 30, 784, 115, 10000},  // past the end: pinned, drag_x kept
        {105, 500, 774, 105, 9872},   // back inside, far below: relative to 115
        {-50, 30, 0, 105, 0},         // past the start
        {95, 30, 0, 95, 0},           // 10 px left of 105: clamped at 0
        {395, 30, 300, 395, 3826},   {1000, 30, 784, 395, 10000},
        {810, 30, 784, 810, 10000},  // the bar's last pixel: at or above the end
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        post(UI_EVENT_CURSOR_DRAG, s.x, s.y);
        EXPECT_EQ(sb->offset_x, s.offset);
        EXPECT_EQ(sb->drag_x, s.drag_x);
        render();
        EXPECT_EQ(sb->value, s.value);
        EXPECT_EQ(sb->last_value, s.value);
    }
    EXPECT_EQ(reported, (std::vector<int32_t>{1275, 10000, 9872, 0, 3826, 10000}));
    EXPECT_EQ(sibling_heard, heard_before);

    // Releasing ends it; the value stays, and the next render gives the
    // focus back and puts the thumb where the value says.
    sb->offset_x = 3;
    post(UI_EVENT_CURSOR_UP, 500, 500);
    EXPECT_EQ(sb->released, 1);
    EXPECT_EQ(sb->value, 10000);
    render();
    EXPECT_EQ(obj->on_focus_path, 0);
    EXPECT_EQ(root->on_focus_path, 0);
    EXPECT_EQ(sb->offset_x, 784.0f);
    post(UI_EVENT_CURSOR_MOVE, 0, 0);
    EXPECT_GT(sibling_heard, heard_before);
    EXPECT_EQ(reported.size(), 6u);
}

TEST_F(Bar, VerticalDragFollowsTheCursorsY) {
    UiObject* obj = make(850, 40, 24, 600, SCROLLBAR_VERTICAL, 0, 800);
    ScrollBar* sb = scrollbar_record(obj);
    post(UI_EVENT_CURSOR_DOWN, 860, 45);
    ASSERT_EQ(sb->released, 0);
    render();
    post(UI_EVENT_CURSOR_DRAG, 0, 118);  // far left of the bar: only y counts
    EXPECT_EQ(sb->offset_y, 73.0f);
    EXPECT_EQ(sb->offset_x, 0.0f);
    render();
    EXPECT_EQ(sb->value, 100);  // 800 x 73 / 584
    post(UI_EVENT_CURSOR_DRAG, 860, 700);
    EXPECT_EQ(sb->offset_y, 584.0f);
    render();
    EXPECT_EQ(sb->value, 800);
    EXPECT_EQ(changes, 2);
}

TEST_F(Bar, PressingTheThumbCanReportOneLowerThroughRounding) {
    // 784 x 19 / 10000 and back in floats gives 18.99...: the press itself
    // changes nothing, the render after it reports 18.
    UiObject* obj = make(10, 20, 800, 24, SCROLLBAR_HORIZONTAL, 0, 10000);
    ScrollBar* sb = scrollbar_record(obj);
    sb->value = 19;
    sb->last_value = 19;
    render();
    EXPECT_EQ(changes, 0);
    post(UI_EVENT_CURSOR_DOWN, 15, 30);
    ASSERT_EQ(sb->released, 0);
    EXPECT_EQ(sb->value, 19);
    render();
    EXPECT_EQ(sb->value, 18);
    EXPECT_EQ(reported, std::vector<int32_t>{18});
    // Where the float round trip is exact, a press reports nothing.
    post(UI_EVENT_CURSOR_UP, 15, 30);
    sb->value = 5000;
    sb->last_value = 5000;
    render();
    post(UI_EVENT_CURSOR_DOWN, 405, 30);
    render();
    EXPECT_EQ(sb->value, 5000);
    EXPECT_EQ(reported.size(), 1u);
}

TEST_F(Bar, DrawsTrackOutlineAndThumb) {
    UiObject* h = make(10, 20, 800, 24, SCROLLBAR_HORIZONTAL, 0, 10000);
    scrollbar_record(h)->value = 5000;  // thumb at 10 + 392
    UiObject* v = make(850, 40, 24, 600, SCROLLBAR_VERTICAL, 0, 800);
    scrollbar_record(v)->value = 800;  // written directly: thumb at the bottom
    render();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(scrollbar_record(v)->offset_y, 584.0f);

    const Color C = SCROLLBAR_DEFAULT_COLOR;
    const Color B = SCROLLBAR_DEFAULT_BACKGROUND_COLOR;
    struct Probe {
        int32_t x, y;
        Color expected;
    };
    const Probe probes[] = {
        // horizontal: outline on the bar's own rectangle (10,20)-(809,43)
        {10, 20, C},
        {809, 20, C},
        {10, 43, C},
        {809, 43, C},
        {400, 20, C},
        {10, 30, C},
        {9, 30, PAPER},
        {810, 30, PAPER},
        {400, 19, PAPER},
        {400, 44, PAPER},
        // horizontal track
        {11, 21, B},
        {100, 30, B},
        {808, 42, B},
        // horizontal thumb: (402 + 2, 22)-(402 + 13, 41)
        {404, 22, C},
        {415, 41, C},
        {410, 30, C},
        {403, 30, B},
        {416, 30, B},
        {410, 21, B},
        {410, 42, B},
        // vertical: outline (850,40)-(873,639)
        {850, 40, C},
        {873, 639, C},
        {849, 300, PAPER},
        {874, 300, PAPER},
        {860, 640, PAPER},
        // vertical thumb: (852, 40 + 584 + 2)-(871, 40 + 584 + 13)
        {852, 626, C},
        {871, 637, C},
        {860, 630, C},
        {851, 630, B},
        {872, 630, B},
        {860, 625, B},
        {860, 638, B},
        {860, 300, B},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(pixel(p.x, p.y), p.expected) << p.x << "," << p.y;
    }

    // Moving the value moves the thumb at the next frame.
    scrollbar_record(h)->value = 0;
    render();
    EXPECT_EQ(pixel(12, 30), C);
    EXPECT_EQ(pixel(410, 30), B);

    // Out-of-range values are clamped when drawn, silently.
    scrollbar_record(h)->value = -40;
    scrollbar_record(v)->value = 9000;
    render();
    EXPECT_EQ(scrollbar_record(h)->value, 0);
    EXPECT_EQ(scrollbar_record(v)->value, 800);
    EXPECT_EQ(changes, 0);
}

TEST_F(Bar, TooSmallBarsDrawNothing) {
    struct Case {
        int32_t w, h;
        bool drawn;
    };
    const Case cases[] = {{10, 24, false}, {11, 24, true}, {800, 9, false}, {800, 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w * 1000 + c.h);
        UiObject* obj = make(10, 20, c.w, c.h, SCROLLBAR_HORIZONTAL, 0, 100);
        render();
        EXPECT_EQ(pixel(10, 20) != PAPER, c.drawn);
        ui_object_delete(obj);
    }
}

TEST_F(Bar, AnEmptyRangeOrAFullLengthThumbStaysStill) {
    struct Case {
        const char* name;
        int32_t min, max, thumb;
    };
    const Case cases[] = {
        {"empty range", 50, 50, 16},
        {"thumb as long as the bar", 0, 100, 800},
        {"thumb longer than the bar", 0, 100, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiObject* obj = make(10, 20, 800, 24, SCROLLBAR_HORIZONTAL, c.min, c.max);
        ScrollBar* sb = scrollbar_record(obj);
        sb->thumb_length = c.thumb;
        sb->value = c.min;
        sb->last_value = c.min;
        for (float x : {11.0f, 400.0f, 808.0f}) {
            post(UI_EVENT_CURSOR_DOWN, x, 30);
            EXPECT_EQ(sb->released, 1);
            post(UI_EVENT_CURSOR_DRAG, x + 50, 30);
            render();
        }
        // Even a drag forced on it moves nothing.
        sb->released = 0;
        sb->offset_x = 30;
        render();
        EXPECT_EQ(sb->value, c.min);
        EXPECT_EQ(changes, 0);
        post(UI_EVENT_CURSOR_UP, 0, 0);
        render();
        EXPECT_EQ(root->on_focus_path, 0);
        ui_object_delete(obj);
    }
}

}  // namespace
