#include "analysis/track.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "analysis/level.h"
#include "analysis/method.h"
#include "analysis/pitch.h"
#include "analysis/prominence.h"
#include "analysis/run.h"
#include "core/pool.h"

static constexpr int32_t TRACK_BLOCK = 256;            // frames per piece of work handed to a thread
static constexpr int32_t TRACK_BLOCKS_PER_THREAD = 4;  // pieces per thread in one batch
static constexpr size_t TRACK_HEAD_SIZE = 4096;        // bytes read before the layout is judged
static constexpr uint32_t TRACK_POOL_SLACK = 256;      // pool bookkeeping beyond the samples
static constexpr size_t TRACK_TAIL_PIECE = 1 << 16;    // bytes read at a time after the samples
static constexpr size_t TRACK_FIRST_PIECE_PARTS = 16;  // the first piece read: this part of a batch's

// One export run: the runner's record, the growing store it keeps its
// frames in, and the track it fills.
struct TrackRun {
    PitchTrack* track;
    int32_t prominence;       // 1 to fill track->prominence
    int32_t level;            // 1 to fill track->level
    int32_t confidence_kept;  // 1 when the method gives a confidence
    int32_t threads;
    int32_t batch;                  // frames analysed at a time
    std::vector<uint64_t> records;  // the store's records, 8-byte aligned
    std::vector<float> hz;
    std::vector<float> confidence;
    std::vector<uint64_t> state;
    PitchRun run;
    const TrackSink* sink;        // where the final frames go, or null to keep them in the track
    int64_t handed;               // frames handed to the sink, no longer in the track
    int32_t stopped;              // 1 once the sink asked to stop
    std::atomic<int32_t>* spare;  // threads to borrow, or null
    // The frames being handed to the sink on a thread of their own while
    // the next window is analysed, so that the sink's formatting is off
    // the path the analysing threads wait on; one block at a time, in run
    // order.
    std::thread writer;
    int32_t writer_refused;  // written by the writer, read once it is joined
    std::vector<int64_t> handing_starts;
    std::vector<float> handing_estimates;
    std::vector<float> handing_prominence;
    std::vector<float> handing_confidence;
    std::vector<float> handing_level;
};

double track_frame_time(int64_t start, int32_t bytes_per_frame, int32_t center) {
    int64_t sample = start / bytes_per_frame + (center ? TRACK_CENTER_SHIFT : 0);
    return static_cast<double>(sample) / PITCH_SAMPLE_RATE;
}

size_t track_csv_fields(int64_t start, int32_t bytes_per_frame, int32_t center, float hz,
                        char out[TRACK_CSV_FIELDS_SIZE]) {
    int n = std::snprintf(out, TRACK_CSV_FIELDS_SIZE, "%.6f,%.9g", track_frame_time(start, bytes_per_frame, center),
                          static_cast<double>(hz));
    if (n < 0) n = 0; /* only for a broken C library: the fields always fit */
    return static_cast<size_t>(n) < TRACK_CSV_FIELDS_SIZE ? static_cast<size_t>(n) : TRACK_CSV_FIELDS_SIZE - 1;
}

static int32_t track_grow(void* context, int32_t frames, PitchRunStore* store) {
    TrackRun* t = static_cast<TrackRun*>(context);
    size_t n = static_cast<size_t>(frames);
    size_t bytes = n * static_cast<size_t>(t->run.method->record_size);
    t->records.resize((bytes + 7) / 8);
    t->hz.resize(n);
    if (t->confidence_kept) t->confidence.resize(n);
    store->records = reinterpret_cast<uint8_t*>(t->records.data());
    store->hz = t->hz.data();
    store->confidence = t->confidence_kept ? t->confidence.data() : nullptr;
    store->capacity = frames;
    return 1;
}

static void track_due(void* user, int64_t, int64_t start) {
    TrackRun* t = static_cast<TrackRun*>(user);
    t->track->starts.push_back(start);
    if (t->prominence) t->track->prominence.push_back(0.0f);
    if (t->level) t->track->level.push_back(0.0f);
}

