#include "analysis/pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "analysis/run.h"

namespace {

constexpr int N = PITCH_FRAME_SIZE;
constexpr double TWO_PI = 6.283185307179586;
constexpr float LOWEST_PITCH = 44100.0f / 512.0f;  // 86.13 Hz: lags beyond half the frame only mirror shorter ones
constexpr float HIGHEST_PITCH = 44100.0f / 55.0f;  // 801.82 Hz

using Frame = std::vector<Complex>;

Frame frame_of(const std::vector<double>& samples) {
    Frame f(N, Complex{0.0, 0.0});
    for (size_t k = 0; k < samples.size() && k < static_cast<size_t>(N); k++) f[k].re = samples[k];
    return f;
}

// A tone of `harmonics` partials of f0, the h-th with amplitude gain^(h-1)/h
// (gain 1: a band-limited sawtooth), peak below `level` of full scale.
std::vector<int16_t> tone(double f0, int harmonics, double seconds, double level, bool equal = false) {
    size_t count = static_cast<size_t>(seconds * PITCH_SAMPLE_RATE);
    std::vector<int16_t> out(count);
    double norm = 0.0;
    for (int h = 1; h <= harmonics; h++) norm += equal ? 1.0 : 1.0 / h;
    for (size_t i = 0; i < count; i++) {
        double v = 0.0;
        for (int h = 1; h <= harmonics; h++)
            v += (equal ? 1.0 : 1.0 / h) * std::sin(TWO_PI * f0 * h * static_cast<double>(i) / PITCH_SAMPLE_RATE);
        out[i] = static_cast<int16_t>(std::lround(v / norm * level * 32767.0));
    }
    return out;
}

std::vector<double> scaled(const std::vector<int16_t>& pcm, size_t from = 0) {
    std::vector<double> out;
    for (size_t i = from; i < pcm.size() && out.size() < static_cast<size_t>(N); i++) out.push_back(pcm[i] / 32768.0);
    return out;
}

// The analysis run as the application drives it: zeroed storage for every
// frame, the frame read at the read position, which then moves by a quarter
// of the bytes consumed, until nothing more is read.
struct Hop {
    float hz;
    int32_t bytes;  // PCM bytes the frame consumed; less than a full frame at the tail
};

std::vector<Hop> analyse(std::vector<int16_t>& pcm, int32_t stereo) {
    SoundData sound = {nullptr, pcm.data(), static_cast<int32_t>(pcm.size() * 2), stereo};
    std::vector<Hop> hops;
    int32_t read_pos = 0;
    for (;;) {
        float samples[N] = {};
        Complex frame[N] = {};
        int32_t n = pitch_read_frame(&sound, read_pos, samples);
        if (n == 0) break;
        for (int k = 0; k < N; k++) frame[k] = {static_cast<double>(samples[k]), 0.0};
        hops.push_back({pitch_estimate(frame), n});
        read_pos += n / 4;
    }
    return hops;
}

bool same_bits(const Frame& a, const Frame& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Complex)) == 0;
}

Frame random_frame(std::mt19937& rng, int n, double scale) {
    std::uniform_real_distribution<double> u(-scale, scale);
    Frame f(n);
    for (auto& c : f) c = {u(rng), u(rng)};
    return f;
}

// ---------------------------------------------------------------------------
// Transforms

// Against a direct sum in long double: X[j] = sum x[k] e^(-+2 pi i jk / n).
TEST(Fft, MatchesDirectTransform) {
    std::mt19937 rng(1);
    for (int n : {2, 4, 8, 64, 1024}) {
        for (int sign : {-1, 1}) {
            Frame x = random_frame(rng, n, 1.0), y = x;
            (sign < 0 ? fft_forward : fft_inverse)(y.data(), n);
            double worst = 0.0;
            for (int j = 0; j < n; j++) {
                long double re = 0, im = 0;
                for (int k = 0; k < n; k++) {
                    long double a = sign * 2.0L * 3.14159265358979323846L *
                                    static_cast<long double>(static_cast<long>(j) * k % n) / n;
                    re += x[k].re * std::cos(a) - x[k].im * std::sin(a);
                    im += x[k].re * std::sin(a) + x[k].im * std::cos(a);
                }
                worst = std::fmax(worst, static_cast<double>(std::hypot(re - y[j].re, im - y[j].im)));
            }
            // Twiddles rounded to single precision: error ~ 6e-8 per stage
            // times the magnitude, which is about sqrt(n).
            EXPECT_LT(worst, 1e-6 * std::sqrt(static_cast<double>(n)) * std::log2(static_cast<double>(n)) + 1e-12)
                << "n=" << n << " sign=" << sign;
        }
    }
}

