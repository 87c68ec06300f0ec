#include "host/sdl/file_dialog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"

extern char** environ;

static constexpr uint32_t ANSWER_LIMIT = 4096;  // more than any answer that fits is read and refused

// The dialog programs in the order they are tried, each without and with
// the filter for sound files (the first filter is the one shown): the
// types the converter reads (convert/convert.h), which the studio opens,
// in the case their writers use; every file stays choosable.
#define DIALOG_SOUND_NAME "Sound files (wav flac ogg opus mp3 aiff w64 caf)"
#define DIALOG_SOUND_PATTERNS                                                                                      \
    "*.wav *.WAV *.Wav *.flac *.FLAC *.ogg *.OGG *.oga *.opus *.OPUS *.mp3 *.MP3 *.aiff *.AIFF *.aif *.AIF *.w64 " \
    "*.W64 *.caf *.CAF"
struct DialogProgram {
    const char* argv[8];
    const char* filtered[8];
};
static const DialogProgram DIALOG_PROGRAMS[] = {
    {{"zenity", "--file-selection", "--title=Open Wav", nullptr},
     {"zenity", "--file-selection", "--title=Open Wav", "--file-filter=" DIALOG_SOUND_NAME " | " DIALOG_SOUND_PATTERNS,
      "--file-filter=All files | *", nullptr}},
    {{"kdialog", "--title", "Open Wav", "--getopenfilename", nullptr},
     {"kdialog", "--title", "Open Wav", "--getopenfilename", ".",
      DIALOG_SOUND_PATTERNS "|" DIALOG_SOUND_NAME "\n*|All files", nullptr}},
};

static std::atomic<pid_t> dialog_pid{0};  // the dialog showing now, or 0

// Starts argv with its standard output on `out` and its input on /dev/null.
// Returns the child's pid, or 0 with errno set (ENOENT: not installed).
static pid_t spawn(const char* const argv[], int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        return 0;
    }
    return pid;
}

// Reads the child's whole answer (up to ANSWER_LIMIT bytes kept) and waits
// for it. Returns the answer's length, or -1 when the child did not exit 0.
static int32_t collect(pid_t pid, int in, char* answer) {
    int32_t length = 0;
    int32_t total = 0;
    char chunk[512];
    for (;;) {
        ssize_t got = read(in, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t i = 0; i < got && length < static_cast<int32_t>(ANSWER_LIMIT); i++) answer[length++] = chunk[i];
        total += static_cast<int32_t>(got);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return total > length ? static_cast<int32_t>(ANSWER_LIMIT) + 1 : length;
}

// Runs one dialog program. Returns 1 with its answer in `path`, 0 when the
// user cancelled or the answer is unusable, -1 when it is not installed.
static int32_t file_dialog_run(const char* const argv[], char path[PLATFORM_PATH_SIZE]) {
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) return 0;
    pid_t pid = spawn(argv, pipe_ends[1]);
    int spawn_error = errno;
    close(pipe_ends[1]);
    if (pid == 0) {
        close(pipe_ends[0]);
        return spawn_error == ENOENT ? -1 : 0;
    }
    dialog_pid.store(pid);
    char answer[ANSWER_LIMIT];
    int32_t length = collect(pid, pipe_ends[0], answer);
    dialog_pid.store(0);
    close(pipe_ends[0]);
    if (length > 0 && answer[length - 1] == '\n') length--;  // the one line ends in a newline
    if (length <= 0 || length >= static_cast<int32_t>(PLATFORM_PATH_SIZE)) return 0;
    std::memcpy(path, answer, static_cast<size_t>(length));
    path[length] = 0;
    return 1;
}

static void file_dialog_missing() {
    std::fprintf(stderr, "velmora: no file dialog program found; install zenity (apt-get install zenity)\n");
}

int32_t file_dialog_open(char path[PLATFORM_PATH_SIZE], int32_t sound_filter) {
    path[0] = 0;
    for (const DialogProgram& program : DIALOG_PROGRAMS) {
        int32_t answered = file_dialog_run(sound_filter ? program.filtered : program.argv, path);
        if (answered >= 0) return answered;  // else not installed: try the next
    }
    file_dialog_missing();
    return 0;
}

int32_t file_dialog_save(char path[PLATFORM_PATH_SIZE], const char* suggested, int32_t kind) {
    path[0] = 0;
    bool picture = kind == APP_SAVE_PICTURE;
    const char* title = picture ? "Save Picture" : "Save Track";
    // The name in the home folder: the program's working folder is its own.
    const char* home = std::getenv("HOME");
    char start[PLATFORM_PATH_SIZE];
    std::snprintf(start, sizeof start, "%s/%s", home != nullptr && home[0] != 0 ? home : ".", suggested);
    char filename[PLATFORM_PATH_SIZE + 16];
    std::snprintf(filename, sizeof filename, "--filename=%s", start);
    char zenity_title[64];
    std::snprintf(zenity_title, sizeof zenity_title, "--title=%s", title);
    const char* zenity_filter = picture ? "--file-filter=PNG pictures | *.png *.PNG"
                                        : "--file-filter=Pitch tracks (csv PitchTier jams) | *.csv *.CSV "
                                          "*.PitchTier *.pitchtier *.jams *.JAMS";
    const char* kdialog_filter =
        picture ? "*.png *.PNG|PNG pictures\n*|All files"
                : "*.csv *.CSV *.PitchTier *.pitchtier *.jams *.JAMS|Pitch tracks (csv PitchTier jams)\n*|All files";
    const char* zenity[] = {"zenity",     "--file-selection", "--save",      "--confirm-overwrite",
                            zenity_title, filename,           zenity_filter, "--file-filter=All files | *",
                            nullptr};
    const char* kdialog[] = {"kdialog", "--title", title, "--getsavefilename", start, kdialog_filter, nullptr};
    int32_t answered = file_dialog_run(zenity, path);
    if (answered < 0) answered = file_dialog_run(kdialog, path);
    if (answered >= 0) return answered;
    file_dialog_missing();
    return 0;
}

void file_dialog_kill() {
    pid_t pid = dialog_pid.load();
    if (pid > 0) kill(pid, SIGTERM);
}
