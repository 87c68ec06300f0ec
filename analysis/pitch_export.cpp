#include "analysis/pitch_export.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "analysis/pitch.h"
#include "analysis/run.h"
#include "analysis/wav.h"
#include "core/pool.h"

static constexpr uint32_t EXPORT_POOL_SLACK = 256;     // pool bookkeeping beyond the samples
static constexpr size_t EXPORT_BLOCK = 256;            // frames per piece of work handed to a thread
static constexpr size_t EXPORT_LINE_SIZE = 64;         // room for one CSV line
static constexpr size_t EXPORT_READ_BUFFER = 1 << 20;  // stdio buffer for reading the file
static constexpr int64_t EXPORT_HEAD_SIZE = 4096;      // bytes read before the samples start to be analysed
// Bytes a frame may span: PITCH_FRAME_SIZE samples of two 16-bit channels.
static constexpr int64_t EXPORT_FRAME_SPAN = 4 * static_cast<int64_t>(PITCH_FRAME_SIZE);

// One frame's CSV line: its start in seconds and its estimate in hertz.
static void export_line(std::string* text, int32_t start, float estimate, int32_t bytes_per_frame) {
    double seconds = static_cast<double>(start / bytes_per_frame) / PITCH_SAMPLE_RATE;
    char line[EXPORT_LINE_SIZE];
    int length = std::snprintf(line, sizeof line, "%.6f,%.9g\n", seconds, static_cast<double>(estimate));
    text->append(line, static_cast<size_t>(length));
}

// How much of the file is in memory yet, for threads that analyse its
// samples while it is still being read. Guarded by `lock`; the reader
// wakes the waiters through `arrived` after every piece.
struct ExportReading {
    std::mutex lock;
    std::condition_variable arrived;
    int64_t done = 0;     // bytes of the file read so far
    bool ended = false;   // nothing more will come: all read, or the read failed
    int64_t data_at = 0;  // where the samples start in the file
};

// Waits until the first `sound_bytes` bytes of the samples are in memory;
// false when they never will be (no `reading` means they already are).
static bool export_wait(ExportReading* reading, int64_t sound_bytes) {
    if (reading == nullptr) return true;
    std::unique_lock<std::mutex> hold(reading->lock);
    reading->arrived.wait(hold, [&] { return reading->ended || reading->done >= reading->data_at + sound_bytes; });
    return reading->done >= reading->data_at + sound_bytes;
}

static void export_arrived(ExportReading* reading, int64_t done, bool ended) {
    {
        std::lock_guard<std::mutex> hold(reading->lock);
        reading->done = done;
        reading->ended = ended;
    }
    reading->arrived.notify_all();
}

// The guessed chain of frames, shared by the threads that estimate it. They
// take blocks of EXPORT_BLOCK frames in turn (so that a block of cheap
// unvoiced frames does not leave a thread idle) and each writes only the
// entries of its own blocks; joining the threads publishes them.
struct ExportWork {
    const SoundData* sound;
    ExportTrack* track;
    int32_t* consumed;               // PCM bytes each guessed frame consumed
    std::vector<std::string>* text;  // per block, its frames' CSV lines; null for none
    ExportReading* reading;          // the file still being read, or null
    int32_t bytes_per_frame;
    size_t guessed;  // frames in the chain
    std::atomic<size_t> next_block;
};

static void export_estimate(ExportWork* work) {
    for (;;) {
        size_t block = work->next_block.fetch_add(1, std::memory_order_relaxed);
        size_t first = block * EXPORT_BLOCK;
        if (first >= work->guessed) return;
        size_t end = first + EXPORT_BLOCK < work->guessed ? first + EXPORT_BLOCK : work->guessed;
        ExportTrack* track = work->track;
        int64_t needed = static_cast<int64_t>(track->starts[end - 1]) + EXPORT_FRAME_SPAN;
        if (!export_wait(work->reading, needed < work->sound->size ? needed : work->sound->size)) return;
        for (size_t i = first; i < end; ++i)
            work->consumed[i] = analysis_frame(work->sound, track->starts[i], &track->estimates[i]);
        if (work->text == nullptr) continue;
        std::string* text = &(*work->text)[block];
        text->reserve((end - first) * 24);
        for (size_t i = first; i < end; ++i)
            export_line(text, track->starts[i], track->estimates[i], work->bytes_per_frame);
    }
}

