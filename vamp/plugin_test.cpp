#include "vamp/plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/method.h"
#include "analysis/track.h"
#include "analysis/track_format.h"
#include "convert/convert.h"
#include "pitch/batch.h"
#include "pitch/cli.h"

namespace {

constexpr int32_t BLOCK = VAMP_BLOCK;

// A voiced tone with a little noise, as 16-bit values, never exactly 0.
std::vector<int16_t> tone(int32_t count, double hz) {
    std::vector<int16_t> out(static_cast<size_t>(count));
    uint32_t noise = 12345;
    for (int32_t i = 0; i < count; ++i) {
        noise = noise * 1664525u + 1013904223u;
        double v =
            9000.0 * std::sin(2.0 * std::numbers::pi * hz * i / 44100.0) + static_cast<double>(noise >> 24) - 127.5;
        int16_t k = static_cast<int16_t>(std::lround(v));
        out[static_cast<size_t>(i)] = k == 0 ? 1 : k;
    }
    return out;
}

// The instance fed `samples` (as floats k / 32768, one channel) in blocks
// padded with zeros as a host pads the last one.
std::vector<VampPoint> run(const PitchMethod* method, const std::vector<float>& samples, VampOutput output,
                           const std::vector<std::pair<VampParam, float>>& params = {}) {
    VampInstance instance;
    vamp_instance_init(&instance, method, 44100.0f);
    for (auto [p, v] : params) instance.params[p] = vamp_param_clamp(p, v);
    std::string why;
    EXPECT_TRUE(vamp_instance_start(&instance, 1, BLOCK, BLOCK, &why)) << why;
    std::vector<float> block(BLOCK);
    for (size_t at = 0; at < samples.size(); at += BLOCK) {
        for (size_t i = 0; i < BLOCK; ++i) block[i] = at + i < samples.size() ? samples[at + i] : 0.0f;
        const float* channels[1] = {block.data()};
        vamp_instance_take(&instance, channels, 0, 0);
    }
    std::vector<VampPoint> outputs[VAMP_OUTPUT_COUNT];
    EXPECT_TRUE(vamp_instance_finish(&instance, outputs, &why)) << why;
    return outputs[output];
}

std::vector<float> floats(const std::vector<int16_t>& values) {
    std::vector<float> out;
    for (int16_t v : values) out.push_back(static_cast<float>(v / 32768.0));
    return out;
}

// velmora-pitch's track of 16-bit mono samples at 44100 Hz (the oracle).
PitchTrack tool_track(const PitchMethod* method, const std::vector<int16_t>& values) {
    ConvertSamples samples = {values.data(), CONVERT_INT16, static_cast<int64_t>(values.size()), 1, 1, 1, 44100};
    CliOptions options = {};
    options.method = method->id;
    TrackRequest request = {1, 1, nullptr, nullptr};
    PitchTrack track;
    BatchOutcome outcome;
    EXPECT_TRUE(batch_analyse_input({nullptr, &samples}, options, request, &track, &outcome)) << outcome.why;
    return track;
}

// The sample at 44100 Hz a time stands for (its nanoseconds are rounded).
int64_t sample_of(const VampPoint& p) {
    return ((static_cast<int64_t>(p.sec) * 1000000000 + p.nsec) * 44100 + 500000000) / 1000000000;
}

}  // namespace

TEST(VampPlugin, StartRefusals) {
    struct Case {
        float rate;
        int32_t channels, step, block;
        int32_t ok;
    } cases[] = {
        {44100.0f, 1, BLOCK, BLOCK, 1}, {48000.0f, 2, 512, 512, 1},        // converted on Linux
        {44100.0f, 0, BLOCK, BLOCK, 0}, {44100.0f, 257, BLOCK, BLOCK, 0},  // channels
        {44100.0f, 1, 128, 256, 0},     {44100.0f, 1, 0, 0, 0},            // overlapping blocks, none
        {44100.5f, 1, BLOCK, BLOCK, 0}, {0.0f, 1, BLOCK, BLOCK, 0},        // no whole rate
        {NAN, 1, BLOCK, BLOCK, 0},
    };
    for (const Case& c : cases) {
        VampInstance instance;
        vamp_instance_init(&instance, pitch_method(PITCH_METHOD_CEPSTRUM), c.rate);
        std::string why;
        int32_t ok = vamp_instance_start(&instance, c.channels, c.step, c.block, &why);
        EXPECT_EQ(ok, c.ok && (c.rate == 44100.0f || convert_available())) << c.rate << " " << c.channels;
        EXPECT_EQ(why.empty(), ok != 0);
    }
    VampInstance idle;
    vamp_instance_init(&idle, pitch_method(PITCH_METHOD_ACCURATE), 44100.0f);
    std::vector<VampPoint> outputs[VAMP_OUTPUT_COUNT];
    std::string why;
    EXPECT_FALSE(vamp_instance_finish(&idle, outputs, &why));  // never started
}

