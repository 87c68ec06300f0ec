#include "analysis/accurate.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "analysis/run.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double FRAME_SECONDS = static_cast<double>(PITCH_FRAME_SIZE) / PITCH_SAMPLE_RATE;

// A mono sound made in memory, its samples owned by the test.
struct TestSound {
    std::vector<int16_t> samples;
    SoundData sound;
};

TestSound make_sound(const std::vector<double>& x) {
    TestSound s;
    for (double v : x)
        s.samples.push_back(static_cast<int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32767)));
    s.sound = SoundData{nullptr, s.samples.data(), static_cast<int32_t>(s.samples.size() * 2), 0};
    return s;
}

// `partials` harmonics of f0 falling off as 1/h (1: a pure sine).
void add_tone(std::vector<double>* x, size_t from, size_t count, double f0, int partials, double amplitude) {
    if (x->size() < from + count) x->resize(from + count);
    for (size_t k = 0; k < count; k++)
        for (int h = 1; h <= partials && f0 * h < PITCH_SAMPLE_RATE / 2; h++)
            (*x)[from + k] += amplitude / h * std::sin(TWO_PI * f0 * h * static_cast<double>(k) / PITCH_SAMPLE_RATE);
}

void add_noise(std::vector<double>* x, double rms, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, rms);
    for (double& v : *x) v += n(rng);
}

double frame_time(int32_t start) { return start / 2.0 / PITCH_SAMPLE_RATE; }

// Share of the frames wholly inside [from, to) seconds that read within 3 %
// of `hz`.
double share_within(const AccurateTrack& t, double from, double to, double hz, int* frames) {
    int inside = 0, good = 0;
    for (size_t i = 0; i < t.starts.size(); i++) {
        double s = frame_time(t.starts[i]);
        if (s < from || s + FRAME_SECONDS > to) continue;
        inside++;
        good += std::fabs(t.estimates[i] / hz - 1.0) <= 0.03;
    }
    *frames = inside;
    return inside ? static_cast<double>(good) / inside : 0.0;
}

TEST(AccurateTrack, TonesAcrossTheRangeReadWithinThreePercent) {
    struct Case {
        double hz;
        int partials;
        double snr_db;  // 99: no noise
        double least;   // share of frames within 3 %
    };
    // At the bottom of the range a frame holds under one and a half periods,
    // and the longest lag is compared over less than half of one.
    const Case cases[] = {
        {60, 1, 99, 0.99},  {60, 8, 99, 0.99},  {80, 1, 99, 0.99},   {80, 8, 99, 0.99},   {110, 1, 99, 0.99},
        {150, 8, 99, 0.99}, {220, 1, 99, 0.99}, {220, 8, 99, 0.99},  {440, 1, 99, 0.99},  {440, 8, 99, 0.99},
        {700, 1, 99, 0.99}, {700, 4, 99, 0.99}, {1000, 1, 99, 0.99}, {1000, 3, 99, 0.99}, {220, 8, 10, 0.99},
        {440, 4, 10, 0.99}, {700, 1, 10, 0.99}, {300, 6, 0, 0.97},
    };

    for (const Case& c : cases) {
        std::vector<double> x;
        add_tone(&x, 0, PITCH_SAMPLE_RATE / 2, c.hz, c.partials, 0.3);
        double power = 0;
        for (double v : x) power += v * v;
        power /= x.size();
        if (c.snr_db < 99) add_noise(&x, std::sqrt(power / std::pow(10.0, c.snr_db / 10)), 11);
        TestSound s = make_sound(x);
        AccurateTrack t = accurate_track(&s.sound, 2);
        int frames = 0;
        double share = share_within(t, 0.0, 0.5, c.hz, &frames);
        EXPECT_GE(frames, 80);
        EXPECT_GE(share, c.least) << c.hz << " Hz, " << c.partials << " partials, " << c.snr_db << " dB";
    }
}