// The run of pitch_export_track; with `text`, also the CSV lines of its
// frames, in order, as pieces to be written one after another. With
// `reading`, the samples are still arriving: each frame waits for its
// bytes, and the track is empty if they never come.
static ExportTrack export_run(const SoundData* sound, int32_t threads, std::vector<std::string>* text,
                              ExportReading* reading) {
    ExportTrack track;
    if (!export_wait(reading, EXPORT_FRAME_SPAN < sound->size ? EXPORT_FRAME_SPAN : sound->size)) return track;
    // Each frame starts where the one before it leaves the read position, so
    // the starts are a chain. All but the last few frames consume a full
    // frame, though: the chain is guessed as whole steps of the first
    // frame's advance, every guessed frame is estimated in parallel, and
    // the guess is then checked link by link against what each frame really
    // consumed. From the first link that does not hold (the short frames at
    // the end) the run goes on one frame at a time, as in the viewer.
    int32_t first = analysis_frame(sound, 0, nullptr);
    if (first == 0) return track;
    int64_t step = analysis_next_pos(sound, 0, first);
    size_t guessed = static_cast<size_t>((static_cast<int64_t>(sound->size) + step - 1) / step);
    track.starts.resize(guessed);
    track.estimates.resize(guessed);
    std::vector<int32_t> consumed(guessed);
    for (size_t i = 0; i < guessed; ++i) track.starts[i] = static_cast<int32_t>(static_cast<int64_t>(i) * step);
    int32_t bytes_per_frame = sound->stereo ? 4 : 2;
    if (text != nullptr) text->assign((guessed + EXPORT_BLOCK - 1) / EXPORT_BLOCK, std::string());

    if (threads < 1) threads = 1;
    if (threads > EXPORT_MAX_THREADS) threads = EXPORT_MAX_THREADS;
    size_t blocks = (guessed + EXPORT_BLOCK - 1) / EXPORT_BLOCK;
    size_t workers = static_cast<size_t>(threads) < blocks ? static_cast<size_t>(threads) : blocks;
    ExportWork work = {sound, &track, consumed.data(), text, reading, bytes_per_frame, guessed, {0}};
    std::vector<std::thread> pool;
    for (size_t t = 1; t < workers; ++t) pool.emplace_back(export_estimate, &work);
    export_estimate(&work);
    for (std::thread& t : pool) t.join();

    if (!export_wait(reading, sound->size)) return ExportTrack();
    // A guessed frame is real when its start is where the real frames
    // before it leave the read position. The run goes on from the first one
    // that is not (or past the last), one frame at a time; if the data ends
    // there, that first read says so.
    size_t real = 0;
    int32_t pos = 0;
    while (real < guessed && track.starts[real] == pos && consumed[real] != 0) {
        pos = analysis_next_pos(sound, pos, consumed[real]);
        ++real;
    }
    track.starts.resize(real);
    track.estimates.resize(real);
    for (float estimate;;) {
        int32_t n = analysis_frame(sound, pos, &estimate);
        if (n == 0) break;
        track.starts.push_back(pos);
        track.estimates.push_back(estimate);
        pos = analysis_next_pos(sound, pos, n);
    }
    if (text != nullptr) {
        // Whole blocks of real frames keep their lines; the rest are written
        // again from the frames the run really has.
        size_t kept = real / EXPORT_BLOCK;
        text->resize(kept + 1);
        std::string& tail = text->back();
        tail.clear();
        for (size_t i = kept * EXPORT_BLOCK; i < track.starts.size(); ++i)
            export_line(&tail, track.starts[i], track.estimates[i], bytes_per_frame);
    }
    return track;
}

ExportTrack pitch_export_track(const SoundData* sound, int32_t threads) {
    return export_run(sound, threads, nullptr, nullptr);
}

// The lines after EXPORT_HEADER, piece by piece; 0 when writing fails.
static int32_t export_write(const std::vector<std::string>& text, FILE* out) {
    std::fputs(EXPORT_HEADER, out);
    for (const std::string& piece : text) std::fwrite(piece.data(), 1, piece.size(), out);
    return std::fflush(out) == 0 && !std::ferror(out);
}

// The file at `path` opened as file_load opens it (see file_local_path),
// with a large stdio buffer; null when it cannot be.
static FILE* export_open(const char* path) {
    path = file_local_path(path, FILE_DROP_LEADING_SEPARATOR);
    if (path == nullptr || strnlen(path, FILE_PATH_CAPACITY) >= static_cast<size_t>(FILE_PATH_CAPACITY))
        return nullptr; /* path too long */
    FILE* file = std::fopen(path, "rb");
    if (file != nullptr) std::setvbuf(file, nullptr, _IOFBF, EXPORT_READ_BUFFER);
    return file;
}

// The samples where they lie in `bytes` (see wav_plain_data).
static void export_sound_in_place(const uint8_t* bytes, const WavPlainData& plain, SoundData* sound) {
    sound->pool = nullptr;  // the samples belong to the file's bytes
    sound->data = reinterpret_cast<int16_t*>(const_cast<uint8_t*>(bytes) + plain.data_at);
    sound->size = static_cast<int32_t>(plain.length);
    sound->stereo = plain.stereo;
}

