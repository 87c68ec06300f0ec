// Where the program's files come from: the executable's directory (made
// the working directory at start), and the open-file dialog that host_main
// hands to the application (its AppHost) over the platform's, with the
// start file: a path given on the command line that the first dialog
// answers unshown.
#pragma once

#include <cstdint>

#include "app/app.h"
#include "host/platform.h"

// The directory of the executable at `path` into `directory` (as large as
// the path): everything before the last '/' or '\\' (the leading character
// is not searched, except that a Unix path's root stays "/"), empty without
// a separator, and with '/' appended to a bare drive ("C:" becomes "C:/").
void host_exe_directory(const char* path, char directory[PLATFORM_PATH_SIZE]);

// The dialog's own state. Set on the main thread before the render thread
// starts, then only the render thread's.
struct HostFiles {
    char start_file[APP_PATH_SIZE];  // the next dialog's answer, or empty
};

// The application's open-file dialog over the HostFiles at `files`: the
// start file if one is pending, else the platform's dialog, during which
// the window takes no input (see AppHost in app/app.h).
int32_t host_open_file_dialog(char path[APP_PATH_SIZE], void* files);

// The same with the platform's filter for sound files offered first.
int32_t host_open_sound_dialog(char path[APP_PATH_SIZE], void* files);

// The window's title, through the platform (AppHost's set_title).
void host_set_title(const char* title, void* files);

// The platform's save dialog (AppHost's save_file_dialog), during which the
// window takes no input as during the open dialog.
int32_t host_save_file_dialog(char path[APP_PATH_SIZE], const char* suggested, int32_t kind, void* files);

// A saved file, handed to the platform (AppHost's file_saved).
void host_file_saved(const char* path, void* files);

// The clipboard, through the platform (AppHost's set_clipboard).
void host_set_clipboard(const char* text, void* files);

// The application's seams over these, with `files` as their record.
AppHost host_app_host(HostFiles* files);

// Makes `path` the answer of the next host_open_file_dialog. Returns 1, or 0
// (nothing pending) when it is empty or does not fit in APP_PATH_SIZE.
int32_t host_set_start_file(HostFiles* files, const char* path);

// 1 while a start file waits for its dialog.
int32_t host_start_file_pending(const HostFiles* files);

// The start file into `path` (empty when none waits), leaving it pending.
void host_start_file(const HostFiles* files, char path[APP_PATH_SIZE]);
