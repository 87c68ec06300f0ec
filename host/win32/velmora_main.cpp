// velmora.exe: the pitch viewer on Windows, a GUI program that takes no
// command line. Everything happens in host_main; it comes back only when
// start-up failed.
#include <windows.h>

#include "host/entry.h"
#include "host/win32/win32_window.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    host_platform = PLATFORM_WIN32;
    return host_main();
}
