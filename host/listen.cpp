/*
 * Carries sound from an input device into a take and, if asked for, a CSV live track. Starting
 * opens the device on the ring, then the take, then the track; each pass drains the ring, which
 * decides frames and hands their lines to listen_final, and later puts those lines on file.
 * Passes, starts and stops work under the lock in the AppLive record, and functions ending in
 * _held expect it taken. A stop, or a pass that finds a failure, finishes the files under the lock
 * and closes the device after releasing it.
 */
#include "host/listen.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "analysis/track.h"
#include "host/platform.h"

// Static storage starts zeroed, and the code relies on it: live is null, so `own` is used, track
// is null and thread_started is 0. An instance made elsewhere needs the same zeroes, as `new
// HostListen()` gives.
HostListen host_listen;

// The reason on stderr and on screen, where a user without a console reads it.
static void listen_tell(const char* text) {
    std::fprintf(stderr, "velmora: %s\n", text);
    host_platform.tell_user(host_platform.user, "Velmora: listening", text, 0);
}

AppLive* host_listen_live(HostListen* listen) { return listen->live != nullptr ? listen->live : &listen->own; }

// The lines of velmora-pitch's CSV, each frame's time from its first sample
// (one channel of 16 bits). They wait in memory until the take's header is
// next brought up to date.
static void listen_final(void* user, int64_t first, int32_t count, const float* hz, const float*) {
    HostListen* listen = static_cast<HostListen*>(user);
    // Without a file the frames are let go here; otherwise the lines would pile up for the whole
    // take.
    if (listen->track == nullptr) return;
    const AppLive* live = host_listen_live(listen);
    for (int32_t i = 0; i < count; ++i) {
        char line[TRACK_CSV_FIELDS_SIZE];
        size_t n = track_csv_fields(app_live_start_of(live, first + i), 2, 0, hz[i], line);
        listen->track_lines.insert(listen->track_lines.end(), line, line + n);
        listen->track_lines.push_back('\n');
    }
}

// A live track that cannot be written stops (its file closed by the
// caller), told with the system's reason.
static void listen_track_failed(HostListen* listen, int error) {
    // The caller has closed the stream, so the pointer is cleared before anything else can write
    // to it. With it null, listen_final and listen_track_out do nothing for the rest of the take.
    listen->track = nullptr;
    listen->track_lines.clear();
    listen->failed = 1;
    char text[HOST_LISTEN_WHY_SIZE + PATH_CAPACITY + 64];
    std::snprintf(text, sizeof text, "the live track %s cannot be written (%s): it stops here; the take goes on",
                  listen->ask.live_track, std::strerror(error));
    listen_tell(text);
}

// The waiting lines on file in one write of an unbuffered stream: a kill
// leaves whole lines only.
static void listen_track_out(HostListen* listen) {
    // Noted before the early return, so that a take with no track or no new lines also counts as
    // caught up and the next pass does not come back here until the header is updated again.
    listen->track_flushes = host_listen_live(listen)->take.flushes;
    if (listen->track == nullptr || listen->track_lines.empty()) return;
    errno = 0;
    size_t size = listen->track_lines.size();
    if (std::fwrite(listen->track_lines.data(), 1, size, listen->track) != size || std::fflush(listen->track) != 0) {
        // Read before fclose and resize_file, which may change errno. A short write need not set
        // it, hence the zero above and EIO as the fallback.
        int error = errno ? errno : EIO;
        std::fclose(listen->track);
        // What part of the lines found room is taken back: the file ends
        // with a whole line.
        std::error_code ignored;
        // track_bytes counts only batches written in full. With 4000 bytes on file and 200 of a
        // 500-byte batch written, the file is cut back to 4000. The cut may itself fail, as on a
        // device file, and the track stops all the same.
        std::filesystem::resize_file(listen->ask.live_track, static_cast<uintmax_t>(listen->track_bytes), ignored);
        listen_track_failed(listen, error);
        return;
    }
    listen->track_bytes += static_cast<int64_t>(size);
    listen->track_lines.clear();
}

