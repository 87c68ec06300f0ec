// Several threads estimate at once, each touching the shared twiddle tables
// for the first time in this process: the tables are built once, and every
// thread gets the estimates the plain method gives.
#include "analysis/pitch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr int THREADS = 4;
constexpr int FRAMES = 24;

// A tone of eight partials of f0, falling off as 1/h.
std::vector<Complex> tone_frame(double f0) {
    std::vector<Complex> f(PITCH_FRAME_SIZE, Complex{0.0, 0.0});
    for (int k = 0; k < PITCH_FRAME_SIZE; k++)
        for (int h = 1; h <= 8; h++) f[k].re += 0.2 / h * std::sin(6.283185307179586 * f0 * h * k / PITCH_SAMPLE_RATE);
    return f;
}

TEST(PitchThreads, FirstUseFromSeveralThreadsAgreesWithTheReference) {
    std::vector<std::vector<Complex>> frames;
    std::vector<float> expected;
    for (int i = 0; i < FRAMES; i++) {
        frames.push_back(tone_frame(90.0 + 29.0 * i));
        std::vector<Complex> copy = frames.back();
        expected.push_back(pitch_estimate_reference(copy.data()));
    }
    int voiced = 0;
    for (float hz : expected) voiced += hz != 0.0f;
    ASSERT_GT(voiced, FRAMES / 2);

    std::atomic<int> ready{0};
    std::vector<std::vector<float>> got(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < THREADS) {}
            for (int i = 0; i < FRAMES; i++) {
                std::vector<Complex> copy = frames[(i + t * 5) % FRAMES];
                got[t].push_back(pitch_estimate(copy.data()));
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < THREADS; t++)
        for (int i = 0; i < FRAMES; i++) EXPECT_EQ(got[t][i], expected[(i + t * 5) % FRAMES]) << t << " " << i;
}

}  // namespace
