// The platform layer over Win32 and Direct2D: the process calls, the
// window and its message pump, presentation into a window render target,
// and the common open-file dialog. The sound ring is sound_win32.cpp's.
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

#include <cstdlib>

#include "host/input.h"
#include "host/platform.h"
#include "host/win32/win32_window.h"

static_assert(sizeof(WNDCLASSEXA) == WIN32_CLASS_SIZE, "the window class record is 80 bytes");
static_assert(sizeof(OPENFILENAMEA) == WIN32_DIALOG_SIZE, "the dialog record is 152 bytes");
static_assert(WIN32_WINDOW_STYLE == (WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX), "window style");
static_assert(WIN32_DIALOG_FLAGS == (OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR), "dialog flags");
static_assert(PLATFORM_PATH_SIZE == MAX_PATH, "one path size");

static constexpr float D2D_DPI = 96.0f;

static HWND window;
static ID2D1Factory* factory;
static ID2D1HwndRenderTarget* target;
static ID2D1Bitmap* bitmap;

HWND win32_window() { return window; }

// ---- process ---------------------------------------------------------------

static uint32_t platform_executable_path(char* path, uint32_t size) {
    DWORD length = GetModuleFileNameA(nullptr, path, size);
    // A path that fills the buffer was cut short.
    if (length == 0 || length >= size) return 0;
    return length;
}

static int32_t platform_set_working_directory(const char* directory) { return SetCurrentDirectoryA(directory) != 0; }

static void platform_screen_size(int32_t* width, int32_t* height) {
    *width = GetSystemMetrics(SM_CXSCREEN);
    *height = GetSystemMetrics(SM_CYSCREEN);
}

static DWORD WINAPI thread_start(void* body) {
    reinterpret_cast<void (*)()>(body)();
    return 0;
}

static int32_t platform_start_thread(void (*body)()) {
    HANDLE thread = CreateThread(nullptr, 0, thread_start, reinterpret_cast<void*>(body), 0, nullptr);
    return thread != nullptr;  // the handle is never used, and never closed
}

static void platform_exit(int32_t code) { std::exit(code); }

static uint32_t platform_time_ms() { return timeGetTime(); }

static void platform_sleep(uint32_t ms) { Sleep(ms); }

// ---- window ----------------------------------------------------------------

// Input messages go to the shared table; whatever it queues is not passed
// on to the default procedure.
static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    int64_t result = 0;
    if (host_window_proc(message, wparam, lparam, &result)) return (LRESULT)result;
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

static void show_error(const char* text) { MessageBoxA(nullptr, text, WIN32_ERROR_CAPTION, MB_OK); }

static int32_t register_class(HINSTANCE instance) {
    static ATOM registered;
    if (registered) return 1;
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
    registered = RegisterClassExA(&wc);
    return registered != 0;
}

static void client_size(int32_t* width, int32_t* height) {
    RECT client = {};
    GetClientRect(window, &client);
    *width = client.right - client.left;
    *height = client.bottom - client.top;
}

static int32_t platform_create_window(int32_t window_width, int32_t window_height) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!register_class(instance)) return 0;

    // The class and window are ANSI, but the default procedure is the wide
    // one: it takes the creation title as UTF-16.
    wchar_t title[WIN32_TITLE_CHARS];
    if (!MultiByteToWideChar(CP_UTF8, 0, WIN32_TITLE, -1, title, WIN32_TITLE_CHARS)) title[0] = 0;
    window = CreateWindowExA(0, WIN32_CLASS_NAME, reinterpret_cast<LPCSTR>(title), WIN32_WINDOW_STYLE, CW_USEDEFAULT,
                             CW_USEDEFAULT, window_width, window_height, nullptr, nullptr, instance, nullptr);
    if (!window) {
        show_error("create window failed");
        return 0;
    }
    // Windows hands the creation title to the default procedure as it was
    // given, but Wine converts it from ANSI first and keeps only "V". Set
    // once more, straight through the wide default procedure, it is the
    // whole title on both.
    DefWindowProcW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title));
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    DragAcceptFiles(window, TRUE);

    if (FAILED(
            D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr, (void**)&factory))) {
        show_error("could not create d2d factory");
        return 0;
    }

    // The client area, not the outer window, is to be the requested size.
    int32_t width = 0;
    int32_t height = 0;
    client_size(&width, &height);
    SetWindowPos(window, nullptr, 0, 0, 2 * window_width - width, 2 * window_height - height, SWP_NOMOVE);
    client_size(&width, &height);

    D2D1_RENDER_TARGET_PROPERTIES properties = {};
    properties.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
    properties.pixelFormat.format = DXGI_FORMAT_UNKNOWN;
    properties.pixelFormat.alphaMode = D2D1_ALPHA_MODE_UNKNOWN;
    properties.dpiX = D2D_DPI;
    properties.dpiY = D2D_DPI;
    properties.usage = D2D1_RENDER_TARGET_USAGE_NONE;
    properties.minLevel = D2D1_FEATURE_LEVEL_DEFAULT;
    D2D1_HWND_RENDER_TARGET_PROPERTIES window_properties = {};
    window_properties.hwnd = window;
    window_properties.pixelSize.width = (UINT32)width;
    window_properties.pixelSize.height = (UINT32)height;
    window_properties.presentOptions = D2D1_PRESENT_OPTIONS_NONE;
    if (FAILED(factory->CreateHwndRenderTarget(&properties, &window_properties, &target))) {
        show_error("could not create d2d render target");
        return 0;
    }
    return 1;
}