// The live track's file, refused when it is the take itself.
static void listen_track_open(HostListen* listen, const char* path) {
    const char* take = host_listen_live(listen)->path;
    listen->track = nullptr;
    listen->track_lines.clear();
    listen->track_bytes = 0;
    if (path[0] == 0) return;
    std::error_code error;
    // This must come before fopen, whose "wb" would empty the take. The strcmp catches the same
    // spelling and equivalent catches another path to the same file, such as a link. For a track
    // file that does not exist yet, equivalent reports an error and returns false, so a new path
    // goes through.
    if (!std::strcmp(path, take) || std::filesystem::equivalent(path, take, error)) {
        listen->failed = 1;
        char text[2 * PATH_CAPACITY + 64];
        std::snprintf(text, sizeof text, "the live track %s is the take itself: the live track is not kept", path);
        listen_tell(text);
        return;
    }
    errno = 0;
    listen->track = std::fopen(path, "wb");  // the bytes velmora-pitch writes, on every system
    if (listen->track == nullptr) {
        listen->failed = 1;
        char text[HOST_LISTEN_WHY_SIZE + PATH_CAPACITY + 64];
        std::snprintf(text, sizeof text, "the live track %s cannot be written (%s): the live track is not kept", path,
                      std::strerror(errno ? errno : EIO));
        listen_tell(text);
        return;
    }
    // setvbuf has to come before any other operation on the stream. Unbuffered, a full disk shows
    // at the write and not first at fclose.
    std::setvbuf(listen->track, nullptr, _IONBF, 0);
    listen->track_lines.assign(TRACK_CSV_HEAD, TRACK_CSV_HEAD + sizeof TRACK_CSV_HEAD - 1);
    listen->track_lines.push_back('\n');
    // The heading goes out at once, so a file that opens but takes no bytes is found at the start
    // of the take.
    listen_track_out(listen);
}

int32_t host_listen_start(HostListen* listen, const HostListenAsk* ask, int32_t method_id) {
    AppLive* live = host_listen_live(listen);
    std::lock_guard<std::mutex> hold(live->lock);
    // A second start leaves the running take as it is, and the new `ask` is not read.
    if (live->active) return 1;
    char why[HOST_LISTEN_WHY_SIZE] = "";
    char text[HOST_LISTEN_WHY_SIZE + PATH_CAPACITY + 64];
    // The ring comes first because capture_open is given its address.
    app_live_ring(live);
    if (ask->latency) {
        if (listen->latency == nullptr) listen->latency = std::make_unique<LiveLatency>();
        live_latency_reset(listen->latency.get());
        host_platform.capture_stamps(host_platform.user, listen->latency.get());
    }
    const char* name = ask->input[0] ? ask->input : nullptr;
    if (!host_platform.capture_open(host_platform.user, name, &live->ring, why, sizeof why)) {
        std::snprintf(text, sizeof text, "no sound input%s%s%s: %s; nothing is recorded", name ? " \"" : "",
                      name ? name : "", name ? "\"" : "", why[0] ? why : "it cannot be opened");
        listen_tell(text);
        return 0;
    }
    std::time_t now = std::time(nullptr);
    // Copied, since localtime returns shared storage that a later call may overwrite.
    std::tm when = *std::localtime(&now);
    // The host's own part of the sink: the live track's lines.
    PitchRunSink also = {listen, nullptr, nullptr, nullptr, listen_final};
    if (!app_live_begin(live, method_id, ask->takes, &when, also)) {
        host_platform.capture_close(host_platform.user);
        TakeReason reason = live->take.stopped;
        // With an empty folder path, the reason found when the folder was looked for says more
        // than the failed begin does.
        if (ask->takes[0] == 0 && ask->no_takes != TAKE_OK) reason = ask->no_takes;
        // Nothing was recorded yet: the words of a take that stopped would
        // say otherwise.
        const char* said = reason == TAKE_DISK_FULL       ? "the disk is full: no take can be begun"
                           : reason == TAKE_WRITE_FAILED  ? "the take's file cannot be written"
                           : reason == TAKE_PATH_TOO_LONG ? "the takes' folder's path is too long (259 bytes at most)"
                                                          : take_reason_text(reason);
        if (ask->takes[0] != 0) {
            std::snprintf(text, sizeof text, "%s (%s); nothing is recorded", said, ask->takes);
        } else {
            std::snprintf(text, sizeof text, "%s; nothing is recorded", said);
        }
        listen_tell(text);
        return 0;
    }
    // host_listen_switch passes listen->ask itself, which needs no copy. The copy comes before the
    // track is opened because a failed first write reads the path from listen->ask.
    if (&listen->ask != ask) listen->ask = *ask;
    listen_track_open(listen, ask->live_track);
    std::fprintf(stderr, "velmora: listening to %s, the take in %s\n", name ? name : "the default input", live->path);
    return 1;
}

