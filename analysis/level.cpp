/*
 * Reduces the middle samples of one frame to a floored decibel level.
 */
#include "analysis/level.h"

#include <cmath>

#include "analysis/pitch.h"

double level_frame(const SoundData* sound, int32_t read_pos) {
    // pitch_read_frame leaves a short frame's tail unwritten, so these zeros pad it.
    float frame[PITCH_FRAME_SIZE] = {};
    if (pitch_read_frame(sound, read_pos, frame) == 0) return LEVEL_FLOOR_DB;
    double sum = 0.0;
    for (int32_t k = PITCH_FRAME_SIZE / 4; k < 3 * PITCH_FRAME_SIZE / 4; ++k)
        sum += static_cast<double>(frame[k]) * static_cast<double>(frame[k]);
    double mean = sum / (PITCH_FRAME_SIZE / 2);
    // A constant 0.5 has mean 0.25, about -6 dB.
    double db = mean > 0.0 ? 10.0 * std::log10(mean) : LEVEL_FLOOR_DB;
    return db > LEVEL_FLOOR_DB ? db : LEVEL_FLOOR_DB;
}
