#include "app/pitch_export.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/analysis_run.h"
#include "app/pitch.h"
#include "app/wav.h"
#include "core/pool.h"

static constexpr uint32_t EXPORT_POOL_SLACK = 256;  // pool bookkeeping beyond the samples

static uint32_t export_u16(const uint8_t* p) { return p[0] | p[1] << 8; }
static uint32_t export_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Estimates the frames [first, end) of a guessed chain of starts, keeping
// what each one consumed.
static void export_estimate(const SoundData* sound, ExportTrack* track, int32_t* consumed, size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) consumed[i] = analysis_frame(sound, track->starts[i], &track->estimates[i]);
}

ExportTrack pitch_export_track(const SoundData* sound, int32_t threads) {
    ExportTrack track;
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

    if (threads < 1) threads = 1;
    if (threads > EXPORT_MAX_THREADS) threads = EXPORT_MAX_THREADS;
    size_t workers = static_cast<size_t>(threads) < guessed ? static_cast<size_t>(threads) : guessed;
    std::vector<std::thread> pool;
    for (size_t t = 1; t < workers; ++t)
        pool.emplace_back(export_estimate, sound, &track, consumed.data(), guessed * t / workers,
                          guessed * (t + 1) / workers);
    export_estimate(sound, &track, consumed.data(), 0, guessed / workers);
    for (std::thread& t : pool) t.join();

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
    return track;
}

void pitch_export_explain(const uint8_t* bytes, int32_t size, char why[EXPORT_REASON_SIZE]) {
    if (bytes == nullptr || size < static_cast<int32_t>(WAV_HEADER_SIZE)) {
        std::snprintf(why, EXPORT_REASON_SIZE, "too short for a WAV header (%d bytes)", size);
    } else if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        std::snprintf(why, EXPORT_REASON_SIZE, "not a RIFF/WAVE file");
    } else if (std::memcmp(bytes + 12, "fmt", 3) != 0) {
        std::snprintf(why, EXPORT_REASON_SIZE, "the format chunk is not the first chunk");
    } else if (export_u16(bytes + 20) != WAV_FORMAT_PCM) {
        std::snprintf(why, EXPORT_REASON_SIZE, "not PCM (audio format %u)", export_u16(bytes + 20));
    } else if (export_u16(bytes + 22) != 1 && export_u16(bytes + 22) != 2) {
        std::snprintf(why, EXPORT_REASON_SIZE, "%u channels (only 1 or 2)", export_u16(bytes + 22));
    } else if (export_u32(bytes + 24) != static_cast<uint32_t>(WAV_SAMPLE_RATE)) {
        std::snprintf(why, EXPORT_REASON_SIZE, "sample rate %u Hz (only 44100)", export_u32(bytes + 24));
    } else if (export_u16(bytes + 34) != static_cast<uint32_t>(WAV_BITS_PER_SAMPLE)) {
        std::snprintf(why, EXPORT_REASON_SIZE, "%u bits per sample (only 16)", export_u16(bytes + 34));
    } else {
        std::snprintf(why, EXPORT_REASON_SIZE, "no data");
    }
}

// The track as CSV lines; 0 when writing fails.
static int32_t export_write(const ExportTrack& track, int32_t stereo, FILE* out) {
    int32_t bytes_per_frame = stereo ? 4 : 2;
    std::fputs(EXPORT_HEADER, out);
    char line[64];
    for (size_t i = 0; i < track.starts.size(); ++i) {
        double seconds = static_cast<double>(track.starts[i] / bytes_per_frame) / PITCH_SAMPLE_RATE;
        int length = std::snprintf(line, sizeof line, "%.6f,%.9g\n", seconds, static_cast<double>(track.estimates[i]));
        std::fwrite(line, 1, static_cast<size_t>(length), out);
    }
    return std::fflush(out) == 0 && !std::ferror(out);
}

int32_t pitch_export(const char* path, int32_t threads, FILE* out, char why[EXPORT_REASON_SIZE]) {
    why[0] = 0;
    errno = 0;
    FileData file = file_load(path);
    if (file.data == nullptr) {
        std::snprintf(why, EXPORT_REASON_SIZE, "%s", errno == ENOENT ? "not found" : "cannot be read");
        return 0;
    }
    uint32_t pool_size = static_cast<uint32_t>(file.size) + EXPORT_POOL_SLACK;
    void* memory = std::malloc(pool_size);
    if (memory == nullptr) {
        std::free(file.data);
        std::snprintf(why, EXPORT_REASON_SIZE, "out of memory");
        return 0;
    }
    MemoryPool pool = pool_init(memory, pool_size);
    SoundData sound = {};
    int32_t loaded = wav_load_bytes(&pool, &sound, file.data, file.size);
    if (!loaded) pitch_export_explain(file.data, file.size, why);
    std::free(file.data);
    int32_t ok = 0;
    if (loaded) {
        ExportTrack track = pitch_export_track(&sound, threads);
        ok = export_write(track, sound.stereo, out);
        if (!ok) std::snprintf(why, EXPORT_REASON_SIZE, "writing the output failed");
    }
    std::free(memory);
    return ok;
}
