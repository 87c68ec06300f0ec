#include "analysis/accurate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "analysis/run.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double FRAME_SECONDS = static_cast<double>(PITCH_FRAME_SIZE) / PITCH_SAMPLE_RATE;

// A mono sound made in memory, its samples owned by the test.
struct TestSound {
    std::vector<int16_t> samples;
    // Points into the buffer of `samples`. Moving the struct keeps that buffer, but a copy would
    // still point at the samples of the struct it was copied from.
    SoundData sound;
};

// Values are clamped to [-1, 1] before scaling by 32767, so 1.0 gives 32767 and -1.0 gives -32767;
// without the clamp the cast to 16 bits could go out of range.
TestSound make_sound(const std::vector<double>& x) {
    TestSound s;
    for (double v : x)
        s.samples.push_back(static_cast<int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32767)));
    // The length is given in bytes, two per sample, which is why positions in the sound are byte
    // offsets too.
    s.sound = SoundData{nullptr, s.samples.data(), static_cast<int32_t>(s.samples.size() * 2), 0};
    return s;
}

// `partials` harmonics of f0 falling off as 1/h (1: a pure sine).
void add_tone(std::vector<double>* x, size_t from, size_t count, double f0, int partials, double amplitude) {
    // The buffer grows with zeros if it is too short, and the tone is added to what is there, so
    // calls can be layered. Harmonics at or above half the sample rate are left out, as they would
    // fold back to other frequencies.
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

// A start is a byte offset, so it is halved to get samples: an offset of 2 * PITCH_SAMPLE_RATE is
// one second.
double frame_time(int32_t start) { return start / 2.0 / PITCH_SAMPLE_RATE; }

// Share of the frames wholly inside [from, to) seconds that read within 3 %
// of `hz` (hz 0: that read no pitch).
double share_within(const AccurateTrack& t, double from, double to, double hz, int* frames) {
    int inside = 0, good = 0;
    for (size_t i = 0; i < t.starts.size(); i++) {
        double s = frame_time(t.starts[i]);
        // Only the frame itself has to fit. The window analysed for it begins ACCURATE_CONTEXT
        // samples earlier, so it may take in sound from outside the stretch.
        if (s < from || s + FRAME_SECONDS > to) continue;
        inside++;
        // For 220 Hz, 226 passes (2.7 % off) and 227 does not (3.2 %). A frame read as unvoiced
        // has estimate 0, which is 100 % off and so a miss.
        good += hz > 0.0 ? std::fabs(t.estimates[i] / hz - 1.0) <= 0.03 : t.estimates[i] == 0.0f;
    }
    *frames = inside;
    // With no frame inside, the share is 0 and not 1, so a track that came out empty cannot pass.
    return inside ? static_cast<double>(good) / inside : 0.0;
}

TEST(AccurateTrack, TonesAcrossTheRangeAndItsEdges) {
    struct Case {
        double hz;
        // Positive values are harmonics for add_tone; -3 and -2 select the hand-mixed spectra in
        // the loop below.
        int partials;
        double snr_db;  // 99: no noise
        double least;   // share of frames within 3 % (of none voiced, for hz outside the range)
    };
    const Case cases[] = {
        // Pure sines and harmonic tones 60-1000 Hz, clean and in noise.
        {60, 1, 99, 0.99},
        {60, 8, 99, 0.99},
        {80, 1, 99, 0.99},
        {80, 8, 99, 0.99},
        {110, 1, 99, 0.99},
        {150, 8, 99, 0.99},
        {220, 1, 99, 0.99},
        {220, 8, 99, 0.99},
        {440, 1, 99, 0.99},
        {440, 8, 99, 0.99},
        {700, 1, 99, 0.99},
        {700, 4, 99, 0.99},
        {1000, 1, 99, 0.99},
        {1000, 3, 99, 0.99},
        {220, 8, 10, 0.99},
        {440, 4, 10, 0.99},
        {700, 1, 10, 0.99},
        {300, 6, 0, 0.97},
        // A third harmonic 9 dB over the fundamental (a clarinet's low
        // register) and a weak fundamental under strong partials still read
        // the fundamental.
        {147, -3, 99, 0.99},
        {82, -2, 99, 0.99},
        // The range's edges, and beyond them nothing rather than a multiple.
        {40, 6, 99, 0.95},
        {45, 1, 99, 0.99},
        {1800, 1, 99, 0.99},
        {2000, 2, 99, 0.99},
        {30, 1, 99, 1.0},
        {2600, 1, 99, 1.0},
        {3500, 3, 99, 1.0},
    };
    for (const Case& c : cases) {
        std::vector<double> x;
        if (c.partials == -3) {  // partials 1, 3 (at 2.8 times the first's amplitude), 5
            add_tone(&x, 0, PITCH_SAMPLE_RATE / 2, c.hz, 1, 0.08);
            add_tone(&x, 0, PITCH_SAMPLE_RATE / 2, 3 * c.hz, 1, 0.22);
            add_tone(&x, 0, PITCH_SAMPLE_RATE / 2, 5 * c.hz, 1, 0.06);
        } else if (c.partials == -2) {  // partials 2-6 at six times the fundamental
            add_tone(&x, 0, PITCH_SAMPLE_RATE / 2, c.hz, 1, 0.02);
            for (int h = 2; h <= 6; h++) add_tone(&x, 0, PITCH_SAMPLE_RATE / 2, h * c.hz, 1, 0.12);
        } else {
            add_tone(&x, 0, PITCH_SAMPLE_RATE / 2, c.hz, c.partials, 0.3);
        }
        double power = 0;
        for (double v : x) power += v * v;
        power /= x.size();
        // The noise power is the tone's mean power divided by 10^(dB / 10). A pure sine of
        // amplitude 0.3 has power 0.045, so 10 dB asks for 0.0045, an rms of about 0.067.
        if (c.snr_db < 99) add_noise(&x, std::sqrt(power / std::pow(10.0, c.snr_db / 10)), 11);
        TestSound s = make_sound(x);
        AccurateTrack t = accurate_track(&s.sound, 2);
        // Decides what counts as right: a tone within the range must read as itself, one outside
        // must read as no pitch, so that a multiple or a fraction of it is a miss.
        bool inside = c.hz >= ACCURATE_MIN_HZ && c.hz <= ACCURATE_MAX_HZ;
        int frames = 0;
        double share = inside ? share_within(t, 0.0, 0.5, c.hz, &frames) : share_within(t, 0.0, 0.5, 0.0, &frames);
        // Makes sure that the share rests on a fair number of frames.
        EXPECT_GE(frames, 60);
        EXPECT_GE(share, c.least) << c.hz << " Hz, " << c.partials << " partials, " << c.snr_db << " dB";
    }
}

TEST(AccurateTrack, MelodyInNoiseWithGapsOfNoiseOnly) {
    const double notes[] = {98.0, 196.0, 147.0, 330.0, 523.0, 262.0, 65.4, 784.0};
    // In samples: notes of 0.3 s, each followed by a gap of 0.2 s.
    const size_t note = PITCH_SAMPLE_RATE * 3 / 10, gap = PITCH_SAMPLE_RATE / 5;
    struct Case {
        double snr_db;
        double least;  // share of the notes' frames within 3 %
    };
    for (Case c : {Case{10, 0.98}, Case{0, 0.90}}) {
        std::vector<double> x;
        size_t at = gap;
        for (double hz : notes) {
            add_tone(&x, at, note, hz, 6, 0.25);
            at += note + gap;
        }
        x.resize(at + gap);
        double power = 0;
        for (double v : x) power += v * v;
        // The mean power is taken over the notes' samples alone. The sound lasts 4.4 s with 2.4 s
        // of notes, so a mean over all of it would come out about 2.6 dB too low and the noise too
        // weak for the stated ratio.
        power /= static_cast<double>(note * std::size(notes)) / x.size() * x.size();
        add_noise(&x, std::sqrt(power / std::pow(10.0, c.snr_db / 10)), 5);
        double peak = 0;
        for (double v : x) peak = std::max(peak, std::fabs(v));
        // Scaling after the noise is mixed in leaves the ratio of tone to noise as it was, and a
        // peak of 0.5 keeps make_sound from clamping.
        for (double& v : x) v *= 0.5 / peak;  // unclipped
        TestSound s = make_sound(x);
        AccurateTrack t = accurate_track(&s.sound, 3);
        const double g = static_cast<double>(gap) / PITCH_SAMPLE_RATE,
                     step = static_cast<double>(note + gap) / PITCH_SAMPLE_RATE,
                     length = static_cast<double>(note) / PITCH_SAMPLE_RATE;
        double from = g, good = 0;
        int all = 0;
        for (double hz : notes) {
            int frames = 0;
            double share = share_within(t, from, from + length, hz, &frames);
            EXPECT_GE(share, 0.75) << hz << " Hz at " << c.snr_db << " dB";
            // Share times frames gives back the number of good frames, so the total weighs each
            // frame alike however many a note has.
            good += share * frames;
            all += frames;
            from += step;
        }
        EXPECT_GE(good / all, c.least) << c.snr_db << " dB";
        // No frame wholly in a gap reads a pitch.
        for (size_t i = 0; i < t.starts.size(); i++) {
            double s0 = frame_time(t.starts[i]) - g;
            // Position within the 0.5 s cycle of note and gap, counted from the first note. A
            // frame at 1.05 s has s0 = 0.85 and into = 0.35, past the 0.3 s of note and so in the
            // gap, provided it ends by 0.5. Frames before the first note have a negative s0 and
            // are tested on their own.
            double into = std::fmod(s0 + step, step);
            bool in_gap =
                s0 < 0 ? frame_time(t.starts[i]) + FRAME_SECONDS <= g : into >= length && into + FRAME_SECONDS <= step;
            if (in_gap) {
                EXPECT_EQ(t.estimates[i], 0.0f) << "frame " << i << " at " << c.snr_db << " dB";
            }
        }
    }
}

// Sounds, or stretches between notes, that hold no pitch: each frame whose
// window lies wholly in them must read none.
// Plucked notes dying away at 15 dB a second from a loud attack, with
// pauses of dither between them longer than the decoder looks ahead (a
// clean render, as a sampled guitar or bass gives): each is read while it
// rings, to 40 dB under its attack, not given up where it falls under a
// thirtieth (30 dB) of the loudest level; the pauses, as quiet as a note's
// end, hold no pitch.
TEST(AccurateTrack, DecayingNotesAreReadWhileTheyRing) {
    const size_t rate = PITCH_SAMPLE_RATE;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> x;
    const double notes[] = {82.4, 110.0, 196.0, 440.0};
    const double seconds = 3.0, pause = 1.5, db_per_second = 15.0;
    for (double hz : notes) {
        std::vector<double> note;
        add_tone(&note, 0, static_cast<size_t>(seconds * rate), hz, 8, 0.5);
        for (size_t k = 0; k < note.size(); k++)
            note[k] *= std::pow(10.0, -db_per_second * static_cast<double>(k) / rate / 20.0);
        x.insert(x.end(), note.begin(), note.end());
        x.resize(x.size() + static_cast<size_t>(pause * rate));
    }
    for (double& v : x) v += (u(rng) + u(rng)) / 32767.0;
    TestSound s = make_sound(x);
    AccurateTrack t = accurate_track(&s.sound, 2);
    for (size_t n = 0; n < 4; n++) {
        double on = static_cast<double>(n) * (seconds + pause);
        int frames = 0;
        // Down to 40 dB under the attack (2.67 s); the loudest-so-far rule
        // alone stopped near 30 dB (2 s).
        // A low note's periodicity reads a little lower, under the ringing
        // mark sooner: it keeps less of its tail (92 % here).
        double share = share_within(t, on + 0.1, on + 40.0 / db_per_second, notes[n], &frames);
        EXPECT_GE(share, n == 0 ? 0.9 : 0.97) << notes[n] << " Hz, " << frames << " frames";
        EXPECT_EQ(share_within(t, on + seconds + 0.1, on + seconds + pause, 0.0, &frames), 1.0) << notes[n] << " Hz";
    }
}

// A voiced fricative before a vowel, as a breathy voice gives it: every
// third glottal cycle stands out (the others 40 to 45 % weaker) under
// breath noise, 18 to 24 dB under the vowel that follows. Over the short
// view it is a little more periodic at three periods than at one; the
// pitch is the voice's, 174 Hz, not a third of it (the method read 58 Hz,
// with a confidence of 0.97, on every frame of it).
TEST(AccurateTrack, EveryThirdCycleStrongerIsNotAThirdOfThePitch) {
    struct Case {
        double weaker;  // how much weaker two cycles of three are
        double db;      // the fricative's peak under the vowel's
        double breath;  // noise rms, as a share of the fricative's peak
    };
    const Case cases[] = {{0.45, -18.0, 0.1}, {0.4, -21.0, 0.3}, {0.45, -24.0, 0.3}};
    const double rate = PITCH_SAMPLE_RATE, lead = 0.2, fricative = 0.12, vowel = 0.5;
    // A harmonic tone gliding from f0 to f1, its phase carried on.
    auto glide = [&](double f0, double f1, double seconds, int partials, double* phase) {
        std::vector<double> x(static_cast<size_t>(seconds * rate)), cycle(x.size());
        for (size_t k = 0; k < x.size(); k++) {
            *phase += TWO_PI * (f0 + (f1 - f0) * static_cast<double>(k) / static_cast<double>(x.size())) / rate;
            cycle[k] = std::floor(*phase / TWO_PI);
            for (int h = 1; h <= partials; h++) x[k] += std::sin(h * *phase) / h;
        }
        double peak = 0.0;
        for (double v : x) peak = std::fmax(peak, std::fabs(v));
        for (double& v : x) v /= peak;
        return std::make_pair(x, cycle);
    };
    for (const Case& c : cases) {
        double phase = 0.0;
        auto [voiced, cycle] = glide(174.0, 172.0, fricative, 4, &phase);
        for (size_t k = 0; k < voiced.size(); k++)
            if (std::fmod(cycle[k], 3.0) != 0.0) voiced[k] *= 1.0 - c.weaker;
        double peak = 0.0;
        for (double v : voiced) peak = std::fmax(peak, std::fabs(v));
        std::vector<double> breath(voiced.size());
        add_noise(&breath, c.breath, 5);
        for (size_t k = 0; k < voiced.size(); k++)
            voiced[k] = (voiced[k] / peak + breath[k]) * std::pow(10.0, c.db / 20.0);
        std::vector<double> x(static_cast<size_t>(lead * rate));
        x.insert(x.end(), voiced.begin(), voiced.end());
        auto open = glide(172.0, 160.0, vowel, 10, &phase).first;
        x.insert(x.end(), open.begin(), open.end());
        x.resize(x.size() + static_cast<size_t>(lead * rate));
        for (double& v : x) v *= 0.5;
        TestSound s = make_sound(x);
        AccurateTrack t = accurate_track(&s.sound, 1);
        int frames = 0;
        EXPECT_GE(share_within(t, lead, lead + fricative, 173.0, &frames), 0.9)
            << c.weaker << " weaker, " << c.db << " dB, " << frames << " frames";
        EXPECT_GE(frames, 10);
        // And the vowel keeps its pitch: 168 Hz over its first half.
        EXPECT_GE(share_within(t, lead + fricative + 0.02, lead + fricative + vowel / 2, 168.0, &frames), 0.9)
            << c.weaker << " weaker, " << c.db << " dB";
    }
}

// Sounds, or stretches between notes, that hold no pitch: each frame whose
// window lies wholly in them must read none.
TEST(AccurateTrack, NoPitchInSilenceNoiseDcHumOrRumble) {
    const size_t half = PITCH_SAMPLE_RATE / 2;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // The generator is shared by reference, so each stretch depends on those drawn before it:
    // reordering the cases changes their samples.
    auto dither = [&](size_t n) {
        std::vector<double> x(n);
        for (double& v : x) v = (u(rng) + u(rng)) / 32767.0;  // triangular, 1 LSB
        return x;
    };
    auto hum = [&](size_t n) {  // 50 Hz mains and its harmonics, 35 dB under the notes
        std::vector<double> x = dither(n);
        // Hum is periodic in itself; what sets it apart is its low level beside the notes, so this
        // case needs notes around it.
        for (int h = 1; h <= 5; h++) add_tone(&x, 0, n, 50.0 * h, 1, 0.006 / h);
        return x;
    };
    auto rumble = [&](size_t n) {  // noise below about 100 Hz, 35 dB under the notes' peaks
        // The 400 extra samples give the last average a full set of values to sum.
        std::vector<double> white(n + 400), x(n);
        std::normal_distribution<double> g(0.0, 1.0);
        for (double& v : white) v = g(rng);
        for (size_t k = 0; k < n; k++) {
            double sum = 0;
            // A moving average over 400 samples acts as a low-pass filter. The mean of 400 values
            // of deviation 1 has deviation 1/20, so the factor 0.1 brings the rumble to an rms of
            // about 0.005.
            for (size_t j = 0; j < 400; j++) sum += white[k + j];
            x[k] = sum / 400 * 0.1;
        }
        return x;
    };
    struct Case {
        const char* name;
        std::vector<double> pause;  // the stretch that holds no pitch
        bool with_notes;            // between notes, or on its own
    };
    std::vector<double> noise(half);
    add_noise(&noise, 0.2, 9);
    const Case cases[] = {
        {"digital silence", std::vector<double>(half), false},
        {"dither", dither(half), false},
        {"loud white noise", noise, false},
        {"DC", std::vector<double>(half, 1000.0 / 32767), false},
        {"DC at full scale", std::vector<double>(half, 1.0), false},
        {"DC at negative full scale", std::vector<double>(half, -1.0), false},
        {"dither between notes", dither(half), true},
        {"hum between notes", hum(half), true},
        {"rumble between notes", rumble(half), true},
    };
    for (const Case& c : cases) {
        std::vector<double> x;
        std::vector<std::pair<size_t, size_t>> pauses;
        if (c.with_notes) {
            // Each pause comes before its note, so the first one has no louder sound ahead of it
            // in the track to be measured against. Only the stretch before the note is recorded as
            // a pause.
            for (double hz : {110.0, 220.0, 165.0}) {
                pauses.push_back({x.size(), x.size() + c.pause.size()});
                x.insert(x.end(), c.pause.begin(), c.pause.end());
                // The note over the same background.
                size_t at = x.size();
                x.insert(x.end(), c.pause.begin(), c.pause.end());
                add_tone(&x, at, half, hz, 8, 0.3);
            }
        } else {
            x = c.pause;
            pauses.push_back({0, x.size()});
        }
        TestSound s = make_sound(x);
        AccurateTrack t = accurate_track(&s.sound, 1);
        ASSERT_FALSE(t.estimates.empty());
        int voiced = 0, checked = 0;
        for (size_t i = 0; i < t.starts.size(); i++) {
            // The whole window must lie in the pause here, not just the frame, since a window that
            // touches a note may rightly show its pitch. `first` is negative near the start of the
            // sound, hence the signed type; those frames are left out.
            int64_t first = t.starts[i] / 2 - ACCURATE_CONTEXT, last = first + ACCURATE_WINDOW;
            for (auto [from, to] : pauses) {
                if (first < static_cast<int64_t>(from) || last > static_cast<int64_t>(to)) continue;
                checked++;
                voiced += t.estimates[i] > 0.0f;
                // Unvoiced frames carry a confidence too, and here it must stay below one half.
                EXPECT_LT(t.confidence[i], 0.5f) << c.name << " frame " << i;
            }
        }
        // Without this, a case in which no window fitted a pause would pass unchecked.
        EXPECT_GE(checked, 20) << c.name;
        EXPECT_EQ(voiced, 0) << c.name;
    }
}

// The fast autocorrelation (one transform for both halves) against the
// plain sums, and a window that does not vary (given at once) against its
// analysis in full.
TEST(AccurateAnalyse, AgreesWithThePlainAutocorrelation) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> hz(35.0, 2500.0), amp(0.01, 0.5);
    for (int trial = 0; trial < 40; trial++) {
        std::vector<double> x;
        // One window exactly, with 1 to 7 partials; every third trial gets the stronger noise.
        add_tone(&x, 0, ACCURATE_WINDOW, hz(rng), 1 + trial % 7, amp(rng));
        add_noise(&x, trial % 3 == 0 ? 0.05 : 0.002, trial);
        float samples[ACCURATE_WINDOW];
        for (int k = 0; k < ACCURATE_WINDOW; k++) samples[k] = static_cast<float>(x[k]);
        AccurateFrame fast, plain;
        accurate_analyse(samples, &fast);
        accurate_analyse_reference(samples, &plain);
        // An empty frame would leave the comparison below with nothing to compare.
        ASSERT_GT(fast.count, 0) << trial;
        ASSERT_EQ(fast.count, plain.count) << trial;
        // The level must match exactly, while pitch and strength may differ by the rounding of two
        // ways to sum. The pitch bound is relative: 1e-5 at 1000 Hz is 0.01 Hz.
        EXPECT_EQ(fast.level, plain.level);
        for (int i = 0; i < fast.count; i++) {
            EXPECT_NEAR(fast.hz[i] / plain.hz[i], 1.0, 1e-5) << trial << " " << i;
            EXPECT_NEAR(fast.strength[i], plain.strength[i], 1e-5) << trial << " " << i;
        }
    }
}

