/*
 * Checks both halves of the input path: host_translate, which turns a queued message into
 * UiEvents, and host_window_proc, which decides what is queued. The translation tests build a
 * HostEvent by hand and compare whole event records, byte for byte, with expected ones. One
 * HostInput is carried through the steps of a test where the memory of the last press matters. The
 * window procedure tests share the global queue and host_platform, so they install the fake
 * platform before sending messages.
 */
#include "host/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/fake/platform_fake.h"

static FakePlatform fake_platform;  // the test host's record, this file's

// lparam of a cursor message at window pixel (x, y), 16 bits each.
static int64_t at(int32_t x, int32_t y) {
    // Going through uint32_t makes negative positions wrap, and the mask keeps them out of the
    // other half: at(-3, -1) packs x as 0xFFFD and y as 0xFFFF. The result is a positive 64-bit
    // number, because the sign is gone before the widening.
    return static_cast<int64_t>((static_cast<uint32_t>(y) & 0xFFFF) << 16 | (static_cast<uint32_t>(x) & 0xFFFF));
}

static HostView unscaled() {
    HostView view = {};
    view.sx = 1.0f;
    view.sy = 1.0f;
    return view;
}

static std::vector<UiEvent> translate(HostInput* input, const HostView& view, uint32_t message, uint64_t wparam,
                                      int64_t lparam) {
    // The record holds lparam before wparam, the reverse of this helper's parameters.
    HostEvent event = {message, lparam, wparam};
    UiEvent out[HOST_MAX_EVENTS];
    // The filler is not zero, so a payload byte that host_translate fails to clear shows up in the
    // comparison.
    std::memset(out, 0x5A, sizeof out);
    int32_t count = host_translate(input, &event, &view, out);
    // Only the events are copied. A string event's text still points into `input` and changes with
    // the next character.
    return std::vector<UiEvent>(out, out + count);
}

static UiEvent cursor(int32_t type, float x, float y, float wheel = 0, int32_t modifiers = 0) {
    UiEvent event;
    // Clearing the whole record, as host_translate does for its own events, gives the bytes
    // outside the cursor payload a known value for memcmp.
    std::memset(&event, 0, sizeof event);
    event.type = type;
    event.cursor = {x, y, wheel, modifiers};
    return event;
}

// Whole-record comparison, so that stray payload bytes fail too.
static void expect_events(const std::vector<UiEvent>& got, const std::vector<UiEvent>& want) {
    // A fatal failure returns from this helper before the loop can index past the shorter list;
    // the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].type, want[i].type) << i;
        // Floats are compared by their bits and pointers by address, so expected coordinates must
        // be computed just as host_translate computes them, and string events are checked field by
        // field instead.
        EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof(UiEvent)), 0) << "event " << i << " type " << want[i].type;
    }
}

TEST(HostTranslate, ClickNeedsReleaseOnThePressPixel) {
    HostInput input;
    host_input_reset(&input);
    HostView view = unscaled();
    expect_events(translate(&input, view, HOST_WM_LBUTTONDOWN, HOST_MK_LBUTTON, at(40, 30)),
                  {cursor(UI_EVENT_CURSOR_DOWN, 40, 30)});
    // The click comes before the release, and the match also forgets the press, which the next
    // step relies on.
    expect_events(translate(&input, view, HOST_WM_LBUTTONUP, 0, at(40, 30)),
                  {cursor(UI_EVENT_CURSOR_CLICK, 40, 30), cursor(UI_EVENT_CURSOR_UP, 40, 30)});
    // A second release without a new press is no click.
    expect_events(translate(&input, view, HOST_WM_LBUTTONUP, 0, at(40, 30)), {cursor(UI_EVENT_CURSOR_UP, 40, 30)});
    // One pixel apart, in either direction.
    translate(&input, view, HOST_WM_LBUTTONDOWN, HOST_MK_LBUTTON, at(40, 30));
    expect_events(translate(&input, view, HOST_WM_LBUTTONUP, 0, at(41, 30)), {cursor(UI_EVENT_CURSOR_UP, 41, 30)});
    // The missed release above did not clear the remembered press; this new one overwrites it with
    // the same pixel.
    translate(&input, view, HOST_WM_LBUTTONDOWN, HOST_MK_LBUTTON, at(40, 30));
    expect_events(translate(&input, view, HOST_WM_LBUTTONUP, 0, at(40, 29)), {cursor(UI_EVENT_CURSOR_UP, 40, 29)});
    // Nothing pressed since the reset: the remembered (-1, -1) matches no
    // pixel, not even the 16-bit 0xFFFF of a captured negative position.
    host_input_reset(&input);
    // The halves are read as 65535 and compared as int32_t with -1, so they differ, and the
    // unscaled position stays 65535.
    expect_events(translate(&input, view, HOST_WM_LBUTTONUP, 0, at(-1, -1)),
                  {cursor(UI_EVENT_CURSOR_UP, 65535, 65535)});
}

