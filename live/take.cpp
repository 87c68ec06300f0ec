#include "live/take.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

// Format notes. The header written is the canonical 44 bytes: "RIFF", the
// RIFF size (36 + data bytes), "WAVE"; "fmt " of 16 bytes: PCM (1), one
// channel, 44100 Hz, 88200 bytes a second, 2-byte blocks, 16 bits; "data"
// and its size. Only the two sizes, at offsets 4 and 40, ever change.
static constexpr int32_t TAKE_RIFF_SIZE_AT = 4;
static constexpr int32_t TAKE_DATA_SIZE_AT = 40;
static constexpr int32_t TAKE_BYTES_PER_SAMPLE = 2;

static void take_put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

static void take_put32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

// ---------------------------------------------------------------------------
// Reasons

static const char* const TAKE_REASON_TEXT[TAKE_REASON_COUNT] = {
    "ok",
    "the take's path is too long (259 bytes at most)",
    "no folder for the takes (no home directory, or it cannot be made)",
    "no new file can be made in the takes' folder",
    "the disk is full: the take stopped, and what was recorded is kept",
    "writing the take failed: it stopped, and what was recorded is kept",
    "the take reached the 4 GiB a WAV file holds: it stopped, and what was recorded is kept",
};

const char* take_reason_text(TakeReason reason) {
    if (reason < 0 || reason >= TAKE_REASON_COUNT) return "unknown reason";
    return TAKE_REASON_TEXT[reason];
}

// ---------------------------------------------------------------------------
// The file sink

static int64_t take_file_write(void* context, int64_t offset, const uint8_t* bytes, int64_t size, TakeReason* why) {
    FILE* file = static_cast<FILE*>(context);
    // The stream is unbuffered, so a seek writes nothing pending, and fwrite's
    // count is what reached the file.
    if (std::fseek(file, 0, SEEK_END) != 0) {
        *why = TAKE_WRITE_FAILED;
        return 0;
    }
    // fseek takes a long, 32 bits on Windows: the header's offsets fit, and
    // samples always go at the end, where the stream already is.
    if (offset < TAKE_HEADER_SIZE && std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
        *why = TAKE_WRITE_FAILED;
        return 0;
    }
    errno = 0;
    size_t done = std::fwrite(bytes, 1, static_cast<size_t>(size), file);
    if (done < static_cast<size_t>(size)) {
        bool full = errno == ENOSPC;
#if defined(EDQUOT)
        full = full || errno == EDQUOT;
#endif
        *why = full ? TAKE_DISK_FULL : TAKE_WRITE_FAILED;
        std::clearerr(file);
    }
    return static_cast<int64_t>(done);
}

static void take_file_close(void* context) { std::fclose(static_cast<FILE*>(context)); }

TakeSink take_file_sink(FILE* file) {
    std::setvbuf(file, nullptr, _IONBF, 0);
    return TakeSink{file, take_file_write, nullptr, take_file_close};
}

// ---------------------------------------------------------------------------
// The writer

static void take_sink_nothing(void*) {}

// Writes `size` bytes at `offset`; on a short write the take stops with the
// sink's reason. Returns the bytes written.
static int64_t take_write(TakeWriter* writer, int64_t offset, const uint8_t* bytes, int64_t size) {
    TakeReason why = TAKE_WRITE_FAILED;
    int64_t done = writer->sink.write(writer->sink.context, offset, bytes, size, &why);
    if (done < 0) done = 0;
    if (done < size) writer->stopped = why == TAKE_OK ? TAKE_WRITE_FAILED : why;
    return done;
}

static void take_header(uint8_t header[TAKE_HEADER_SIZE], int64_t data_bytes) {
    std::memcpy(header, "RIFF\0\0\0\0WAVEfmt ", 16);
    take_put32(header + 16, 16);
    take_put16(header + 20, 1);
    take_put16(header + 22, 1);
    take_put32(header + 24, SOUND_SAMPLE_RATE);
    take_put32(header + 28, SOUND_SAMPLE_RATE * TAKE_BYTES_PER_SAMPLE);
    take_put16(header + 32, TAKE_BYTES_PER_SAMPLE);
    take_put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    take_put32(header + TAKE_RIFF_SIZE_AT, static_cast<uint32_t>(data_bytes + TAKE_HEADER_SIZE - 8));
    take_put32(header + TAKE_DATA_SIZE_AT, static_cast<uint32_t>(data_bytes));
}

