#include "host/render.h"

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "host/files.h"
#include "host/listen.h"
#include "host/platform.h"

HostRender host_render;

int32_t host_create_bitmap(int32_t width, int32_t height) {
    HostRender* r = &host_render;
    r->has_bitmap = 0;
    r->shown_valid = 0;  // a new bitmap holds no picture yet
    if (host_platform.create_bitmap(host_platform.user, width, height, PLATFORM_PIXELS_RGBA)) {
        r->swap_red_blue = 0;
    } else if (host_platform.create_bitmap(host_platform.user, width, height, PLATFORM_PIXELS_BGRA)) {
        r->swap_red_blue = 1;
    } else {
        return 0;
    }
    r->has_bitmap = 1;
    r->bitmap_width = width;
    r->bitmap_height = height;
    return 1;
}

int32_t host_create_window(int32_t surface_width, int32_t surface_height, int32_t window_width, int32_t window_height) {
    host_render.draw_width = window_width;
    host_render.draw_height = window_height;
    if (!host_platform.create_window(host_platform.user, window_width, window_height)) return 0;
    return host_create_bitmap(surface_width, surface_height);
}

void host_swap_red_blue(uint32_t* pixels, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        uint32_t p = pixels[i];
        pixels[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
}

// After the application has seen the resize (and perhaps re-made its
// screen): draw into the new client size, with a bitmap of the new surface.
static void resize(int32_t client_width, int32_t client_height) {
    host_render.draw_width = client_width;
    host_render.draw_height = client_height;
    if (!host_platform.resize_target(host_platform.user)) return;
    const Runtime* rt = &app_global.runtime;
    host_create_bitmap(rt->surface_width, rt->surface_height);
}

void host_present() {
    HostRender* r = &host_render;
    Surface* screen = &app_global.runtime.screen;
    uint32_t* pixels = screen->pixels;
    // A screen that failed to be re-made, or one the bitmap was not made
    // for (its re-creation failed), is not copied: the old picture stays.
    if (!r->has_bitmap || !pixels || screen->width != r->bitmap_width || screen->height != r->bitmap_height) {
        pixels = nullptr;
    }
    if (pixels && r->swap_red_blue) host_swap_red_blue(pixels, screen->width * screen->height);
    // Both sizes are positive when there are pixels: the bitmap was made so.
    size_t count = pixels ? static_cast<size_t>(r->bitmap_width) * static_cast<size_t>(r->bitmap_height) : 0;
    int32_t same = pixels && r->shown_valid && r->shown_width == r->bitmap_width &&
                   r->shown_height == r->bitmap_height && r->shown_draw_width == r->draw_width &&
                   r->shown_draw_height == r->draw_height && std::memcmp(r->shown, pixels, count * 4) == 0;
    int32_t taken = host_platform.present(host_platform.user, pixels, r->bitmap_width, r->bitmap_height, r->draw_width,
                                          r->draw_height, same);
    // A frame dropped unseen leaves the older picture on show; one without
    // pixels leaves whatever the platform drew, nothing to count on.
    // With --latency, when each count of the take's frames reached the screen.
    if (taken && host_listen.latency != nullptr && app_global.live != nullptr)
        live_latency_shown(host_listen.latency.get(), app_global.live->shown.load(std::memory_order_acquire),
                           live_latency_now_us());
    r->shown_valid = taken && pixels && count <= HOST_SHOWN_PIXELS;
    r->shown_again = r->shown_valid && same;
    if (r->shown_valid && !same) std::memcpy(r->shown, pixels, count * 4);
    r->shown_width = r->bitmap_width;
    r->shown_height = r->bitmap_height;
    r->shown_draw_width = r->draw_width;
    r->shown_draw_height = r->draw_height;
}

// Nothing animates, plays or analyses, and the window shows the frame
// already: until input comes, every frame would be this one again.
int32_t host_render_may_rest() {
    return host_platform.idle_waits && host_render.shown_again && app_at_rest(&app_global);
}

void host_render_pass() {
    HostRender* r = &host_render;
    // One reading, so that no time falls between two passes unaccounted.
    uint32_t now = host_platform.time_ms(host_platform.user);
    uint32_t elapsed = now - r->last_ms;
    r->last_ms = now;

    const Runtime* rt = &app_global.runtime;
    HostView view = {};
    view.sx =
        rt->window_width > 0 ? static_cast<float>(rt->surface_width) / static_cast<float>(rt->window_width) : 1.0f;
    view.sy =
        rt->window_height > 0 ? static_cast<float>(rt->surface_height) / static_cast<float>(rt->window_height) : 1.0f;

    HostEvent message;
    while (host_queue_pop(&message)) {
        if (message.message == HOST_WM_MOUSEWHEEL)
            host_platform.window_rects(host_platform.user, &view.window, &view.client);
        UiEvent events[HOST_MAX_EVENTS];
        int32_t count = host_translate(&r->input, &message, &view, events);
        for (int32_t i = 0; i < count; i++) app_on_event(&app_global, &events[i]);
        if (message.message == HOST_WM_SIZE && count > 0) {
            resize(static_cast<int32_t>(message.lparam & 0xFFFF),
                   static_cast<int32_t>((message.lparam >> 16) & 0xFFFF));
        }
    }
    app_tick(&app_global, elapsed);
    host_present();
    host_platform.sleep(host_platform.user, 0);
    if (host_render_may_rest()) {
        host_queue_wait(HOST_REST_MS);
        r->last_ms = host_platform.time_ms(host_platform.user);
    }
}

void host_render_start() {
    host_input_reset(&host_render.input);
    host_render.last_ms = host_platform.time_ms(host_platform.user);
    host_render_pass();
    if (host_listen.ask.listen) host_listen_switch(1, nullptr);
    if (host_start_file_pending(&host_render.files)) {
        // As if "Open Wav" had been clicked and the file chosen. Whoever
        // named it on a command line is told when it could not be read.
        char path[APP_PATH_SIZE];
        host_start_file(&host_render.files, path);
        // The reason stays on screen too, until dismissed.
        app_open(&app_global);
        if (app_global.reason[0] != 0) std::fprintf(stderr, "velmora: %s: %s\n", path, app_global.reason);
    }
}

HostRenderEnd host_render_end;

void host_render_thread() {
    host_render_end.running.store(1, std::memory_order_release);
    host_render_start();
    while (!host_render_end.stopping.load(std::memory_order_acquire)) host_render_pass();
    std::lock_guard<std::mutex> hold(host_render_end.lock);
    host_render_end.done = 1;
    host_render_end.ended.notify_all();
}

void host_render_finish() {
    if (!host_render_end.running.load(std::memory_order_acquire)) return;
    host_render_end.stopping.store(1, std::memory_order_release);
    host_queue_wake();
    std::unique_lock<std::mutex> hold(host_render_end.lock);
    host_render_end.ended.wait(hold, [] { return host_render_end.done != 0; });
}
