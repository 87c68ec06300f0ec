// The streamed run against the viewer's frames in memory, for layouts and
// lengths that put frames across window edges; the prominence on frames
// whose periodicity is known.
#include "analysis/track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "analysis/accurate.h"
#include "analysis/prominence.h"
#include "analysis/run.h"
#include "analysis/wav.h"
#include "analysis/wav_fixture.h"
#include "core/cores.h"

using namespace wav_fixture;

namespace {

void put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) (*b)[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// A tone whose pitch glides, with noise, so that neighbouring frames differ.
std::vector<int16_t> glide(int frames, int channels) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    std::mt19937 noise(7);
    std::uniform_int_distribution<int> n(-300, 300);
    double phase = 0.0;
    for (int i = 0; i < frames; ++i) {
        phase += TWO_PI * (110.0 + 300.0 * i / frames) / 44100.0;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h) v += std::sin(h * phase) / h;
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(std::lrint(v * 7000.0) + n(noise));
    }
    return out;
}

// The viewer's frames of the file, read whole.
RunFrames viewer_track(const char* path) {
    std::vector<uint8_t> memory;
    SoundData sound;
    WavCheck why;
    if (!track_load_wav(path, &memory, &sound, &why)) return RunFrames();
    return run_frames(&sound);
}

void expect_same(const PitchTrack& got, const RunFrames& want, const std::string& label) {
    ASSERT_EQ(got.starts.size(), want.starts.size()) << label;
    for (size_t i = 0; i < want.starts.size(); ++i) {
        ASSERT_EQ(got.starts[i], want.starts[i]) << label << " frame " << i;
        ASSERT_EQ(std::memcmp(&got.estimates[i], &want.estimates[i], sizeof(float)), 0) << label << " frame " << i;
    }
}

// The CSV fields every track writer shares: the time from a frame's first
// byte (and its centre, half a frame on), and the estimate with digits
// enough that reading the text gives the float back.
TEST(Track, CsvFieldsGiveTheTimeAndTheFloatBack) {
    struct Case {
        int64_t start;
        int32_t bytes_per_frame;
        int32_t center;
        float hz;
        const char* text;
    };
    const Case cases[] = {
        {0, 2, 0, 0.0f, "0.000000,0"},
        {512, 2, 0, 440.0f, "0.005805,440"},
        {1024, 4, 1, 123.456f, "0.017415,123.456001"},                    // two channels, the centre
        {int64_t{1} << 40, 4, 0, 1e-3f, "6233059.114376,0.00100000005"},  // beyond 32 bits of bytes
    };
    for (const Case& c : cases) {
        char out[TRACK_CSV_FIELDS_SIZE];
        size_t n = track_csv_fields(c.start, c.bytes_per_frame, c.center, c.hz, out);
        EXPECT_EQ(std::string(out, n), c.text);
        EXPECT_EQ(std::strtof(std::strchr(out, ',') + 1, nullptr), c.hz) << c.text;
    }
}

TEST(Track, StreamedRunIsTheViewersFrameForFrame) {
    ScratchDir scratch(false);
    struct Case {
        const char* label;
        int channels;
        int frames;
        int extra_bytes;     // 1 leaves the data an odd number of bytes long
        const char* layout;  // "plain", "list-first", "tail", "tail-data"
    };
    // Lengths several windows long (a window is a few hundred thousand
    // samples at one thread), ending on and off the grid.
    const Case cases[] = {
        {"mono, long", 1, 1400003, 0, "plain"},
        {"mono, odd data", 1, 700001, 1, "plain"},
        {"stereo, long", 2, 900017, 0, "plain"},
        {"stereo, half a sample over", 2, 600000, 2, "plain"},
        {"stereo, odd data", 2, 300001, 1, "plain"},
        {"mono, a chunk before the data", 1, 300000, 0, "list-first"},
        {"mono, a chunk after the data", 1, 300001, 0, "tail"},
        {"stereo, a second data chunk", 2, 300000, 0, "tail-data"},
        // The chunks after the samples walked as the viewer walks them: an
        // odd length without its pad, a pad, a chunk longer than a read.
        {"mono, odd data, then data without a pad", 1, 300000, 1, "tail-data"},
        {"mono, an odd LIST padded, then data", 1, 300001, 0, "tail-odd-list-data"},
        {"stereo, a long LIST, then data", 2, 300000, 0, "tail-long-list-data"},
    };
    for (const Case& c : cases) {
        write_wav("t.wav", c.channels, glide(c.frames, c.channels));
        std::vector<uint8_t> b = read_all("t.wav");
        for (int k = 0; k < c.extra_bytes; ++k) b.push_back(static_cast<uint8_t>(0x40 + k));
        put32(&b, 40, static_cast<uint32_t>(b.size() - 44));
        std::string layout = c.layout;
        if (layout == "list-first") {
            std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 5, 0, 0, 0, 'I', 'N', 'F', 'O', 'x', 0};
            b.insert(b.begin() + 36, list.begin(), list.end());
        } else if (layout == "tail") {
            std::vector<uint8_t> tail = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
            b.insert(b.end(), tail.begin(), tail.end());
        } else if (layout == "tail-data") {
            std::vector<uint8_t> more = {'d', 'a', 't', 'a', 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
            b.insert(b.end(), more.begin(), more.end());
        } else if (layout == "tail-odd-list-data") {
            std::vector<uint8_t> more = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0,
                                         'd', 'a', 't', 'a', 4, 0, 0, 0, 9,   8,   7,   6};
            b.insert(b.end(), more.begin(), more.end());
        } else if (layout == "tail-long-list-data") {
            const uint32_t long_list = 200001;  // several reads of the tail, odd
            std::vector<uint8_t> more = {'L', 'I', 'S', 'T', 0, 0, 0, 0};
            put32(&more, 4, long_list);
            more.resize(more.size() + long_list + 1, 'd');
            std::vector<uint8_t> data = {'d', 'a', 't', 'a', 4, 0, 0, 0, 9, 8, 7, 6};
            more.insert(more.end(), data.begin(), data.end());
            b.insert(b.end(), more.begin(), more.end());
        }
        put32(&b, 4, static_cast<uint32_t>(b.size() - 8));
        write_all("t.wav", b);
        RunFrames want = viewer_track("t.wav");
        ASSERT_FALSE(want.starts.empty()) << c.label;
        for (int32_t threads : {1, 3, 8}) {
            PitchTrack got;
            WavCheck why;
            std::atomic<int64_t> samples{0};
            ASSERT_TRUE(track_of_wav("t.wav", {threads, 0, &samples, nullptr}, &got, &why)) << c.label;
            expect_same(got, want, std::string(c.label) + " on " + std::to_string(threads) + " threads");
        }
    }
}

