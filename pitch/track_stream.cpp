/*
 * Turns a track's blocks of frames into text and writes it in order. The begin call picks the
 * destination: a format whose head can be written at once goes straight to the output, any other
 * to a spool file, which the end call copies behind the finished head. Blocks go in between those
 * two calls, in track order, since the running totals carry the voiced count from one to the next.
 * The first error stays in the stream and turns later writes into no-ops.
 */
#include "pitch/track_stream.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

static constexpr size_t STREAM_PIECE = 512;         // frames one thread formats at a time
static constexpr size_t STREAM_COPY = 1 << 16;      // bytes copied at a time from the temporary file
static constexpr int32_t STREAM_MOST_THREADS = 64;  // formatting beyond this many threads gains nothing

FILE* track_stream_temporary(std::string* folder) {
    std::error_code error;
    std::filesystem::path dir = std::filesystem::temp_directory_path(error);
    *folder = dir.string();
    if (error) {
        // The one the environment names that is not a folder.
        const char* named = std::getenv("TMPDIR");
        *folder = named != nullptr && named[0] != 0 ? named : "the temporary folder";
        errno = error.value();
        return nullptr;
    }
#if defined(_WIN32)
    // Windows keeps an open file against removal; its own temporary file
    // goes when closed.
    return std::tmpfile();
#else
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[48];
        std::snprintf(name, sizeof name, "velmora-pitch-%08x%08x", static_cast<unsigned>(random()),
                      static_cast<unsigned>(random()));
        std::string path = (dir / name).string();
        // Cleared so that a stale EEXIST can't pass for a name clash: only a clash earns another
        // random name, other failures return at once.
        errno = 0;
        FILE* file = std::fopen(path.c_str(), "w+bx");  // exclusive: never another's file
        if (file == nullptr && errno == EEXIST) continue;
        if (file == nullptr) return nullptr;
        // Removes the name while the stream stays open; the data lives until fclose, so no later
        // path has to delete it.
        std::filesystem::remove(path, error);
        return file;
    }
    errno = EEXIST;
    return nullptr;
#endif
}

static int32_t stream_write(TrackStream* stream, FILE* to, const std::string& text) {
    if (stream->error != 0) return 0;
    errno = 0;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), to) != text.size()) {
        stream->error = errno != 0 ? errno : EIO;
        stream->spool_failed = to == stream->spool;
        return 0;
    }
    return 1;
}

int32_t track_stream_begin(TrackStream* stream, const TrackFormatOptions& options, const std::string& name, FILE* out,
                           int32_t threads, int32_t bytes_per_frame) {
    // Kept as a pointer, so the caller's options must outlive track_stream_end; the name is
    // copied.
    stream->options = &options;
    stream->name = name;
    stream->out = out;
    stream->spool = nullptr;
    stream->threads = threads < 1 ? 1 : threads > STREAM_MOST_THREADS ? STREAM_MOST_THREADS : threads;
    stream->totals = {bytes_per_frame, 0, 0, 0, 0.0};
    stream->error = 0;
    stream->spool_failed = 0;
    const TrackFormat* format = track_format(options.format);
    if (format->head_needs_totals) {
        errno = 0;
        stream->spool = track_stream_temporary(&stream->spool_folder);
        if (stream->spool == nullptr) {
            stream->error = errno != 0 ? errno : EIO;
            stream->spool_failed = 1;
        }
        return stream->spool != nullptr;
    }
    std::string head;
    format->head(options, name, stream->totals, &head);
    return stream_write(stream, out, head);
}

// Piece p of a block: its frames p * STREAM_PIECE on, at most STREAM_PIECE.
static TrackFrames stream_piece(const TrackFrames& frames, size_t p) {
    TrackFrames piece = frames;
    size_t at = p * STREAM_PIECE;
    piece.first = frames.first + static_cast<int64_t>(at);
    piece.count = frames.count - at < STREAM_PIECE ? frames.count - at : STREAM_PIECE;
    piece.starts += at;
    piece.estimates += at;
    // Null marks a value the track lacks and must stay null, as an offset would make it look
    // present.
    if (piece.prominence != nullptr) piece.prominence += at;
    if (piece.confidence != nullptr) piece.confidence += at;
    return piece;
}

