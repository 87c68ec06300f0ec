// File reading: whole files into memory from the standard allocator, and
// WAV files checked there and their PCM samples copied into a pool block.
// Only one kind of sound is admitted: PCM, 44100 Hz, 16 bits, one or two
// channels, with the format chunk first.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/pool.h"
#include "core/sound.h"

constexpr int32_t FILE_PATH_CAPACITY = 260;    // bytes for a path, its terminator included
constexpr int32_t FILE_READ_PIECE = 1024;      // largest single read
constexpr uint32_t WAV_HEADER_SIZE = 44;       // RIFF header, format chunk and one chunk header
constexpr uint32_t WAV_FORMAT_OFFSET = 20;     // the format chunk's content
constexpr uint32_t WAV_CHUNK_HEADER_SIZE = 8;  // 4-byte id and 4-byte length
constexpr int32_t WAV_FORMAT_PCM = 1;
constexpr int32_t WAV_SAMPLE_RATE = 44100;
constexpr int32_t WAV_BITS_PER_SAMPLE = 16;

// On Windows a leading '/' or '\' is dropped, so that such a path is taken
// relative to the working directory (the program's own). Elsewhere every
// absolute path starts with '/', and a path is used as given.
#if defined(_WIN32)
constexpr int32_t FILE_DROP_LEADING_SEPARATOR = 1;
#else
constexpr int32_t FILE_DROP_LEADING_SEPARATOR = 0;
#endif

// A whole file. `data` is from malloc, holds `size` bytes followed by one
// zero byte, and is released by the caller with free; an empty file gives a
// one-byte buffer and size 0. A file that cannot be read gives {null, 0}.
struct FileData {
    uint8_t* data;
    int32_t size;
};

// `path` without its leading '/' or '\' when `drop_separator` is non-zero,
// else `path` itself. file_load passes FILE_DROP_LEADING_SEPARATOR.
const char* file_local_path(const char* path, int32_t drop_separator);

// Reads the file at `path` (see file_local_path). Fails, closing the file,
// when the path does not fit FILE_PATH_CAPACITY, the file cannot be opened,
// its size cannot be found or exceeds 2^31 - 2 bytes, memory runs out, or a
// read reports an error (a directory, a failing device). If the file
// shrinks while it is read, `size` is the count of bytes actually read: no
// byte that did not come from the file is ever handed out.
FileData file_load(const char* path);

// The reading part of file_load on an open stream, from its start; the
// stream stays open. Fails as file_load does once the file is open.
FileData file_read(FILE* file);

// 1 when the first `size` bytes are a header this reader admits: at least 44
// bytes, "RIFF", "WAVE", a first chunk whose id begins "fmt", and PCM,
// 1 or 2 channels, 44100 Hz, 16 bits. Else 0.
int32_t wav_check_header(const uint8_t* bytes, uint32_t size);

// The total length of the "data" chunks of an admitted file, walking the
// chunks after the format chunk in file order (no pad byte after an odd
// length). A chunk that claims more bytes than the file holds counts only
// the bytes present and ends the walk. 0 for a rejected header, a negative
// size or no data.
int32_t wav_data_size(const uint8_t* bytes, int32_t size);

// Copies the data chunks of the in-memory file into a block from `pool`
// (wav_data_size bytes, rounded up to 8 for the allocation) and fills
// `sound`. Returns 1, or 0 when the header is rejected or there is no data
// (sound untouched), or when the pool cannot supply the block (the pool's
// callback has run; sound left all zero).
int32_t wav_load_bytes(MemoryPool* pool, SoundData* sound, const uint8_t* bytes, int32_t size);

// file_load then wav_load_bytes; the file's bytes are freed on every path.
int32_t wav_load(MemoryPool* pool, SoundData* sound, const char* path);
