// The analysis run: the pitch track of a sound, one estimate per step, each
// step reading its frame a quarter of the bytes it consumed further on.
// Full frames are thus a hop of 256 samples apart; the last frames shrink
// until the read position reaches the end of the data or leaves the sample
// grid. The viewer runs it a few steps per frame with a progress text; the
// export runs the same frames across threads.
#pragma once

#include <cstdint>

#include "core/sound.h"

// The work of one step on its own: reads the frame at byte `read_pos` of
// `sound` (zero-padded to a full frame) and, when `estimate` is not null,
// stores its pitch there. Returns the PCM bytes consumed; 0 ends the run
// (nothing is estimated then). Keeps its working storage on the stack and
// may run on several threads at once.
int32_t analysis_frame(const SoundData* sound, int32_t read_pos, float* estimate);

// Where the next frame of `sound` starts after the one at `read_pos` that
// consumed `consumed` bytes: a quarter of them further on. A frame of one
// last mono sample (2 bytes) would not move the position at all and the run
// would never end, so the position goes to the end of the data instead.
inline int32_t analysis_next_pos(const SoundData* sound, int32_t read_pos, int32_t consumed) {
    int32_t next = read_pos + consumed / 4;
    return next != read_pos ? next : sound->size;
}
