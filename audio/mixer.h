// The sound mixer: up to eight playing sounds summed into blocks of 16-bit
// stereo PCM at 44100 Hz, the sound card's format. The render thread starts
// and stops sounds; the audio thread asks for each next block. A spin flag
// in the record keeps them off the slots at the same time. Rests on the
// memory pool (the record keeps the pool it is handed) and SoundData.
//
// Sharing between the two threads: every write to a slot is made while the
// flag is held, and through std::atomic_ref, because two fields are also
// read without it: `sound` by mixer_is_active and slot 0's `position` by the
// render thread (load it with std::atomic_ref, relaxed: never torn, stale by
// at most one block).
#pragma once

#include <cstdint>

#include "core/pool.h"
#include "core/sound.h"

constexpr int32_t MIXER_SLOTS = 8;
// Each sample is divided by this before it is added: with the divisor equal
// to the number of slots, eight full-scale samples still fit in 16 bits
// (8 x -4096 = -32768), so the output never overflows and needs no clipping.
constexpr int32_t MIXER_DIVISOR = 8;

struct MixerSlot {
    int32_t position;  // byte offset into the sound's data of the next sample; always even
    int32_t loop;      // non-zero: start again at 0 at the end; zero: free the slot at the end
    SoundData* sound;  // null for a free slot
};

struct SoundMixer {
    MemoryPool* pool;  // the pool handed over at start
    int32_t divisor;   // MIXER_DIVISOR
    int32_t lock;      // spin flag: 1 while a thread works on the slots, else 0
    MixerSlot slots[MIXER_SLOTS];
};

// All zero, then `pool` and the divisor.
void mixer_init(SoundMixer* mixer, MemoryPool* pool);

// Fills `bytes` bytes of `out` (bytes / 4 stereo frames) with the sum of
// every playing slot, advancing their positions; a non-looping slot that
// reaches its sound's end frees itself and keeps the end as its position.
// Returns 1, or 0 with `out` untouched when bytes is negative or not a
// multiple of 4. An odd last byte of a sound is never read. Audio thread
// only; takes the spin flag.
int32_t mixer_mix(SoundMixer* mixer, int16_t* out, int32_t bytes);

// The number of occupied slots (0 ... 8), read without the spin flag.
int32_t mixer_is_active(SoundMixer* mixer);

// Starts `sound` at byte offset `start` in the first free slot; when all are
// busy, in the non-looping slot with the fewest bytes left (the earliest of
// equal ones), cutting off what played there. Returns the slot's index, or
// -1 with nothing changed when every slot loops or `sound` is null. A
// negative start counts as 0 and an odd one is rounded down. Takes the
// spin flag.
int32_t mixer_play(SoundMixer* mixer, SoundData* sound, int32_t loop, int32_t start);

// Empties all eight slots, positions back to 0. Takes the spin flag.
void mixer_stop_all(SoundMixer* mixer);
