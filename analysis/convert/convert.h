// Conversion of any sound file a general reader opens into what the
// analysis takes: the first channel, resampled to 44100 Hz at very high
// quality, rounded to 16 bits. Built over libsndfile and libsoxr on Linux;
// the Windows build has only the built-in WAV reader and converts nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t CONVERT_RATE = 44100;

// 1 when this build can convert at all.
int32_t convert_available();

// Reads the file at `path` into `samples` (one channel, CONVERT_RATE,
// 16-bit) and describes its source in `from` ("48000 Hz 24-bit FLAC").
// Returns 1, or 0 with a one-line reason in `why`: the file is not a sound
// the reader opens, a read or resampling error, or more samples than 2^30.
int32_t convert_file(const char* path, std::vector<int16_t>* samples, std::string* from, std::string* why);
