// Listening with its three threads, as the viewer runs it: the device's
// thread putting samples into the ring, the listening thread's passes, and
// the main thread's stop at close. Every sample the ring took from the
// device is in the take, in order, and the counts say so (run again under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "analysis/wav_fixture.h"
#include "host/fake/platform_fake.h"
#include "host/listen.h"

static FakePlatform fake_platform;  // the test host's record, this file's

TEST(HostListenThreads, TheDeviceThePassesAndTheStopShareTheTake) {
    wav_fixture::ScratchDir scratch(false);
    fake_platform_reset(&fake_platform);
    fake_platform.capture_count = 1;
    std::snprintf(fake_platform.capture_names[0], 32, "Built-in");
    HostListenAsk ask = {};
    ask.listen = 1;
    std::snprintf(ask.takes, sizeof ask.takes, "%s", (scratch.dir / "takes").string().c_str());
    HostListen* listen = new HostListen();
    testing::internal::CaptureStderr();
    ASSERT_EQ(host_listen_start(listen, &ask, PITCH_METHOD_CEPSTRUM), 1);
    LiveRing* ring = fake_platform.capture_ring;
    constexpr int32_t TOTAL = 3 * SOUND_SAMPLE_RATE;
    std::atomic<int32_t> sent{0};
    // What the ring took of each block, in order: the take, whatever was
    // dropped. The device thread's alone until it is joined.
    std::vector<int16_t> taken;
    // The device: blocks of 512 at its own pace, never waiting for room.
    std::thread device([&] {
        int16_t block[512];
        while (sent.load() < TOTAL) {
            for (int16_t& s : block) s = static_cast<int16_t>(sent.fetch_add(1) & 0x7FFF);
            int32_t put = live_ring_put(ring, block, 512, 1);
            taken.insert(taken.end(), block, block + put);
            // Pacing only: at any pace the counts and the take are checked
            // against what the ring took, dropped or not.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::atomic<int32_t> passing{1};
    std::thread passes([&] {
        while (passing.load()) {
            host_listen_pass(listen);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // pacing only, as above
        }
    });
    device.join();
    host_listen_stop(listen, nullptr);  // the main thread, while passes go on
    passing.store(0);
    passes.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(host_listen_live(listen)->active, 0);
    int64_t captured = host_listen_live(listen)->session.samples + host_listen_live(listen)->ring.dropped.load();
    EXPECT_EQ(captured, static_cast<int64_t>(sent.load()) / 512 * 512);
    std::vector<uint8_t> bytes = wav_fixture::read_all(host_listen_live(listen)->path);
    ASSERT_EQ(bytes.size(), 44u + 2u * static_cast<size_t>(host_listen_live(listen)->session.samples));
    // The take is what the ring took, in order: the device's count, less
    // what found the ring full (nothing, unless the passes were held up).
    ASSERT_EQ(static_cast<int64_t>(taken.size()), host_listen_live(listen)->session.samples);
    for (int64_t i = 0; i < host_listen_live(listen)->session.samples; ++i) {
        int16_t s = static_cast<int16_t>(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8);
        ASSERT_EQ(s, taken[static_cast<size_t>(i)]) << i;
    }
    delete listen;
}