TEST(Fft, ForwardThenInverseScalesByLength) {
    std::mt19937 rng(2);
    Frame x = random_frame(rng, N, 1.0), y = x;
    fft_forward(y.data(), N);
    fft_inverse(y.data(), N);
    for (int k = 0; k < N; k++) {
        EXPECT_NEAR(y[k].re, x[k].re * N, 1e-3) << k;
        EXPECT_NEAR(y[k].im, x[k].im * N, 1e-3) << k;
    }
}

// The table-driven transforms do the recursive transform's arithmetic
// exactly, for every length they accept: random frames of magnitudes from
// 2^-40 to 2^40, complex and real (the cepstrum's two transforms both take
// real input), and random bit patterns of ordinary doubles.
// Both vector widths: where the processor has no 256-bit vectors the
// second pass runs the narrow form again, which still checks it.
TEST(Fft, FastMatchesReferenceBitForBit) {
    for (int32_t wide : {1, 0}) {
        pitch_wide_transforms(wide);
        std::mt19937 rng(3);
        for (int n = 2; n <= N; n *= 2) {
            for (int trial = 0; trial < 24; trial++) {
                Frame x = random_frame(rng, n, std::ldexp(1.0, trial * 80 / 23 - 40));
                if (trial % 2 == 1)
                    for (Complex& c : x) c.im = 0.0;
                if (trial == 23)
                    for (Complex& c : x) {
                        uint64_t bits[2] = {rng() | uint64_t{rng()} << 32, rng() | uint64_t{rng()} << 32};
                        for (uint64_t& b : bits) b = (b & 0x800FFFFFFFFFFFFFu) | uint64_t{0x3C0 + rng() % 0x70} << 52;
                        std::memcpy(&c, bits, sizeof c);
                    }
                Frame a = x, b = x;
                fft_forward(a.data(), n);
                fft_forward_reference(b.data(), n);
                EXPECT_TRUE(same_bits(a, b)) << "forward n=" << n << " trial " << trial << " wide=" << wide;
                a = x, b = x;
                fft_inverse(a.data(), n);
                fft_inverse_reference(b.data(), n);
                EXPECT_TRUE(same_bits(a, b)) << "inverse n=" << n << " trial " << trial << " wide=" << wide;
            }
        }
    }
    pitch_wide_transforms(1);
}

TEST(Fft, NarrowFormCanAlwaysBeChosen) {
    EXPECT_EQ(pitch_wide_transforms(0), 0);
    int32_t wide = pitch_wide_transforms(1);
    EXPECT_TRUE(wide == 0 || wide == 1);
#if defined(__x86_64__) && !defined(_WIN32)
    EXPECT_EQ(wide, __builtin_cpu_supports("avx") ? 1 : 0);
#endif
}

TEST(Fft, LeavesLengthsItCannotTransformUntouched) {
    for (int n : {0, 1, 3, 6, -4, 2 * N}) {
        Frame x(2 * N, Complex{1.0, 2.0}), y = x;
        fft_forward(y.data(), n);
        fft_inverse(y.data(), n);
        EXPECT_TRUE(same_bits(x, y)) << n;
        if (n == 2 * N) continue;  // the reference takes any power of two
        fft_forward_reference(y.data(), n);
        fft_inverse_reference(y.data(), n);
        EXPECT_TRUE(same_bits(x, y)) << n;
    }
}

// ---------------------------------------------------------------------------
// Cepstrum

TEST(Cepstrum, IsRealNonNegativeAndSymmetricAboutHalfTheFrame) {
    std::mt19937 rng(4);
    std::vector<int16_t> voiced = tone(220.0, 10, 0.1, 0.5, true);
    std::vector<Frame> frames = {frame_of(scaled(voiced, 777))};
    Frame noise = random_frame(rng, N, 0.3);
    for (auto& c : noise) c.im = 0.0;
    frames.push_back(noise);
    for (Frame f : frames) {
        pitch_cepstrum(f.data(), f.data());
        double peak = 0.0;
        for (auto& c : f) peak = std::fmax(peak, c.re);
        ASSERT_GT(peak, 0.0);
        for (int k = 0; k < N; k++) {
            EXPECT_GE(f[k].re, 0.0);
            EXPECT_EQ(f[k].im, 0.0);
        }
        for (int lag = 1; lag < N / 2; lag++) EXPECT_NEAR(f[lag].re, f[N - lag].re, 1e-12 * peak) << lag;
    }
}

