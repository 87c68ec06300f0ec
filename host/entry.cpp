#include "host/entry.h"

#include <atomic>
#include <cstring>

#include "app/app.h"
#include "host/audio_out.h"
#include "host/files.h"
#include "host/render.h"

Platform host_platform;

[[noreturn]] void host_audio_thread() { host_audio_run(&app_audio_mixer); }

int32_t host_main() {
    // Relative paths, the logo's among them, resolve next to the program.
    char path[PLATFORM_PATH_SIZE];
    if (host_platform.executable_path(path, sizeof path)) {
        char directory[PLATFORM_PATH_SIZE];
        host_exe_directory(path, directory);
        host_platform.set_working_directory(directory);
    }

    int32_t screen_width = 0;
    int32_t screen_height = 0;
    host_platform.screen_size(&screen_width, &screen_height);

    app_host.open_file_dialog = host_open_file_dialog;
    if (!app_init(&app_global, screen_width, screen_height)) return 0;

    const Runtime* rt = &app_global.runtime;
    if (!host_create_window(rt->surface_width, rt->surface_height, rt->window_width, rt->window_height)) {
        return 0;
    }

    if (app_audio_mixer.load(std::memory_order_acquire)) {
        if (!host_audio_init()) return 0;
        if (!host_platform.start_thread(host_audio_thread)) return 0;
    }
    // A program without its render thread would be a frozen window.
    if (!host_platform.start_thread(host_render_thread)) return 0;

    for (;;) {
        if (!host_platform.pump_message()) host_platform.sleep(HOST_PUMP_SLEEP_MS);
    }
}
