// velmora [--analysis METHOD] [--axis hz|semitone]
// [--labels hz|note|both] [--ui classic|studio] [--tuning HZ] [--listen ...] [FILE.wav]:
// the pitch viewer on a Linux desktop. Takes go to
// $XDG_DATA_HOME/velmora/takes/ (~/.local/share/velmora/takes/).
// With a file, it opens it at start as if it had been chosen in the
// "Open Wav" dialog. The options override those of the settings file,
// $XDG_CONFIG_HOME/velmora/velmora.conf (~/.config/velmora/).
#define SDL_MAIN_HANDLED
#include <SDL2/SDL.h>
#include <limits.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/entry.h"
#include "host/sdl/platform_sdl.h"
#include "host/settings_path.h"
#include "host/start.h"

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

int main(int argc, char** argv) {
    host_platform_install(&PLATFORM_SDL, sdl_platform_new());
    char settings[PATH_MAX];
    if (!host_settings_path_xdg(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), settings, sizeof settings))
        settings[0] = 0;
    HostStart start;
    int32_t status = 0;
    if (!host_start_read(&start, settings, argc, argv, &status)) return status;
    take_folder_xdg(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), start.listen.takes, &start.listen.no_takes);
    if (!open_display()) {
        std::fprintf(stderr,
                     "velmora: no display; without one, velmora-pitch FILE.wav prints the pitch track "
                     "and velmora-headless FILE.wav OUT.png draws the viewer into an image\n");
        return 1;
    }
    // host_main comes back only when start-up failed, and has said why.
    host_main(&start);
    return 1;
}
