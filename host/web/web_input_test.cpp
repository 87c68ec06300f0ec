/*
 * Feeds tables of browser events, physical key codes and address query strings to the conversion
 * functions and compares the resulting messages, options and listening requests field by field.
 * Two small helpers build the inputs and the expected packed coordinates, and the wheel is checked
 * twice: first its notch count alone, then the same arithmetic inside a complete message. The
 * query tests start from a fresh structure for each row, so what one address sets cannot leak into
 * the next. The last test runs the whole start-up parse, where listening overrides the interface
 * the address named.
 */
#include "host/web/web_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/input.h"

// Both halves go through uint32_t, so a negative coordinate is masked without shifting a signed
// value, and the result is widened without sign extension. at(-5, -7) has y as 0xFFF9 and x as
// 0xFFFB, giving 0x00000000FFF9FFFB, a positive 64-bit number.
static int64_t at(int32_t x, int32_t y) {
    return static_cast<int64_t>((static_cast<uint32_t>(y) & 0xFFFF) << 16 | (static_cast<uint32_t>(x) & 0xFFFF));
}

static WebPointer pointer(int32_t kind, int32_t x, int32_t y, int32_t button, int32_t buttons) {
    // Zeroing leaves both deltas, the delta mode and the modifiers at 0; the wheel tests set the
    // ones they need afterwards.
    WebPointer p = {};
    p.kind = kind;
    p.x = x;
    p.y = y;
    p.button = button;
    p.buttons = buttons;
    return p;
}

// The DOM numbers the middle button 1 in `button` but 4 in `buttons`, and the right one 2 in both,
// so the rows pair them to catch a mix-up. `buttons` 7 is all three held. On a release `buttons`
// no longer has the released button, hence the wparam of 0 in the UP rows.
TEST(WebInput, MouseEventsAreTheDesktopsMessages) {
    struct Case {
        WebPointer in;
        uint32_t message;
        uint64_t wparam;
        int64_t lparam;
    };
    const Case cases[] = {
        {pointer(WEB_POINTER_MOVE, 10, 20, 0, 0), HOST_WM_MOUSEMOVE, 0, at(10, 20)},
        {pointer(WEB_POINTER_MOVE, 10, 20, 0, 1), HOST_WM_MOUSEMOVE, HOST_MK_LBUTTON, at(10, 20)},
        {pointer(WEB_POINTER_MOVE, 3, 4, 0, 7), HOST_WM_MOUSEMOVE, HOST_MK_LBUTTON | HOST_MK_RBUTTON | HOST_MK_MBUTTON,
         at(3, 4)},
        {pointer(WEB_POINTER_DOWN, 999, 639, 0, 1), HOST_WM_LBUTTONDOWN, HOST_MK_LBUTTON, at(999, 639)},
        {pointer(WEB_POINTER_UP, 999, 639, 0, 0), HOST_WM_LBUTTONUP, 0, at(999, 639)},
        {pointer(WEB_POINTER_DOWN, 1, 2, 1, 4), HOST_WM_MBUTTONDOWN, HOST_MK_MBUTTON, at(1, 2)},
        {pointer(WEB_POINTER_UP, 1, 2, 1, 0), HOST_WM_MBUTTONUP, 0, at(1, 2)},
        {pointer(WEB_POINTER_DOWN, 1, 2, 2, 2), HOST_WM_RBUTTONDOWN, HOST_MK_RBUTTON, at(1, 2)},
        {pointer(WEB_POINTER_UP, 1, 2, 2, 0), HOST_WM_RBUTTONUP, 0, at(1, 2)},
        // A drag that left the canvas: negative page coordinates, packed as
        // 16 bits each as on the desktop.
        {pointer(WEB_POINTER_MOVE, -5, -7, 0, 1), HOST_WM_MOUSEMOVE, HOST_MK_LBUTTON, at(-5, -7)},
    };
    for (const Case& c : cases) {
        HostEvent out;
        // ASSERT rather than EXPECT: the fields below mean something only once a message was
        // produced.
        ASSERT_EQ(web_input_message(&c.in, &out), 1) << c.message;
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(out.wparam, c.wparam) << c.message;
        EXPECT_EQ(out.lparam, c.lparam) << c.message;
    }
}