TEST(HostTranslate, MessageTable) {
    HostView scaled = {};
    scaled.sx = 1066.0f / 960.0f;
    scaled.sy = 600.0f / 540.0f;
    // Cursor messages at window pixel (x, y), read as 16 unsigned bits each.
    struct Case {
        const char* name;
        uint32_t message;
        uint64_t wparam;
        int32_t x, y;
        int32_t type;  // 0: no event
    };
    const uint64_t all_three = HOST_MK_LBUTTON | HOST_MK_RBUTTON | HOST_MK_MBUTTON;
    const Case cases[] = {
        {"move", HOST_WM_MOUSEMOVE, 0, 480, 270, UI_EVENT_CURSOR_MOVE},
        {"drag with left", HOST_WM_MOUSEMOVE, HOST_MK_LBUTTON, 480, 270, UI_EVENT_CURSOR_DRAG},
        {"drag with all three", HOST_WM_MOUSEMOVE, all_three, 1, 2, UI_EVENT_CURSOR_DRAG},
        {"right held is a move", HOST_WM_MOUSEMOVE, HOST_MK_RBUTTON, 1, 2, UI_EVENT_CURSOR_MOVE},
        {"captured negative reads large", HOST_WM_MOUSEMOVE, HOST_MK_LBUTTON, -3, -1, UI_EVENT_CURSOR_DRAG},
        {"right down", HOST_WM_RBUTTONDOWN, HOST_MK_RBUTTON, 10, 20, UI_EVENT_CURSOR_RDOWN},
        {"right up", HOST_WM_RBUTTONUP, 0, 10, 20, UI_EVENT_CURSOR_RUP},
        {"middle down", HOST_WM_MBUTTONDOWN, HOST_MK_MBUTTON, 10, 20, UI_EVENT_CURSOR_MDOWN},
        {"middle up", HOST_WM_MBUTTONUP, 0, 10, 20, UI_EVENT_CURSOR_MUP},
        {"focus gained", HOST_WM_SETFOCUS, 0, 0, 0, 0},
        {"focus lost", HOST_WM_KILLFOCUS, 0, 0, 0, 0},
        {"drop", HOST_WM_DROPFILES, 1234, 0, 0, 0},
        {"unknown", 15, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int64_t high : {static_cast<int64_t>(0),
                             static_cast<int64_t>(0x7FFF00000000)}) {  // bits above the two halves are ignored
            HostInput input;
            host_input_reset(&input);
            std::vector<UiEvent> got = translate(&input, scaled, c.message, c.wparam, high | at(c.x, c.y));
            if (c.type == 0) {
                EXPECT_TRUE(got.empty());
            } else {
                // The uint16_t cast repeats the unsigned reading of the halves: -3 becomes 65533
                // before scaling. Same operands and same order as in host_translate keep the float
                // bits equal.
                float x = static_cast<float>(static_cast<uint16_t>(c.x)) * scaled.sx;
                float y = static_cast<float>(static_cast<uint16_t>(c.y)) * scaled.sy;
                expect_events(got, {cursor(c.type, x, y)});
            }
        }
    }
}

TEST(HostTranslate, WindowCentreLandsOnSurfaceCentre) {
    HostView view = {};
    view.sx = 1066.0f / 960.0f;
    view.sy = 600.0f / 540.0f;
    HostInput input;
    host_input_reset(&input);
    std::vector<UiEvent> got = translate(&input, view, HOST_WM_MOUSEMOVE, 0, at(480, 270));
    ASSERT_EQ(got.size(), 1u);
    // 480 * 1066 / 960 is 533 and 270 * 600 / 540 is 300. The tolerance is there because the
    // ratios are rounded to float.
    EXPECT_NEAR(got[0].cursor.x, 533.0f, 0.01f);
    EXPECT_NEAR(got[0].cursor.y, 300.0f, 0.01f);
}

