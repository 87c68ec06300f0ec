/*
 * Turns one SDL event into zero or more window messages. sdl_input_messages switches on the event
 * type and appends through a small bounded lambda; the helpers above it map keys, modifiers and
 * buttons to their codes, decode typed text from UTF-8 and pack coordinate pairs into lparam. No
 * state is kept between calls: everything comes from the event and the window state passed in,
 * except the wheel's modifiers, which are read from SDL's keyboard state.
 */
#include "host/sdl/sdl_input.h"

#include "host/input.h"

static constexpr uint64_t SIZE_MINIMIZED = 1;  // WM_SIZE's wparam for a minimised window
static constexpr uint32_t KEY_CHARACTERS[][2] = {
    // keys whose press also types a character, as on Windows
    {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9}, {SDLK_ESCAPE, 27},
};

// Puts low in bits 0 to 15 and high in bits 16 to 31. The masks keep a negative low from spilling
// into high: (-3, 5) gives 0x0005FFFD. Bits 32 and up stay zero, so a reader must sign-extend each
// half separately to get negative coordinates back.
static int64_t pack(int32_t low, int32_t high) {
    return static_cast<int64_t>((static_cast<uint32_t>(high) & 0xFFFF) << 16 | (static_cast<uint32_t>(low) & 0xFFFF));
}