TEST(VampPlugin, ParamsHeldToTheirRanges) {
    EXPECT_EQ(vamp_param_clamp(VAMP_PARAM_THREADS, 3.4f), 3.0f);
    EXPECT_EQ(vamp_param_clamp(VAMP_PARAM_THREADS, 1e9f), static_cast<float>(CLI_MAX_THREADS));
    EXPECT_EQ(vamp_param_clamp(VAMP_PARAM_GATE, NAN), 0.0f);
    EXPECT_EQ(vamp_param_clamp(VAMP_PARAM_MIN_CPP, 12.25f), 12.25f);
    EXPECT_EQ(vamp_param_clamp(VAMP_PARAM_MIN_CPP, -100.0f), vamp_param_info(VAMP_PARAM_MIN_CPP)->low);
    EXPECT_EQ(vamp_param_info(VAMP_PARAM_COUNT), nullptr);
}

// Where the sound ends: a sound whose last sample is not zero gets the
// tool's frames to the last one, whatever the padding; a sound ending in
// a frame and a block of zeros or more keeps them all.
TEST(VampPlugin, EndsWhereTheSoundEnds) {
    for (int32_t id = 0; id < PITCH_METHOD_COUNT; ++id) {
        const PitchMethod* method = pitch_method(id);
        for (int32_t count : {44100, 44100 + 1, 44100 + BLOCK - 1, 20 * BLOCK}) {
            std::vector<int16_t> values = tone(count, 220.0);
            PitchTrack expected = tool_track(method, values);
            std::vector<VampPoint> cpp = run(method, floats(values), VAMP_OUTPUT_CPP);
            ASSERT_EQ(cpp.size(), expected.estimates.size()) << method->word << " " << count;
            for (size_t i = 0; i < cpp.size(); ++i) {
                EXPECT_EQ(sample_of(cpp[i]), expected.starts[i] / 2) << i;
                EXPECT_EQ(cpp[i].value, expected.prominence[i]) << i;
            }
            std::vector<VampPoint> hz = run(method, floats(values), VAMP_OUTPUT_FREQUENCY);
            size_t voiced = 0;
            for (size_t i = 0; i < expected.estimates.size(); ++i) {
                if (expected.estimates[i] <= 0.0f) continue;
                ASSERT_LT(voiced, hz.size());
                EXPECT_EQ(hz[voiced].value, expected.estimates[i]);
                ++voiced;
            }
            EXPECT_EQ(voiced, hz.size());
        }
    }
    // A second of tone, then silence longer than a frame and a block: all
    // of it kept, so every frame the tool has whole is the tool's, and the
    // rest lie over the silence alone.
    std::vector<int16_t> values = tone(44100, 220.0);
    values.resize(values.size() + PITCH_FRAME_SIZE + BLOCK + 100, 0);
    PitchTrack expected = tool_track(pitch_method(PITCH_METHOD_CEPSTRUM), values);
    std::vector<VampPoint> cpp = run(pitch_method(PITCH_METHOD_CEPSTRUM), floats(values), VAMP_OUTPUT_CPP);
    size_t whole = (values.size() - PITCH_FRAME_SIZE) / PITCH_HOP + 1;
    ASSERT_GE(cpp.size(), whole);
    for (size_t i = 0; i < whole; ++i) {
        EXPECT_EQ(sample_of(cpp[i]), expected.starts[i] / 2) << i;
        EXPECT_EQ(cpp[i].value, expected.prominence[i]) << i;
    }
    for (size_t i = 44100 / PITCH_HOP + 1; i < cpp.size(); ++i) EXPECT_EQ(cpp[i].value, 0.0f) << i;
}

