// velmora-headless: the viewer without a window. It starts the application
// on a given screen size, opens a WAV file through the scripted dialog by
// clicking "Open Wav" the way a user would, runs frames until the analysis
// is over (or for a given count), and writes the screen surface to a PNG or
// PPM file that any image viewer opens.
//
//   velmora-headless [-s WxH] [-n FRAMES] [-m MS] [-p PERMILLE] [-C DIR] [--settings FILE]
//                    [--analysis METHOD] [--axis hz|semitone] [--labels hz|note|both]
//                    [--ui classic|studio] [--tuning HZ] [--events FILE] [--save FILE]... [--status]
//                    [--track FILE.csv] [--layers LIST] [--notes FILE.csv] [--] FILE.wav OUT.png|OUT.ppm
//
//   -s  the primary screen's size (default 1920x1080); the image written is
//       the viewer's screen surface, which is fitted to about 640,000
//       pixels of the screen's shape (APP_SCREEN_PIXELS), whatever its size;
//       in the studio it is the window, WxH itself
//   --events  an input script (headless/events.h) played after the analysis
//   --save  the next answer of the save dialog (Ctrl+S, Ctrl+E in the
//       script); given again, the answers in turn
//   --status  the studio's status line after the last frame, on standard
//       output (an empty line for the classic viewer, which has none)
//   --track  the stored track as velmora-pitch's CSV writes it (time_s,
//       frequency_hz; each frame's first sample), so that the two can be
//       compared byte for byte
//   --notes  the studio's notes as velmora-pitch --notes's CSV writes them
//       (start_s,end_s,midi,cents,hz,drift_cents,vibrato_hz,vibrato_cents)
//   --layers  the studio's layers, a list of spectrogram, waveform, cents,
//       notes (or all, none; default all): the picture waits for the whole
//       spectrogram on screen, so it never depends on the threads' timing
//   -n  frames after the click (default: until the analysis has ended and
//       the message box has closed)
//   -m  milliseconds per frame, 1 to 2000 (default 16)
//   -p  after the analysis, move the view to this point of the sound, in
//       tenths of a per cent, as a drag of the horizontal bar's thumb would
//   -C  the directory holding assets/logo.png (default: the current one)
//   --settings  a settings file as the viewer reads (default: none); the
//       word options override it, as on the viewer's command line
//   --analysis, --axis, --labels, --ui, --tuning, --in_tune  the viewer's opt-ins (see its settings)
//   --listen-from  the studio listening, FILE.wav fed as the sound input
//       at the frames' pace (headless/listen_from.h); then only OUT is
//       given. The take goes where the viewer's go (XDG_DATA_HOME)
//   -h, --help  the usage and the options on standard output, exit status 0
//
// An option's value follows it or is joined to it (-n 5, -n5; a word
// option as --word VALUE or --word=VALUE); "--" ends the options. A bad
// command line gets one line saying what is wrong and exit status 2; a
// file that cannot be opened, analysed or written, exit status 1 (a file
// refused is drawn with its reason on screen all the same).
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "app/app_live.h"
#include "app/dialog_script.h"
#include "app/settings.h"
#include "app/studio/studio_app.h"
#include "app/studio/studio_layers.h"
#include "app/viewer/viewer.h"
#include "headless/events.h"
#include "headless/listen_from.h"
#include "image/png_encode.h"
#include "live/take.h"
#include "ui/scrollbar.h"

static constexpr uint32_t HEADLESS_FRAME_LIMIT = 100000;  // a run that never ends is a fault
static constexpr uint32_t HEADLESS_SETTLE_FRAMES = 60;    // button and box animations come to rest

// ---------------------------------------------------------------------------
// Image files: PNG by the studio's own encoder (image/png_encode.h), so
// that its export of a view and this picture of it are the same bytes; PPM,
// the RGB bytes under a one-line header.

// RGB scanlines of the screen; the alpha byte is dropped (the screen is opaque).
static std::vector<uint8_t> headless_rgb(const Surface* s) {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(s->height) * static_cast<size_t>(s->width) * 3);
    for (int32_t y = 0; y < s->height; ++y) {
        for (int32_t x = 0; x < s->width; ++x) {
            Color c = s->pixels[static_cast<size_t>(y) * s->width + x];
            raw.push_back(static_cast<uint8_t>(c));
            raw.push_back(static_cast<uint8_t>(c >> 8));
            raw.push_back(static_cast<uint8_t>(c >> 16));
        }
    }
    return raw;
}

static std::vector<uint8_t> headless_ppm(const Surface* s) {
    char header[64];
    int n = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", s->width, s->height);
    std::vector<uint8_t> out(header, header + n);
    std::vector<uint8_t> raw = headless_rgb(s);
    out.insert(out.end(), raw.begin(), raw.end());
    return out;
}