// The runs of letters, digits, function and keypad keys are mapped by offset, which relies on SDL
// numbering each run consecutively: F5 is 0x70 + 4 = 0x74. The switch takes the rest, and the left
// and right Shift, Ctrl and Alt keys share one code per pair.
uint32_t sdl_input_virtual_key(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + static_cast<uint32_t>(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uint32_t>(key);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + static_cast<uint32_t>(key - SDLK_F1);
    // SDL numbers keypad 0 after keypad 9, so it is outside this run and has its own case below.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 0x61 + static_cast<uint32_t>(key - SDLK_KP_1);
    switch (key) {
    case SDLK_BACKSPACE:
        return 0x08;
    case SDLK_TAB:
        return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 0x0D;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 0x11;
    case SDLK_LALT:
    case SDLK_RALT:
        return 0x12;
    case SDLK_PAUSE:
        return 0x13;
    case SDLK_CAPSLOCK:
        return 0x14;
    case SDLK_ESCAPE:
        return 0x1B;
    case SDLK_SPACE:
        return 0x20;
    case SDLK_PAGEUP:
        return 0x21;
    case SDLK_PAGEDOWN:
        return 0x22;
    case SDLK_END:
        return 0x23;
    case SDLK_HOME:
        return 0x24;
    case SDLK_LEFT:
        return 0x25;
    case SDLK_UP:
        return 0x26;
    case SDLK_RIGHT:
        return 0x27;
    case SDLK_DOWN:
        return 0x28;
    case SDLK_INSERT:
        return 0x2D;
    case SDLK_DELETE:
        return 0x2E;
    case SDLK_KP_0:
        return 0x60;
    case SDLK_KP_MULTIPLY:
        return 0x6A;
    case SDLK_KP_PLUS:
        return 0x6B;
    case SDLK_KP_MINUS:
        return 0x6D;
    case SDLK_KP_PERIOD:
        return 0x6E;
    case SDLK_KP_DIVIDE:
        return 0x6F;
    case SDLK_EQUALS:  // the key that types '=' and, with Shift, '+'
    case SDLK_PLUS:
        return 0xBB;
    case SDLK_MINUS:
        return 0xBD;
    default:
        return 0;
    }
}

// Decodes one UTF-8 sequence at *p (advancing it); malformed bytes read as
// themselves, one at a time.
static uint32_t next_code_point(const unsigned char** p) {
    const unsigned char* s = *p;
    uint32_t c = s[0];
    // The lead byte gives the number of continuation bytes; ASCII and a stray continuation byte
    // get 0 and stand for themselves.
    int32_t extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Without this, 0xF8 and above would fall into the two-byte branch of the line above.
    if (c >= 0xF8) extra = 0;
    uint32_t value = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    for (int32_t i = 1; i <= extra; i++) {
        // The text's closing zero fails this test as well, so a sequence cut short never reads
        // past the end. For C3 followed by 'z', 0xC3 is returned and *p is left at the 'z'.
        if ((s[i] & 0xC0) != 0x80) {
            *p = s + 1;
            return c;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 3, and 3 << 6 | 0x29 is 0xE9.
        value = value << 6 | (s[i] & 0x3F);
    }
    *p = s + 1 + extra;
    return value;
}

// The modifier bits of host/input.h for SDL's modifier state: `key` the
// ones a key message carries above its code, else the wheel's low word.
static uint64_t modifier_bits(uint16_t mod, bool key) {
    // SDL's two masks cover the left and right keys alike; other modifiers, such as Num Lock, are
    // dropped.
    uint64_t bits = 0;
    if (mod & KMOD_SHIFT) bits |= key ? HOST_KEY_SHIFT : HOST_MK_SHIFT;
    if (mod & KMOD_CTRL) bits |= key ? HOST_KEY_CONTROL : HOST_MK_CONTROL;
    return bits;
}

// A button other than these three gives 0, which the caller takes as no message.
static uint64_t button_flag(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return HOST_MK_LBUTTON;
    case SDL_BUTTON_RIGHT:
        return HOST_MK_RBUTTON;
    case SDL_BUTTON_MIDDLE:
        return HOST_MK_MBUTTON;
    default:
        return 0;
    }
}

static uint64_t held_buttons(uint32_t state) {
    uint64_t flags = 0;
    if (state & SDL_BUTTON_LMASK) flags |= HOST_MK_LBUTTON;
    if (state & SDL_BUTTON_RMASK) flags |= HOST_MK_RBUTTON;
    if (state & SDL_BUTTON_MMASK) flags |= HOST_MK_MBUTTON;
    return flags;
}

int32_t sdl_input_messages(const SDL_Event* event, const SdlWindowState* window,
                           HostEvent out[SDL_INPUT_MAX_MESSAGES]) {
    int32_t n = 0;
    auto put = [&](uint32_t message, uint64_t wparam, int64_t lparam) {
        // Messages beyond the capacity of out are dropped. The initialiser follows HostEvent's
        // field order, lparam before wparam, unlike the lambda's parameters.
        if (n < SDL_INPUT_MAX_MESSAGES) out[n++] = {message, lparam, wparam};
    };
    switch (event->type) {
    case SDL_QUIT:
        put(HOST_WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        switch (event->window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            put(HOST_WM_SIZE, 0, pack(event->window.data1, event->window.data2));
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            put(HOST_WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            // A restore event carries no size of its own, so the size comes from the window state.
            put(HOST_WM_SIZE, 0, pack(window->width, window->height));
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            put(HOST_WM_SETFOCUS, 0, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            put(HOST_WM_KILLFOCUS, 0, 0);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            put(HOST_WM_CLOSE, 0, 0);
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN: {
        uint32_t vk = sdl_input_virtual_key(event->key.keysym.sym);
        // The modifiers sit above the key code, so OR-ing them in leaves the code readable. The
        // lparam of 1 is a repeat count of one.
        if (vk) put(HOST_WM_KEYDOWN, vk | modifier_bits(event->key.keysym.mod, true), 1);
        // At most one row matches. Characters of the other keys arrive separately, as
        // SDL_TEXTINPUT.
        for (const uint32_t* pair : KEY_CHARACTERS) {
            if (static_cast<SDL_Keycode>(pair[0]) == event->key.keysym.sym) put(HOST_WM_CHAR, pair[1], 1);
        }
        break;
    }
    case SDL_TEXTINPUT: {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(event->text.text);
        const unsigned char* end = p + SDL_TEXTINPUTEVENT_TEXT_SIZE;
        while (p < end && *p) {
            uint32_t c = next_code_point(&p);
            if (c >= 0x10000) {  // two UTF-16 units, as Windows sends them
                // The 20 bits left are split in half: 0x1F600 becomes 0xF600, whose halves 0x3D
                // and 0x200 give 0xD83D and 0xDE00. Four bytes of text make two messages, so no
                // text event can outgrow out.
                c -= 0x10000;
                put(HOST_WM_CHAR, 0xD800 + (c >> 10), 1);
                put(HOST_WM_CHAR, 0xDC00 + (c & 0x3FF), 1);
            } else {
                put(HOST_WM_CHAR, c, 1);
            }
        }
        break;
    }
    case SDL_MOUSEMOTION:
        put(HOST_WM_MOUSEMOVE, held_buttons(event->motion.state), pack(event->motion.x, event->motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = event->type == SDL_MOUSEBUTTONDOWN;
        uint64_t flag = button_flag(event->button.button);
        uint32_t message = flag == HOST_MK_LBUTTON   ? (down ? HOST_WM_LBUTTONDOWN : HOST_WM_LBUTTONUP)
                           : flag == HOST_MK_RBUTTON ? (down ? HOST_WM_RBUTTONDOWN : HOST_WM_RBUTTONUP)
                           : flag == HOST_MK_MBUTTON ? (down ? HOST_WM_MBUTTONDOWN : HOST_WM_MBUTTONUP)
                                                     : 0;
        // A press carries its own button's flag in wparam, a release carries 0.
        if (message) put(message, down ? flag : 0, pack(event->button.x, event->button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        int32_t notches = event->wheel.y;
        if (notches == 0) break;  // a sideways scroll
        // The delta has 16 bits; no wheel turns 273 notches between two polls.
        // Clamped before the flip, which could not negate INT32_MIN.
        notches = notches > 273 ? 273 : notches < -273 ? -273 : notches;
        if (event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        // 273 * 120 is 32760, which still fits int16_t. Going through uint16_t stops a negative
        // delta from filling the upper bits of wparam: one notch down is 0xFF88.
        uint64_t delta = static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(notches * HOST_WHEEL_DELTA)));
        // The wheel's event holds no modifiers; the keyboard's state when it
        // is read is theirs.
        uint64_t held = modifier_bits(static_cast<uint16_t>(SDL_GetModState()), false);
        // SDL gives the cursor relative to the window; adding the client corner makes it a screen
        // position.
        put(HOST_WM_MOUSEWHEEL, delta << 16 | held,
            pack(window->x + event->wheel.mouseX, window->y + event->wheel.mouseY));
        break;
    }
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
        // Only the pointer travels, with no copy made here, so the name has to stay allocated
        // until the message has been handled.
        put(HOST_WM_DROPFILES, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(event->drop.file)), 0);
        break;
    default:
        break;
    }
    return n;
}
