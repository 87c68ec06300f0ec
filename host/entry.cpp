#include "host/entry.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/app.h"
#include "host/audio_out.h"
#include "host/files.h"
#include "host/listen.h"
#include "host/render.h"

[[noreturn]] void host_audio_thread() { host_audio_run(&app_audio_mixer); }

// app_init failed: every other cause has told the user already, but a
// missing logo has not. Only stderr: a viewer without its logo ends
// without a window or a message box.
static void report_missing_logo() {
    if (app_global.logo.pixels != nullptr) return;
    WavCheck logo = {file_check_path(APP_LOGO_PATH), 0};
    char why[WAV_REASON_SIZE] = "not a PNG image the viewer decodes";
    if (logo.reason != WAV_OK) wav_describe(logo, why);
    std::error_code error;
    std::string folder = std::filesystem::current_path(error).string();
    std::fprintf(stderr, "velmora: %s: %s (looked in %s)\n", APP_LOGO_PATH, why, error ? "." : folder.c_str());
}

int32_t host_main(const HostStart* start) {
    // Relative paths, the logo's among them, resolve next to the program.
    char path[PLATFORM_PATH_SIZE];
    if (host_platform.executable_path(host_platform.user, path, sizeof path)) {
        char directory[PLATFORM_PATH_SIZE];
        host_exe_directory(path, directory);
        host_platform.set_working_directory(host_platform.user, directory);
    }

    int32_t screen_width = 0;
    int32_t screen_height = 0;
    host_platform.screen_size(host_platform.user, &screen_width, &screen_height);

    if (start->file[0] != 0) host_set_start_file(&host_render.files, start->file);
    host_listen.ask = start->listen;
    AppHost host = host_app_host(&host_render.files);
    host.listen = host_listen_switch;
    if (!app_init(&app_global, &start->options, &host, screen_width, screen_height)) {
        report_missing_logo();
        return 0;
    }
    // The take's record is the studio's; the method is the viewer's own,
    // the interface's default where nothing chose one.
    host_listen.live = app_global.live;
    // Where the takes go, for the studio's list of them before any take
    // (no other thread runs yet).
    if (app_global.live != nullptr)
        std::snprintf(app_global.live->folder, sizeof app_global.live->folder, "%s", start->listen.takes);
    host_listen.method = app_global.options.analysis;

    const Runtime* rt = &app_global.runtime;
    if (!host_create_window(rt->surface_width, rt->surface_height, rt->window_width, rt->window_height)) {
        return 0;
    }

    if (app_audio_mixer.load(std::memory_order_acquire)) {
        if (!host_audio_init()) return 0;
        if (!host_platform.start_thread(host_platform.user, host_audio_thread)) return 0;
    }
    // A program without its render thread would be a frozen window.
    if (!host_platform.start_thread(host_platform.user, host_render_thread)) return 0;

    for (;;) {
        if (!host_platform.pump_message(host_platform.user))
            host_platform.wait_message(host_platform.user, HOST_PUMP_SLEEP_MS);
    }
}
