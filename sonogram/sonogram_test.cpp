#include "sonogram/sonogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "sonogram/tiles.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;

std::vector<int16_t> sine(double hz, double amplitude, int64_t frames, int channels = 1) {
    std::vector<int16_t> out(static_cast<size_t>(frames * channels));
    for (int64_t i = 0; i < frames; ++i) {
        auto v = static_cast<int16_t>(std::lrint(amplitude * 32767.0 * std::sin(TWO_PI * hz * i / 44100.0)));
        for (int c = 0; c < channels; ++c) out[static_cast<size_t>(i * channels + c)] = v;
    }
    return out;
}

// The reference: the plain DFT of the Hann-windowed samples centred on
// `centre`, each bin's power in decibels against a full-scale sine.
std::vector<double> naive_db(const std::vector<int16_t>& mono, int64_t centre) {
    std::vector<double> db(SONOGRAM_BINS);
    const int n = SONOGRAM_WINDOW;
    for (int k = 0; k < SONOGRAM_BINS; ++k) {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i) {
            int64_t at = centre - n / 2 + i;
            double x = at >= 0 && at < static_cast<int64_t>(mono.size()) ? mono[static_cast<size_t>(at)] : 0.0;
            x *= 0.5 - 0.5 * std::cos(TWO_PI * i / n);
            re += x * std::cos(TWO_PI * k * i / n);
            im -= x * std::sin(TWO_PI * k * i / n);
        }
        double full = 32768.0 * n / 4.0;
        double p = (re * re + im * im) / (full * full);
        db[static_cast<size_t>(k)] = p > 0.0 ? 10.0 * std::log10(p) : -1000.0;
    }
    return db;
}

int peak_of(const uint8_t* column) {
    int best = 0;
    for (int k = 1; k < SONOGRAM_BINS; ++k)
        if (column[k] > column[best]) best = k;
    return best;
}

// Each tone's column against the plain transform, bin by bin, and its peak
// at the tone's bin, from a low voice's pitch to the axes' top.
TEST(SonogramTest, ColumnsMatchAPlainTransformOnATableOfTones) {
    SonogramTransform t;
    sonogram_transform_init(&t);
    const double tones[] = {55.0, 98.0, 146.83, 261.63, 440.0, 987.77, 1760.0, 2093.0};
    for (double hz : tones) {
        SCOPED_TRACE(hz);
        std::vector<int16_t> s = sine(hz, 0.5, 44100);
        SonogramSound sound = {s.data(), static_cast<int64_t>(s.size()), 0};
        int64_t column = 60;  // frame 60, centred on sample 60 * 256 + 128
        uint8_t out[SONOGRAM_BINS];
        sonogram_column(&t, &sound, 0, column, out);
        std::vector<double> want = naive_db(s, column * SONOGRAM_HOP + SONOGRAM_HOP / 2);
        // Within the quantum's half and the low-pass's ripple wherever the
        // tone is within 60 dB of its peak; further down, as low as the
        // plain transform (the finest level is computed at an eighth of the
        // rate, so its window's far side lobes are not the same bits).
        double top = *std::max_element(want.begin(), want.end());
        for (int k = 0; k < SONOGRAM_BINS; ++k) {
            double w = want[static_cast<size_t>(k)];
            if (w > top - 60.0) {
                EXPECT_NEAR(sonogram_db_of(out[k]), w, 0.3) << "bin " << k;
            } else {
                EXPECT_LT(sonogram_db_of(out[k]), top - 50.0) << "bin " << k;
            }
        }
        EXPECT_EQ(peak_of(out), static_cast<int>(std::lround(hz / SONOGRAM_BIN_HZ)));
        // A half-scale sine is 6 dB down, less at most the window's 1.4 dB
        // between two bins.
        EXPECT_NEAR(sonogram_db_of(out[peak_of(out)]), -6.02 - 0.75, 0.8);
    }
}

// Two equal channels are heard as one; a coarser level averages windows
// over its frames and keeps a steady tone's peak.
TEST(SonogramTest, StereoAndCoarserLevelsKeepTheTone) {
    SonogramTransform t;
    sonogram_transform_init(&t);
    std::vector<int16_t> mono = sine(330.0, 0.25, 200000), stereo = sine(330.0, 0.25, 200000, 2);
    SonogramSound m = {mono.data(), 200000, 0}, st = {stereo.data(), 200000, 1};
    uint8_t a[SONOGRAM_BINS], b[SONOGRAM_BINS];
    sonogram_column(&t, &m, 0, 100, a);
    sonogram_column(&t, &st, 0, 100, b);
    for (int k = 0; k < SONOGRAM_BINS; ++k) EXPECT_EQ(a[k], b[k]) << k;
    for (int32_t level : {1, 2, 5}) {
        sonogram_column(&t, &m, level, 2, b);
        EXPECT_EQ(peak_of(b), peak_of(a)) << level;
        EXPECT_NEAR(b[peak_of(b)], a[peak_of(a)], 2) << level;
    }
    // Past the end: silence.
    sonogram_column(&t, &m, 0, 100000, b);
    for (int k = 0; k < SONOGRAM_BINS; ++k) EXPECT_EQ(b[k], 0) << k;
    EXPECT_EQ(sonogram_columns(0, 0), 0);
    EXPECT_EQ(sonogram_columns(100, 0), 100);
    EXPECT_EQ(sonogram_columns(100, 3), 13);
}

