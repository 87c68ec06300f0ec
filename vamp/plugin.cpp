#include "vamp/plugin.h"

#include <cmath>

#include "analysis/pitch.h"
#include "analysis/track.h"
#include "analysis/track_format.h"
#include "convert/convert.h"
#include "pitch/batch.h"
#include "pitch/cli.h"

static constexpr double VAMP_SAMPLE_SCALE = 32768.0;  // a 16-bit value's full scale, as libsndfile reads it
static constexpr int64_t VAMP_NS = 1000000000;        // nanoseconds a second

// By VampParam. The gate's default level is the README's measured point
// of it; its range is what a host's slider can offer usefully.
static const VampParamInfo VAMP_PARAMS[VAMP_PARAM_COUNT] = {
    {"cpp", "Compute CPP", "Fill the cepstral peak prominence output (it takes as long again as the cepstral track)",
     "", 0.0f, 1.0f, 1.0f, 1},
    {"gate", "Minimum CPP gate", "Frames whose cepstral peak prominence is below the minimum are unvoiced", "", 0.0f,
     1.0f, 0.0f, 1},
    {"mincpp", "Minimum CPP", "The gate's level", "dB", -40.0f, 40.0f, 17.0f, 0},
    {"center", "Times at frame centres", "Each frame's time is its centre (512 samples on) instead of its first sample",
     "", 0.0f, 1.0f, 0.0f, 1},
    {"threads", "Threads", "Analysing threads; 0 for every processor this process may use", "", 0.0f,
     static_cast<float>(CLI_MAX_THREADS), 0.0f, 1},
};

const VampParamInfo* vamp_param_info(int32_t param) {
    return param >= 0 && param < VAMP_PARAM_COUNT ? &VAMP_PARAMS[param] : nullptr;
}

int32_t vamp_output_count(const PitchMethod* method) {
    return method->has_confidence ? VAMP_OUTPUT_COUNT : VAMP_OUTPUT_CONFIDENCE;
}

float vamp_param_clamp(int32_t param, float value) {
    const VampParamInfo& info = VAMP_PARAMS[param];
    if (!(value >= info.low)) value = info.low;  // NaN too
    if (value > info.high) value = info.high;
    return info.whole ? std::round(value) : value;
}

void vamp_instance_init(VampInstance* instance, const PitchMethod* method, float rate) {
    instance->method = method;
    instance->rate = rate;
    for (int32_t p = 0; p < VAMP_PARAM_COUNT; ++p) instance->params[p] = VAMP_PARAMS[p].fallback;
    instance->block = 0;
    instance->channels = 0;
    vamp_instance_reset(instance);
}

void vamp_instance_reset(VampInstance* instance) {
    instance->started = 0;
    instance->start_sec = 0;
    instance->start_nsec = 0;
    // Two channels of 16-bit values go to the analysis as a stereo file's
    // do (its frames end otherwise than a mono file's); more channels than
    // two are converted, as velmora-pitch converts such a file.
    instance->exact = instance->channels <= 2;
    instance->whole = {};
    instance->floating = {};
}

int32_t vamp_instance_start(VampInstance* instance, int32_t channels, int32_t step, int32_t block, std::string* why) {
    float rate = instance->rate;
    if (channels < 1 || channels > VAMP_MAX_CHANNELS) {
        *why = "takes 1 to 256 channels";
    } else if (block < 1 || step != block) {
        *why = "takes blocks that follow one another (a step equal to the block size)";
    } else if (!(rate >= 1.0f && rate <= static_cast<float>(INT32_MAX)) || std::floor(rate) != rate) {
        *why = "takes a whole number of hertz as its sample rate";
    } else if (rate != static_cast<float>(CONVERT_RATE) && !convert_available()) {
        *why = "takes 44100 Hz only in this build, which converts no other rate";
    } else {
        instance->block = block;
        instance->channels = channels;
        vamp_instance_reset(instance);
        return 1;
    }
    return 0;
}

void vamp_instance_take(VampInstance* instance, const float* const* channels, int32_t sec, int32_t nsec) {
    if (!instance->started) {
        instance->started = 1;
        instance->start_sec = sec;
        instance->start_nsec = nsec;
    }
    size_t block = static_cast<size_t>(instance->block);
    size_t kept = instance->channels == 2 ? 2 : 1;
    size_t i = 0;
    if (instance->exact) {
        size_t at = instance->whole.size();
        instance->whole.resize(at + block * kept);
        int16_t* out = instance->whole.data() + at;
        for (; i < block; ++i) {
            size_t c = 0;
            for (; c < kept; ++c) {
                // A 16-bit file's samples come as k / 32768: k is exact in
                // a float (a power of two apart) and, checked in range
                // first, converts to an integer without fault.
                float k = channels[c][i] * static_cast<float>(VAMP_SAMPLE_SCALE);
                if (!(k >= static_cast<float>(-VAMP_SAMPLE_SCALE) && k < static_cast<float>(VAMP_SAMPLE_SCALE))) break;
                int32_t whole = static_cast<int32_t>(k);
                if (static_cast<float>(whole) != k) break;
                out[i * kept + c] = static_cast<int16_t>(whole);
            }
            if (c < kept) break;
        }
        instance->whole.resize(at + i * kept);
        if (i == block) return;
        // The first sample that no 16-bit file holds: the first channel,
        // as given, from here on.
        instance->exact = 0;
        instance->floating.reserve(instance->whole.size() / kept + block);
        for (size_t j = 0; j < instance->whole.size(); j += kept)
            instance->floating.push_back(
                static_cast<float>(static_cast<double>(instance->whole[j]) / VAMP_SAMPLE_SCALE));
        instance->whole = {};
    }
    instance->floating.insert(instance->floating.end(), channels[0] + i, channels[0] + block);
}

