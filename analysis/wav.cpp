#include "analysis/wav.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

// Format notes. A RIFF file is "RIFF", a length, a form type ("WAVE"), then
// chunks, each a 4-byte id, a 4-byte little-endian length L and L bytes,
// padded to an even offset by one byte that L does not count (which some
// writers leave out; see wav_chunk_end). A chunk id is four printable ASCII
// characters. The format chunk's
// content: audio format (2 bytes), channels (2), sample rate (4), byte rate
// (4), block alignment (2), bits per sample (2).

static constexpr uint32_t WAV_AUDIO_FORMAT_AT = 20;
static constexpr uint32_t WAV_CHANNELS_AT = 22;
static constexpr uint32_t WAV_SAMPLE_RATE_AT = 24;
static constexpr uint32_t WAV_BITS_AT = 34;
static constexpr uint32_t WAV_FORMAT_LENGTH_AT = 16;

static uint32_t wav_u16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }

static uint32_t wav_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// ---------------------------------------------------------------------------
// Reasons

static const char* const WAV_REASON_TEXT[WAV_REASON_COUNT] = {
    "ok",
    "path too long (259 bytes at most)",
    "path too long for the file system",
    "not found",
    "not a regular file",
    "cannot be read",
    "too short for a WAV header (%u bytes)",
    "not a RIFF/WAVE file",
    "the format chunk is not the first chunk",
    "%u channels (only 1 or 2)",
    "%u bits per sample (only 16)",
    "sample rate %u Hz (only 44100)",
    "not PCM (audio format %u)",
    "no data",
    "longer than the viewer holds (about 9.5 minutes of stereo, 19 of mono); velmora-pitch exports it",
    "out of memory",
};

int32_t wav_reason_convertible(WavReason reason) {
    switch (reason) {
    case WAV_TOO_SHORT:
    case WAV_NOT_RIFF:
    case WAV_FORMAT_NOT_FIRST:
    case WAV_BAD_CHANNELS:
    case WAV_BAD_BITS:
    case WAV_BAD_RATE:
    case WAV_NOT_PCM:
    case WAV_NO_DATA:
        return 1;
    default:
        return 0;
    }
}

const char* wav_reason_text(WavReason reason) {
    if (reason < 0 || reason >= WAV_REASON_COUNT) return "unknown reason";
    return WAV_REASON_TEXT[reason];
}

void wav_describe(WavCheck check, char out[WAV_REASON_SIZE]) {
    const char* text = wav_reason_text(check.reason);
    // The table's texts hold at most one "%u", and no other conversion.
    const char* hole = std::strstr(text, "%u");
    if (hole == nullptr) {
        std::snprintf(out, WAV_REASON_SIZE, "%s", text);
        return;
    }
    std::snprintf(out, WAV_REASON_SIZE, "%.*s%u%s", static_cast<int>(hole - text), text, check.value, hole + 2);
}

static void wav_say(WavCheck* why, WavReason reason, uint32_t value = 0) {
    if (why != nullptr) *why = {reason, value};
}

// ---------------------------------------------------------------------------
// Whole files

const char* file_local_path(const char* path, int32_t drop_separator) {
    if (path != nullptr && drop_separator && (path[0] == '/' || path[0] == '\\')) return path + 1;
    return path;
}

WavReason file_check_path(const char* path, FilePathRule rule) {
    path = file_local_path(path, FILE_DROP_LEADING_SEPARATOR);
    if (path == nullptr) return WAV_NOT_FOUND;
    bool system = rule == FILE_PATHS_SYSTEM;
    size_t capacity = static_cast<size_t>(system ? FILE_SYSTEM_PATH_CAPACITY : FILE_PATH_CAPACITY);
    if (strnlen(path, capacity) >= capacity) return system ? WAV_PATH_TOO_LONG_SYSTEM : WAV_PATH_TOO_LONG;
    // Asked of the file system without opening: opening a FIFO nobody
    // writes would block until somebody does.
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return WAV_NOT_FOUND;
    if (system && error == std::errc::filename_too_long) return WAV_PATH_TOO_LONG_SYSTEM;
    if (error) return WAV_OK;  // let the open say what is wrong
    if (status.type() != std::filesystem::file_type::regular) return WAV_NOT_REGULAR;
    return WAV_OK;
}