static constexpr int32_t HEADLESS_WHY_SIZE = 160;
static constexpr int32_t HEADLESS_LINE_SIZE = 4096 + 96;  // the summary line, OUT's path in it

// The image goes to a temporary name beside OUT and is renamed when whole,
// so that a full disk never leaves a cut image under OUT's name; what is
// not a regular file (a device, a pipe) is written as it is. Returns 1, or
// 0 with the system's reason in `why`.
static int headless_write(const char* path, const Surface* s, char why[HEADLESS_WHY_SIZE]) {
    size_t length = std::strlen(path);
    bool ppm = length >= 4 && std::strcmp(path + length - 4, ".ppm") == 0;
    std::vector<uint8_t> bytes = ppm ? headless_ppm(s) : png_encode(s, 1);
    std::error_code error;
    bool direct = std::filesystem::exists(path, error) && !std::filesystem::is_regular_file(path, error);
    std::string part = path;
    if (!direct) {
        std::random_device random;
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".part-%08x%08x", static_cast<unsigned>(random()),
                      static_cast<unsigned>(random()));
        part += suffix;
    }
    errno = 0;
    FILE* f = std::fopen(part.c_str(), "wb");
    if (f == nullptr) {
        std::snprintf(why, HEADLESS_WHY_SIZE, "cannot write (%s)", std::strerror(errno ? errno : EIO));
        return 0;
    }
    size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
    int flushed = std::fflush(f);
    int error_number = errno ? errno : EIO;
    if (std::fclose(f) != 0 && flushed == 0) {
        flushed = -1;
        error_number = errno ? errno : EIO;
    }
    if (written != bytes.size() || flushed != 0) {
        if (!direct) std::filesystem::remove(part, error);
        std::snprintf(why, HEADLESS_WHY_SIZE, "cannot write (%s)", std::strerror(error_number));
        return 0;
    }
    if (!direct) {
        std::filesystem::rename(part, path, error);
        if (error) {
            std::filesystem::remove(part, error);
            std::snprintf(why, HEADLESS_WHY_SIZE, "cannot write (%s)", error.message().c_str());
            return 0;
        }
    }
    return 1;
}

