// The analysis of one input that every front end of velmora-pitch shares:
// samples handed over in memory give the track of the same samples as a
// file, bit for bit, whatever their layout, on the built-in path and
// through the converter; and the refusals keep their reasons.
#include "pitch/batch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/wav_fixture.h"

using namespace wav_fixture;

namespace {

// Compares the stored bits, not the values: 0.0 and -0.0 count as different and a NaN matches a
// NaN of the same bits, which `==` would judge the other way round. Sizes are compared first, so
// memcmp stays within both buffers, and the empty check keeps a possibly null data() away from it.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Uses EXPECT rather than ASSERT, so one call reports each field that differs, tagged with `what`.
// The byte sizes are compared too: samples in memory have to report the figures their WAV file
// gives.
void expect_same_track(const PitchTrack& a, const PitchTrack& b, const char* what) {
    EXPECT_EQ(a.bytes_per_frame, b.bytes_per_frame) << what;
    EXPECT_EQ(a.data_bytes, b.data_bytes) << what;
    EXPECT_EQ(a.starts, b.starts) << what;
    EXPECT_TRUE(same_bits(a.estimates, b.estimates)) << what;
    EXPECT_TRUE(same_bits(a.prominence, b.prominence)) << what;
    EXPECT_TRUE(same_bits(a.confidence, b.confidence)) << what;
}

TEST(BatchInput, SamplesInAnyLayoutGiveTheTrackOfTheirFile) {
    ScratchDir scratch(false);
    struct Case {
        int channels;
        int rate;
        PitchMethodId method;
    };
    // The first four cases stay on the built-in path, one and two channels with both methods; the
    // last three need the converter.
    const Case cases[] = {
        {1, 44100, PITCH_METHOD_CEPSTRUM}, {2, 44100, PITCH_METHOD_CEPSTRUM}, {1, 44100, PITCH_METHOD_ACCURATE},
        {2, 44100, PITCH_METHOD_ACCURATE}, {3, 44100, PITCH_METHOD_CEPSTRUM}, /* converted: the first channel */
        {1, 48000, PITCH_METHOD_CEPSTRUM}, {2, 22050, PITCH_METHOD_ACCURATE}, /* resampled */
    };
    // Long enough for several 1024-sample frames at each rate used: at 48000 Hz the 6000 samples
    // still come to about 5512 once resampled to 44100 Hz.
    const int frames = 6000;
    for (const Case& c : cases) {
        std::string what = std::to_string(c.channels) + " channels at " + std::to_string(c.rate) + " Hz, method " +
                           std::to_string(c.method);
        // A build without the converter (Windows, the page) reads only what
        // the built-in reader takes; the rest is the refusals' business.
        if (!convert_available() && (c.channels > 2 || c.rate != 44100)) continue;
        // Channels after the first get different samples (3000 becomes 1100), so reading the wrong
        // channel changes the track. With one channel `i % 1` is 0 and nothing is altered.
        std::vector<int16_t> interleaved = harmonic_tone(196.0, frames, c.channels);
        for (size_t i = 0; i < interleaved.size(); ++i)
            if (i % c.channels != 0) interleaved[i] = static_cast<int16_t>(interleaved[i] / 3 + 100);
        write_wav("in.wav", c.channels, interleaved, c.rate);
        CliOptions options{};
        options.method = c.method;
        TrackRequest request = {3, 1, nullptr, nullptr};
        PitchTrack from_file;
        BatchOutcome outcome;
        // ASSERT because the comparisons below need a filled reference track.
        ASSERT_TRUE(batch_analyse_input({"in.wav", nullptr}, options, request, &from_file, &outcome))
            << what << ": " << outcome.why;
        // Two empty tracks would compare equal and prove nothing.
        ASSERT_FALSE(from_file.starts.empty());

        // Interleaved; every other frame of a buffer twice as long; backwards
        // from the last frame; one channel after another.
        int64_t n = c.channels;
        // `spaced` starts as zeros and only every other frame is filled, so a wrong frame step
        // would pick up silence.
        std::vector<int16_t> spaced(interleaved.size() * 2), backwards(interleaved.size()), planar(interleaved.size());
        for (int f = 0; f < frames; ++f)
            for (int ch = 0; ch < c.channels; ++ch) {
                // With two channels, frame 1 of channel 1 is index 3 here; it goes to 5 in
                // `spaced`, 11997 in `backwards` and 6001 in `planar`.
                int16_t v = interleaved[static_cast<size_t>(f * n + ch)];
                spaced[static_cast<size_t>(2 * f * n + ch)] = v;
                backwards[static_cast<size_t>((frames - 1 - f) * n + ch)] = v;
                planar[static_cast<size_t>(ch * frames + f)] = v;
            }
        struct Layout {
            const char* name;
            const int16_t* data;
            int64_t frame_step;
            int64_t channel_step;
        };
        // Each `data` points at frame 0 of channel 0, and the steps count samples, not bytes. For
        // two channels `backwards` therefore starts at index 11998 and steps by -2 down to index
        // 0.
        const Layout layouts[] = {
            {"interleaved", interleaved.data(), n, 1},
            {"spaced", spaced.data(), 2 * n, 1},
            {"backwards", backwards.data() + (frames - 1) * n, -n, 1},
            {"planar", planar.data(), 1, frames},
        };
        for (const Layout& layout : layouts) {
            ConvertSamples samples = {layout.data,       CONVERT_INT16,       frames, n,
                                      layout.frame_step, layout.channel_step, c.rate};
            PitchTrack from_memory;
            ASSERT_TRUE(batch_analyse_input({nullptr, &samples}, options, request, &from_memory, &outcome))
                << what << ", " << layout.name << ": " << outcome.why;
            expect_same_track(from_memory, from_file, (what + ", " + layout.name).c_str());
            // Layout alone is no conversion: spaced, backwards and planar buffers must also leave
            // `converted_from` empty when channels and rate are ones taken as they are.
            EXPECT_EQ(outcome.converted_from.empty(), c.channels <= 2 && c.rate == 44100) << what;
        }
    }
}

TEST(BatchInput, FloatSamplesAreRoundedAsAFloatFileIs) {
    if (!convert_available()) GTEST_SKIP() << "float samples go through the converter, which this build lacks";
    // Values that 16 bits hold exactly give the track of those 16 bits.
    std::vector<int16_t> tone = harmonic_tone(330.0, 4000, 1);
    std::vector<float> single(tone.size());
    std::vector<double> twice(tone.size());
    // Dividing a 16-bit value by 32768 is exact in both types (16384 gives 0.5, -32768 gives
    // -1.0), so rounding back to 16 bits can lose nothing.
    for (size_t i = 0; i < tone.size(); ++i) single[i] = static_cast<float>(twice[i] = tone[i] / 32768.0);
    CliOptions options{};
    TrackRequest request = {2, 1, nullptr, nullptr};
    ConvertSamples as_int16 = {tone.data(), CONVERT_INT16, 4000, 1, 1, 1, 44100};
    ConvertSamples as_float = {single.data(), CONVERT_FLOAT32, 4000, 1, 1, 1, 44100};
    ConvertSamples as_double = {twice.data(), CONVERT_FLOAT64, 4000, 1, 1, 1, 44100};
    PitchTrack a, b, c;
    BatchOutcome outcome;
    // The 16-bit samples are mono at 44100 Hz and need no conversion, so `a` is the built-in
    // path's track, against which both converted ones are held.
    ASSERT_TRUE(batch_analyse_input({nullptr, &as_int16}, options, request, &a, &outcome));
    ASSERT_TRUE(batch_analyse_input({nullptr, &as_float}, options, request, &b, &outcome));
    EXPECT_EQ(outcome.converted_from, "44100 Hz 32-bit float samples");
    ASSERT_TRUE(batch_analyse_input({nullptr, &as_double}, options, request, &c, &outcome));
    expect_same_track(b, a, "float32");
    expect_same_track(c, a, "float64");
}

TEST(BatchInput, RefusalsKeepTheirReasons) {
    ScratchDir scratch(false);
    CliOptions options{};
    TrackRequest request = {1, 0, nullptr, nullptr};
    PitchTrack track;
    BatchOutcome outcome;
    // A real address even for the buffer of zero frames, so the refusal comes from the count and
    // not from a null pointer.
    int16_t none[1] = {0};
    for (PitchMethodId method : {PITCH_METHOD_CEPSTRUM, PITCH_METHOD_ACCURATE}) {
        options.method = method;
        // Without the converter every sample buffer gets the build's one reason.
        const bool converter = convert_available() != 0;
        const char* no_converter = "this build reads only 16-bit PCM WAV files at 44100 Hz";
        ConvertSamples empty = {none, CONVERT_INT16, 0, 1, 1, 1, 44100};
        EXPECT_FALSE(batch_analyse_input({nullptr, &empty}, options, request, &track, &outcome));
        EXPECT_EQ(outcome.why, converter ? "no samples" : no_converter);
        // One frame and one channel, so the zero rate alone causes the refusal.
        ConvertSamples no_rate = {none, CONVERT_INT16, 1, 1, 1, 1, 0};
        EXPECT_FALSE(batch_analyse_input({nullptr, &no_rate}, options, request, &track, &outcome));
        EXPECT_EQ(outcome.why, converter ? "no channels or no sample rate" : no_converter);
        ConvertSamples slow = {none, CONVERT_INT16, 1, 1, 1, 1, 1};  // every sample would become 44100
        EXPECT_FALSE(batch_analyse_input({nullptr, &slow}, options, request, &track, &outcome));
        EXPECT_EQ(outcome.why, converter ? "sample rate 1 Hz (the converter takes 1000 to 768000)" : no_converter);
        EXPECT_FALSE(batch_analyse_input({"missing.wav", nullptr}, options, request, &track, &outcome));
        EXPECT_EQ(outcome.reason, WAV_NOT_FOUND);
        EXPECT_EQ(outcome.why, "not found");
        // On the second pass the folder already exists; create_directory then returns false
        // without throwing.
        std::filesystem::create_directory("folder.wav");
        EXPECT_FALSE(batch_analyse_input({"folder.wav", nullptr}, options, request, &track, &outcome));
        EXPECT_EQ(outcome.reason, WAV_NOT_REGULAR);
        // One hundred letters carry no RIFF header, so the built-in reader refuses the form; where
        // there is a converter, the file goes on to it.
        write_all("text.wav", std::vector<uint8_t>(100, 'x'));
        EXPECT_FALSE(batch_analyse_input({"text.wav", nullptr}, options, request, &track, &outcome));
        if (converter) {
            // WAV_OK does not mean success here: the reason given is the converter's. It also
            // shows that `reason` is set anew, since the call before left WAV_NOT_REGULAR in it.
            EXPECT_EQ(outcome.reason, WAV_OK);  // no sound, though a file
            // rfind from position 0 tests for a prefix; what follows it is left open.
            EXPECT_EQ(outcome.why.rfind("not a sound file this program reads", 0), 0u) << outcome.why;
        } else {
            EXPECT_EQ(outcome.reason, WAV_NOT_RIFF) << outcome.why;  // the built-in reader's own reason
        }
    }
    // Set after the loop because it would change the refusals above. One frame of three channels
    // can only be read by converting it, which strict forbids.
    options.strict = 1;
    int16_t three[3] = {1, 2, 3};
    ConvertSamples converted = {three, CONVERT_INT16, 1, 3, 3, 1, 44100};
    EXPECT_FALSE(batch_analyse_input({nullptr, &converted}, options, request, &track, &outcome));
    EXPECT_NE(outcome.why.find("without conversion"), std::string::npos);
}

}  // namespace
