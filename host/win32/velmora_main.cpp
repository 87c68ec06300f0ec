// velmora.exe [--analysis METHOD] [--axis hz|semitone]
// [--labels hz|note|both] [FILE.wav]: the pitch viewer on Windows, a GUI
// program. Started from the Explorer it has no command line, so its opt-ins
// come from velmora.conf beside it; words on a command line override them,
// and a file given there opens at start, as on Linux (host/start.h). A GUI
// program has no console: what it says to the user (a bad setting, a bad
// word, no sound) also comes in a message box. Everything else happens in
// host_main; it comes back only when start-up failed.
#include <windows.h>

#include <cstdlib>

#include "host/entry.h"
#include "host/settings_path.h"
#include "host/start.h"
#include "host/win32/win32_window.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    host_platform_install(&PLATFORM_WIN32, new Win32Platform{});
    char exe[PLATFORM_PATH_SIZE];
    char settings[PLATFORM_PATH_SIZE];
    if (!host_platform.executable_path(host_platform.user, exe, sizeof exe) ||
        !host_settings_path_beside(exe, settings, sizeof settings))
        settings[0] = 0;
    HostStart start;
    int32_t status = 0;
    if (!host_start_read(&start, settings, __argc, __argv, &status)) return status;
    // Takes lie beside the settings, in the program's folder.
    if (settings[0] != 0) take_folder_beside(settings, start.listen.takes);
    return host_main(&start);
}
