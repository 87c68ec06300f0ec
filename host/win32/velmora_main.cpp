// velmora.exe [--analysis cepstrum|accurate] [--axis hz|semitone]
// [--labels hz|note|both] [FILE.wav]: the pitch viewer on Windows, a GUI
// program. Started from the Explorer it has no command line, so its opt-ins
// come from velmora.conf beside it; words on a command line override them,
// and a file given there opens at start.
// Without a console there is nobody to tell about a bad setting or word:
// each is passed over and its default kept. Everything else happens in
// host_main; it comes back only when start-up failed.
#include <windows.h>

#include <cstdlib>

#include "app/settings.h"
#include "host/entry.h"
#include "host/files.h"
#include "host/settings_path.h"
#include "host/win32/win32_window.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    host_platform = PLATFORM_WIN32;
    AppOptions options = {};
    char exe[PLATFORM_PATH_SIZE];
    char settings[PLATFORM_PATH_SIZE];
    if (host_platform.executable_path(exe, sizeof exe) && host_settings_path_beside(exe, settings, sizeof settings))
        settings_load_file(settings, &options, nullptr, nullptr);

    AppOptions asked = options;
    const char* file = nullptr;
    char message[SETTINGS_MESSAGE_SIZE];
    if (host_parse_options(__argc, __argv, &asked, &file, message, sizeof message)) {
        options = asked;
        // The start file as a full path: start-up moves the working directory.
        char full[PLATFORM_PATH_SIZE];
        DWORD n = file != nullptr ? GetFullPathNameA(file, sizeof full, full, nullptr) : 0;
        if (n > 0 && n < sizeof full) host_set_start_file(full);
    }
    app_global.options = options;
    return host_main();
}
