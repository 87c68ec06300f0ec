// The Linux backend of the platform layer, over SDL2 (video, events,
// sound) and zenity or kdialog for the open-file dialog.
#pragma once

#include "host/platform.h"

// The backend's state, one record for the process's life (the threads that
// use it run until the process ends), and the platform record whose hooks
// are handed it.
struct SdlPlatform;
SdlPlatform* sdl_platform_new();
Platform sdl_platform(SdlPlatform* sdl);
