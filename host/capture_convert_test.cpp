// The input's frames into 16-bit mono at 44100 Hz: bit for bit at 44100 Hz
// from integers and from the floats a sound system carries them as, the
// first channel of many, any split into blocks giving the same samples,
// other rates read linearly, clipping, silence, and the ring's drops.
#include "host/capture_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Converts `frames` in blocks of the sizes `random` picks (1 ... most).
std::vector<int16_t> convert_in_blocks(HostCaptureConvert* c, const void* data, int32_t frames, int32_t bytes,
                                       std::mt19937* random, int32_t most) {
    std::vector<int16_t> out;
    for (int32_t done = 0; done < frames;) {
        int32_t n = std::min<int32_t>(frames - done, 1 + static_cast<int32_t>((*random)() % most));
        std::vector<int16_t> piece(static_cast<size_t>(host_capture_convert_room(c, n)));
        const uint8_t* at = static_cast<const uint8_t*>(data) + static_cast<size_t>(done) * c->channels * bytes;
        int32_t count = host_capture_convert(c, at, n, piece.data());
        EXPECT_LE(count, static_cast<int32_t>(piece.size()));
        out.insert(out.end(), piece.begin(), piece.begin() + count);
        done += n;
    }
    return out;
}

TEST(CaptureConvert, At44100TheFirstChannelPassesBitForBit) {
    std::mt19937 random(5);
    std::vector<int16_t> want(5000);
    for (int16_t& s : want) s = static_cast<int16_t>(static_cast<int32_t>(random() % 65536) - 32768);
    want[0] = -32768;
    want[1] = 32767;
    for (int32_t channels : {1, 2, 6}) {
        // As integers, and as the floats s / 32768 that a sound system
        // converting 16-bit samples hands on; the other channels are noise.
        std::vector<int16_t> ints(want.size() * static_cast<size_t>(channels));
        std::vector<float> floats(ints.size());
        for (size_t i = 0; i < want.size(); ++i) {
            for (int32_t ch = 0; ch < channels; ++ch) {
                int16_t s = ch == 0 ? want[i] : static_cast<int16_t>(random());
                ints[i * static_cast<size_t>(channels) + static_cast<size_t>(ch)] = s;
                floats[i * static_cast<size_t>(channels) + static_cast<size_t>(ch)] = static_cast<float>(s) / 32768.0f;
            }
        }
        for (int32_t format : {HOST_CAPTURE_INT16, HOST_CAPTURE_FLOAT32}) {
            HostCaptureConvert c;
            ASSERT_EQ(host_capture_convert_begin(&c, format, channels, 44100), 1);
            const void* data = format == HOST_CAPTURE_INT16 ? static_cast<const void*>(ints.data()) : floats.data();
            std::vector<int16_t> got = convert_in_blocks(&c, data, static_cast<int32_t>(want.size()),
                                                         format == HOST_CAPTURE_INT16 ? 2 : 4, &random, 700);
            EXPECT_EQ(got, want) << "format " << format << ", " << channels << " channels";
        }
    }
}

TEST(CaptureConvert, OtherRatesReadLinearlyWhateverTheBlocks) {
    // A slow ramp, whose linear reading at any place is known.
    const struct { uint32_t rate; } cases[] = {{22050}, {48000}, {88200}, {96000}, {8000}, {192000}};
    for (const auto& k : cases) {
        // A tenth of a second: a sample at every place up to the last frame.
        int32_t frames = static_cast<int32_t>(static_cast<int64_t>(4410) * k.rate / 44100);
        std::vector<float> ramp(static_cast<size_t>(frames));
        for (int32_t i = 0; i < frames; ++i) ramp[static_cast<size_t>(i)] = static_cast<float>(i) / 65536.0f;
        HostCaptureConvert whole;
        ASSERT_EQ(host_capture_convert_begin(&whole, HOST_CAPTURE_FLOAT32, 1, k.rate), 1);
        std::vector<int16_t> one(static_cast<size_t>(host_capture_convert_room(&whole, frames)));
        one.resize(static_cast<size_t>(host_capture_convert(&whole, ramp.data(), frames, one.data())));
        EXPECT_NEAR(static_cast<double>(one.size()), std::floor((frames - 1) * 44100.0 / k.rate) + 1, 1.0) << k.rate;
        // Sample n reads the ramp at n * rate / 44100 frames.
        for (size_t n = 0; n < one.size(); ++n) {
            double place = static_cast<double>(n) * k.rate / 44100.0;
            ASSERT_NEAR(one[n], std::round(place / 2.0), 1.0) << k.rate << " at " << n;
        }
        std::mt19937 random(k.rate);
        HostCaptureConvert split;
        ASSERT_EQ(host_capture_convert_begin(&split, HOST_CAPTURE_FLOAT32, 1, k.rate), 1);
        EXPECT_EQ(convert_in_blocks(&split, ramp.data(), frames, 4, &random, 37), one) << k.rate;
    }
}

