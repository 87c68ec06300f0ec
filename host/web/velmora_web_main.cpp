// The viewer in a browser page. main runs on the browser's thread: it sizes
// the canvas to the page, takes the options from the URL, starts the page's
// script (presentation, sound, dialog), turns DOM events into window
// messages, and starts host_main on a thread of its own (or leaves that to
// the page, which first puts a take a closed page left in place to open);
// then it returns, and the page lives on.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <pthread.h>

#include <cstdio>

#include "app/viewer/viewer.h"
#include "host/entry.h"
#include "host/web/platform_web.h"
#include "host/web/web_input.h"

extern "C" {
// library_velmora.js, on the browser's thread.
int32_t web_js_start(WebShared* shared);  // 1: the page starts the host itself (web_run), once a take is in place
void web_js_query(char* out, int32_t size);
void web_js_client_size(int32_t* width, int32_t* height);
void web_js_size_canvas(int32_t width, int32_t height);
void web_js_show_error(const char* text);
}

static constexpr int32_t QUERY_SIZE = 512;  // longer query strings are cut, and their options unseen

// The backend's record, as the host installed it: the browser's callbacks
// get it as their user data, the page's script through the platform.
static WebPlatform* web_of(void* user) { return static_cast<WebPlatform*>(user); }

static void push(WebPlatform* web, const HostEvent* event) { web_ring_push(&web->events, event); }

static void resize_to_page(WebPlatform* web) {
    int32_t width = 0, height = 0;
    web_js_client_size(&width, &height);
    if (width <= 0 || height <= 0) return;
    web_js_size_canvas(width, height);
    web->shared.client_width.store(width, std::memory_order_release);
    web->shared.client_height.store(height, std::memory_order_release);
    HostEvent event = web_input_size(width, height);
    push(web, &event);
}

static EM_BOOL on_resize(int, const EmscriptenUiEvent*, void* user) {
    resize_to_page(web_of(user));
    return EM_FALSE;
}

static EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void* user) {
    WebPointer pointer = {};
    pointer.kind = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? WEB_POINTER_DOWN
                   : type == EMSCRIPTEN_EVENT_MOUSEUP ? WEB_POINTER_UP
                                                      : WEB_POINTER_MOVE;
    pointer.x = static_cast<int32_t>(e->clientX);
    pointer.y = static_cast<int32_t>(e->clientY);
    pointer.button = e->button;
    pointer.buttons = e->buttons;
    HostEvent event;
    if (web_input_message(&pointer, &event)) push(web_of(user), &event);
    return EM_TRUE;  // no text selection, no context menu on the canvas
}

static EM_BOOL on_wheel(int, const EmscriptenWheelEvent* e, void* user) {
    WebPointer pointer = {};
    pointer.kind = WEB_POINTER_WHEEL;
    pointer.x = static_cast<int32_t>(e->mouse.clientX);
    pointer.y = static_cast<int32_t>(e->mouse.clientY);
    pointer.buttons = e->mouse.buttons;
    pointer.delta_y = e->deltaY;
    pointer.delta_x = e->deltaX;
    pointer.delta_mode = static_cast<int32_t>(e->deltaMode);
    pointer.shift = e->mouse.shiftKey;
    pointer.ctrl = e->mouse.ctrlKey;
    HostEvent event;
    if (web_input_message(&pointer, &event)) push(web_of(user), &event);
    return EM_TRUE;
}

// The page's "End take": the pump ends the take, as closing the window
// does on the desktop.
extern "C" EMSCRIPTEN_KEEPALIVE void web_end_take() {
    HostEvent event = {};
    event.message = WEB_MESSAGE_END_TAKE;
    push(web_of(host_platform.user), &event);
}

// The page's "Listen" after a take has ended: the pump begins another.
extern "C" EMSCRIPTEN_KEEPALIVE void web_start_take() {
    HostEvent event = {};
    event.message = WEB_MESSAGE_START_TAKE;
    push(web_of(host_platform.user), &event);
}

// The studio's keys; the page keeps the browser's own meaning of any other
// (and of every key in the classic viewer, which does not listen).
static EM_BOOL on_key(int, const EmscriptenKeyboardEvent* e, void* user) {
    HostEvent event;
    if (!web_key_message(e->code, e->shiftKey, e->ctrlKey, &event)) return EM_FALSE;
    push(web_of(user), &event);
    return EM_TRUE;
}

static void* run_host(void* start) {
    host_main(static_cast<const HostStart*>(start));
    // host_main comes back only when start-up failed; it has said why.
    web_js_show_error("Velmora could not start (see the browser's console).");
    return nullptr;
}

// The page has no settings file or command line: its options come from its
// address. Its only start file is a take a closed page left, which the page
// puts in its memory and names in open_path.
static HostStart web_start;

// Starts host_main on a thread of its own: from main, or from the page once
// the take it opens is in place (`with_file` 1, its path in open_path).
extern "C" EMSCRIPTEN_KEEPALIVE void web_run(int32_t with_file) {
    WebPlatform* web = web_of(host_platform.user);
    if (with_file) std::snprintf(web_start.file, sizeof web_start.file, "%s", web->shared.open_path);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, run_host, &web_start) != 0) {
        web_js_show_error("Velmora could not start: this browser gave it no thread.");
        return;
    }
    pthread_detach(thread);
}

int main() {
    char query[QUERY_SIZE];
    web_js_query(query, QUERY_SIZE);
    web_parse_start(query, &web_start);

    WebPlatform* web = new WebPlatform{};
    host_platform_install(&PLATFORM_WEB, web);
    web_platform_prepare(web);
    resize_to_page(web);
    int32_t page_starts = web_js_start(&web->shared);

    // Presses on the canvas; moves and releases anywhere, so that a drag
    // that leaves the canvas still ends.
    emscripten_set_mousedown_callback("#velmora", web, EM_TRUE, on_mouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, web, EM_TRUE, on_mouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, web, EM_TRUE, on_mouse);
    emscripten_set_wheel_callback("#velmora", web, EM_TRUE, on_wheel);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, web, EM_FALSE, on_resize);
    if (app_interface_for(web_start.options.ui)->keys)
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, web, EM_TRUE, on_key);

    if (!page_starts) web_run(0);
    return 0;
}
