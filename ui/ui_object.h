// The object tree every widget lives in: nodes with handler lists, event
// delivery in reverse drawing order, modal focus with nested scopes, drawing
// with the focused branch on top, hiding, and deletion. Rests on the memory
// pool (every node, handler and widget record comes from the node's pool)
// and on surfaces (the render callbacks' target).
//
// There is no hit testing here: an event reaches every visible, enabled and
// active object in a fixed order, and each widget tests the cursor against
// its own rectangle (ui_object_contains).
//
// Sections: type ids; event types; the event record; callbacks and the
// node; creation and handlers; delivery; drawing; focus; hiding and deletion.
#pragma once

#include <cstdint>

#include "core/pool.h"
#include "render/surface.h"

// Object type ids; every widget function checks its own before it touches
// type_data. 0 is a plain object.
constexpr int32_t UI_TYPE_NONE = 0;
constexpr int32_t UI_TYPE_IMAGE = 3;
constexpr int32_t UI_TYPE_SCROLLBAR = 5;
constexpr int32_t UI_TYPE_PUSH_BUTTON = 8;
constexpr int32_t UI_TYPE_BUTTON_FRAME = 13;
constexpr int32_t UI_TYPE_MSGBOX = 26;

// Event types. The host makes the input events; CURSOR_IN, CURSOR_OUT,
// EXECUTE and VALUE_CHANGED are made by widgets about themselves and go
// only to their own handlers. A handler registered for type 0 hears all.
constexpr int32_t UI_EVENT_ANY = 0;
constexpr int32_t UI_EVENT_CURSOR_MOVE = 1;     // cursor moved, left button up
constexpr int32_t UI_EVENT_CURSOR_UP = 2;       // left button released
constexpr int32_t UI_EVENT_CURSOR_RDOWN = 3;    // right button pressed
constexpr int32_t UI_EVENT_CURSOR_DOWN = 4;     // left button pressed
constexpr int32_t UI_EVENT_CURSOR_RUP = 5;      // right button released
constexpr int32_t UI_EVENT_CURSOR_IN = 6;       // push button: cursor entered it (no payload)
constexpr int32_t UI_EVENT_CURSOR_OUT = 7;      // push button: cursor left it (no payload)
constexpr int32_t UI_EVENT_CURSOR_WHEEL = 8;    // wheel turned: cursor x, y, wheel
constexpr int32_t UI_EVENT_CURSOR_CLICK = 9;    // released where pressed, just before its CURSOR_UP
constexpr int32_t UI_EVENT_CURSOR_DRAG = 10;    // cursor moved with the left button held
constexpr int32_t UI_EVENT_STRING = 11;         // a character typed: string text
constexpr int32_t UI_EVENT_EXECUTE = 12;        // push button clicked: release position
constexpr int32_t UI_EVENT_VALUE_CHANGED = 13;  // scroll bar value changed (no payload)
constexpr int32_t UI_EVENT_KEY_DOWN = 15;       // key pressed: Windows virtual-key code
constexpr int32_t UI_EVENT_WINDOW_RESIZE = 19;  // client area resized: size width, height
constexpr int32_t UI_EVENT_CURSOR_MUP = 24;     // middle button released
constexpr int32_t UI_EVENT_CURSOR_MDOWN = 25;   // middle button pressed

constexpr int32_t UI_KEY_ENTER = 13;  // virtual-key code of Enter

// Modifier keys held, in the wheel's and the keys' payloads (0 from a host
// that does not say).
constexpr int32_t UI_MOD_SHIFT = 1;
constexpr int32_t UI_MOD_CTRL = 2;

// Payload views; each starts at the beginning of the payload.
struct UiCursorPayload {
    float x;  // surface pixels, absolute (not relative to any object)
    float y;
    float wheel;        // wheel delta, for UI_EVENT_CURSOR_WHEEL
    int32_t modifiers;  // UI_MOD_* held, for UI_EVENT_CURSOR_WHEEL
};
struct UiKeyPayload {
    int32_t key;        // Windows virtual-key code
    int32_t modifiers;  // UI_MOD_* held
};
struct UiStringPayload {
    const char* text;  // NUL-terminated; valid only while the event is delivered
};
struct UiSizePayload {
    float width;  // new client size of the window
    float height;
};

// One event, passed by pointer and copied by value wherever it is
// forwarded. Bytes a view does not use are zero in the host's events.
struct UiEvent {
    int32_t type;  // UI_EVENT_*
    union {
        UiCursorPayload cursor;
        UiKeyPayload key;
        UiStringPayload string;
        UiSizePayload size;
    };
};

struct UiObject;

