// Conversion of any sound file a general reader opens into what the
// analysis takes: the first channel, resampled to 44100 Hz at very high
// quality, rounded to 16 bits, delivered as a stream so that a long file
// is never held whole. Built over libsndfile and libsoxr on Linux; the
// Windows build has only the built-in WAV reader and converts nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t CONVERT_RATE = 44100;

// An open conversion; its state is the converter's own.
struct ConvertStream;

// 1 when this build can convert at all.
int32_t convert_available();

// Opens the file at `path` and describes its source in `from` ("48000 Hz
// 24-bit FLAC"). Null with a one-line reason in `why` when the file is not
// a sound the reader opens or cannot be resampled.
ConvertStream* convert_open(const char* path, std::string* from, std::string* why);

// The next converted samples: up to `count` into `out`; fewer only at the
// end of the sound or on an error (convert_failed says which).
size_t convert_read(ConvertStream* stream, int16_t* out, size_t count);

// 1 with the reason in `why` when reading or resampling failed.
int32_t convert_failed(const ConvertStream* stream, std::string* why);

void convert_close(ConvertStream* stream);

// The whole converted sound in `samples` (for estimators that need it at
// once), as convert_open and convert_read give it. Returns 1, or 0 with the
// reason in `why`, also when it would pass 2^30 samples.
int32_t convert_file(const char* path, std::vector<int16_t>* samples, std::string* from, std::string* why);
