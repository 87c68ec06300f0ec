/*
 * Turns the program's arguments into a CliOptions, and builds the usage and help texts. The parser
 * looks each option up in one table and hands its value to a single function that checks and
 * stores it, so the long and short spellings share the same rules. What depends on more than one
 * option, such as the format word or the method under --notes, waits until the whole line has been
 * read, which keeps the order of options from mattering there. A refusal returns 0 with one line
 * of text, and the options may by then be partly filled.
 */
#include "pitch/cli.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "analysis/track_format.h"
#include "notes/notes.h"

// Room for the methods' words in a line.
static constexpr size_t CLI_WORDS_SIZE = 128;

// Leans on from_chars, which skips no leading space and takes no '+', so " 4" and "+4" are
// refused. `text` must not be null, as its length is taken first.
int32_t cli_parse_int(const char* text, int64_t low, int64_t high, int64_t* out) {
    size_t length = std::strlen(text);
    if (length == 0) return 0;
    int64_t value = 0;
    // `end` is where the digits stopped: for "12x" it points at the 'x', two characters in while
    // the length is three, so the next test refuses it. A number too large for 64 bits comes back
    // as an error, not as a wrapped value.
    auto [end, error] = std::from_chars(text, text + length, value, 10);
    if (error != std::errc() || end != text + length) return 0; /* not a whole number, or out of range */
    // Both bounds are allowed values.
    if (value < low || value > high) return 0;
    *out = value;
    return 1;
}

// Works in two passes: the loop checks the shape of the text, then strtod gives the value. "-3.5",
// ".5" and "5." pass; "1e3" and "+2" do not.
int32_t cli_parse_double(const char* text, double low, double high, double* out) {
    size_t length = std::strlen(text);
    if (length == 0) return 0;
    // Plain decimal only: an optional '-', digits with at most one '.', and
    // at least one digit; no exponent, no "inf" or "nan", no hexadecimal.
    // Checked here because not every target's library parses floating point
    // with from_chars; strtod then reads exactly this text (the programs
    // keep the "C" locale).
    size_t at = text[0] == '-' ? 1 : 0;
    size_t digits = 0, points = 0;
    for (size_t i = at; i < length; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            ++digits;
        } else if (text[i] == '.' && points == 0) {
            // Only the first '.' comes here; a second one falls to the refusal below, so "1.2.3"
            // fails at its fourth character.
            ++points;
        } else {
            return 0; /* not a plain decimal number */
        }
    }
    // Catches "-", "." and "-.", which pass the loop without holding a digit.
    if (digits == 0) return 0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // A very long row of digits passes the loop but overflows to infinity, which is refused here.
    // The `end` test refuses text that strtod read only in part.
    if (end != text + length || !std::isfinite(value)) return 0;
    if (value < low || value > high) return 0;
    *out = value;
    return 1;
}

// Ties a row of the option table to its case in cli_apply. A new option needs an id, a row and a
// case.
enum CliOptionId : int32_t {
    OPT_OUTPUT,
    OPT_THREADS,
    OPT_FORMAT,
    OPT_COLUMNS,
    OPT_MIN_CPP,
    OPT_TIME,
    OPT_ANALYSIS,
    OPT_STRICT,
    OPT_ALWAYS_CONVERT,
    OPT_SKIP_EXISTING,
    OPT_NUL,
    OPT_QUIET,
    OPT_HELP,
    OPT_NOTES,
    OPT_TUNING,
};

// One row of the option table. `takes_value` decides whether the parser looks for a value or
// refuses one, so cli_apply gets a null value just for the flags.
struct CliOptionDef {
    char short_name;  // 0 for none
    const char* long_name;
    int32_t takes_value;
    CliOptionId id;
};