TEST(AccurateTrack, MelodyInNoiseWithGapsOfNoiseOnly) {
    const double notes[] = {98.0, 196.0, 147.0, 330.0, 523.0, 262.0};
    const size_t note = PITCH_SAMPLE_RATE * 3 / 10, gap = PITCH_SAMPLE_RATE / 5;
    std::vector<double> x;
    size_t at = gap;
    for (double hz : notes) {
        add_tone(&x, at, note, hz, 6, 0.25);
        at += note + gap;
    }
    x.resize(at);
    add_noise(&x, 0.25 / std::sqrt(10.0) * 0.8, 5);  // about 10 dB under the notes
    TestSound s = make_sound(x);
    AccurateTrack t = accurate_track(&s.sound, 3);
    double from = static_cast<double>(gap) / PITCH_SAMPLE_RATE;
    const double step = static_cast<double>(note + gap) / PITCH_SAMPLE_RATE,
                 length = static_cast<double>(note) / PITCH_SAMPLE_RATE;
    for (double hz : notes) {
        int frames = 0;
        EXPECT_GE(share_within(t, from, from + length, hz, &frames), 0.97) << hz;
        from += step;
    }
    // No frame wholly in a gap reads a pitch.
    for (size_t i = 0; i < t.starts.size(); i++) {
        double s0 = frame_time(t.starts[i]) - static_cast<double>(gap) / PITCH_SAMPLE_RATE;
        double into = std::fmod(s0 + step, step);
        bool in_gap = s0 < 0 ? frame_time(t.starts[i]) + FRAME_SECONDS <= static_cast<double>(gap) / PITCH_SAMPLE_RATE
                             : into >= length && into + FRAME_SECONDS <= step;
        if (in_gap) {
            EXPECT_EQ(t.estimates[i], 0.0f) << "frame " << i;
        }
    }
}

TEST(AccurateTrack, SilenceDitherAndNoiseAreUnvoiced) {
    std::mt19937 rng(3);
    std::vector<double> dither(PITCH_SAMPLE_RATE / 2), loud_noise(PITCH_SAMPLE_RATE / 2);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (double& v : dither) v = (u(rng) + u(rng)) / 32767.0;  // triangular, 1 LSB
    add_noise(&loud_noise, 0.2, 9);
    for (const auto& x : {std::vector<double>(PITCH_SAMPLE_RATE / 2), dither, loud_noise}) {
        TestSound s = make_sound(x);
        AccurateTrack t = accurate_track(&s.sound, 1);
        ASSERT_FALSE(t.estimates.empty());
        int voiced = 0;
        for (float hz : t.estimates) voiced += hz > 0.0f;
        EXPECT_EQ(voiced, 0);
        for (float c : t.confidence) {
            EXPECT_TRUE(c >= 0.0f && c <= 0.2f) << c;
        }
    }
}

// The fast difference function (one transform for both signals) against
// the plain sum of squares.
TEST(AccurateAnalyse, AgreesWithThePlainDifferenceFunction) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> hz(55.0, 1100.0), amp(0.01, 0.5);
    for (int trial = 0; trial < 40; trial++) {
        std::vector<double> x;
        add_tone(&x, 0, PITCH_FRAME_SIZE, hz(rng), 1 + trial % 7, amp(rng));
        add_noise(&x, trial % 3 == 0 ? 0.05 : 0.002, trial);
        float samples[PITCH_FRAME_SIZE];
        for (int k = 0; k < PITCH_FRAME_SIZE; k++) samples[k] = static_cast<float>(x[k]);
        AccurateFrame fast, plain;
        accurate_analyse(samples, &fast);
        accurate_analyse_reference(samples, &plain);
        ASSERT_EQ(fast.count, plain.count) << trial;
        EXPECT_NEAR(fast.voicing, plain.voicing, 1e-5);
        for (int i = 0; i < fast.count; i++) {
            EXPECT_NEAR(fast.hz[i] / plain.hz[i], 1.0, 1e-5) << trial << " " << i;
            EXPECT_NEAR(fast.probability[i], plain.probability[i], 1e-5) << trial << " " << i;
        }
    }
}

