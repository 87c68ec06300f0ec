// The cepstral method: each frame's estimate is final as soon as it is
// taken (no look-ahead, no confidence).
#include <cstring>

#include "analysis/method.h"

// A frame's record is its estimate.
struct CepstrumRecord {
    float hz;
};

// Digital silence (gaps, padding, the holes of sparse files) is common, and
// every silent frame gives the same estimate: it is computed once, the full
// way, and handed out without a transform.
static float cepstrum_silence_estimate() {
    static const float estimate = [] {
        Complex silence[PITCH_FRAME_SIZE] = {};
        return pitch_estimate(silence);
    }();
    return estimate;
}

static void cepstrum_analyse(const float* samples, void* record) {
    CepstrumRecord* out = static_cast<CepstrumRecord*>(record);
    static const float zeros[PITCH_FRAME_SIZE] = {};
    if (std::memcmp(samples, zeros, sizeof zeros) == 0) {
        out->hz = cepstrum_silence_estimate();
        return;
    }
    Complex transform[PITCH_FRAME_SIZE];
    for (int32_t k = 0; k < PITCH_FRAME_SIZE; ++k) {
        transform[k].re = static_cast<double>(samples[k]);
        transform[k].im = 0.0;
    }
    out->hz = pitch_estimate(transform);
}

static float cepstrum_provisional(const void* record) { return static_cast<const CepstrumRecord*>(record)->hz; }

static int32_t cepstrum_finish(void*, const void* records, int32_t pending, int32_t, float* hz, float*) {
    const CepstrumRecord* frames = static_cast<const CepstrumRecord*>(records);
    for (int32_t i = 0; i < pending; ++i) hz[i] = frames[i].hz;
    return pending;
}

extern const PitchMethod METHOD_CEPSTRUM;
const PitchMethod METHOD_CEPSTRUM = {
    PITCH_METHOD_CEPSTRUM,
    PITCH_METHOD_WORDS[PITCH_METHOD_CEPSTRUM],
    0,
    0,
    0,
    sizeof(CepstrumRecord),
    0,
    0,
    cepstrum_analyse,
    cepstrum_provisional,
    cepstrum_finish,
};