// The samples of the input's end that are the host's padding, as far as
// they can be told (vamp/plugin.h): the trailing zeros, unless there are
// so many that the sound itself ends in a frame or more of silence; then
// none, the padding being under a block of that silence.
template <typename T>
static size_t vamp_padding(const std::vector<T>& samples, size_t kept, size_t block) {
    size_t zeros = 0;
    while (zeros < samples.size() && samples[samples.size() - 1 - zeros] == T(0)) ++zeros;
    zeros /= kept;
    return zeros < block - 1 + PITCH_FRAME_SIZE ? zeros * kept : 0;
}

// The time of sample `s` at 44100 Hz after the first block's time.
static VampPoint vamp_point(const VampInstance* instance, int64_t s, float value) {
    int64_t ns =
        static_cast<int64_t>(instance->start_nsec) + (s % CONVERT_RATE * VAMP_NS + CONVERT_RATE / 2) / CONVERT_RATE;
    int64_t sec = static_cast<int64_t>(instance->start_sec) + s / CONVERT_RATE + ns / VAMP_NS;
    if (sec > INT32_MAX) sec = INT32_MAX;  // past 68 years of sound
    return {static_cast<int32_t>(sec), static_cast<int32_t>(ns % VAMP_NS), value};
}

int32_t vamp_instance_finish(VampInstance* instance, std::vector<VampPoint> outputs[VAMP_OUTPUT_COUNT],
                             std::string* why) {
    for (int32_t o = 0; o < VAMP_OUTPUT_COUNT; ++o) outputs[o].clear();
    if (instance->block == 0) {
        *why = "not initialised";
        return 0;
    }
    size_t block = static_cast<size_t>(instance->block);
    ConvertSamples samples = {nullptr, CONVERT_INT16, 0, 1, 1, 1, static_cast<int64_t>(instance->rate)};
    if (instance->exact) {
        size_t kept = instance->channels == 2 ? 2 : 1;
        instance->whole.resize(instance->whole.size() - vamp_padding(instance->whole, kept, block));
        samples.data = instance->whole.data();
        samples.frames = static_cast<int64_t>(instance->whole.size() / kept);
        samples.channels = samples.frame_step = static_cast<int64_t>(kept);
    } else {
        instance->floating.resize(instance->floating.size() - vamp_padding(instance->floating, 1, block));
        samples.data = instance->floating.data();
        samples.type = CONVERT_FLOAT32;
        samples.frames = static_cast<int64_t>(instance->floating.size());
    }

    CliOptions options = {};
    options.method = instance->method->id;
    int32_t threads = static_cast<int32_t>(instance->params[VAMP_PARAM_THREADS]);
    int32_t gate = instance->params[VAMP_PARAM_GATE] != 0.0f;
    int32_t prominence = gate || instance->params[VAMP_PARAM_CPP] != 0.0f;
    TrackRequest request = {threads > 0 ? threads : batch_default_threads(), prominence, nullptr, nullptr};
    PitchTrack track;
    BatchOutcome outcome;
    int32_t ok = samples.frames > 0 && batch_analyse_input({nullptr, &samples}, options, request, &track, &outcome);
    vamp_instance_reset(instance);
    if (!ok) {
        *why = samples.frames > 0 ? outcome.why : "no samples";
        return 0;
    }
    if (gate) format_gate(&track, static_cast<double>(instance->params[VAMP_PARAM_MIN_CPP]));

    int64_t shift = instance->params[VAMP_PARAM_CENTER] != 0.0f ? TRACK_CENTER_SHIFT : 0;
    int32_t confidence = instance->method->has_confidence && track.confidence.size() == track.estimates.size();
    size_t frames = track.estimates.size();
    if (prominence) outputs[VAMP_OUTPUT_CPP].reserve(frames);
    if (confidence) outputs[VAMP_OUTPUT_CONFIDENCE].reserve(frames);
    for (size_t i = 0; i < frames; ++i) {
        int64_t s = track.starts[i] / track.bytes_per_frame + shift;
        if (track.estimates[i] > 0.0f)
            outputs[VAMP_OUTPUT_FREQUENCY].push_back(vamp_point(instance, s, track.estimates[i]));
        if (prominence) outputs[VAMP_OUTPUT_CPP].push_back(vamp_point(instance, s, track.prominence[i]));
        if (confidence) outputs[VAMP_OUTPUT_CONFIDENCE].push_back(vamp_point(instance, s, track.confidence[i]));
    }
    why->clear();
    return 1;
}
