// velmora-headless: the viewer without a window. It starts the application
// on a given screen size, opens a WAV file through the scripted dialog by
// clicking "Open Wav" the way a user would, runs frames until the analysis
// is over (or for a given count), and writes the screen surface to a PNG or
// PPM file that any image viewer opens.
//
//   velmora-headless [-s WxH] [-n FRAMES] [-m MS] [-p PERMILLE] [-C DIR] [--settings FILE]
//                    [--analysis cepstrum|accurate] [--axis hz|semitone] [--labels hz|note|both]
//                    FILE.wav OUT.png|OUT.ppm
//
//   -s  the primary screen's size (default 1920x1080)
//   -n  frames after the click (default: until the analysis has ended and
//       the message box has closed)
//   -m  milliseconds per frame (default 16)
//   -p  after the analysis, move the view to this point of the sound, in
//       tenths of a per cent, as a drag of the horizontal bar's thumb would
//   -C  the directory holding assets/logo.png (default: the current one)
//   --analysis  the pitch track drawn: cepstrum (the default) or accurate
//   --settings  a settings file as the viewer reads (default: none); the
//       options after it override it, as on the viewer's command line
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/app.h"
#include "app/dialog_script.h"
#include "app/settings.h"
#include "ui/scrollbar.h"

static constexpr uint32_t HEADLESS_FRAME_LIMIT = 100000;  // a run that never ends is a fault
static constexpr uint32_t HEADLESS_SETTLE_FRAMES = 60;    // button and box animations come to rest

// ---------------------------------------------------------------------------
// Image files. PNG (the PNG format; zlib and deflate per RFC 1950 and 1951): the
// signature, IHDR, one IDAT holding a zlib stream of stored deflate blocks
// (no compression, so no encoder is needed), IEND. Every chunk ends with the
// CRC-32 of its type and data; the zlib stream ends with the Adler-32 of the
// raw scanlines, each of which starts with filter type 0.

static uint32_t headless_crc_table[256];

static void headless_crc_init() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        headless_crc_table[n] = c;
    }
}

static uint32_t headless_crc(uint32_t crc, const uint8_t* p, size_t n) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = headless_crc_table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

static void headless_put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

static void headless_chunk(std::vector<uint8_t>* out, const char type[4], const std::vector<uint8_t>& data) {
    headless_put32(out, static_cast<uint32_t>(data.size()));
    size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    headless_put32(out, headless_crc(0, out->data() + start, out->size() - start));
}

// RGB scanlines of the screen; the alpha byte is dropped (the screen is opaque).
static std::vector<uint8_t> headless_rgb(const Surface* s, int filter_byte) {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(s->height) * (s->width * 3 + 1));
    for (int32_t y = 0; y < s->height; ++y) {
        if (filter_byte) raw.push_back(0);
        for (int32_t x = 0; x < s->width; ++x) {
            Color c = s->pixels[static_cast<size_t>(y) * s->width + x];
            raw.push_back(static_cast<uint8_t>(c));
            raw.push_back(static_cast<uint8_t>(c >> 8));
            raw.push_back(static_cast<uint8_t>(c >> 16));
        }
    }
    return raw;
}

