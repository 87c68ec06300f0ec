/*
 * Translates what the browser reports into the host's own terms: pointer, key and size events into
 * window messages, the page's query string into start options. The event functions keep no state.
 * The browser's callbacks push a filled HostEvent to the ring only when the return is 1, and the
 * pump later hands it to host_window_proc. The query functions run from main before the host
 * thread starts, and walk the same string twice, once for the settings and once for listening.
 */
#include "host/web/web_input.h"

#include <cstdio>
#include <cstring>

#include "app/settings.h"
#include "host/input.h"

// Both halves are masked as unsigned, so a negative coordinate, as in a drag that leaves the page,
// keeps its low 16 bits and cannot spill into the other half: pack(-1, 2) is 0x2FFFF.
static int64_t pack(int32_t low, int32_t high) {
    return static_cast<int64_t>((static_cast<uint32_t>(high) & 0xFFFF) << 16 | (static_cast<uint32_t>(low) & 0xFFFF));
}

// The DOM's `buttons` mask has right at 2 and middle at 4, while its `button` number has middle at
// 1 and right at 2; hence the different order in DOWN and UP.
static uint64_t held(int32_t buttons) {
    uint64_t mask = 0;
    if (buttons & 1) mask |= HOST_MK_LBUTTON;
    if (buttons & 2) mask |= HOST_MK_RBUTTON;
    if (buttons & 4) mask |= HOST_MK_MBUTTON;
    return mask;
}

int32_t web_wheel_notches(double delta_y, int32_t delta_mode) {
    // NaN is the one value unequal to itself; it would pass both range checks below and reach the
    // integer conversion.
    if (!(delta_y == delta_y) || delta_y == 0) return 0;
    double per_notch = delta_mode == 0 ? WEB_WHEEL_PIXELS : delta_mode == 1 ? WEB_WHEEL_LINES : 1;
    double notches = -delta_y / per_notch;  // DOM's deltaY grows towards the user
    if (notches >= WEB_WHEEL_MAX_NOTCHES) return WEB_WHEEL_MAX_NOTCHES;
    if (notches <= -WEB_WHEEL_MAX_NOTCHES) return -WEB_WHEEL_MAX_NOTCHES;
    int32_t whole = static_cast<int32_t>(notches);  // in range: checked above
    if (whole == 0) whole = notches > 0 ? 1 : -1;   // a touchpad's small steps still count
    return whole;
}

// Returns 1 with `out` ready to push. On 0 `out` may be partly filled and is not to be used.
int32_t web_input_message(const WebPointer* pointer, HostEvent* out) {
    std::memset(out, 0, sizeof *out);
    out->lparam = pack(pointer->x, pointer->y);
    static constexpr uint32_t DOWN[3] = {HOST_WM_LBUTTONDOWN, HOST_WM_MBUTTONDOWN, HOST_WM_RBUTTONDOWN};
    static constexpr uint32_t UP[3] = {HOST_WM_LBUTTONUP, HOST_WM_MBUTTONUP, HOST_WM_RBUTTONUP};
    switch (pointer->kind) {
    case WEB_POINTER_MOVE:
        out->message = HOST_WM_MOUSEMOVE;
        out->wparam = held(pointer->buttons);
        return 1;
    case WEB_POINTER_DOWN:
    case WEB_POINTER_UP:
        if (pointer->button < 0 || pointer->button > 2) return 0;
        out->message = pointer->kind == WEB_POINTER_DOWN ? DOWN[pointer->button] : UP[pointer->button];
        out->wparam = held(pointer->buttons);
        return 1;
    case WEB_POINTER_WHEEL: {
        // With Shift held, browsers turn the wheel's motion sideways.
        double delta = pointer->shift && pointer->delta_y == 0 ? pointer->delta_x : pointer->delta_y;
        int32_t notches = web_wheel_notches(delta, pointer->delta_mode);
        if (notches == 0) return 0;
        out->message = HOST_WM_MOUSEWHEEL;
        // The signed product goes through 16 bits before it is widened, or a negative one would
        // set every bit above the high word: -120 becomes 0xFF88, then 0xFF880000 with the low
        // word free for the buttons and modifiers.
        out->wparam =
            static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(notches * HOST_WHEEL_DELTA))) << 16 |
            held(pointer->buttons) | (pointer->shift ? HOST_MK_SHIFT : 0) | (pointer->ctrl ? HOST_MK_CONTROL : 0);
        return 1;
    }
    default:
        out->lparam = 0;
        return 0;
    }
}