// The prominence is the cepstrum's, whichever the method: of the cepstral
// frame at each start.
static void track_each(void* user, const SoundData* window, int32_t at, int64_t index) {
    TrackRun* t = static_cast<TrackRun*>(user);
    size_t i = static_cast<size_t>(index - t->handed);
    if (t->prominence) t->track->prominence[i] = static_cast<float>(prominence_frame(window, at));
    if (t->level) t->track->level[i] = static_cast<float>(level_frame(window, at));
}

static void track_final(void* user, int64_t, int32_t count, const float* hz, const float* confidence) {
    PitchTrack* track = static_cast<TrackRun*>(user)->track;
    track->estimates.insert(track->estimates.end(), hz, hz + count);
    if (confidence != nullptr) track->confidence.insert(track->confidence.end(), confidence, confidence + count);
}

static void track_begin(PitchTrack* track, int32_t stereo, int64_t data_bytes) {
    *track = PitchTrack{};
    track->bytes_per_frame = stereo ? 4 : 2;
    track->data_bytes = data_bytes;
}

static void track_run_begin(TrackRun* t, const TrackRequest& request, int32_t stereo, PitchTrack* track) {
    const PitchMethod* method = pitch_method(request.method);
    t->track = track;
    t->prominence = request.prominence;
    t->level = request.level;
    t->threads = request.threads < 1 ? 1 : request.threads;
    t->batch = t->threads * TRACK_BLOCKS_PER_THREAD * TRACK_BLOCK;
    t->state.assign((static_cast<size_t>(method->state_size) + 7) / 8, 0);
    t->confidence_kept = method->has_confidence;
    t->sink = request.sink;
    t->handed = 0;
    t->stopped = 0;
    t->writer_refused = 0;
    t->spare = request.spare;
    PitchRunStore store = {};  // grown below
    PitchRunSink sink = {t, track_due, request.prominence || request.level ? track_each : nullptr, nullptr,
                         track_final};
    pitch_run_begin(&t->run, method, stereo, 0, 0, INT64_MAX, t->state.data(), store, track_grow, t, sink);
    // Threads borrowed later join the crew too, so it is had even for one.
    t->run.crew = pitch_run_crew_new();
    int32_t first = method->lookahead == PITCH_FINAL_AT_END ? t->batch : method->lookahead + t->batch;
    track_grow(t, first, &t->run.store);
}

// Waits for the block being handed, if any; notes a refusal.
static void track_hand_wait(TrackRun* t) {
    if (!t->writer.joinable()) return;
    t->writer.join();
    if (t->writer_refused) t->stopped = 1;
}

// Hands the frames final so far to the sink, if there is one, and lets
// the track forget them; those due and not yet final stay. The sink runs
// on the writer thread with copies of them, after the block before has
// been handed.
static void track_hand(TrackRun* t) {
    PitchTrack* track = t->track;
    size_t n = track->estimates.size();
    if (t->sink == nullptr || n == 0) return;
    track_hand_wait(t);
    if (t->stopped) return;
    auto take = [n](auto* from, auto* into) {
        size_t k = n < from->size() ? n : from->size();
        into->assign(from->begin(), from->begin() + static_cast<ptrdiff_t>(k));
        from->erase(from->begin(), from->begin() + static_cast<ptrdiff_t>(k));
    };
    take(&track->starts, &t->handing_starts);
    take(&track->estimates, &t->handing_estimates);
    take(&track->prominence, &t->handing_prominence);
    take(&track->level, &t->handing_level);
    bool confident = track->confidence.size() >= n;
    take(&track->confidence, &t->handing_confidence);
    TrackFrames frames = {t->handed,
                          n,
                          track->bytes_per_frame,
                          t->handing_starts.data(),
                          t->handing_estimates.data(),
                          t->prominence ? t->handing_prominence.data() : nullptr,
                          confident ? t->handing_confidence.data() : nullptr,
                          t->level ? t->handing_level.data() : nullptr};
    t->handed += static_cast<int64_t>(n);
    t->writer_refused = 0;
    if (t->threads < 2) {  // one thread asked for: the sink runs in turn on it
        t->writer_refused = !t->sink->frames(t->sink->user, frames);
        if (t->writer_refused) t->stopped = 1;
        return;
    }
    t->writer = std::thread([t, frames] { t->writer_refused = !t->sink->frames(t->sink->user, frames); });
}

