#include "live/live.h"

#include <cstring>

static constexpr int32_t LIVE_BYTES_PER_SAMPLE = 2;

void live_begin(LiveAnalysis* live, const PitchMethod* method, int64_t limit, void* state, PitchRunStore store,
                PitchRunGrow grow, void* grow_context, PitchRunSink sink) {
    live->base = 0;
    live->held = 0;
    live->samples = 0;
    pitch_run_begin(&live->run, method, 0, 0, 0, limit, state, store, grow, grow_context, sink);
}

// Lets go of the samples before the next frame's context: no frame reads
// them again.
static void live_slide(LiveAnalysis* live) {
    int64_t keep = live->run.next_start / LIVE_BYTES_PER_SAMPLE - live->run.method->context_before;
    int64_t drop = keep - live->base;
    if (drop <= 0) return;
    if (drop > live->held) drop = live->held;
    int32_t n = static_cast<int32_t>(drop);
    std::memmove(live->window, live->window + n, static_cast<size_t>(live->held - n) * sizeof live->window[0]);
    live->held -= n;
    live->base += n;
}

static int64_t live_run(LiveAnalysis* live, int32_t at_end) {
    SoundData window = {nullptr, live->window, live->held * LIVE_BYTES_PER_SAMPLE, 0};
    return pitch_run_window(&live->run, &window, live->base * LIVE_BYTES_PER_SAMPLE, at_end, 0, 1, LIVE_BATCH);
}

int64_t live_push(LiveAnalysis* live, const int16_t* samples, int32_t count) {
    int64_t stepped = 0;
    // An ended run reads nothing more, and its window would never slide.
    if (live->run.ended) count = 0;
    while (count > 0) {
        live_slide(live);
        // The window always has room after a slide: what it keeps is at
        // most one frame with its context, far below its size.
        int32_t room = LIVE_WINDOW_SAMPLES - live->held;
        int32_t n = count < room ? count : room;
        std::memcpy(live->window + live->held, samples, static_cast<size_t>(n) * sizeof samples[0]);
        live->held += n;
        live->samples += n;
        samples += n;
        count -= n;
        stepped += live_run(live, 0);
    }
    return stepped;
}

int64_t live_end(LiveAnalysis* live) {
    live_slide(live);
    return live_run(live, 1);
}

int64_t live_session_drain(LiveSession* session) {
    int16_t piece[LIVE_DRAIN_PIECE];
    int64_t taken = 0;
    while (int32_t n = live_ring_take(session->ring, piece, LIVE_DRAIN_PIECE)) {
        taken += n;
        if (session->take_stopped) continue;
        // Each piece goes on file at once, so that the analysis reads exactly
        // the samples the file keeps, even when a write stops the take in
        // the middle of the piece: the live track stays the file's.
        TakeWriter* take = session->take;
        int64_t before = take->written;
        if (!take_push(take, piece, n) || !take_spill(take)) session->take_stopped = 1;
        int64_t kept = (take->written - before) / 2;
        live_push(session->analysis, piece, static_cast<int32_t>(kept));
    }
    session->samples += taken;
    return taken;
}

int32_t live_session_end(LiveSession* session) {
    live_session_drain(session);
    live_end(session->analysis);
    int32_t kept = take_end(session->take);
    return kept && session->ring->dropped.load(std::memory_order_relaxed) == 0;
}