TEST(Cepstrum, CopiesWhenGivenTwoArrays) {
    std::vector<int16_t> voiced = tone(150.0, 10, 0.1, 0.5);
    Frame in = frame_of(scaled(voiced)), keep = in, out(N), same = in;
    pitch_cepstrum(in.data(), out.data());
    pitch_cepstrum(same.data(), same.data());
    EXPECT_TRUE(same_bits(in, keep));
    EXPECT_TRUE(same_bits(out, same));
}

// ---------------------------------------------------------------------------
// Estimates

std::vector<double> pulses(int period) {
    std::vector<double> s(N, 0.0);
    for (int k = 0; k < N; k += period) s[k] = 0.5;
    return s;
}

std::vector<double> alternating(int changes) {
    // `changes` sign changes at the start, then a steady value.
    std::vector<double> s(N);
    for (int k = 0; k < N; k++) s[k] = (k < changes ? k : changes) % 2 ? -0.25 : 0.25;
    return s;
}

TEST(PitchEstimate, KnownFrames) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    std::vector<double> noise(N);
    for (auto& v : noise) v = u(rng);
    int changes = 0;
    for (int k = 0; k + 1 < N; k++) changes += noise[k] * noise[k + 1] < 0;
    ASSERT_GT(changes, 153);

    struct Case {
        const char* name;
        std::vector<double> samples;
        float hz;
    } cases[] = {
        {"silence", std::vector<double>(N, 0.0), 0.0f},
        {"pulse every 100", pulses(100), 441.0f},
        {"pulse every 60", pulses(60), 735.0f},
        {"pulse every 300", pulses(300), 147.0f},
        {"220 Hz, ten harmonics", scaled(tone(220.0, 10, 0.1, 0.5, true), 1000), 220.5f},
        {"white noise", noise, 0.0f},
        {"154 sign changes", alternating(154), 0.0f},
    };
    for (auto& c : cases) {
        Frame f = frame_of(c.samples);
        EXPECT_EQ(pitch_estimate(f.data()), c.hz) << c.name;
    }
    // The voicing gate returns before the cepstrum, leaving the frame as it
    // was: 154 sign changes stop there, 153 go through.
    Frame unvoiced = frame_of(alternating(154)), voiced = frame_of(alternating(153));
    Frame before_unvoiced = unvoiced, before_voiced = voiced;
    EXPECT_EQ(pitch_estimate(unvoiced.data()), 0.0f);
    EXPECT_TRUE(same_bits(unvoiced, before_unvoiced));
    EXPECT_NE(pitch_estimate(voiced.data()), 0.0f);
    EXPECT_FALSE(same_bits(voiced, before_voiced));
}

// Every estimate is 0 or the sample rate over a whole lag in the band,
// whatever the frame holds.
TEST(PitchEstimate, AlwaysZeroOrTheRateOverALagInTheBand) {
    std::mt19937 rng(6);
    std::uniform_real_distribution<double> freq(40.0, 2000.0), level(0.001, 1.0);
    int zero = 0, voiced = 0;
    for (int i = 0; i < 300; i++) {
        std::vector<double> s;
        if (i % 3 == 0) {
            s = scaled(tone(freq(rng), 1 + i % 12, 0.03, level(rng)));
        } else if (i % 3 == 1) {
            s = pulses(20 + i * 3 % 1000);
        } else {
            std::normal_distribution<double> g(0.0, level(rng) * 0.1);
            for (int k = 0; k < N; k++) s.push_back(k % (i + 7) < 3 ? g(rng) * 10 : g(rng) * 0.01);
        }
        Frame f = frame_of(s);
        float hz = pitch_estimate(f.data());
        if (hz == 0.0f) {
            zero++;
            continue;
        }
        voiced++;
        EXPECT_GE(hz, LOWEST_PITCH);
        EXPECT_LE(hz, HIGHEST_PITCH);
        int lag = static_cast<int>(std::lround(PITCH_SAMPLE_RATE / static_cast<double>(hz)));
        EXPECT_EQ(hz, static_cast<float>(PITCH_SAMPLE_RATE) / static_cast<float>(lag));
    }
    EXPECT_GT(zero, 0);
    EXPECT_GT(voiced, 100);
}