// The stop itself, with the lock held: the take and the live track
// finished. Returns 1 when it ended a take; the caller then closes the
// device, without the lock.
static int32_t listen_stop_held(HostListen* listen, const char* why) {
    AppLive* live = host_listen_live(listen);
    if (!live->active) return 0;
    // Ending the take makes the last frames final, which adds lines through listen_final; the
    // track is therefore written out and closed only afterwards.
    int32_t whole = app_live_end(live);
    if (!whole) listen->failed = 1;
    listen_track_out(listen);
    if (listen->track != nullptr) {
        errno = 0;
        if (std::fclose(listen->track) != 0) listen_track_failed(listen, errno ? errno : EIO);
    }
    // fclose ends the stream even when it fails, so the pointer is dropped either way.
    listen->track = nullptr;
    uint32_t dropped = live->ring.dropped.load(std::memory_order_relaxed);
    // Dropped samples never reached the session, so they are added back. `written` is in bytes,
    // two to a sample: 60000 bytes are 30000 samples, told as 0.680 s.
    int64_t captured = live->session.samples + dropped;
    int64_t kept = live->take.written / 2;
    std::fprintf(stderr,
                 "velmora: take %s: %lld samples captured (%.3f s), %lld in the file, %u dropped, %lld frames\n",
                 live->path, static_cast<long long>(captured), static_cast<double>(captured) / SOUND_SAMPLE_RATE,
                 static_cast<long long>(kept), dropped, static_cast<long long>(live->decided));
    if (listen->latency != nullptr) {
        double median = 0.0, p95 = 0.0;
        int64_t frames =
            live_latency_figures(listen->latency.get(), pitch_method(live->method)->context_after, &median, &p95);
        std::fprintf(stderr, "velmora: sound to screen: %lld frames, median %.1f ms, 95th percentile %.1f ms",
                     static_cast<long long>(frames), median, p95);
        // A method that reads past its frame: also from the frame's own end,
        // its look-ahead's wait included.
        int32_t after = pitch_method(live->method)->context_after;
        if (after > 0) {
            live_latency_figures(listen->latency.get(), 0, &median, &p95);
            std::fprintf(stderr, "; from the frame's own last sample %.1f and %.1f ms", median, p95);
        }
        std::fputc('\n', stderr);
    }
    // A given reason is told even if the take is whole. Without one, the screen hears only of a
    // take that is not whole, lost samples being named before the take's own reason.
    if (why != nullptr) {
        char text[HOST_LISTEN_WHY_SIZE + PATH_CAPACITY + 64];
        std::snprintf(text, sizeof text, "%s; the take so far is kept in %s", why, live->path);
        listen_tell(text);
    } else if (!whole) {
        listen_tell(dropped ? "samples were lost on their way from the input: the take is not whole"
                            : take_reason_text(live->take.stopped));
    }
    host_platform.take_kept(host_platform.user, live->path);
    return 1;
}

void host_listen_pass(HostListen* listen) {
    int32_t ended = 0;
    {
        AppLive* live = host_listen_live(listen);
        std::lock_guard<std::mutex> hold(live->lock);
        if (!live->active) return;
        // Drained before the device is asked after, so what it delivered before failing still
        // reaches the take.
        app_live_drain(live);
        if (live->take.flushes != listen->track_flushes) listen_track_out(listen);
        char why[HOST_LISTEN_WHY_SIZE] = "";
        if (!host_platform.capture_alive(host_platform.user, why, sizeof why)) {
            // The 32 extra bytes hold the 24 characters of the prefix: with a reason of 255 and
            // the terminator, 280 of 288 are used.
            char text[HOST_LISTEN_WHY_SIZE + 32];
            std::snprintf(text, sizeof text, "the sound input failed: %s", why[0] ? why : "it stopped");
            ended = listen_stop_held(listen, text);
        } else if (live->session.take_stopped) {
            ended = listen_stop_held(listen, take_reason_text(live->take.stopped));
        }
    }
    // Only the call that ended the take sees 1, so two callers stopping at once close the device
    // once.
    if (ended) host_platform.capture_close(host_platform.user);
}

void host_listen_thread() {
    for (;;) {
        host_listen_pass(&host_listen);
        host_platform.sleep(host_platform.user, HOST_LISTEN_PASS_MS);
    }
}

void host_listen_stop(HostListen* listen, const char* why) {
    int32_t ended = 0;
    {
        std::lock_guard<std::mutex> hold(host_listen_live(listen)->lock);
        ended = listen_stop_held(listen, why);
    }
    if (ended) host_platform.capture_close(host_platform.user);
}

void host_listen_closing(HostListen* listen) {
    AppLive* live = host_listen_live(listen);
    std::lock_guard<std::mutex> hold(live->lock);
    live->closing = 1;
}

int32_t host_listen_switch(int32_t on, void*) {
    HostListen* listen = &host_listen;
    if (!on) {
        host_listen_stop(listen, nullptr);
        return 1;
    }
    if (!host_listen_start(listen, &listen->ask, listen->method)) return 0;
    // One thread serves all later takes, its passes returning early between them. If it does not
    // start, the flag stays 0 and the next begin tries again.
    if (!listen->thread_started)
        listen->thread_started = host_platform.start_thread(host_platform.user, host_listen_thread);
    return 1;
}
