#include "ui/ui_object.h"

#include <cstring>

// The three flags an object needs to hear events.
static bool ui_object_listens(const UiObject* obj) { return obj->visible && obj->enabled && obj->active; }

UiObject* ui_object_create(MemoryPool* pool, UiObject* parent, float x, float y, float width, float height) {
    UiObject* obj = static_cast<UiObject*>(pool_alloc(pool, sizeof(UiObject)));
    if (!obj) {
        return nullptr;
    }
    std::memset(obj, 0, sizeof *obj);
    obj->x = x;
    obj->y = y;
    obj->width = width;
    obj->height = height;
    obj->enabled = 1;
    obj->visible = 1;
    obj->active = 1;
    obj->type = UI_TYPE_NONE;
    obj->pool = pool;
    if (!parent) {
        return obj;
    }
    obj->parent = parent;
    if (!parent->first_child) {
        parent->first_child = obj;
        return obj;
    }
    UiObject* last = parent->first_child;
    while (last->next) {
        last = last->next;
    }
    last->next = obj;
    obj->prev = last;
    return obj;
}

UiObject* ui_widget_create(MemoryPool* pool, UiObject* parent, float x, float y, float width, float height,
                           int32_t type, uint32_t record_size, int32_t order) {
    void* record = nullptr;
    if (order == UI_RECORD_FIRST) {
        record = pool_alloc(pool, record_size);
        if (!record) return nullptr;
    }
    UiObject* obj = ui_object_create(pool, parent, x, y, width, height);
    if (!obj) {
        if (record) pool_free(pool, record);
        return nullptr;
    }
    if (!record) record = pool_alloc(pool, record_size);
    if (!record) {
        ui_object_delete(obj);
        return nullptr;
    }
    std::memset(record, 0, record_size);
    obj->type = type;
    obj->type_data = record;
    return obj;
}

int32_t ui_object_register_event(UiObject* obj, int32_t type, UiEventFn callback, void* user) {
    UiEventHandler* handler = static_cast<UiEventHandler*>(pool_alloc(obj->pool, sizeof(UiEventHandler)));
    if (!handler) {
        return 0;
    }
    std::memset(handler, 0, sizeof *handler);
    handler->type = type;
    handler->callback = callback;
    handler->user = user;
    if (!obj->handlers) {
        obj->handlers = handler;
        return 1;
    }
    UiEventHandler* last = obj->handlers;
    while (last->next) {
        last = last->next;
    }
    last->next = handler;
    handler->prev = last;
    return 1;
}

void ui_object_emit_event(UiObject* obj, const UiEvent* event) {
    if (!obj || !ui_object_listens(obj)) {
        return;
    }
    for (UiEventHandler* h = obj->handlers; h; h = h->next) {
        if (h->type != UI_EVENT_ANY && h->type != event->type) {
            continue;
        }
        // A fresh copy each time, so that no handler sees another's edits.
        UiEvent copy = *event;
        h->callback(obj, &copy, h->user);
    }
}

// One step of tree delivery, over `node`, its subtree and its later
// siblings. Returns false when delivery stops: at the focus holder's branch,
// or where a handler took the focus.
static bool ui_object_deliver(UiObject* node, const UiEvent* event) {
    if (!node) {
        return true;
    }
    if (!ui_object_listens(node)) {
        return ui_object_deliver(node->next, event);
    }
    if (node->on_focus_path) {
        // The focused branch is the last stop: its later siblings were drawn
        // below it and hear nothing, unless a handler released the focus.
        if (!ui_object_deliver(node->first_child, event)) {
            return false;
        }
        ui_object_emit_event(node, event);
        if (node->on_focus_path) {
            return false;
        }
        return ui_object_deliver(node->next, event);
    }
    // Reverse drawing order: what is drawn on top hears first.
    if (!ui_object_deliver(node->next, event)) {
        return false;
    }
    if (!ui_object_deliver(node->first_child, event)) {
        return false;
    }
    ui_object_emit_event(node, event);
    return !node->on_focus_path;
}

void ui_object_post_event(UiObject* root, const UiEvent* event) {
    if (!root || !ui_object_listens(root)) {
        return;
    }
    UiEvent copy = *event;
    if (root->on_focus_path) {
        bool go_on = ui_object_deliver(root->first_child, &copy);
        if (go_on || !root->on_focus_path) {
            ui_object_emit_event(root, &copy);
        }
        return;
    }
    if (ui_object_deliver(root->first_child, &copy)) {
        ui_object_emit_event(root, &copy);
    }
}

void ui_object_absolute_pos(const UiObject* obj, float* x, float* y) {
    float ax = 0.0f;
    float ay = 0.0f;
    for (const UiObject* o = obj; o; o = o->parent) {
        ax += o->x;
        ay += o->y;
    }
    *x = ax;
    *y = ay;
}

