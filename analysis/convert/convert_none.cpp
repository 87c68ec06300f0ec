/*
 * Fails every conversion with one fixed reason, without looking at the path.
 */
#include "analysis/convert/convert.h"

int32_t convert_available() { return 0; }

int32_t convert_file(const char*, std::vector<int16_t>* samples, std::string* from, std::string* why) {
    // Drops whatever an earlier call left in reused outputs.
    samples->clear();
    from->clear();
    *why = "this build reads only 16-bit PCM WAV files at 44100 Hz";
    return 0;
}
