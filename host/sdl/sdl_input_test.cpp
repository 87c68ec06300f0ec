/*
 * Checks the translation from SDL events to window messages without opening a window. Small
 * builders make zeroed events with just the fields that matter, messages() runs them through
 * sdl_input_messages against one fixed window, and a table compares every resulting field.
 * Separate tests cover what the table cannot express: the global modifier state, the identity of a
 * dropped name's pointer, the further step through host_translate, and the key mapping by itself.
 */
#include "host/sdl/sdl_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/input.h"

// Builds the expected lparam independently of the code under test, whose own packing function is
// private to its file. at(-3, 5) is 0x0005FFFD.
static int64_t at(int32_t x, int32_t y) {
    return static_cast<int64_t>((static_cast<uint32_t>(y) & 0xFFFF) << 16 | (static_cast<uint32_t>(x) & 0xFFFF));
}

// The corner is away from the origin and differs in x and y, so a wheel position left in window
// coordinates, or with its axes swapped, would fail. The size is what a restore must report.
static const SdlWindowState WINDOW = {100, 50, 960, 540};

// Copies only the n entries that were written; the rest of out is uninitialised.
static std::vector<HostEvent> messages(const SDL_Event& event) {
    HostEvent out[SDL_INPUT_MAX_MESSAGES];
    int32_t n = sdl_input_messages(&event, &WINDOW, out);
    return std::vector<HostEvent>(out, out + n);
}

// The data fields default to 0, as for window events that carry no size.
static SDL_Event window_event(uint8_t which, int32_t data1 = 0, int32_t data2 = 0) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

// A mod of 0 means no modifier is held; SDL's KMOD_* bits can be combined.
static SDL_Event key_event(SDL_Keycode key, uint16_t mod = 0) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
}

// Copying one byte less than the array holds leaves the last byte zero from SDL_zero, so the text
// is terminated whatever its length.
static SDL_Event text_event(const char* text) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}

// The state is a mask of SDL_BUTTON_*MASK bits, not a button number as in button_event.
static SDL_Event motion_event(int32_t x, int32_t y, uint32_t state) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = state;
    return e;
}