TEST(VampPlugin, ParamsTakeEffect) {
    const PitchMethod* method = pitch_method(PITCH_METHOD_ACCURATE);
    std::vector<int16_t> values = tone(30000, 330.0);
    std::vector<float> samples = floats(values);
    std::vector<VampPoint> plain = run(method, samples, VAMP_OUTPUT_FREQUENCY);
    ASSERT_GT(plain.size(), 50u);
    // Centre times: 512 samples later, the same values.
    std::vector<VampPoint> centred = run(method, samples, VAMP_OUTPUT_FREQUENCY, {{VAMP_PARAM_CENTER, 1.0f}});
    ASSERT_EQ(centred.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(sample_of(centred[i]) - sample_of(plain[i]), TRACK_CENTER_SHIFT) << i;
        EXPECT_EQ(centred[i].value, plain[i].value);
    }
    // The gate: frames below the level lose their estimate, the others keep it.
    std::vector<VampPoint> cpp = run(method, samples, VAMP_OUTPUT_CPP);
    float level = cpp[cpp.size() / 2].value;
    std::vector<VampPoint> gated =
        run(method, samples, VAMP_OUTPUT_FREQUENCY, {{VAMP_PARAM_GATE, 1.0f}, {VAMP_PARAM_MIN_CPP, level}});
    size_t kept = 0;
    for (const VampPoint& p : plain) {
        bool above = false;
        for (const VampPoint& c : cpp)
            if (c.sec == p.sec && c.nsec == p.nsec) above = c.value >= level;
        kept += above;
    }
    EXPECT_EQ(gated.size(), kept);
    EXPECT_LT(kept, plain.size());
    EXPECT_GT(kept, 0u);
    // No CPP asked for: none computed.
    EXPECT_TRUE(run(method, samples, VAMP_OUTPUT_CPP, {{VAMP_PARAM_CPP, 0.0f}}).empty());
    EXPECT_EQ(run(method, samples, VAMP_OUTPUT_CONFIDENCE, {{VAMP_PARAM_CPP, 0.0f}}).size(),
              run(method, samples, VAMP_OUTPUT_CONFIDENCE).size());
}

// A sample no 16-bit file holds, after many that fit: the whole input is
// converted as velmora-pitch converts a float file, not just from there.
TEST(VampPlugin, OneSampleBeyond16BitsConvertsTheWhole) {
    if (!convert_available()) GTEST_SKIP() << "this build converts nothing";
    const PitchMethod* method = pitch_method(PITCH_METHOD_CEPSTRUM);
    std::vector<float> samples = floats(tone(20000, 250.0));
    samples[15000] += 0.75f / 32768.0f;  // rounds to the next 16-bit value
    ConvertSamples given = {samples.data(), CONVERT_FLOAT32, static_cast<int64_t>(samples.size()), 1, 1, 1, 44100};
    CliOptions options = {};
    options.method = method->id;
    PitchTrack expected;
    BatchOutcome outcome;
    ASSERT_TRUE(batch_analyse_input({nullptr, &given}, options, {1, 1, nullptr, nullptr}, &expected, &outcome));
    EXPECT_FALSE(outcome.converted_from.empty());
    std::vector<VampPoint> cpp = run(method, samples, VAMP_OUTPUT_CPP);
    ASSERT_EQ(cpp.size(), expected.prominence.size());
    for (size_t i = 0; i < cpp.size(); ++i) EXPECT_EQ(cpp[i].value, expected.prominence[i]) << i;
    // The changed sample counts (the converter rounds it up).
    PitchTrack unconverted = tool_track(method, tone(20000, 250.0));
    size_t differ = 0;
    for (size_t i = 0; i < cpp.size() && i < unconverted.prominence.size(); ++i)
        differ += cpp[i].value != unconverted.prominence[i];
    EXPECT_GT(differ, 0u);
}
