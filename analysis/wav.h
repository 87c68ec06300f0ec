// File reading: whole files into memory from the standard allocator, and
// WAV files checked there and their PCM samples copied into a pool block.
// Only one kind of sound is admitted: PCM, 44100 Hz, 16 bits, one or two
// channels, with the format chunk first. Every refusal has its reason
// (WavReason), one table of messages for every program.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/path.h"
#include "core/pool.h"
#include "core/sound.h"

constexpr int32_t FILE_PATH_CAPACITY = PATH_CAPACITY;  // bytes for a path, its terminator included
// The system's own limit, for programs whose paths no stored record holds
// (velmora-pitch): Linux's PATH_MAX, or MAX_PATH for the C library's
// narrow calls on Windows.
#if defined(_WIN32)
constexpr int32_t FILE_SYSTEM_PATH_CAPACITY = 260;
#else
constexpr int32_t FILE_SYSTEM_PATH_CAPACITY = 4096;
#endif
constexpr int32_t FILE_READ_PIECE = 1024;      // largest single read
constexpr uint32_t WAV_HEADER_SIZE = 44;       // RIFF header, format chunk and one chunk header
constexpr uint32_t WAV_FORMAT_OFFSET = 20;     // the format chunk's content
constexpr uint32_t WAV_CHUNK_HEADER_SIZE = 8;  // 4-byte id and 4-byte length
constexpr int32_t WAV_FORMAT_PCM = 1;
constexpr int32_t WAV_BITS_PER_SAMPLE = 16;

// Why a file is not a sound this reader admits, in the order the checks
// run: first the file itself, then the header (as wav_check_header tests
// it), then the data. wav_reason_text gives each its one-line message.
enum WavReason : int32_t {
    WAV_OK = 0,
    WAV_PATH_TOO_LONG,         // does not fit FILE_PATH_CAPACITY
    WAV_PATH_TOO_LONG_SYSTEM,  // under FILE_PATHS_SYSTEM: over the system's limit, or a name in it
    WAV_NOT_FOUND,             // no such file
    WAV_NOT_REGULAR,           // a directory, a FIFO, a device: never opened
    WAV_UNREADABLE,            // cannot be opened or read
    WAV_TOO_SHORT,             // under WAV_HEADER_SIZE bytes (value: the size)
    WAV_NOT_RIFF,              // no "RIFF" ... "WAVE"
    WAV_FORMAT_NOT_FIRST,      // the first chunk is not "fmt"
    WAV_BAD_CHANNELS,          // not 1 or 2 (value: the count)
    WAV_BAD_BITS,              // not 16 (value: bits per sample)
    WAV_BAD_RATE,              // not 44100 (value: the rate)
    WAV_NOT_PCM,               // audio format not 1 (value: the format)
    WAV_NO_DATA,               // no data chunk, or only empty ones
    WAV_TOO_LONG,              // more samples than the viewer's pool holds
    WAV_OUT_OF_MEMORY,
    WAV_REASON_COUNT
};

constexpr int32_t WAV_REASON_SIZE = 160;  // a formatted reason, terminator included

// A reason with the header field it is about (see WavReason).
struct WavCheck {
    WavReason reason;
    uint32_t value;
};

// The message of `reason`, with "%u" where the value goes; the table
// itself, so that every program says the same.
const char* wav_reason_text(WavReason reason);

// `check` as one line into `out`: the message with its value.
void wav_describe(WavCheck check, char out[WAV_REASON_SIZE]);

// 1 for a reason a general converter may get past: the file is there and
// readable, only not in the one form this reader takes.
int32_t wav_reason_convertible(WavReason reason);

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

// Which limit a path is held to: the viewer's FILE_PATH_CAPACITY, which
// its records store, or the system's (FILE_SYSTEM_PATH_CAPACITY and the
// file system's limit on one name), for programs that store no path.
enum FilePathRule : int32_t { FILE_PATHS_VIEWER = 0, FILE_PATHS_SYSTEM };