// The header with both sizes counting what is on file, in one write: the
// two sizes never disagree in the file, and the header's 44 bytes lie in
// the disk's first sector, which a power loss does not tear.
static int32_t take_write_sizes(TakeWriter* writer) {
    uint8_t header[TAKE_HEADER_SIZE];
    take_header(header, writer->written);
    TakeReason was = writer->stopped;
    int32_t done = take_write(writer, 0, header, TAKE_HEADER_SIZE) == TAKE_HEADER_SIZE;
    // A take that had stopped keeps the first reason.
    if (was != TAKE_OK || done) writer->stopped = was;
    if (!done) return 0;
    writer->counted = writer->written;
    ++writer->flushes;
    return 1;
}

int32_t take_begin(TakeWriter* writer, TakeSink sink) {
    std::memset(writer, 0, sizeof *writer);
    if (sink.sync == nullptr) sink.sync = take_sink_nothing;
    if (sink.close == nullptr) sink.close = take_sink_nothing;
    writer->sink = sink;
    writer->max_data_bytes = TAKE_MAX_DATA_BYTES;
    uint8_t header[TAKE_HEADER_SIZE];
    take_header(header, 0);
    if (take_write(writer, 0, header, TAKE_HEADER_SIZE) < TAKE_HEADER_SIZE) {
        writer->sink.close(writer->sink.context);
        return 0;
    }
    return 1;
}

// Puts the samples taken on file; the header follows when `header` says so,
// or when a flush's worth of samples lies on file uncounted.
static int32_t take_write_out(TakeWriter* writer, int32_t header) {
    if (writer->stopped != TAKE_OK) return 0;
    if (writer->pending > 0) {
        int64_t done = take_write(writer, TAKE_HEADER_SIZE + writer->written, writer->buffer, writer->pending);
        // A failed write may have put part of the block on file: whole
        // samples of it are kept and counted.
        int64_t kept = done & ~static_cast<int64_t>(TAKE_BYTES_PER_SAMPLE - 1);
        writer->written += kept;
        if (writer->stopped != TAKE_OK) {
            writer->lost += (writer->pending - kept) / TAKE_BYTES_PER_SAMPLE;
            writer->pending = 0;
            take_write_sizes(writer);
            return 0;
        }
        writer->pending = 0;
    }
    if (writer->counted == writer->written) return 1;
    if (!header && writer->written - writer->counted < TAKE_BUFFER_BYTES) return 1;
    return take_write_sizes(writer);
}

int32_t take_flush(TakeWriter* writer) { return take_write_out(writer, 1); }

int32_t take_spill(TakeWriter* writer) { return take_write_out(writer, 0); }

int32_t take_push(TakeWriter* writer, const int16_t* samples, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (writer->stopped != TAKE_OK) {
            writer->lost += count - i;
            return 0;
        }
        if (writer->written + writer->pending >= writer->max_data_bytes) {
            // This sample and the rest find no room: counted as lost, so
            // that take_end says the take is not whole.
            take_flush(writer);
            if (writer->stopped == TAKE_OK) writer->stopped = TAKE_TOO_LONG;
            writer->lost += count - i;
            return 0;
        }
        take_put16(writer->buffer + writer->pending, static_cast<uint16_t>(samples[i]));
        writer->pending += TAKE_BYTES_PER_SAMPLE;
        if (writer->pending == TAKE_BUFFER_BYTES) take_flush(writer);
    }
    return writer->stopped == TAKE_OK;
}