TEST(AccurateAnalyse, AConstantWindowIsTheEmptyFrameItsAnalysisGives) {
    for (float v : {0.0f, 1000.0f / 32768, -1.0f, 32767.0f / 32768}) {
        std::vector<float> samples(ACCURATE_WINDOW, v);
        AccurateFrame fast, plain;
        // Filled with a pattern first, so that bytes the analysis leaves unwritten show up in the
        // comparison, which covers the whole record with its unused candidate slots.
        std::memset(&fast, 0x5a, sizeof fast);
        accurate_analyse(samples.data(), &fast);
        accurate_analyse_reference(samples.data(), &plain);
        EXPECT_EQ(std::memcmp(&fast, &plain, sizeof fast), 0) << v;
        EXPECT_EQ(plain.count, 0) << v;
        EXPECT_EQ(plain.level, 0.0f) << v;
    }
}

// Random candidate tracks, with loud and quiet stretches.
std::vector<AccurateFrame> random_frames(std::mt19937* rng, size_t count, int most) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<AccurateFrame> frames(count);
    double base = 100.0;
    for (size_t i = 0; i < count; i++) {
        AccurateFrame& f = frames[i];
        f = AccurateFrame{};
        if (i % 50 == 0) base = 60.0 * std::pow(2.0, 4.0 * u(*rng));
        f.count = static_cast<int32_t>((*rng)() % (most + 1));
        for (int c = 0; c < f.count; c++) {
            f.hz[c] = static_cast<float>(base * std::pow(2.0, 2.0 * u(*rng) - 1.0));
            f.strength[c] = static_cast<float>(0.2 + 0.85 * u(*rng));  // over 1 at times: a ringing note
        }
        f.level = static_cast<float>(u(*rng) < 0.2 ? 0.001 * u(*rng) : u(*rng));
    }
    return frames;
}