// A line on standard output, which may be a full disk or a closed pipe too.
static int headless_say(const char* line) {
    errno = 0;
    if (std::printf("%s\n", line) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "velmora-headless: standard output: %s\n", std::strerror(errno ? errno : EIO));
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Driving the viewer the way the host does.

static void headless_cursor(AppState* app, int32_t type, float x, float y) {
    UiEvent e = {};
    e.type = type;
    e.cursor.x = x;
    e.cursor.y = y;
    app_on_event(app, &e);
}

static void headless_click_centre(AppState* app, UiObject* object) {
    float x, y;
    ui_object_absolute_pos(object, &x, &y);
    x += object->width * 0.5f;
    y += object->height * 0.5f;
    headless_cursor(app, UI_EVENT_CURSOR_MOVE, x, y);
    headless_cursor(app, UI_EVENT_CURSOR_DOWN, x, y);
    headless_cursor(app, UI_EVENT_CURSOR_CLICK, x, y);
    headless_cursor(app, UI_EVENT_CURSOR_UP, x, y);
}

// Drags the horizontal bar's thumb to `permille` of its track.
static void headless_drag_to(AppState* app, int32_t permille, uint32_t ms) {
    UiObject* bar = app->hscroll;
    ScrollBar* record = scrollbar_record(bar);
    if (record == nullptr) return;
    float ax, ay;
    ui_object_absolute_pos(bar, &ax, &ay);
    float track = bar->width - static_cast<float>(record->thumb_length);
    float from = ax + record->offset_x + record->thumb_length * 0.5f;
    float to = from + track * static_cast<float>(permille) / 1000.0f;
    float y = ay + bar->height * 0.5f;
    headless_cursor(app, UI_EVENT_CURSOR_DOWN, from, y);
    headless_cursor(app, UI_EVENT_CURSOR_DRAG, to, y);
    app_tick(app, ms);  // the bar turns its offset into the value while it renders
    headless_cursor(app, UI_EVENT_CURSOR_UP, to, y);
    app_tick(app, ms);  // the bar gives up the focus it held for the drag
    headless_cursor(app, UI_EVENT_CURSOR_MOVE, 0.0f, 0.0f);
}

// ---------------------------------------------------------------------------
// The command line: a table of options, each with the parser of its value.

static constexpr int64_t HEADLESS_SCREEN_MAX = 100000;  // pixels along either side of the screen
static constexpr int64_t HEADLESS_MS_MAX = 2000;        // the message box skips longer frames

static constexpr int32_t HEADLESS_WORDS = 8;  // word options kept at most

// The usage line on `to`, its word options as the settings' tables list them.
static void headless_usage(std::FILE* to) {
    char words[SETTINGS_USAGE_SIZE];
    settings_usage(words, sizeof words);
    std::fprintf(to,
                 "usage: velmora-headless [-s WxH] [-n FRAMES] [-m MS] [-p PERMILLE] [-C DIR] [--settings FILE] %s "
                 "[--events FILE] [--save FILE]... [--status] [--track FILE.csv] [--layers LIST] [--notes FILE.csv] "
                 "[--listen-from FILE.wav] [--] FILE.wav OUT.png|OUT.ppm\n",
                 words);
}

static const char HEADLESS_HELP[] =
    "\n"
    "The viewer without a window: starts it on a screen of WxH pixels, clicks \"Open Wav\" and\n"
    "answers the dialog with FILE.wav, runs frames until the analysis is over, and writes the\n"
    "screen to OUT.png (or OUT.ppm). FILE.wav, OUT and --settings are taken relative to the\n"
    "directory the program was started in.\n"
    "\n"
    "  -s WxH           the screen's size (default 1920x1080). The image is the viewer's screen\n"
    "                   surface, which is fitted to about 640,000 pixels of the screen's shape,\n"
    "                   as in the viewer's window: -s 1920x1080 writes a 1066x600 image,\n"
    "                   -s 1000x640 a 1000x640 one; in the studio (--ui studio) the image is\n"
    "                   the window, WxH itself\n"
    "  -n FRAMES        frames after the click (default: until the analysis is over)\n"
    "  -m MS            milliseconds per frame, 1 to 2000 (default 16)\n"
    "  -p PERMILLE      after the analysis, drag the horizontal bar to PERMILLE of the track\n"
    "  -C DIR           the folder holding assets/logo.png (default: the current one)\n"
    "  --settings FILE  a settings file as the viewer reads (default: none)\n"
    "  --analysis, --axis, --labels, --ui, --tuning, --in_tune  the viewer's opt-ins, over the settings\n"
    "                   file\n"
    "  --events FILE    after the analysis, play an input script, one event a line:\n"
    "                   frames N, move X Y, down X Y, up X Y, wheel X Y DELTA [shift],\n"
    "                   key NAME (space, home, end, left, right, shift+left, plus, minus, 0,\n"
    "                   ctrl+o, ctrl+s, ctrl+e, shift+ctrl+e, escape, l ...); X and Y in pixels of\n"
    "                   the image\n"
    "  --save FILE      answer the script's next save dialog with FILE (again: the one after)\n"
    "  --status         print the studio's status line after the last frame\n"
    "  --track FILE.csv write the stored pitch track as velmora-pitch's CSV (time_s,frequency_hz)\n"
    "  --notes FILE.csv write the studio's notes as velmora-pitch --notes's CSV\n"
    "  --layers LIST    the studio's layers: spectrogram, waveform, cents, notes, all or none, joined by\n"
    "                   commas (default all); the picture waits for the whole spectrogram\n"
    "  --listen-from FILE.wav  the studio listening from the start, FILE.wav fed as the sound\n"
    "                   input, one frame's milliseconds of samples a frame, until it is fed\n"
    "                   whole (or for -n FRAMES); then the script (key r ends the take and\n"
    "                   opens it). Only OUT is given; the take goes to XDG_DATA_HOME's takes\n"
    "  -h, --help       this text\n"
    "  --               end of options (for a file named -x.wav)\n"
    "\n"
    "Values follow their option or are joined to it (-n 5, -n5, --axis=semitone).\n"
    "Exit status: 0 when the image was written, 1 when a file could not be opened, analysed or\n"
    "written, 2 for a bad command line.\n";

struct HeadlessArgs {
    int32_t screen_width = 1920;
    int32_t screen_height = 1080;
    int32_t frames = -1;    // -1: until the analysis is over
    int32_t ms = 16;        // per frame
    int32_t permille = -1;  // -1: no drag
    const char* dir = nullptr;
    const char* settings = nullptr;  // a settings file to read first
    AppOptions words = {};           // the word options, applied over the settings
    const char* word_keys[HEADLESS_WORDS] = {};
    const char* word_values[HEADLESS_WORDS] = {};
    int32_t word_count = 0;
    const char* events = nullptr;                 // an input script to play after the analysis
    const char* track = nullptr;                  // where to write the track, or null
    const char* listen_from = nullptr;            // the file fed as the sound input, or null
    const char* notes = nullptr;                  // where to write the studio's notes, or null
    const char* saves[DIALOG_SCRIPT_SAVES] = {};  // the save dialog's answers, in turn
    int32_t save_count = 0;
    bool status = false;  // print the status line at the end
    int32_t layers = -1;  // the studio's layers (STUDIO_LAYER_* bits); -1: its default
    const char* files[2] = {nullptr, nullptr};
    int32_t file_count = 0;
    bool help = false;  // -h or --help: the rest of the line is not read
};

// Parses `value` for one option into `args`; 1, or 0 with the reason in `why`.
using HeadlessParse = int32_t (*)(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]);