// The threads for the next window: the run's own and any it can borrow,
// the batch grown to give them all work. Returns how many were borrowed.
static int32_t track_borrow(TrackRun* t) {
    int32_t lent = t->spare != nullptr ? t->spare->exchange(0) : 0;
    if (lent < 0) lent = 0;
    int32_t threads = t->threads + lent;
    if (threads > 256) threads = 256;
    if (threads * TRACK_BLOCKS_PER_THREAD * TRACK_BLOCK > t->batch)
        t->batch = threads * TRACK_BLOCKS_PER_THREAD * TRACK_BLOCK;
    return lent;
}

// Runs the frames due in `window` on the run's threads and `lent` more,
// counts the progress and hands the final frames on.
static void track_window(TrackRun* t, const SoundData* window, int64_t base, int32_t at_end,
                         const TrackRequest& request, int32_t lent = 0) {
    int64_t from = t->run.next_start;
    int32_t threads = t->threads + lent > 256 ? 256 : t->threads + lent;
    pitch_run_window(&t->run, window, base, at_end, 0, threads, t->batch);
    track_hand(t);
    int64_t moved = t->run.next_start - from;
    if (request.samples_done != nullptr)
        request.samples_done->fetch_add(moved / (window->stereo ? 4 : 2), std::memory_order_relaxed);
    if (request.bytes_done != nullptr) request.bytes_done->fetch_add(moved, std::memory_order_relaxed);
}

int32_t track_of_sound(const SoundData* sound, const TrackRequest& request, PitchTrack* track) {
    track_begin(track, sound->stereo, sound->size);
    TrackRun t;
    track_run_begin(&t, request, sound->stereo, track);
    track_window(&t, sound, 0, 1, request);
    track_hand_wait(&t);
    pitch_run_crew_free(t.run.crew);
    return 1;
}

int32_t track_load_wav(const char* path, std::vector<uint8_t>* memory, SoundData* sound, WavCheck* why) {
    FileData file = file_load(path, why, FILE_PATHS_SYSTEM);
    if (file.data == nullptr) return 0;
    memory->assign(static_cast<size_t>(file.size) + TRACK_POOL_SLACK, 0);
    MemoryPool pool = pool_init(memory->data(), static_cast<uint32_t>(memory->size()));
    *sound = SoundData{};
    int32_t ok = wav_load_bytes(&pool, sound, file.data, file.size, why);
    std::free(file.data);
    if (!ok && why->reason == WAV_OK) *why = {WAV_OUT_OF_MEMORY, 0};
    return ok;
}

// A file laid out otherwise than plainly: read whole, as the viewer does.
static int32_t track_of_whole_wav(const char* path, const TrackRequest& request, PitchTrack* track, WavCheck* why) {
    std::vector<uint8_t> memory;
    SoundData sound;
    if (!track_load_wav(path, &memory, &sound, why)) return 0;
    return track_of_sound(&sound, request, track);
}

// Reads up to `want` bytes; the count read. A short count with no error
// is the end of the file.
static size_t track_read(FILE* file, uint8_t* into, size_t want) { return std::fread(into, 1, want, file); }

// Reads `want` bytes from `source` into `into`; `*ended` is set when it
// gave fewer, which is the end of its samples.
static size_t track_fill(const TrackSource& source, uint8_t* into, size_t want, bool* ended) {
    size_t n = want > 0 ? source.read(source.context, into, want) : 0;
    if (n < want) *ended = true;
    return n;
}

