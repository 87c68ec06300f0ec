/*
 * Runs one recorded take at a time, from the capture ring into a take file and a live pitch
 * analysis. app_live_begin wires this file's callbacks into the analysis. Draining the session
 * then leads to a start and level for each due frame, a provisional estimate, and a final one that
 * moves start and level into the lasting list. Each callback serves the interface's track first,
 * if it has one to serve, and the host's own hook last. The caller holds the record's lock
 * throughout.
 */
#include "app/app_live.h"

#include <cstdio>

#include "analysis/level.h"
#include "analysis/method.h"

void app_live_ring(AppLive* live) {
    live->ring_memory.assign(LIVE_RING_SAMPLES, 0);
    live_ring_init(&live->ring, live->ring_memory.data(), LIVE_RING_SAMPLES);
}

// Resizing may move the vectors, so the store is filled again with their current pointers. The
// record size comes from the run's method, which must therefore be set first.
static int32_t app_live_grow(void* context, int32_t frames, PitchRunStore* store) {
    AppLive* live = static_cast<AppLive*>(context);
    size_t record_size = static_cast<size_t>(live->analysis.run.method->record_size);
    live->records.resize(static_cast<size_t>(frames) * record_size);
    live->hz.resize(static_cast<size_t>(frames));
    live->confidence.resize(static_cast<size_t>(frames));
    *store = {live->records.data(), live->hz.data(), live->confidence.data(), frames};
    return 1;
}

static void app_live_due(void* user, int64_t index, int64_t start) {
    AppLive* live = static_cast<AppLive*>(user);
    // The slots are reused in a circle: frame 1030 takes slot 6, once frame 6's, so a slot must be
    // read before 1024 more frames fall due.
    live->starts[index % APP_LIVE_STARTS] = start;
    // The frame's samples are in the window now (the runner runs only the
    // frames it holds), and may have left it by the time it is final.
    const LiveAnalysis* a = &live->analysis;
    SoundData window = {nullptr, const_cast<int16_t*>(a->window), a->held * 2, 0};
    // Starts count bytes while the window's base and length count 16-bit samples: start 10240 with
    // base 5000 gives offset 240.
    int64_t at = start - a->base * 2;
    live->levels[index % APP_LIVE_STARTS] = static_cast<float>(
        at >= 0 && at <= window.size ? level_frame(&window, static_cast<int32_t>(at)) : LEVEL_FLOOR_DB);
    if (live->also.due != nullptr) live->also.due(live->also.user, index, start);
}

static void app_live_provisional(void* user, int64_t index, float hz) {
    AppLive* live = static_cast<AppLive*>(user);
    if (live->track != nullptr) {
        PitchRunSink sink = app_track_sink(live->track);
        sink.provisional(sink.user, index, hz);
    }
    if (index + 1 > live->heard) live->heard = index + 1;
    if (live->also.provisional != nullptr) live->also.provisional(live->also.user, index, hz);
}

static void app_live_final(void* user, int64_t first, int32_t count, const float* hz, const float* confidence) {
    AppLive* live = static_cast<AppLive*>(user);
    if (live->track != nullptr) {
        PitchRunSink sink = app_track_sink(live->track);
        sink.final(sink.user, first, count, hz, confidence);
    }
    // Only the next frame in order is appended, so finals[i] stays frame i, without repeats or
    // gaps.
    for (int64_t i = first; i < first + count; ++i)
        if (i == static_cast<int64_t>(live->finals.size()))
            live->finals.push_back({app_live_start_of(live, i), live->levels[i % APP_LIVE_STARTS]});
    if (first + count > live->decided) live->decided = first + count;
    if (live->decided > live->heard) live->heard = live->decided;
    if (live->also.final != nullptr) live->also.final(live->also.user, first, count, hz, confidence);
}

int32_t app_live_begin(AppLive* live, int32_t method_id, const char* folder, const std::tm* when, PitchRunSink also) {
    if (live->active) return 1;
    if (live->ring.samples == nullptr) app_live_ring(live);
    std::snprintf(live->folder, sizeof live->folder, "%s", folder);
    // A failed create returns before the counters, finals and track of the previous take are
    // cleared.
    if (!take_create(&live->take, folder, when, live->path)) return 0;
    const PitchMethod* method = pitch_method(method_id);
    live->method = method_id;
    live->also = also;
    live->heard = 0;
    live->decided = 0;
    live->finals.clear();
    live->shown.store(0, std::memory_order_relaxed);
    live->whole = 0;
    // A track kept from the last file: its frames are the take's from 0 on.
    AppTrack* track = live->track;
    if (track != nullptr)
        for (int64_t i = 0; i < track->room; ++i) {
            track->hz[i] = 0.0f;
            if (track->confidence != nullptr) track->confidence[i] = 0.0f;
        }
    // The extra byte keeps the buffer non-empty for a method with a state size of 0.
    live->state.assign(static_cast<size_t>(method->state_size) + 1, 0);
    PitchRunStore store = {};
    live_begin(&live->analysis, method, INT64_MAX, live->state.data(), store, app_live_grow, live,
               PitchRunSink{live, app_live_due, nullptr, app_live_provisional, app_live_final});
    app_live_grow(live, static_cast<int32_t>(pitch_run_capacity(method, LIVE_BATCH, INT64_MAX)),
                  &live->analysis.run.store);
    live->session = LiveSession{&live->ring, &live->take, &live->analysis, 0, 0};
    live->active = 1;
    return 1;
}

int64_t app_live_drain(AppLive* live) { return live->active ? live_session_drain(&live->session) : 0; }

int32_t app_live_end(AppLive* live) {
    if (!live->active) return 0;
    // Cleared first, so a second end returns 0 and does not count the take again.
    live->active = 0;
    live->whole = live_session_end(&live->session);
    live->takes += 1;
    return live->whole;
}

int64_t app_live_start_of(const AppLive* live, int64_t index) { return live->starts[index % APP_LIVE_STARTS]; }
