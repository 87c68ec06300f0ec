#include "host/input.h"

#include <cstring>

#include "host/listen.h"
#include "host/render.h"

HostGate host_gate;

static int32_t is_input(uint32_t message) {
    return message == HOST_WM_KEYDOWN || message == HOST_WM_CHAR ||
           (message >= HOST_WM_MOUSEMOVE && message <= HOST_WM_MOUSEWHEEL);
}

int32_t host_window_proc(uint32_t message, uint64_t wparam, int64_t lparam, int64_t* result) {
    if (is_input(message) && host_gate.dialog_open.load(std::memory_order_relaxed)) return 0;
    switch (message) {
    case HOST_WM_DESTROY:
        host_platform.post_quit(host_platform.user);
        *result = 0;
        return 1;
    case HOST_WM_CLOSE:
        // Closing ends the program at once; nothing is torn down but a take,
        // which is made whole first. A take that is not whole, or a live
        // track not written, is a failure, as a failed output is for
        // velmora-pitch.
        host_listen_closing(&host_listen);
        host_listen_stop(&host_listen, nullptr);
        // The render thread ends before the process does, so that none of
        // the statics the exit tears down is in its use; one in a modal
        // dialog is left there (the dialog ends with the process).
        if (!host_gate.dialog_open.load(std::memory_order_relaxed)) host_render_finish();
        host_platform.post_quit(host_platform.user);
        host_platform.exit(host_platform.user, host_listen.failed ? 1 : 0);
        *result = 0;  // not reached: exit does not come back
        return 1;
    case HOST_WM_DROPFILES:
        host_platform.finish_drop(host_platform.user, wparam);
        [[fallthrough]];
    case HOST_WM_SIZE:
    case HOST_WM_SETFOCUS:
    case HOST_WM_KILLFOCUS:
    case HOST_WM_KEYDOWN:
    case HOST_WM_CHAR:
    case HOST_WM_MOUSEMOVE:
    case HOST_WM_LBUTTONDOWN:
    case HOST_WM_LBUTTONUP:
    case HOST_WM_RBUTTONDOWN:
    case HOST_WM_RBUTTONUP:
    case HOST_WM_MBUTTONDOWN:
    case HOST_WM_MBUTTONUP:
    case HOST_WM_MOUSEWHEEL:
        host_queue_push(message, wparam, lparam);
        *result = 1;
        return 1;
    default:
        return 0;
    }
}

// Coordinates from lparam lie in 0 to 65535, so -1 matches no release. A zeroed struct would
// instead take a release at 0, 0 for a click.
void host_input_reset(HostInput* input) {
    input->click_x = -1;
    input->click_y = -1;
    input->text[0] = 0;
    input->text[1] = 0;
}

static UiEvent make_event(int32_t type) {
    UiEvent event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    return event;
}

static UiEvent cursor_event(int32_t type, float x, float y) {
    UiEvent event = make_event(type);
    event.cursor.x = x;
    event.cursor.y = y;
    return event;
}

