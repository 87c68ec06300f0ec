#include "audio/mixer.h"

#include <atomic>
#include <cstring>

// `position` and `sound` are also read without the flag, so every access to
// them goes through atomic_ref; relaxed is enough because the flag orders
// everything the two threads write, and an unlocked reader only needs an
// untorn value. `loop` is only ever touched under the flag.
static int32_t slot_position(MixerSlot* slot) {
    return std::atomic_ref<int32_t>(slot->position).load(std::memory_order_relaxed);
}

static void slot_set_position(MixerSlot* slot, int32_t position) {
    std::atomic_ref<int32_t>(slot->position).store(position, std::memory_order_relaxed);
}

static SoundData* slot_sound(MixerSlot* slot) {
    return std::atomic_ref<SoundData*>(slot->sound).load(std::memory_order_relaxed);
}

static void slot_set_sound(MixerSlot* slot, SoundData* sound) {
    std::atomic_ref<SoundData*>(slot->sound).store(sound, std::memory_order_relaxed);
}

// Busy wait: the other thread holds the flag for one block or one pass over
// the slots at most.
static void mixer_lock(SoundMixer* mixer) {
    std::atomic_ref<int32_t> lock(mixer->lock);
    while (lock.exchange(1, std::memory_order_acquire) == 1) {}
}

static void mixer_unlock(SoundMixer* mixer) {
    std::atomic_ref<int32_t>(mixer->lock).store(0, std::memory_order_release);
}

void mixer_init(SoundMixer* mixer, MemoryPool* pool) {
    std::memset(mixer, 0, sizeof *mixer);
    mixer->pool = pool;
    mixer->divisor = MIXER_DIVISOR;
}

// Bytes of whole samples: an odd last byte is never read as half a sample.
static int32_t sound_end(const SoundData* s) {
    if (!s->data || s->size <= 0) {
        return 0;
    }
    return s->size & ~1;
}

// Adds one slot's share to `out` (`values` 16-bit values) and moves it on.
static void mixer_mix_slot(MixerSlot* slot, int32_t divisor, int16_t* out, int32_t values) {
    SoundData* s = slot_sound(slot);
    int32_t p = slot_position(slot);
    int32_t end = sound_end(s);
    int32_t loop = slot->loop;
    if (end == 0) {
        // Nothing to play, not even once round a loop.
        slot_set_sound(slot, nullptr);
        return;
    }
    if (p < 0 || (loop && p >= end)) {
        p = 0;
    }
    int32_t bytes = values * 2;
    int32_t n = bytes;
    if (!loop) {
        // 64 bits: twice the bytes left of a one-channel sound may not fit.
        int64_t left = static_cast<int64_t>(end) - p;
        int64_t a = s->stereo ? left : 2 * left;
        if (a < n) {
            n = static_cast<int32_t>(a < 0 ? 0 : a);
        }
    }
    int32_t c = n / 2;
    const int16_t* data = s->data;
    // Interleaved values land on left and right in turn; a one-channel
    // sample goes to both.
    int32_t step = s->stereo ? 1 : 2;
    for (int32_t j = 0; j < c; j += step) {
        int32_t v = data[p / 2] / divisor;
        out[j] = static_cast<int16_t>(out[j] + v);
        if (!s->stereo) {
            out[j + 1] = static_cast<int16_t>(out[j + 1] + v);
        }
        p += 2;
        if (p >= end) {
            if (!loop) {
                break;
            }
            p = 0;
        }
    }
    slot_set_position(slot, p);
    if (p >= end && !loop) {
        slot_set_sound(slot, nullptr);  // free; the position keeps the end
    }
}

int32_t mixer_mix(SoundMixer* mixer, int16_t* out, int32_t bytes) {
    if (bytes < 0 || bytes % 4 != 0) {
        return 0;
    }
    int32_t divisor = mixer->divisor != 0 ? mixer->divisor : MIXER_DIVISOR;
    mixer_lock(mixer);
    std::memset(out, 0, static_cast<size_t>(bytes));
    for (int32_t i = 0; i < MIXER_SLOTS; i++) {
        if (slot_sound(&mixer->slots[i])) {
            mixer_mix_slot(&mixer->slots[i], divisor, out, bytes / 2);
        }
    }
    mixer_unlock(mixer);
    return 1;
}

int32_t mixer_is_active(SoundMixer* mixer) {
    int32_t count = 0;
    for (int32_t i = 0; i < MIXER_SLOTS; i++) {
        if (slot_sound(&mixer->slots[i])) {
            count++;
        }
    }
    return count;
}

// The first free slot; else the non-looping slot closest to its end, the
// earliest of equal ones; -1 when every slot loops.
static int32_t mixer_choose_slot(SoundMixer* mixer) {
    int32_t best = -1;
    int64_t best_left = 0;
    for (int32_t i = 0; i < MIXER_SLOTS; i++) {
        if (!slot_sound(&mixer->slots[i])) {
            return i;
        }
    }
    for (int32_t i = 0; i < MIXER_SLOTS; i++) {
        MixerSlot* slot = &mixer->slots[i];
        if (slot->loop) {
            continue;
        }
        int64_t left = static_cast<int64_t>(slot_sound(slot)->size) - slot_position(slot);
        if (best < 0 || left < best_left) {
            best = i;
            best_left = left;
        }
    }
    return best;
}

int32_t mixer_play(SoundMixer* mixer, SoundData* sound, int32_t loop, int32_t start) {
    if (!sound) {
        return -1;
    }
    mixer_lock(mixer);
    int32_t index = mixer_choose_slot(mixer);
    if (index >= 0) {
        MixerSlot* slot = &mixer->slots[index];
        // Positions stay even and not below 0, so that every read is one
        // aligned sample. A start past the end plays nothing, or wraps to 0
        // at the first block when the slot loops.
        slot_set_position(slot, start < 0 ? 0 : start & ~1);
        slot->loop = loop;
        slot_set_sound(slot, sound);
    }
    mixer_unlock(mixer);
    return index;
}

void mixer_stop_all(SoundMixer* mixer) {
    mixer_lock(mixer);
    for (int32_t i = 0; i < MIXER_SLOTS; i++) {
        slot_set_position(&mixer->slots[i], 0);
        slot_set_sound(&mixer->slots[i], nullptr);
    }
    mixer_unlock(mixer);
}
