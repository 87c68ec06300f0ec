// Test support for the application: the WAV fixture (analysis/wav_fixture.h:
// a scratch directory with the logo, WAV files written on the spot), a freshly started
// app_global, and input delivered the way the host delivers it (cursor
// events in surface pixels through app_on_event, frames through app_tick).
// Header only: used by the application's tests, never by the
// application.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "analysis/wav_fixture.h"
#include "app/app.h"
#include "app/app_live.h"
#include "app/dialog_script.h"
#include "ui/event_fixture.h"
#include "ui/msgbox.h"
#include "ui/scrollbar.h"

namespace app_fixture {

constexpr uint32_t FRAME_MS = 16;
using wav_fixture::harmonic_tone;
using wav_fixture::ScratchDir;
using wav_fixture::TWO_PI;
using wav_fixture::write_wav;

// The scripted dialog the fixture's application asks, and its seams.
inline DialogScript dialog;
inline AppHost dialog_host = dialog_script_host(&dialog);

// app_global as the program starts: all zero, then app_init with `options`
// and `host` (the scripted dialog's seams unless another is given).
inline int32_t start_with(const AppOptions& options, int32_t screen_width, int32_t screen_height,
                          const AppHost* host = &dialog_host) {
    app_release(&app_global);  // the heap memory a studio before held
    std::memset(static_cast<void*>(&app_global), 0, sizeof app_global);
    app_audio_mixer.store(nullptr);
    dialog_script_reset(&dialog);
    return app_init(&app_global, &options, host, screen_width, screen_height);
}

// The same with the default options.
inline int32_t start(int32_t screen_width, int32_t screen_height) {
    AppOptions options = {};
    return start_with(options, screen_width, screen_height);
}

inline void cursor(int32_t type, float x, float y) {
    UiEvent e = cursor_event(type, x, y);
    app_on_event(&app_global, &e);
}

inline void centre_of(const UiObject* object, float* x, float* y) {
    ui_object_absolute_pos(object, x, y);
    *x += object->width * 0.5f;
    *y += object->height * 0.5f;
}

// A left click at (x, y) as the host sends it.
inline void click_at(float x, float y) {
    cursor(UI_EVENT_CURSOR_MOVE, x, y);
    cursor(UI_EVENT_CURSOR_DOWN, x, y);
    cursor(UI_EVENT_CURSOR_CLICK, x, y);
    cursor(UI_EVENT_CURSOR_UP, x, y);
}

inline void click(const UiObject* object) {
    float x, y;
    centre_of(object, &x, &y);
    click_at(x, y);
}

inline void resize(float width, float height) {
    UiEvent e = {};
    e.type = UI_EVENT_WINDOW_RESIZE;
    e.size.width = width;
    e.size.height = height;
    app_on_event(&app_global, &e);
}

inline void tick(uint32_t ms = FRAME_MS) { app_tick(&app_global, ms); }

// Frames until the analysis is over and the message box has closed.
inline int run_until_settled(int limit = 100000) {
    int frames = 0;
    while ((app_global.state == APP_PROCESSING || app_global.msgbox->visible) && frames < limit) {
        tick();
        ++frames;
    }
    return frames;
}

// Queues `path` in the dialog and clicks "Open Wav".
inline void open_file(const char* path) {
    dialog_script_push(&dialog, path);
    click(app_global.open_button);
}

inline ScrollBar* bar(UiObject* object) { return scrollbar_record(object); }

inline const char* msgbox_text() {
    UiObject* box = app_global.msgbox;
    if (box == nullptr || box->type != UI_TYPE_MSGBOX || box->type_data == nullptr) return "";
    return static_cast<MessageBox*>(box->type_data)->text;
}

inline Color pixel(const Surface& s, int32_t x, int32_t y) { return s.pixels[y * s.width + x]; }

// The tests' sound input: AppHost::listen over AppState::live, the take in
// the scratch directory's "takes", named for one fixed time.
inline int32_t fake_listen(int32_t on, void*) {
    AppLive* live = app_global.live;
    std::lock_guard<std::mutex> hold(live->lock);
    if (!on) {
        app_live_end(live);
        return 1;
    }
    app_live_ring(live);
    std::tm when = {};
    when.tm_year = 127;
    when.tm_mday = 1;
    return app_live_begin(live, app_global.options.analysis, "takes", &when, PitchRunSink{});
}

}  // namespace app_fixture