int32_t track_of_source(const TrackSource& source, const TrackRequest& request, PitchTrack* track) {
    // Each window keeps the bytes from the first frame not yet run on (and
    // the context its method reads before it): at most `keep` bytes, after
    // which comes the next piece. While a window's frames are analysed on
    // two threads or more, a thread of its own reads the next piece into
    // the other of two buffers, after room for the bytes the window will
    // keep, so that neither the reading nor a copy of the piece is on the
    // path the threads wait on. The first pieces are small and double up
    // to the batch's, so that the threads start work soon after the file
    // is opened instead of waiting for a whole batch of it to be read.
    int32_t stereo = source.stereo;
    int64_t bps = stereo ? 4 : 2;
    track_begin(track, stereo, 0);
    TrackRun t;
    track_run_begin(&t, request, stereo, track);
    const PitchMethod* method = t.run.method;
    int64_t before = method->context_before * bps;
    int64_t span = (PITCH_FRAME_SIZE + method->context_after) * bps;
    size_t keep = static_cast<size_t>(before + span + PITCH_HOP * bps);
    std::vector<int16_t> buffers[2];
    int32_t current = 0;
    size_t window_at = keep;  // the window's first byte in the current buffer
    size_t have = 0;          // bytes in the window
    int64_t base = 0;
    bool ended = false;
    size_t piece = 0;  // bytes the last piece asked for
    auto room = [&](int32_t which, size_t bytes) {
        size_t values = (keep + bytes) / 2 + 1;
        if (buffers[which].size() < values) {  // what it holds is stale: nothing to copy over
            buffers[which].clear();
            buffers[which].resize(values);
        }
        return reinterpret_cast<uint8_t*>(buffers[which].data());
    };
    for (;;) {
        int32_t lent = track_borrow(&t);
        size_t full = static_cast<size_t>(t.batch) * PITCH_HOP * static_cast<size_t>(bps);
        if (piece == 0) {
            piece = full / TRACK_FIRST_PIECE_PARTS;
            if (piece < keep) piece = keep;
            if (piece > full) piece = full;
            have = track_fill(source, room(current, piece) + keep, piece, &ended);
        }
        size_t next_piece = piece * 2 < full ? piece * 2 : full;
        int32_t other = 1 - current;
        uint8_t* next_bytes = nullptr;  // set by the reading, which also makes the room
        if (ended) track->data_bytes = base + static_cast<int64_t>(have);
        size_t staged = 0;
        bool staged_end = false;
        std::thread reader;
        auto read_next = [&] {
            next_bytes = room(other, next_piece) + keep;
            staged = track_fill(source, next_bytes, next_piece, &staged_end);
        };
        bool alone = t.threads + lent < 2;  // one thread asked for: one thread used, reading in turn
        if (!ended && !alone) reader = std::thread(read_next);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(buffers[current].data()) + window_at;
        SoundData window = {nullptr, reinterpret_cast<int16_t*>(bytes), static_cast<int32_t>(have), stereo};
        track_window(&t, &window, base, ended, request, lent);
        if (t.spare != nullptr && lent > 0) t.spare->fetch_add(lent);
        if (reader.joinable()) reader.join();
        if (!ended && alone && !t.run.ended && !t.stopped) read_next();
        if (t.run.ended || t.stopped) {
            track_hand_wait(&t);
            track->stopped = t.stopped;
            break;
        }
        // What the window keeps lies within `keep` bytes of its end: every
        // frame from the next one on reaches past the window.
        int64_t keep_from = t.run.next_start - (t.run.next_start < before ? t.run.next_start : before);
        size_t drop = static_cast<size_t>(keep_from - base);
        size_t kept = have - drop;
        if (next_bytes == nullptr) next_bytes = room(other, next_piece) + keep;
        std::memcpy(next_bytes - kept, bytes + drop, kept);
        window_at = keep - kept;
        have = kept + staged;
        base += static_cast<int64_t>(drop);
        current = other;
        piece = next_piece;
        ended = staged_end;
    }
    pitch_run_crew_free(t.run.crew);
    return 1;
}