// Reads the file at `path` (see file_local_path). Fails, closing the file,
// when the path does not fit its rule's limit, it names no regular file
// (a directory, a FIFO or a device is never opened, so nothing blocks), the
// file cannot be opened, its size cannot be found or exceeds 2^31 - 2
// bytes, memory runs out, or a read reports an error. If the file shrinks
// while it is read, `size` is the count of bytes actually read: no byte
// that did not come from the file is ever handed out. `why`, when not null,
// says why it failed (WAV_OK on success; WAV_TOO_LONG for the size limit).
FileData file_load(const char* path, WavCheck* why = nullptr, FilePathRule rule = FILE_PATHS_VIEWER);

// Whether `path` (as file_load takes it) can be opened as a regular file
// without blocking: WAV_OK, WAV_PATH_TOO_LONG (or under FILE_PATHS_SYSTEM
// WAV_PATH_TOO_LONG_SYSTEM), WAV_NOT_FOUND or WAV_NOT_REGULAR.
WavReason file_check_path(const char* path, FilePathRule rule = FILE_PATHS_VIEWER);

// The reading part of file_load on an open stream, from its start; the
// stream stays open. Fails as file_load does once the file is open.
FileData file_read(FILE* file);

// The header checks of wav_check_header on the first `size` bytes, saying
// which one fails; WAV_OK when all hold.
WavCheck wav_check(const uint8_t* bytes, int64_t size);

// 1 when the first `size` bytes are a header this reader admits: at least 44
// bytes, "RIFF", "WAVE", a first chunk whose id begins "fmt", and 1 or 2
// channels, 16 bits, 44100 Hz, PCM. Else 0.
int32_t wav_check_header(const uint8_t* bytes, uint32_t size);

// Where the chunk walk goes after a chunk whose content ends at `end` (its
// start plus its length `length`). RIFF pads an odd length with one byte
// that the length does not count, but some writers leave it out: the pad is
// skipped when it is a zero byte, or when no chunk id starts right at `end`.
// `next` holds the `available` file bytes from `end` on (up to 4 are
// looked at).
int64_t wav_chunk_end(int64_t end, int64_t length, const uint8_t* next, int64_t available);

// The total length of the "data" chunks of an admitted file, walking the
// chunks after the format chunk in file order (see wav_chunk_end for odd
// lengths). A chunk that claims more bytes than the file holds counts only
// the bytes present and ends the walk. 0 for a rejected header, a negative
// size or no data.
int32_t wav_data_size(const uint8_t* bytes, int32_t size);

// The samples of an admitted file laid out plainly, as most are: the chunk
// right after the format chunk is "data", starting on a 16-bit boundary.
// Judged from the first `got` bytes of a file of `file_size` bytes, so that
// a reader can start on the samples before the rest has arrived.
struct WavPlainData {
    int64_t data_at;   // file offset of the first sample
    int64_t length;    // bytes of that chunk present in the file
    int64_t declared;  // bytes its header declares: more than `length` when the file ends early
    int32_t stereo;    // 1 for two channels, 0 for one
};

// 1 with `plain` filled when the file is laid out so and the chunk holds at
// least one byte, else 0 (not admitted, laid out otherwise, or not yet
// told by `got` bytes). Later chunks are not looked at.
int32_t wav_plain_data(const uint8_t* bytes, int64_t got, int64_t file_size, WavPlainData* plain);

// Copies the data chunks of the in-memory file into a block from `pool`
// (wav_data_size bytes, rounded up to 8 for the allocation) and fills
// `sound`. Returns 1, or 0 when the header is rejected or there is no data
// (sound untouched), or when the pool cannot supply the block (the pool's
// callback has run; sound left all zero). `why`, when not null, says which.
int32_t wav_load_bytes(MemoryPool* pool, SoundData* sound, const uint8_t* bytes, int32_t size, WavCheck* why = nullptr);

// file_load then wav_load_bytes; the file's bytes are freed on every path.
// `why`, when not null, says why it failed (WAV_OK on success).
int32_t wav_load(MemoryPool* pool, SoundData* sound, const char* path, WavCheck* why = nullptr);
