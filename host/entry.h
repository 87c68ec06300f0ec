// The program's body above the platform: start-up in its fixed order
// (working directory, screen size, app_init, window, sound and the audio
// thread, the render thread), then the message pump for the rest of the
// program's life. Each backend's process entry calls host_main.
#pragma once

#include <cstdint>

#include "host/platform.h"

constexpr uint32_t HOST_PUMP_SLEEP_MS = 10;  // the pump's nap when no message waits

// Runs the program. Returns 0, and only when start-up failed; otherwise the
// process ends when the window is closed.
int32_t host_main();

// The audio thread: host_audio_run on the mixer the application publishes.
[[noreturn]] void host_audio_thread();