// The samples of a plain WAV file: first those already read with the
// header, then the rest from the file, never past the data chunk.
struct TrackWavReader {
    FILE* file;
    const uint8_t* head;  // samples read with the header
    size_t head_left;     // of them, not yet handed out
    int64_t left;         // sample bytes not yet handed out, those in the head included
};

static size_t track_wav_read(void* context, uint8_t* into, size_t want) {
    TrackWavReader* r = static_cast<TrackWavReader*>(context);
    if (static_cast<int64_t>(want) > r->left) want = static_cast<size_t>(r->left);
    size_t given = 0;
    if (r->head_left > 0) {
        given = want < r->head_left ? want : r->head_left;
        std::memcpy(into, r->head, given);
        r->head += given;
        r->head_left -= given;
    }
    if (given < want) given += track_read(r->file, into + given, want - given);
    r->left -= static_cast<int64_t>(given);
    return given;
}

// The bytes after a plain data chunk, read forward only: a window of those
// from `window_at` on, taken first from the head read with the header and
// then from the file; bytes before a request are skipped by reading.
struct TrackTail {
    FILE* file;
    const uint8_t* head;  // the file's first `head_size` bytes
    size_t head_size;
    int64_t next;                 // the file offset of the next byte not yet in `window`
    std::vector<uint8_t> window;  // bytes from `window_at` on
    int64_t window_at;
};

// Up to `want` bytes from file offset `at` (never before an earlier
// request's offset), the count in `*got`: fewer at the end of the file.
static const uint8_t* track_tail_bytes(TrackTail* t, int64_t at, size_t want, size_t* got) {
    int64_t window_end = t->window_at + static_cast<int64_t>(t->window.size());
    if (at >= window_end) {
        t->window.clear();
        t->window_at = at;
    } else if (at > t->window_at) {
        t->window.erase(t->window.begin(), t->window.begin() + (at - t->window_at));
        t->window_at = at;
    }
    uint8_t piece[TRACK_TAIL_PIECE];
    while (t->window.size() < want) {
        size_t n = 0;
        if (t->next < static_cast<int64_t>(t->head_size)) {
            n = t->head_size - static_cast<size_t>(t->next);
            if (n > sizeof piece) n = sizeof piece;
            std::memcpy(piece, t->head + t->next, n);
        } else {
            n = track_read(t->file, piece, sizeof piece);
        }
        if (n == 0) break;
        // Only the bytes from the window's start on are kept: a long chunk
        // is skipped through without being held.
        int64_t from = t->window_at - t->next;
        if (from < static_cast<int64_t>(n)) t->window.insert(t->window.end(), piece + (from > 0 ? from : 0), piece + n);
        t->next += static_cast<int64_t>(n);
    }
    *got = t->window.size() < want ? t->window.size() : want;
    return t->window.data();
}

// Moves `file` (just opened) to byte `at` in steps a 32-bit long holds,
// as std::fseek takes on every target; false when it cannot.
static bool track_skip(FILE* file, int64_t at) {
    constexpr int64_t step_most = int64_t{1} << 30;
    while (at > 0) {
        int64_t step = at < step_most ? at : step_most;
        if (std::fseek(file, static_cast<long>(step), SEEK_CUR) != 0) return false;
        at -= step;
    }
    return true;
}

