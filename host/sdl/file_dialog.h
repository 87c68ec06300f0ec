// The file dialogs on a Unix desktop: a separate dialog program, zenity
// or else kdialog, started without a shell from an argument vector, its
// answer read from a pipe. The calling thread waits in it, as it would in a
// native modal dialog.
#pragma once

#include <cstdint>

#include "host/platform.h"

// Shows the dialog, with `sound_filter` 1 offering "Sound files" first and
// "All files" after it. Returns 1 with the chosen path in `path`, or 0 when
// the user cancelled, the answer is empty or does not fit
// PLATFORM_PATH_SIZE, the program failed, or no dialog program is installed
// (then one line on stderr names the package to install).
int32_t file_dialog_open(char path[PLATFORM_PATH_SIZE], int32_t sound_filter = 0);

// The save dialog of the same program, offering `suggested` in the home
// folder with the filters of `kind` (APP_SAVE_TRACK or APP_SAVE_PICTURE),
// every file still choosable, and asking before it replaces a file.
// Returns 1 with the path to write in `path`, or 0 as file_dialog_open.
int32_t file_dialog_save(char path[PLATFORM_PATH_SIZE], const char* suggested, int32_t kind);

// Ends a dialog that is still showing, so that none outlives the program.
void file_dialog_kill();