constexpr double EDGE_SPARE = 1.0293022366434921;  // a quarter tone: the range's edges as the decoder takes them

// The decoding's score of one path (state 0 unvoiced, else candidate
// s - 1), the plain way from the rules in the header.
double path_score(const std::vector<AccurateFrame>& frames, const std::vector<int>& path) {
    double score = 0.0;
    for (size_t f = 0; f < frames.size(); f++) {
        // The loudest so far with the look-ahead; for a frame as periodic
        // as a ringing note, the earlier ones fallen since.
        double loudest = 0.0, fallen = 0.0, best = 0.0;
        for (size_t g = 0; g < frames.size() && g <= f + ACCURATE_LEVEL_AHEAD; g++) {
            double level = frames[g].level;
            loudest = std::max(loudest, level);
            fallen = std::max(fallen, g < f ? level * std::pow(ACCURATE_LOUDEST_FALL, f - g) : level);
        }
        for (int i = 0; i < frames[f].count; i++)
            if (frames[f].hz[i] >= ACCURATE_MIN_HZ / EDGE_SPARE && frames[f].hz[i] <= ACCURATE_MAX_HZ * EDGE_SPARE)
                best = std::max(best, static_cast<double>(frames[f].strength[i]));
        if (best >= ACCURATE_RINGING) loudest = fallen;
        double share = loudest > 0 ? frames[f].level / loudest : 0.0;
        double unvoiced = ACCURATE_VOICING_THRESHOLD +
                          std::max(0.0, ACCURATE_SILENCE_WEIGHT -
                                            share * (1.0 + ACCURATE_VOICING_THRESHOLD) / ACCURATE_SILENCE_SHARE);
        int s = path[f];
        score += s == 0 ? unvoiced : static_cast<double>(frames[f].strength[s - 1]);
        if (f == 0) continue;
        int r = path[f - 1];
        if (r == 0 && s == 0) continue;
        if (r == 0 || s == 0)
            score -= ACCURATE_SWITCH;
        else
            score -= ACCURATE_JUMP_PER_OCTAVE *
                     std::fabs(std::log2(static_cast<double>(frames[f].hz[s - 1]) / frames[f - 1].hz[r - 1]));
    }
    return score;
}

