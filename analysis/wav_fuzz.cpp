// Feeds arbitrary bytes to the in-memory WAV reader: it must never read
// outside them, and what it copies must be what wav_data_size counts.
#include "analysis/wav.h"

#include <cstdlib>

static uint8_t wav_fuzz_memory[1 << 18];
static MemoryPool wav_fuzz_marker;  // stands in the record before the call

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(INT32_MAX)) return 0;
    int32_t n = static_cast<int32_t>(size);
    int32_t header = wav_check_header(data, static_cast<uint32_t>(size));
    int32_t total = wav_data_size(data, n);
    if (total < 0 || total > n) abort();
    if (total > 0 && !header) abort();

    MemoryPool pool = pool_init(wav_fuzz_memory, sizeof wav_fuzz_memory);
    pool.error_callback = pool_ignore_error;
    uint32_t room = pool.free_size;
    SoundData sound = {&wav_fuzz_marker, nullptr, -1, -1};
    int32_t ok = wav_load_bytes(&pool, &sound, data, n);
    if (total == 0) {
        // Rejected: the record is not touched.
        if (ok || sound.pool != &wav_fuzz_marker || sound.size != -1) abort();
        return 0;
    }
    if (!ok) {
        // Only a block too large for the pool may fail, leaving the record empty.
        if (static_cast<uint64_t>(total) + 7 + 32 <= room) abort();
        if (sound.pool || sound.data || sound.size || sound.stereo || pool.block_count) abort();
        return 0;
    }
    if (sound.size != total || sound.pool != &pool || (sound.stereo != 0 && sound.stereo != 1)) abort();
    // Touch every copied byte so that a short copy shows up as well.
    uint32_t sum = 0;
    for (int32_t i = 0; i < sound.size; i++) sum += reinterpret_cast<const uint8_t*>(sound.data)[i];
    if (sum == 0xFFFFFFFFu) abort();
    pool_free(&pool, sound.data);
    return 0;
}
