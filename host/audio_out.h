// Audio output: keeps the platform's looping sound ring filled from the
// mixer. Every AUDIO_SLEEP_MS the audio thread asks how far playback has
// got, has the mixer produce exactly the bytes played since its last write
// (silence when no slot is active) and writes them behind its own write
// position, so new sound is heard about one ring length (160 ms) later.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/sound.h"

#include "audio/mixer.h"

constexpr uint32_t AUDIO_BUFFER_BYTES = SOUND_RING_BYTES;  // the ring: 160 ms of 44100 Hz 16-bit stereo
constexpr uint32_t AUDIO_SLEEP_MS = 10;
constexpr uint32_t AUDIO_CHANNELS = 2;
constexpr uint32_t AUDIO_FRAME_BYTES = 4;  // one 16-bit stereo frame

// The audio thread's own state; one static instance, host_audio.
struct HostAudio {
    uint32_t write_pos;                   // next byte of the ring to write, 0 ... AUDIO_BUFFER_BYTES - 1
    int16_t mix[AUDIO_BUFFER_BYTES / 2];  // where each block is mixed before it is copied
};

extern HostAudio host_audio;

// Creates the sound ring, fills it with silence and starts it looping.
// Returns 1, or 0 when the device or the ring cannot be had or the ring
// cannot be locked for the silent fill.
int32_t host_audio_init();

// The audio thread's body (host_audio_thread, host/entry.h, hands it the
// application's mixer): waits until *published holds a mixer, then runs
// host_audio_step every AUDIO_SLEEP_MS forever.
[[noreturn]] void host_audio_run(std::atomic<SoundMixer*>* published);

// One pass: the bytes played since the last write, mixed from `mixer` (or
// silence), written into the ring. Writes nothing when the play position
// cannot be read.
void host_audio_step(SoundMixer* mixer);

// Copies the first `bytes` bytes of the mix buffer into the ring at
// write_pos, wrapping at its end, and advances write_pos. A region that
// cannot be locked ends the write there.
void host_audio_write(uint32_t bytes);