// The decoding against every path of small random tracks, scored the
// plain way with the same rules.
double path_score(const std::vector<AccurateFrame>& frames, const std::vector<int>& path) {
    double score = 0.0;
    for (size_t f = 0; f < frames.size(); f++) {
        int s = path[f];
        score += s == 0 ? std::log(ACCURATE_UNVOICED) : std::log(static_cast<double>(frames[f].probability[s - 1]));
        if (f == 0) continue;
        int r = path[f - 1];
        if (r == 0 && s == 0) continue;
        if (r == 0 || s == 0) {
            score += ACCURATE_SWITCH;
        } else {
            double semitones =
                12.0 * std::fabs(std::log2(static_cast<double>(frames[f].hz[s - 1]) / frames[f - 1].hz[r - 1]));
            score -= ACCURATE_JUMP_PER_SEMITONE * semitones;
        }
    }
    return score;
}

TEST(AccurateDecode, FindsTheBestPathOfEveryOne) {
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int trial = 0; trial < 30; trial++) {
        std::vector<AccurateFrame> frames(6);
        for (AccurateFrame& f : frames) {
            f = AccurateFrame{};
            f.count = static_cast<int32_t>(rng() % 4);
            double left = 1.0;
            for (int i = 0; i < f.count; i++) {
                f.hz[i] = static_cast<float>(100.0 * std::pow(2.0, 2.0 * u(rng)));
                f.probability[i] = static_cast<float>(left * (0.2 + 0.6 * u(rng)));
                left -= f.probability[i];
                f.voicing += f.probability[i];
            }
        }
        // Every path, odometer style.
        std::vector<int> path(frames.size(), 0), best;
        double best_score = -1e300;
        for (;;) {
            double s = path_score(frames, path);
            if (s > best_score + 1e-9) best_score = s, best = path;
            size_t f = 0;
            while (f < frames.size() && ++path[f] > frames[f].count) path[f++] = 0;
            if (f == frames.size()) break;
        }
        std::vector<float> hz(frames.size()), confidence(frames.size());
        accurate_decode(frames.data(), 6, hz.data(), confidence.data());
        std::vector<int> got(frames.size());
        for (size_t f = 0; f < frames.size(); f++) {
            got[f] = 0;
            for (int i = 0; i < frames[f].count; i++)
                if (hz[f] == frames[f].hz[i]) got[f] = i + 1;
            EXPECT_EQ(confidence[f], frames[f].voicing);
        }
        EXPECT_NEAR(path_score(frames, got), best_score, 1e-6) << "trial " << trial;
    }
}

// The run's frames start where the cepstral run's do, the step consumes
// what analysis_frame consumes, and the track is the same bits for any
// number of threads.
TEST(AccurateTrack, SameFramesAsTheDefaultRunAndSameBitsOnAnyThreadCount) {
    std::vector<double> x;
    add_tone(&x, 0, 30001, 180.0, 5, 0.3);
    add_tone(&x, 12000, 9000, 410.0, 3, 0.2);
    add_noise(&x, 0.01, 4);
    TestSound s = make_sound(x);
    std::vector<int32_t> starts;
    for (int32_t pos = 0;;) {
        float hz = 0.0f;
        int32_t consumed = analysis_frame(&s.sound, pos, &hz);
        EXPECT_EQ(accurate_frame(&s.sound, pos, nullptr), consumed);
        if (consumed == 0) break;
        starts.push_back(pos);
        pos = analysis_next_pos(&s.sound, pos, consumed);
    }
    AccurateTrack one = accurate_track(&s.sound, 1);
    EXPECT_EQ(one.starts, starts);
    for (int32_t threads : {2, 3, 8, 1000}) {
        AccurateTrack t = accurate_track(&s.sound, threads);
        EXPECT_EQ(t.starts, one.starts);
        ASSERT_EQ(t.estimates.size(), one.estimates.size());
        for (size_t i = 0; i < t.estimates.size(); i++) {
            EXPECT_EQ(std::bit_cast<uint32_t>(t.estimates[i]), std::bit_cast<uint32_t>(one.estimates[i]));
            EXPECT_EQ(std::bit_cast<uint32_t>(t.confidence[i]), std::bit_cast<uint32_t>(one.confidence[i]));
        }
    }
    SoundData empty = {};
    EXPECT_TRUE(accurate_track(&empty, 4).starts.empty());
}

}  // namespace
