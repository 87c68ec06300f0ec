// The accurate track of the committed sweep fixture, bit for bit as the
// Linux build computes it, on every target (the Windows cross-build under
// Wine among them): estimates and confidences both.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/accurate.h"
#include "analysis/wav.h"
#include "core/math.h"
#include "core/pool.h"

namespace {

const char* const FIXTURE = VELMORA_SOURCE_DIR "/analysis/testdata/pitch_sweep.wav";
const char* const EXPECTED = VELMORA_SOURCE_DIR "/analysis/testdata/expected_accurate_sweep.txt";

alignas(8) uint8_t pool_memory[1 << 17];

TEST(AccurateBits, SweepTrackMatchesTheLinuxBuildBitForBit) {
    MemoryPool pool = pool_init(pool_memory, sizeof pool_memory);
    SoundData sound = {};
    ASSERT_EQ(wav_load(&pool, &sound, FIXTURE), 1);
    AccurateTrack track = accurate_track(&sound, 3);

    // The sweep is voiced; the noise and silence after it are not.
    int voiced = 0;
    for (float v : track.estimates) voiced += v > 0.0f;
    EXPECT_GE(voiced, 50);
    EXPECT_GE(static_cast<int>(track.estimates.size()) - voiced, 20);

#ifndef _WIN32
    // One line per frame: the bits of estimate and confidence in
    // hexadecimal, then their values for the reader.
    if (std::getenv("VELMORA_WRITE_PITCH_BITS")) {
        std::FILE* f = std::fopen(EXPECTED, "w");
        ASSERT_NE(f, nullptr);
        for (size_t i = 0; i < track.estimates.size(); i++)
            std::fprintf(f, "%08x %08x %.9g %.9g\n", std::bit_cast<uint32_t>(track.estimates[i]),
                         std::bit_cast<uint32_t>(track.confidence[i]), static_cast<double>(track.estimates[i]),
                         static_cast<double>(track.confidence[i]));
        std::fclose(f);
        GTEST_SKIP() << "wrote " << EXPECTED;
    }
#endif
    std::vector<uint32_t> expected;
    std::FILE* f = std::fopen(EXPECTED, "r");
    ASSERT_NE(f, nullptr);
    unsigned int hz = 0, confidence = 0;
    while (std::fscanf(f, "%x %x %*s %*s", &hz, &confidence) == 2) {
        expected.push_back(hz);
        expected.push_back(confidence);
    }
    std::fclose(f);
    ASSERT_EQ(2 * track.estimates.size(), expected.size());
    for (size_t i = 0; i < track.estimates.size(); i++) {
        EXPECT_EQ(std::bit_cast<uint32_t>(track.estimates[i]), expected[2 * i]) << "frame " << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(track.confidence[i]), expected[2 * i + 1]) << "frame " << i;
    }
}

// A window of a harmonic tone in uniform noise, quantised as the frames are
// read, from the system's own sine and a linear congruential generator, so
// that it is the same on every target.
void tone_window(double f0, int partials, double amplitude, double noise, uint32_t seed, float out[ACCURATE_WINDOW]) {
    uint32_t state = seed;
    for (int32_t k = 0; k < ACCURATE_WINDOW; k++) {
        double v = 0.0;
        for (int h = 1; h <= partials; h++) v += amplitude / h * math_sin(MATH_TWO_PI * f0 * h * k / PITCH_SAMPLE_RATE);
        state = state * 1664525u + 1013904223u;
        v += noise * (static_cast<double>(state >> 8) / 8388608.0 - 1.0);
        double q = v * 32767.0;
        int32_t s = q > 32767.0 ? 32767 : q < -32768.0 ? -32768 : static_cast<int32_t>(q < 0 ? q - 0.5 : q + 0.5);
        out[k] = static_cast<float>(s) * 0.000030517578125f;
    }
}

// Frames whose records the analysis gave before its loops were vectorised
// and its transforms split (a low note that wants the long view, one just
// under the views' split, a voice, a noisy note with a full set of
// candidates, a high one, noise alone): the faster forms must give the very
// same bits, with transforms of either width.
TEST(AccurateBits, FrameRecordsKeepTheirBitsWithEitherTransformWidth) {
    struct Case {
        double f0;
        int partials;
        double amplitude, noise;
        std::vector<uint32_t> words;  // count, level, then each candidate's hertz and strength
    };
    const Case cases[] = {
        {45.0, 8, 0.3, 0.001, {1, 0x3f04ec88, 0x4233fd5f, 0x3f0c78f1}},
        {61.0, 12, 0.2, 0.02, {1, 0x3eb35b66, 0x4273f9e8, 0x3f7830f6}},
        {150.0,
         10,
         0.3,
         0.01,
         {4, 0x3f02b59c, 0x4315fd91, 0x3f826418, 0x4295fdc1, 0x3f7a7721, 0x4247fe22, 0x3f78efff, 0x4216003f,
          0x3f77ee24}},
        {440.0,
         4,
         0.1,
         0.05,
         {8, 0x3e31ef5c, 0x43dc2033, 0x3f820b96, 0x435bf8ed, 0x3f7a0230, 0x4312aa96, 0x3f785249, 0x42dc077e, 0x3f77cef3,
          0x42affee6, 0x3f7ebee7, 0x4292a8c5, 0x3f76becf, 0x427b6ffa, 0x3f7e28cf, 0x425bff59, 0x3f7653be}},
        {1500.0,
         2,
         0.2,
         0.001,
         {8, 0x3e6e9ca5, 0x44bb6a70, 0x3f868e57, 0x443b881a, 0x3f8159b4, 0x43fa04aa, 0x3f80ceab, 0x43bb7b47, 0x3f803a80,
          0x4395fff5, 0x3f836945, 0x437a0417, 0x3f7ef582, 0x4356475a, 0x3f8314ed, 0x433b7de9, 0x3f7d93ff}},
        {0.0, 0, 0.0, 0.3, {0, 0x3e602518}},
    };
    uint32_t seed = 7;
    for (const Case& c : cases) {
        float window[ACCURATE_WINDOW];
        tone_window(c.f0, c.partials, c.amplitude, c.noise, seed++, window);
        for (int32_t wide : {1, 0}) {
            pitch_wide_transforms(wide);
            AccurateFrame frame;
            accurate_analyse(window, &frame);
            std::vector<uint32_t> words = {static_cast<uint32_t>(frame.count), std::bit_cast<uint32_t>(frame.level)};
            for (int32_t i = 0; i < frame.count; i++) {
                words.push_back(std::bit_cast<uint32_t>(frame.hz[i]));
                words.push_back(std::bit_cast<uint32_t>(frame.strength[i]));
            }
            EXPECT_EQ(words, c.words) << c.f0 << " Hz, wide " << wide;
        }
    }
    pitch_wide_transforms(1);
}

}  // namespace