TEST(HostTranslate, KeysAndCharacters) {
    HostInput input;
    host_input_reset(&input);
    HostView view = unscaled();
    UiEvent key;
    std::memset(&key, 0, sizeof key);
    key.type = UI_EVENT_KEY_DOWN;
    key.key.key = 65;
    // A key event takes nothing from lparam, so the nonzero value here must leave no trace in the
    // record.
    expect_events(translate(&input, view, HOST_WM_KEYDOWN, 65, 0x1E0001), {key});
    // The modifiers the backends add above the code.
    key.key.key = 0x25;
    key.key.modifiers = UI_MOD_SHIFT;
    expect_events(translate(&input, view, HOST_WM_KEYDOWN, 0x25 | HOST_KEY_SHIFT, 0), {key});
    key.key.key = 'O';
    key.key.modifiers = UI_MOD_SHIFT | UI_MOD_CTRL;
    expect_events(translate(&input, view, HOST_WM_KEYDOWN, 'O' | HOST_KEY_SHIFT | HOST_KEY_CONTROL, 0), {key});

    std::vector<UiEvent> got = translate(&input, view, HOST_WM_CHAR, 'a', 0x1E0001);
    ASSERT_EQ(got.size(), 1u);
    // The text is a pointer into `input`, so its characters are compared rather than the record's
    // bytes.
    EXPECT_EQ(got[0].type, UI_EVENT_STRING);
    EXPECT_STREQ(got[0].string.text, "a");
    // Only the low byte of the character code is kept (e acute as 0xE9 of U+00E9,
    // and of U+01E9).
    got = translate(&input, view, HOST_WM_CHAR, 0x01E9, 0);
    ASSERT_EQ(got.size(), 1u);
    // Where char is signed, 0xE9 would read as a negative number; the cast compares the byte
    // itself.
    EXPECT_EQ(static_cast<uint8_t>(got[0].string.text[0]), 0xE9);
    EXPECT_EQ(got[0].string.text[1], 0);
}

TEST(HostTranslate, SizeIsUnscaledAndMinimisedGivesNothing) {
    HostInput input;
    host_input_reset(&input);
    HostView view = {};
    view.sx = 2.0f;
    view.sy = 3.0f;
    UiEvent resize;
    std::memset(&resize, 0, sizeof resize);
    resize.type = UI_EVENT_WINDOW_RESIZE;
    resize.size = {800, 400};
    // With scales of 2 and 3 the event still says 800 x 400, since a resize reports window pixels,
    // unlike the cursor messages.
    expect_events(translate(&input, view, HOST_WM_SIZE, 0, at(800, 400)), {resize});
    EXPECT_TRUE(translate(&input, view, HOST_WM_SIZE, 1, 0).empty());
    // One zero side is enough to suppress the event, whichever it is.
    EXPECT_TRUE(translate(&input, view, HOST_WM_SIZE, 0, at(0, 400)).empty());
    EXPECT_TRUE(translate(&input, view, HOST_WM_SIZE, 0, at(800, 0)).empty());
}