int32_t host_translate(HostInput* input, const HostEvent* message, const HostView* view, UiEvent out[HOST_MAX_EVENTS]) {
    // An lparam of 0x00C80064 gives lx 100 and ly 200; with sx and sy at 2 the event's cursor is
    // at 200, 400.
    uint32_t lx = static_cast<uint32_t>(message->lparam) & 0xFFFF;
    uint32_t ly = (static_cast<uint32_t>(message->lparam) >> 16) & 0xFFFF;
    float x = static_cast<float>(lx) * view->sx;
    float y = static_cast<float>(ly) * view->sy;
    switch (message->message) {
    case HOST_WM_SIZE:
        if (lx == 0 || ly == 0) return 0;  // minimised
        out[0] = make_event(UI_EVENT_WINDOW_RESIZE);
        out[0].size.width = static_cast<float>(lx);
        out[0].size.height = static_cast<float>(ly);
        return 1;
    case HOST_WM_KEYDOWN:
        out[0] = make_event(UI_EVENT_KEY_DOWN);
        // The modifiers sit above bit 31, so the mask removes them: 0x100000041 becomes key 0x41
        // with UI_MOD_SHIFT.
        out[0].key.key = static_cast<int32_t>(message->wparam & HOST_KEY_CODE_MASK);
        out[0].key.modifiers = ((message->wparam & HOST_KEY_SHIFT) ? UI_MOD_SHIFT : 0) |
                               ((message->wparam & HOST_KEY_CONTROL) ? UI_MOD_CTRL : 0);
        return 1;
    case HOST_WM_CHAR:
        input->text[0] = static_cast<char>(message->wparam & 0xFF);
        input->text[1] = 0;
        out[0] = make_event(UI_EVENT_STRING);
        // The event points into `input` and holds no copy, so `input` must outlive it and the text
        // must be read before the next WM_CHAR is translated.
        out[0].string.text = input->text;
        return 1;
    case HOST_WM_MOUSEMOVE:
        out[0] = cursor_event((message->wparam & HOST_MK_LBUTTON) ? UI_EVENT_CURSOR_DRAG : UI_EVENT_CURSOR_MOVE, x, y);
        return 1;
    case HOST_WM_LBUTTONDOWN:
        input->click_x = static_cast<int32_t>(lx);
        input->click_y = static_cast<int32_t>(ly);
        out[0] = cursor_event(UI_EVENT_CURSOR_DOWN, x, y);
        return 1;
    case HOST_WM_LBUTTONUP: {
        int32_t count = 0;
        // The comparison uses unscaled window pixels, so scaling cannot blur the match. A click
        // comes before its UP, and forgetting the press keeps a second release from clicking
        // again; a release on another pixel gives UP alone.
        if (static_cast<int32_t>(lx) == input->click_x && static_cast<int32_t>(ly) == input->click_y) {
            out[count++] = cursor_event(UI_EVENT_CURSOR_CLICK, x, y);
            input->click_x = -1;
            input->click_y = -1;
        }
        out[count++] = cursor_event(UI_EVENT_CURSOR_UP, x, y);
        return count;
    }
    case HOST_WM_RBUTTONDOWN:
        out[0] = cursor_event(UI_EVENT_CURSOR_RDOWN, x, y);
        return 1;
    case HOST_WM_RBUTTONUP:
        out[0] = cursor_event(UI_EVENT_CURSOR_RUP, x, y);
        return 1;
    case HOST_WM_MBUTTONDOWN:
        out[0] = cursor_event(UI_EVENT_CURSOR_MDOWN, x, y);
        return 1;
    case HOST_WM_MBUTTONUP:
        out[0] = cursor_event(UI_EVENT_CURSOR_MUP, x, y);
        return 1;
    case HOST_WM_MOUSEWHEEL: {
        // Screen coordinates: window-relative through the outer rectangle,
        // less the whole frame height (caption and borders) plus 2.
        const HostRect* w = &view->window;
        // With the window's top at 100, its bottom at 740 and a client height of 600, the frame is
        // 40 high. At scale 1, a wheel at screen y 340 then lands at 340 - 100 - 40 + 2 = 202.
        int32_t frame_height = w->bottom - view->client.bottom - w->top;
        float wx = static_cast<float>(static_cast<int32_t>(lx) - w->left) * view->sx;
        float wy = static_cast<float>(static_cast<int32_t>(ly) - w->top - frame_height + 2) * view->sy;
        out[0] = cursor_event(UI_EVENT_CURSOR_WHEEL, wx, wy);
        // The cast to int16_t restores the sign: 0xFF88 becomes -120, one notch the other way.
        out[0].cursor.wheel = static_cast<float>(static_cast<int16_t>((message->wparam >> 16) & 0xFFFF));
        out[0].cursor.modifiers = ((message->wparam & HOST_MK_SHIFT) ? UI_MOD_SHIFT : 0) |
                                  ((message->wparam & HOST_MK_CONTROL) ? UI_MOD_CTRL : 0);
        return 1;
    }
    default:
        return 0;  // focus changes, drops, anything unknown
    }
}
