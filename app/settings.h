// The viewer's settings: its opt-ins (AppOptions) as a small text file of
// `key = value` lines, and the same words on a command line. Blank lines and
// everything from a '#' on are ignored; keys and values are trimmed. A
// setting that cannot be used is reported in one line and its key keeps the
// default: a settings file never stops the viewer from starting. Where the
// file lives is the host's business; here it is only text or a path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/app.h"

constexpr int32_t SETTINGS_MESSAGE_SIZE = 200;  // one report line, terminator included

// Receives each report line (no newline) with the caller's pointer.
using SettingsReport = void (*)(const char* message, void* user);

// Sets one key to a value; the keys and their words:
//   analysis = a method's word (analysis/method.h), the first the default
//   axis     = hz | semitone
//   labels   = hz | note | both
//   ui       = classic | studio
//   tuning   = the reference pitch, hertz of A4 from 415 to 466 with up to
//              three decimals ("442", "415.3"); 0 in AppOptions::tuning,
//              which stands for 440, by default
//   in_tune  = the studio's in-tune band for its notes, whole cents from 1
//              to 50; 0 in AppOptions::in_tune, which stands for 10, by default
// Returns 1; or 0 with a line in `message`, and for a known key its default
// written, when the key is unknown or the value is not one of its words
// (for tuning: not such a pitch).
int32_t settings_apply(AppOptions* options, const char* key, const char* value, char message[SETTINGS_MESSAGE_SIZE]);

// Sets the key key[0 ... key_length) to the value value[0 ... value_length)
// when both are known; returns 1, or 0 leaving `options` as they were.
int32_t settings_try(AppOptions* options, const char* key, size_t key_length, const char* value, size_t value_length);

// The keys, in the order settings_usage lists them: settings_key(0 ...
// settings_key_count() - 1); null past them.
int32_t settings_key_count();
const char* settings_key(int32_t index);

// What a known key's value must be, for a refusal of a command line's
// word: "one of its words", or for tuning "a pitch from 415 to 466 Hz".
const char* settings_needs(const char* key);

// The command-line words as a usage line shows them, built from the tables
// ("[--analysis WORD|WORD] [--axis hz|semitone] [--labels hz|note|both]
// ... [--tuning HZ]"),
// into `out` of `size` bytes (cut short when it does not fit).
constexpr int32_t SETTINGS_USAGE_SIZE = 256;
void settings_usage(char* out, size_t size);

// Applies every line of the NUL-terminated `text`, in order, so a later line
// wins. Each problem goes to `report` (which may be null) as one line
// starting "SOURCE:LINE: ". Returns the number of problems.
int32_t settings_parse(const char* text, const char* source, AppOptions* options, SettingsReport report, void* user);

// settings_parse of the file at `path`. A file that does not exist is no
// problem and changes nothing; one that cannot be read is one report.
// Returns the number of problems.
int32_t settings_load_file(const char* path, AppOptions* options, SettingsReport report, void* user);
