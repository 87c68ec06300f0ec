#include "analysis/run.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "analysis/pitch.h"

// Frames that are not full lie only at the end of the data, where the frames
// shrink; there are at most 9 of them, whatever the length.
static constexpr int32_t RUN_TAIL_MOST = 32;
// Frames per piece of work handed to a thread: small enough that the
// threads of a batch finish close together (frames differ in cost: an
// unvoiced one skips its transforms), large enough that taking a piece
// costs nothing beside it.
static constexpr int32_t RUN_BLOCK = 64;
static constexpr int32_t RUN_CONTEXT_MOST = 4096;  // samples of context a method may read, both sides together
static constexpr int32_t RUN_MOST_THREADS = 256;   // threads for one batch

struct PitchRunCrew {
    std::mutex lock;
    std::condition_variable wake;  // a new job, or the end
    std::condition_variable done;  // the last helper of a job is through
    std::vector<std::thread> threads;
    void (*job)(void* context);
    void* context;
    int64_t generation;  // jobs handed out so far
    int32_t wanted;      // helpers the current job still waits to start
    int32_t busy;        // helpers in the current job
    int32_t quit;
};

// `seen`: the jobs handed out before the thread was started, so that it
// takes part in the one it was started for.
static void crew_serve(PitchRunCrew* crew, int64_t seen) {
    std::unique_lock<std::mutex> hold(crew->lock);
    for (;;) {
        crew->wake.wait(hold, [&] { return crew->quit || crew->generation != seen; });
        if (crew->quit) return;
        seen = crew->generation;
        if (crew->wanted <= 0) continue;
        crew->wanted--;
        crew->busy++;
        void (*job)(void*) = crew->job;
        void* context = crew->context;
        hold.unlock();
        job(context);
        hold.lock();
        if (--crew->busy == 0 && crew->wanted == 0) crew->done.notify_all();
    }
}

PitchRunCrew* pitch_run_crew_new() {
    PitchRunCrew* crew = new (std::nothrow) PitchRunCrew();
    return crew;
}

void pitch_run_crew_free(PitchRunCrew* crew) {
    if (crew == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(crew->lock);
        crew->quit = 1;
    }
    crew->wake.notify_all();
    for (std::thread& t : crew->threads) t.join();
    delete crew;
}

// Runs `job` on the calling thread and `helpers` of the crew's, and
// returns once every one of them is through with it.
static void crew_run(PitchRunCrew* crew, int32_t helpers, void (*job)(void*), void* context) {
    {
        std::lock_guard<std::mutex> hold(crew->lock);
        // Every thread is idle between jobs, so each one started takes a
        // part in this one.
        while (static_cast<int32_t>(crew->threads.size()) < helpers)
            crew->threads.emplace_back(crew_serve, crew, crew->generation);
        crew->job = job;
        crew->context = context;
        crew->wanted = helpers;
        crew->busy = 0;
        crew->generation++;
    }
    crew->wake.notify_all();
    job(context);
    std::unique_lock<std::mutex> hold(crew->lock);
    crew->done.wait(hold, [&] { return crew->wanted == 0 && crew->busy == 0; });
}

int32_t analysis_frame(const SoundData* sound, int32_t read_pos, float* estimate) {
    // Zeroed first, so that a short last frame is padded with silence.
    float frame[PITCH_FRAME_SIZE] = {};
    int32_t consumed = pitch_read_frame(sound, read_pos, frame);
    if (consumed == 0 || estimate == nullptr) return consumed;
    const PitchMethod* cepstrum = pitch_method(PITCH_METHOD_CEPSTRUM);
    float record[1];
    cepstrum->analyse(frame, record);
    *estimate = cepstrum->provisional(record);
    return consumed;
}

int64_t pitch_run_capacity(const PitchMethod* method, int32_t batch, int64_t limit) {
    int64_t wanted = method->lookahead == PITCH_FINAL_AT_END ? limit : static_cast<int64_t>(method->lookahead) + batch;
    if (wanted > limit) wanted = limit;
    if (wanted < batch) wanted = batch < limit ? batch : limit;
    return wanted < 1 ? 1 : wanted;
}

void pitch_run_begin(PitchRun* run, const PitchMethod* method, int32_t stereo, int64_t start, int64_t index,
                     int64_t limit, void* state, PitchRunStore store, PitchRunGrow grow, void* grow_context,
                     PitchRunSink sink) {
    *run = PitchRun{};
    run->method = method;
    run->stereo = stereo;
    run->next_start = start;
    run->frames = index;
    run->final_frames = index;
    run->limit = limit;
    run->state = state;
    if (state != nullptr && method->state_size > 0) std::memset(state, 0, static_cast<size_t>(method->state_size));
    run->store = store;
    run->grow = grow;
    run->grow_context = grow_context;
    run->sink = sink;
}

