// The render thread's controls against the audio thread's mixing: "Play",
// "Stop", the horizontal bar and "Open Wav" (which releases the samples a
// slot may be playing) while another thread mixes blocks, as the audio
// output does. Run under ThreadSanitizer, this shows that every touch of the
// shared slots is ordered.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/app_fixture.h"

using namespace app_fixture;

namespace {

TEST(AppThreads, ControlsAndMixingShareTheSlotsSafely) {
    ScratchDir scratch;
    write_wav("a.wav", 2, harmonic_tone(220.0, 2 * 44100, 2));
    write_wav("b.wav", 1, harmonic_tone(330.0, 44100, 1));
    ASSERT_EQ(start(1920, 1080), 1);
    open_file("a.wav");
    run_until_settled();

    std::atomic<bool> done{false};
    std::atomic<int32_t> blocks{0};
    std::thread audio([&] {
        SoundMixer* mixer = app_audio_mixer.load(std::memory_order_acquire);
        std::vector<int16_t> out(1764 / 2);  // 10 ms of 16-bit stereo
        while (!done.load(std::memory_order_relaxed)) {
            if (mixer_is_active(mixer) && mixer_mix(mixer, out.data(), 1764)) blocks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(100));  // pacing only: nothing counts on it
        }
    });

    std::mt19937 rng(7);
    const char* files[] = {"a.wav", "b.wav"};
    float ax, ay;
    // 400 rounds, and on until the other thread has mixed a block: on a
    // loaded machine it may not have run while a sound played. The bound
    // only ends a run whose mixer never plays, a minute of rounds or more.
    for (int k = 0; k < 400 || (blocks.load() == 0 && k < 200000); ++k) {
        switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
        case 0:
        case 1:
            click(app_global.play_button);
            break;
        case 2:
            click(app_global.stop_button);
            break;
        case 3:
            ui_object_absolute_pos(app_global.hscroll, &ax, &ay);
            click_at(ax + std::uniform_int_distribution<int>(0, 1000)(rng), ay + 12.0f);
            break;
        case 4:
            open_file(files[std::uniform_int_distribution<int>(0, 1)(rng)]);
            break;
        default:
            break;
        }
        tick();
        if (app_global.state == APP_PLAYING) {
            ASSERT_LE(app_global.cursor, app_global.pitch_count);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));  // room for the other thread to mix
    }
    done.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 0);
}

}  // namespace
