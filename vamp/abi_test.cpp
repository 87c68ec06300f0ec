// The plugin library's C descriptors as a host sees them, linked in (the
// same object the library is made of), so that the Windows build, which
// has no Vamp host to load its DLL, checks them under Wine too.
#include <gtest/gtest.h>
#include <vamp/vamp.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/method.h"
#include "analysis/track.h"
#include "convert/convert.h"
#include "pitch/batch.h"
#include "pitch/cli.h"
#include "vamp/plugin.h"

namespace {

// A vibrato tone as 16-bit values, never exactly 0.
std::vector<int16_t> tone(int32_t count) {
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        double t = i / 44100.0;
        // The sine's argument is a phase, so the pitch is its rate of change: 200 + 6π·cos(2πt)
        // Hz, swinging between about 181 and 219 Hz once a second.
        double v = 8000.0 * std::sin(2.0 * std::numbers::pi * (200.0 * t + 3.0 * std::sin(2.0 * std::numbers::pi * t)));
        int16_t k = static_cast<int16_t>(std::lround(v));
        // At i = 0 the sine is 0, so the first sample is stored as 1; any other value that rounds
        // to 0 is replaced the same way.
        out[static_cast<size_t>(i)] = k == 0 ? 1 : k;
    }
    return out;
}

}  // namespace

TEST(VampAbi, DescriptorsOnePerMethod) {
    EXPECT_EQ(vampGetPluginDescriptor(1, 0), nullptr);  // a version-1 host gets none
    // Valid indices run from 0 to PITCH_METHOD_COUNT - 1; null at the count is what ends a host's
    // enumeration.
    EXPECT_EQ(vampGetPluginDescriptor(VAMP_API_VERSION, PITCH_METHOD_COUNT), nullptr);
    for (int32_t m = 0; m < PITCH_METHOD_COUNT; ++m) {
        const VampPluginDescriptor* d = vampGetPluginDescriptor(VAMP_API_VERSION, static_cast<unsigned>(m));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->vampApiVersion, 2u);
        EXPECT_STREQ(d->identifier, PITCH_METHOD_WORDS[m]);
        EXPECT_EQ(d->inputDomain, vampTimeDomain);
        // Fatal on mismatch, since the loop below indexes the parameter array up to this count.
        ASSERT_EQ(d->parameterCount, static_cast<unsigned>(VAMP_PARAM_COUNT));
        for (int32_t p = 0; p < VAMP_PARAM_COUNT; ++p)
            EXPECT_STREQ(d->parameters[p]->identifier, vamp_param_info(p)->identifier);
        VampPluginHandle h = d->instantiate(d, 44100.0f);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(d->getOutputCount(h), pitch_method(m)->has_confidence ? 3u : 2u);
        // Confidence comes last, so a method without it has two outputs and the loop compares just
        // the first two names.
        const char* ids[] = {"frequency", "cpp", "confidence"};
        for (unsigned o = 0; o < d->getOutputCount(h); ++o) {
            VampOutputDescriptor* out = d->getOutputDescriptor(h, o);
            ASSERT_NE(out, nullptr);
            EXPECT_STREQ(out->identifier, ids[o]);
            EXPECT_EQ(out->sampleType, vampVariableSampleRate);
            EXPECT_EQ(out->binCount, 1u);
            d->releaseOutputDescriptor(out);
        }
        EXPECT_EQ(d->getOutputDescriptor(h, d->getOutputCount(h)), nullptr);
        // 2.6 tells rounding from truncation: the value read back must be 3, not 2. The next
        // parameter was never set, so it must still hold its fallback.
        d->setParameter(h, VAMP_PARAM_THREADS, 2.6f);
        EXPECT_EQ(d->getParameter(h, VAMP_PARAM_THREADS), 3.0f);
        EXPECT_EQ(d->getParameter(h, VAMP_PARAM_MIN_CPP), vamp_param_info(VAMP_PARAM_MIN_CPP)->fallback);
        EXPECT_EQ(d->initialise(h, 1, 100, 200), 0);  // overlapping blocks are refused
        d->cleanup(h);
    }
}

