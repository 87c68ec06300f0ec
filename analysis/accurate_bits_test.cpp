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

}  // namespace
