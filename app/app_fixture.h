// Test support for the application: a scratch working directory holding a
// copy of the logo, WAV files written on the spot, a freshly started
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
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/dialog_script.h"
#include "ui/msgbox.h"
#include "ui/scrollbar.h"

namespace app_fixture {

constexpr uint32_t FRAME_MS = 16;
constexpr double TWO_PI = 6.283185307179586;

// Little-endian RIFF/WAVE, PCM 16 bits, with the format chunk first.
inline void write_wav(const std::string& path, int channels, const std::vector<int16_t>& samples,
                      int sample_rate = 44100, int bits = 16) {
    uint32_t data_size = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(36 + data_size, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(static_cast<uint32_t>(channels), 2);
    put(static_cast<uint32_t>(sample_rate), 4);
    put(static_cast<uint32_t>(sample_rate * channels * 2), 4);
    put(static_cast<uint32_t>(channels * 2), 2);
    put(static_cast<uint32_t>(bits), 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(data_size, 4);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(samples.data());
    b.insert(b.end(), raw, raw + data_size);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// A voiced tone: `hz` with its first ten harmonics, `frames` sample frames,
// the same on every channel.
inline std::vector<int16_t> harmonic_tone(double hz, int frames, int channels) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        double v = 0.0;
        for (int h = 1; h <= 10; ++h) v += std::sin(TWO_PI * hz * h * i / 44100.0) / h;
        int16_t s = static_cast<int16_t>(std::lrint(v * 8000.0));
        for (int c = 0; c < channels; ++c) out[static_cast<size_t>(i) * channels + c] = s;
    }
    return out;
}

// A scratch directory (with assets/logo.png copied from the repository) as
// the working directory for the lifetime of the object.
struct ScratchDir {
    std::filesystem::path previous;
    std::filesystem::path dir;
    explicit ScratchDir(bool with_logo = true) {
        previous = std::filesystem::current_path();
        // Unique per process and per object, so that test runs of several
        // builds at once never share a directory.
        static const unsigned process = std::random_device{}();
        static int serial = 0;
        dir = std::filesystem::temp_directory_path() /
              ("velmora-app-" + std::to_string(process) + "-" + std::to_string(++serial));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "assets");
        if (with_logo)
            std::filesystem::copy_file(std::filesystem::path(VELMORA_SOURCE_DIR) / "assets" / "logo.png",
                                       dir / "assets" / "logo.png");
        std::filesystem::current_path(dir);
    }
    ~ScratchDir() {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

// app_global as the program starts: all zero, then app_init.
inline int32_t start(int32_t screen_width, int32_t screen_height) {
    std::memset(static_cast<void*>(&app_global), 0, sizeof app_global);
    app_audio_mixer.store(nullptr);
    dialog_script_reset();
    return app_init(&app_global, screen_width, screen_height);
}

inline void cursor(int32_t type, float x, float y) {
    UiEvent e = {};
    e.type = type;
    e.cursor.x = x;
    e.cursor.y = y;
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
    dialog_script_push(path);
    click(app_global.open_button);
}

inline ScrollBar* bar(UiObject* object) { return scrollbar_record(object); }

inline const char* msgbox_text() {
    UiObject* box = app_global.msgbox;
    if (box == nullptr || box->type != UI_TYPE_MSGBOX || box->type_data == nullptr) return "";
    return static_cast<MessageBox*>(box->type_data)->text;
}

inline Color pixel(const Surface& s, int32_t x, int32_t y) { return s.pixels[y * s.width + x]; }

}  // namespace app_fixture
