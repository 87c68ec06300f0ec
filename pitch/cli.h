// The command line of velmora-pitch: options in the usual short and long
// forms (-j1, -j 1, --threads=1, --threads 1, grouped flags such as -q0,
// and -- ending the options), numbers parsed strictly (the whole string,
// in range), and every refusal one line naming the option and why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/method.h"
#include "analysis/track_format.h"

constexpr int32_t CLI_MAX_THREADS = 256;
constexpr double CLI_MIN_CPP_LIMIT = 1000.0;  // |--min-cpp| above this is refused

// The formats of --notes, whose writers are in pitch/note_format.h.
enum CliNoteFormat : int32_t { CLI_NOTES_CSV = 0, CLI_NOTES_MIDI, CLI_NOTES_TEXTGRID, CLI_NOTES_COUNT };
constexpr const char* CLI_NOTES_WORDS[CLI_NOTES_COUNT] = {"csv", "midi", "textgrid"};

// The tool's method when --analysis is not given: the accurate one (the
// viewer's default stays the cepstrum, the method table's first).
constexpr PitchMethodId CLI_DEFAULT_METHOD = PITCH_METHOD_ACCURATE;

// What the command line asked for. All zero (with threads 0: the machine's
// cores) but the method, CLI_DEFAULT_METHOD, is the plain
// `velmora-pitch FILE.wav`.
struct CliOptions {
    std::vector<std::string> inputs;  // paths as given; "-" reads a list from standard input
    std::string output_dir;           // -o: empty writes one track to standard output
    int32_t threads;                  // -j: 0 for the machine's cores
    PitchMethodId method;             // --analysis
    TrackFormatOptions track;         // -f, -c (extra CSV columns, in the order given), --time center
    int32_t gate;                     // 1 when --min-cpp was given
    double min_cpp;                   // --min-cpp DB
    int32_t strict;                   // --strict: the built-in reader only, no conversion
    int32_t always_convert;           // --always-convert: every file through the converter
    int32_t skip_existing;            // --skip-existing
    int32_t nul_list;                 // -0: the list on standard input is NUL-separated
    int32_t quiet;                    // -q: no progress and no summary
    int32_t help;                     // -h, --help
    int32_t notes;                    // --notes: the note list instead of the frames
    CliNoteFormat note_format;        // -f with --notes
};

// The reference pitch the options ask for: --tuning, or A4 = 440 Hz.
double cli_tuning(const CliOptions& options);

// Strict numbers: the whole of `text`, decimal, within [low, high]. Return
// 1 with `*out` set, else 0 (`*out` untouched).
int32_t cli_parse_int(const char* text, int64_t low, int64_t high, int64_t* out);
int32_t cli_parse_double(const char* text, double low, double high, double* out);

// Parses argv[1 ...]. Returns 1, or 0 with one line in `error` (without the
// program name or newline) for a usage error.
int32_t cli_parse(int argc, const char* const* argv, CliOptions* options, std::string* error);

// The one usage line, and the full --help text; the methods' and the
// formats' words come from their tables.
std::string cli_usage();
std::string cli_help();