static int32_t platform_pump_message() {
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return 0;
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return 1;
}

static void platform_post_quit() { PostQuitMessage(0); }

static void platform_finish_drop(uint64_t wparam) {
    DragFinish(reinterpret_cast<HDROP>(static_cast<uintptr_t>(wparam)));
}

// ---- presentation ------------------------------------------------------------

static int32_t platform_create_bitmap(int32_t width, int32_t height, int32_t format) {
    if (bitmap) {
        bitmap->Release();
        bitmap = nullptr;
    }
    if (!target || width <= 0 || height <= 0) return 0;
    D2D1_BITMAP_PROPERTIES properties = {};
    properties.pixelFormat.format =
        format == PLATFORM_PIXELS_RGBA ? DXGI_FORMAT_R8G8B8A8_UNORM : DXGI_FORMAT_B8G8R8A8_UNORM;
    properties.pixelFormat.alphaMode = D2D1_ALPHA_MODE_IGNORE;
    properties.dpiX = 0.0f;  // 0 x 0: the render target's own
    properties.dpiY = 0.0f;
    D2D1_SIZE_U size = {(UINT32)width, (UINT32)height};
    if (FAILED(target->CreateBitmap(size, nullptr, 0, &properties, &bitmap))) {
        bitmap = nullptr;
        return 0;
    }
    return 1;
}

static int32_t platform_resize_target() {
    int32_t width = 0;
    int32_t height = 0;
    client_size(&width, &height);
    D2D1_SIZE_U size = {(UINT32)width, (UINT32)height};
    return target && SUCCEEDED(target->Resize(&size));
}

static void platform_window_rects(HostRect* window_rect, HostRect* client_rect) {
    RECT outer = {};
    RECT client = {};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    *window_rect = {outer.left, outer.top, outer.right, outer.bottom};
    *client_rect = {client.left, client.top, client.right, client.bottom};
}

static void platform_present(const uint32_t* pixels, int32_t width, int32_t height, int32_t draw_width,
                             int32_t draw_height) {
    if (!target) return;
    target->BeginDraw();
    target->Clear(nullptr);
    if (pixels && bitmap) {
        D2D1_RECT_U source = {0, 0, (UINT32)width, (UINT32)height};
        bitmap->CopyFromMemory(&source, pixels, (UINT32)width * 4);
        D2D1_RECT_F destination = {0.0f, 0.0f, static_cast<float>(draw_width), static_cast<float>(draw_height)};
        target->DrawBitmap(bitmap, &destination, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
    }
    target->EndDraw();
}

// ---- the open-file dialog ------------------------------------------------------

static int32_t platform_open_file_dialog(char path[PLATFORM_PATH_SIZE]) {
    // No filter: two terminators make an empty list.
    static const char no_filter[2] = {0, 0};
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = WIN32_DIALOG_SIZE;
    dialog.hwndOwner = window;
    dialog.lpstrFilter = no_filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = PLATFORM_PATH_SIZE;
    dialog.Flags = WIN32_DIALOG_FLAGS;
    return GetOpenFileNameA(&dialog) != 0;
}

const Platform PLATFORM_WIN32 = PLATFORM_FUNCTIONS;