int32_t track_stream_frames(TrackStream* stream, const TrackFrames& frames) {
    if (stream->error != 0) return 0;
    const TrackFormatOptions& options = *stream->options;
    const TrackFormat* format = track_format(options.format);
    // Rounds up: 1200 frames give 1711 / 512 = 3 pieces of 512, 512 and 176 frames; an empty block
    // gives none.
    size_t pieces = (frames.count + STREAM_PIECE - 1) / STREAM_PIECE;
    std::vector<std::string> texts(pieces);
    std::vector<int64_t> voiced_before(pieces);
    // The pieces' places in the count of points, by a scan before they are
    // formatted apart.
    FormatTotals totals = stream->totals;
    // With 40 voiced frames before the block and 300 and 200 in its first two pieces, the pieces
    // start at 40, 340 and 540, so none has to wait for another's text.
    for (size_t p = 0; p < pieces; ++p) {
        voiced_before[p] = totals.voiced;
        format_count(stream_piece(frames, p), options.time_center, &totals);
    }
    auto format_piece = [&](size_t p) {
        TrackFrames piece = stream_piece(frames, p);
        texts[p].reserve(piece.count * 32);
        format->block(options, piece, voiced_before[p], &texts[p]);
    };
    // Strides share out the pieces without a lock: with 3 workers and 7 pieces, the calling thread
    // takes 0, 3 and 6, the others 1, 4 and 2, 5. Each piece fills only its own string. A single
    // piece starts no thread.
    size_t workers = static_cast<size_t>(stream->threads) < pieces ? static_cast<size_t>(stream->threads) : pieces;
    std::vector<std::thread> pool;
    for (size_t w = 1; w < workers; ++w)
        pool.emplace_back([&, w] {
            for (size_t p = w; p < pieces; p += workers) format_piece(p);
        });
    for (size_t p = 0; p < pieces; p += (workers > 1 ? workers : 1)) format_piece(p);
    for (std::thread& t : pool) t.join();
    stream->totals = totals;
    FILE* to = stream->spool != nullptr ? stream->spool : stream->out;
    for (const std::string& text : texts)
        if (!stream_write(stream, to, text)) return 0;
    return 1;
}

int32_t track_stream_end(TrackStream* stream, int64_t data_bytes) {
    const TrackFormatOptions& options = *stream->options;
    const TrackFormat* format = track_format(options.format);
    stream->totals.data_bytes = data_bytes;
    if (stream->spool != nullptr) {
        std::string head;
        format->head(options, stream->name, stream->totals, &head);
        stream_write(stream, stream->out, head);
        // A stream open for update needs a repositioning call between writing and reading.
        std::rewind(stream->spool);
        std::vector<char> piece(STREAM_COPY);
        while (stream->error == 0) {
            size_t n = std::fread(piece.data(), 1, piece.size(), stream->spool);
            if (n == 0) break;
            stream_write(stream, stream->out, std::string(piece.data(), n));
        }
        // fread gives 0 both at the end and on a failed read; ferror tells a cut-off copy from a
        // complete one.
        if (stream->error == 0 && std::ferror(stream->spool)) {
            stream->error = EIO;
            stream->spool_failed = 1;
        }
        std::fclose(stream->spool);
        stream->spool = nullptr;
    }
    std::string tail;
    format->tail(options, &tail);
    stream_write(stream, stream->out, tail);
    errno = 0;
    // Buffered text can fail as late as the flush, so a full disk may first show here. The output
    // stays open for the caller.
    if (stream->error == 0 && (std::fflush(stream->out) != 0 || std::ferror(stream->out)))
        stream->error = errno != 0 ? errno : EIO;
    return stream->error == 0;
}
