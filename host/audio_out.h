// Audio output: keeps the platform's looping sound ring filled from the
// mixer. Every AUDIO_SLEEP_MS the audio thread asks how far playback has
// got, has the mixer produce exactly the bytes played since its last write
// (silence when no slot is active) and writes them behind its own write
// position, so new sound is heard about one ring length (160 ms) later.
// A host without a sound device plays into the silent ring instead: the
// viewer still shows, and "Play" moves its cursor at the pace of sound.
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

// The sound ring of a host without a device: memory, read by nobody, whose
// play position runs from the platform's clock at the rate a device would
// play it, so that the mixer, and with it the viewer's cursor, moves as
// with sound. Made on the main thread, then the audio thread's.
struct HostSilentRing {
    uint8_t ring[AUDIO_BUFFER_BYTES];
    uint32_t started_ms;  // clock when it started playing
    int32_t playing;      // 0 until host_silent_play
};

extern HostSilentRing host_silent;

// The silent ring as a platform's sound group (host/platform.h); only the
// creation can be asked for a reason, and it never fails.
int32_t host_silent_create(void*, char* why, uint32_t why_size);
void host_silent_play(void*);
int32_t host_silent_position(void*, uint32_t* position);
int32_t host_silent_lock(void*, uint32_t offset, uint32_t bytes, void** region, uint32_t* region_bytes);
void host_silent_unlock(void*, void* region, uint32_t region_bytes);

constexpr uint32_t HOST_SOUND_WHY_SIZE = 200;  // the device's reason for not playing, terminator included

// Creates the sound ring, fills it with silence and starts it looping.
// When the platform has no device, says so once (stderr, and to the user
// through tell_user), with its reason, and plays into the silent ring.
// Returns 1, or 0 when the ring cannot be locked for the silent fill.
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
