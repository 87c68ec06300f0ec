// velmora.exe [--analysis accurate|cepstrum]: the pitch viewer on Windows, a
// GUI program whose one command-line word picks the track drawn (cepstrum,
// the default, or accurate). Everything happens in host_main; it comes back
// only when start-up failed.
#include <windows.h>

#include <cstring>

#include "app/app.h"
#include "host/entry.h"
#include "host/win32/win32_window.h"

static bool is_space(char c) { return c == ' ' || c == '\t'; }

// The line as the system hands it over, without the program's name.
static void read_options(const char* line) {
    const char* at = line != nullptr ? std::strstr(line, "--analysis") : nullptr;
    if (at == nullptr) return;
    at += std::strlen("--analysis");
    while (is_space(*at)) ++at;
    if (std::strncmp(at, "accurate", 8) == 0 && (at[8] == 0 || is_space(at[8])))
        app_global.options.analysis = APP_ANALYSIS_ACCURATE;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
    read_options(command_line);
    host_platform = PLATFORM_WIN32;
    return host_main();
}