// Buttons 3 and 4 lie just past the known three and -1 just below them, so both ends of the range
// are checked; 99 is an unknown kind with an otherwise valid button.
TEST(WebInput, OtherButtonsAndUnknownKindsGiveNothing) {
    const WebPointer none[] = {pointer(WEB_POINTER_DOWN, 1, 1, 3, 8), pointer(WEB_POINTER_UP, 1, 1, 4, 0),
                               pointer(WEB_POINTER_DOWN, 1, 1, -1, 0), pointer(99, 1, 1, 0, 0)};
    for (const WebPointer& p : none) {
        HostEvent out;
        EXPECT_EQ(web_input_message(&p, &out), 0) << p.kind << " " << p.button;
    }
}

TEST(WebInput, WheelNotchesPositiveAwayFromTheUser) {
    struct Case {
        double delta_y;
        int32_t mode;
        int32_t notches;
    };
    // The sign flips and the unit depends on the mode: -300 pixels / 100 is 3 notches, 6 lines / 3
    // is -2, one page is one notch. A 4-pixel movement still counts as a whole notch. 1e9 pixels
    // would be ten million notches and stops at 273, since 273 * 120 = 32760 fits a signed 16-bit
    // delta and 274 * 120 = 32880 does not. Infinities reach the same limit, while NAN gives 0.
    const Case cases[] = {
        {-100, 0, 1},   {100, 0, -1},   {-300, 0, 3},        {-3, 1, 1},          {6, 1, -2},
        {-1, 2, 1},     {-4, 0, 1},     {4, 0, -1},          {0, 0, 0},           {NAN, 0, 0},
        {-1e9, 0, 273}, {1e9, 0, -273}, {-INFINITY, 1, 273}, {INFINITY, 2, -273},
    };
    for (const Case& c : cases)
        EXPECT_EQ(web_wheel_notches(c.delta_y, c.mode), c.notches) << c.delta_y << " " << c.mode;

    WebPointer wheel = pointer(WEB_POINTER_WHEEL, 40, 50, 0, 0);
    wheel.delta_y = -200;
    HostEvent out;
    ASSERT_EQ(web_input_message(&wheel, &out), 1);
    EXPECT_EQ(out.message, HOST_WM_MOUSEWHEEL);
    // The cast to int16_t restores the sign of the high word; -200 pixels are two notches, so 240
    // is expected here.
    EXPECT_EQ(static_cast<int16_t>((out.wparam >> 16) & 0xFFFF), 2 * HOST_WHEEL_DELTA);
    EXPECT_EQ(out.lparam, at(40, 50));
    wheel.delta_y = 1e9;
    ASSERT_EQ(web_input_message(&wheel, &out), 1);
    // The largest turn towards the user is -32760, stored as 0x8008 in the high word; a larger one
    // would wrap round to a positive delta.
    EXPECT_EQ(static_cast<int16_t>((out.wparam >> 16) & 0xFFFF), -273 * HOST_WHEEL_DELTA);
    wheel.delta_y = 0;
    EXPECT_EQ(web_input_message(&wheel, &out), 0);
}