FileData file_load(const char* path, WavCheck* why, FilePathRule rule) {
    FileData none = {nullptr, 0};
    WavReason checked = file_check_path(path, rule);
    if (checked != WAV_OK) {
        wav_say(why, checked);
        return none;
    }
    // The path fits its rule's limit: opened as it is.
    FILE* file = fopen(file_local_path(path, FILE_DROP_LEADING_SEPARATOR), "rb");
    if (file == nullptr) {
        wav_say(why, WAV_UNREADABLE);
        return none; /* cannot open */
    }
    FileData result = file_read(file);
    if (result.data == nullptr) {
        // file_read fails on the size limit or a failed read; tell them apart.
        long end = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
        wav_say(why, end > INT32_MAX - 1 ? WAV_TOO_LONG : WAV_UNREADABLE);
    } else {
        wav_say(why, WAV_OK);
    }
    fclose(file);
    return result;
}

FileData file_read(FILE* file) {
    FileData none = {nullptr, 0};
    long end = -1;
    if (fseek(file, 0, SEEK_END) == 0) end = ftell(file);
    // The size plus the added zero byte must fit a 32-bit signed size.
    if (end < 0 || end > INT32_MAX - 1 || fseek(file, 0, SEEK_SET) != 0) return none; /* size unknown or too large */
    int32_t size = static_cast<int32_t>(end);
    uint8_t* data = static_cast<uint8_t*>(malloc(static_cast<size_t>(size) + 1));
    if (data == nullptr) return none; /* out of memory */
    int32_t got = 0;
    while (got < size) {
        int32_t want = size - got < FILE_READ_PIECE ? size - got : FILE_READ_PIECE;
        size_t n = fread(data + got, 1, static_cast<size_t>(want), file);
        if (n == 0) break; /* end of file, or a read error */
        got += static_cast<int32_t>(n);
    }
    if (ferror(file)) {
        free(data);
        return none; /* read error (a directory, a failing device) */
    }
    // A file cut short while it was read yields what was read, never the
    // uninitialised rest of the buffer.
    data[got] = 0;
    return {data, got};
}

// ---------------------------------------------------------------------------
// WAV files

WavCheck wav_check(const uint8_t* bytes, int64_t size) {
    if (size < WAV_HEADER_SIZE || bytes == nullptr) return {WAV_TOO_SHORT, static_cast<uint32_t>(size < 0 ? 0 : size)};
    if (memcmp(bytes, "RIFF", 4) != 0) return {WAV_NOT_RIFF, 0};
    if (memcmp(bytes + 8, "WAVE", 4) != 0) return {WAV_NOT_RIFF, 0};
    if (memcmp(bytes + 12, "fmt", 3) != 0) return {WAV_FORMAT_NOT_FIRST, 0};
    uint32_t channels = wav_u16(bytes + WAV_CHANNELS_AT);
    if (channels != 1 && channels != 2) return {WAV_BAD_CHANNELS, channels};
    uint32_t bits = wav_u16(bytes + WAV_BITS_AT);
    if (bits != static_cast<uint32_t>(WAV_BITS_PER_SAMPLE)) return {WAV_BAD_BITS, bits};
    uint32_t rate = wav_u32(bytes + WAV_SAMPLE_RATE_AT);
    if (rate != static_cast<uint32_t>(SOUND_SAMPLE_RATE)) return {WAV_BAD_RATE, rate};
    uint32_t format = wav_u16(bytes + WAV_AUDIO_FORMAT_AT);
    if (format != static_cast<uint32_t>(WAV_FORMAT_PCM)) return {WAV_NOT_PCM, format};
    return {WAV_OK, 0};
}

int32_t wav_check_header(const uint8_t* bytes, uint32_t size) { return wav_check(bytes, size).reason == WAV_OK; }

static bool wav_is_chunk_id(const uint8_t* p) {
    for (int32_t k = 0; k < 4; ++k)
        if (p[k] < 0x20 || p[k] > 0x7E) return false;
    return true;
}

int64_t wav_chunk_end(int64_t end, int64_t length, const uint8_t* next, int64_t available) {
    if (length % 2 == 0) return end;
    if (available >= 1 && next[0] == 0) return end + 1;       // the pad byte
    if (available >= 4 && wav_is_chunk_id(next)) return end;  // a writer that leaves it out
    return end + 1;
}