// The lookups in cli_parse run through the whole table and keep the last match, so short and long
// names must each be unique. The '0' of --null is the character, not the 0 that marks a missing
// short name.
static const CliOptionDef CLI_SPECS[] = {
    {'o', "output", 1, OPT_OUTPUT},
    {'j', "threads", 1, OPT_THREADS},
    {'f', "format", 1, OPT_FORMAT},
    {'c', "columns", 1, OPT_COLUMNS},
    {0, "min-cpp", 1, OPT_MIN_CPP},
    {0, "time", 1, OPT_TIME},
    {0, "analysis", 1, OPT_ANALYSIS},
    {0, "strict", 0, OPT_STRICT},
    {0, "always-convert", 0, OPT_ALWAYS_CONVERT},
    {0, "skip-existing", 0, OPT_SKIP_EXISTING},
    {'0', "null", 0, OPT_NUL},
    {'q', "quiet", 0, OPT_QUIET},
    {'h', "help", 0, OPT_HELP},
    {0, "notes", 0, OPT_NOTES},
    {0, "tuning", 1, OPT_TUNING},
};

// A tuning of zero stands for "not given". That works because --tuning accepts only values in its
// own range around 440, never zero.
double cli_tuning(const CliOptions& options) {
    return options.track.tuning > 0.0 ? options.track.tuning : NOTES_DEFAULT_TUNING;
}

// Takes one option's value into `options`; 0 with `error` for a bad one.
static int32_t cli_apply(const CliOptionDef& def, const char* name, const char* value, CliOptions* options,
                         std::string* format_word, std::string* error) {
    // A flag arrives with a null value, from which a std::string must not be built, so it becomes
    // an empty one.
    std::string v = value != nullptr ? value : "";
    // Builds the refusal and returns 0, so a case can end with `return bad(...)`. For --threads=0
    // the line reads "option --threads: needs a whole number from 1 to 256 (got '0')".
    auto bad = [&](const char* why) {
        *error = std::string("option ") + name + ": " + why + " (got '" + v + "')";
        return 0;
    };
    int64_t number = 0;
    switch (def.id) {
    case OPT_OUTPUT:
        // An empty folder name, as in "--output=", must not be stored: an empty output_dir means
        // standard output.
        if (v.empty()) return bad("needs a folder");
        options->output_dir = v;
        return 1;
    case OPT_THREADS:
        // The message spells the limit out, so it has to change along with CLI_MAX_THREADS. The
        // same goes for the ranges named under --min-cpp and --tuning.
        if (!cli_parse_int(value, 1, CLI_MAX_THREADS, &number)) return bad("needs a whole number from 1 to 256");
        options->threads = static_cast<int32_t>(number);
        return 1;
    case OPT_FORMAT:
        // Judged once every option is read: --notes, before or after it,
        // takes formats of its own.
        *format_word = v;
        return 1;
    case OPT_COLUMNS: {
        // A second -c replaces the first list and does not add to it.
        options->track.columns.clear();
        size_t at = 0;
        // Takes one column per turn. For "midi,voiced" the first comma is at 4, so the first turn
        // cuts out "midi" and moves `at` to 5; the second finds no comma, takes "voiced" and
        // returns. A column named twice is stored twice.
        for (;;) {
            size_t comma = v.find(',', at);
            std::string column = v.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            int32_t k = 0;
            while (k < TRACK_COLUMN_COUNT && column != TRACK_COLUMN_WORDS[k]) ++k;
            if (k == TRACK_COLUMN_COUNT) {
                std::string words;
                // Each word is followed by ", ", the last one too, so the list runs straight into
                // "separated by commas".
                for (const char* word : TRACK_COLUMN_WORDS) words += word + std::string(", ");
                return bad(("lists columns among " + words + "separated by commas").c_str());
            }
            // The index into the words is used as the enumerator, so TRACK_COLUMN_WORDS must keep
            // the order of TrackColumn.
            options->track.columns.push_back(static_cast<TrackColumn>(k));
            if (comma == std::string::npos) return 1;
            // After a trailing comma `at` equals the length of the text, which substr still
            // allows; the next column is then an empty string and is looked up like any other.
            at = comma + 1;
        }
    }
    case OPT_MIN_CPP:
        if (!cli_parse_double(value, -CLI_MIN_CPP_LIMIT, CLI_MIN_CPP_LIMIT, &options->min_cpp))
            return bad("needs a number of decibels from -1000 to 1000");
        // A separate flag is needed because 0 dB is a valid threshold, so min_cpp alone could not
        // tell "not given" from "0".
        options->gate = 1;
        return 1;
    case OPT_TIME:
        if (v == "start")
            options->track.time_center = 0;
        else if (v == "center")
            options->track.time_center = 1;
        else
            return bad("is start or center");
        return 1;
    case OPT_ANALYSIS: {
        // The method is written straight into the options when the word is known; otherwise the
        // refusal lists the words from the method table.
        if (pitch_method_find(v.data(), v.size(), &options->method)) return 1;
        char words[CLI_WORDS_SIZE];
        pitch_method_list(words, sizeof words, ", ", " or ");
        return bad((std::string("is ") + words).c_str());
    }
    case OPT_STRICT:
        options->strict = 1;
        return 1;
    case OPT_ALWAYS_CONVERT:
        options->always_convert = 1;
        return 1;
    case OPT_SKIP_EXISTING:
        options->skip_existing = 1;
        return 1;
    case OPT_NUL:
        options->nul_list = 1;
        return 1;
    case OPT_QUIET:
        options->quiet = 1;
        return 1;
    case OPT_HELP:
        options->help = 1;
        return 1;
    case OPT_NOTES:
        options->notes = 1;
        return 1;
    case OPT_TUNING:
        if (!cli_parse_double(value, NOTES_MIN_TUNING, NOTES_MAX_TUNING, &options->track.tuning))
            return bad("needs A4 in hertz, from 415 to 466");
        return 1;
    }
    // Reached only by an id that has no case above; `error` is then left as it was.
    return 0;
}

