// The accurate pitch track: an opt-in second estimator beside the cepstral
// one, for speech, low voices and noisy recordings, on the same frames (the
// same starts, one per hop of 256 samples, 1024 samples each).
//
// Each frame is looked at on its own: the difference function of the frame
// against itself at every lag, each lag over all the samples the frame
// holds for it and as a share of their energy, then normalised by its
// running mean, gives dips at the period and its multiples. Every dip that
// is the deepest so far, walking up from the shortest lag, is a candidate;
// its probability is the share of a spread of dip thresholds that would
// pick it as the first dip below the threshold. The track is then decoded
// as a whole: the most probable path through the candidates and an
// unvoiced state, with a price on pitch jumps and on voicing switches.
//
// Everything rests on the system's own transform and logarithm, so a track
// is the same bits on every compiler and target and for any thread count.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/pitch.h"
#include "core/sound.h"

constexpr int32_t ACCURATE_MIN_LAG = 44;    // shortest period searched (about 1002 Hz)
constexpr int32_t ACCURATE_MAX_LAG = 735;   // longest period searched (60 Hz)
constexpr int32_t ACCURATE_CANDIDATES = 8;  // most candidates kept per frame
// Frames quieter than this (root mean square, full scale 1) hold no pitch:
// about 16 LSB of 16-bit sound, far above the dither in a pause.
constexpr double ACCURATE_SILENCE_RMS = 5.0e-4;

// The decoding's rules, as log-probabilities: the unvoiced state is worth a
// candidate of probability ACCURATE_UNVOICED; a pitch jump costs
// ACCURATE_JUMP_PER_SEMITONE per semitone from one frame to the next; a
// switch between voiced and unvoiced costs ACCURATE_SWITCH (ln 0.01).
constexpr double ACCURATE_UNVOICED = 0.02;
constexpr double ACCURATE_JUMP_PER_SEMITONE = 0.6;
constexpr double ACCURATE_SWITCH = -4.605170185988091;

// One frame's candidates, in increasing period (decreasing hertz).
struct AccurateFrame {
    int32_t count;                           // candidates held, 0 ... ACCURATE_CANDIDATES
    float hz[ACCURATE_CANDIDATES];           // each candidate's frequency
    float probability[ACCURATE_CANDIDATES];  // each one's probability; their sum is at most 1
    float voicing;                           // the sum: how likely the frame is voiced at all
};

// The candidates of one frame of PITCH_FRAME_SIZE samples (full scale 1).
void accurate_analyse(const float samples[PITCH_FRAME_SIZE], AccurateFrame* out);

// The same with the difference function computed term by term, without the
// transform. Far slower; accurate_analyse agrees with it to rounding.
void accurate_analyse_reference(const float samples[PITCH_FRAME_SIZE], AccurateFrame* out);

// The work of one step of the run, as analysis_frame does it: reads the frame
// at byte `read_pos` of `sound` (zero-padded), stores its candidates in
// `out` when it is not null, and returns the PCM bytes consumed (0 ends the
// run). May run on several threads at once.
int32_t accurate_frame(const SoundData* sound, int32_t read_pos, AccurateFrame* out);

// The best single guess of a frame before the track is decoded: its most
// probable candidate when likely enough, else 0. The viewer shows it while
// the analysis runs.
float accurate_provisional(const AccurateFrame* frame);

// Decodes `count` frames in run order: `hz[i]` the frequency of frame i on
// the most probable path (0 where it is unvoiced) and `confidence[i]` the
// frame's voicing (0 ... 1). Either output may be null. Sequential.
void accurate_decode(const AccurateFrame* frames, int32_t count, float* hz, float* confidence);

// The whole track of a sound, in run order.
struct AccurateTrack {
    std::vector<int32_t> starts;    // byte offset of each frame
    std::vector<float> estimates;   // hertz, 0 unvoiced
    std::vector<float> confidence;  // voicing, 0 ... 1
};

// Runs the frames of `sound` on `threads` threads (clamped to 1 ... 64),
// then decodes them. The result does not depend on the thread count.
AccurateTrack accurate_track(const SoundData* sound, int32_t threads);