TEST(CaptureConvert, ClipsAndSilences) {
    float loud[] = {1.0f, 1.5f, -1.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    HostCaptureConvert c;
    ASSERT_EQ(host_capture_convert_begin(&c, HOST_CAPTURE_FLOAT32, 1, 44100), 1);
    int16_t out[8];
    ASSERT_EQ(host_capture_convert(&c, loud, 6, out), 6);
    const int16_t want[] = {32767, 32767, -32768, -32768, 0, 16384};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], want[i]) << i;
    // Silence given as no data, read against the last frame before it.
    ASSERT_EQ(host_capture_convert_begin(&c, HOST_CAPTURE_INT16, 2, 22050), 1);
    int16_t before[] = {16384, 99};
    ASSERT_EQ(host_capture_convert(&c, before, 1, out), 1);  // the next sample lies half way to the next block
    EXPECT_EQ(out[0], 16384);
    ASSERT_EQ(host_capture_convert(&c, nullptr, 2, out), 4);
    const int16_t faded[] = {8192, 0, 0, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], faded[i]) << i;
}

TEST(CaptureConvert, RefusesWhatItCannotRead) {
    const struct {
        int32_t format, channels;
        uint32_t rate;
    } cases[] = {{2, 1, 44100},
                 {-1, 1, 44100},
                 {HOST_CAPTURE_INT16, 0, 44100},
                 {HOST_CAPTURE_INT16, HOST_CAPTURE_MAX_CHANNELS + 1, 44100},
                 {HOST_CAPTURE_FLOAT32, 1, 0},
                 {HOST_CAPTURE_FLOAT32, 1, HOST_CAPTURE_MAX_RATE + 1}};
    for (const auto& k : cases) {
        HostCaptureConvert c;
        EXPECT_EQ(host_capture_convert_begin(&c, k.format, k.channels, k.rate), 0) << k.format << " " << k.rate;
        int16_t out[4];
        int16_t in[2] = {1, 2};
        EXPECT_EQ(host_capture_convert(&c, in, 1, out), 0);
    }
}

TEST(CaptureConvert, PutFillsTheRingInPiecesAndCountsWhatDrops) {
    // More samples than one piece holds, into a ring of 4096: the first
    // 4096 in order, the rest dropped and counted.
    std::vector<int16_t> stereo(2 * 10000);
    for (size_t i = 0; i < 10000; ++i) stereo[2 * i] = static_cast<int16_t>(i);
    std::vector<int16_t> memory(4096);
    LiveRing ring;
    live_ring_init(&ring, memory.data(), 4096);
    HostCaptureConvert c;
    ASSERT_EQ(host_capture_convert_begin(&c, HOST_CAPTURE_INT16, 2, 44100), 1);
    EXPECT_EQ(host_capture_convert_put(&c, stereo.data(), 10000, &ring), 10000);
    EXPECT_EQ(ring.dropped.load(), 10000u - 4096u);
    std::vector<int16_t> got(4096);
    ASSERT_EQ(live_ring_take(&ring, got.data(), 4096), 4096);
    for (int32_t i = 0; i < 4096; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], i) << i;
    EXPECT_EQ(host_capture_convert_put(&c, nullptr, 100, &ring), 100);  // silence too
    ASSERT_EQ(live_ring_take(&ring, got.data(), 4096), 100);
    for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], 0) << i;
}

}  // namespace