int32_t take_end(TakeWriter* writer) {
    take_flush(writer);
    writer->sink.sync(writer->sink.context);
    writer->sink.close(writer->sink.context);
    return writer->stopped == TAKE_OK || (writer->stopped == TAKE_TOO_LONG && writer->lost == 0);
}

// ---------------------------------------------------------------------------
// Where takes go

static int32_t take_join(char out[PATH_CAPACITY], const char* a, const char* b) {
    int n = std::snprintf(out, PATH_CAPACITY, "%s%s", a, b);
    if (n < 0 || n >= PATH_CAPACITY) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

int32_t take_folder_xdg(const char* xdg_data_home, const char* home, char out[PATH_CAPACITY], TakeReason* why) {
    int32_t made = 0;
    TakeReason reason = TAKE_NO_FOLDER;
    if (xdg_data_home != nullptr && xdg_data_home[0] == '/') {
        made = take_join(out, xdg_data_home, "/velmora/takes");
        reason = TAKE_PATH_TOO_LONG;
    } else if (home != nullptr && home[0] != 0) {
        made = take_join(out, home, "/.local/share/velmora/takes");
        reason = TAKE_PATH_TOO_LONG;
    }
    if (made) return 1;
    out[0] = 0;
    if (why != nullptr) *why = reason;
    return 0;
}

int32_t take_folder_beside(const char* settings, char out[PATH_CAPACITY]) {
    // The settings file's folder: everything up to its last separator.
    size_t cut = 0;
    for (size_t i = 0; settings[i] != 0; ++i)
        if (settings[i] == '/' || settings[i] == '\\') cut = i + 1;
    if (cut >= PATH_CAPACITY) {
        out[0] = 0;
        return 0;
    }
    char folder[PATH_CAPACITY];
    std::memcpy(folder, settings, cut);
    folder[cut] = 0;
    return take_join(out, folder, "takes");
}

void take_name(const std::tm* when, int32_t attempt, char out[PATH_CAPACITY]) {
    char suffix[16] = "";
    if (attempt > 1) std::snprintf(suffix, sizeof suffix, "-%d", static_cast<int>(attempt));
    std::snprintf(out, PATH_CAPACITY, "take-%04d-%02d-%02d-%02d%02d%02d%s.wav", when->tm_year + 1900, when->tm_mon + 1,
                  when->tm_mday, when->tm_hour, when->tm_min, when->tm_sec, suffix);
}

int32_t take_create(TakeWriter* writer, const char* folder, const std::tm* when, char path[PATH_CAPACITY]) {
    std::memset(writer, 0, sizeof *writer);
    path[0] = 0;
    std::error_code error;
    if (folder == nullptr || folder[0] == 0) {
        writer->stopped = TAKE_NO_FOLDER;
        return 0;
    }
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
        writer->stopped = TAKE_NO_FOLDER;
        return 0;
    }
    size_t n = std::strlen(folder);
    const char* separator = folder[n - 1] == '/' || folder[n - 1] == '\\' ? "" : "/";
    for (int32_t attempt = 1; attempt <= TAKE_NAME_TRIES; ++attempt) {
        char name[PATH_CAPACITY];
        take_name(when, attempt, name);
        char joined[PATH_CAPACITY + 2];
        std::snprintf(joined, sizeof joined, "%s%s", separator, name);
        if (!take_join(path, folder, joined)) {
            writer->stopped = TAKE_PATH_TOO_LONG;
            return 0;
        }
        if (std::filesystem::exists(path, error)) continue;
#if defined(_WIN32)
        // The Windows C runtime knows no exclusive mode; the check above is it.
        FILE* file = std::fopen(path, "wb");
#else
        // Exclusive: a take never replaces a file, even one made just now.
        FILE* file = std::fopen(path, "wbx");
#endif
        if (file == nullptr) {
            if (errno == EEXIST) continue;
            break;
        }
        if (take_begin(writer, take_file_sink(file))) return 1;
        std::filesystem::remove(path, error);
        path[0] = 0;
        return 0;
    }
    path[0] = 0;
    writer->stopped = TAKE_CANNOT_CREATE;
    return 0;
}
