// The accurate pitch track: an opt-in second estimator beside the cepstral
// one, for voices and instruments from 40 Hz to 2 kHz, on the same frames
// (the same starts, one per hop of 256 samples).
//
// Each frame reads ACCURATE_WINDOW samples centred on the centre of its
// 1024-sample frame (context of ACCURATE_CONTEXT samples on either side),
// and looks at it twice, low-passed: the middle half at half the rate, for
// pitches from 70 Hz up, and the whole at a quarter of the rate, for the
// low ones, whose periods want a longer window. In each view the mean is
// removed and a Hann window applied; the view's autocorrelation, divided by
// the window's own, is its periodicity r(lag): near 1 at the period of a
// periodic sound, also near 1 at its multiples, lower at its harmonics'
// periods, low everywhere for noise. Every peak of r is a candidate; its
// strength is its height plus a small bonus per octave up, so the period
// beats its multiples, while a harmonic must be nearly as periodic as the
// period itself to win. A low peak that would beat the period three times
// its frequency (a voice whose every third cycle stands out) is held to
// the long view too, which takes the lower strength.
//
// The track is then decoded as a stream: the best path through each
// frame's candidates and an unvoiced state, whose strength rises as the
// frame's level falls below the loudest frame so far (seen with a
// look-ahead; for a clearly periodic frame, with the earlier frames'
// levels fallen since), with prices on voicing switches and on octave
// jumps. The
// decoder keeps a fixed number of frames, so memory does not grow with the
// length of the sound, and each frame is final ACCURATE_LOOKAHEAD frames
// after it was pushed.
//
// Everything rests on the system's own transform and logarithm, so a track
// is the same bits on every compiler and target and for any thread count.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/pitch.h"
#include "core/sound.h"

constexpr int32_t ACCURATE_WINDOW = 4096;  // samples read around each frame
// Samples read before the frame's start, and after its 1024 samples.
constexpr int32_t ACCURATE_CONTEXT = (ACCURATE_WINDOW - PITCH_FRAME_SIZE) / 2;
constexpr double ACCURATE_MIN_HZ = 40.0;    // lowest pitch reported
constexpr double ACCURATE_MAX_HZ = 2000.0;  // highest
constexpr int32_t ACCURATE_CANDIDATES = 8;  // most candidates kept per frame

// The decoding's rules (strengths are periodicities, 0 ... 1): a candidate
// gains ACCURATE_OCTAVE_BONUS per octave above ACCURATE_MIN_HZ; the
// unvoiced state is worth ACCURATE_VOICING_THRESHOLD, and up to
// ACCURATE_SILENCE_WEIGHT more as the frame's peak level falls below
// ACCURATE_SILENCE_SHARE of the loudest peak; per frame step, a pitch jump
// costs ACCURATE_JUMP_PER_OCTAVE per octave and a voicing switch
// ACCURATE_SWITCH.
constexpr double ACCURATE_OCTAVE_BONUS = 0.01;
constexpr double ACCURATE_VOICING_THRESHOLD = 0.45;
constexpr double ACCURATE_SILENCE_SHARE = 0.03;
constexpr double ACCURATE_SILENCE_WEIGHT = 2.0;
constexpr double ACCURATE_JUMP_PER_OCTAVE = 0.6;
constexpr double ACCURATE_SWITCH = 0.24;

// A frame as periodic as a ringing note (its best candidate in range at
// ACCURATE_RINGING or more) is judged against what the note itself did: the
// loudest of the frames up to ACCURATE_LEVEL_AHEAD after it, or of the
// frames before it, each of those fallen by ACCURATE_LOUDEST_FALL per frame
// since. A note that dies away slowly is then voiced as long as it rings,
// not only down to a thirtieth of its attack; any other frame (breath,
// noise, the hum of a pause) is judged against the loudest so far.
// Measured on the development part, then checked on the held-out part:
// it changes only decaying notes (the plucked and struck ones among the
// held notes too).
constexpr double ACCURATE_RINGING = 1.0;
constexpr double ACCURATE_LOUDEST_FALL = 0.9867224543511699;  // 20 dB a second: 10^(-1 / (44100 / 256))

// Frames the decoder reads ahead: the loudest level is taken over the
// frames up to ACCURATE_LEVEL_AHEAD after a frame, and the path through a
// frame is settled ACCURATE_SETTLE frames after that.
constexpr int32_t ACCURATE_LEVEL_AHEAD = 172;  // about one second
constexpr int32_t ACCURATE_SETTLE = 86;        // about half a second
constexpr int32_t ACCURATE_LOOKAHEAD = ACCURATE_LEVEL_AHEAD + ACCURATE_SETTLE;