// A run as a host makes it: preferred block and step, a padded last block,
// the features' layout of API version 2, the values velmora-pitch's.
TEST(VampAbi, RunGivesTheToolsTrack) {
    const VampPluginDescriptor* d = vampGetPluginDescriptor(VAMP_API_VERSION, PITCH_METHOD_ACCURATE);
    ASSERT_NE(d, nullptr);
    // 132377 samples is an odd count, so an even block size cannot divide it and the last block is
    // partly padding.
    std::vector<int16_t> values = tone(3 * 44100 + 77);
    VampPluginHandle h = d->instantiate(d, 44100.0f);
    unsigned block = d->getPreferredBlockSize(h);
    ASSERT_EQ(d->getPreferredStepSize(h), block);
    ASSERT_EQ(d->initialise(h, 1, block, block), 1);
    std::vector<float> buffer(block);
    for (size_t at = 0; at < values.size(); at += block) {
        // Dividing by 32768 maps the 16-bit range onto -1 up to just below 1, exactly in float;
        // positions past the end become silence.
        for (size_t i = 0; i < block; ++i)
            buffer[i] = at + i < values.size() ? static_cast<float>(values[at + i] / 32768.0) : 0.0f;
        const float* channels[1] = {buffer.data()};
        // The block's start as whole seconds plus nanoseconds: sample 66150 is 1.5 s, passed as 1
        // and 500000000.
        double t = static_cast<double>(at) / 44100.0;
        int sec = static_cast<int>(t);
        VampFeatureList* none = d->process(h, channels, sec, static_cast<int>(std::lround((t - sec) * 1e9)));
        // No block may yield features; they are all expected from getRemainingFeatures after the
        // last one.
        for (unsigned o = 0; o < d->getOutputCount(h); ++o) EXPECT_EQ(none[o].featureCount, 0u);
        d->releaseFeatureSet(none);
    }
    VampFeatureList* lists = d->getRemainingFeatures(h);

    // The reference track comes from the same integers, run through the batch analysis instead of
    // the plugin.
    ConvertSamples samples = {values.data(), CONVERT_INT16, static_cast<int64_t>(values.size()), 1, 1, 1, 44100};
    CliOptions options = {};
    options.method = PITCH_METHOD_ACCURATE;
    PitchTrack track;
    BatchOutcome outcome;
    ASSERT_TRUE(batch_analyse_input({nullptr, &samples}, options, {1, 1, nullptr, nullptr}, &track, &outcome));
    std::vector<size_t> voiced;
    for (size_t i = 0; i < track.estimates.size(); ++i)
        if (track.estimates[i] > 0.0f) voiced.push_back(i);
    // Keeps the frequency comparison from passing on a nearly empty list, and guarantees that an
    // empty frame list below can only mean "every frame".
    ASSERT_GT(voiced.size(), 400u);

    struct Expect {
        VampOutput output;
        std::vector<size_t> frames;
        const std::vector<float>* values;
    } expects[] = {
        {VAMP_OUTPUT_FREQUENCY, voiced, &track.estimates},
        {VAMP_OUTPUT_CPP, {}, &track.prominence},
        {VAMP_OUTPUT_CONFIDENCE, {}, &track.confidence},
    };
    for (Expect& e : expects) {
        if (e.frames.empty())
            for (size_t i = 0; i < track.estimates.size(); ++i) e.frames.push_back(i);
        const VampFeatureList& list = lists[e.output];
        ASSERT_EQ(list.featureCount, e.frames.size()) << e.output;
        for (size_t k = 0; k < e.frames.size(); ++k) {
            const VampFeature& f = list.features[k].v1;
            size_t i = e.frames[k];
            // Halving a start gives its sample index. A start of 132300 becomes sample 66150, so
            // sec is 1 and the remaining 22050 samples are 500000000 ns; the 0.5 tolerance allows
            // for rounding to a whole nanosecond.
            int64_t s = track.starts[i] / 2;
            EXPECT_EQ(f.hasTimestamp, 1);
            EXPECT_EQ(f.sec, s / 44100);
            EXPECT_NEAR(f.nsec, static_cast<double>(s % 44100) * 1e9 / 44100.0, 0.5);
            ASSERT_EQ(f.valueCount, 1u);
            EXPECT_EQ(f.values[0], (*e.values)[i]) << e.output << " " << i;
            // The array holds all the v1 entries first, then as many v2 entries, so with 500
            // features the second half of feature 3 is at index 503.
            EXPECT_EQ(list.features[list.featureCount + k].v2.hasDuration, 0);  // the V2 half
        }
    }
    d->releaseFeatureSet(lists);
    d->reset(h);
    // Reset forgets the input: a run of nothing ends with nothing.
    VampFeatureList* empty = d->getRemainingFeatures(h);
    EXPECT_EQ(empty[VAMP_OUTPUT_FREQUENCY].featureCount, 0u);
    d->cleanup(h);
}
