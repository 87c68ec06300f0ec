// Velmora's pitch methods as analysis plugins for Vamp hosts (Sonic
// Visualiser, Sonic Annotator, Audacity): one plugin per method of the
// method table (analysis/method.h), each giving the frequency track, the
// cepstral peak prominence and, where the method has one, the confidence.
// This module is the plugin's work, written once; vamp/vamp_main.cpp is the
// thin adapter to the plugin interface's C descriptors (vamp/vamp.h).
//
// An instance gathers what the host hands it (the first channel, or both
// of a stereo sound while they are 16-bit values) and, when the host says
// the input has ended, analyses it the way velmora-pitch analyses a file
// (batch_analyse_input): 16-bit samples at 44100 Hz as the
// built-in reader takes them, anything else through the converter (the
// first channel resampled to 44100 Hz and rounded to 16 bits), so that the
// numbers are the tool's. The whole input is gathered first because which
// of the two paths velmora-pitch takes depends on every sample (a 24-bit
// file may open with a second of silence that fits 16 bits), and the
// accurate method decodes its whole track at the end anyway. Memory is 2
// bytes a sample and channel while every sample is a 16-bit value (53 MB
// for ten minutes of mono at 44100 Hz), then 4 bytes a sample of the first
// channel.
//
// Where the sound ends: the host does not say, and pads the last block
// with zeros (fewer than a block, VAMP_BLOCK samples unless the host
// imposes its own). Trailing zeros are taken as that padding and dropped,
// so a sound whose last sample is not zero gets exactly velmora-pitch's
// frames. A sound that ends in exact zeros cannot be told from its padding:
// when the zeros are fewer than a frame and a block, they are dropped with
// it, and the frames that reach them differ from velmora-pitch's; when
// there are more, the sound keeps them all, padding included, and its last
// frames over that silence (unvoiced, CPP 0) are placed and counted as if
// the sound were up to a block longer.
//
// Times: a frame's first sample (velmora-pitch's time_s), or its centre
// with the `center` parameter, counted at 44100 Hz from the time the host
// gave the first block; a converted sound's frames are those of its
// 44100 Hz samples, as velmora-pitch's are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/method.h"
#include "analysis/pitch.h"

constexpr int32_t VAMP_BLOCK = PITCH_HOP;   // samples per block asked of the host, and its step (the padding's bound)
constexpr int32_t VAMP_MAX_CHANNELS = 256;  // channels taken; only the first is analysed

// The parameters, as the plugin interface numbers them.
enum VampParam : int32_t {
    VAMP_PARAM_CPP = 0,  // 1: the CPP output is computed (it costs as much again as the cepstral track)
    VAMP_PARAM_GATE,     // 1: the minimum-CPP gate on (velmora-pitch's --min-cpp)
    VAMP_PARAM_MIN_CPP,  // the gate's level in dB
    VAMP_PARAM_CENTER,   // 1: times at frame centres (--time center)
    VAMP_PARAM_THREADS,  // analysing threads, 0 for the processors this process may use (-j)
    VAMP_PARAM_COUNT,
};

// What a host shows of a parameter, and its range.
struct VampParamInfo {
    const char* identifier;
    const char* name;
    const char* description;
    const char* unit;
    float low;       // least value
    float high;      // greatest
    float fallback;  // the default
    int32_t whole;   // 1: whole numbers only (a switch when low 0 and high 1)
};

// By VampParam; null out of range.
const VampParamInfo* vamp_param_info(int32_t param);

// The outputs, as the plugin interface numbers them; a method without a
// confidence has the first two only.
enum VampOutput : int32_t {
    VAMP_OUTPUT_FREQUENCY = 0,  // hertz, voiced frames only
    VAMP_OUTPUT_CPP,            // cepstral peak prominence in dB, every frame
    VAMP_OUTPUT_CONFIDENCE,     // 0 ... 1, every frame
    VAMP_OUTPUT_COUNT,
};

// One value at its time.
struct VampPoint {
    int32_t sec;   // whole seconds
    int32_t nsec;  // and nanoseconds, 0 ... 999999999
    float value;
};

// One instance: a method, the host's rate, the parameters, the input.
struct VampInstance {
    const PitchMethod* method;
    float rate;                      // the host's sample rate in hertz
    float params[VAMP_PARAM_COUNT];  // by VampParam
    int32_t block;                   // samples per process call, 0 until initialised
    int32_t channels;                // the host's, 0 until initialised
    // The input
    int32_t started;              // 1 once the first block came
    int32_t start_sec;            // the first block's time
    int32_t start_nsec;           //
    int32_t exact;                // 1 while every sample is a 16-bit value (x * 32768 a whole number)
    std::vector<int16_t> whole;   // while exact: the first channel, or both of two interleaved, as 16-bit values
    std::vector<float> floating;  // the first channel as given, once not exact
};

// The number of outputs of `method`'s plugin.
int32_t vamp_output_count(const PitchMethod* method);

// A new instance of `method`'s plugin for input at `rate` hertz, with the
// parameters at their defaults.
void vamp_instance_init(VampInstance* instance, const PitchMethod* method, float rate);

// The parameter's value held to its range (and to whole numbers where it
// takes only those); NaN is its least value.
float vamp_param_clamp(int32_t param, float value);

// Readies the instance for input in blocks of `block` samples a `step`
// apart on `channels` channels. Returns 0, refusing, when `channels` is 0
// or above VAMP_MAX_CHANNELS, when `step` is not `block` (the blocks must
// not overlap) or `block` is 0, when the rate is no whole number of hertz
// (the converter refuses some more when the input ends), or when the rate is not 44100 Hz and this build cannot
// convert (Windows); `why` then says which.
int32_t vamp_instance_start(VampInstance* instance, int32_t channels, int32_t step, int32_t block, std::string* why);

// Forgets the input, keeping the parameters and the block size.
void vamp_instance_reset(VampInstance* instance);

// Takes one block: `block` samples of each channel, the block's time as
// the host gives it.
void vamp_instance_take(VampInstance* instance, const float* const* channels, int32_t sec, int32_t nsec);

// Analyses the input gathered. Returns 1 with the points of each output
// in `outputs` (by VampOutput; the confidence stays empty for a method
// without one, the CPP when neither its parameter nor the gate is on), or 0 with the reason in `why` (an instance not started, no
// samples, and velmora-pitch's: a rate the converter refuses, a build that
// cannot convert a sound that is not 16-bit), the outputs then empty. The input is released either way.
int32_t vamp_instance_finish(VampInstance* instance, std::vector<VampPoint> outputs[VAMP_OUTPUT_COUNT],
                             std::string* why);
