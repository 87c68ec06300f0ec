// What the Windows backend's files share: the one window, made by
// platform_create_window (platform_win32.cpp) and needed by the sound
// device's cooperative level and as the open-file dialog's owner.
#pragma once

#include <windows.h>

#include <cstdint>

#include "host/platform.h"

constexpr uint32_t WIN32_CLASS_SIZE = 80;         // WNDCLASSEXA on 64-bit Windows
constexpr uint32_t WIN32_WINDOW_STYLE = 0xD0000;  // WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX
constexpr uintptr_t WIN32_BACKGROUND_BRUSH = 5;   // a system colour index + 1, as a brush
constexpr uint32_t WIN32_DIALOG_SIZE = 152;       // OPENFILENAMEA on 64-bit Windows
constexpr uint32_t WIN32_DIALOG_FLAGS = 0x80808;  // OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR
constexpr const char* WIN32_CLASS_NAME = "WindowCls";
constexpr const char* WIN32_TITLE = "Velmora";
constexpr int WIN32_TITLE_CHARS = 16;  // room for the title in UTF-16, terminator included
constexpr const char* WIN32_ERROR_CAPTION = "error";

// The main window, or null before platform_create_window has made it.
HWND win32_window();

// The sound group, in sound_win32.cpp.
int32_t platform_sound_create();
void platform_sound_play();
int32_t platform_sound_position(uint32_t* position);
int32_t platform_sound_lock(uint32_t offset, uint32_t bytes, void** region, uint32_t* region_bytes);
void platform_sound_unlock(void* region, uint32_t region_bytes);

// The whole backend, as host_main wants it.
extern const Platform PLATFORM_WIN32;