// The accurate estimator streamed through windows (each keeping the
// context its frames read before them) against its whole-sound run: the
// same starts and the same bits of every estimate and confidence.
TEST(Track, StreamedAccurateRunIsTheWholeSoundsBitForBit) {
    ScratchDir scratch(false);
    struct Case {
        int channels;
        int frames;
    };
    for (Case c : {Case{1, 700001}, Case{2, 300017}}) {
        std::vector<int16_t> samples = glide(c.frames, c.channels);
        write_wav("t.wav", c.channels, samples);
        SoundData sound = {nullptr, samples.data(), static_cast<int32_t>(samples.size() * 2), c.channels == 2};
        AccurateTrack want = accurate_track(&sound, 4);
        for (int32_t threads : {1, 3}) {
            PitchTrack got;
            WavCheck why;
            TrackRequest request = {threads, 1, nullptr, nullptr, 1};
            ASSERT_TRUE(track_of_wav("t.wav", request, &got, &why));
            std::string label = std::to_string(c.channels) + " channels on " + std::to_string(threads) + " threads";
            ASSERT_EQ(got.starts.size(), want.starts.size()) << label;
            ASSERT_EQ(got.estimates.size(), want.estimates.size()) << label;
            ASSERT_EQ(got.confidence.size(), want.confidence.size()) << label;
            ASSERT_EQ(got.prominence.size(), want.starts.size()) << label;
            for (size_t i = 0; i < want.starts.size(); ++i) {
                ASSERT_EQ(got.starts[i], want.starts[i]) << label << " frame " << i;
                ASSERT_EQ(std::memcmp(&got.estimates[i], &want.estimates[i], sizeof(float)), 0) << label << " " << i;
                ASSERT_EQ(std::memcmp(&got.confidence[i], &want.confidence[i], sizeof(float)), 0) << label << " " << i;
            }
        }
    }
}

TEST(Track, SaysWhyAFileCannotBeStreamed) {
    ScratchDir scratch(false);
    write_wav("rate.wav", 1, harmonic_tone(220.0, 4096, 1), 48000);
    write_all("short.wav", {'R', 'I', 'F', 'F'});
    std::filesystem::create_directory("folder.wav");
    struct Case {
        const char* path;
        WavReason reason;
    };
    const Case cases[] = {
        {"rate.wav", WAV_BAD_RATE},
        {"short.wav", WAV_TOO_SHORT},
        {"missing.wav", WAV_NOT_FOUND},
        {"folder.wav", WAV_NOT_REGULAR},
    };
    for (const Case& c : cases) {
        PitchTrack track;
        WavCheck why;
        EXPECT_FALSE(track_of_wav(c.path, {1, 0, nullptr, nullptr}, &track, &why)) << c.path;
        EXPECT_EQ(why.reason, c.reason) << c.path;
    }
}