// One event is changed step by step, so each check depends on the fields the earlier steps left in
// it.
TEST(WebInput, WheelModifiersAndTheSidewaysShiftWheel) {
    WebPointer wheel = pointer(WEB_POINTER_WHEEL, 40, 50, 0, 0);
    HostEvent out;
    // Shift: browsers report the turn in deltaX.
    wheel.delta_x = -100;
    wheel.shift = 1;
    ASSERT_EQ(web_input_message(&wheel, &out), 1);
    EXPECT_EQ(static_cast<int16_t>((out.wparam >> 16) & 0xFFFF), HOST_WHEEL_DELTA);
    // The whole low word is compared, so neither another modifier nor part of the delta may show
    // up in it.
    EXPECT_EQ(out.wparam & 0xFFFF, HOST_MK_SHIFT);
    // Without Shift a sideways scroll is no wheel turn.
    wheel.shift = 0;
    // delta_x is still -100 and delta_y 0: the same turn counts only while Shift is held.
    EXPECT_EQ(web_input_message(&wheel, &out), 0);
    // A pinch: the wheel with Ctrl.
    wheel.delta_x = 0;
    wheel.delta_y = 3;
    wheel.ctrl = 1;
    ASSERT_EQ(web_input_message(&wheel, &out), 1);
    // Three pixels are far less than a notch, but the minimum of one applies to a pinch too.
    EXPECT_EQ(static_cast<int16_t>((out.wparam >> 16) & 0xFFFF), -HOST_WHEEL_DELTA);
    EXPECT_EQ(out.wparam & 0xFFFF, HOST_MK_CONTROL);
}