// Goes through three stages: read each argument in turn, settle the format word, then check the
// options against each other. When an option is repeated, the later value replaces the earlier
// one.
int32_t cli_parse(int argc, const char* const* argv, CliOptions* options, std::string* error) {
    *options = CliOptions{};
    options->method = CLI_DEFAULT_METHOD;
    bool options_ended = false;
    // The last format word given, held back until it is known whether --notes is set.
    std::string format_word;
    // Null while no format option was seen, else the spelling to quote in a refusal. It points at
    // a literal because the `shown` strings below are gone by the time it is used.
    const char* format_shown = nullptr;
    for (int a = 1; a < argc; ++a) {
        const char* arg = argv[a];
        // A lone "-" is an input, the list on standard input. An empty argument also counts as an
        // input, since it does not begin with '-'.
        if (options_ended || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
            options->inputs.push_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_ended = true;
            continue;
        }
        if (arg[1] == '-') {
            // --name, --name=value or --name value
            std::string name = arg + 2;
            const char* value = nullptr;
            // The first '=' splits name from value, so "--output=a=b" gives the folder "a=b".
            size_t equals = name.find('=');
            if (equals != std::string::npos) {
                // Points into argv and not into `name`, which is cut short on the next line.
                value = arg + 2 + equals + 1;
                name.resize(equals);
            }
            const CliOptionDef* def = nullptr;
            // The name must match in full; a shortened form such as "--thr" is unknown.
            for (const CliOptionDef& s : CLI_SPECS)
                if (name == s.long_name) def = &s;
            std::string shown = "--" + name;
            if (def == nullptr) {
                *error = "unknown option " + shown;
                return 0;
            }
            // "--output=" does have a value, an empty one, so it passes here and is judged in
            // cli_apply.
            if (def->takes_value && value == nullptr) {
                if (a + 1 >= argc) {
                    *error = "option " + shown + " needs a value";
                    return 0;
                }
                // The next argument is taken whatever it looks like, which lets "--min-cpp -5"
                // pass a negative number. Advancing `a` keeps it from being read again as an
                // option or input.
                value = argv[++a];
            } else if (!def->takes_value && value != nullptr) {
                *error = "option " + shown + " takes no value";
                return 0;
            }
            if (def->id == OPT_FORMAT) format_shown = "--format";
            if (!cli_apply(*def, shown.c_str(), value, options, &format_word, error)) return 0;
            continue;
        }
        // -x, -xVALUE, -x VALUE, and flags grouped: -q0
        for (const char* c = arg + 1; *c != 0; ++c) {
            const CliOptionDef* def = nullptr;
            for (const CliOptionDef& s : CLI_SPECS)
                if (s.short_name != 0 && s.short_name == *c) def = &s;
            std::string shown = std::string("-") + *c;
            if (def == nullptr) {
                *error = "unknown option " + shown;
                return 0;
            }
            // A flag leaves the rest of the argument to be read as more options: "-q0" sets quiet,
            // then the NUL-separated list.
            if (!def->takes_value) {
                if (!cli_apply(*def, shown.c_str(), nullptr, options, &format_word, error)) return 0;
                continue;
            }
            // The rest of the argument is the value: "-qj8" sets quiet, then gives "8" to -j.
            // There is no '=' form here, so "-o=x" names the folder "=x".
            const char* value = c + 1;
            if (*value == 0) {
                if (a + 1 >= argc) {
                    *error = "option " + shown + " needs a value";
                    return 0;
                }
                value = argv[++a];
            }
            if (def->id == OPT_FORMAT) format_shown = "-f";
            if (!cli_apply(*def, shown.c_str(), value, options, &format_word, error)) return 0;
            // The value used up the rest of the argument, so its characters must not be read as
            // further flags.
            break;
        }
    }
    // Skipped when no format was given, which leaves both format fields at zero; for the notes
    // that is CSV.
    if (format_shown != nullptr) {
        std::string refusal = std::string("option ") + format_shown + ": ";
        if (options->notes) {
            int32_t k = 0;
            while (k < CLI_NOTES_COUNT && format_word != CLI_NOTES_WORDS[k]) ++k;
            if (k == CLI_NOTES_COUNT) {
                *error = refusal + "with --notes is csv, midi or textgrid (got '" + format_word + "')";
                return 0;
            }
            // CLI_NOTES_WORDS lists its words in the order of CliNoteFormat, so the index is the
            // format.
            options->note_format = static_cast<CliNoteFormat>(k);
        } else if (!track_format_find(format_word, &options->track.format)) {
            // A word that is valid only with --notes gets a hint naming that option in place of
            // the list of track formats.
            bool note_word =
                format_word == CLI_NOTES_WORDS[CLI_NOTES_MIDI] || format_word == CLI_NOTES_WORDS[CLI_NOTES_TEXTGRID];
            *error = refusal +
                     (note_word ? "midi and textgrid are formats of --notes"
                                : "is one of " + track_format_list(", ", ", ")) +
                     " (got '" + format_word + "')";
            return 0;
        }
    }
    // Tested after the loop so that --analysis may come before or after --notes. Without
    // --analysis the default method already meets it.
    if (options->notes && options->method != PITCH_METHOD_ACCURATE) {
        *error = std::string("--notes reads the ") + PITCH_METHOD_WORDS[PITCH_METHOD_ACCURATE] + " method's track";
        return 0;
    }
    // Help needs no input, so it returns before the checks below. Errors found above still win:
    // "-h -f" with an unknown format is refused.
    if (options->help) return 1;
    if (options->inputs.empty()) {
        *error = "no input given";
        return 0;
    }
    if (options->strict && options->always_convert) {
        *error = "--strict and --always-convert exclude each other";
        return 0;
    }
    return 1;
}

