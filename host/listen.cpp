/*
 * Records a take from the sound input while a pitch analysis follows the same samples.
 * host_listen_start opens the device, the take and the optional live track; each host_listen_pass
 * drains the ring through the session and ends the take on a failure; host_listen_stop ends it on
 * request. Both endings go through listen_stop_held. Start, pass and stop each hold the lock
 * throughout, so a stop on one thread cannot cut into a pass on another.
 */
#include "host/listen.h"

#include <cstring>
#include <ctime>

#include "host/platform.h"

HostListen host_listen;

// The reason on stderr and on screen, where a user without a console reads it.
static void listen_tell(const char* text) {
    std::fprintf(stderr, "velmora: %s\n", text);
    host_platform.tell_user("Velmora: listening", text, 0);
}

// Serves as the runner's growth callback and is also called once by host_listen_start. It reads
// the method from the analysis, so live_begin must have run. Resizing may move the vectors, hence
// the store gets fresh pointers each time.
static int32_t listen_grow(void* context, int32_t frames, PitchRunStore* store) {
    HostListen* listen = static_cast<HostListen*>(context);
    size_t record_size = static_cast<size_t>(listen->analysis.run.method->record_size);
    listen->records.resize(static_cast<size_t>(frames) * record_size);
    listen->hz.resize(static_cast<size_t>(frames));
    listen->confidence.resize(static_cast<size_t>(frames));
    *store = {listen->records.data(), listen->hz.data(), listen->confidence.data(), frames};
    return 1;
}

// The slots are reused in a circle: frame 1030 takes slot 6, which frame 6 held. A start must
// therefore be read by listen_final before the frame 1024 places later comes due.
static void listen_due(void* user, int64_t index, int64_t start) {
    static_cast<HostListen*>(user)->starts[index % HOST_LISTEN_STARTS] = start;
}

// The lines of velmora-pitch's CSV: the frame's first sample in seconds and
// its estimate, with enough digits that the text gives back the float.
static void listen_final(void* user, int64_t first, int32_t count, const float* hz, const float*) {
    HostListen* listen = static_cast<HostListen*>(user);
    // Counted even without a track file, because the closing line reports it.
    listen->final_frames = first + count;
    if (listen->track == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        // Starts are byte offsets into 16-bit samples, so a start of 2048 is sample 1024.
        int64_t sample = listen->starts[(first + i) % HOST_LISTEN_STARTS] / 2;
        std::fprintf(listen->track, "%.6f,%.9g\n", static_cast<double>(sample) / SOUND_SAMPLE_RATE,
                     static_cast<double>(hz[i]));
    }
}

int32_t host_listen_start(HostListen* listen, const HostListenAsk* ask, int32_t method_id) {
    std::lock_guard<std::mutex> hold(listen->lock);
    // Asking again during a take counts as success and leaves the running take as it is; the new
    // request is ignored.
    if (listen->active) return 1;
    char why[HOST_LISTEN_WHY_SIZE] = "";
    char text[HOST_LISTEN_WHY_SIZE + PATH_CAPACITY + 64];
    // The ring must be ready before capture_open, since the device's thread may fill it from then
    // on.
    listen->ring_memory.assign(LIVE_RING_SAMPLES, 0);
    live_ring_init(&listen->ring, listen->ring_memory.data(), LIVE_RING_SAMPLES);
    const char* name = ask->input[0] ? ask->input : nullptr;
    if (!host_platform.capture_open(name, &listen->ring, why, sizeof why)) {
        std::snprintf(text, sizeof text, "no sound input%s%s%s: %s; nothing is recorded", name ? " \"" : "",
                      name ? name : "", name ? "\"" : "", why[0] ? why : "it cannot be opened");
        listen_tell(text);
        return 0;
    }
    std::time_t now = std::time(nullptr);
    // Copied at once, because localtime returns a shared buffer that a later call overwrites.
    std::tm when = *std::localtime(&now);
    if (!take_create(&listen->take, ask->takes, &when, listen->path)) {
        // The device is already open here and active is still 0, so a later stop would not close
        // it.
        host_platform.capture_close();
        std::snprintf(text, sizeof text, "%s (%s); nothing is recorded", take_reason_text(listen->take.stopped),
                      ask->takes[0] ? ask->takes : "no folder");
        listen_tell(text);
        return 0;
    }
    listen->track = nullptr;
    if (ask->live_track[0]) {
        // Failing to open the track does not end the start: track stays null and listen_final then
        // writes nothing.
        listen->track = std::fopen(ask->live_track, "w");
        if (listen->track == nullptr) {
            std::fprintf(stderr, "velmora: %s: cannot be written; the live track is not kept\n", ask->live_track);
        } else {
            std::fprintf(listen->track, "time_s,frequency_hz\n");
        }
    }
    const PitchMethod* method = pitch_method(method_id);
    // The extra byte keeps the buffer non-empty for a method with no state.
    listen->state.assign(static_cast<size_t>(method->state_size) + 1, 0);
    listen->final_frames = 0;
    PitchRunStore store = {};
    live_begin(&listen->analysis, method, INT64_MAX, listen->state.data(), store, listen_grow, listen,
               PitchRunSink{listen, listen_due, nullptr, nullptr, listen_final});
    // Replaces the empty store given to live_begin with room for a full batch.
    listen_grow(listen, static_cast<int32_t>(pitch_run_capacity(method, LIVE_BATCH, INT64_MAX)),
                &listen->analysis.run.store);
    listen->session = LiveSession{&listen->ring, &listen->take, &listen->analysis, 0, 0};
    listen->active = 1;
    std::fprintf(stderr, "velmora: listening to %s, the take in %s\n", name ? name : "the default input", listen->path);
    return 1;
}