// One frame's candidates, by their peaks' lags (decreasing hertz). Hertz
// outside ACCURATE_MIN_HZ ... ACCURATE_MAX_HZ are kept: a sound above the
// range is periodic at its multiples too, and a path through its true
// pitch must be able to beat them (such a frame is reported unvoiced).
struct AccurateFrame {
    int32_t count;                        // candidates held, 0 ... ACCURATE_CANDIDATES
    float hz[ACCURATE_CANDIDATES];        // each candidate's frequency
    float strength[ACCURATE_CANDIDATES];  // its periodicity with the octave bonus
    float level;                          // peak distance from the mean in the window's middle (full scale 1)
};

// The candidates of one window of ACCURATE_WINDOW samples (full scale 1).
void accurate_analyse(const float samples[ACCURATE_WINDOW], AccurateFrame* out);

// The same with the autocorrelation computed term by term, without the
// transform. Far slower; accurate_analyse agrees with it to rounding.
void accurate_analyse_reference(const float samples[ACCURATE_WINDOW], AccurateFrame* out);

// The window of the frame at byte `read_pos` of `sound`: its left channel
// from ACCURATE_CONTEXT samples before the frame's start on, zero where
// the data does not reach.
void accurate_read_window(const SoundData* sound, int32_t read_pos, float out[ACCURATE_WINDOW]);

// The work of one step of the run, as analysis_frame does it: consumes what
// analysis_frame consumes at byte `read_pos` of `sound`, stores the
// candidates of the frame's window in `out` when it is not null, and
// returns the PCM bytes consumed (0 ends the run). May run on several
// threads at once.
int32_t accurate_frame(const SoundData* sound, int32_t read_pos, AccurateFrame* out);

// The best single guess of a frame before the track is decoded: its
// strongest candidate in range when it beats the voicing threshold, else 0.
float accurate_provisional(const AccurateFrame* frame);

// The streamed decoder: frames go in in run order, and each comes out
// final ACCURATE_LOOKAHEAD frames later (or at the end). Fixed size; the
// all-zero record is a decoder that has seen no frame.
struct AccurateDecoder {
    // Frames pushed but not yet decoded, waiting for the loudest level
    // ahead of them: a ring of ACCURATE_LEVEL_AHEAD + 1.
    AccurateFrame waiting[ACCURATE_LEVEL_AHEAD + 1];
    int64_t pushed;   // frames pushed so far
    int64_t decoded;  // frames entered into the path search
    int64_t emitted;  // frames handed out final
    float loudest;    // the highest level pushed so far
    double past;      // the loudest level of the decoded frames, fallen since (ACCURATE_LOUDEST_FALL)
    // The path search: each state's best score so far (state 0 unvoiced,
    // then the last decoded frame's candidates) and their frequencies.
    double score[ACCURATE_CANDIDATES + 1];
    int32_t states;  // states of the last decoded frame
    // The last ACCURATE_SETTLE + 1 decoded frames, by decoded index modulo
    // that: each state's best predecessor, frequency (as reported, and its
    // logarithm for the jumps) and confidence.
    uint8_t back[ACCURATE_SETTLE + 1][ACCURATE_CANDIDATES + 1];
    float hz[ACCURATE_SETTLE + 1][ACCURATE_CANDIDATES + 1];
    double log_hz[ACCURATE_SETTLE + 1][ACCURATE_CANDIDATES + 1];
    float confidence[ACCURATE_SETTLE + 1][ACCURATE_CANDIDATES + 1];
};

// Pushes the next frame. Returns 1 with the oldest frame not yet handed
// out stored in `hz` (0 unvoiced) and `confidence` (0 ... 1, how likely
// it is right) when one became final, else 0.
int32_t accurate_decoder_push(AccurateDecoder* decoder, const AccurateFrame* frame, float* hz, float* confidence);

// After the last push: hands out the next frame not yet handed out,
// returning 1, or 0 when all have been.
int32_t accurate_decoder_finish(AccurateDecoder* decoder, float* hz, float* confidence);

// The same rules decoded over a whole track at once (`count` frames in
// run order), with the best path traced back from the end: the streamed
// decoder gives the same where every path through a frame has merged
// within ACCURATE_SETTLE frames. Either output may be null.
void accurate_decode(const AccurateFrame* frames, int32_t count, float* hz, float* confidence);

// The whole track of a sound, in run order.
struct AccurateTrack {
    std::vector<int32_t> starts;    // byte offset of each frame
    std::vector<float> estimates;   // hertz, 0 unvoiced
    std::vector<float> confidence;  // 0 ... 1
};

// Runs the frames of `sound` on `threads` threads (clamped to 1 ... 64),
// then decodes them with the streamed decoder. The result does not depend
// on the thread count.
AccurateTrack accurate_track(const SoundData* sound, int32_t threads);
