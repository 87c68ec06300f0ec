/*
 * Works out the executable's directory and carries the application's dialog, title, saved-file and
 * clipboard requests to the hooks in host_platform. An open request uses up a pending start file
 * first and asks the platform only when there is none. While a platform dialog is up,
 * host_gate.dialog_open is 1, so host_window_proc leaves keyboard and cursor messages unqueued.
 * host_app_host bundles these functions with one HostFiles, which the open dialogs get back as
 * their untyped argument.
 */
#include "host/files.h"

#include <cstring>

#include "host/input.h"

void host_exe_directory(const char* path, char directory[PLATFORM_PATH_SIZE]) {
    size_t length = strnlen(path, PLATFORM_PATH_SIZE - 1);
    size_t end = 0;  // length of the directory part
    // The condition tests i before the decrement, so the body sees length - 1 down to 1, and an
    // empty path skips it. For "C:\x.exe" it stops at i = 2, which leaves "C:".
    for (size_t i = length; i-- > 1;) {
        if (path[i] == '/' || path[i] == '\\') {
            end = i;
            break;
        }
    }
    if (end == 0 && path[0] == '/' && length > 1) end = 1;  // "/velmora" lives in "/"
    std::memcpy(directory, path, end);
    directory[end] = 0;
    // "C:" has end 2: the slash goes to index 2 and the new terminator to 3, so both must fit.
    if (end > 0 && directory[end - 1] == ':' && end + 1 < PLATFORM_PATH_SIZE) {
        directory[end] = '/';
        directory[end + 1] = 0;
    }
}

static_assert(PLATFORM_PATH_SIZE == static_cast<uint32_t>(APP_PATH_SIZE), "one path size for the dialog");

int32_t host_set_start_file(HostFiles* files, const char* path) {
    size_t length = std::strlen(path);
    // A length equal to the array size is refused too, since the terminator needs a byte. Refusal
    // also drops a start file set earlier.
    if (length == 0 || length >= sizeof files->start_file) {
        files->start_file[0] = 0;
        return 0;
    }
    std::memcpy(files->start_file, path, length + 1);
    return 1;
}

int32_t host_start_file_pending(const HostFiles* files) { return files->start_file[0] != 0; }

void host_start_file(const HostFiles* files, char path[APP_PATH_SIZE]) {
    std::memcpy(path, files->start_file, sizeof files->start_file);
}

static int32_t host_dialog(char path[APP_PATH_SIZE], HostFiles* files, int32_t sound_filter) {
    if (files->start_file[0]) {
        std::memcpy(path, files->start_file, sizeof files->start_file);
        files->start_file[0] = 0;
        return 1;
    }
    path[0] = 0;
    // Relaxed order is enough because the flag stands alone: host_window_proc reads no other data
    // on the strength of it.
    host_gate.dialog_open.store(1, std::memory_order_relaxed);
    int32_t chosen = host_platform.open_file_dialog(host_platform.user, path, sound_filter);
    host_gate.dialog_open.store(0, std::memory_order_relaxed);
    if (!chosen) {
        path[0] = 0;
        return 0;
    }
    // Whatever the platform gave, the caller gets a terminated, non-empty path.
    path[APP_PATH_SIZE - 1] = 0;
    return path[0] != 0;
}

int32_t host_open_file_dialog(char path[APP_PATH_SIZE], void* files) {
    return host_dialog(path, static_cast<HostFiles*>(files), 0);
}

int32_t host_open_sound_dialog(char path[APP_PATH_SIZE], void* files) {
    return host_dialog(path, static_cast<HostFiles*>(files), 1);
}

void host_set_title(const char* title, void*) { host_platform.set_title(host_platform.user, title); }

int32_t host_save_file_dialog(char path[APP_PATH_SIZE], const char* suggested, int32_t kind, void*) {
    path[0] = 0;
    host_gate.dialog_open.store(1, std::memory_order_relaxed);
    int32_t chosen = host_platform.save_file_dialog(host_platform.user, path, suggested, kind);
    host_gate.dialog_open.store(0, std::memory_order_relaxed);
    if (!chosen) {
        path[0] = 0;
        return 0;
    }
    path[APP_PATH_SIZE - 1] = 0;
    return path[0] != 0;
}

void host_file_saved(const char* path, void*) { host_platform.file_saved(host_platform.user, path); }

void host_set_clipboard(const char* text, void*) { host_platform.set_clipboard(host_platform.user, text); }

AppHost host_app_host(HostFiles* files) {
    AppHost host = {};
    host.open_file_dialog = host_open_file_dialog;
    // Only the address is stored, so the HostFiles must outlive the AppHost.
    host.user = files;
    host.open_sound_dialog = host_open_sound_dialog;
    host.set_title = host_set_title;
    host.save_file_dialog = host_save_file_dialog;
    host.file_saved = host_file_saved;
    host.set_clipboard = host_set_clipboard;
    return host;
}
