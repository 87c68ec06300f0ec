#include "analysis/wav.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Format notes. A RIFF file is "RIFF", a length, a form type ("WAVE"), then
// chunks, each a 4-byte id, a 4-byte little-endian length L and L bytes. The
// standard layout pads odd-length chunks to an even offset; the files this
// reader meets are walked at exactly +8 + L instead. The format chunk's
// content: audio format (2 bytes), channels (2), sample rate (4), byte rate
// (4), block alignment (2), bits per sample (2).

static constexpr uint32_t WAV_AUDIO_FORMAT_AT = 20;
static constexpr uint32_t WAV_CHANNELS_AT = 22;
static constexpr uint32_t WAV_SAMPLE_RATE_AT = 24;
static constexpr uint32_t WAV_BITS_AT = 34;
static constexpr uint32_t WAV_FORMAT_LENGTH_AT = 16;

static uint32_t wav_u16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }

static uint32_t wav_u32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// ---------------------------------------------------------------------------
// Whole files

const char* file_local_path(const char* path, int32_t drop_separator) {
    if (path != nullptr && drop_separator && (path[0] == '/' || path[0] == '\\')) return path + 1;
    return path;
}

FileData file_load(const char* path) {
    FileData none = {nullptr, 0};
    path = file_local_path(path, FILE_DROP_LEADING_SEPARATOR);
    if (path == nullptr) return none;
    char name[FILE_PATH_CAPACITY];
    size_t length = strnlen(path, FILE_PATH_CAPACITY);
    if (length >= (size_t)FILE_PATH_CAPACITY) return none; /* path too long */
    memcpy(name, path, length + 1);

    FILE* file = fopen(name, "rb");
    if (file == nullptr) return none; /* cannot open */
    FileData result = file_read(file);
    fclose(file);
    return result;
}

FileData file_read(FILE* file) {
    FileData none = {nullptr, 0};
    long end = -1;
    if (fseek(file, 0, SEEK_END) == 0) end = ftell(file);
    // The size plus the added zero byte must fit a 32-bit signed size.
    if (end < 0 || end > INT32_MAX - 1 || fseek(file, 0, SEEK_SET) != 0) return none; /* size unknown or too large */
    int32_t size = (int32_t)end;
    uint8_t* data = (uint8_t*)malloc((size_t)size + 1);
    if (data == nullptr) return none; /* out of memory */
    int32_t got = 0;
    while (got < size) {
        int32_t want = size - got < FILE_READ_PIECE ? size - got : FILE_READ_PIECE;
        size_t n = fread(data + got, 1, (size_t)want, file);
        if (n == 0) break; /* end of file, or a read error */
        got += (int32_t)n;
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

int32_t wav_check_header(const uint8_t* bytes, uint32_t size) {
    if (size < WAV_HEADER_SIZE || bytes == nullptr) return 0; /* too short */
    if (memcmp(bytes, "RIFF", 4) != 0) return 0;              /* not RIFF */
    if (memcmp(bytes + 8, "WAVE", 4) != 0) return 0;          /* not WAVE */
    if (memcmp(bytes + 12, "fmt", 3) != 0) return 0;          /* format chunk not first */
    uint32_t channels = wav_u16(bytes + WAV_CHANNELS_AT);
    if (channels != 1 && channels != 2) return 0;
    if (wav_u16(bytes + WAV_BITS_AT) != (uint32_t)WAV_BITS_PER_SAMPLE) return 0;
    if (wav_u32(bytes + WAV_SAMPLE_RATE_AT) != (uint32_t)WAV_SAMPLE_RATE) return 0;
    if (wav_u16(bytes + WAV_AUDIO_FORMAT_AT) != (uint32_t)WAV_FORMAT_PCM) return 0;
    return 1;
}

// Walks the chunks after the format chunk and calls visit(content offset,
// content length) for every "data" chunk, with the length clipped to the
// bytes the file holds. Offsets are 64-bit: a 32-bit length near 2^32 must
// not wrap the walk back into the file. Returns the total length visited.
template <typename Visit>
static int64_t wav_walk_data(const uint8_t* bytes, int32_t size, Visit visit) {
    int64_t total = 0;
    int64_t offset = (int64_t)WAV_FORMAT_OFFSET + wav_u32(bytes + WAV_FORMAT_LENGTH_AT);
    // The 8-byte chunk header must lie before the file's last byte.
    while (offset + WAV_CHUNK_HEADER_SIZE < (int64_t)size) {
        int64_t length = wav_u32(bytes + offset + 4);
        int64_t content = offset + WAV_CHUNK_HEADER_SIZE;
        if (memcmp(bytes + offset, "data", 4) == 0) {
            int64_t present = length < size - content ? length : size - content;
            visit(content, present);
            total += present;
        }
        offset = content + length;
    }
    return total;
}

int32_t wav_data_size(const uint8_t* bytes, int32_t size) {
    if (size < 0 || !wav_check_header(bytes, (uint32_t)size)) return 0;
    // Clipped chunks end the walk and unclipped ones are disjoint ranges of
    // the file, so the total never exceeds `size`.
    return (int32_t)wav_walk_data(bytes, size, [](int64_t, int64_t) {});
}

int32_t wav_load_bytes(MemoryPool* pool, SoundData* sound, const uint8_t* bytes, int32_t size) {
    if (pool == nullptr || sound == nullptr) return 0;
    int32_t n = wav_data_size(bytes, size);
    if (n == 0) return 0; /* rejected header, or no data */
    uint32_t rounded = ((uint32_t)n + (POOL_ALIGN - 1)) & ~(POOL_ALIGN - 1);
    uint8_t* block = (uint8_t*)pool_alloc(pool, rounded);
    if (block == nullptr) {
        *sound = {};
        return 0; /* pool exhausted */
    }
    int64_t copied = 0;
    wav_walk_data(bytes, size, [&](int64_t content, int64_t length) {
        mem_copy(block + copied, bytes + content, (int32_t)length);
        copied += length;
    });
    // The rounding slack is not part of the sound, but keep it defined.
    memset(block + n, 0, rounded - (uint32_t)n);
    sound->pool = pool;
    sound->data = (int16_t*)block;
    sound->size = n;
    sound->stereo = wav_u16(bytes + WAV_CHANNELS_AT) != 1 ? 1 : 0;
    return 1;
}

int32_t wav_load(MemoryPool* pool, SoundData* sound, const char* path) {
    FileData file = file_load(path);
    int32_t ok = file.size > 0 ? wav_load_bytes(pool, sound, file.data, file.size) : 0;
    free(file.data);
    return ok;
}
