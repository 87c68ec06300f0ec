// Cepstral peak prominence: how far the strongest peak of a frame's power
// cepstrum stands above the cepstrum's trend, in decibels. A strongly
// periodic frame has a tall narrow peak at its period; breath and noise
// leave the cepstrum flat. Rests on the cepstrum of analysis/pitch.h.
//
// Over the searched lags q = PITCH_MIN_LAG ... PITCH_MAX_LAG, with c(q) the
// power cepstrum: d(q) = 10 log10(max(c(q), PROMINENCE_FLOOR)); a line
// a + b q fitted to d by least squares; p the lag of the largest d (the
// first of equal ones); the prominence is d(p) - (a + b p).
#pragma once

#include <cstdint>

#include "analysis/pitch.h"

constexpr double PROMINENCE_FLOOR = 1e-30;  // cepstrum values below count as this (-300 dB)

// The prominence of a power cepstrum as pitch_cepstrum writes it.
double prominence_of_cepstrum(const Complex cepstrum[PITCH_FRAME_SIZE]);

// The prominence of the analysis frame at byte `read_pos` of `sound`, read
// as analysis_frame reads it (zero-padded). 0 when no frame starts there.
double prominence_frame(const SoundData* sound, int32_t read_pos);
