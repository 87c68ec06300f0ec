// The take's record shared as the viewer shares it: a thread of its own
// puts the device's samples into the ring and drains it into the take and
// the studio's track (the host's listening thread), while the render thread
// ticks the studio, which reads that track, and begins and ends the take.
// Run under ThreadSanitizer, this shows the two touch nothing unordered;
// and the take, opened at its end, holds every sample.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "app/app_fixture.h"
#include "app/app_live.h"
#include "app/studio/studio_app.h"

using namespace app_fixture;

namespace {

void key_r() {
    UiEvent e = {};
    e.type = UI_EVENT_KEY_DOWN;
    e.key.key = STUDIO_KEY_R;
    app_on_event(&app_global, &e);
}

TEST(StudioLiveThreads, TheListeningThreadAndTheFramesShareTheTake) {
    ScratchDir scratch;
    AppOptions options = {};
    options.ui = APP_UI_STUDIO;  // the accurate method: provisional and final frames both
    AppHost host = dialog_host;
    host.listen = fake_listen;
    ASSERT_EQ(start_with(options, 400, 240, &host), 1);
    StudioApp* sa = studio_app_of(&app_global);
    key_r();
    tick();
    ASSERT_EQ(sa->live.listening, 1);

    std::vector<int16_t> sound = harmonic_tone(261.63, 13230, 1);
    std::atomic<size_t> fed{0};
    // The device and the listening thread in one: blocks of 2048 into the
    // ring, drained at once under the take's lock.
    std::thread listening([&] {
        AppLive* live = app_global.live;
        size_t at = 0;
        while (at < sound.size()) {
            size_t n = sound.size() - at < 2048 ? sound.size() - at : 2048;
            at += static_cast<size_t>(live_ring_put(&live->ring, sound.data() + at, static_cast<int32_t>(n), 1));
            {
                std::lock_guard<std::mutex> hold(live->lock);
                app_live_drain(live);
            }
            fed.store(at);
            // Pacing only: whatever the threads' order, nothing is dropped
            // (the ring holds two seconds, all of this sound) and the
            // checks below hold.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    int32_t frames_seen = 0;
    while (fed.load() < sound.size()) {
        tick();
        if (sa->frames > frames_seen) frames_seen = sa->frames;
    }
    listening.join();
    key_r();
    tick();
    EXPECT_EQ(sa->live.listening, 0);
    ASSERT_EQ(app_global.sound.size, static_cast<int32_t>(2 * sound.size()));
    EXPECT_EQ(std::memcmp(app_global.sound.data, sound.data(), 2 * sound.size()), 0);
    // Every frame final, all voiced but the shrinking ones at the end (the
    // bit-for-bit check against a fresh run is StudioLive's).
    EXPECT_GE(frames_seen, 1);
    int32_t voiced = 0;
    for (int32_t i = 0; i < sa->frames; ++i) voiced += sa->track.hz[i] > 0.0f;
    EXPECT_GT(sa->frames, 45);
    EXPECT_GT(voiced, sa->frames - 10);
    app_release(&app_global);
}

}  // namespace
