#include "analysis/method.h"

#include <cstring>

// Each method's record, defined in its own file.
extern const PitchMethod METHOD_CEPSTRUM;
extern const PitchMethod METHOD_ACCURATE;

// By PitchMethodId: the one dispatch from a word or an id to a method.
static const PitchMethod* const PITCH_METHODS[PITCH_METHOD_COUNT] = {&METHOD_CEPSTRUM, &METHOD_ACCURATE};

const PitchMethod* pitch_method(int32_t id) {
    return id >= 0 && id < PITCH_METHOD_COUNT ? PITCH_METHODS[id] : PITCH_METHODS[PITCH_METHOD_CEPSTRUM];
}

int32_t pitch_method_find(const char* text, size_t length, PitchMethodId* id) {
    for (int32_t k = 0; k < PITCH_METHOD_COUNT; ++k) {
        const char* word = PITCH_METHOD_WORDS[k];
        if (std::strlen(word) == length && std::memcmp(text, word, length) == 0) {
            *id = static_cast<PitchMethodId>(k);
            return 1;
        }
    }
    return 0;
}

// Appends `text` at out[*used], keeping the terminator inside `size`.
static void pitch_method_append(char* out, size_t size, size_t* used, const char* text) {
    for (; *text != 0 && *used + 1 < size; ++text) out[(*used)++] = *text;
    out[*used] = 0;
}

void pitch_method_list(char* out, size_t size, const char* between, const char* last) {
    if (size == 0) return;
    size_t used = 0;
    out[0] = 0;
    for (int32_t k = 0; k < PITCH_METHOD_COUNT; ++k) {
        if (k > 0) pitch_method_append(out, size, &used, k + 1 == PITCH_METHOD_COUNT ? last : between);
        pitch_method_append(out, size, &used, PITCH_METHOD_WORDS[k]);
    }
}