TEST(AccurateDecode, FindsTheBestPathOfEveryOne) {
    std::mt19937 rng(2);
    for (int trial = 0; trial < 30; trial++) {
        // Six frames of at most three candidates plus the unvoiced state make at most 4^6 = 4096
        // paths, few enough to try them all.
        std::vector<AccurateFrame> frames = random_frames(&rng, 6, 3);
        // Every path, odometer style.
        std::vector<int> path(frames.size(), 0), best;
        double best_score = -1e300;
        for (;;) {
            double s = path_score(frames, path);
            if (s > best_score + 1e-9) best_score = s, best = path;
            // Adds one to the first digit; a digit that passes its frame's count returns to 0 and
            // carries into the next. With counts 1 and 2 the paths run 00, 10, 01, 11, 02, 12. A
            // carry out of the last digit means that all have been scored.
            size_t f = 0;
            while (f < frames.size() && ++path[f] > frames[f].count) path[f++] = 0;
            if (f == frames.size()) break;
        }
        std::vector<float> hz(frames.size()), confidence(frames.size());
        accurate_decode(frames.data(), 6, hz.data(), confidence.data());
        std::vector<int> got(frames.size());
        for (size_t f = 0; f < frames.size(); f++) {
            // The path is recovered by exact comparison, which works only if the decoder returns a
            // candidate's pitch unchanged. State 0 stands when nothing matches, as for an estimate
            // of 0.
            got[f] = 0;
            for (int i = 0; i < frames[f].count; i++)
                if (hz[f] == frames[f].hz[i]) got[f] = i + 1;
            EXPECT_TRUE(confidence[f] >= 0.0f && confidence[f] <= 1.0f);
        }
        // Scores are compared and not paths, since different paths can score the same and either
        // is then a right answer.
        EXPECT_NEAR(path_score(frames, got), best_score, 1e-5) << "trial " << trial;
    }
}