TEST(SonogramTest, LevelsBytesAndRanges) {
    struct Case {
        double frames_per_pixel;
        int32_t level;
    } cases[] = {{0.01, 0}, {1.0, 0}, {1.01, 1}, {2.0, 1}, {3.0, 2}, {1000.0, 10}, {1e12, SONOGRAM_LEVELS - 1}};
    for (const Case& c : cases) EXPECT_EQ(sonogram_level_for(c.frames_per_pixel), c.level) << c.frames_per_pixel;
    EXPECT_EQ(sonogram_byte_of(0.0), 255);
    EXPECT_EQ(sonogram_byte_of(10.0), 255);
    EXPECT_EQ(sonogram_byte_of(-200.0), 0);
    EXPECT_EQ(sonogram_byte_of(sonogram_db_of(77)), 77);
    // The palette: white under the floor, the ramp's end at the top.
    uint32_t palette[256];
    sonogram_palette(-60.0, -20.0, palette);
    EXPECT_EQ(palette[sonogram_byte_of(-80.0)], SONOGRAM_COLORMAP[0]);
    EXPECT_EQ(palette[sonogram_byte_of(-10.0)], SONOGRAM_COLORMAP[255]);
    // The ramp darkens steadily: its luminance falls over every few steps.
    auto linear = [](uint32_t v) {
        double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    auto luminance = [&](uint32_t c) {
        return 0.2126 * linear(c & 0xFF) + 0.7152 * linear((c >> 8) & 0xFF) + 0.0722 * linear((c >> 16) & 0xFF);
    };
    for (int i = 4; i < SONOGRAM_COLORMAP_SIZE; i += 4)
        EXPECT_LT(luminance(SONOGRAM_COLORMAP[i]), luminance(SONOGRAM_COLORMAP[i - 4])) << i;
    // Ranges from histograms: the top at the 99.5th percentile, the floor
    // at the median within 40 ... 80 dB of it.
    int64_t counts[256] = {};
    counts[0] = 1000000;  // silence counts for nothing
    for (int b = 100; b < 200; ++b) counts[b] = 10;
    double low = 0.0, high = 0.0;
    sonogram_range_of(counts, &low, &high);
    EXPECT_DOUBLE_EQ(high, sonogram_db_of(199));
    EXPECT_DOUBLE_EQ(low, high - 40.0);  // the median, 149, is only 25 dB down
    int64_t wide[256] = {};
    wide[10] = 600;
    wide[250] = 5;
    wide[240] = 395;
    sonogram_range_of(wide, &low, &high);
    EXPECT_DOUBLE_EQ(high, sonogram_db_of(250));
    EXPECT_DOUBLE_EQ(low, high - 80.0);
    int64_t none[256] = {};
    sonogram_range_of(none, &low, &high);
    EXPECT_DOUBLE_EQ(high, 0.0);
    EXPECT_DOUBLE_EQ(low, -60.0);
}

// The summary's minima and maxima against a scan of the samples, over
// stretches of every size and at the ends, mono and stereo.
TEST(SonogramTest, WaveSummaryEqualsADirectScan) {
    std::mt19937 random(7);
    for (int channels : {1, 2}) {
        int64_t frames = 300000 + 37;  // a short last block
        std::vector<int16_t> s(static_cast<size_t>(frames * channels));
        std::uniform_int_distribution<int> value(-20000, 20000);
        for (int16_t& v : s) v = static_cast<int16_t>(value(random));
        s[12345] = INT16_MIN;
        s[s.size() - 1] = INT16_MAX;
        SonogramSound sound = {s.data(), frames, channels == 2};
        SonogramWave wave = {};
        ASSERT_EQ(sonogram_wave_build(&wave, &sound), 1);
        EXPECT_GE(wave.levels, 7);
        std::uniform_int_distribution<int64_t> at(0, frames);
        for (int i = 0; i < 400; ++i) {
            int64_t a = at(random), b = at(random);
            if (i % 4 == 0) b = a + i;  // short ones too
            if (i == 1) a = 0, b = frames;
            if (i == 2) a = frames - 10, b = frames + 50;
            if (a > b) std::swap(a, b);
            int64_t e = b < frames ? b : frames;
            int32_t least = 0, most = 0;
            int32_t got = sonogram_wave_range(&wave, a, b, &least, &most);
            if (a >= e) {
                EXPECT_EQ(got, 0);
                continue;
            }
            int32_t want_low = INT16_MAX, want_high = INT16_MIN;
            for (int64_t k = a * channels; k < e * channels; ++k) {
                want_low = std::min<int32_t>(want_low, s[static_cast<size_t>(k)]);
                want_high = std::max<int32_t>(want_high, s[static_cast<size_t>(k)]);
            }
            ASSERT_EQ(got, 1);
            EXPECT_EQ(least, want_low) << a << " " << b;
            EXPECT_EQ(most, want_high) << a << " " << b;
        }
        // 4 bytes a block and a third more, at most.
        int64_t blocks = (frames + SONOGRAM_WAVE_BLOCK - 1) / SONOGRAM_WAVE_BLOCK;
        EXPECT_LE(sonogram_wave_bytes(&wave), blocks * 4 * 4 / 3 + 64);
        sonogram_wave_free(&wave);
        EXPECT_EQ(sonogram_wave_bytes(&wave), 0);
    }
}

// The cache holds a fixed number of tiles however many are asked for: the
// least recently wanted go, the bytes stay, and what it holds is what the
// transform gives.
TEST(SonogramTest, TileCacheStaysWithinItsBound) {
    std::vector<int16_t> s = sine(440.0, 0.3, 44100 * 60);
    SonogramSound sound = {s.data(), static_cast<int64_t>(s.size()), 0};
    int64_t frames = static_cast<int64_t>(s.size()) / SONOGRAM_HOP;
    SonogramTiles* cache = sonogram_tiles_new(64, 0);
    ASSERT_NE(cache, nullptr);
    int64_t bytes = sonogram_tiles_bytes(cache);
    EXPECT_LE(bytes, 64 * SONOGRAM_TILE_BYTES + 2 * static_cast<int64_t>(sizeof(SonogramTransform)) + 64 * 64);
    sonogram_tiles_set_sound(cache, &sound, frames);
    double low = 0.0, high = 0.0;
    EXPECT_EQ(sonogram_tiles_range(cache, &low, &high), 0);
    // A piece at a time on the caller's thread: the survey first, then the
    // tiles asked for, then nothing.
    EXPECT_EQ(sonogram_tiles_threads(cache), 0);
    EXPECT_EQ(sonogram_tiles_work(cache, 1), 1);
    EXPECT_EQ(sonogram_tiles_range(cache, &low, &high), 1);
    EXPECT_EQ(sonogram_tiles_want(cache, 0, 0, 2 * SONOGRAM_TILE_COLUMNS), 0);
    EXPECT_EQ(sonogram_tiles_work(cache, 1), 1);
    EXPECT_NE(sonogram_tiles_column(cache, 0, 0), nullptr);
    EXPECT_EQ(sonogram_tiles_column(cache, 0, SONOGRAM_TILE_COLUMNS), nullptr);
    EXPECT_EQ(sonogram_tiles_work(cache, 5), 1);
    EXPECT_EQ(sonogram_tiles_want(cache, 0, 0, 2 * SONOGRAM_TILE_COLUMNS), 1);
    EXPECT_EQ(sonogram_tiles_work(cache, 5), 0);
    int64_t tiles = sonogram_columns(frames, 0) / SONOGRAM_TILE_COLUMNS;
    ASSERT_GT(tiles, 64 * 2);
    for (int64_t t = 0; t < tiles; t += 8) {
        EXPECT_EQ(sonogram_tiles_want(cache, 0, t * SONOGRAM_TILE_COLUMNS, (t + 8) * SONOGRAM_TILE_COLUMNS), 0);
        sonogram_tiles_wait(cache);
        EXPECT_EQ(sonogram_tiles_want(cache, 0, t * SONOGRAM_TILE_COLUMNS, (t + 8) * SONOGRAM_TILE_COLUMNS), 1);
        EXPECT_EQ(sonogram_tiles_bytes(cache), bytes);
    }
    ASSERT_EQ(sonogram_tiles_range(cache, &low, &high), 1);
    EXPECT_NEAR(high, -10.5 - 0.75, 2.0);  // the tone, 10.5 dB under full scale
    // The first tiles have gone; the last are there and right.
    EXPECT_EQ(sonogram_tiles_column(cache, 0, 5), nullptr);
    int64_t last = (tiles - 1) * SONOGRAM_TILE_COLUMNS;
    const uint8_t* got = sonogram_tiles_column(cache, 0, last);
    ASSERT_NE(got, nullptr);
    SonogramTransform t;
    sonogram_transform_init(&t);
    uint8_t want[SONOGRAM_BINS];
    sonogram_column(&t, &sound, 0, last, want);
    for (int k = 0; k < SONOGRAM_BINS; ++k) EXPECT_EQ(got[k], want[k]) << k;
    // A new sound gives every tile up.
    sonogram_tiles_set_sound(cache, &sound, frames);
    EXPECT_EQ(sonogram_tiles_column(cache, 0, last), nullptr);
    sonogram_tiles_free(cache);
}

}  // namespace
