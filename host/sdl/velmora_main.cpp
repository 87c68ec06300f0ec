// velmora [--analysis cepstrum|accurate] [--axis hz|semitone]
// [--labels hz|note|both] [FILE.wav]: the pitch viewer on a Linux desktop.
// With a file, it opens it at start as if it had been chosen in the
// "Open Wav" dialog. The options override those of the settings file,
// $XDG_CONFIG_HOME/velmora/velmora.conf (~/.config/velmora/).
#define SDL_MAIN_HANDLED
#include <SDL2/SDL.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "app/settings.h"
#include "host/entry.h"
#include "host/files.h"
#include "host/sdl/platform_sdl.h"
#include "host/settings_path.h"

// The start file as an absolute path: start-up makes the executable's
// folder the working directory, and a path typed relative to the shell's
// must still find the file.
static int32_t set_start_file(const char* argument) {
    char resolved[PATH_MAX];
    if (realpath(argument, resolved)) return host_set_start_file(resolved);
    if (argument[0] == '/') return host_set_start_file(argument);
    char joined[PATH_MAX];
    if (!getcwd(resolved, sizeof resolved)) return 0;
    if (std::snprintf(joined, sizeof joined, "%s/%s", resolved, argument) >= static_cast<int>(sizeof joined)) return 0;
    return host_set_start_file(joined);
}

// SDL's video on a real display. Without DISPLAY or WAYLAND_DISPLAY there is
// none to try; and SDL would settle for its invisible "offscreen" or
// "dummy" driver unless SDL_VIDEODRIVER asked for one by name.
static int32_t open_display() {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!asked && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return 0;
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!asked && driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))) return 0;
    return 1;
}

static void report(const char* message, void*) { std::fprintf(stderr, "velmora: %s\n", message); }

int main(int argc, char** argv) {
    static constexpr char USAGE[] =
        "usage: velmora [--analysis cepstrum|accurate] [--axis hz|semitone] [--labels hz|note|both] [FILE.wav]\n";
    if (argc == 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help"))) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    AppOptions options = {};
    char settings[PATH_MAX];
    if (host_settings_path_xdg(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), settings, sizeof settings))
        settings_load_file(settings, &options, report, nullptr);
    const char* file = nullptr;
    char message[SETTINGS_MESSAGE_SIZE];
    if (!host_parse_options(argc, argv, &options, &file, message, sizeof message)) {
        std::fprintf(stderr, "velmora: %s\n%s", message, USAGE);
        return 2;
    }
    if (file != nullptr && !set_start_file(file)) {
        std::fprintf(stderr, "velmora: path too long: %s\n", file);
        return 2;
    }
    app_global.options = options;
    if (!open_display()) {
        std::fprintf(stderr,
                     "velmora: no display; without one, velmora-pitch FILE.wav prints the pitch track "
                     "and velmora-headless FILE.wav OUT.png draws the viewer into an image\n");
        return 1;
    }
    host_platform = PLATFORM_SDL;
    host_main();
    // host_main comes back only when start-up failed. Every other failure
    // has told the user already; a missing logo is named here, with the
    // folder start-up looked in (the program's own).
    if (app_global.logo.pixels == nullptr) {
        WavCheck logo = {file_check_path(APP_LOGO_PATH), 0};
        char why[WAV_REASON_SIZE] = "not a PNG image the viewer decodes";
        if (logo.reason != WAV_OK) wav_describe(logo, why);
        char folder[PATH_MAX];
        std::fprintf(stderr, "velmora: %s: %s (looked in %s)\n", APP_LOGO_PATH, why,
                     getcwd(folder, sizeof folder) ? folder : ".");
    }
    return 1;
}
