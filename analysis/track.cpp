#include "analysis/track.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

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

// One export run: the runner's record, the growing store it keeps its
// frames in, and the track it fills.
struct TrackRun {
    PitchTrack* track;
    int32_t prominence;       // 1 to fill track->prominence
    int32_t confidence_kept;  // 1 when the method gives a confidence
    int32_t threads;
    int32_t batch;                  // frames analysed at a time
    std::vector<uint64_t> records;  // the store's records, 8-byte aligned
    std::vector<float> hz;
    std::vector<float> confidence;
    std::vector<uint64_t> state;
    PitchRun run;
};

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
}

// The prominence is the cepstrum's, whichever the method: of the cepstral
// frame at each start.
static void track_each(void* user, const SoundData* window, int32_t at, int64_t index) {
    TrackRun* t = static_cast<TrackRun*>(user);
    t->track->prominence[static_cast<size_t>(index)] = static_cast<float>(prominence_frame(window, at));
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
    t->threads = request.threads < 1 ? 1 : request.threads;
    t->batch = t->threads * TRACK_BLOCKS_PER_THREAD * TRACK_BLOCK;
    t->state.assign((static_cast<size_t>(method->state_size) + 7) / 8, 0);
    t->confidence_kept = method->has_confidence;
    PitchRunStore store = {};  // grown below
    PitchRunSink sink = {t, track_due, request.prominence ? track_each : nullptr, nullptr, track_final};
    pitch_run_begin(&t->run, method, stereo, 0, 0, INT64_MAX, t->state.data(), store, track_grow, t, sink);
    int32_t first = method->lookahead == PITCH_FINAL_AT_END ? t->batch : method->lookahead + t->batch;
    track_grow(t, first, &t->run.store);
}

// Runs the frames due in `window` and counts the progress.
static void track_window(TrackRun* t, const SoundData* window, int64_t base, int32_t at_end,
                         const TrackRequest& request) {
    int64_t from = t->run.next_start;
    pitch_run_window(&t->run, window, base, at_end, 0, t->threads, t->batch);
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

int32_t track_of_source(const TrackSource& source, const TrackRequest& request, PitchTrack* track) {
    // Each window keeps the bytes from the first frame not yet run on (and
    // the context its method reads before it).
    int32_t stereo = source.stereo;
    int64_t bps = stereo ? 4 : 2;
    track_begin(track, stereo, 0);
    TrackRun t;
    track_run_begin(&t, request, stereo, track);
    const PitchMethod* method = t.run.method;
    int64_t before = method->context_before * bps;
    int64_t span = (PITCH_FRAME_SIZE + method->context_after) * bps;
    size_t capacity = static_cast<size_t>(before + span + static_cast<int64_t>(t.batch) * PITCH_HOP * bps);
    std::vector<int16_t> buffer(capacity / 2);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer.data());
    size_t have = 0;  // bytes in the buffer, from the window's base on
    int64_t base = 0;
    bool ended = false;
    for (;;) {
        while (!ended && have < capacity) {
            size_t want = capacity - have;
            size_t n = source.read(source.context, bytes + have, want);
            have += n;
            if (n < want) ended = true;
        }
        if (ended) track->data_bytes = base + static_cast<int64_t>(have);
        SoundData window = {nullptr, buffer.data(), static_cast<int32_t>(have), stereo};
        track_window(&t, &window, base, ended, request);
        if (t.run.ended) break;
        int64_t keep_from = t.run.next_start - (t.run.next_start < before ? t.run.next_start : before);
        size_t drop = static_cast<size_t>(keep_from - base);
        std::memmove(bytes, bytes + drop, have - drop);
        have -= drop;
        base += static_cast<int64_t>(drop);
    }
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

    TrackWavReader reader = {file, head + plain.data_at, 0, plain.length};
    int64_t in_head = static_cast<int64_t>(got) - plain.data_at;
    reader.head_left = static_cast<size_t>(in_head < plain.length ? in_head : plain.length);
    TrackSource source = {&reader, track_wav_read, plain.stereo};
    track_of_source(source, request, track);
    if (std::ferror(file)) {
        std::fclose(file);
        *why = {WAV_UNREADABLE, 0};
        return 0;
    }
    bool file_ended = reader.left > 0;  // the file ended before its samples did

    // A further data chunk after the samples would be counted by the
    // whole-file reader: the chunks that follow are walked as it walks them
    // (by id and length, pads as wav_chunk_end judges them), and where one
    // is "data" the file is read whole.
    TrackTail tail = {file, head, got, plain.data_at + plain.length, {}, 0};
    tail.window_at = tail.next;
    bool more_data = !file_ended && track_tail_has_data(&tail, plain.data_at - WAV_CHUNK_HEADER_SIZE, file_size);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        *why = {WAV_UNREADABLE, 0};
        return 0;
    }
    if (more_data) return track_of_whole_wav(path, request, track, why);
    return 1;
}