// A whole decimal number in [min, max], nothing before or after it.
static int32_t headless_number(const char* text, size_t length, int64_t min, int64_t max, int64_t* out,
                               char why[HEADLESS_WHY_SIZE]) {
    int64_t v = 0;
    auto [end, error] = std::from_chars(text, text + length, v);
    if (length == 0 || error == std::errc::invalid_argument || end != text + length) {
        std::snprintf(why, HEADLESS_WHY_SIZE, "\"%.*s\" is not a whole number", static_cast<int>(length), text);
        return 0;
    }
    if (error == std::errc::result_out_of_range || v < min || v > max) {
        std::snprintf(why, HEADLESS_WHY_SIZE, "%.*s is outside %lld to %lld", static_cast<int>(length), text,
                      static_cast<long long>(min), static_cast<long long>(max));
        return 0;
    }
    *out = v;
    return 1;
}

static int32_t headless_int(const char* value, int64_t min, int64_t max, int32_t* out, char why[HEADLESS_WHY_SIZE]) {
    int64_t v = 0;
    if (!headless_number(value, std::strlen(value), min, max, &v, why)) return 0;
    *out = static_cast<int32_t>(v);
    return 1;
}

static int32_t headless_parse_size(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    const char* x = std::strchr(value, 'x');
    if (x == nullptr) {
        std::snprintf(why, HEADLESS_WHY_SIZE, "\"%s\" is not WIDTHxHEIGHT", value);
        return 0;
    }
    int64_t w = 0, h = 0;
    if (!headless_number(value, static_cast<size_t>(x - value), 1, HEADLESS_SCREEN_MAX, &w, why)) return 0;
    if (!headless_number(x + 1, std::strlen(x + 1), 1, HEADLESS_SCREEN_MAX, &h, why)) return 0;
    args->screen_width = static_cast<int32_t>(w);
    args->screen_height = static_cast<int32_t>(h);
    return 1;
}

static int32_t headless_parse_frames(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    return headless_int(value, 0, HEADLESS_FRAME_LIMIT, &args->frames, why);
}

static int32_t headless_parse_ms(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    return headless_int(value, 1, HEADLESS_MS_MAX, &args->ms, why);
}

static int32_t headless_parse_permille(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    return headless_int(value, 0, 1000, &args->permille, why);
}

static int32_t headless_parse_dir(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    if (value[0] == 0) {
        std::snprintf(why, HEADLESS_WHY_SIZE, "the directory is empty");
        return 0;
    }
    args->dir = value;
    return 1;
}

static int32_t headless_parse_settings(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    if (value[0] == 0) {
        std::snprintf(why, HEADLESS_WHY_SIZE, "the file name is empty");
        return 0;
    }
    args->settings = value;
    return 1;
}

// A word option is checked now, as the settings file would check it, and
// applied over that file's values once it has been read.
static int32_t headless_parse_word(const char* key, const char* value, HeadlessArgs* args,
                                   char why[HEADLESS_WHY_SIZE]) {
    char message[SETTINGS_MESSAGE_SIZE];
    if (!settings_apply(&args->words, key, value, message) || args->word_count == HEADLESS_WORDS) {
        std::snprintf(why, HEADLESS_WHY_SIZE, "\"%s\" is not %s", value, settings_needs(key));
        return 0;
    }
    args->word_keys[args->word_count] = key;
    args->word_values[args->word_count++] = value;
    return 1;
}

static int32_t headless_parse_analysis(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    return headless_parse_word("analysis", value, args, why);
}

static int32_t headless_parse_axis(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    return headless_parse_word("axis", value, args, why);
}

static int32_t headless_parse_labels(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    return headless_parse_word("labels", value, args, why);
}

static int32_t headless_parse_ui(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    return headless_parse_word("ui", value, args, why);
}

static int32_t headless_parse_in_tune(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    return headless_parse_word("in_tune", value, args, why);
}

static int32_t headless_parse_tuning(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    return headless_parse_word("tuning", value, args, why);
}

static int32_t headless_parse_events_path(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    if (value[0] == 0) {
        std::snprintf(why, HEADLESS_WHY_SIZE, "the file name is empty");
        return 0;
    }
    args->events = value;
    return 1;
}

static int32_t headless_parse_track(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    if (value[0] == 0) {
        std::snprintf(why, HEADLESS_WHY_SIZE, "the file name is empty");
        return 0;
    }
    args->track = value;
    return 1;
}

static int32_t headless_parse_listen_from(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    if (value[0] == 0) {
        std::snprintf(why, HEADLESS_WHY_SIZE, "the file name is empty");
        return 0;
    }
    args->listen_from = value;
    return 1;
}