// The frames of one batch: full frames a hop apart from `first`, then the
// shrinking ones at the end of the data.
struct RunBatch {
    int64_t first;  // the first frame's byte in the sound
    int64_t hop;    // bytes between full frames
    int32_t full;   // frames at first + k * hop
    int32_t count;  // every frame of the batch
    int64_t tail[RUN_TAIL_MOST];
};

static int64_t run_batch_start(const RunBatch& b, int32_t j) {
    return j < b.full ? b.first + j * b.hop : b.tail[j - b.full];
}

// Gathers up to `want` frames due in the window from run->next_start on;
// `*over` is set when the data has no frame left after them.
static void run_collect(const PitchRun* run, const SoundData* window, int64_t base, int32_t at_end, int32_t want,
                        RunBatch* b, int32_t* over) {
    int32_t bps = run->stereo ? 4 : 2;
    int64_t full_bytes = static_cast<int64_t>(PITCH_FRAME_SIZE) * bps;
    int64_t span = full_bytes + static_cast<int64_t>(run->method->context_after) * bps;
    int64_t end = base + window->size;
    b->first = run->next_start;
    b->hop = static_cast<int64_t>(PITCH_HOP) * bps;
    b->full = 0;
    b->count = 0;
    *over = 0;
    int64_t pos = run->next_start;
    while (b->count < want) {
        if (!at_end && pos + span > end) break;
        int32_t consumed = analysis_frame_bytes(window->size, run->stereo, pos - base);
        if (consumed == 0) {
            *over = 1;
            break;
        }
        if (consumed == full_bytes && b->full == b->count) {
            b->full++;
        } else {
            if (b->count - b->full == RUN_TAIL_MOST) break; /* cannot happen: the tail is shorter */
            b->tail[b->count - b->full] = pos;
        }
        b->count++;
        pos = base + analysis_next_start(window->size, pos - base, consumed);
    }
}

// Reads `count` samples (the left channel of two) from byte `at` of
// `window` into `out`, zeros where they lie outside it.
static void run_read_samples(const SoundData* window, int64_t at, int32_t count, int32_t stereo, float* out) {
    int32_t bps = stereo ? 4 : 2;
    int64_t samples = window->size / bps;
    int64_t first = at / bps;
    // The stretch inside the data apart from the zeros around it, and each
    // step a constant in its own loop, so that the conversion vectorises.
    int64_t from = first < 0 ? -first : 0, to = samples - first < count ? samples - first : count;
    if (to < from) to = from;
    for (int64_t k = 0; k < from; ++k) out[k] = 0.0f;
    for (int64_t k = to; k < count; ++k) out[k] = 0.0f;
    if (to == from) return;
    const int16_t* data = window->data + (first + from) * (stereo ? 2 : 1);
    float* into = out + from;
    // Eight at a time, a count the compiler sees, then the rest.
    int64_t n = to - from, k = 0;
    constexpr float SCALE = 1.0f / 32768.0f;
    if (stereo) {
        for (; k + 8 <= n; k += 8)
            for (int32_t j = 0; j < 8; ++j) into[k + j] = static_cast<float>(data[2 * (k + j)]) * SCALE;
        for (; k < n; ++k) into[k] = static_cast<float>(data[2 * k]) * SCALE;
    } else {
        for (; k + 8 <= n; k += 8)
            for (int32_t j = 0; j < 8; ++j) into[k + j] = static_cast<float>(data[k + j]) * SCALE;
        for (; k < n; ++k) into[k] = static_cast<float>(data[k]) * SCALE;
    }
}

// The per-frame step of the frame at byte `at` of the window into
// `record`. A method without context reads the frame as pitch_read_frame
// does; one with context reads the whole stretch around it, whole sample
// frames only, zero where the data does not reach.
static void run_analyse_frame(const PitchRun* run, const SoundData* window, int64_t at, void* record) {
    const PitchMethod* m = run->method;
    float samples[PITCH_FRAME_SIZE + RUN_CONTEXT_MOST];
    int32_t before = m->context_before, after = m->context_after;
    if (before == 0 && after == 0) {
        std::memset(samples, 0, sizeof(float) * PITCH_FRAME_SIZE);
        pitch_read_frame(window, static_cast<int32_t>(at), samples);
    } else {
        int32_t bps = run->stereo ? 4 : 2;
        run_read_samples(window, at - static_cast<int64_t>(before) * bps, before + PITCH_FRAME_SIZE + after,
                         run->stereo, samples);
    }
    m->analyse(samples, record);
}