// Whether the chunk walk of the whole-file reader (wav_walk_data), going
// on from the data chunk whose header is at `chunk`, meets another "data"
// chunk in a file of `file_size` bytes.
static bool track_tail_has_data(TrackTail* t, int64_t chunk, int64_t file_size) {
    auto u32 = [](const uint8_t* p) {
        return static_cast<int64_t>(p[0]) | static_cast<int64_t>(p[1]) << 8 | static_cast<int64_t>(p[2]) << 16 |
               static_cast<int64_t>(p[3]) << 24;
    };
    // The data chunk's own header lies in the head, before the window.
    int64_t offset = chunk;
    int64_t length = u32(t->head + chunk + 4);
    for (;;) {
        int64_t end = offset + WAV_CHUNK_HEADER_SIZE + length;
        if (end >= file_size) return false;
        size_t got = 0;
        const uint8_t* bytes = track_tail_bytes(t, end, 4, &got);
        offset = wav_chunk_end(end, length, bytes, static_cast<int64_t>(got));
        // As the walk: the 8-byte header must lie before the file's last byte.
        if (offset + WAV_CHUNK_HEADER_SIZE >= file_size) return false;
        bytes = track_tail_bytes(t, offset, WAV_CHUNK_HEADER_SIZE, &got);
        if (got < WAV_CHUNK_HEADER_SIZE) return false; /* the file ended early */
        if (std::memcmp(bytes, "data", 4) == 0) return true;
        length = u32(bytes + 4);
    }
}

int32_t track_of_wav(const char* path, const TrackRequest& request, PitchTrack* track, WavCheck* why) {
    *why = {WAV_OK, 0};
    WavReason usable = file_check_path(path, FILE_PATHS_SYSTEM);
    if (usable != WAV_OK) {
        *why = {usable, 0};
        return 0;
    }
    const char* local = file_local_path(path, FILE_DROP_LEADING_SEPARATOR);
    std::error_code error;
    uintmax_t size_on_disk = std::filesystem::file_size(local, error);
    FILE* file = error ? nullptr : std::fopen(local, "rb");
    if (file == nullptr) {
        *why = {WAV_UNREADABLE, 0};
        return 0;
    }
    int64_t file_size = static_cast<int64_t>(size_on_disk);
    uint8_t head[TRACK_HEAD_SIZE];
    size_t got = track_read(file, head, sizeof head);
    WavCheck check = wav_check(head, static_cast<int64_t>(got));
    WavPlainData plain;
    if (check.reason != WAV_OK || std::ferror(file) ||
        !wav_plain_data(head, static_cast<int64_t>(got), file_size, &plain)) {
        bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) {
            *why = {WAV_UNREADABLE, 0};
            return 0;
        }
        if (check.reason != WAV_OK) {
            *why = check;
            return 0;
        }
        return track_of_whole_wav(path, request, track, why); /* laid out otherwise */
    }

    // A further data chunk after the samples would be counted by the
    // whole-file reader: the chunks that follow are walked as it walks them
    // (by id and length, pads as wav_chunk_end judges them), and where one
    // is "data" the file is read whole. The walk comes first, through a
    // handle of its own, so that a streamed run never hands on frames of a
    // track it would then take back.
    int64_t data_end = plain.data_at + plain.length;
    bool more_data = false;
    if (data_end < file_size) {
        FILE* after = std::fopen(local, "rb");
        int64_t from = data_end > static_cast<int64_t>(got) ? data_end : static_cast<int64_t>(got);
        bool placed = after != nullptr && track_skip(after, from);
        TrackTail tail = {after, head, got, data_end, {}, data_end};
        more_data = placed && track_tail_has_data(&tail, plain.data_at - WAV_CHUNK_HEADER_SIZE, file_size);
        bool failed = after == nullptr || !placed || std::ferror(after) != 0;
        if (after != nullptr) std::fclose(after);
        if (failed) {
            std::fclose(file);
            *why = {WAV_UNREADABLE, 0};
            return 0;
        }
    }
    if (more_data) {
        std::fclose(file);
        return track_of_whole_wav(path, request, track, why);
    }

    TrackWavReader reader = {file, head + plain.data_at, 0, plain.length};
    int64_t in_head = static_cast<int64_t>(got) - plain.data_at;
    reader.head_left = static_cast<size_t>(in_head < plain.length ? in_head : plain.length);
    TrackSource source = {&reader, track_wav_read, plain.stereo};
    track_of_source(source, request, track);
    track->declared_bytes = plain.declared;
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        *why = {WAV_UNREADABLE, 0};
        return 0;
    }
    return 1;
}