static int32_t headless_parse_notes(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    if (value[0] == 0) {
        std::snprintf(why, HEADLESS_WHY_SIZE, "the file name is empty");
        return 0;
    }
    args->notes = value;
    return 1;
}

static int32_t headless_parse_save(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    if (value[0] == 0 || args->save_count == DIALOG_SCRIPT_SAVES) {
        std::snprintf(why, HEADLESS_WHY_SIZE, value[0] == 0 ? "the file name is empty" : "at most %d times",
                      DIALOG_SCRIPT_SAVES);
        return 0;
    }
    args->saves[args->save_count++] = value;
    return 1;
}

// One option: "-x" takes its value as the next argument or joined ("-x5");
// "--word" as the next argument or after '=' ("--word=5").
struct HeadlessOption {
    const char* name;
    HeadlessParse parse;
};

static int32_t headless_parse_layers(const char* value, HeadlessArgs* args, char why[HEADLESS_WHY_SIZE]) {
    if (!studio_layers_parse(value, &args->layers)) {
        std::snprintf(why, HEADLESS_WHY_SIZE, "not a list of spectrogram, waveform, cents, all, none");
        return 0;
    }
    return 1;
}

static const HeadlessOption HEADLESS_OPTIONS[] = {
    {"-s", headless_parse_size},
    {"-n", headless_parse_frames},
    {"-m", headless_parse_ms},
    {"-p", headless_parse_permille},
    {"-C", headless_parse_dir},
    {"--settings", headless_parse_settings},
    {"--analysis", headless_parse_analysis},
    {"--axis", headless_parse_axis},
    {"--labels", headless_parse_labels},
    {"--ui", headless_parse_ui},
    {"--tuning", headless_parse_tuning},
    {"--in_tune", headless_parse_in_tune},
    {"--events", headless_parse_events_path},
    {"--track", headless_parse_track},
    {"--listen-from", headless_parse_listen_from},
    {"--save", headless_parse_save},
    {"--layers", headless_parse_layers},
    {"--notes", headless_parse_notes},
};

static int headless_refuse(const char* option, const char* why) {
    std::fprintf(stderr, "velmora-headless: %s: %s\n", option, why);
    return 2;
}

// Fills `args` from the command line; 0 when it is taken, else the exit
// status after the one line that says why.
static int headless_parse_args(int argc, char** argv, HeadlessArgs* args) {
    bool options = true;
    for (int a = 1; a < argc; ++a) {
        const char* arg = argv[a];
        if (options && std::strcmp(arg, "--") == 0) {
            options = false;
            continue;
        }
        if (options && (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0)) {
            args->help = true;
            return 0;
        }
        if (options && std::strcmp(arg, "--status") == 0) {
            args->status = true;
            continue;
        }
        if (!options || arg[0] != '-' || arg[1] == 0) {
            if (args->file_count == 2) return headless_refuse(arg, "one argument too many");
            args->files[args->file_count++] = arg;
            continue;
        }
        const HeadlessOption* found = nullptr;
        const char* value = nullptr;
        for (const HeadlessOption& option : HEADLESS_OPTIONS) {
            size_t n = std::strlen(option.name);
            if (std::strncmp(arg, option.name, n) != 0) continue;
            bool word = option.name[1] == '-';
            if (arg[n] == 0) {
                found = &option;
            } else if (!word) {
                found = &option;
                value = arg + n;
            } else if (arg[n] == '=') {
                found = &option;
                value = arg + n + 1;
            }
            if (found != nullptr) break;
        }
        if (found == nullptr) return headless_refuse(arg, "unknown option");
        if (value == nullptr) {
            if (a + 1 == argc) return headless_refuse(found->name, "needs a value");
            value = argv[++a];
        }
        char why[HEADLESS_WHY_SIZE];
        if (!found->parse(value, args, why)) return headless_refuse(found->name, why);
    }
    if (args->file_count != (args->listen_from != nullptr ? 1 : 2)) {
        headless_usage(stderr);
        return 2;
    }
    return 0;
}

// The studio's notes as velmora-pitch --notes's CSV (the head alone when
// there are none).
static bool headless_write_notes(const char* path, AppState* app) {
    const StudioNotes* notes = studio_app_of(app)->notes;
    std::string text = notes != nullptr ? studio_notes_csv(notes->notes.data(), notes->notes.size()) : "";
    std::FILE* f = std::fopen(path, "wb");
    bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return f != nullptr && std::fclose(f) == 0 && ok;
}

// The stored estimates in velmora-pitch's CSV: the same header, a frame's
// first sample in seconds to six places, the estimate to nine digits (every
// float exactly).
static bool headless_write_track(const char* path, const AppState* app) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    // The studio keeps a track as long as the sound; the classic viewer its
    // fixed array.
    int32_t stored = 0;
    const float* pitch = app->hooks->track(app, &stored);
    bool ok = std::fputs("time_s,frequency_hz\n", f) >= 0;
    for (int32_t i = 0; i < stored && ok; ++i)
        ok =
            std::fprintf(f, "%.6f,%.9g\n", static_cast<double>(static_cast<int64_t>(i) * PITCH_HOP) / SOUND_SAMPLE_RATE,
                         static_cast<double>(pitch[i])) > 0;
    return std::fclose(f) == 0 && ok;
}

