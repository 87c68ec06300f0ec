// Where the viewer's settings file lives, and the command-line words that
// override it. On Linux the file follows the XDG base directories; on
// Windows it lies beside velmora.exe, which suits a folder unpacked from a
// zip. The file's text itself is app/settings.h's business.
#pragma once

#include <cstdint>

#include "app/app.h"
#include "host/platform.h"

constexpr const char* HOST_SETTINGS_NAME = "velmora.conf";

// $XDG_CONFIG_HOME/velmora/velmora.conf, or $HOME/.config/velmora/velmora.conf
// when XDG_CONFIG_HOME is unset, empty or not absolute (the rule of the XDG
// base directories), into `out` of `size` bytes. Takes the two variables'
// values, null when unset. Returns 1, or 0 (out empty) when neither gives a
// directory or the path does not fit.
int32_t host_settings_path_xdg(const char* xdg_config_home, const char* home, char* out, uint32_t size);

// velmora.conf in the directory of the executable at `executable` (see
// host_exe_directory), into `out` of `size` bytes. Returns 1, or 0 (out
// empty) when the path does not fit.
int32_t host_settings_path_beside(const char* executable, char* out, uint32_t size);

// The viewer's option words from a command line, argv[1 ... argc - 1]:
// "--KEY WORD" or "--KEY=WORD" for each key of app/settings.h, with its
// words, sets `options` over
// what the settings file gave; the one other argument, not starting with
// '-', is the file to open, into *file (null when none). Returns 1, or 0
// with a line in `message` for a word that is not one of the options'
// or a second file.
int32_t host_parse_options(int argc, char** argv, AppOptions* options, const char** file, char* message,
                           uint32_t message_size);