// Draws `obj` into `target`; elapsed is the time since the previous frame.
using UiRenderFn = void (*)(Surface* target, UiObject* obj, uint32_t elapsed_ms);
// Releases what a widget owns beyond type_data; called once at deletion.
using UiFreeFn = void (*)(UiObject* obj);
// An event handler. `event` is a private copy: changing it affects nobody.
using UiEventFn = void (*)(UiObject* obj, UiEvent* event, void* user);

// One entry of an object's handler list, from the object's pool.
struct UiEventHandler {
    int32_t type;  // UI_EVENT_*, or 0 for every type
    UiEventFn callback;
    void* user;  // handed back to the callback
    UiEventHandler* next;
    UiEventHandler* prev;
};

// One node of the tree. Geometry and the flags visible, enabled and active
// are read and written directly by the widgets and the application.
struct UiObject {
    float x, y;              // top-left corner relative to the parent's position
    float width, height;     // a negative size suppresses the node's own drawing
    int32_t on_focus_path;   // set on the focus holder and all of its ancestors
    int32_t has_focus;       // set on the focus holder; marks a scope for nested focus
    int32_t enabled;         // 1 at creation; needed for events
    int32_t visible;         // 1 at creation; needed for drawing and events
    int32_t active;          // 1 at creation; needed for events
    int32_t type;            // UI_TYPE_*
    int32_t delete_pending;  // deleted with its subtree at the end of the next render
    void* type_data;         // the widget's record, from `pool`; freed with the object
    MemoryPool* pool;        // where the node, its handlers and type_data come from
    UiObject* first_child;   // children in creation order
    UiObject* parent;
    UiObject* prev;  // siblings
    UiObject* next;
    UiEventHandler* handlers;  // in registration order
    UiRenderFn on_render;
    UiFreeFn on_free;
};

// A new object at (x, y) of `parent`, appended after its last child (a root
// when parent is null). Fails with null, linking nothing, when the pool
// cannot supply the record.
UiObject* ui_object_create(MemoryPool* pool, UiObject* parent, float x, float y, float width, float height);

// The two orders in which a widget allocates its object and its type
// record; each widget keeps its own, so a pool fills the same way.
constexpr int32_t UI_OBJECT_FIRST = 0;
constexpr int32_t UI_RECORD_FIRST = 1;

// A widget's object of `type` (as ui_object_create makes it) with a zeroed
// type_data of `record_size` bytes, allocated in `order`. Fails with null,
// leaving nothing allocated or linked, when either allocation fails.
UiObject* ui_widget_create(MemoryPool* pool, UiObject* parent, float x, float y, float width, float height,
                           int32_t type, uint32_t record_size, int32_t order);

// Appends a handler for `type` (0: every type). Returns 1, or 0 with the
// list unchanged when the pool cannot supply the record.
int32_t ui_object_register_event(UiObject* obj, int32_t type, UiEventFn callback, void* user);

// Delivers one event to the tree under `root`: later siblings before earlier
// ones, children before their parent; the focus holder is the last stop.
// The root's own siblings are never visited. Null does nothing.
void ui_object_post_event(UiObject* root, const UiEvent* event);

// Delivers one event to the handlers of `obj` alone (when it is visible,
// enabled and active), each handler with a fresh copy.
void ui_object_emit_event(UiObject* obj, const UiEvent* event);

// Draws the tree under `root` into `target` (parents before children,
// earlier siblings before later ones, the focused branch last), then
// deletes the objects marked delete_pending. Null does nothing.
void ui_object_render(Surface* target, UiObject* root, uint32_t elapsed_ms);

// The object's position plus that of every ancestor: its place on the surface.
void ui_object_absolute_pos(const UiObject* obj, float* x, float* y);

// Whether the surface point (x, y) lies on the object's rectangle, all four
// edges included: the hit test every widget makes against the cursor.
bool ui_object_contains(const UiObject* obj, float x, float y);

// Modal capture: clears the object's focus scope, then marks it as the
// holder and its ancestors as the focus path.
void ui_object_grab_focus(UiObject* obj);

// Clears the object's focus scope if the object is on the focus path.
void ui_object_release_focus(UiObject* obj);

// Releases the focus if the object is on the focus path, then makes it
// invisible. Showing again is setting `visible` to 1.
void ui_object_hide(UiObject* obj);

// Frees the object at once with its subtree, its handlers and its
// type_data (children first, on_free before type_data), releasing the focus
// first and unlinking it from its parent. Never call it from a handler on
// the tree being walked; set delete_pending instead. Null does nothing.
void ui_object_delete(UiObject* obj);
