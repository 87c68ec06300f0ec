// The viewer's start-up words, read once for every desktop backend: the
// settings file, then the command line's option words over it, then the
// start file as a full path. One rule for what goes wrong: a settings line
// that cannot be used is told (stderr, and in one note through the
// platform's tell_user) and its key keeps the default, and the viewer
// starts; a word that is not an option's, a second file or a start file
// that does not fit prints the usage and ends the program with status 2.
// The platform must be installed first: the full path and the notes are
// its.
#pragma once

#include <cstdint>

#include "app/app.h"
#include "host/listen.h"

constexpr int32_t HOST_USAGE_STATUS = 2;  // exit status of a bad command line
constexpr int32_t HOST_NOTE_SIZE = 1024;  // the settings note told to the user, terminator included
constexpr int32_t HOST_USAGE_SIZE = 320;  // the usage line, terminator included

// "usage: velmora [--analysis ...] ... [FILE.wav]", the words from the
// settings' tables (app/settings.h), into `out`.
void host_usage(char out[HOST_USAGE_SIZE]);

// What a backend's process entry hands host_main.
struct HostStart {
    AppOptions options;        // the settings file's, with the words over them
    char file[APP_PATH_SIZE];  // the start file as a full path, or empty
    HostListenAsk listen;      // --listen, --input, --live-track; the backend fills in the takes' folder
};

// Listening from the start (`listen->listen`) sets the interface to the
// studio, whatever the settings or the words chose: the desktops' --listen
// and the page's ?listen=1 alike.
void host_listen_ui(const HostListenAsk* listen, AppOptions* options);

// Fills *start from the settings file at `settings` (null or empty: none)
// and argv[1 ... argc - 1] (see host_parse_options, host/settings_path.h).
// Returns 1 to run the viewer; or 0 with the exit status in *status: 0
// after the usage on stdout for "-h" or "--help" alone, HOST_USAGE_STATUS
// after the reason and the usage on stderr (and told) for a bad command
// line. "--list-inputs" prints the platform's input devices, one a line,
// and ends with 0 (1, with a line on stderr, when there is none).
int32_t host_start_read(HostStart* start, const char* settings, int argc, char** argv, int32_t* status);