// `code` names the key's place on the keyboard, not the character it types, so the layout makes no
// difference. A 0 leaves the key to the browser.
int32_t web_key_message(const char* code, int32_t shift, int32_t ctrl, HostEvent* out) {
    struct Named {
        const char* code;
        uint32_t key;
    };
    static constexpr Named KEYS[] = {
        {"Space", 0x20},        {"Enter", 0x0D},
        {"NumpadEnter", 0x0D},  {"Escape", 0x1B},
        {"Backspace", 0x08},    {"Tab", 0x09},
        {"Home", 0x24},         {"End", 0x23},
        {"ArrowLeft", 0x25},    {"ArrowUp", 0x26},
        {"ArrowRight", 0x27},   {"ArrowDown", 0x28},
        {"PageUp", 0x21},       {"PageDown", 0x22},
        {"Delete", 0x2E},       {"Insert", 0x2D},
        {"Equal", 0xBB},        {"Minus", 0xBD},
        {"NumpadAdd", 0x6B},    {"NumpadSubtract", 0x6D},
        {"Numpad0", 0x60},      {"NumpadMultiply", 0x6A},
        {"NumpadDivide", 0x6F},
    };
    std::memset(out, 0, sizeof *out);
    uint32_t key = 0;
    size_t n = std::strlen(code);
    // Letters and digits use their ASCII value as the key, "KeyA" giving 0x41. The exact length
    // keeps longer names such as "Numpad0" for the table.
    if (n == 4 && std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z') key = code[3];
    if (n == 6 && std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9') key = code[5];
    for (const Named& k : KEYS)
        if (key == 0 && std::strcmp(code, k.code) == 0) key = k.key;
    if (key == 0) return 0;
    out->message = HOST_WM_KEYDOWN;
    out->wparam = key | (shift ? HOST_KEY_SHIFT : 0) | (ctrl ? HOST_KEY_CONTROL : 0);
    return 1;
}

HostEvent web_input_size(int32_t width, int32_t height) {
    HostEvent event = {};
    event.message = HOST_WM_SIZE;
    event.lparam = pack(width, height);
    return event;
}

// Values reach settings_try undecoded and unterminated, bounded by their length: "a=1&b=2" gives
// name length 1 and value length 1 first. A part without '=' is skipped.
void web_parse_options(const char* query, AppOptions* options) {
    if (*query == '?') query++;
    while (*query) {
        size_t length = std::strcspn(query, "&");
        const char* equals = (const char*)std::memchr(query, '=', length);
        if (equals) {
            size_t name = static_cast<size_t>(equals - query);
            settings_try(options, query, name, equals + 1, length - name - 1);
        }
        // Lands on '&' or the terminator; only '&' is stepped over, so the loop ends at the
        // terminator and an empty part costs one step.
        query += length;
        if (*query == '&') query++;
    }
}

static int32_t hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A query value decoded as a form encodes it into `out` (`size` bytes with
// the terminator). Returns 1, or 0 when it does not fit (out unchanged).
static int32_t decode_value(const char* value, size_t length, char* out, size_t size) {
    // Decoded aside first, so a value that turns out too long leaves the caller's earlier text
    // whole.
    char decoded[PATH_CAPACITY];
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = value[i];
        if (c == '+') {
            // "a%20b+c" becomes "a b c"; a '%' without two hex digits inside the value stays as it
            // is.
            c = ' ';
        } else if (c == '%' && i + 2 < length && hex_digit(value[i + 1]) >= 0 && hex_digit(value[i + 2]) >= 0) {
            c = static_cast<char>(hex_digit(value[i + 1]) * 16 + hex_digit(value[i + 2]));
            i += 2;
        }
        // One byte is kept for the terminator: a size of 4 takes three characters.
        if (n + 1 >= size || n + 1 >= sizeof decoded) return 0;
        decoded[n++] = c;
    }
    decoded[n] = 0;
    std::memcpy(out, decoded, n + 1);
    return 1;
}

// The value is not terminated, so lengths must agree before the bytes are compared.
static int32_t is_word(const char* value, size_t length, const char* word) {
    return std::strlen(word) == length && std::memcmp(value, word, length) == 0;
}

// The takes folder is set even for an empty query. An unrecognised value leaves its field alone,
// and of repeated names the last valid one wins.
void web_parse_listen(const char* query, HostListenAsk* ask) {
    std::snprintf(ask->takes, sizeof ask->takes, "%s", WEB_TAKES_FOLDER);
    if (*query == '?') query++;
    while (*query) {
        size_t length = std::strcspn(query, "&");
        const char* equals = static_cast<const char*>(std::memchr(query, '=', length));
        if (equals) {
            size_t name = static_cast<size_t>(equals - query);
            const char* value = equals + 1;
            size_t value_length = length - name - 1;
            int32_t on = is_word(value, value_length, "1") || is_word(value, value_length, "on");
            int32_t off = is_word(value, value_length, "0") || is_word(value, value_length, "off");
            if (is_word(query, name, "listen") && (on || off)) ask->listen = on;
            if (is_word(query, name, "live-track") && (on || off)) {
                std::snprintf(ask->live_track, sizeof ask->live_track, "%s", on ? WEB_LIVE_TRACK : "");
            }
            if (is_word(query, name, "input")) decode_value(value, value_length, ask->input, sizeof ask->input);
        }
        query += length;
        if (*query == '&') query++;
    }
}

void web_parse_start(const char* query, HostStart* start) {
    web_parse_options(query, &start->options);
    web_parse_listen(query, &start->listen);
    // Comes last, as it takes both records the two parses fill.
    host_listen_ui(&start->listen, &start->options);
}
