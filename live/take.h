// The take: what the microphone gives, written to a WAV file as it comes,
// 16-bit mono at 44100 Hz, the one kind of sound the viewer reads. The
// header's two sizes (RIFF's and the data chunk's) are brought up to date
// every TAKE_FLUSH_SAMPLES samples, after the samples they count are on
// file, so the file as it stands at any moment is a WAV that the viewer's
// reader admits and that lacks at most the samples of one flush. A write
// that fails (a full disk) stops the take with its reason; what was on file
// before stays counted by the header, so the file stays valid.
//
// The bytes go through a sink (a record of functions), so that tests can
// make a disk fill up at any byte; take_file_sink is the standard library's
// FILE behind it. Rests on the core alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "core/path.h"
#include "core/sound.h"

constexpr int32_t TAKE_HEADER_SIZE = 44;  // RIFF header, format chunk, data chunk header
// Half a second between header updates: a crash or power loss costs at most
// that, plus what the capture ring holds, well within one second.
constexpr int32_t TAKE_FLUSH_SAMPLES = SOUND_SAMPLE_RATE / 2;
constexpr int32_t TAKE_BUFFER_BYTES = TAKE_FLUSH_SAMPLES * 2;
// RIFF counts in 32 bits: the file stays under 4 GiB, with the data even.
constexpr int64_t TAKE_MAX_DATA_BYTES = (0xFFFFFFFFll - (TAKE_HEADER_SIZE - 8)) & ~1ll;
constexpr int32_t TAKE_NAME_TRIES = 100;  // names tried for one start time (-2 ... -99 after the first)

// Why a take stopped or could not start; take_reason_text has each one's
// line.
enum TakeReason : int32_t {
    TAKE_OK = 0,
    TAKE_PATH_TOO_LONG,  // the folder and name do not fit PATH_CAPACITY
    TAKE_NO_FOLDER,      // no folder given (no home directory) or it cannot be made
    TAKE_CANNOT_CREATE,  // no new file could be made in the folder
    TAKE_DISK_FULL,      // a write found no space (or the user's quota spent)
    TAKE_WRITE_FAILED,   // any other write error
    TAKE_TOO_LONG,       // RIFF's 4 GiB reached
    TAKE_REASON_COUNT
};

// The line for `reason`, the same in every program.
const char* take_reason_text(TakeReason reason);

// Where the bytes go. `write` puts `size` bytes at byte `offset` of the file
// and returns how many it wrote, with `*why` set when that is fewer; `sync`
// asks the system to put what was written on the disk itself (for a power
// loss, not a crash); `close` ends the file. take_begin fills in a sync that
// does nothing and a close that does nothing where they are null.
struct TakeSink {
    void* context;
    int64_t (*write)(void* context, int64_t offset, const uint8_t* bytes, int64_t size, TakeReason* why);
    void (*sync)(void* context);
    void (*close)(void* context);
};

// A sink over `file` (opened for writing, binary). The stream's buffer is
// turned off: the writer buffers itself, and a write that fails must say how
// much of it reached the file. close calls fclose.
TakeSink take_file_sink(FILE* file);

struct TakeWriter {
    TakeSink sink;
    // Samples on file, in data bytes; the header counts `counted` of them,
    // brought up to `written` every TAKE_FLUSH_SAMPLES.
    int64_t written;
    int64_t counted;
    // The most data bytes the file takes: TAKE_MAX_DATA_BYTES, set by
    // take_begin; a test lowers it to reach the end without writing 4 GiB.
    int64_t max_data_bytes;
    // Samples taken and not yet on file.
    int32_t pending;  // bytes of `buffer` in use
    uint8_t buffer[TAKE_BUFFER_BYTES];
    // State.
    TakeReason stopped;  // TAKE_OK while the take goes on, else why it stopped
    int64_t lost;        // samples refused since it stopped (or dropped at the 4 GiB end)
    int64_t flushes;     // header updates made
};

// Starts a take on `sink`: writes the header of an empty 16-bit mono 44100 Hz
// file. Returns 1, or 0 with the reason in `writer->stopped` (the sink is
// closed then).
int32_t take_begin(TakeWriter* writer, TakeSink sink);

// Adds `count` samples; every TAKE_FLUSH_SAMPLES of them they go on file with
// the header. Returns 1, or 0 once the take has stopped (counting the
// samples in `lost`): a write failed (what the header counts stays valid),
// or the 4 GiB end was reached.
int32_t take_push(TakeWriter* writer, const int16_t* samples, int32_t count);

// Puts every sample taken on file and the header up to date. Returns 1, or 0
// when the take has stopped.
int32_t take_flush(TakeWriter* writer);

// Puts every sample taken on file at once, the header brought up to date
// only when TAKE_FLUSH_SAMPLES are due, so that `written` says exactly which
// of the samples taken the file keeps (the live analysis reads only those).
// Returns 1, or 0 when the take has stopped.
int32_t take_spill(TakeWriter* writer);

// Flushes, syncs and closes the sink. Returns 1 when every sample taken
// reached the file, else 0 (the reason stays in `stopped`). After a failed
// write the header was written again at once with what reached the file, so
// it counts no byte that is not there.
int32_t take_end(TakeWriter* writer);

// The takes' folder on Linux: $XDG_DATA_HOME/velmora/takes, or
// $HOME/.local/share/velmora/takes when XDG_DATA_HOME is unset, empty or not
// absolute (the rule of the XDG base directories), into `out`. Takes the two
// variables' values, null when unset. Returns 1, or 0 (out empty) when
// neither gives a folder or the path does not fit; `why` (null for none)
// then says which, TAKE_NO_FOLDER or TAKE_PATH_TOO_LONG.
int32_t take_folder_xdg(const char* xdg_data_home, const char* home, char out[PATH_CAPACITY],
                        TakeReason* why = nullptr);

// The takes' folder beside the settings file at `settings` (its folder, then
// "takes"), as on Windows, where the settings lie beside the program.
// Returns 1, or 0 (out empty) when the path does not fit.
int32_t take_folder_beside(const char* settings, char out[PATH_CAPACITY]);

// A take's file name for the start time `when` (local time):
// take-YYYY-MM-DD-HHMMSS.wav, or with "-N" before ".wav" for try N > 1.
void take_name(const std::tm* when, int32_t attempt, char out[PATH_CAPACITY]);

// Makes `folder` (with its parents) when it is not there, then a new file
// in it named by take_name, trying the next name while one exists, and
// begins the take there: `path` gets the file's path. Returns 1, or 0 with
// the reason in `writer->stopped` and `path` empty.
int32_t take_create(TakeWriter* writer, const char* folder, const std::tm* when, char path[PATH_CAPACITY]);
