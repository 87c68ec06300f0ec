// The pitch track of a committed fixture, bit for bit as the Linux build
// computes it. Run on every target (the Windows cross-build under Wine
// among them), it shows that no compiler, C runtime or maths library has
// crept into the estimates.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/pitch.h"
#include "analysis/wav.h"
#include "core/pool.h"

namespace {

const char* const FIXTURE = VELMORA_SOURCE_DIR "/analysis/testdata/pitch_sweep.wav";
const char* const EXPECTED = VELMORA_SOURCE_DIR "/analysis/testdata/expected_pitch_sweep.txt";

alignas(8) uint8_t pool_memory[1 << 17];

// The viewer's run: each frame zero-padded to full length, the next one a
// quarter of the consumed bytes further on, until nothing is consumed.
std::vector<float> pitch_track(const SoundData* sound) {
    std::vector<float> track;
    int32_t read_pos = 0;
    for (;;) {
        float samples[PITCH_FRAME_SIZE] = {};
        int32_t consumed = pitch_read_frame(sound, read_pos, samples);
        if (consumed == 0) break;
        Complex frame[PITCH_FRAME_SIZE];
        for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) frame[k] = {static_cast<double>(samples[k]), 0.0};
        track.push_back(pitch_estimate(frame));
        read_pos += consumed / 4;
    }
    return track;
}

#ifndef _WIN32
// One line per frame: the estimate's bits in hexadecimal, then its value
// for the reader. Only the Linux build writes the reference.
void write_expected(const std::vector<float>& track) {
    std::FILE* f = std::fopen(EXPECTED, "w");
    ASSERT_NE(f, nullptr);
    for (float v : track) std::fprintf(f, "%08x %.9g\n", std::bit_cast<uint32_t>(v), static_cast<double>(v));
    std::fclose(f);
}
#endif

std::vector<uint32_t> read_expected() {
    std::vector<uint32_t> bits;
    std::FILE* f = std::fopen(EXPECTED, "r");
    if (!f) return bits;
    unsigned int b = 0;
    while (std::fscanf(f, "%x %*s", &b) == 1) bits.push_back(b);
    std::fclose(f);
    return bits;
}

TEST(PitchBits, SweepTrackMatchesTheLinuxBuildBitForBit) {
    MemoryPool pool = pool_init(pool_memory, sizeof pool_memory);
    SoundData sound = {};
    ASSERT_EQ(wav_load(&pool, &sound, FIXTURE), 1);
    std::vector<float> track = pitch_track(&sound);

    // The fixture reaches both outcomes: a voiced sweep, then noise and
    // silence that read as no pitch.
    int voiced = 0;
    for (float v : track) voiced += v > 0.0f;
    EXPECT_GE(voiced, 50);
    EXPECT_GE(static_cast<int>(track.size()) - voiced, 20);

#ifndef _WIN32
    if (std::getenv("VELMORA_WRITE_PITCH_BITS")) {
        write_expected(track);
        GTEST_SKIP() << "wrote " << EXPECTED;
    }
#endif
    std::vector<uint32_t> expected = read_expected();
    ASSERT_EQ(track.size(), expected.size());
    for (size_t i = 0; i < track.size(); i++) {
        EXPECT_EQ(std::bit_cast<uint32_t>(track[i]), expected[i]) << "frame " << i << ": " << track[i];
    }
}

}  // namespace
