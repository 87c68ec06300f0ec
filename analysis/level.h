// A frame's level: the mean square of the middle half of its 1024 samples
// (256 before and after its centre), in decibels of full scale, so that a
// note's attack shows within a hop or two of where it is heard. The note
// segmentation reads it to tell a re-attack of the same pitch.
#pragma once

#include <cstdint>

#include "core/sound.h"

constexpr double LEVEL_FLOOR_DB = -120.0;  // silence, and anything quieter

// The level of the analysis frame at byte `read_pos` of `sound`, read as
// analysis_frame reads it (zero-padded); LEVEL_FLOOR_DB where no frame
// starts there.
double level_frame(const SoundData* sound, int32_t read_pos);
