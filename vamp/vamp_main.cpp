// The plugin library velmora.so (velmora.dll): the plugin interface's C
// descriptors (vamp/vamp.h, API version 2) over the instances of
// vamp/plugin.h. Written against the C header alone, with no C++ layer
// from elsewhere, so that the Windows build, for which no such layer is
// packaged, makes the same library. Only vampGetPluginDescriptor leaves
// the library.
//
// Memory the host receives: output descriptors and feature lists live in
// the instance until the next call that returns one (as the interface
// allows) or until the instance ends, so the release calls free nothing.
#include <vamp/vamp.h>

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/method.h"
#include "analysis/pitch.h"
#include "vamp/plugin.h"

#if defined(_WIN32)
#define VAMP_EXPORT __declspec(dllexport)
#else
#define VAMP_EXPORT __attribute__((visibility("default")))
#endif

static constexpr int VAMP_PLUGIN_VERSION = 1;
static constexpr float VAMP_RESOLUTION = static_cast<float>(PITCH_SAMPLE_RATE) / PITCH_HOP;  // frames a second

// What a host shows of each method's plugin, by PitchMethodId.
struct VampMethodText {
    const char* name;
    const char* description;
};
static constexpr VampMethodText VAMP_METHOD_TEXT[] = {
    {"Velmora pitch: cepstrum",
     "The power cepstrum's strongest peak per 1024-sample frame, one every 256 samples at 44100 Hz: the "
     "classic viewer's track, as velmora-pitch --analysis cepstrum writes it"},
    {"Velmora pitch: accurate",
     "Difference-function candidates per 1024-sample frame, one every 256 samples at 44100 Hz, decoded as a "
     "path with voicing and a confidence: velmora-pitch's default track"},
};
static_assert(sizeof VAMP_METHOD_TEXT / sizeof VAMP_METHOD_TEXT[0] == PITCH_METHOD_COUNT,
              "every method has a plugin, and every plugin its text");

// The C side of one instance.
struct VampHandle {
    VampInstance instance;
    VampOutputDescriptor output;                              // the last described
    VampFeatureList lists[VAMP_OUTPUT_COUNT];                 // the last returned
    std::vector<VampFeatureUnion> unions[VAMP_OUTPUT_COUNT];  // their features, then as many V2 parts
    std::vector<float> values[VAMP_OUTPUT_COUNT];             // the features' values
};

// The parameters' descriptors, filled in place on first use from their
// table (the guarded initialisation of `filled` makes that once).
static const VampParameterDescriptor** vamp_params() {
    static VampParameterDescriptor params[VAMP_PARAM_COUNT];
    static const VampParameterDescriptor* list[VAMP_PARAM_COUNT];
    static const int32_t filled = [] {
        for (int32_t p = 0; p < VAMP_PARAM_COUNT; ++p) {
            const VampParamInfo* info = vamp_param_info(p);
            params[p] = {info->identifier, info->name,  info->description,         info->unit, info->low, info->high,
                         info->fallback,   info->whole, info->whole ? 1.0f : 0.0f, nullptr};
            list[p] = &params[p];
        }
        return 1;
    }();
    (void)filled;
    return list;
}

// The outputs' descriptors; the host's copy is made per instance.
static VampOutputDescriptor vamp_output_of(int32_t output) {
    VampOutputDescriptor d = {};
    d.hasFixedBinCount = 1;
    d.binCount = 1;
    d.sampleType = vampVariableSampleRate;
    d.sampleRate = VAMP_RESOLUTION;
    if (output == VAMP_OUTPUT_FREQUENCY) {
        d.identifier = "frequency";
        d.name = "Frequency";
        d.description = "The estimate of each voiced frame; unvoiced frames are left out";
        d.unit = "Hz";
    } else if (output == VAMP_OUTPUT_CPP) {
        d.identifier = "cpp";
        d.name = "Cepstral peak prominence";
        d.description = "The cepstral peak prominence of every frame";
        d.unit = "dB";
    } else {
        d.identifier = "confidence";
        d.name = "Confidence";
        d.description = "The likelihood that the frame's reading is right, every frame (under 0.5 where unvoiced)";
        d.unit = "";
        d.hasKnownExtents = 1;
        d.minValue = 0.0f;
        d.maxValue = 1.0f;
    }
    return d;
}

static VampHandle* vamp_handle(VampPluginHandle h) { return static_cast<VampHandle*>(h); }

static const VampPluginDescriptor* vamp_descriptors();

static VampPluginHandle vamp_instantiate(const VampPluginDescriptor* descriptor, float rate) {
    const VampPluginDescriptor* all = vamp_descriptors();
    if (descriptor < all || descriptor >= all + PITCH_METHOD_COUNT) return nullptr;
    VampHandle* h = new VampHandle();
    vamp_instance_init(&h->instance, pitch_method(static_cast<int32_t>(descriptor - all)), rate);
    return h;
}

static void vamp_cleanup(VampPluginHandle h) { delete vamp_handle(h); }

static int vamp_initialise(VampPluginHandle h, unsigned int channels, unsigned int step, unsigned int block) {
    VampInstance* instance = &vamp_handle(h)->instance;
    std::string why;
    auto held = [](unsigned int n) { return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n); };
    if (vamp_instance_start(instance, held(channels), held(step), held(block), &why)) return 1;
    // The interface has no room for a reason: the host's terminal gets it.
    std::fprintf(stderr, "velmora:%s: %s (given %u channels, step %u, block %u at %g Hz)\n", instance->method->word,
                 why.c_str(), channels, step, block, static_cast<double>(instance->rate));
    return 0;
}

