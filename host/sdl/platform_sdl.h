// The Linux backend of the platform layer, over SDL2 (video, events,
// sound) and zenity or kdialog for the open-file dialog.
#pragma once

#include "host/platform.h"

extern const Platform PLATFORM_SDL;
