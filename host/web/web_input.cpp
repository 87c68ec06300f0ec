#include "host/web/web_input.h"

#include <cstring>

#include "app/settings.h"
#include "host/input.h"

static int64_t pack(int32_t low, int32_t high) {
    return static_cast<int64_t>((static_cast<uint32_t>(high) & 0xFFFF) << 16 | (static_cast<uint32_t>(low) & 0xFFFF));
}

static uint64_t held(int32_t buttons) {
    uint64_t mask = 0;
    if (buttons & 1) mask |= HOST_MK_LBUTTON;
    if (buttons & 2) mask |= HOST_MK_RBUTTON;
    if (buttons & 4) mask |= HOST_MK_MBUTTON;
    return mask;
}

int32_t web_wheel_notches(double delta_y, int32_t delta_mode) {
    if (!(delta_y == delta_y) || delta_y == 0) return 0;
    double per_notch = delta_mode == 0 ? WEB_WHEEL_PIXELS : delta_mode == 1 ? WEB_WHEEL_LINES : 1;
    double notches = -delta_y / per_notch;  // DOM's deltaY grows towards the user
    if (notches >= WEB_WHEEL_MAX_NOTCHES) return WEB_WHEEL_MAX_NOTCHES;
    if (notches <= -WEB_WHEEL_MAX_NOTCHES) return -WEB_WHEEL_MAX_NOTCHES;
    int32_t whole = static_cast<int32_t>(notches);  // in range: checked above
    if (whole == 0) whole = notches > 0 ? 1 : -1;   // a touchpad's small steps still count
    return whole;
}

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
        int32_t notches = web_wheel_notches(pointer->delta_y, pointer->delta_mode);
        if (notches == 0) return 0;
        out->message = HOST_WM_MOUSEWHEEL;
        out->wparam = static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(notches * HOST_WHEEL_DELTA)))
                          << 16 |
                      held(pointer->buttons);
        return 1;
    }
    default:
        out->lparam = 0;
        return 0;
    }
}

HostEvent web_input_size(int32_t width, int32_t height) {
    HostEvent event = {};
    event.message = HOST_WM_SIZE;
    event.lparam = pack(width, height);
    return event;
}

void web_parse_options(const char* query, AppOptions* options) {
    if (*query == '?') query++;
    while (*query) {
        size_t length = std::strcspn(query, "&");
        const char* equals = (const char*)std::memchr(query, '=', length);
        if (equals) {
            size_t name = static_cast<size_t>(equals - query);
            settings_try(options, query, name, equals + 1, length - name - 1);
        }
        query += length;
        if (*query == '&') query++;
    }
}
