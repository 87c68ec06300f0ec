#include "host/start.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/settings.h"
#include "host/platform.h"
#include "host/settings_path.h"

// The settings file's report: each line on stderr as it comes, and all of
// them gathered for one note.
struct StartNote {
    char text[HOST_NOTE_SIZE];
    size_t length;
    int32_t lines;
    int32_t untold;  // lines that did not fit the note
};

static void note_line(const char* message, void* user) {
    StartNote* note = static_cast<StartNote*>(user);
    std::fprintf(stderr, "velmora: %s\n", message);
    note->lines += 1;
    size_t room = sizeof note->text - note->length;
    int n = std::snprintf(note->text + note->length, room, "%s\n", message);
    if (n < 0 || static_cast<size_t>(n) >= room) {
        note->text[note->length] = 0;  // a line is told whole or not at all
        note->untold += 1;
        return;
    }
    note->length += static_cast<size_t>(n);
}

void host_usage(char out[HOST_USAGE_SIZE]) {
    char words[SETTINGS_USAGE_SIZE];
    settings_usage(words, sizeof words);
    std::snprintf(
        out, HOST_USAGE_SIZE,
        "usage: velmora %.*s [--listen [--input NAME] [--live-track FILE.csv] [--latency]] [--list-inputs] [FILE.wav]",
        static_cast<int>(HOST_USAGE_SIZE - 112), words);
}

// The reason and the usage, where the user reads them.
static void refuse(const char* reason) {
    char usage[HOST_USAGE_SIZE];
    host_usage(usage);
    std::fprintf(stderr, "velmora: %s\n%s\n", reason, usage);
    char text[SETTINGS_MESSAGE_SIZE + HOST_USAGE_SIZE + 2];
    std::snprintf(text, sizeof text, "%s\n\n%s", reason, usage);
    host_platform.tell_user(host_platform.user, "Velmora: usage", text, 1);
}

// The input devices, one a line on stdout.
static int32_t list_inputs() {
    char name[PATH_CAPACITY];
    int32_t count = 0;
    while (host_platform.capture_name(host_platform.user, count, name, sizeof name)) {
        std::printf("%s\n", name);
        ++count;
    }
    if (count == 0) std::fprintf(stderr, "velmora: no sound input devices\n");
    return count > 0 ? 0 : 1;
}

// A listening word at argv[*a] ("--listen", "--input NAME" or "--input=NAME",
// "--live-track FILE" or "=FILE") into `ask`, moving *a past its value.
// Returns 1 for one, 0 for any other word, -1 for a word without a value
// that fits, `*option` then its name.
static int32_t listen_word(int argc, char** argv, int* a, HostListenAsk* ask, const char** option) {
    const char* arg = argv[*a];
    if (!std::strcmp(arg, "--listen")) {
        ask->listen = 1;
        return 1;
    }
    if (!std::strcmp(arg, "--latency")) {
        ask->latency = 1;
        return 1;
    }
    struct Valued {
        const char* name;
        char* into;
    } valued[] = {{"--input", ask->input}, {"--live-track", ask->live_track}};
    for (const Valued& v : valued) {
        size_t n = std::strlen(v.name);
        if (std::strncmp(arg, v.name, n) != 0) continue;
        const char* value = nullptr;
        if (arg[n] == '=') value = arg + n + 1;
        *option = v.name;
        if (arg[n] == 0) {
            if (*a + 1 >= argc) return -1;
            value = argv[++*a];
        }
        if (value == nullptr) continue;
        if (v.into == ask->live_track) {
            if (value[0] == 0 || host_platform.full_path(host_platform.user, value, v.into, PATH_CAPACITY) == 0)
                return -1;
        } else if (std::snprintf(v.into, PATH_CAPACITY, "%s", value) >= static_cast<int>(PATH_CAPACITY)) {
            return -1;
        }
        return 1;
    }
    return 0;
}

// The classic interface has no live view: a take is heard in the studio.
void host_listen_ui(const HostListenAsk* listen, AppOptions* options) {
    if (!listen->listen) return;
    options->ui = APP_UI_STUDIO;
    options->chosen |= APP_CHOSE_UI;
}

int32_t host_start_read(HostStart* start, const char* settings, int argc, char** argv, int32_t* status) {
    std::memset(start, 0, sizeof *start);
    *status = 0;
    if (argc == 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help"))) {
        char usage[HOST_USAGE_SIZE];
        host_usage(usage);
        std::printf("%s\n", usage);
        host_platform.tell_user(host_platform.user, "Velmora: usage", usage, 1);
        return 0;
    }
    if (settings != nullptr && settings[0] != 0) {
        StartNote note = {};
        settings_load_file(settings, &start->options, note_line, &note);
        if (note.lines > 0) {
            if (note.untold > 0) {
                size_t room = sizeof note.text - note.length;
                std::snprintf(note.text + note.length, room, "(and %d more)\n", note.untold);
            }
            char text[HOST_NOTE_SIZE + 160];
            std::snprintf(text, sizeof text, "%s\n%sThese keys keep their defaults.", settings, note.text);
            host_platform.tell_user(host_platform.user, "Velmora: settings", text, 0);
        }
    }
    // The listening words are the host's own; the rest are the viewer's.
    std::vector<char*> rest(argv, argv + 1);
    for (int a = 1; a < argc; ++a) {
        if (!std::strcmp(argv[a], "--list-inputs")) {
            *status = list_inputs();
            return 0;
        }
        const char* option = "";
        int32_t word = listen_word(argc, argv, &a, &start->listen, &option);
        if (word < 0) {
            // The option is named, never its value, which may be empty or
            // far too long to show.
            char reason[SETTINGS_MESSAGE_SIZE];
            std::snprintf(reason, sizeof reason, "%s: needs a value of 1 to %d bytes", option, PATH_CAPACITY - 1);
            refuse(reason);
            *status = HOST_USAGE_STATUS;
            return 0;
        }
        if (word == 0) rest.push_back(argv[a]);
    }
    AppOptions asked = start->options;
    const char* file = nullptr;
    char message[SETTINGS_MESSAGE_SIZE];
    if (!host_parse_options(static_cast<int>(rest.size()), rest.data(), &asked, &file, message, sizeof message)) {
        refuse(message);
        *status = HOST_USAGE_STATUS;
        return 0;
    }
    host_listen_ui(&start->listen, &asked);
    start->options = asked;
    // Start-up moves the working directory to the program's folder; a path
    // typed relative to the shell's must still find the file.
    if (file != nullptr && host_platform.full_path(host_platform.user, file, start->file, sizeof start->file) == 0) {
        start->file[0] = 0;
        char reason[SETTINGS_MESSAGE_SIZE];
        std::snprintf(reason, sizeof reason, "path too long: %.150s", file);
        refuse(reason);
        *status = HOST_USAGE_STATUS;
        return 0;
    }
    // The live track is written over as the take goes: never the file viewed.
    std::error_code error;
    if (start->file[0] != 0 && start->listen.live_track[0] != 0 &&
        (!std::strcmp(start->file, start->listen.live_track) ||
         std::filesystem::equivalent(start->file, start->listen.live_track, error))) {
        char reason[SETTINGS_MESSAGE_SIZE];
        std::snprintf(reason, sizeof reason, "--live-track: %.150s is the file to be viewed", start->file);
        refuse(reason);
        *status = HOST_USAGE_STATUS;
        return 0;
    }
    return 1;
}