bool ui_object_contains(const UiObject* obj, float x, float y) {
    float ax = 0.0f;
    float ay = 0.0f;
    ui_object_absolute_pos(obj, &ax, &ay);
    return ax <= x && x <= ax + obj->width && ay <= y && y <= ay + obj->height;
}

// Clears both focus flags on `node`, its descendants and its later siblings
// with theirs.
static void ui_object_clear_chain(UiObject* node) {
    for (; node; node = node->next) {
        node->on_focus_path = 0;
        node->has_focus = 0;
        ui_object_clear_chain(node->first_child);
    }
}

// The focus scope of `obj` is below the nearest ancestor that holds the
// focus; that owner keeps its own flags, which is what lets focus nest.
static void ui_object_clear_scope(UiObject* obj) {
    if (!obj->parent) {
        ui_object_clear_chain(obj);
        return;
    }
    UiObject* top = obj->parent;
    for (UiObject* a = obj->parent; a; a = a->parent) {
        if (a->has_focus) {
            ui_object_clear_chain(a->first_child);
            return;
        }
        top = a;
    }
    ui_object_clear_chain(top);
}

void ui_object_grab_focus(UiObject* obj) {
    ui_object_clear_scope(obj);
    obj->has_focus = 1;
    for (UiObject* a = obj; a; a = a->parent) {
        a->on_focus_path = 1;
    }
}

void ui_object_release_focus(UiObject* obj) {
    if (!obj->on_focus_path) {
        return;
    }
    ui_object_clear_scope(obj);
}

void ui_object_hide(UiObject* obj) {
    ui_object_release_focus(obj);
    obj->visible = 0;
}

// Draws a node and its own child list. A negative (or NaN) size keeps the
// node's own callback quiet but not its children.
static void ui_object_draw_list(Surface* target, UiObject* node, uint32_t elapsed_ms);

static void ui_object_draw_node(Surface* target, UiObject* node, uint32_t elapsed_ms) {
    if (node->width >= 0.0f && node->height >= 0.0f && node->on_render) {
        node->on_render(target, node, elapsed_ms);
    }
    ui_object_draw_list(target, node->first_child, elapsed_ms);
}

static void ui_object_draw_list(Surface* target, UiObject* node, uint32_t elapsed_ms) {
    for (; node; node = node->next) {
        if (node->on_focus_path) {
            // The focused branch goes on top of all its siblings.
            ui_object_draw_list(target, node->next, elapsed_ms);
            if (node->visible) {
                ui_object_draw_node(target, node, elapsed_ms);
            }
            return;
        }
        if (node->visible) {
            ui_object_draw_node(target, node, elapsed_ms);
        }
    }
}

// Deletes the marked objects among `node`, its later siblings and their
// descendants; the last sibling is handled first.
static void ui_object_sweep_deleted(UiObject* node) {
    if (!node) {
        return;
    }
    ui_object_sweep_deleted(node->next);
    if (node->delete_pending) {
        ui_object_delete(node);
        return;
    }
    ui_object_sweep_deleted(node->first_child);
}

void ui_object_render(Surface* target, UiObject* root, uint32_t elapsed_ms) {
    if (!root) {
        return;
    }
    if (root->visible) {
        if (root->on_render) {
            root->on_render(target, root, elapsed_ms);
        }
        if (!root->delete_pending) {
            ui_object_draw_list(target, root->first_child, elapsed_ms);
        }
    }
    if (root->delete_pending) {
        ui_object_delete(root);
        return;
    }
    ui_object_sweep_deleted(root->first_child);
}

// What a node owns besides its children and links: handlers, then on_free,
// then type_data, then the record.
static void ui_object_free_own(UiObject* obj) {
    MemoryPool* pool = obj->pool;
    UiEventHandler* h = obj->handlers;
    while (h) {
        UiEventHandler* next = h->next;
        pool_free(pool, h);
        h = next;
    }
    obj->handlers = nullptr;
    if (obj->on_free) {
        obj->on_free(obj);
    }
    if (obj->type_data) {
        pool_free(pool, obj->type_data);
    }
    pool_free(pool, obj);
}

// Frees `node`, its later siblings and all their descendants: later
// siblings first, then each node's children before the node itself. No
// unlinking, no focus release: the whole region goes.
static void ui_object_free_chain(UiObject* node) {
    if (!node) {
        return;
    }
    ui_object_free_chain(node->next);
    ui_object_free_chain(node->first_child);
    ui_object_free_own(node);
}

void ui_object_delete(UiObject* obj) {
    if (!obj) {
        return;
    }
    ui_object_release_focus(obj);
    ui_object_free_chain(obj->first_child);
    obj->first_child = nullptr;
    if (obj->parent) {
        if (obj->parent->first_child == obj) {
            obj->parent->first_child = obj->next;
            if (obj->next) {
                obj->next->prev = nullptr;
            }
        } else {
            if (obj->prev) {
                obj->prev->next = obj->next;
            }
            if (obj->next) {
                obj->next->prev = obj->prev;
            }
        }
    }
    ui_object_free_own(obj);
}
