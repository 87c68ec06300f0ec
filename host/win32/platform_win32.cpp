// The platform layer over Win32 and Direct2D: the process calls, the
// window and its message pump, presentation into a window render target,
// the common open and save dialogs, and the clipboard. The sound ring is sound_win32.cpp's.
//
// Direct2D's single-threaded factory is made on the main thread, but after
// start-up only the render thread touches it (present and the bitmap's
// re-creation), so it is never used from two threads at once.
// windows.h first: the others build on its types.
#include <windows.h>

#include <commdlg.h>
#include <d2d1.h>
#include <shellapi.h>
#include <timeapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "host/input.h"
#include "host/platform.h"
#include "host/win32/win32_window.h"

static_assert(sizeof(WNDCLASSEXA) == WIN32_CLASS_SIZE, "the window class record is 80 bytes");
static_assert(sizeof(OPENFILENAMEA) == WIN32_DIALOG_SIZE, "the dialog record is 152 bytes");
static_assert(WIN32_WINDOW_STYLE == (WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX), "window style");
static_assert(WIN32_DIALOG_FLAGS == (OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR), "dialog flags");
static_assert(PLATFORM_PATH_SIZE == MAX_PATH, "one path size");

static constexpr float D2D_DPI = 96.0f;

// ---- process ---------------------------------------------------------------

static uint32_t platform_executable_path(void*, char* path, uint32_t size) {
    DWORD length = GetModuleFileNameA(nullptr, path, size);
    // A path that fills the buffer was cut short.
    if (length == 0 || length >= size) return 0;
    return length;
}

static int32_t platform_set_working_directory(void*, const char* directory) {
    return SetCurrentDirectoryA(directory) != 0;
}

static uint32_t platform_full_path(void*, const char* path, char* out, uint32_t size) {
    DWORD length = GetFullPathNameA(path, size, out, nullptr);
    return length > 0 && length < size ? length : 0;  // a length past the buffer is the size it would need
}

static DWORD WINAPI show_note(void* note) {
    const Win32Note* n = static_cast<const Win32Note*>(note);
    MessageBoxA(nullptr, n->text, n->title, MB_OK | MB_ICONWARNING);
    return 0;
}

// A note that does not wait gets a thread of its own, whose message box
// stays up beside the window while the program runs on.
static void platform_tell_user(void* user, const char* title, const char* text, int32_t wait) {
    Win32Platform* win32 = static_cast<Win32Platform*>(user);
    if (wait || win32->note_count == WIN32_NOTES) {
        MessageBoxA(nullptr, text, title, MB_OK | MB_ICONWARNING);
        return;
    }
    Win32Note* note = &win32->notes[win32->note_count++];
    std::snprintf(note->title, sizeof note->title, "%s", title);
    std::snprintf(note->text, sizeof note->text, "%s", text);
    HANDLE thread = CreateThread(nullptr, 0, show_note, note, 0, nullptr);
    if (thread) {
        CloseHandle(thread);
    } else {
        MessageBoxA(nullptr, note->text, note->title, MB_OK | MB_ICONWARNING);
    }
}

static void platform_screen_size(void*, int32_t* width, int32_t* height) {
    *width = GetSystemMetrics(SM_CXSCREEN);
    *height = GetSystemMetrics(SM_CYSCREEN);
}

static DWORD WINAPI thread_start(void* body) {
    reinterpret_cast<void (*)()>(body)();
    return 0;
}

static int32_t platform_start_thread(void*, void (*body)()) {
    HANDLE thread = CreateThread(nullptr, 0, thread_start, reinterpret_cast<void*>(body), 0, nullptr);
    return thread != nullptr;  // the handle is never used, and never closed
}

static void platform_exit(void*, int32_t code) { std::exit(code); }

static uint32_t platform_time_ms(void*) { return timeGetTime(); }

static void platform_sleep(void*, uint32_t ms) { Sleep(ms); }

// ---- window ----------------------------------------------------------------

