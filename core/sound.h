// One loaded sound: 16-bit PCM samples in a pool block. Shared by the WAV
// reader that fills it, the pitch analysis and the mixer that read it, and
// the application that empties it. The record owns nothing by itself.
#pragma once

#include <cstdint>

#include "core/pool.h"

// The one sample rate of the system: what is read, analysed and played.
constexpr int32_t SOUND_SAMPLE_RATE = 44100;

// The output ring the hosts keep: 160 ms of 16-bit stereo, and so the most
// the mixer is ever asked for at once.
constexpr int32_t SOUND_RING_BYTES = 28224;

struct SoundData {
    MemoryPool* pool;  // where `data` came from; null when no sound is held
    int16_t* data;     // signed little-endian samples; two channels interleaved, left first
    int32_t size;      // bytes of `data`, both channels together
    int32_t stereo;    // 1 for two channels, 0 for one
};