// The method and format words are joined with "|" for both the middle and the last separator, to
// suit the one-line form.
std::string cli_usage() {
    char words[CLI_WORDS_SIZE];
    pitch_method_list(words, sizeof words, "|", "|");
    return std::string("usage: velmora-pitch [-o DIR] [-j N] [-f ") + track_format_list("|", "|") +
           "] [-c COLUMNS] [--min-cpp DB] [--time start|center] [--analysis " + words +
           "] [--notes [-f csv|midi|textgrid]] [--tuning HZ] [--strict] [-q] [--] FILE|DIR|- ...";
}

// Builds the parts that depend on the tables first, then sets them between fixed blocks of text.
// The padding inside the strings lines up the columns, so a changed option line has to keep its
// width.
std::string cli_help() {
    // The methods from their table, the default first; the confidence
    // column is filled by those that have one.
    std::string others, confident;
    // `n` counts the methods other than the default, of which there are PITCH_METHOD_COUNT - 1, so
    // n + 1 == PITCH_METHOD_COUNT marks the last. With four methods the result is "a, b or c"; the
    // test for n == 1 comes first so that a single other method gets no leading " or ".
    for (int32_t k = 0, n = 0; k < PITCH_METHOD_COUNT; ++k) {
        if (k == CLI_DEFAULT_METHOD) continue;
        n++;
        others += std::string(n == 1 ? "" : n + 1 == PITCH_METHOD_COUNT ? " or " : ", ") + pitch_method(k)->word;
        if (k == PITCH_METHOD_CEPSTRUM) others += " (the viewer's own estimates)";
    }
    // Picks the methods by their table entry, so the help for the confidence column follows the
    // table when a method is added.
    for (int32_t k = 0; k < PITCH_METHOD_COUNT; ++k)
        if (pitch_method(k)->has_confidence)
            confident += (confident.empty() ? "" : ", ") + std::string(pitch_method(k)->word);
    // The formats from theirs, the default (all zero options) first.
    std::string formats;
    // Only the first format carries the option's name; the others get blanks of the same width, so
    // their words line up beneath it.
    for (int32_t k = 0; k < TRACK_FORMAT_COUNT; ++k)
        formats += std::string(k == 0 ? "  -f, --format FMT       " : "                         ") +
                   track_format(k)->word + (k == TRACK_FORMAT_CSV ? " (default)" : "") + ": " + track_format(k)->help +
                   "\n";
    std::string methods = std::string("      --analysis METHOD  ") + pitch_method(CLI_DEFAULT_METHOD)->word +
                          " (default) or " + others + "\n";
    return std::string(
               "velmora-pitch: the pitch track of sound files, one estimate per frame of 1024 samples\n"
               "every 256 samples at 44100 Hz.\n"
               "\n"
               "Inputs: files, folders (every sound file under them, recursively, in sorted order) and\n"
               "'-' for a list of paths on standard input, one per line (with -0, NUL-separated).\n"
               "One file writes its track to standard output; several, a folder or a list need -o DIR,\n"
               "which gets each track under its path relative to the folder given, with the format's\n"
               "extension. A failed input gets one line 'PATH: reason' on standard error; a batch ends\n"
               "with 'N analysed, M failed, T s of audio in W s'.\n"
               "\n"
               "  -o, --output DIR       write each track under DIR (complete files only: written to a\n"
               "                         temporary name and renamed when done)\n"
               "      --skip-existing    with -o, leave inputs whose output already exists\n"
               "  -j, --threads N        threads, 1 to 256 (default: the processors it may use, by its\n"
               "                         affinity mask and cgroup quota); the output is the same for any\n"
               "                         count\n") +
           formats +
           std::string(
               "  -c, --columns LIST     extra CSV columns, comma-separated:\n"
               "                         midi (69 + 12 log2(f / A4), empty when unvoiced),\n"
               "                         cpp_db (cepstral peak prominence in dB), voiced (0 or 1),\n"
               "                         confidence (filled by --analysis ") +
           confident +
           " only, else empty)\n"
           "      --min-cpp DB       write 0 (unvoiced) for frames whose cpp_db is below DB\n"
           "      --time start|center  time_s is the frame's first sample (default); center adds\n"
           "                         512 samples, for tools that expect frame centres\n" +
           methods +
           std::string(
               "      --notes            the notes instead of the frames (the accurate method's track\n"
               "                         cut into notes): CSV with start_s,end_s,midi,cents,hz,\n"
               "                         drift_cents,vibrato_hz,vibrato_cents (-o: NAME.notes.csv);\n"
               "                         -f midi (a MIDI file, pitch bends carrying the cents, NAME.mid)\n"
               "                         or -f textgrid (a Praat TextGrid interval tier, NAME.TextGrid)\n"
               "      --tuning HZ        A4 in hertz, 415 to 466 (default 440), for the midi column\n"
               "                         and the notes\n"
               "      --strict           no conversion: only the WAV files the viewer reads\n"
               "                         (16-bit PCM, 44100 Hz, one or two channels)\n"
               "      --always-convert   read every file through the converter\n"
               "  -0, --null             the list read from '-' is NUL-separated (find -print0)\n"
               "  -q, --quiet            no progress line and no summary\n"
               "  -h, --help             this text\n"
               "      --                 end of options (for a file named -x.wav)\n"
               "\n"
               "Other formats (any rate, depth or channel count, FLAC, Ogg, MP3, AIFF) are converted\n"
               "where the build can: the first channel, resampled to 44100 Hz, rounded to 16 bits.\n"
               "Exit status: 0 when every input was analysed, 1 when any failed, 2 for a bad command line.\n");
}