// Input messages go to the shared table; whatever it queues is not passed
// on to the default procedure.
static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    int64_t result = 0;
    uint64_t w = wparam;
    // A key's message says nothing of Shift and Ctrl; their state as this
    // message was made does (the high bit: held).
    if (message == HOST_WM_KEYDOWN) {
        if (GetKeyState(VK_SHIFT) & 0x8000) w |= HOST_KEY_SHIFT;
        if (GetKeyState(VK_CONTROL) & 0x8000) w |= HOST_KEY_CONTROL;
    }
    if (host_window_proc(message, w, lparam, &result)) return (LRESULT)result;
    // The window was made with the ANSI calls, so a new title's text is
    // ANSI too, which the wide default procedure would misread.
    if (message == WM_SETTEXT) return DefWindowProcA(hwnd, message, wparam, lparam);
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

static void show_error(const char* text) { MessageBoxA(nullptr, text, WIN32_ERROR_CAPTION, MB_OK); }

static int32_t register_class(Win32Platform* win32, HINSTANCE instance) {
    if (win32->window_class) return 1;
    WNDCLASSEXA wc = {};
    wc.cbSize = WIN32_CLASS_SIZE;
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(nullptr, (LPCWSTR)IDI_APPLICATION);
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(WIN32_BACKGROUND_BRUSH);
    wc.lpszClassName = WIN32_CLASS_NAME;
    win32->window_class = RegisterClassExA(&wc);
    return win32->window_class != 0;
}

static void client_size(Win32Platform* win32, int32_t* width, int32_t* height) {
    RECT client = {};
    GetClientRect(win32->window, &client);
    *width = client.right - client.left;
    *height = client.bottom - client.top;
}

static int32_t platform_create_window(void* user, int32_t window_width, int32_t window_height) {
    Win32Platform* win32 = static_cast<Win32Platform*>(user);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!register_class(win32, instance)) return 0;

    // The class and window are ANSI, but the default procedure is the wide
    // one: it takes the creation title as UTF-16.
    wchar_t title[WIN32_TITLE_CHARS];
    if (!MultiByteToWideChar(CP_UTF8, 0, WIN32_TITLE, -1, title, WIN32_TITLE_CHARS)) title[0] = 0;
    win32->window =
        CreateWindowExA(0, WIN32_CLASS_NAME, reinterpret_cast<LPCSTR>(title), WIN32_WINDOW_STYLE, CW_USEDEFAULT,
                        CW_USEDEFAULT, window_width, window_height, nullptr, nullptr, instance, nullptr);
    if (!win32->window) {
        show_error("create window failed");
        return 0;
    }
    // Windows hands the creation title to the default procedure as it was
    // given, but Wine converts it from ANSI first and keeps only "V". Set
    // once more, straight through the wide default procedure, it is the
    // whole title on both.
    DefWindowProcW(win32->window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title));
    ShowWindow(win32->window, SW_SHOWNORMAL);
    UpdateWindow(win32->window);
    DragAcceptFiles(win32->window, TRUE);

    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                                 (void**)&win32->factory))) {
        show_error("could not create d2d factory");
        return 0;
    }

    // The client area, not the outer window, is to be the requested size.
    int32_t width = 0;
    int32_t height = 0;
    client_size(win32, &width, &height);
    SetWindowPos(win32->window, nullptr, 0, 0, 2 * window_width - width, 2 * window_height - height, SWP_NOMOVE);
    client_size(win32, &width, &height);

    D2D1_RENDER_TARGET_PROPERTIES properties = {};
    properties.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
    properties.pixelFormat.format = DXGI_FORMAT_UNKNOWN;
    properties.pixelFormat.alphaMode = D2D1_ALPHA_MODE_UNKNOWN;
    properties.dpiX = D2D_DPI;
    properties.dpiY = D2D_DPI;
    properties.usage = D2D1_RENDER_TARGET_USAGE_NONE;
    properties.minLevel = D2D1_FEATURE_LEVEL_DEFAULT;
    D2D1_HWND_RENDER_TARGET_PROPERTIES window_properties = {};
    window_properties.hwnd = win32->window;
    window_properties.pixelSize.width = (UINT32)width;
    window_properties.pixelSize.height = (UINT32)height;
    window_properties.presentOptions = D2D1_PRESENT_OPTIONS_NONE;
    if (FAILED(win32->factory->CreateHwndRenderTarget(&properties, &window_properties, &win32->target))) {
        show_error("could not create d2d render target");
        return 0;
    }
    return 1;
}

