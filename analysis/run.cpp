#include "analysis/run.h"

#include <cstring>

#include "analysis/pitch.h"

// Digital silence (gaps, padding, the holes of sparse files) is common, and
// every silent frame gives the same estimate: it is computed once, the full
// way, and handed out without a transform.
static float analysis_silence_estimate() {
    static const float estimate = [] {
        Complex silence[PITCH_FRAME_SIZE] = {};
        return pitch_estimate(silence);
    }();
    return estimate;
}

int32_t analysis_frame(const SoundData* sound, int32_t read_pos, float* estimate) {
    // Zeroed first, so that a short last frame is padded with silence.
    float frame[PITCH_FRAME_SIZE] = {};
    int32_t consumed = pitch_read_frame(sound, read_pos, frame);
    if (consumed == 0 || estimate == nullptr) return consumed;
    static const float zeros[PITCH_FRAME_SIZE] = {};
    if (std::memcmp(frame, zeros, sizeof frame) == 0) {
        *estimate = analysis_silence_estimate();
        return consumed;
    }
    Complex transform[PITCH_FRAME_SIZE];
    for (int32_t k = 0; k < PITCH_FRAME_SIZE; ++k) {
        transform[k].re = static_cast<double>(frame[k]);
        transform[k].im = 0.0;
    }
    *estimate = pitch_estimate(transform);
    return consumed;
}