static SDL_Event button_event(bool down, uint8_t button, int32_t x, int32_t y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// The mouse position is relative to the window, so the expected lparam has to add WINDOW's corner:
// (30, 40) becomes (130, 90).
static SDL_Event wheel_event(int32_t y, uint32_t direction, int32_t mouse_x, int32_t mouse_y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = direction;
    e.wheel.mouseX = mouse_x;
    e.wheel.mouseY = mouse_y;
    return e;
}

// An empty want means that the event must produce no message at all. The wheel rows expect no
// modifier bits, so they depend on SDL's global modifier state being clear when this test runs.
TEST(SdlInput, EventsBecomeWindowMessages) {
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    SDL_Event nothing;
    SDL_zero(nothing);
    nothing.type = SDL_KEYUP;
    struct Case {
        const char* name;
        SDL_Event event;
        std::vector<HostEvent> want;  // message, lparam, wparam
    };
    const uint64_t up_one_notch = static_cast<uint64_t>(120) << 16;
    // Going through uint16_t keeps the sign within 16 bits: -120 is 0xFF88, and the wparam is
    // 0xFF880000. Widened directly, it would set the upper 32 bits too.
    const uint64_t down_one_notch = static_cast<uint64_t>(static_cast<uint16_t>(-120)) << 16;
    const Case cases[] = {
        {"resize", window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 400), {{HOST_WM_SIZE, at(800, 400), 0}}},
        {"minimise", window_event(SDL_WINDOWEVENT_MINIMIZED), {{HOST_WM_SIZE, 0, 1}}},
        {"restore", window_event(SDL_WINDOWEVENT_RESTORED), {{HOST_WM_SIZE, at(960, 540), 0}}},
        {"focus in", window_event(SDL_WINDOWEVENT_FOCUS_GAINED), {{HOST_WM_SETFOCUS, 0, 0}}},
        {"focus out", window_event(SDL_WINDOWEVENT_FOCUS_LOST), {{HOST_WM_KILLFOCUS, 0, 0}}},
        {"close button", window_event(SDL_WINDOWEVENT_CLOSE), {{HOST_WM_CLOSE, 0, 0}}},
        {"quit", quit, {{HOST_WM_CLOSE, 0, 0}}},
        {"exposed", window_event(SDL_WINDOWEVENT_EXPOSED), {}},
        {"letter", key_event(SDLK_a), {{HOST_WM_KEYDOWN, 1, 'A'}}},
        {"digit", key_event(SDLK_7), {{HOST_WM_KEYDOWN, 1, '7'}}},
        {"enter types a character too", key_event(SDLK_RETURN), {{HOST_WM_KEYDOWN, 1, 13}, {HOST_WM_CHAR, 1, 13}}},
        {"backspace", key_event(SDLK_BACKSPACE), {{HOST_WM_KEYDOWN, 1, 8}, {HOST_WM_CHAR, 1, 8}}},
        {"arrow", key_event(SDLK_LEFT), {{HOST_WM_KEYDOWN, 1, 0x25}}},
        {"function key", key_event(SDLK_F5), {{HOST_WM_KEYDOWN, 1, 0x74}}},
        {"shift and an arrow", key_event(SDLK_RIGHT, KMOD_RSHIFT), {{HOST_WM_KEYDOWN, 1, 0x27 | HOST_KEY_SHIFT}}},
        {"control and a letter",
         key_event(SDLK_o, KMOD_LCTRL | KMOD_NUM),
         {{HOST_WM_KEYDOWN, 1, 'O' | HOST_KEY_CONTROL}}},
        {"equals, the plus key", key_event(SDLK_EQUALS, KMOD_LSHIFT), {{HOST_WM_KEYDOWN, 1, 0xBB | HOST_KEY_SHIFT}}},
        {"minus", key_event(SDLK_MINUS), {{HOST_WM_KEYDOWN, 1, 0xBD}}},
        {"key without a code", key_event(SDLK_AUDIOPLAY), {}},
        {"key release", nothing, {}},
        {"text", text_event("ab"), {{HOST_WM_CHAR, 1, 'a'}, {HOST_WM_CHAR, 1, 'b'}}},
        {"two-byte character", text_event("\xC3\xA9"), {{HOST_WM_CHAR, 1, 0xE9}}},
        {"beyond 16 bits", text_event("\xF0\x9F\x98\x80"), {{HOST_WM_CHAR, 1, 0xD83D}, {HOST_WM_CHAR, 1, 0xDE00}}},
        {"malformed byte", text_event("\xC3z"), {{HOST_WM_CHAR, 1, 0xC3}, {HOST_WM_CHAR, 1, 'z'}}},
        {"move", motion_event(5, 6, 0), {{HOST_WM_MOUSEMOVE, at(5, 6), 0}}},
        {"drag outside", motion_event(-3, 5, SDL_BUTTON_LMASK), {{HOST_WM_MOUSEMOVE, at(-3, 5), HOST_MK_LBUTTON}}},
        {"right held",
         motion_event(1, 1, SDL_BUTTON_RMASK | SDL_BUTTON_MMASK),
         {{HOST_WM_MOUSEMOVE, at(1, 1), HOST_MK_RBUTTON | HOST_MK_MBUTTON}}},
        {"left down",
         button_event(true, SDL_BUTTON_LEFT, 10, 20),
         {{HOST_WM_LBUTTONDOWN, at(10, 20), HOST_MK_LBUTTON}}},
        {"left up", button_event(false, SDL_BUTTON_LEFT, 10, 20), {{HOST_WM_LBUTTONUP, at(10, 20), 0}}},
        {"right down", button_event(true, SDL_BUTTON_RIGHT, 1, 2), {{HOST_WM_RBUTTONDOWN, at(1, 2), HOST_MK_RBUTTON}}},
        {"right up", button_event(false, SDL_BUTTON_RIGHT, 1, 2), {{HOST_WM_RBUTTONUP, at(1, 2), 0}}},
        {"middle down",
         button_event(true, SDL_BUTTON_MIDDLE, 1, 2),
         {{HOST_WM_MBUTTONDOWN, at(1, 2), HOST_MK_MBUTTON}}},
        {"middle up", button_event(false, SDL_BUTTON_MIDDLE, 1, 2), {{HOST_WM_MBUTTONUP, at(1, 2), 0}}},
        {"side button", button_event(true, SDL_BUTTON_X1, 1, 2), {}},
        {"wheel up in screen pixels",
         wheel_event(1, SDL_MOUSEWHEEL_NORMAL, 30, 40),
         {{HOST_WM_MOUSEWHEEL, at(130, 90), up_one_notch}}},
        {"wheel down",
         wheel_event(-1, SDL_MOUSEWHEEL_NORMAL, 0, 0),
         {{HOST_WM_MOUSEWHEEL, at(100, 50), down_one_notch}}},
        {"flipped wheel",
         wheel_event(1, SDL_MOUSEWHEEL_FLIPPED, 0, 0),
         {{HOST_WM_MOUSEWHEEL, at(100, 50), down_one_notch}}},
        {"sideways scroll", wheel_event(0, SDL_MOUSEWHEEL_NORMAL, 0, 0), {}},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure, since all rows share the same assertions.
        SCOPED_TRACE(c.name);
        std::vector<HostEvent> got = messages(c.event);
        // Stops at a wrong count, because the loop below indexes want by the positions in got.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].message, c.want[i].message) << i;
            EXPECT_EQ(got[i].lparam, c.want[i].lparam) << i;
            EXPECT_EQ(got[i].wparam, c.want[i].wparam) << i;
        }
    }
}