static int32_t platform_pump_message(void*) {
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return 0;
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return 1;
}

static void platform_post_quit(void*) { PostQuitMessage(0); }

static void platform_finish_drop(void*, uint64_t wparam) {
    DragFinish(reinterpret_cast<HDROP>(static_cast<uintptr_t>(wparam)));
}

// ---- presentation ------------------------------------------------------------

static int32_t platform_create_bitmap(void* user, int32_t width, int32_t height, int32_t format) {
    Win32Platform* win32 = static_cast<Win32Platform*>(user);
    if (win32->bitmap) {
        win32->bitmap->Release();
        win32->bitmap = nullptr;
    }
    if (!win32->target || width <= 0 || height <= 0) return 0;
    D2D1_BITMAP_PROPERTIES properties = {};
    properties.pixelFormat.format =
        format == PLATFORM_PIXELS_RGBA ? DXGI_FORMAT_R8G8B8A8_UNORM : DXGI_FORMAT_B8G8R8A8_UNORM;
    properties.pixelFormat.alphaMode = D2D1_ALPHA_MODE_IGNORE;
    properties.dpiX = 0.0f;  // 0 x 0: the render target's own
    properties.dpiY = 0.0f;
    D2D1_SIZE_U size = {(UINT32)width, (UINT32)height};
    if (FAILED(win32->target->CreateBitmap(size, nullptr, 0, &properties, &win32->bitmap))) {
        win32->bitmap = nullptr;
        return 0;
    }
    return 1;
}

static int32_t platform_resize_target(void* user) {
    Win32Platform* win32 = static_cast<Win32Platform*>(user);
    int32_t width = 0;
    int32_t height = 0;
    client_size(win32, &width, &height);
    D2D1_SIZE_U size = {(UINT32)width, (UINT32)height};
    return win32->target && SUCCEEDED(win32->target->Resize(&size));
}

static void platform_window_rects(void* user, HostRect* window_rect, HostRect* client_rect) {
    Win32Platform* win32 = static_cast<Win32Platform*>(user);
    RECT outer = {};
    RECT client = {};
    GetWindowRect(win32->window, &outer);
    GetClientRect(win32->window, &client);
    *window_rect = {outer.left, outer.top, outer.right, outer.bottom};
    *client_rect = {client.left, client.top, client.right, client.bottom};
}

