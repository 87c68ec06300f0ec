/*
 * Refuses every conversion: both opens return null with a reason, and the other calls ignore their
 * arguments and return zero or do nothing.
 */
#include "convert/convert.h"

int32_t convert_available() { return 0; }

ConvertStream* convert_open(const char*, std::string* from, std::string* why) {
    from->clear();
    *why = "this build reads only 16-bit PCM WAV files at 44100 Hz";
    return nullptr;
}

ConvertStream* convert_open_samples(const ConvertSamples&, std::string* from, std::string* why) {
    // The null path is never read, since convert_open here ignores it.
    return convert_open(nullptr, from, why);
}

int64_t convert_expected(const ConvertStream*) { return 0; }

size_t convert_read(ConvertStream*, int16_t*, size_t) { return 0; }

// Leaves `why` untouched.
int32_t convert_failed(const ConvertStream*, std::string*) { return 0; }

int32_t convert_ended_early(const ConvertStream*, std::string*) { return 0; }

void convert_close(ConvertStream*) {}
