// The Linux backend of the platform layer, over SDL2 (video, events,
// sound) and zenity or kdialog for the open-file dialog.
#pragma once

#include "host/platform.h"

// The backend's hooks, and its state: one record for the process's life
// (the threads that use it run until the process ends), which the host
// installs with the hooks.
extern const Platform PLATFORM_SDL;
struct SdlPlatform;
SdlPlatform* sdl_platform_new();