// Frames [0, analysed) of the batch into the store after the pending ones,
// on up to `threads` threads taking blocks in turn.
static void run_analyse(PitchRun* run, const SoundData* window, int64_t base, const RunBatch& b, int32_t analysed,
                        int32_t threads) {
    int32_t blocks = (analysed + RUN_BLOCK - 1) / RUN_BLOCK;
    size_t size = static_cast<size_t>(run->method->record_size);
    uint8_t* records = run->store.records + static_cast<size_t>(run->head + run->pending) * size;
    std::atomic<int32_t> next{0};
    auto work = [&] {
        for (;;) {
            int32_t block = next.fetch_add(1, std::memory_order_relaxed);
            if (block >= blocks) return;
            int32_t from = block * RUN_BLOCK;
            int32_t to = from + RUN_BLOCK < analysed ? from + RUN_BLOCK : analysed;
            for (int32_t j = from; j < to; ++j) {
                int64_t at = run_batch_start(b, j) - base;
                run_analyse_frame(run, window, at, records + static_cast<size_t>(j) * size);
                if (run->sink.each != nullptr)
                    run->sink.each(run->sink.user, window, static_cast<int32_t>(at), run->frames + j);
            }
        }
    };
    int32_t workers = threads < 1 ? 1 : threads > RUN_MOST_THREADS ? RUN_MOST_THREADS : threads;
    if (workers > blocks) workers = blocks;
    if (run->crew != nullptr && workers > 1) {
        using Work = decltype(work);
        crew_run(
            run->crew, workers - 1, [](void* w) { (*static_cast<Work*>(w))(); }, &work);
        return;
    }
    std::thread pool[RUN_MOST_THREADS];
    for (int32_t t = 1; t < workers; ++t) pool[t] = std::thread(work);
    work();
    for (int32_t t = 1; t < workers; ++t) pool[t].join();
}

// Makes room in the store for `more` records after the pending ones; 0
// when it cannot.
static int32_t run_make_room(PitchRun* run, int32_t more) {
    int64_t needed = static_cast<int64_t>(run->pending) + more;
    if (static_cast<int64_t>(run->head) + needed <= run->store.capacity) return 1;
    if (run->head > 0) {
        size_t size = static_cast<size_t>(run->method->record_size);
        std::memmove(run->store.records, run->store.records + static_cast<size_t>(run->head) * size,
                     static_cast<size_t>(run->pending) * size);
        run->head = 0;
    }
    if (needed <= run->store.capacity) return 1;
    if (needed > INT32_MAX || run->grow == nullptr) return 0;
    return run->grow(run->grow_context, static_cast<int32_t>(needed), &run->store) && run->store.capacity >= needed;
}

// The finishing step once, its final frames handed on.
static void run_finish(PitchRun* run, int32_t ended) {
    size_t size = static_cast<size_t>(run->method->record_size);
    int32_t done = run->method->finish(run->state, run->store.records + static_cast<size_t>(run->head) * size,
                                       run->pending, ended, run->store.hz, run->store.confidence);
    if (done <= 0) return;
    if (run->sink.final != nullptr)
        run->sink.final(run->sink.user, run->final_frames, done, run->store.hz, run->store.confidence);
    run->final_frames += done;
    run->head += done;
    run->pending -= done;
}

int64_t pitch_run_window(PitchRun* run, const SoundData* window, int64_t base, int32_t at_end, int64_t most,
                         int32_t threads, int32_t batch) {
    if (run->ended || run->method == nullptr) return 0;
    if (batch < 1) batch = 1;
    int64_t stepped = 0;
    for (;;) {
        int64_t want = batch;
        if (most > 0 && most - stepped < want) want = most - stepped;
        if (want <= 0) return stepped;
        RunBatch b;
        int32_t over = 0;
        run_collect(run, window, base, at_end, static_cast<int32_t>(want), &b, &over);
        if (b.count == 0) {
            if (over) {
                run_finish(run, 1);
                run->ended = 1;
            }
            return stepped;
        }
        int64_t room = run->limit - run->frames;
        int32_t analysed = room <= 0 ? 0 : room < b.count ? static_cast<int32_t>(room) : b.count;
        if (analysed > 0 && !run_make_room(run, analysed)) {
            run->failed = 1;
            run->limit = run->frames;
            analysed = 0;
        }
        if (run->sink.due != nullptr)
            for (int32_t j = 0; j < b.count; ++j) run->sink.due(run->sink.user, run->frames + j, run_batch_start(b, j));
        if (analysed > 0) run_analyse(run, window, base, b, analysed, threads);
        size_t size = static_cast<size_t>(run->method->record_size);
        for (int32_t j = 0; j < b.count; ++j) {
            if (j < analysed) {
                if (run->sink.provisional != nullptr) {
                    const uint8_t* record = run->store.records + static_cast<size_t>(run->head + run->pending) * size;
                    run->sink.provisional(run->sink.user, run->frames, run->method->provisional(record));
                }
                run->pending++;
                run_finish(run, 0);
            }
            run->frames++;
        }
        int64_t last = run_batch_start(b, b.count - 1);
        int32_t consumed = analysis_frame_bytes(window->size, run->stereo, last - base);
        run->next_start = base + analysis_next_start(window->size, last - base, consumed);
        stepped += b.count;
    }
}
