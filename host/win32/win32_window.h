// What the Windows backend's files share: its one state record, with the
// window made by platform_create_window (platform_win32.cpp), which the
// sound device's cooperative level (sound_win32.cpp) and the open-file
// dialog need as their owner.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "core/path.h"
#include "host/capture_convert.h"
#include "host/platform.h"

struct ID2D1Factory;
struct ID2D1HwndRenderTarget;
struct ID2D1Bitmap;
struct IDirectSound;
struct IDirectSoundBuffer;

constexpr uint32_t WIN32_CLASS_SIZE = 80;         // WNDCLASSEXA on 64-bit Windows
constexpr uint32_t WIN32_WINDOW_STYLE = 0xD0000;  // WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX
constexpr uintptr_t WIN32_BACKGROUND_BRUSH = 5;   // a system colour index + 1, as a brush
constexpr uint32_t WIN32_DIALOG_SIZE = 152;       // OPENFILENAMEA on 64-bit Windows
constexpr uint32_t WIN32_DIALOG_FLAGS = 0x80808;  // OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR
constexpr const char* WIN32_CLASS_NAME = "WindowCls";
constexpr const char* WIN32_TITLE = "Velmora";
constexpr int WIN32_TITLE_CHARS = 16;  // room for the title in UTF-16, terminator included
constexpr const char* WIN32_ERROR_CAPTION = "error";
constexpr int32_t WIN32_NOTES = 4;           // notes told without waiting, at most
constexpr uint32_t WIN32_NOTE_TITLE = 64;    // a note's title, terminator included
constexpr uint32_t WIN32_NOTE_TEXT = 1536;   // a note's text, terminator included
constexpr uint32_t WIN32_CAPTURE_WHY = 256;  // a sound input's reason, terminator included

// A note shown in a message box of its own thread, beside the window.
struct Win32Note {
    char title[WIN32_NOTE_TITLE];
    char text[WIN32_NOTE_TEXT];
};

// The sound input (capture_win32.cpp): opened and closed by the listening
// side, read on a thread of its own between the two.
struct Win32Capture {
    HANDLE thread;                    // the capture thread, null while closed
    HANDLE stop;                      // set to end it
    HANDLE opened;                    // set by the thread once it has opened the device, or failed to
    int32_t open_ok;                  // the thread's answer, read once `opened` is set
    char name[PATH_CAPACITY];         // the endpoint asked for; empty for the system's default
    char opened_name[PATH_CAPACITY];  // the endpoint's name as opened
    char why[WIN32_CAPTURE_WHY];      // why it did not open, read once `opened` is set
    LiveRing* ring;                   // where the samples go
    HostCaptureConvert convert;       // the mix format into the ring's; the thread's
    int64_t packets;                  // packets read; the thread's
    std::atomic<uint32_t> gaps;       // gaps the engine marked in what it recorded
    std::atomic<int32_t> failed;      // 1 once reading failed, the reason in `failure`
    char failure[WIN32_CAPTURE_WHY + PATH_CAPACITY];
};

// The backend's whole state, in the record its host makes.
struct Win32Platform {
    // window and presentation: made on the main thread, then (but the window)
    // only the render thread's
    HWND window;  // null before platform_create_window has made it
    ATOM window_class;
    ID2D1Factory* factory;
    ID2D1HwndRenderTarget* target;
    ID2D1Bitmap* bitmap;
    // sound: made on the main thread, then only the audio thread's
    IDirectSound* device;
    IDirectSoundBuffer* buffer;
    Win32Capture capture;
    // notes: claimed on the main thread, each then its box thread's
    Win32Note notes[WIN32_NOTES];
    int32_t note_count;
};

// The sound group, in sound_win32.cpp.
int32_t platform_sound_create(void*, char* why, uint32_t why_size);
void platform_sound_play(void*);
int32_t platform_sound_position(void*, uint32_t* position);
int32_t platform_sound_lock(void*, uint32_t offset, uint32_t bytes, void** region, uint32_t* region_bytes);
void platform_sound_unlock(void*, void* region, uint32_t region_bytes);

// The sound input, in capture_win32.cpp.
int32_t platform_capture_name(void*, int32_t index, char* out, uint32_t size);
int32_t platform_capture_open(void*, const char* name, LiveRing* ring, char* why, uint32_t why_size);
int32_t platform_capture_alive(void*, char* why, uint32_t why_size);
void platform_capture_close(void*);

// The whole backend, as host_main wants it, installed with a Win32Platform
// that lasts as long as the process (the threads that use it run until the
// process ends).
extern const Platform PLATFORM_WIN32;
