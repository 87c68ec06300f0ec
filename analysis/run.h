// The analysis run: the pitch track of a sound by one method
// (analysis/method.h), one estimate per step, each step reading its frame a
// quarter of the bytes it consumed further on. Full frames are thus a hop of
// 256 samples apart; the last frames shrink until the read position reaches
// the end of the data or leaves the sample grid. The viewer runs it one step
// at a time with a progress text; the export runs the same frames across
// threads, a window of the samples at a time, and live input would push
// samples as they arrive: all three drive the one runner below.
#pragma once

#include <cstdint>

#include "analysis/method.h"
#include "core/sound.h"

// ---------------------------------------------------------------------------
// The chain of frames, by arithmetic on the data's length

// The PCM bytes pitch_read_frame consumes at byte `offset` of `size` bytes
// of samples (2 per sample for one channel, 4 for two), worked out without
// reading them: 0 where it would read nothing (before or past the data, or
// off the sample grid).
inline int32_t analysis_frame_bytes(int64_t size, int32_t stereo, int64_t offset) {
    int64_t step = stereo ? 2 : 1;  // 16-bit values per sample frame
    if (offset < 0 || offset % (2 * step) != 0) return 0;
    int64_t end = size / 2;
    int64_t i = offset / 2;
    if (i >= end) return 0;
    int64_t count = (end - i + step - 1) / step;
    if (count > PITCH_FRAME_SIZE) count = PITCH_FRAME_SIZE;
    return static_cast<int32_t>(2 * step * count);
}

// Where the next frame starts after the one at `read_pos` that consumed
// `consumed` bytes of `size`: a quarter of them further on. A frame of one
// last mono sample (2 bytes) would not move the position at all and the run
// would never end, so the position goes to the end of the data instead.
inline int64_t analysis_next_start(int64_t size, int64_t read_pos, int32_t consumed) {
    int64_t next = read_pos + consumed / 4;
    return next != read_pos ? next : size;
}

inline int32_t analysis_next_pos(const SoundData* sound, int32_t read_pos, int32_t consumed) {
    return static_cast<int32_t>(analysis_next_start(sound->size, read_pos, consumed));
}

// The work of one cepstral step on its own: reads the frame at byte
// `read_pos` of `sound` (zero-padded to a full frame) and, when `estimate`
// is not null, stores its pitch there. Returns the PCM bytes consumed; 0
// ends the run (nothing is estimated then). May run on several threads.
int32_t analysis_frame(const SoundData* sound, int32_t read_pos, float* estimate);

// ---------------------------------------------------------------------------
// The runner

// Where a run keeps the frames taken and not yet final: their records, and
// room for the finishing step's results. Memory is the caller's: a pool
// for the viewer, growing vectors for the export.
struct PitchRunStore {
    uint8_t* records;   // capacity records of the method's record_size
    float* hz;          // capacity final estimates, written by the finishing step
    float* confidence;  // capacity confidences, or null when nobody wants them
    int32_t capacity;   // frames
};

// Makes `store` hold at least `frames` frames, keeping what its arrays hold;
// returns 0 when it cannot.
using PitchRunGrow = int32_t (*)(void* context, int32_t frames, PitchRunStore* store);

// What the run hands back, every hook optional (null).
struct PitchRunSink {
    void* user;
    // Sequential, in run order, for every frame stepped (those past the
    // limit too), before it is analysed: its index and first byte.
    void (*due)(void* user, int64_t index, int64_t start);
    // On the analysing threads, per frame analysed: the window it was read
    // from, and its byte in that window (the export's prominence).
    void (*each)(void* user, const SoundData* window, int32_t at, int64_t index);
    // Sequential: a frame's provisional estimate, once analysed.
    void (*provisional)(void* user, int64_t index, float hz);
    // Sequential, in run order: frames [first, first + count) are final;
    // confidence is null when the store keeps none.
    void (*final)(void* user, int64_t first, int32_t count, const float* hz, const float* confidence);
};

// Threads that live for a run and take each batch's frames, so that a
// run of many batches does not start threads for every one of them. Its
// own record (analysis/run.cpp); one run at a time uses it.
struct PitchRunCrew;

// A crew that starts its threads as batches first ask for them; null when
// it cannot be had (the run then starts threads for each batch).
PitchRunCrew* pitch_run_crew_new();
// Ends the crew's threads and frees it; null is no crew.
void pitch_run_crew_free(PitchRunCrew* crew);

// One run of one method over one sound. All zero is no run.
struct PitchRun {
    const PitchMethod* method;
    int32_t stereo;        // 1 for two channels interleaved
    int64_t next_start;    // the next frame's first byte in the sound
    int64_t frames;        // frames taken so far, those past `limit` counted too
    int64_t limit;         // frames from this index on are counted and stepped over, not analysed
    int64_t final_frames;  // frames handed to the sink as final
    int32_t head;          // the oldest pending record's place in the store
    int32_t pending;       // frames taken and not yet final
    int32_t ended;         // 1 once the last frame is final
    int32_t failed;        // 1 when the store could not grow; frames went unanalysed
    void* state;           // the finishing step's state, method->state_size bytes
    PitchRunStore store;
    PitchRunGrow grow;  // null: the store keeps its size
    void* grow_context;
    PitchRunSink sink;
    PitchRunCrew* crew;  // the threads batches are analysed on, or null to start them per batch
};

// The frames a store must hold for `method` when a batch of `batch` frames
// is analysed at a time and at most `limit` frames are analysed in all.
int64_t pitch_run_capacity(const PitchMethod* method, int32_t batch, int64_t limit);

// Begins a run of `method` over samples of `stereo` layout at frame index
// `index`, byte `start` of the sound (0 and 0 for a whole sound). `state`
// (method->state_size bytes, zeroed here) and `store` stay the caller's.
void pitch_run_begin(PitchRun* run, const PitchMethod* method, int32_t stereo, int64_t start, int64_t index,
                     int64_t limit, void* state, PitchRunStore store, PitchRunGrow grow, void* grow_context,
                     PitchRunSink sink);

// Runs the frames due in `window`, the samples from byte `base` of the
// sound on (`at_end`: the data ends with the window): each frame whose span,
// with the method's context after it, lies in the window, or every frame
// when the window ends the data. The window must hold the method's context
// before run->next_start (or start at 0). At most `most` frames (0: all
// due), analysed on up to `threads` threads in batches of `batch`, taken
// in order. When the window ends the data and no frame is left, the run
// ends: what is pending is made final. Returns the frames stepped.
int64_t pitch_run_window(PitchRun* run, const SoundData* window, int64_t base, int32_t at_end, int64_t most,
                         int32_t threads, int32_t batch);