// With the band reaching past half the frame, a mirror lag of 1024 - 200
// tied the true one and won a fifth or more of these hops.
TEST(PitchEstimate, TenSecondsOf220HzReadWithinOneLagOnEveryHop) {
    std::vector<int16_t> pcm = tone(220.0, 10, 10.0, 0.5, true);
    std::vector<Hop> hops = analyse(pcm, 0);
    int full = 0;
    for (size_t i = 0; i < hops.size(); i++) {
        if (hops[i].bytes < 2 * N) continue;  // zero-padded tail frames
        full++;
        EXPECT_GE(hops[i].hz, 219.4f) << "hop " << i;
        EXPECT_LE(hops[i].hz, 221.7f) << "hop " << i;
    }
    EXPECT_EQ(full, static_cast<int>(pcm.size() - N) / PITCH_HOP + 1);
}

TEST(PitchEstimate, TonesReadWithinTwoLagsOnNearlyEveryHop) {
    // Band-limited sawtooths of twenty partials. (With only ten, 100 Hz reads
    // a few lags short on about one hop in twenty: a frame holds just 2.3
    // of its periods.)
    for (double f0 : {100.0, 150.0, 300.0, 700.0}) {
        std::vector<int16_t> pcm = tone(f0, 20, 3.0, 0.5);
        // Two channels, with the right one silent: only the left is read.
        std::vector<int16_t> stereo(pcm.size() * 2, 0);
        for (size_t i = 0; i < pcm.size(); i++) stereo[2 * i] = pcm[i];
        std::vector<Hop> hops = analyse(stereo, 1);
        double period = PITCH_SAMPLE_RATE / f0;
        int full = 0, near = 0;
        for (const Hop& h : hops) {
            if (h.bytes < 4 * N) continue;
            full++;
            near += h.hz > 0.0f && std::fabs(std::round(PITCH_SAMPLE_RATE / h.hz) - period) <= 2.0;
        }
        ASSERT_GT(full, 500);
        EXPECT_GE(near, 0.95 * full) << f0 << " Hz: " << near << " of " << full;
    }
}

// The table-driven estimate and the plain one agree to the bit, on the
// estimate and on the cepstrum left in the frame.
TEST(PitchEstimate, FastPathMatchesReferenceBitForBit) {
    std::mt19937 rng(7);
    std::vector<Frame> frames;
    for (double f0 : {87.0, 123.4, 220.0, 441.0, 795.0})
        for (size_t at : {0u, 5000u, 11025u}) frames.push_back(frame_of(scaled(tone(f0, 10, 0.5, 0.7), at)));
    for (int level : {1, 30, 3000, 32767}) {
        std::normal_distribution<double> g(0.0, level / 32768.0);
        std::vector<double> s(N);
        for (auto& v : s) v = std::round(g(rng) * 32768.0) / 32768.0;
        frames.push_back(frame_of(s));
    }
    frames.push_back(frame_of({}));  // silence
    std::vector<int16_t> long_tone = tone(180.0, 8, 0.2, 0.6);
    for (size_t tail : {1u, 3u, 17u, 100u, 255u, 640u, 1023u})  // zero-padded tails
        frames.push_back(frame_of(scaled(long_tone, long_tone.size() - tail)));
    for (int p : {55, 100, 512, 700}) frames.push_back(frame_of(pulses(p)));
    for (int changes : {153, 154}) frames.push_back(frame_of(alternating(changes)));
    // Quiet tones under noise at random places: bins whose powers lie within
    // 2^-20 of 1 next to ordinary ones, so that the logarithms' special and
    // common lanes share a vector.
    std::uniform_int_distribution<size_t> place(0, long_tone.size() - N);
    std::normal_distribution<double> hiss(0.0, 1.0 / 32768.0);
    for (int i = 0; i < 24; i++) {
        std::vector<double> s = scaled(long_tone, place(rng));
        double gain = std::ldexp(1.0, -(i % 12));
        for (auto& v : s) v = std::round((v * gain + hiss(rng)) * 32768.0) / 32768.0;
        frames.push_back(frame_of(s));
    }

    for (int32_t wide : {1, 0}) {
        pitch_wide_transforms(wide);
        for (size_t i = 0; i < frames.size(); i++) {
            Frame fast = frames[i], reference = frames[i];
            float a = pitch_estimate(fast.data());
            float b = pitch_estimate_reference(reference.data());
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0)
                << "frame " << i << " wide=" << wide << ": " << a << " vs " << b;
            EXPECT_TRUE(same_bits(fast, reference)) << "frame " << i << " wide=" << wide;
        }
    }
    pitch_wide_transforms(1);
}

// ---------------------------------------------------------------------------
// Reading frames

