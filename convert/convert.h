// Conversion of any sound file a general reader opens, or of samples a
// caller holds in memory, into what the analysis takes (for velmora-pitch
// and for the viewer's studio alike): the first channel,
// resampled to 44100 Hz at very high quality, rounded to 16 bits, delivered
// as a stream so that a long sound is never held whole. Built over
// libsndfile and libsoxr on Linux; the Windows build has only the built-in
// WAV reader and converts nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int32_t CONVERT_RATE = 44100;

// An open conversion; its state is the converter's own.
struct ConvertStream;

// 1 when this build can convert at all.
int32_t convert_available();

// Opens the file at `path` and describes its source in `from` ("48000 Hz
// 24-bit FLAC"). Null with a one-line reason in `why` when the file is not
// a sound the reader opens or cannot be resampled.
ConvertStream* convert_open(const char* path, std::string* from, std::string* why);

// How the values of samples in memory are stored.
enum ConvertType : int32_t { CONVERT_INT16 = 0, CONVERT_FLOAT32, CONVERT_FLOAT64 };

// Samples in memory: the value of frame f, channel c is element
// f * frame_step + c * channel_step from `data` (steps in elements, any
// sign). 16-bit values count as libsndfile reads a 16-bit file (x / 32768),
// floating-point ones as they are (full scale 1), so that a sound gives the
// same samples whether it comes as a file or as values.
struct ConvertSamples {
    const void* data;      // element (0, 0), aligned for its type
    ConvertType type;      //
    int64_t frames;        // 0 or more
    int64_t channels;      // 1 or more; only the first is read
    int64_t frame_step;    // elements from one frame to the next
    int64_t channel_step;  // elements from one channel to the next
    int64_t rate;          // hertz
};

// Opens a conversion of `samples`, which must stay as they are until it is
// closed; `from` and `why` as convert_open gives them.
ConvertStream* convert_open_samples(const ConvertSamples& samples, std::string* from, std::string* why);

// The converted samples the source's header leads one to expect, for a
// progress figure or a first allocation, never a promise (an MP3's header
// gives an estimate); 0 when it says nothing.
int64_t convert_expected(const ConvertStream* stream);

// The next converted samples: up to `count` into `out`; fewer only at the
// end of the sound or on an error (convert_failed says which).
size_t convert_read(ConvertStream* stream, int16_t* out, size_t count);

// 1 with the reason in `why` when reading or resampling failed, or when a
// file ended before the length its header declares, where that length is
// exact: every container here but MP3, whose length is an estimate (a
// shorter MP3 is taken as it decodes).
int32_t convert_failed(const ConvertStream* stream, std::string* why);

// 1 with the words in `why` ("ends early at S s ...") when the file ended
// before its header said (or an Ogg stream without its last page): what
// was there is converted, and the caller says so.
int32_t convert_ended_early(const ConvertStream* stream, std::string* why);

void convert_close(ConvertStream* stream);