static void vamp_reset(VampPluginHandle h) { vamp_instance_reset(&vamp_handle(h)->instance); }

static float vamp_get_parameter(VampPluginHandle h, int param) {
    if (param < 0 || param >= VAMP_PARAM_COUNT) return 0.0f;
    return vamp_handle(h)->instance.params[param];
}

static void vamp_set_parameter(VampPluginHandle h, int param, float value) {
    if (param < 0 || param >= VAMP_PARAM_COUNT) return;
    vamp_handle(h)->instance.params[param] = vamp_param_clamp(param, value);
}

static unsigned int vamp_get_program(VampPluginHandle) { return 0; }
static void vamp_select_program(VampPluginHandle, unsigned int) {}
static unsigned int vamp_block_size(VampPluginHandle) { return VAMP_BLOCK; }
static unsigned int vamp_min_channels(VampPluginHandle) { return 1; }
static unsigned int vamp_max_channels(VampPluginHandle) { return VAMP_MAX_CHANNELS; }

static unsigned int vamp_output_total(VampPluginHandle h) {
    return static_cast<unsigned int>(vamp_output_count(vamp_handle(h)->instance.method));
}

static VampOutputDescriptor* vamp_get_output(VampPluginHandle h, unsigned int output) {
    VampHandle* handle = vamp_handle(h);
    if (output >= vamp_output_total(h)) return nullptr;
    handle->output = vamp_output_of(static_cast<int32_t>(output));
    return &handle->output;
}

static void vamp_release_output(VampOutputDescriptor*) {}

// The handle's lists, emptied.
static VampFeatureList* vamp_empty_lists(VampHandle* handle) {
    for (int32_t o = 0; o < VAMP_OUTPUT_COUNT; ++o) {
        handle->lists[o] = {0, nullptr};
        handle->unions[o].clear();
        handle->values[o].clear();
    }
    return handle->lists;
}

static VampFeatureList* vamp_process(VampPluginHandle h, const float* const* inputs, int sec, int nsec) {
    VampHandle* handle = vamp_handle(h);
    vamp_instance_take(&handle->instance, inputs, sec, nsec);
    return vamp_empty_lists(handle);
}

static VampFeatureList* vamp_remaining(VampPluginHandle h) {
    VampHandle* handle = vamp_handle(h);
    VampFeatureList* lists = vamp_empty_lists(handle);
    std::vector<VampPoint> points[VAMP_OUTPUT_COUNT];
    std::string why;
    if (!vamp_instance_finish(&handle->instance, points, &why)) {
        std::fprintf(stderr, "velmora:%s: %s\n", handle->instance.method->word, why.c_str());
        return lists;
    }
    for (int32_t o = 0; o < VAMP_OUTPUT_COUNT; ++o) {
        size_t n = points[o].size();
        handle->values[o].resize(n);
        // API version 2: the features, then one V2 part (no duration) each.
        handle->unions[o].assign(2 * n, VampFeatureUnion{});
        for (size_t i = 0; i < n; ++i) {
            handle->values[o][i] = points[o][i].value;
            VampFeature& f = handle->unions[o][i].v1;
            f.hasTimestamp = 1;
            f.sec = points[o][i].sec;
            f.nsec = points[o][i].nsec;
            f.valueCount = 1;
            f.values = &handle->values[o][i];
            f.label = nullptr;
            handle->unions[o][n + i].v2 = {0, 0, 0};
        }
        lists[o] = {static_cast<unsigned int>(n), n > 0 ? handle->unions[o].data() : nullptr};
    }
    return lists;
}

static void vamp_release_features(VampFeatureList*) {}

// One descriptor per method, built on first use.
static const VampPluginDescriptor* vamp_descriptors() {
    static const std::vector<VampPluginDescriptor> all = [] {
        std::vector<VampPluginDescriptor> d(PITCH_METHOD_COUNT);
        for (int32_t m = 0; m < PITCH_METHOD_COUNT; ++m) {
            d[m] = {2,
                    PITCH_METHOD_WORDS[m],
                    VAMP_METHOD_TEXT[m].name,
                    VAMP_METHOD_TEXT[m].description,
                    "Velmora",
                    VAMP_PLUGIN_VERSION,
                    "No licence yet (see the package's copyright file)",
                    VAMP_PARAM_COUNT,
                    vamp_params(),
                    0,
                    nullptr,
                    vampTimeDomain,
                    vamp_instantiate,
                    vamp_cleanup,
                    vamp_initialise,
                    vamp_reset,
                    vamp_get_parameter,
                    vamp_set_parameter,
                    vamp_get_program,
                    vamp_select_program,
                    vamp_block_size,
                    vamp_block_size,
                    vamp_min_channels,
                    vamp_max_channels,
                    vamp_output_total,
                    vamp_get_output,
                    vamp_release_output,
                    vamp_process,
                    vamp_remaining,
                    vamp_release_features};
        }
        return d;
    }();
    return all.data();
}

extern "C" VAMP_EXPORT const VampPluginDescriptor* vampGetPluginDescriptor(unsigned int host_version,
                                                                           unsigned int index) {
    if (host_version < 2 || index >= static_cast<unsigned int>(PITCH_METHOD_COUNT)) return nullptr;
    return &vamp_descriptors()[index];
}
