/*
 * Turns one frame of sound into a decibel figure: prominence_frame reads the samples and takes
 * their cepstrum in place, then prominence_of_cepstrum passes over the searched lags twice, first
 * for levels, means and peak, then for the slope.
 */
#include "analysis/prominence.h"

#include <cmath>

double prominence_of_cepstrum(const Complex cepstrum[PITCH_FRAME_SIZE]) {
    constexpr int32_t count = PITCH_MAX_LAG - PITCH_MIN_LAG + 1;
    double db[count];
    double mean_q = 0.0;
    double mean_d = 0.0;
    int32_t peak = 0;
    for (int32_t i = 0; i < count; ++i) {
        double c = cepstrum[PITCH_MIN_LAG + i].re;
        // The floor keeps the logarithm finite at zero; if every lag sits on it, the line lies
        // flat near -300 and the result is about 0.
        db[i] = 10.0 * std::log10(c > PROMINENCE_FLOOR ? c : PROMINENCE_FLOOR);
        mean_q += static_cast<double>(PITCH_MIN_LAG + i);
        mean_d += db[i];
        if (db[i] > db[peak]) peak = i;
    }
    mean_q /= count;
    mean_d /= count;
    double sxy = 0.0;
    double sxx = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        double dq = static_cast<double>(PITCH_MIN_LAG + i) - mean_q;
        sxy += dq * (db[i] - mean_d);
        sxx += dq * dq;
    }
    double slope = sxy / sxx;
    // The fitted line passes through (mean_q, mean_d), so no intercept is needed.
    double line = mean_d + slope * (static_cast<double>(PITCH_MIN_LAG + peak) - mean_q);
    return db[peak] - line;
}

double prominence_frame(const SoundData* sound, int32_t read_pos) {
    // A short last frame fills only the front, so the rest must already be zero.
    float frame[PITCH_FRAME_SIZE] = {};
    if (pitch_read_frame(sound, read_pos, frame) == 0) return 0.0;
    Complex transform[PITCH_FRAME_SIZE];
    for (int32_t k = 0; k < PITCH_FRAME_SIZE; ++k) {
        transform[k].re = static_cast<double>(frame[k]);
        transform[k].im = 0.0;
    }
    pitch_cepstrum(transform, transform);
    return prominence_of_cepstrum(transform);
}