// --listen-from: the take begun as the viewer's --listen begins it, the file
// fed frame by frame, the script played (its frames feed on), and the
// picture of the last frame; a take still going on is ended at the close,
// so that its file is whole.
static int headless_listen_run(AppState* app, HeadlessFeed* feed, const HeadlessArgs* args,
                               const std::vector<HeadlessStep>& steps, const char* out) {
    uint32_t elapsed = static_cast<uint32_t>(args->ms);
    if (!app->host.listen(1, app->host.user)) return 1;
    if (args->frames >= 0) {
        for (int32_t k = 0; k < args->frames; ++k) headless_feed_frame(feed, elapsed);
    } else {
        int64_t total = static_cast<int64_t>(feed->sound.size());
        uint32_t k = 0;
        while (feed->fed < total && k++ < HEADLESS_FRAME_LIMIT) headless_feed_frame(feed, elapsed);
    }
    HeadlessInput input = {};
    for (const HeadlessStep& step : steps) {
        if (step.kind == HEADLESS_STEP_FRAMES) {
            for (int32_t k = 0; k < step.frames; ++k) headless_feed_frame(feed, elapsed);
            continue;
        }
        UiEvent events[HEADLESS_STEP_EVENTS];
        int32_t n = headless_step_events(&step, &input, events);
        for (int32_t k = 0; k < n; ++k) app_on_event(app, &events[k]);
    }
    // The screen shows the script's last event (a frame draws it).
    if (!steps.empty()) headless_feed_frame(feed, elapsed);
    char why[HEADLESS_WHY_SIZE];
    int status = 0;
    if (!headless_write(out, &app->runtime.screen, why)) {
        std::fprintf(stderr, "velmora-headless: %s: %s\n", out, why);
        status = 1;
    }
    if (status == 0 && args->track != nullptr && !headless_write_track(args->track, app)) {
        std::fprintf(stderr, "velmora-headless: %s: cannot write\n", args->track);
        status = 1;
    }
    if (status == 0 && args->notes != nullptr && !headless_write_notes(args->notes, app)) {
        std::fprintf(stderr, "velmora-headless: %s: cannot write\n", args->notes);
        status = 1;
    }
    char line[APP_STATUS_SIZE] = "";
    if (args->status) app->hooks->status(app, line);
    headless_feed_end(feed);
    if (status == 0 && args->status) status = headless_say(line);
    return status;
}