// A wheel event has no modifier field, so the test sets SDL's global keyboard state instead of the
// event.
TEST(SdlInput, TheWheelCarriesTheModifiersHeld) {
    SDL_SetModState(KMOD_LSHIFT);
    std::vector<HostEvent> got = messages(wheel_event(1, SDL_MOUSEWHEEL_NORMAL, 0, 0));
    // Cleared before the first assertion, which may return early; a Shift left held would change
    // the wheel messages of later tests.
    SDL_SetModState(KMOD_NONE);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wparam, (static_cast<uint64_t>(HOST_WHEEL_DELTA) << 16) | HOST_MK_SHIFT);
}

// Compares addresses, not text: whoever receives the message needs the very pointer that SDL
// handed over, and a copy with equal content would fail here.
TEST(SdlInput, DropCarriesTheFileForTheAcknowledgement) {
    char name[] = "/tmp/dropped.wav";
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_DROPFILE;
    e.drop.file = name;
    std::vector<HostEvent> got = messages(e);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, HOST_WM_DROPFILES);
    EXPECT_EQ(got[0].wparam, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name)));
}

// The letter a pressed and typed reaches the application as key 65 and
// then the text "a", through both translations.
TEST(SdlInput, TypedLetterArrivesAsKeyThenString) {
    // One input state serves both events, as it would in a running program, so anything the key
    // press leaves in it is there when the text arrives.
    HostInput input;
    host_input_reset(&input);
    HostView view = {};
    view.sx = 1;
    view.sy = 1;
    std::vector<UiEvent> events;
    // The order is that of a real key press: the key event first, its text after it.
    for (const SDL_Event& e : {key_event(SDLK_a), text_event("a")}) {
        for (const HostEvent& message : messages(e)) {
            UiEvent out[HOST_MAX_EVENTS];
            int32_t n = host_translate(&input, &message, &view, out);
            // One message may yield several events or none, so the n returned are appended rather
            // than one assumed.
            events.insert(events.end(), out, out + n);
        }
    }
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, UI_EVENT_KEY_DOWN);
    EXPECT_EQ(events[0].key.key, 65);
    EXPECT_EQ(events[1].type, UI_EVENT_STRING);
    EXPECT_STREQ(events[1].string.text, "a");
}

// Tries the ends of the computed runs, where an offset error would show: F12 is 0x70 + 11 = 0x7B
// and keypad 9 is 0x61 + 8 = 0x69. Keypad 0 is here because it lies outside its run, and SDLK_MENU
// stands for the keys that map to 0.
TEST(SdlInput, VirtualKeys) {
    struct Case {
        SDL_Keycode key;
        uint32_t code;
    };
    const Case cases[] = {
        {SDLK_a, 'A'},       {SDLK_z, 'Z'},       {SDLK_0, '0'},       {SDLK_9, '9'},       {SDLK_SPACE, 0x20},
        {SDLK_ESCAPE, 0x1B}, {SDLK_KP_ENTER, 13}, {SDLK_DELETE, 0x2E}, {SDLK_HOME, 0x24},   {SDLK_END, 0x23},
        {SDLK_UP, 0x26},     {SDLK_DOWN, 0x28},   {SDLK_RIGHT, 0x27},  {SDLK_PAGEUP, 0x21}, {SDLK_PAGEDOWN, 0x22},
        {SDLK_F1, 0x70},     {SDLK_F12, 0x7B},    {SDLK_LSHIFT, 0x10}, {SDLK_RCTRL, 0x11},  {SDLK_KP_0, 0x60},
        {SDLK_KP_9, 0x69},   {SDLK_TAB, 0x09},    {SDLK_MENU, 0},
    };
    // Prints the SDL key code on failure, as the rows have no names.
    for (const Case& c : cases) EXPECT_EQ(sdl_input_virtual_key(c.key), c.code) << c.key;
}
