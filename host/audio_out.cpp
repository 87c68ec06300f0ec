/*
 * Keeps a looping sound ring supplied by following its play position: a pass turns the distance
 * from write_pos to that position into a byte count, mixes that many bytes into host_audio.mix and
 * copies them into the ring. host_audio_init must come first, since it picks the device or the
 * silent ring, clears it and starts it. Both kinds of ring are reached through the same
 * host_platform hooks, so the passes don't know which one is playing.
 */
#include "host/audio_out.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "host/platform.h"

HostAudio host_audio;
HostSilentRing host_silent;

int32_t host_silent_create(void*, char* why, uint32_t why_size) {
    if (why_size > 0) why[0] = 0;
    host_silent.playing = 0;
    return 1;
}

void host_silent_play(void*) {
    host_silent.started_ms = host_platform.time_ms(host_platform.user);
    host_silent.playing = 1;
}

int32_t host_silent_position(void*, uint32_t* position) {
    if (!host_silent.playing) {
        *position = 0;
        return 1;
    }
    // Whole frames at SOUND_SAMPLE_RATE since the start, around the ring.
    uint64_t elapsed = host_platform.time_ms(host_platform.user) - host_silent.started_ms;
    // Multiplying before dividing drops only the fraction of a frame, and counting from the start
    // keeps that loss from adding up: 25 ms gives 1102 frames, byte 4408.
    uint64_t frames = elapsed * SOUND_SAMPLE_RATE / 1000;
    *position = static_cast<uint32_t>(frames % (AUDIO_BUFFER_BYTES / AUDIO_FRAME_BYTES)) * AUDIO_FRAME_BYTES;
    return 1;
}

int32_t host_silent_lock(void*, uint32_t offset, uint32_t bytes, void** region, uint32_t* region_bytes) {
    // Testing offset first keeps the subtraction from wrapping, and subtracting avoids an
    // overflowing offset + bytes. At offset 28000 of 28224, at most 224 bytes pass.
    if (offset >= AUDIO_BUFFER_BYTES || bytes > AUDIO_BUFFER_BYTES - offset) return 0;
    *region = host_silent.ring + offset;
    *region_bytes = bytes;
    return 1;
}

void host_silent_unlock(void*, void*, uint32_t) {}

int32_t host_audio_init() {
    char why[HOST_SOUND_WHY_SIZE] = "";
    if (!host_platform.sound_create(host_platform.user, why, sizeof why)) {
        // A viewer that cannot play can still show; it says so once.
        char text[HOST_SOUND_WHY_SIZE + 120];
        std::snprintf(text, sizeof text,
                      "no sound output%s%s; the viewer runs without sound, and Play moves the cursor silently",
                      why[0] ? ": " : "", why);
        std::fprintf(stderr, "velmora: %s\n", text);
        host_platform.tell_user(host_platform.user, "Velmora: no sound", text, 0);
        // From here the sound hooks lead to the silent ring, so it has to be created in turn; the
        // code below then runs unchanged.
        host_platform_install_silent_sound();
        host_platform.sound_create(host_platform.user, why, sizeof why);
    }
    void* region = nullptr;
    uint32_t region_bytes = 0;
    if (!host_platform.sound_lock(host_platform.user, 0, AUDIO_BUFFER_BYTES, &region, &region_bytes)) return 0;
    std::memset(region, 0, region_bytes);
    host_platform.sound_unlock(host_platform.user, region, region_bytes);
    host_platform.sound_play(host_platform.user);
    return 1;
}

// Copies `bytes` mix-buffer bytes from `from` into the ring at `offset`.
static int32_t copy_to_ring(uint32_t offset, uint32_t bytes, uint32_t from) {
    void* region = nullptr;
    uint32_t region_bytes = 0;
    if (!host_platform.sound_lock(host_platform.user, offset, bytes, &region, &region_bytes)) return 0;
    // The copy never exceeds the request, even if the lock reports a larger region.
    if (region_bytes > bytes) region_bytes = bytes;
    std::memcpy(region, reinterpret_cast<const uint8_t*>(host_audio.mix) + from, region_bytes);
    host_platform.sound_unlock(host_platform.user, region, region_bytes);
    return 1;
}

void host_audio_write(uint32_t bytes) {
    if (bytes > AUDIO_BUFFER_BYTES) bytes = AUDIO_BUFFER_BYTES;
    uint32_t room = AUDIO_BUFFER_BYTES - host_audio.write_pos;
    uint32_t first = bytes < room ? bytes : room;
    uint32_t rest = bytes - first;
    if (first > 0) {
        // Returning before the advance leaves write_pos at the bytes that were not written.
        if (!copy_to_ring(host_audio.write_pos, first, 0)) return;
        host_audio.write_pos += first;
        if (host_audio.write_pos == AUDIO_BUFFER_BYTES) host_audio.write_pos = 0;
    }
    if (rest > 0) {
        if (!copy_to_ring(0, rest, first)) return;
        // A rest exists only when the first part reached the ring's end, so write_pos is 0 here.
        host_audio.write_pos += rest;
    }
}

void host_audio_step(SoundMixer* mixer) {
    uint32_t play = 0;
    uint32_t n = 0;
    if (host_platform.sound_position(host_platform.user, &play) && play < AUDIO_BUFFER_BYTES) {
        uint32_t write = host_audio.write_pos;
        // Equal positions count as nothing due, not a full ring. With write 28000 and play 1540,
        // the unsigned difference wraps and adding 28224 brings it back to 1764.
        n = write <= play ? play - write : play - write + AUDIO_BUFFER_BYTES;
    }
    // Whole frames only: the mixer refuses anything else, and a ragged
    // write position would stay ragged. The rest goes in the next pass.
    n -= n % AUDIO_FRAME_BYTES;
    if (mixer_is_active(mixer)) {
        mixer_mix(mixer, host_audio.mix, static_cast<int32_t>(n));
    } else {
        std::memset(host_audio.mix, 0, sizeof host_audio.mix);
    }
    host_audio_write(n);
}

void host_audio_run(std::atomic<SoundMixer*>* published) {
    SoundMixer* mixer = published->load(std::memory_order_acquire);
    while (!mixer) {
        host_platform.sleep(host_platform.user, AUDIO_SLEEP_MS);
        mixer = published->load(std::memory_order_acquire);
    }
    for (;;) {
        host_audio_step(mixer);
        host_platform.sleep(host_platform.user, AUDIO_SLEEP_MS);
    }
}
