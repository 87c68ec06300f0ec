#include "pitch/convert/convert.h"

int32_t convert_available() { return 0; }

ConvertStream* convert_open(const char*, std::string* from, std::string* why) {
    from->clear();
    *why = "this build reads only 16-bit PCM WAV files at 44100 Hz";
    return nullptr;
}

size_t convert_read(ConvertStream*, int16_t*, size_t) { return 0; }

int32_t convert_failed(const ConvertStream*, std::string*) { return 0; }

void convert_close(ConvertStream*) {}

int32_t convert_file(const char* path, std::vector<int16_t>* samples, std::string* from, std::string* why) {
    samples->clear();
    // Called only to fill `from` and `why`.
    convert_open(path, from, why);
    return 0;
}
