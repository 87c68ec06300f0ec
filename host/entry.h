// The program's body above the platform: start-up in its fixed order
// (working directory, screen size, app_init, window, sound and the audio
// thread, the render thread), then the message pump for the rest of the
// program's life. Each backend's process entry installs its platform,
// reads its start (host/start.h) and calls host_main.
#pragma once

#include <cstdint>

#include "host/platform.h"
#include "host/start.h"

constexpr uint32_t HOST_PUMP_SLEEP_MS = 10;  // the pump's nap when no message waits

// Runs the viewer with the options and start file of `start`. Returns 0,
// and only when start-up failed (a missing logo is then named on stderr,
// with the folder it was looked for in); otherwise the process ends when
// the window is closed.
int32_t host_main(const HostStart* start);

// The audio thread: host_audio_run on the mixer the application publishes.
[[noreturn]] void host_audio_thread();