// Letters and digits use their upper-case ASCII value as the key code, with the modifier flags
// combined into the same wparam. The refused rows show that the match is exact: "Keyo" has the
// wrong case, "KeyOO" a valid name as its prefix.
TEST(WebInput, KeysByTheirPhysicalCode) {
    struct Case {
        const char* code;
        int32_t shift, ctrl;
        int32_t ok;
        uint64_t wparam;
    };
    const Case cases[] = {
        {"Space", 0, 0, 1, 0x20},
        {"ArrowLeft", 1, 0, 1, 0x25 | HOST_KEY_SHIFT},
        {"KeyO", 0, 1, 1, 'O' | HOST_KEY_CONTROL},
        {"KeyL", 0, 0, 1, 'L'},
        {"Digit0", 0, 0, 1, '0'},
        {"Equal", 1, 0, 1, 0xBB | HOST_KEY_SHIFT},
        {"Minus", 0, 0, 1, 0xBD},
        {"NumpadAdd", 0, 0, 1, 0x6B},
        {"Numpad0", 0, 0, 1, 0x60},
        {"Home", 0, 0, 1, 0x24},
        {"End", 0, 0, 1, 0x23},
        {"Escape", 0, 0, 1, 0x1B},
        {"Keyo", 0, 0, 0, 0},
        {"KeyOO", 0, 0, 0, 0},
        {"F13", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        HostEvent out;
        ASSERT_EQ(web_key_message(c.code, c.shift, c.ctrl, &out), c.ok) << c.code;
        // A refused key is checked as well: message, wparam and lparam must all read 0, not be
        // left unset.
        EXPECT_EQ(out.message, c.ok ? HOST_WM_KEYDOWN : 0u) << c.code;
        EXPECT_EQ(out.wparam, c.wparam) << c.code;
        EXPECT_EQ(out.lparam, 0) << c.code;
    }
}

TEST(WebInput, ResizeIsTheClientSize) {
    HostEvent e = web_input_size(1000, 640);
    EXPECT_EQ(e.message, HOST_WM_SIZE);
    EXPECT_EQ(e.wparam, 0u);
    // Width goes in the low half and height in the high one: 640 * 65536 + 1000 = 41944040.
    EXPECT_EQ(e.lparam, at(1000, 640));
}

TEST(WebInput, OptionsFromTheQueryString) {
    struct Case {
        const char* query;
        // The value before parsing. The "cepstrum" row starts from accurate, as otherwise a parser
        // that ignored the word would pass too.
        int32_t start;
        int32_t analysis;
    };
    const Case cases[] = {
        {"", PITCH_METHOD_CEPSTRUM, PITCH_METHOD_CEPSTRUM},
        {"?analysis=accurate", PITCH_METHOD_CEPSTRUM, PITCH_METHOD_ACCURATE},
        {"analysis=accurate", PITCH_METHOD_CEPSTRUM, PITCH_METHOD_ACCURATE},
        {"?capture=sound&analysis=accurate", PITCH_METHOD_CEPSTRUM, PITCH_METHOD_ACCURATE},
        {"?analysis=accurate&capture=sound", PITCH_METHOD_CEPSTRUM, PITCH_METHOD_ACCURATE},
        {"?analysis=cepstrum", PITCH_METHOD_ACCURATE, PITCH_METHOD_CEPSTRUM},
        {"?analysis=accurately", PITCH_METHOD_CEPSTRUM, PITCH_METHOD_CEPSTRUM},
        {"?analysis=", PITCH_METHOD_CEPSTRUM, PITCH_METHOD_CEPSTRUM},
        {"?analysis", PITCH_METHOD_CEPSTRUM, PITCH_METHOD_CEPSTRUM},
        {"?xanalysis=accurate", PITCH_METHOD_CEPSTRUM, PITCH_METHOD_CEPSTRUM},
        {"?&&analysis=accurate&", PITCH_METHOD_CEPSTRUM, PITCH_METHOD_ACCURATE},
    };
    for (const Case& c : cases) {
        AppOptions options = {};
        options.analysis = c.start;
        web_parse_options(c.query, &options);
        EXPECT_EQ(options.analysis, c.analysis) << c.query;
        // The fields the address does not name have to keep their zero start.
        EXPECT_EQ(options.axis, 0) << c.query;
        EXPECT_EQ(options.labels, 0) << c.query;
        EXPECT_EQ(options.ui, APP_UI_CLASSIC) << c.query;
    }
}

TEST(WebInput, TheStudioByTheQueryString) {
    struct Case {
        const char* query;
        int32_t ui, analysis;
    };
    // The last of repeated parameters wins, words are case-sensitive, and a key has to match
    // whole: "gui" does not count as "ui".
    const Case cases[] = {
        {"?ui=studio", APP_UI_STUDIO, PITCH_METHOD_CEPSTRUM},
        {"?analysis=accurate&ui=studio", APP_UI_STUDIO, PITCH_METHOD_ACCURATE},
        {"?ui=studio&ui=classic", APP_UI_CLASSIC, PITCH_METHOD_CEPSTRUM},
        {"?ui=Studio", APP_UI_CLASSIC, PITCH_METHOD_CEPSTRUM},
        {"?gui=studio", APP_UI_CLASSIC, PITCH_METHOD_CEPSTRUM},
    };
    for (const Case& c : cases) {
        AppOptions options = {};
        web_parse_options(c.query, &options);
        EXPECT_EQ(options.ui, c.ui) << c.query;
        EXPECT_EQ(options.analysis, c.analysis) << c.query;
    }
}

// ?tuning= is the settings' reference pitch: a number in its range, or
// passed over (0, which is 440) like any word a key does not know.
TEST(WebInput, TheReferencePitchByTheQueryString) {
    struct Case {
        const char* query;
        float tuning;
    };
    // A rejected value leaves an earlier accepted one standing, so 442 followed by 4 stays 442.
    // "%34%34%32" would decode to 442, but option values are not percent-decoded, unlike the input
    // name.
    const Case cases[] = {
        {"?tuning=442", 442.0f},
        {"?ui=studio&tuning=415.5", 415.5f},
        {"?tuning=466&tuning=430", 430.0f},
        {"?tuning=500", 0.0f},
        {"?tuning=442hz", 0.0f},
        {"?tuning=", 0.0f},
        {"?tuning=442&tuning=4", 442.0f},
        {"?tuning=%34%34%32", 0.0f},
    };
    for (const Case& c : cases) {
        AppOptions options = {};
        web_parse_options(c.query, &options);
        EXPECT_EQ(options.tuning, c.tuning) << c.query;
        // The chosen flag has to be set exactly when a value was accepted, so a rejected one does
        // not pass for a choice.
        EXPECT_EQ((options.chosen & APP_CHOSE_TUNING) != 0, c.tuning != 0.0f) << c.query;
    }
}

TEST(WebInput, ListeningWordsAreTheDesktopsOptions) {
    struct Case {
        const char* query;
        int32_t listen;
        const char* input;
        const char* live_track;
    };
    // An escape yields its character after '+' has become a space, so "%2b" survives as a real
    // plus. "%zz" stays as written and decoding carries on behind it, turning "%41" into A.
    // Turning the live track off again empties the path set before.
    const Case cases[] = {
        {"", 0, "", ""},
        {"?listen=1", 1, "", ""},
        {"listen=on&axis=semitone", 1, "", ""},
        {"?listen=1&listen=0", 0, "", ""},
        {"?listen=yes", 0, "", ""},  // not one of its words
        {"?listen=1&live-track=1", 1, "", WEB_LIVE_TRACK},
        {"?live-track=1&live-track=off", 0, "", ""},
        {"?input=Fake+Audio%20Input%2b1", 0, "Fake Audio Input+1", ""},
        {"?input=a%2", 0, "a%2", ""},      // a cut escape stays as written
        {"?input=%zz%41", 0, "%zzA", ""},  // so does one that is not hex
        {"?listen", 0, "", ""},
    };
    for (const Case& c : cases) {
        HostListenAsk ask = {};
        web_parse_listen(c.query, &ask);
        EXPECT_EQ(ask.listen, c.listen) << c.query;
        EXPECT_STREQ(ask.input, c.input) << c.query;
        EXPECT_STREQ(ask.live_track, c.live_track) << c.query;
        // The folder is expected in each row, even for an empty query, so it does not depend on
        // listening being asked for.
        EXPECT_STREQ(ask.takes, WEB_TAKES_FOLDER) << c.query;
    }
    // A name longer than the field is not taken, not cut.
    std::string query = "input=" + std::string(PATH_CAPACITY, 'x');
    HostListenAsk ask = {};
    web_parse_listen(query.c_str(), &ask);
    // The field was zeroed above, so an empty string here means that not even a part of the name
    // was written.
    EXPECT_STREQ(ask.input, "");
}

// The page listening from the start is in the studio, as --listen is on
// the desktops: over `ui` from the address, and marked chosen; a page that
// does not listen keeps the interface its address chose.
TEST(WebInput, ListeningFromTheStartOpensTheStudio) {
    struct Case {
        const char* query;
        int32_t ui;
        bool chosen;
    };
    // The order of the parameters makes no difference: `ui=classic` after `listen=on` still ends
    // in the studio, so the rule has to be applied once the whole address is read. Only the final
    // listening state counts: with `listen=1&listen=off` the interface stays classic and unmarked.
    const Case cases[] = {
        {"", APP_UI_CLASSIC, false},
        {"?listen=1", APP_UI_STUDIO, true},
        {"?ui=classic&listen=1", APP_UI_STUDIO, true},
        {"?listen=on&ui=classic", APP_UI_STUDIO, true},
        {"?ui=studio", APP_UI_STUDIO, true},
        {"?ui=classic&listen=0", APP_UI_CLASSIC, true},
        {"?listen=1&listen=off", APP_UI_CLASSIC, false},
    };
    for (const Case& c : cases) {
        HostStart start = {};
        web_parse_start(c.query, &start);
        EXPECT_EQ(start.options.ui, c.ui) << c.query;
        // The flag tells a named interface from the default: `ui=classic&listen=0` and the empty
        // query both give classic, but only the first is marked.
        EXPECT_EQ((start.options.chosen & APP_CHOSE_UI) != 0, c.chosen) << c.query;
        EXPECT_STREQ(start.listen.takes, WEB_TAKES_FOLDER) << c.query;
    }
}