TEST(HostTranslate, WheelPositionFromTheWindowRectangles) {
    HostInput input;
    host_input_reset(&input);
    HostView view = {};
    view.sx = 0.5f;
    view.sy = 2.0f;
    // Outer rectangle 100..1086 x 50..629 around a 960 x 540 client: the
    // frame and caption are 629 - 540 - 50 = 39 rows together.
    view.window = {100, 50, 1086, 629};
    view.client = {0, 0, 960, 540};
    // -120 as 16 bits is 0xFF88, placed in the high half of the low 32 bits. The uint16_t step
    // stops the sign from spreading into the bits above, and host_translate restores it through
    // int16_t.
    uint64_t down_one_notch = static_cast<uint64_t>(static_cast<uint16_t>(-HOST_WHEEL_DELTA)) << 16;
    // The expected position is x = 480 * 0.5 = 240 and y = 313 * 2 = 626.
    expect_events(translate(&input, view, HOST_WM_MOUSEWHEEL, down_one_notch, at(580, 400)),
                  {cursor(UI_EVENT_CURSOR_WHEEL, (580 - 100) * 0.5f, (400 - 50 - 39 + 2) * 2.0f, -120)});
    // The modifier keys held come in the low word, as Windows packs them.
    expect_events(translate(&input, view, HOST_WM_MOUSEWHEEL,
                            static_cast<uint64_t>(2 * HOST_WHEEL_DELTA) << 16 | HOST_MK_CONTROL, at(100, 50)),
                  {cursor(UI_EVENT_CURSOR_WHEEL, 0, (0 - 39 + 2) * 2.0f, 240, UI_MOD_CTRL)});
    // The left button shares the low word with the modifier bits but must not be reported as one,
    // so only shift is expected.
    expect_events(
        translate(&input, view, HOST_WM_MOUSEWHEEL, down_one_notch | HOST_MK_SHIFT | HOST_MK_LBUTTON, at(580, 400)),
        {cursor(UI_EVENT_CURSOR_WHEEL, (580 - 100) * 0.5f, (400 - 50 - 39 + 2) * 2.0f, -120, UI_MOD_SHIFT)});
}

TEST(HostWindowProc, QueuesInputAndLeavesTheRestToThePlatform) {
    // The drop and destroy messages call hooks through host_platform, so the fake has to be
    // installed first.
    fake_platform_reset(&fake_platform);
    HostEvent event;
    // The queue is global and may hold messages from an earlier test, which would be popped in
    // place of the ones sent here.
    while (host_queue_pop(&event)) {}
    const uint32_t queued[] = {HOST_WM_SIZE,        HOST_WM_SETFOCUS,  HOST_WM_KILLFOCUS,   HOST_WM_KEYDOWN,
                               HOST_WM_CHAR,        HOST_WM_MOUSEMOVE, HOST_WM_LBUTTONDOWN, HOST_WM_LBUTTONUP,
                               HOST_WM_RBUTTONDOWN, HOST_WM_RBUTTONUP, HOST_WM_MBUTTONDOWN, HOST_WM_MBUTTONUP,
                               HOST_WM_MOUSEWHEEL,  HOST_WM_DROPFILES};
    for (uint32_t message : queued) {
        int64_t result = -1;
        // wparam and lparam get different values derived from the message, so swapped or truncated
        // parameters are noticed, the negative lparam included.
        EXPECT_EQ(host_window_proc(message, message + 1, -static_cast<int64_t>(message), &result), 1) << message;
        EXPECT_EQ(result, 1) << message;
        ASSERT_EQ(host_queue_pop(&event), 1) << message;
        EXPECT_EQ(event.message, message);
        EXPECT_EQ(event.wparam, message + 1);
        EXPECT_EQ(event.lparam, -static_cast<int64_t>(message));
    }
    // Of the messages sent, only HOST_WM_DROPFILES finishes a drop, and it is queued as well.
    EXPECT_EQ(fake_platform.drops_finished, 1);

    // Double-clicks, paint and the rest go to the default procedure.
    for (uint32_t message : {515u, 518u, 521u, 15u, 1u}) {
        int64_t result = -1;
        // A return of 0 hands the message to the default procedure, so nothing may have reached
        // the queue either.
        EXPECT_EQ(host_window_proc(message, 0, 0, &result), 0) << message;
        EXPECT_EQ(host_queue_pop(&event), 0) << message;
    }

    int64_t result = -1;
    // Destroy is handled without being queued: it posts the quit directly and reports 0 where
    // queued messages report 1.
    EXPECT_EQ(host_window_proc(HOST_WM_DESTROY, 0, 0, &result), 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(fake_platform.quit_posted, 1);
    EXPECT_EQ(host_queue_pop(&event), 0);
}

TEST(HostWindowProcDeathTest, CloseEndsTheProcess) {
    int64_t result = 0;
    fake_platform_reset(&fake_platform);
    // The statement runs in a child process, so its exit does not end the test run. Exit code 0
    // also requires that host_listen.failed is still 0 after the take is stopped; the empty
    // pattern accepts whatever is written to stderr.
    EXPECT_EXIT(host_window_proc(HOST_WM_CLOSE, 0, 0, &result), testing::ExitedWithCode(0), "");
}