// A sparse file whose header claims just over 2 GiB of samples, past what
// a signed 32-bit size holds: streamed through without holding it. Two
// channels, so that the frames are half as many as the bytes would give.
TEST(Track, StreamsAFileOfOver2GiB) {
    ScratchDir scratch(false);
    write_wav("big.wav", 2, harmonic_tone(220.0, 44100, 2));
    std::vector<uint8_t> b = read_all("big.wav");
    const uint32_t data_bytes = (1u << 31) + (1u << 20) + 4;
    put32(&b, 4, data_bytes + 36);
    put32(&b, 40, data_bytes);
    write_all("big.wav", b);
    std::filesystem::resize_file("big.wav", 44 + static_cast<uintmax_t>(data_bytes));
    PitchTrack track;
    WavCheck why;
    TrackRequest request = {cores_threads(256), 0, nullptr, nullptr};
    ASSERT_TRUE(track_of_wav("big.wav", request, &track, &why)) << why.reason;
    int64_t samples = data_bytes / 4;
    EXPECT_EQ(track.data_bytes, data_bytes);
    // Full frames every 256 samples, then the shrinking last frames.
    size_t full = static_cast<size_t>(samples / PITCH_HOP) - 4;
    ASSERT_GT(track.starts.size(), full);
    EXPECT_EQ(track.starts[full], static_cast<int64_t>(full) * PITCH_HOP * 4);
    EXPECT_LT(track.starts.back(), static_cast<int64_t>(data_bytes));
    EXPECT_GT(track.estimates[10], 200.0f);                        // the tone at the start
    EXPECT_EQ(track.estimates[track.estimates.size() / 2], 0.0f);  // the zeros of the hole
}

// Over 2 GiB with a LIST chunk after the samples whose text holds "data":
// the chunk is walked over by its length, not searched for the word, so the
// file streams instead of being refused as too long to read whole.
TEST(Track, StreamsPastATrailingChunkThatMentionsData) {
    ScratchDir scratch(false);
    write_wav("big.wav", 2, harmonic_tone(220.0, 44100, 2));
    std::vector<uint8_t> b = read_all("big.wav");
    const uint32_t data_bytes = (1u << 31) + (1u << 20);
    const std::string text = "recorded with metadata";
    std::vector<uint8_t> list = {'L', 'I', 'S', 'T', static_cast<uint8_t>(text.size()), 0, 0, 0};
    list.insert(list.end(), text.begin(), text.end());
    put32(&b, 4, static_cast<uint32_t>(data_bytes + 36 + list.size()));
    put32(&b, 40, data_bytes);
    write_all("big.wav", b);
    std::filesystem::resize_file("big.wav", 44 + static_cast<uintmax_t>(data_bytes));
    {
        std::ofstream tail("big.wav", std::ios::binary | std::ios::app);
        tail.write(reinterpret_cast<const char*>(list.data()), static_cast<std::streamsize>(list.size()));
    }
    PitchTrack track;
    WavCheck why = {WAV_OK, 0};
    TrackRequest request = {cores_threads(256), 0, nullptr, nullptr};
    ASSERT_TRUE(track_of_wav("big.wav", request, &track, &why)) << why.reason;
    EXPECT_EQ(track.data_bytes, data_bytes);
    EXPECT_GT(track.estimates[10], 200.0f);
}

// The prominence of a frame, averaged over a few frames: tall for a steady
// harmonic tone, lower with breath added or for noise.
TEST(Prominence, RanksPeriodicityAsExpected) {
    const int32_t frames = 44100;
    std::vector<int16_t> tone = harmonic_tone(200.0, frames, 1);
    std::mt19937 random(3);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<int16_t> breathy(tone.size()), noise(tone.size());
    for (size_t i = 0; i < tone.size(); ++i) {
        breathy[i] = static_cast<int16_t>(std::lrint(tone[i] * 0.5 + 2000.0 * gauss(random)));
        noise[i] = static_cast<int16_t>(std::lrint(5000.0 * gauss(random)));
    }
    auto mean_prominence = [](std::vector<int16_t>& samples) {
        SoundData sound = {nullptr, samples.data(), static_cast<int32_t>(samples.size() * 2), 0};
        double sum = 0.0;
        for (int32_t k = 0; k < 32; ++k) sum += prominence_frame(&sound, k * 2 * PITCH_FRAME_SIZE);
        return sum / 32;
    };
    double voiced = mean_prominence(tone);
    double rough = mean_prominence(breathy);
    double flat = mean_prominence(noise);
    // Without smoothing, noise keeps a fair prominence (the largest of some
    // 460 squared Gaussian values stands well above their mean in dB), so
    // breath and noise are close; the tone stands clear of both.
    EXPECT_GT(voiced, rough + 2.0) << voiced << " " << rough;
    EXPECT_GT(voiced, flat + 3.0) << voiced << " " << flat;
    // Silence has a cepstrum of zeros: all at the floor, no prominence.
    std::vector<int16_t> silence(tone.size(), 0);
    SoundData quiet = {nullptr, silence.data(), static_cast<int32_t>(silence.size() * 2), 0};
    EXPECT_EQ(prominence_frame(&quiet, 0), 0.0);
}

}  // namespace