// Every frame is drawn, so that the render target's wait for the display
// paces the render loop as before; only a picture the bitmap holds
// already is not copied into it again.
static int32_t platform_present(void* user, const uint32_t* pixels, int32_t width, int32_t height, int32_t draw_width,
                                int32_t draw_height, int32_t same) {
    Win32Platform* win32 = static_cast<Win32Platform*>(user);
    if (!win32->target) return 1;
    win32->target->BeginDraw();
    win32->target->Clear(nullptr);
    if (pixels && win32->bitmap) {
        D2D1_RECT_U source = {0, 0, (UINT32)width, (UINT32)height};
        if (!same) win32->bitmap->CopyFromMemory(&source, pixels, (UINT32)width * 4);
        D2D1_RECT_F destination = {0.0f, 0.0f, static_cast<float>(draw_width), static_cast<float>(draw_height)};
        win32->target->DrawBitmap(win32->bitmap, &destination, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
    }
    win32->target->EndDraw();
    return 1;
}

// ---- the window's title ----------------------------------------------------------

// SetWindowText from this thread sends the change to the window's own
// thread, which takes it in its message pump (as ANSI text: see
// window_proc).
static void platform_set_title(void* user, const char* title) {
    Win32Platform* win32 = static_cast<Win32Platform*>(user);
    if (win32->window != nullptr) SetWindowTextA(win32->window, title);
}

// ---- the open-file dialog ------------------------------------------------------

static int32_t platform_open_file_dialog(void* user, char path[PLATFORM_PATH_SIZE], int32_t sound_filter) {
    Win32Platform* win32 = static_cast<Win32Platform*>(user);
    // No filter: two terminators make an empty list. The sound filter's
    // pairs of name and pattern, the first shown first.
    static const char no_filter[2] = {0, 0};
    static const char sound_files[] = "Sound files (*.wav)\0*.wav\0All files (*.*)\0*.*\0";
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = WIN32_DIALOG_SIZE;
    dialog.hwndOwner = win32->window;
    dialog.lpstrFilter = sound_filter ? sound_files : no_filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = PLATFORM_PATH_SIZE;
    dialog.Flags = WIN32_DIALOG_FLAGS;
    return GetOpenFileNameA(&dialog) != 0;
}

// ---- the save dialog and the clipboard -----------------------------------------------

// The ANSI dialog, as the open dialog is: the application opens and writes
// files through the C library, which takes paths in the ANSI code page.
static int32_t platform_save_file_dialog(void* user, char path[PLATFORM_PATH_SIZE], const char* suggested,
                                         int32_t kind) {
    Win32Platform* win32 = static_cast<Win32Platform*>(user);
    static const char tracks[] =
        "Pitch tracks (*.csv, *.PitchTier, *.jams)\0*.csv;*.PitchTier;*.jams\0"
        "All files (*.*)\0*.*\0";
    static const char pictures[] = "PNG pictures (*.png)\0*.png\0All files (*.*)\0*.*\0";
    bool picture = kind == APP_SAVE_PICTURE;
    std::snprintf(path, PLATFORM_PATH_SIZE, "%s", suggested);
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = WIN32_DIALOG_SIZE;
    dialog.hwndOwner = win32->window;
    dialog.lpstrFilter = picture ? pictures : tracks;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = PLATFORM_PATH_SIZE;
    dialog.lpstrTitle = picture ? "Save Picture" : "Save Track";
    // A name typed without an extension gets the default format's.
    dialog.lpstrDefExt = picture ? "png" : "csv";
    dialog.Flags = WIN32_DIALOG_FLAGS | OFN_OVERWRITEPROMPT;
    return GetSaveFileNameA(&dialog) != 0;
}

// The text as UTF-16, which every program reads from the clipboard.
static void platform_set_clipboard(void* user, const char* text) {
    Win32Platform* win32 = static_cast<Win32Platform*>(user);
    int chars = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (chars <= 0) return;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(chars) * sizeof(wchar_t));
    if (memory == nullptr) return;
    wchar_t* wide = static_cast<wchar_t*>(GlobalLock(memory));
    if (wide == nullptr || !MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, chars)) {
        if (wide != nullptr) GlobalUnlock(memory);
        GlobalFree(memory);
        return;
    }
    GlobalUnlock(memory);
    if (!OpenClipboard(win32->window)) {
        GlobalFree(memory);
        return;
    }
    EmptyClipboard();
    // Once set, the memory is the clipboard's.
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    CloseClipboard();
}

const Platform PLATFORM_WIN32 = {
    .executable_path = platform_executable_path,
    .set_working_directory = platform_set_working_directory,
    .screen_size = platform_screen_size,
    .start_thread = platform_start_thread,
    .exit = platform_exit,
    .time_ms = platform_time_ms,
    .sleep = platform_sleep,
    .full_path = platform_full_path,
    .tell_user = platform_tell_user,
    .create_window = platform_create_window,
    .pump_message = platform_pump_message,
    .post_quit = platform_post_quit,
    .finish_drop = platform_finish_drop,
    .create_bitmap = platform_create_bitmap,
    .resize_target = platform_resize_target,
    .window_rects = platform_window_rects,
    .present = platform_present,
    .sound_create = platform_sound_create,
    .sound_play = platform_sound_play,
    .sound_position = platform_sound_position,
    .sound_lock = platform_sound_lock,
    .sound_unlock = platform_sound_unlock,
    .open_file_dialog = platform_open_file_dialog,
    .save_file_dialog = platform_save_file_dialog,
    .set_clipboard = platform_set_clipboard,
    .set_title = platform_set_title,
};
