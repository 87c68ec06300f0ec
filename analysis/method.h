// The pitch methods: one record per method, one enum naming them and one
// table of their words, which the settings file, every command line and the
// page's address look up. Each method lives in a file of its own
// (method_cepstrum.cpp, method_accurate.cpp); the runner (analysis/run.h)
// drives any of them the same way, so that a caller never tests which one
// it has.
//
// A method works in two stages. The per-frame step turns the samples around
// one frame into a record of the method's own; it keeps no state and may
// run on several threads at once. The finishing step then takes the records
// one by one in run order and turns them into final estimates: a frame
// becomes final at most `lookahead` frames after it was taken, or, for a
// method that decodes the whole track at once, only when the run ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/pitch.h"

enum PitchMethodId : int32_t {
    PITCH_METHOD_CEPSTRUM = 0,  // the power cepstrum's strongest peak (the default, the classic viewer's)
    PITCH_METHOD_ACCURATE,      // difference-function candidates decoded as a path
    PITCH_METHOD_COUNT,
};

// The methods' words, by PitchMethodId: the only place they are spelled.
constexpr const char* PITCH_METHOD_WORDS[PITCH_METHOD_COUNT] = {"cepstrum", "accurate"};

// The look-ahead of a method whose frames are final only at the end of the run.
constexpr int32_t PITCH_FINAL_AT_END = -1;

struct PitchMethod {
    PitchMethodId id;
    const char* word;        // PITCH_METHOD_WORDS[id]
    int32_t has_confidence;  // 1 when its finishing step gives each frame a confidence (0 ... 1)
    // Samples of context the per-frame step reads before the frame's first
    // sample and after its PITCH_FRAME_SIZE, zero-padded outside the data.
    int32_t context_before;
    int32_t context_after;
    int32_t record_size;  // bytes of one frame's record; records lie side by side, so a multiple of their alignment
    int32_t state_size;   // bytes of the finishing step's own state, zeroed when a run begins
    int32_t lookahead;    // frames a taken frame may wait to be final, or PITCH_FINAL_AT_END

    // The per-frame step: `samples` holds context_before + PITCH_FRAME_SIZE
    // + context_after samples (full scale 1; the frame's first is at
    // [context_before]). May run on several threads at once.
    void (*analyse)(const float* samples, void* record);

    // What the viewer shows for a frame before it is final.
    float (*provisional)(const void* record);

    // The finishing step, sequential, in run order. `records` holds the
    // `pending` frames taken and not yet final, oldest first; it is called
    // once after each frame is taken (the newest, records[pending - 1], is
    // that frame; `ended` 0) and once when the run ends (`ended` 1, nothing
    // new). Writes the final estimates of the oldest frames, in hertz with 0
    // for unvoiced, into hz[0 ...], and their confidences into `confidence`
    // when it is not null, and returns how many; those are no longer
    // pending. With `ended` every pending frame is final.
    int32_t (*finish)(void* state, const void* records, int32_t pending, int32_t ended, float* hz, float* confidence);
};

// The record of a method; PITCH_METHOD_CEPSTRUM for an id out of range.
const PitchMethod* pitch_method(int32_t id);

// The method whose word is text[0 ... length), exactly; 1 with *id set, or 0.
int32_t pitch_method_find(const char* text, size_t length, PitchMethodId* id);

// The words in table order into `out` of `size` bytes, NUL-terminated (cut
// short when it does not fit): `between` after each but the last two and
// `last` before the last, as "a|b|c" or "a, b or c".
void pitch_method_list(char* out, size_t size, const char* between, const char* last);
