/*
 * Turns the studio's track, screen and status line into something outside the program. Both saves
 * take the same route: the host's dialog gives a name, all the bytes are built in memory, and one
 * writer puts them on disk through a temporary file. A failure ends as a reason in the message
 * box, a success as a call back to the host. The track's format is settled only once the dialog
 * has returned, from the name it gave. Copying skips files and hands the status text to the host.
 */
#include "app/studio/studio_export.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "app/studio/studio_app.h"
#include "image/png_encode.h"

// What a format's extension is matched against, case ignored.
static bool studio_export_ends_with(const char* path, const char* extension) {
    size_t n = std::strlen(path), m = std::strlen(extension);
    // Without this the unsigned n - m below would wrap to a huge index for a path shorter than the
    // extension.
    if (n < m) return false;
    for (size_t i = 0; i < m; ++i) {
        char a = path[n - m + i], b = extension[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

TrackFormatId studio_export_format_of(const char* path) {
    // The formats a person reads back elsewhere; aubio's lines are for
    // velmora-pitch's users, whose scripts ask for them by name.
    const TrackFormatId offered[] = {TRACK_FORMAT_PITCHTIER, TRACK_FORMAT_JAMS};
    for (TrackFormatId id : offered)
        if (studio_export_ends_with(path, track_format(id)->extension)) return id;
    return TRACK_FORMAT_CSV;
}

void studio_export_suggest(const char* sound_path, const char* extension, char out[APP_PATH_SIZE]) {
    const char* name = sound_path != nullptr && sound_path[0] != 0 ? sound_path : "velmora";
    for (const char* p = name; *p != 0; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    // The dot is looked for in the bare name only, so a dot in a folder is no extension:
    // "my.takes/one" gives "one.csv". A name that begins with its only dot is kept whole, ".wav"
    // giving ".wav.csv".
    const char* dot = std::strrchr(name, '.');
    size_t stem = dot != nullptr && dot != name ? static_cast<size_t>(dot - name) : std::strlen(name);
    // An overlong name loses its own tail, so that the extension and the terminator fit. The
    // extension itself must be shorter than the buffer, or this unsigned subtraction wraps.
    size_t room = static_cast<size_t>(APP_PATH_SIZE) - 1 - std::strlen(extension);
    if (stem > room) stem = room;
    std::snprintf(out, APP_PATH_SIZE, "%.*s%s", static_cast<int>(stem), name, extension);
}

std::string studio_export_track_text(const float* hz, const float* confidence, int32_t frames, int32_t size,
                                     int32_t stereo, int32_t first, int32_t end, TrackFormatId format,
                                     const std::string& name) {
    size_t n = frames > 0 ? static_cast<size_t>(frames) : 0;
    std::vector<int64_t> starts(n);
    // Every frame gets its time, not just those asked for, because the whole track is passed on
    // and cut to the range by format_track_frames.
    for (size_t i = 0; i < n; ++i) starts[i] = studio_frame_start(size, stereo, static_cast<int32_t>(i));
    TrackFrames all = {0, n, stereo ? 4 : 2, starts.data(), hz, nullptr, confidence};
    TrackFormatOptions options = {};
    options.format = format;
    // Negative bounds become 0 before the cast, where -1 would turn into an enormous index.
    size_t from = first > 0 ? static_cast<size_t>(first) : 0;
    size_t to = end > 0 ? static_cast<size_t>(end) : 0;
    return format_track_frames(all, size, from, to, options, name);
}

int32_t studio_export_write(const char* path, const void* data, size_t size, char why[APP_REASON_SIZE]) {
    std::random_device random;
    char part[APP_PATH_SIZE + 32];
    std::snprintf(part, sizeof part, "%s.part-%08x", path, static_cast<unsigned>(random()));
    // Cleared so that an older error is not reported as this one's; EIO stands in where the
    // library sets none.
    errno = 0;
    FILE* f = std::fopen(part, "wb");
    if (f == nullptr) {
        std::snprintf(why, APP_REASON_SIZE, "Cannot save: %s", std::strerror(errno ? errno : EIO));
        return 0;
    }
    size_t written = size > 0 ? std::fwrite(data, 1, size, f) : 0;
    // Buffered bytes may meet a full disk only here, so the flush is checked as well as the count
    // written.
    int flushed = std::fflush(f);
    // Read before fclose, which may set errno anew.
    int error = errno ? errno : EIO;
    if (std::fclose(f) != 0 && flushed == 0) {
        flushed = -1;
        error = errno ? errno : EIO;
    }
    if (written != size || flushed != 0) {
        std::remove(part);
        std::snprintf(why, APP_REASON_SIZE, "Cannot save: %s", std::strerror(error));
        return 0;
    }
    // Windows renames onto no existing file: the old one goes first there.
    if (std::rename(part, path) != 0 && (std::remove(path) != 0 || std::rename(part, path) != 0)) {
        error = errno ? errno : EIO;
        std::remove(part);
        std::snprintf(why, APP_REASON_SIZE, "Cannot save: %s", std::strerror(error));
        return 0;
    }
    return 1;
}

// The save dialog with `suggested`; 1 with the path chosen.
static int32_t studio_export_ask(AppState* app, const char* extension, int32_t kind, char path[APP_PATH_SIZE]) {
    // Emptied first, so that a dialog that reports success but writes no name still counts as
    // cancelled.
    path[0] = 0;
    if (app->host.save_file_dialog == nullptr) return 0;
    char suggested[APP_PATH_SIZE];
    studio_export_suggest(app->sound.size > 0 ? app->path : nullptr, extension, suggested);
    return app->host.save_file_dialog(path, suggested, kind, app->host.user) && path[0] != 0;
}

static void studio_export_finish(AppState* app, const char* path, const void* data, size_t size) {
    char why[APP_REASON_SIZE];
    if (!studio_export_write(path, data, size, why)) {
        app_show_reason(app, why);
        return;
    }
    if (app->host.file_saved != nullptr) app->host.file_saved(path, app->host.user);
}

void studio_export_save_track(AppState* app) {
    StudioApp* sa = studio_app_of(app);
    if (app->sound.size == 0 || sa->frames == 0) return;
    char path[APP_PATH_SIZE];
    if (!studio_export_ask(app, track_format(TRACK_FORMAT_CSV)->extension, APP_SAVE_TRACK, path)) return;
    const StudioSelection& selection = sa->studio.selection;
    int32_t first = selection.active ? selection.first : 0;
    // The end is exclusive: a selection of 100 to 250 writes 150 frames.
    int32_t end = selection.active ? selection.end : sa->frames;
    std::string text = studio_export_track_text(sa->track.hz, sa->has_confidence ? sa->track.confidence : nullptr,
                                                sa->frames, app->sound.size, app->sound.stereo, first, end,
                                                studio_export_format_of(path), app->path);
    studio_export_finish(app, path, text.data(), text.size());
}

void studio_export_save_picture(AppState* app, int32_t scale) {
    char path[APP_PATH_SIZE];
    if (!studio_export_ask(app, ".png", APP_SAVE_PICTURE, path)) return;
    std::vector<uint8_t> png = png_encode(&app->runtime.screen, scale);
    // An empty result is the encoder's failure, so it is caught before a file is made.
    if (png.empty()) {
        app_show_reason(app, "Cannot save: the picture is too large for a PNG file");
        return;
    }
    studio_export_finish(app, path, png.data(), png.size());
}

void studio_export_copy(AppState* app) {
    if (app->host.set_clipboard == nullptr) return;
    char line[STUDIO_TEXT_SIZE];
    studio_app_status(app, line);
    app->host.set_clipboard(line, app->host.user);
}
