// velmora-headless's input scripts: one event a line, turned into the
// UiEvents a host would deliver for it, so that tests and pictures drive
// the viewer without a window.
//
//   frames N              N frames of the driver's frame time
//   move X Y              the cursor to (X, Y), dragging while the button is down
//   down X Y              the left button pressed there
//   up X Y                released there (a click too, when where it was pressed)
//   wheel X Y DELTA       the wheel turned by DELTA units (120 a notch, positive away
//                         from the user) with the cursor there; "shift" after it: with Shift
//   key NAME              a key pressed: a name of studio_key_by_name ("space",
//                         "shift+left", "ctrl+o", "l" ...)
//
// X and Y are screen-surface pixels. Blank lines, everything from a '#' on
// and a UTF-8 byte-order mark at the start are ignored.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/ui_object.h"

constexpr int32_t HEADLESS_STEP_FRAMES = 0;
constexpr int32_t HEADLESS_STEP_MOVE = 1;
constexpr int32_t HEADLESS_STEP_DOWN = 2;
constexpr int32_t HEADLESS_STEP_UP = 3;
constexpr int32_t HEADLESS_STEP_WHEEL = 4;
constexpr int32_t HEADLESS_STEP_KEY = 5;

constexpr int32_t HEADLESS_EVENTS_WHY_SIZE = 160;
constexpr int32_t HEADLESS_MAX_FRAMES_STEP = 100000;  // frames one line may ask for
constexpr int32_t HEADLESS_STEP_EVENTS = 2;           // most UiEvents one step turns into

// One line of a script.
struct HeadlessStep {
    int32_t kind;       // HEADLESS_STEP_*
    int32_t frames;     // FRAMES: how many
    float x, y;         // the cursor's steps: where
    float delta;        // WHEEL: wheel units
    int32_t modifiers;  // WHEEL and KEY: UI_MOD_* held
    int32_t key;        // KEY: its virtual-key code
};

// The button's state between steps, as a host remembers it.
struct HeadlessInput {
    int32_t held;  // 1 between a down and its up
    float down_x;  // where the button went down
    float down_y;
};

// Parses a whole script (NUL-terminated). Returns 1 with the steps in
// `out`, or 0 with "line N: why" in `why` for the first line that is not
// one of the forms above.
int32_t headless_parse_events(const char* text, std::vector<HeadlessStep>* out, char why[HEADLESS_EVENTS_WHY_SIZE]);

// The events of one step that is not FRAMES, in delivery order, as the
// hosts make them (a move with the button held is a drag; an up where the
// down was is a click and then the up). Returns their number.
int32_t headless_step_events(const HeadlessStep* step, HeadlessInput* input, UiEvent out[HEADLESS_STEP_EVENTS]);