int main(int argc, char** argv) {
    HeadlessArgs args;
    if (int status = headless_parse_args(argc, argv, &args)) return status;
    if (args.help) {
        headless_usage(stdout);
        std::fputs(HEADLESS_HELP, stdout);
        return 0;
    }
    const char* wav = args.files[0];
    const char* out = args.files[args.listen_from != nullptr ? 0 : 1];

    // The script is read first: a mistake in it costs no analysis.
    std::vector<HeadlessStep> steps;
    if (args.events != nullptr) {
        // Opened as given, like FILE.wav: the viewer's own reader would take
        // a leading separator away.
        std::error_code missing;
        bool regular = std::filesystem::is_regular_file(args.events, missing);
        WavReason reason =
            regular ? WAV_OK : (std::filesystem::exists(args.events, missing) ? WAV_NOT_REGULAR : WAV_NOT_FOUND);
        FILE* stream = regular ? std::fopen(args.events, "rb") : nullptr;
        // A file that is there and will not open is one the user may not read.
        if (regular && stream == nullptr) reason = WAV_UNREADABLE;
        FileData file = stream != nullptr ? file_read(stream) : FileData{};
        if (stream != nullptr) std::fclose(stream);
        if (file.data == nullptr) {
            char why[WAV_REASON_SIZE];
            wav_describe(WavCheck{reason != WAV_OK ? reason : WAV_NOT_FOUND, 0}, why);
            std::fprintf(stderr, "velmora-headless: %s: %s\n", args.events, why);
            return 1;
        }
        std::string text(reinterpret_cast<const char*>(file.data), static_cast<size_t>(file.size));
        free(file.data);
        char why[HEADLESS_EVENTS_WHY_SIZE];
        if (text.find('\0') != std::string::npos || !headless_parse_events(text.c_str(), &steps, why))
            return headless_refuse("--events",
                                   text.find('\0') != std::string::npos ? "the script holds a NUL byte" : why);
    }

    // The settings file, like FILE.wav, is named relative to the start.
    AppOptions options = {};
    if (args.settings != nullptr) {
        settings_load_file(
            args.settings, &options, [](const char* m, void*) { std::fprintf(stderr, "velmora-headless: %s\n", m); },
            nullptr);
    }
    for (int32_t k = 0; k < args.word_count; ++k) {
        char message[SETTINGS_MESSAGE_SIZE];
        settings_apply(&options, args.word_keys[k], args.word_values[k], message);
    }
    // Only the studio has a live view, as in the viewer.
    if (args.listen_from != nullptr) {
        options.ui = APP_UI_STUDIO;
        options.chosen |= APP_CHOSE_UI;
    }
    if (args.status && app_interface_for(options.ui)->status == nullptr)
        return headless_refuse("--status", "the classic interface has no status line (--ui studio has)");
    if (args.notes != nullptr && options.ui != APP_UI_STUDIO)
        return headless_refuse("--notes", "the classic interface has no notes (--ui studio has)");
    if (args.layers >= 0 && options.ui != APP_UI_STUDIO)
        return headless_refuse("--layers", "the classic interface has no layers (--ui studio has)");

    // The fed file, like FILE.wav, is named relative to the start.
    DialogScript dialog = {};
    // The seams of the viewer's host, the sound input among them (so the
    // studio shows its Listen button as the viewers do): a file with
    // --listen-from, else none.
    HeadlessFeed* feed = new HeadlessFeed();
    feed->app = &app_global;
    feed->dialog = &dialog;
    if (args.listen_from != nullptr) {
        feed->input = 1;
        char why[HEADLESS_WHY_SIZE];
        if (!headless_feed_load(feed, args.listen_from, why, sizeof why)) {
            std::fprintf(stderr, "velmora-headless: %s: %s\n", args.listen_from, why);
            return 1;
        }
    }
    // The takes go where the viewer's go.
    TakeReason no_folder = TAKE_OK;
    if (!take_folder_xdg(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), feed->folder, &no_folder) &&
        args.listen_from != nullptr) {
        std::fprintf(stderr, "velmora-headless: --listen-from: %s\n", take_reason_text(no_folder));
        return 1;
    }

    // The logo is read relative to DIR at start-up, and then the working
    // directory is the starting one again: FILE.wav and OUT are used as
    // given, relative to where the program was started.
    std::error_code error;
    std::filesystem::path start;
    if (args.dir != nullptr) {
        start = std::filesystem::current_path(error);
        if (!error) std::filesystem::current_path(args.dir, error);
        if (error) {
            std::fprintf(stderr, "velmora-headless: %s: %s\n", args.dir, error.message().c_str());
            return 1;
        }
    }

    AppState* app = &app_global;
    AppHost host = dialog_script_host(&dialog);
    host = headless_feed_host(feed);
    int32_t started = app_init(app, &options, &host, args.screen_width, args.screen_height);
    if (!started) {
        if (app->logo.pixels == nullptr) {
            WavCheck logo = {file_check_path(APP_LOGO_PATH), 0};
            char why[WAV_REASON_SIZE] = "not a PNG image the viewer decodes";
            if (logo.reason != WAV_OK) wav_describe(logo, why);
            std::string folder = std::filesystem::current_path(error).string();
            std::fprintf(stderr, "velmora-headless: %s: %s (looked in %s)\n", APP_LOGO_PATH, why,
                         error ? "." : folder.c_str());
        } else {
            std::fprintf(stderr, "velmora-headless: -s: a screen of %dx%d leaves no room for the viewer\n",
                         args.screen_width, args.screen_height);
        }
        return 1;
    }
    if (args.dir != nullptr) {
        std::filesystem::current_path(start, error);
        if (error) {
            std::fprintf(stderr, "velmora-headless: %s: %s\n", start.string().c_str(), error.message().c_str());
            return 1;
        }
    }
    uint32_t elapsed = static_cast<uint32_t>(args.ms);
    if (app->hooks->window_sized) {
        // The studio draws at the window's own size; here the window is the
        // screen given.
        UiEvent resize = {};
        resize.type = UI_EVENT_WINDOW_RESIZE;
        resize.size.width = static_cast<float>(args.screen_width);
        resize.size.height = static_cast<float>(args.screen_height);
        app_on_event(app, &resize);
    }
    if (args.layers >= 0) studio_app_set_layers(app, args.layers);
    app_tick(app, elapsed);
    if (app->live != nullptr) std::snprintf(app->live->folder, sizeof app->live->folder, "%s", feed->folder);
    if (args.listen_from != nullptr) return headless_listen_run(app, feed, &args, steps, out);

    dialog_script_reset(&dialog);
    if (!dialog_script_push(&dialog, wav)) {
        // Longer than the dialog can answer; the reader would refuse it so.
        char why[WAV_REASON_SIZE];
        wav_describe(WavCheck{WAV_PATH_TOO_LONG, 0}, why);
        std::fprintf(stderr, "velmora-headless: %s: %s\n", wav, why);
        return 1;
    }
    headless_click_centre(app, app->open_button);
    // A refused file: the screen with its reason, as the viewer shows it,
    // and the reason on standard error.
    auto refuse = [&]() {
        for (uint32_t s = 0; s < HEADLESS_SETTLE_FRAMES; ++s) app_tick(app, elapsed);
        char why[WAV_REASON_SIZE];
        wav_describe(app->open_check, why);
        std::fprintf(stderr, "velmora-headless: %s: %s\n", wav, app->reason[0] ? app->reason : why);
        // A courtesy: the exit status and the line above already say the
        // file was refused, so the picture's own fate is not told.
        char write_why[HEADLESS_WHY_SIZE];
        headless_write(out, &app->runtime.screen, write_why);
        return 1;
    };
    // The studio converts a file of another form on the frames that follow.
    if (app->sound.size == 0 && app->state != APP_PROCESSING) return refuse();
    // A refusal's reason stays up until dismissed: no frame waits for it.
    auto busy = [app]() { return app->state == APP_PROCESSING || (app->msgbox->visible && !app->reason_up); };
    if (args.frames >= 0) {
        for (int32_t k = 0; k < args.frames; ++k) app_tick(app, elapsed);
    } else {
        uint32_t k = 0;
        while (busy() && k < HEADLESS_FRAME_LIMIT) {
            app_tick(app, elapsed);
            ++k;
        }
        if (app->reason[0] != 0) return refuse();
        if (busy()) {
            std::fprintf(stderr, "velmora-headless: %s: the analysis did not end within %u frames of %d ms\n", wav,
                         HEADLESS_FRAME_LIMIT, args.ms);
            return 1;
        }
        if (args.permille >= 0) headless_drag_to(app, args.permille, elapsed);
        for (uint32_t s = 0; s < HEADLESS_SETTLE_FRAMES; ++s) app_tick(app, elapsed);
    }
    for (int32_t k = 0; k < args.save_count; ++k)
        if (!dialog_script_push_save(&dialog, args.saves[k])) {
            char why[WAV_REASON_SIZE];
            wav_describe(WavCheck{WAV_PATH_TOO_LONG, 0}, why);
            std::fprintf(stderr, "velmora-headless: %s: %s\n", args.saves[k], why);
            return 1;
        }
    if (!steps.empty()) {
        HeadlessInput input = {};
        for (const HeadlessStep& step : steps) {
            if (step.kind == HEADLESS_STEP_FRAMES) {
                for (int32_t k = 0; k < step.frames; ++k) app_tick(app, elapsed);
                continue;
            }
            UiEvent events[HEADLESS_STEP_EVENTS];
            int32_t n = headless_step_events(&step, &input, events);
            for (int32_t k = 0; k < n; ++k) app_on_event(app, &events[k]);
        }
        // The screen shows the script's last event, its animations at rest
        // (a button the cursor left), as a window does a moment later.
        for (uint32_t s = 0; s < HEADLESS_SETTLE_FRAMES; ++s) app_tick(app, elapsed);
    }
    // The spectrogram's columns come from threads: the picture is of all
    // of them, drawn by frames of no time (nothing else moves).
    for (int32_t k = 0; options.ui == APP_UI_STUDIO && !studio_app_layers_settled(app) && k < 64; ++k) {
        studio_app_layers_wait(app);
        app_tick(app, 0);
    }
    // A save the script asked for and that failed shows its reason on
    // screen; a --save the script never asked for is a mistake in it.
    if (args.save_count > 0 && app->reason_up) {
        std::fprintf(stderr, "velmora-headless: %s\n", app->reason);
        return 1;
    }
    if (dialog.save_count > 0) {
        std::fprintf(stderr, "velmora-headless: --save: %d of the answers were not asked for\n", dialog.save_count);
        return 1;
    }
    char why[HEADLESS_WHY_SIZE];
    if (!headless_write(out, &app->runtime.screen, why)) {
        std::fprintf(stderr, "velmora-headless: %s: %s\n", out, why);
        return 1;
    }
    if (args.track != nullptr && !headless_write_track(args.track, app)) {
        std::fprintf(stderr, "velmora-headless: %s: cannot write\n", args.track);
        return 1;
    }
    if (args.notes != nullptr && !headless_write_notes(args.notes, app)) {
        std::fprintf(stderr, "velmora-headless: %s: cannot write\n", args.notes);
        return 1;
    }
    if (args.status) {
        char line[APP_STATUS_SIZE] = "";
        app->hooks->status(app, line);
        return headless_say(line);
    }
    char line[HEADLESS_LINE_SIZE];
    std::snprintf(line, sizeof line, "%d estimates, screen %dx%d, written to %s", app->pitch_count,
                  app->runtime.screen.width, app->runtime.screen.height, out);
    return headless_say(line);
}