// The stop itself, with the lock held.
static void listen_stop_held(HostListen* listen, const char* why) {
    if (!listen->active) return;
    listen->active = 0;
    // The device closes first so that the final drain in live_session_end meets a ring that no
    // longer fills. The track closes after that drain, which may still deliver final frames.
    host_platform.capture_close();
    int32_t whole = live_session_end(&listen->session);
    if (listen->track != nullptr) std::fclose(listen->track);
    listen->track = nullptr;
    uint32_t dropped = listen->ring.dropped.load(std::memory_order_relaxed);
    // Samples drained from the ring plus those that found no room in it. The take counts bytes, so
    // 60000 written is 30000 samples.
    int64_t captured = listen->session.samples + dropped;
    int64_t kept = listen->take.written / 2;
    std::fprintf(stderr,
                 "velmora: take %s: %lld samples captured (%.3f s), %lld in the file, %u dropped, %lld frames\n",
                 listen->path, static_cast<long long>(captured), static_cast<double>(captured) / SOUND_SAMPLE_RATE,
                 static_cast<long long>(kept), dropped, static_cast<long long>(listen->final_frames));
    // A given reason takes precedence; without one, the user is told only when the take is
    // incomplete.
    if (why != nullptr) {
        char text[HOST_LISTEN_WHY_SIZE + PATH_CAPACITY + 64];
        std::snprintf(text, sizeof text, "%s; the take so far is kept in %s", why, listen->path);
        listen_tell(text);
    } else if (!whole) {
        listen_tell(dropped ? "samples were lost on their way from the input: the take is not whole"
                            : take_reason_text(listen->take.stopped));
    }
    host_platform.take_kept(listen->path);
}

void host_listen_pass(HostListen* listen) {
    std::lock_guard<std::mutex> hold(listen->lock);
    if (!listen->active) return;
    // Draining before asking after the device saves what arrived ahead of a failure.
    live_session_drain(&listen->session);
    char why[HOST_LISTEN_WHY_SIZE] = "";
    if (!host_platform.capture_alive(why, sizeof why)) {
        char text[HOST_LISTEN_WHY_SIZE + 32];
        std::snprintf(text, sizeof text, "the sound input failed: %s", why[0] ? why : "it stopped");
        // The lock is already held and std::mutex is not recursive, so host_listen_stop would
        // deadlock here.
        listen_stop_held(listen, text);
    } else if (listen->session.take_stopped) {
        listen_stop_held(listen, take_reason_text(listen->take.stopped));
    }
}

void host_listen_thread() {
    for (;;) {
        // A pass returns at once when no take is active, so the loop may run before a start and
        // after an end.
        host_listen_pass(&host_listen);
        host_platform.sleep(HOST_LISTEN_PASS_MS);
    }
}

void host_listen_stop(HostListen* listen, const char* why) {
    std::lock_guard<std::mutex> hold(listen->lock);
    listen_stop_held(listen, why);
}