static std::vector<uint8_t> headless_png(const Surface* s) {
    std::vector<uint8_t> raw = headless_rgb(s, 1);
    std::vector<uint8_t> z = {0x78, 0x01};  // deflate, 32 KiB window, no dictionary
    const size_t block_max = 65535;
    for (size_t at = 0; at < raw.size() || at == 0; at += block_max) {
        size_t n = raw.size() - at < block_max ? raw.size() - at : block_max;
        z.push_back(at + n == raw.size() ? 1 : 0);  // BFINAL on the last, BTYPE 00 stored
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        if (raw.empty()) break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    headless_put32(&z, b << 16 | a);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    headless_put32(&ihdr, static_cast<uint32_t>(s->width));
    headless_put32(&ihdr, static_cast<uint32_t>(s->height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, truecolour, deflate, filter 0, no interlace
    headless_crc_init();
    headless_chunk(&out, "IHDR", ihdr);
    headless_chunk(&out, "IDAT", z);
    headless_chunk(&out, "IEND", {});
    return out;
}

static std::vector<uint8_t> headless_ppm(const Surface* s) {
    char header[64];
    int n = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", s->width, s->height);
    std::vector<uint8_t> out(header, header + n);
    std::vector<uint8_t> raw = headless_rgb(s, 0);
    out.insert(out.end(), raw.begin(), raw.end());
    return out;
}

static int headless_write(const char* path, const Surface* s) {
    size_t length = std::strlen(path);
    bool ppm = length >= 4 && std::strcmp(path + length - 4, ".ppm") == 0;
    std::vector<uint8_t> bytes = ppm ? headless_ppm(s) : headless_png(s);
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return 0;
    size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
    return std::fclose(f) == 0 && written == bytes.size();
}

// ---------------------------------------------------------------------------
// Driving the viewer the way the host does.

static void headless_cursor(AppState* app, int32_t type, float x, float y) {
    UiEvent e = {};
    e.type = type;
    e.cursor.x = x;
    e.cursor.y = y;
    app_on_event(app, &e);
}

static void headless_click_centre(AppState* app, UiObject* object) {
    float x, y;
    ui_object_absolute_pos(object, &x, &y);
    x += object->width * 0.5f;
    y += object->height * 0.5f;
    headless_cursor(app, UI_EVENT_CURSOR_MOVE, x, y);
    headless_cursor(app, UI_EVENT_CURSOR_DOWN, x, y);
    headless_cursor(app, UI_EVENT_CURSOR_CLICK, x, y);
    headless_cursor(app, UI_EVENT_CURSOR_UP, x, y);
}

// Drags the horizontal bar's thumb to `permille` of its track.
static void headless_drag_to(AppState* app, int32_t permille, uint32_t ms) {
    UiObject* bar = app->hscroll;
    ScrollBar* record = scrollbar_record(bar);
    if (record == nullptr) return;
    float ax, ay;
    ui_object_absolute_pos(bar, &ax, &ay);
    float track = bar->width - static_cast<float>(record->thumb_length);
    float from = ax + record->offset_x + record->thumb_length * 0.5f;
    float to = from + track * static_cast<float>(permille) / 1000.0f;
    float y = ay + bar->height * 0.5f;
    headless_cursor(app, UI_EVENT_CURSOR_DOWN, from, y);
    headless_cursor(app, UI_EVENT_CURSOR_DRAG, to, y);
    app_tick(app, ms);  // the bar turns its offset into the value while it renders
    headless_cursor(app, UI_EVENT_CURSOR_UP, to, y);
    app_tick(app, ms);  // the bar gives up the focus it held for the drag
    headless_cursor(app, UI_EVENT_CURSOR_MOVE, 0.0f, 0.0f);
}

static int headless_usage() {
    std::fprintf(stderr,
                 "usage: velmora-headless [-s WxH] [-n FRAMES] [-m MS] [-p PERMILLE] [-C DIR] [--settings FILE]\n"
                 "                        [--analysis cepstrum|accurate] [--axis hz|semitone] [--labels hz|note|both]\n"
                 "                        FILE.wav OUT.png|OUT.ppm\n");
    return 2;
}

int main(int argc, char** argv) {
    int screen_width = 1920, screen_height = 1080, frames = -1, ms = 16, permille = -1;
    const char* dir = nullptr;
    const char* settings = nullptr;
    const char* option_keys[8];
    const char* option_values[8];
    int option_count = 0;
    const char* files[2] = {nullptr, nullptr};
    int file_count = 0;
    for (int a = 1; a < argc; ++a) {
        const char* arg = argv[a];
        bool has_value = a + 1 < argc;
        if (std::strcmp(arg, "-s") == 0 && has_value) {
            if (std::sscanf(argv[++a], "%dx%d", &screen_width, &screen_height) != 2) return headless_usage();
        } else if (std::strcmp(arg, "-n") == 0 && has_value) {
            frames = std::atoi(argv[++a]);
        } else if (std::strcmp(arg, "-m") == 0 && has_value) {
            ms = std::atoi(argv[++a]);
        } else if (std::strcmp(arg, "-p") == 0 && has_value) {
            permille = std::atoi(argv[++a]);
        } else if (std::strcmp(arg, "-C") == 0 && has_value) {
            dir = argv[++a];
        } else if (std::strcmp(arg, "--settings") == 0 && has_value) {
            settings = argv[++a];
        } else if ((std::strcmp(arg, "--analysis") == 0 || std::strcmp(arg, "--axis") == 0 ||
                    std::strcmp(arg, "--labels") == 0) && has_value &&
                   option_count < 8) {
            option_keys[option_count] = arg + 2;
            option_values[option_count++] = argv[++a];
        } else if (arg[0] != '-' && file_count < 2) {
            files[file_count++] = arg;
        } else {
            return headless_usage();
        }
    }
    if (file_count != 2 || ms < 0) return headless_usage();
    AppOptions options = {};
    if (settings != nullptr) {
        settings_load_file(
            settings, &options, [](const char* m, void*) { std::fprintf(stderr, "velmora-headless: %s\n", m); },
            nullptr);
    }
    for (int k = 0; k < option_count; ++k) {
        char message[SETTINGS_MESSAGE_SIZE];
        if (!settings_apply(&options, option_keys[k], option_values[k], message)) {
            std::fprintf(stderr, "velmora-headless: --%s %s: not one of its words\n", option_keys[k], option_values[k]);
            return headless_usage();
        }
    }

    // The paths are taken before the working directory changes; the first
    // step that fails is the one reported.
    std::error_code error;
    const char* failed = files[0];
    std::filesystem::path wav = std::filesystem::absolute(files[0], error);
    std::filesystem::path out;
    if (!error) {
        failed = files[1];
        out = std::filesystem::absolute(files[1], error);
    }
    if (!error && dir != nullptr) {
        failed = dir;
        std::filesystem::current_path(dir, error);
    }
    if (error) {
        std::fprintf(stderr, "velmora-headless: %s: %s\n", failed, error.message().c_str());
        return 1;
    }

    AppState* app = &app_global;
    app->options = options;
    if (!app_init(app, screen_width, screen_height)) {
        std::fprintf(stderr, "velmora-headless: start-up failed (screen %dx%d, or no assets/logo.png)\n", screen_width,
                     screen_height);
        return 1;
    }
    uint32_t elapsed = static_cast<uint32_t>(ms);
    app_tick(app, elapsed);

    dialog_script_reset();
    dialog_script_push(wav.string().c_str());
    headless_click_centre(app, app->open_button);
    if (app->sound.size == 0) {
        std::fprintf(stderr, "velmora-headless: %s: not a WAV file the viewer reads\n", files[0]);
        return 1;
    }
    if (frames >= 0) {
        for (int k = 0; k < frames; ++k) app_tick(app, elapsed);
    } else {
        uint32_t k = 0;
        while ((app->state == APP_PROCESSING || app->msgbox->visible) && k < HEADLESS_FRAME_LIMIT) {
            app_tick(app, elapsed);
            ++k;
        }
        if (permille >= 0) headless_drag_to(app, permille, elapsed);
        for (uint32_t s = 0; s < HEADLESS_SETTLE_FRAMES; ++s) app_tick(app, elapsed);
    }
    if (!headless_write(out.string().c_str(), &app->runtime.screen)) {
        std::fprintf(stderr, "velmora-headless: %s: cannot write\n", files[1]);
        return 1;
    }
    std::printf("%d estimates, screen %dx%d, written to %s\n", app->pitch_count, app->runtime.screen.width,
                app->runtime.screen.height, files[1]);
    return 0;
}