// Walks the chunks after the format chunk and calls visit(content offset,
// content length) for every "data" chunk, with the length clipped to the
// bytes the file holds. Offsets are 64-bit: a 32-bit length near 2^32 must
// not wrap the walk back into the file. Returns the total length visited.
template <typename Visit>
static int64_t wav_walk_data(const uint8_t* bytes, int32_t size, Visit visit) {
    int64_t total = 0;
    int64_t offset = static_cast<int64_t>(WAV_FORMAT_OFFSET) + wav_u32(bytes + WAV_FORMAT_LENGTH_AT);
    // The 8-byte chunk header must lie before the file's last byte.
    while (offset + WAV_CHUNK_HEADER_SIZE < static_cast<int64_t>(size)) {
        int64_t length = wav_u32(bytes + offset + 4);
        int64_t content = offset + WAV_CHUNK_HEADER_SIZE;
        if (memcmp(bytes + offset, "data", 4) == 0) {
            int64_t present = length < size - content ? length : size - content;
            visit(content, present);
            total += present;
        }
        int64_t end = content + length;
        offset = end < size ? wav_chunk_end(end, length, bytes + end, size - end) : end;
    }
    return total;
}

int32_t wav_data_size(const uint8_t* bytes, int32_t size) {
    if (size < 0 || !wav_check_header(bytes, static_cast<uint32_t>(size))) return 0;
    // Clipped chunks end the walk and unclipped ones are disjoint ranges of
    // the file, so the total never exceeds `size`.
    return static_cast<int32_t>(wav_walk_data(bytes, size, [](int64_t, int64_t) {}));
}

int32_t wav_plain_data(const uint8_t* bytes, int64_t got, int64_t file_size, WavPlainData* plain) {
    if (got > file_size || wav_check(bytes, got).reason != WAV_OK) return 0;
    int64_t chunk = static_cast<int64_t>(WAV_FORMAT_OFFSET) + wav_u32(bytes + WAV_FORMAT_LENGTH_AT);
    int64_t content = chunk + WAV_CHUNK_HEADER_SIZE;
    if (content > got || content >= file_size || memcmp(bytes + chunk, "data", 4) != 0) return 0;
    if (content % 2 != 0) return 0; /* samples off the 16-bit grid */
    int64_t length = wav_u32(bytes + chunk + 4);
    int64_t present = length < file_size - content ? length : file_size - content;
    if (present == 0) return 0;
    plain->data_at = content;
    plain->length = present;
    plain->declared = length;
    plain->stereo = wav_u16(bytes + WAV_CHANNELS_AT) != 1 ? 1 : 0;
    return 1;
}

int32_t wav_load_bytes(MemoryPool* pool, SoundData* sound, const uint8_t* bytes, int32_t size, WavCheck* why) {
    if (pool == nullptr || sound == nullptr) {
        wav_say(why, WAV_OUT_OF_MEMORY);
        return 0;
    }
    int32_t n = wav_data_size(bytes, size);
    if (n == 0) {
        WavCheck header = wav_check(bytes, size);
        wav_say(why, header.reason != WAV_OK ? header.reason : WAV_NO_DATA, header.value);
        return 0; /* rejected header, or no data */
    }
    uint32_t rounded = (static_cast<uint32_t>(n) + (POOL_ALIGN - 1)) & ~(POOL_ALIGN - 1);
    uint8_t* block = static_cast<uint8_t*>(pool_alloc(pool, rounded));
    if (block == nullptr) {
        *sound = {};
        wav_say(why, WAV_TOO_LONG);
        return 0; /* pool exhausted */
    }
    int64_t copied = 0;
    wav_walk_data(bytes, size, [&](int64_t content, int64_t length) {
        mem_copy(block + copied, bytes + content, static_cast<int32_t>(length));
        copied += length;
    });
    // The rounding slack is not part of the sound, but keep it defined.
    memset(block + n, 0, rounded - static_cast<uint32_t>(n));
    sound->pool = pool;
    sound->data = reinterpret_cast<int16_t*>(block);
    sound->size = n;
    sound->stereo = wav_u16(bytes + WAV_CHANNELS_AT) != 1 ? 1 : 0;
    wav_say(why, WAV_OK);
    return 1;
}

int32_t wav_load(MemoryPool* pool, SoundData* sound, const char* path, WavCheck* why) {
    WavCheck loaded = {WAV_OK, 0};
    FileData file = file_load(path, &loaded);
    int32_t ok = 0;
    if (file.size > 0) {
        ok = wav_load_bytes(pool, sound, file.data, file.size, &loaded);
    } else if (loaded.reason == WAV_OK) {
        loaded = {WAV_TOO_SHORT, 0};  // an empty file
    }
    free(file.data);
    wav_say(why, loaded.reason, loaded.value);
    return ok;
}
