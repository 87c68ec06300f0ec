// The pitch track of a whole file for velmora-pitch: the viewer's analysis
// run (analysis/run.h) by either method, frame for frame, read as a stream
// so that the samples in memory are bounded by the frames in flight and not
// by the file (RIFF's 32-bit sizes allow up to 4 GiB of samples). The run
// goes in windows of the samples: a frame is estimated in a window when its
// whole span lies there, or the window reaches the end of the data; since
// every window starts on a full frame's start, each frame reads exactly what
// it reads in the viewer, and the frames of a window are spread over
// threads. A method that decodes the whole track at once still keeps every
// frame's record until the end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/method.h"
#include "analysis/wav.h"
#include "core/sound.h"

// One file's track, in run order.
struct PitchTrack {
    int32_t bytes_per_frame;  // 2 for one channel, 4 for two
    int64_t data_bytes;       // PCM bytes analysed (the duration is data_bytes / bytes_per_frame samples)
    // PCM bytes the file's header declares, more than data_bytes when the
    // file ends early (track_of_wav's streamed layout only; else 0).
    int64_t declared_bytes = 0;
    // 1 when the sink stopped the run before the samples ended: data_bytes
    // then says nothing of the file.
    int32_t stopped = 0;
    std::vector<int64_t> starts;    // each frame's first byte in the samples
    std::vector<float> estimates;   // hertz, 0 where unvoiced
    std::vector<float> prominence;  // cepstral peak prominence in dB, when asked for
    std::vector<float> confidence;  // per frame, from a method that has one only
    std::vector<float> level;       // per frame in dB (analysis/level.h), when asked for
};

// What the caller wants besides the estimates, and where progress goes.
// A block of a track's final frames, in run order: frames first ...
// first + count - 1.
struct TrackFrames {
    int64_t first;
    size_t count;
    int32_t bytes_per_frame;       // 2 for one channel, 4 for two
    const int64_t* starts;         // each frame's first byte in the samples
    const float* estimates;        // hertz, 0 where unvoiced
    const float* prominence;       // cepstral peak prominence in dB, or null when not asked for
    const float* confidence;       // or null when the method has none
    const float* level = nullptr;  // each frame's level in dB, or null when not asked for
};

constexpr int32_t TRACK_CENTER_SHIFT = PITCH_FRAME_SIZE / 2;  // samples from a frame's start to its centre

// A frame's time in seconds from its first byte, as every writer of a
// track gives it: its first sample, or its centre when `center` is non-zero.
double track_frame_time(int64_t start, int32_t bytes_per_frame, int32_t center);

// The CSV track, as velmora-pitch writes it and the live track too: its
// head begins with these columns, and each line with a frame's time and
// estimate, with enough digits that the text gives back the float.
constexpr char TRACK_CSV_HEAD[] = "time_s,frequency_hz";
constexpr size_t TRACK_CSV_FIELDS_SIZE = 64;  // room for both fields of any frame

// A line's first fields, "TIME,HZ" without the line's end, into `out`
// (NUL-terminated); returns their length.
size_t track_csv_fields(int64_t start, int32_t bytes_per_frame, int32_t center, float hz,
                        char out[TRACK_CSV_FIELDS_SIZE]);

// Where a streamed run hands its frames instead of keeping them: one call
// at a time, in run order, after each window with the frames final by
// then (their arrays valid only during the call), and once more with the
// rest when the run ends. A run of two threads or more calls it on a
// writer thread while the next window is analysed; a run of one, on its
// own thread. A sink that returns 0 stops the run at the next window.
struct TrackSink {
    void* user;
    int32_t (*frames)(void* user, const TrackFrames& frames);
};

struct TrackRequest {
    int32_t threads;                         // 1 ... 256
    int32_t prominence;                      // 1 to fill PitchTrack::prominence
    std::atomic<int64_t>* samples_done;      // samples analysed so far, added to as the run goes; may be null
    std::atomic<int64_t>* bytes_done;        // PCM bytes of them, likewise; may be null
    int32_t method = PITCH_METHOD_CEPSTRUM;  // a PitchMethodId: the method that gives the track
    // When set, the frames go there as they become final and the track
    // keeps only its length and layout (a streamed run).
    const TrackSink* sink = nullptr;
    // Threads that others have left idle (a batch whose other inputs are
    // done): each window borrows what it finds and gives them back after;
    // may be null.
    std::atomic<int32_t>* spare = nullptr;
    int32_t level = 0;  // 1 to fill PitchTrack::level (the note segmentation's re-attacks)
};

// The run over a sound in memory. Returns 1 (a sound with no frame gives
// an empty track).
int32_t track_of_sound(const SoundData* sound, const TrackRequest& request, PitchTrack* track);

// Samples read in order from wherever they come: `read` fills up to `want`
// bytes at `into` (2-byte aligned) and returns how many; fewer means the
// end of the samples (or an error, which the caller learns from its source).
struct TrackSource {
    void* context;
    size_t (*read)(void* context, uint8_t* into, size_t want);
    int32_t stereo;  // 1 for two channels interleaved, 0 for one
};

// The run over `source`, through a buffer of a few windows' worth (its size
// set by the thread count, not by the sound). Returns 1.
int32_t track_of_source(const TrackSource& source, const TrackRequest& request, PitchTrack* track);

// The run over the WAV file at `path`, as the viewer's reader admits it
// (wav_check), read piece by piece when its samples lie in one plain data
// chunk and no other data chunk follows; any other layout is read whole
// (up to 2^31 - 2 bytes). Paths are held to the system's limit
// (FILE_PATHS_SYSTEM), not the viewer's. Returns 1, or 0 with the reason in
// `why`: the path (file_check_path), the header (wav_check), a read error,
// no data, memory. A file that shrinks while it is read ends where it ends.
int32_t track_of_wav(const char* path, const TrackRequest& request, PitchTrack* track, WavCheck* why);

// The samples of the WAV file at `path` in memory: `memory` keeps them
// (read whole, up to 2^31 - 2 bytes). Returns 1 with `sound` filled, or 0
// with the reason in `why`.
int32_t track_load_wav(const char* path, std::vector<uint8_t>* memory, SoundData* sound, WavCheck* why);