TEST(PitchReadFrame, ConvertsOneChannelAndTheLeftOfTwo) {
    std::vector<int16_t> pcm(3000);
    for (size_t i = 0; i < pcm.size(); i++)
        pcm[i] = static_cast<int16_t>(i % 2 ? -static_cast<int>(i % 5000) : static_cast<int>(i));
    pcm[0] = -32768;
    pcm[2] = 16384;

    SoundData mono = {nullptr, pcm.data(), static_cast<int32_t>(pcm.size()) * 2, 0};
    float out[N];
    ASSERT_EQ(pitch_read_frame(&mono, 0, out), 2 * N);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[2], 0.5f);
    EXPECT_EQ(out[1], -1.0f / 32768.0f);
    ASSERT_EQ(pitch_read_frame(&mono, 2, out), 2 * N);
    EXPECT_EQ(out[0], -1.0f / 32768.0f);
    EXPECT_EQ(out[N - 1], static_cast<float>(pcm[N]) / 32768.0f);

    SoundData stereo = {nullptr, pcm.data(), static_cast<int32_t>(pcm.size()) * 2, 1};
    ASSERT_EQ(pitch_read_frame(&stereo, 4, out), 4 * N);
    for (int k = 0; k < N; k++) ASSERT_EQ(out[k], static_cast<float>(pcm[2 + 2 * k]) / 32768.0f) << k;
}

TEST(PitchReadFrame, ShortTailsAndRefusedOffsets) {
    std::vector<int16_t> pcm(100, 1000);
    SoundData mono = {nullptr, pcm.data(), 200, 0};
    SoundData stereo = {nullptr, pcm.data(), 200, 1};
    SoundData odd = {nullptr, pcm.data(), 7, 0};  // a stray byte after three values
    struct Case {
        const char* name;
        const SoundData* sound;
        int32_t offset;
        int32_t bytes;
    } cases[] = {
        {"mono tail", &mono, 150, 50},          {"mono last value", &mono, 198, 2},
        {"mono odd offset", &mono, 3, 0},       {"mono at the end", &mono, 200, 0},
        {"mono past the end", &mono, 10000, 0}, {"negative offset", &mono, -2, 0},
        {"stereo tail", &stereo, 120, 80},      {"stereo offset 2", &stereo, 2, 0},
        {"stereo offset 6", &stereo, 6, 0},     {"stereo at the end", &stereo, 200, 0},
        {"stray byte ignored", &odd, 0, 6},
    };
    for (auto& c : cases) {
        float out[N];
        for (auto& v : out) v = 7.0f;
        int32_t n = pitch_read_frame(c.sound, c.offset, out);
        EXPECT_EQ(n, c.bytes) << c.name;
        int written = c.sound->stereo ? n / 4 : n / 2;
        for (int k = 0; k < N; k++) ASSERT_EQ(out[k], k < written ? 1000.0f / 32768.0f : 7.0f) << c.name << " " << k;
    }
    SoundData empty = {};
    float out[N];
    EXPECT_EQ(pitch_read_frame(&empty, 0, out), 0);
    EXPECT_EQ(pitch_read_frame(nullptr, 0, out), 0);
}

}  // namespace

// The run's shortcut for digital silence gives the bits the full estimate
// gives, and only silence takes it: a frame with one sample of 1 LSB
// anywhere, or a short tail of zeros after a voiced frame, goes the full way.
TEST(AnalysisFrame, SilenceGivesTheFullEstimatesBits) {
    const struct {
        const char* name;
        int32_t samples;  // mono
        int32_t lsb_at;   // -1 for none
        int32_t read_pos;
    } cases[] = {
        {"silent frame", 4096, -1, 0},
        {"silent short tail", 600, -1, 0},
        {"1 LSB first", 4096, 0, 0},
        {"1 LSB in the middle", 4096, 700, 0},
        {"1 LSB last", 4096, 1023, 0},
        {"1 LSB past the frame", 4096, 1024, 0},
        {"silent tail after it", 1100, 10, 1024},
    };
    for (const auto& c : cases) {
        std::vector<int16_t> pcm(static_cast<size_t>(c.samples), 0);
        if (c.lsb_at >= 0) pcm[static_cast<size_t>(c.lsb_at)] = 1;
        SoundData sound = {nullptr, pcm.data(), c.samples * 2, 0};
        float samples[N] = {};
        int32_t consumed = pitch_read_frame(&sound, c.read_pos, samples);
        Complex frame[N];
        for (int k = 0; k < N; k++) frame[k] = {static_cast<double>(samples[k]), 0.0};
        float full = pitch_estimate(frame);
        float got = -1.0f;
        EXPECT_EQ(analysis_frame(&sound, c.read_pos, &got), consumed) << c.name;
        EXPECT_EQ(std::memcmp(&got, &full, sizeof got), 0) << c.name << ": " << got << " vs " << full;
    }
}
