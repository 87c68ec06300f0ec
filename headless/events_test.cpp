// velmora-headless's input scripts: every form of line, the refusals with
// their line numbers, and the events each step gives as a host gives them.
#include "headless/events.h"

#include <gtest/gtest.h>

#include <string>

#include "app/studio/studio.h"

namespace {

// The script puts among the forms what the parser must pass over: a whole-line comment, a blank
// line, a trailing comment, a CR LF ending and a last line with no newline.
TEST(HeadlessEvents, ParsesEveryForm) {
    std::vector<HeadlessStep> steps;
    char why[HEADLESS_EVENTS_WHY_SIZE] = "";
    const char* script =
        "# a comment\n"
        "frames 3\n"
        "\n"
        "move 10 20.5   # trailing comment\n"
        "down 10 20\r\n"
        "up 11 21\n"
        "wheel 300 200 -120 shift\n"
        "wheel 300 200 240\n"
        "key shift+left\n"
        "key ctrl+o";
    ASSERT_EQ(headless_parse_events(script, &steps, why), 1) << why;
    // Ten lines less the comment and the blank one leave eight steps. It is an ASSERT because the
    // indexing below would run past a shorter vector.
    ASSERT_EQ(steps.size(), 8u);
    EXPECT_EQ(steps[0].kind, HEADLESS_STEP_FRAMES);
    EXPECT_EQ(steps[0].frames, 3);
    EXPECT_EQ(steps[1].kind, HEADLESS_STEP_MOVE);
    // 20.5 has an exact binary form, so plain equality holds for the float.
    EXPECT_EQ(steps[1].y, 20.5f);
    EXPECT_EQ(steps[2].kind, HEADLESS_STEP_DOWN);
    EXPECT_EQ(steps[3].kind, HEADLESS_STEP_UP);
    EXPECT_EQ(steps[3].x, 11.0f);
    EXPECT_EQ(steps[4].kind, HEADLESS_STEP_WHEEL);
    EXPECT_EQ(steps[4].delta, -120.0f);
    EXPECT_EQ(steps[4].modifiers, UI_MOD_SHIFT);
    // This wheel line follows one with "shift": the modifier must not carry over from step to
    // step.
    EXPECT_EQ(steps[5].modifiers, 0);
    EXPECT_EQ(steps[6].key, STUDIO_KEY_LEFT);
    EXPECT_EQ(steps[6].modifiers, UI_MOD_SHIFT);
    EXPECT_EQ(steps[7].key, STUDIO_KEY_O);
    EXPECT_EQ(steps[7].modifiers, UI_MOD_CTRL);
}

TEST(HeadlessEvents, RefusesWithTheLineAndWhy) {
    struct Case {
        const char* script;
        const char* why;
    };
    const Case cases[] = {
        {"jump 1 2\n", "line 1: \"jump\": not frames, move, down, up, wheel or key"},
        {"frames 2\nframes -1\n", "line 2: \"frames\": frames takes one count"},
        {"frames 100001\n", "line 1: \"frames\": frames takes one count"},
        {"frames\n", "line 1: \"frames\""},
        {"move 1\n", "line 1: \"move\": takes X Y"},
        {"\n\ndown 1 2 3\n", "line 3: \"down\": takes X Y"},
        {"up x 2\n", "line 1: \"up\": takes X Y"},
        {"move 1e9 2\n", "line 1: \"move\": takes X Y"},
        {"wheel 1 2\n", "line 1: \"wheel\": wheel takes X Y DELTA"},
        {"wheel 1 2 3 ctrl\n", "line 1: \"wheel\": wheel takes X Y DELTA"},
        {"key\n", "line 1: \"key\": key takes one known key name"},
        {"key hyper+space\n", "line 1: \"key\": key takes one known key name"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so that a message left by the one before cannot pass for this
        // one's.
        std::vector<HeadlessStep> steps;
        char why[HEADLESS_EVENTS_WHY_SIZE] = "";
        EXPECT_EQ(headless_parse_events(c.script, &steps, why), 0) << c.script;
        // rfind from position 0 can match only at the start, so this is a prefix test: a case may
        // leave out the end of the message, as the bare "frames" one does.
        EXPECT_EQ(std::string(why).rfind(c.why, 0), 0u) << c.script << " said " << why;
    }
}

TEST(HeadlessEvents, StepsGiveTheHostsEvents) {
    // One input serves the whole test, and the blocks below depend on their order. Zeroed, it says
    // the button is up, so the first move is no drag.
    HeadlessInput input = {};
    UiEvent out[HEADLESS_STEP_EVENTS];
    HeadlessStep move = {HEADLESS_STEP_MOVE, 0, 5.0f, 6.0f, 0.0f, 0, 0};
    ASSERT_EQ(headless_step_events(&move, &input, out), 1);
    EXPECT_EQ(out[0].type, UI_EVENT_CURSOR_MOVE);

    // Down, a drag, and an up elsewhere: no click.
    HeadlessStep down = {HEADLESS_STEP_DOWN, 0, 5.0f, 6.0f, 0.0f, 0, 0};
    // The down at (5, 6) is remembered in input; the very same move step now comes back as a drag.
    headless_step_events(&down, &input, out);
    EXPECT_EQ(out[0].type, UI_EVENT_CURSOR_DOWN);
    ASSERT_EQ(headless_step_events(&move, &input, out), 1);
    EXPECT_EQ(out[0].type, UI_EVENT_CURSOR_DRAG);
    // Released at x 50 against a down at 5: one event, and the button is up again for the next
    // block.
    HeadlessStep up_far = {HEADLESS_STEP_UP, 0, 50.0f, 6.0f, 0.0f, 0, 0};
    ASSERT_EQ(headless_step_events(&up_far, &input, out), 1);
    EXPECT_EQ(out[0].type, UI_EVENT_CURSOR_UP);
    EXPECT_EQ(out[0].cursor.x, 50.0f);

    // Down and up on the same pixel: a click, then the up.
    headless_step_events(&down, &input, out);
    // Both coordinates equal the down's, and the two events fill out to HEADLESS_STEP_EVENTS.
    HeadlessStep up = {HEADLESS_STEP_UP, 0, 5.0f, 6.0f, 0.0f, 0, 0};
    ASSERT_EQ(headless_step_events(&up, &input, out), 2);
    EXPECT_EQ(out[0].type, UI_EVENT_CURSOR_CLICK);
    EXPECT_EQ(out[1].type, UI_EVENT_CURSOR_UP);
    // An up with no down before it is no click.
    ASSERT_EQ(headless_step_events(&up, &input, out), 1);

    // Two notches towards the user, 2 x -120; the sign and the modifier must arrive unchanged.
    HeadlessStep wheel = {HEADLESS_STEP_WHEEL, 0, 7.0f, 8.0f, -240.0f, UI_MOD_SHIFT, 0};
    ASSERT_EQ(headless_step_events(&wheel, &input, out), 1);
    EXPECT_EQ(out[0].type, UI_EVENT_CURSOR_WHEEL);
    EXPECT_EQ(out[0].cursor.wheel, -240.0f);
    EXPECT_EQ(out[0].cursor.modifiers, UI_MOD_SHIFT);

    HeadlessStep key = {HEADLESS_STEP_KEY, 0, 0.0f, 0.0f, 0.0f, UI_MOD_CTRL, STUDIO_KEY_O};
    ASSERT_EQ(headless_step_events(&key, &input, out), 1);
    EXPECT_EQ(out[0].type, UI_EVENT_KEY_DOWN);
    EXPECT_EQ(out[0].key.key, STUDIO_KEY_O);
    EXPECT_EQ(out[0].key.modifiers, UI_MOD_CTRL);

    // Frames are no event: the count 4 stays with the driver, which runs them itself, and nothing
    // is delivered.
    HeadlessStep frames = {HEADLESS_STEP_FRAMES, 4, 0.0f, 0.0f, 0.0f, 0, 0};
    EXPECT_EQ(headless_step_events(&frames, &input, out), 0);
}

}  // namespace
