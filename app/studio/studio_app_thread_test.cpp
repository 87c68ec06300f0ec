// The studio's analysis on every core while another thread mixes the
// selection it loops, as the audio output does. Run under ThreadSanitizer,
// this shows that the run's threads and the mixer's touch nothing unordered,
// and the track is the classic viewer's, estimate for estimate.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "analysis/run.h"
#include "app/app.h"
#include "app/app_fixture.h"
#include "app/studio/studio_app.h"

using namespace app_fixture;

namespace {

int32_t start_studio() {
    studio_app_free(&app_global);  // the heap memory a studio before held
    std::memset(static_cast<void*>(&app_global), 0, sizeof app_global);
    app_audio_mixer.store(nullptr);
    dialog_script_reset(&dialog);
    AppOptions options = {};
    options.ui = APP_UI_STUDIO;
    options.chosen = APP_CHOSE_ANALYSIS;  // the cepstral method, which the check below steps
    return app_init(&app_global, &options, &dialog_host, 1920, 1080);
}

TEST(StudioThreads, TheRunOnEveryCoreAndTheLoopedSelection) {
    ScratchDir scratch;
    write_wav("a.wav", 2, harmonic_tone(220.0, 6 * 44100, 2));
    ASSERT_EQ(start_studio(), 1);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        SoundMixer* mixer = app_audio_mixer.load(std::memory_order_acquire);
        std::vector<int16_t> out(1764 / 2);
        while (!done.load(std::memory_order_relaxed)) {
            if (mixer_is_active(mixer)) mixer_mix(mixer, out.data(), 1764);
            std::this_thread::sleep_for(std::chrono::microseconds(100));  // pacing only: nothing counts on it
        }
    });

    for (int round = 0; round < 2; ++round) {
        open_file("a.wav");
        run_until_settled();
        // The track is the one the cepstral step gives frame by frame.
        const SoundData* sound = &app_global.sound;
        int32_t pos = 0, frames = 0;
        std::vector<float> want;
        for (;;) {
            float hz = 0.0f;
            int32_t consumed = analysis_frame(sound, pos, &hz);
            if (consumed == 0) break;
            want.push_back(hz);
            pos = analysis_next_pos(sound, pos, consumed);
            ++frames;
        }
        ASSERT_EQ(app_global.pitch_count, frames);
        EXPECT_EQ(std::memcmp(want.data(), studio_app_of(&app_global)->track.hz, want.size() * sizeof(float)), 0);
        // Select, loop and play while the other thread mixes; then seek.
        StudioApp* sa = studio_app_of(&app_global);
        sa->studio.selection = {1, 100, 300};
        sa->studio.loop = 1;
        studio_app_play(&app_global);
        // The looped selection holds the position inside it however much or
        // little the other thread mixed in these rounds.
        for (int k = 0; k < 20; ++k) {
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(app_global.state, APP_PLAYING);
        EXPECT_GE(sa->studio.position, 100);
        EXPECT_LT(sa->studio.position, 300);
    }
    app_stop_playback(&app_global);
    done = true;
    audio.join();
}

}  // namespace
