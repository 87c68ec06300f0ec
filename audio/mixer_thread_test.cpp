#include "audio/mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The audio thread mixes without pause while the render thread starts and
// stops sounds and follows slot 0's position, as the viewer does. Every
// sample is 800, so each output value must be 100 times the number of
// slots that played it: anything else is a torn or lost update.
TEST(MixerThreads, MixingWhileSoundsStartAndStop) {
    std::vector<int16_t> samples(64, 800);
    SoundData sounds[3];
    for (int32_t i = 0; i < 3; i++) {
        sounds[i].data = samples.data();
        sounds[i].size = static_cast<int32_t>(samples.size() * sizeof(int16_t)) - 40 * i;
        sounds[i].stereo = i % 2;
    }
    const int32_t longest = sounds[0].size;

    SoundMixer mixer;
    mixer_init(&mixer, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int64_t> blocks{0};
    std::atomic<int64_t> turns{0};  // audio loop passes, mixing or not
    std::atomic<int64_t> bad_values{0};

    std::thread audio([&] {
        std::vector<int16_t> out(48);
        while (!done.load(std::memory_order_acquire)) {
            turns.fetch_add(1, std::memory_order_relaxed);
            if (!mixer_is_active(&mixer)) {
                continue;
            }
            mixer_mix(&mixer, out.data(), static_cast<int32_t>(out.size() * sizeof(int16_t)));
            blocks.fetch_add(1, std::memory_order_relaxed);
            for (int16_t v : out) {
                if (v < 0 || v > 100 * MIXER_SLOTS || v % 100 != 0) {
                    bad_values.fetch_add(1, std::memory_order_relaxed);
                }
            }
        }
    });

    int64_t bad_positions = 0;
    for (int32_t round = 0; round < 20000; round++) {
        mixer_stop_all(&mixer);
        int32_t slot = mixer_play(&mixer, &sounds[0], round % 3 == 0, (round % 8) * 2);
        if (slot != 0) {
            bad_positions++;
        }
        mixer_play(&mixer, &sounds[1], 0, 0);
        mixer_play(&mixer, &sounds[2], round % 2, 0);
        for (int32_t k = 0; k < 4; k++) {
            int32_t p = std::atomic_ref<int32_t>(mixer.slots[0].position).load(std::memory_order_relaxed);
            if (p < 0 || p > longest || p % 2 != 0) {
                bad_positions++;
            }
        }
        if (round % 1000 == 999) {
            // Let the audio thread run a few passes before the next stop.
            int64_t seen = turns.load(std::memory_order_relaxed);
            while (turns.load(std::memory_order_relaxed) < seen + 3) {
                std::this_thread::yield();
            }
        }
    }
    done.store(true, std::memory_order_release);
    audio.join();

    EXPECT_EQ(bad_positions, 0);
    EXPECT_EQ(bad_values.load(), 0);
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(mixer.lock, 0);
}

}  // namespace