// The streamed decoder hands out every frame once, in order, and gives
// what the whole-track decoding gives where the paths merge within its
// lag; its size does not depend on the track's.
TEST(AccurateDecode, StreamedDecoderIsTheWholeTrackDecoding) {
    std::mt19937 rng(8);
    static_assert(sizeof(AccurateDecoder) < 64 * 1024, "a fixed, small record");
    for (size_t count :
         {size_t{1}, size_t{40}, size_t{ACCURATE_LOOKAHEAD}, size_t{ACCURATE_LOOKAHEAD + 1}, size_t{5000}}) {
        // The counts lie on both sides of the lag: up to ACCURATE_LOOKAHEAD frames come out
        // through finish alone, and one more is the first count at which a push returns a frame.
        std::vector<AccurateFrame> frames = random_frames(&rng, count, ACCURATE_CANDIDATES);
        std::vector<float> whole(count), whole_c(count);
        accurate_decode(frames.data(), static_cast<int32_t>(count), whole.data(), whole_c.data());
        std::vector<float> hz, confidence;
        auto decoder = std::make_unique<AccurateDecoder>();
        for (size_t i = 0; i < count; i++) {
            float h = -1, c = -1;
            if (accurate_decoder_push(decoder.get(), &frames[i], &h, &c)) {
                hz.push_back(h);
                confidence.push_back(c);
            }
            // After i + 1 pushes, all but the last ACCURATE_LOOKAHEAD frames must be out, neither
            // sooner nor later.
            EXPECT_EQ(hz.size(), i + 1 > ACCURATE_LOOKAHEAD ? i + 1 - ACCURATE_LOOKAHEAD : 0);
        }
        float h = -1, c = -1;
        // Hands out the frames still held, one per call, until it returns 0; it comes after the
        // last push.
        while (accurate_decoder_finish(decoder.get(), &h, &c)) {
            hz.push_back(h);
            confidence.push_back(c);
        }
        ASSERT_EQ(hz.size(), count);
        // Frames on which pitch and confidence are both equal. The bound rounds down: 39 of 40
        // must agree, 4950 of 5000, and for a single frame none.
        size_t same = 0;
        for (size_t i = 0; i < count; i++) same += hz[i] == whole[i] && confidence[i] == whole_c[i];
        // Random candidates are a harsh case: nearly all paths still merge.
        EXPECT_GE(same, count * 99 / 100) << count;
    }
    // Where no two frames compete (one candidate each), every path merges
    // at once and the two agree everywhere.
    std::vector<AccurateFrame> frames = random_frames(&rng, 3000, 1);
    std::vector<float> whole(frames.size()), streamed;
    // No confidences are asked for here; only the pitches are compared.
    accurate_decode(frames.data(), static_cast<int32_t>(frames.size()), whole.data(), nullptr);
    auto decoder = std::make_unique<AccurateDecoder>();
    float h, c;
    for (const AccurateFrame& f : frames)
        if (accurate_decoder_push(decoder.get(), &f, &h, &c)) streamed.push_back(h);
    while (accurate_decoder_finish(decoder.get(), &h, &c)) streamed.push_back(h);
    EXPECT_EQ(streamed, whole);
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
    // Walks the sound as the default run does, to collect the expected starts. The steps are
    // compared before the loop ends, so both must also report 0 at the same final position.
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
            // Comparing bits is stricter than comparing floats, which would take 0.0 and -0.0 as
            // equal.
            EXPECT_EQ(std::bit_cast<uint32_t>(t.estimates[i]), std::bit_cast<uint32_t>(one.estimates[i]));
            EXPECT_EQ(std::bit_cast<uint32_t>(t.confidence[i]), std::bit_cast<uint32_t>(one.confidence[i]));
        }
    }
    // A sound without samples must give a track without frames.
    SoundData empty = {};
    EXPECT_TRUE(accurate_track(&empty, 4).starts.empty());
}

}  // namespace