// The samples of an admitted file where they already lie in `file`, when
// the reader would copy one run of bytes: laid out plainly, with every byte
// of the reader's total in that first chunk (any later data chunks are
// empty). Then neither a pool for the samples nor their copy is needed.
// Returns 0 otherwise, and the caller takes the reader's copy.
static int32_t export_samples_in_place(const FileData& file, SoundData* sound) {
    WavPlainData plain;
    if (!wav_plain_data(file.data, file.size, file.size, &plain)) return 0;
    uintptr_t at = reinterpret_cast<uintptr_t>(file.data + plain.data_at);
    if (plain.length != wav_data_size(file.data, file.size) || at % alignof(int16_t) != 0) return 0;
    export_sound_in_place(file.data, plain, sound);
    return 1;
}

// The samples copied by the reader into a pool of their own, the size of
// the file (so a file larger than the viewer's resource pool is exported
// too). Returns 0 with the reason in `why`; `*memory` is the pool's storage
// to be freed by the caller.
static int32_t export_samples_in_pool(const FileData& file, SoundData* sound, void** memory,
                                      char why[EXPORT_REASON_SIZE]) {
    uint32_t pool_size = static_cast<uint32_t>(file.size) + EXPORT_POOL_SLACK;
    *memory = std::malloc(pool_size);
    if (*memory == nullptr) {
        wav_describe({WAV_OUT_OF_MEMORY, 0}, why);
        return 0;
    }
    MemoryPool pool = pool_init(*memory, pool_size);
    WavCheck check;
    if (wav_load_bytes(&pool, sound, file.data, file.size, &check)) return 1;
    wav_describe(check, why);
    return 0;
}

// The whole file, read as file_read reads it (one zero byte after it; a
// file that shrinks meanwhile gives the bytes actually read), with its
// analysis started while it is read: once the first bytes show where the
// samples will lie, the frames are estimated as their bytes arrive. The
// guess is checked against the reader once the file is in; only a file
// laid out otherwise is analysed again. Returns 0 with the reason in `why`.
int32_t pitch_export(const char* path, int32_t threads, FILE* out, char why[EXPORT_REASON_SIZE]) {
    why[0] = 0;
    WavReason usable = file_check_path(path);
    FILE* file = usable == WAV_OK ? export_open(path) : nullptr;
    if (file == nullptr) {
        wav_describe({usable != WAV_OK ? usable : WAV_UNREADABLE, 0}, why);
        return 0;
    }
    long end = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    uint8_t* bytes = nullptr;
    if (end >= 0 && end <= INT32_MAX - 1 && std::fseek(file, 0, SEEK_SET) == 0)
        bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(end) + 1));
    if (bytes == nullptr) {
        std::fclose(file);
        wav_describe({WAV_UNREADABLE, 0}, why); /* size unknown, too large, or no memory */
        return 0;
    }
    int64_t size = end;
    int64_t got = 0;
    auto read_up_to = [&](int64_t limit) {
        while (got < limit) {
            int64_t left = limit - got;
            size_t want =
                left < static_cast<int64_t>(EXPORT_READ_BUFFER) ? static_cast<size_t>(left) : EXPORT_READ_BUFFER;
            size_t n = std::fread(bytes + got, 1, want, file);
            got += static_cast<int64_t>(n);
            if (n < want) return false;  // the end came early, or an error
        }
        return true;
    };

    ExportReading reading;
    SoundData guess = {};
    std::vector<std::string> text;
    bool early_run = false;  // the analysis was started on the guess
    bool whole = read_up_to(size < EXPORT_HEAD_SIZE ? size : EXPORT_HEAD_SIZE);
    WavPlainData plain;
    if (whole && got < size && wav_plain_data(bytes, got, size, &plain)) {
        export_sound_in_place(bytes, plain, &guess);
        reading.data_at = plain.data_at;
        reading.done = got;
        early_run = true;
        std::thread early([&] { export_run(&guess, threads, &text, &reading); });
        while (whole && got < size) {
            int64_t piece_end = got + static_cast<int64_t>(EXPORT_READ_BUFFER);
            whole = read_up_to(piece_end < size ? piece_end : size);
            export_arrived(&reading, got, false);
        }
        export_arrived(&reading, got, true);
        early.join();
    } else if (whole) {
        whole = read_up_to(size);
    }
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::free(bytes);
        wav_describe({WAV_UNREADABLE, 0}, why);
        return 0;
    }
    bytes[got] = 0;
    FileData data = {bytes, static_cast<int32_t>(got)};

    void* memory = nullptr;
    SoundData sound = {};
    int32_t loaded = 0;
    if (export_samples_in_place(data, &sound)) {
        loaded = 1;
        bool guessed_right =
            early_run && whole && sound.data == guess.data && sound.size == guess.size && sound.stereo == guess.stereo;
        if (!guessed_right) {
            text.clear();
            export_run(&sound, threads, &text, nullptr);
        }
    } else {
        loaded = export_samples_in_pool(data, &sound, &memory, why);
        text.clear();
        if (loaded) export_run(&sound, threads, &text, nullptr);
    }
    int32_t ok = 0;
    if (loaded) {
        ok = export_write(text, out);
        if (!ok) std::snprintf(why, EXPORT_REASON_SIZE, "writing the output failed");
    }
    std::free(bytes);
    std::free(memory);
    return ok;
}
