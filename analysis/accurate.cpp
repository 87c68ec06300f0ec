#include "analysis/accurate.h"

#include <thread>

#include "analysis/run.h"
#include "core/math.h"

// The prior over dip thresholds, as its survival: the share of thresholds
// above a dip of depth v is 1 / (1 + (v / ACCURATE_DIP_HALF)^4). Half the
// thresholds lie above 0.35; a clean voice dips below 0.1, white noise
// seldom below 0.6 even at the longest lags, where the window is shortest,
// and a tone at equal power to its noise near 0.5, which keeps a fair share.
static constexpr double ACCURATE_DIP_HALF = 0.35;
static constexpr double ACCURATE_SEMITONES_PER_LOG = 17.312340490667562;  // 12 / ln 2
static constexpr double ACCURATE_LEAST_PROBABILITY = 1e-12;
static constexpr int32_t ACCURATE_LAGS = ACCURATE_MAX_LAG + 2;  // difference values 0 ... max + 1
static constexpr int32_t ACCURATE_MAX_THREADS = 64;

static double accurate_survival(double v) {
    if (v <= 0.0) return 1.0;
    double r = v / ACCURATE_DIP_HALF;
    r = r * r;
    return 1.0 / (1.0 + r * r);
}

static bool accurate_silent(const float samples[PITCH_FRAME_SIZE]) {
    double sum = 0.0;
    for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) sum += static_cast<double>(samples[k]) * samples[k];
    return sum < ACCURATE_SILENCE_RMS * ACCURATE_SILENCE_RMS * PITCH_FRAME_SIZE;
}

struct AccurateDip {
    double lag;  // interpolated period in samples
    double probability;
};

// From the difference function to the frame's candidates: normalise by the
// running mean, walk the dips up from the shortest lag, keep each that is
// deeper than every one before it (only those can be the first below some
// threshold) and give it the share of thresholds between its depth and the
// previous record's.
static void accurate_candidates(const double d[ACCURATE_LAGS], AccurateFrame* out) {
    double cmnd[ACCURATE_LAGS];
    cmnd[0] = 1.0;
    double sum = 0.0;
    for (int32_t tau = 1; tau < ACCURATE_LAGS; tau++) {
        sum += d[tau];
        cmnd[tau] = sum > 0.0 ? d[tau] * tau / sum : 1.0;
    }
    AccurateDip dips[ACCURATE_MAX_LAG];
    int32_t n = 0;
    double lowest = 0.0, above = 0.0;  // deepest dip so far, and the share of thresholds above it
    for (int32_t tau = ACCURATE_MIN_LAG; tau <= ACCURATE_MAX_LAG; tau++) {
        double a = cmnd[tau - 1], b = cmnd[tau], c = cmnd[tau + 1];
        if (!(b < a && b <= c)) continue;
        if (n > 0 && b >= lowest) continue;
        double share = accurate_survival(b);
        double shift = 0.0;
        double curve = a - 2.0 * b + c;
        if (curve > 0.0) {
            shift = 0.5 * (a - c) / curve;
            if (shift > 0.5) shift = 0.5;
            if (shift < -0.5) shift = -0.5;
        }
        dips[n].lag = tau + shift;
        dips[n].probability = share - above;
        n++;
        lowest = b;
        above = share;
    }
    // The least probable go first (the later of equals), until the rest fit.
    while (n > ACCURATE_CANDIDATES) {
        int32_t worst = 0;
        for (int32_t i = 1; i < n; i++)
            if (dips[i].probability <= dips[worst].probability) worst = i;
        for (int32_t i = worst; i + 1 < n; i++) dips[i] = dips[i + 1];
        n--;
    }
    out->count = n;
    double voicing = 0.0;
    for (int32_t i = 0; i < n; i++) {
        out->hz[i] = static_cast<float>(PITCH_SAMPLE_RATE / dips[i].lag);
        out->probability[i] = static_cast<float>(dips[i].probability);
        voicing += dips[i].probability;
    }
    for (int32_t i = n; i < ACCURATE_CANDIDATES; i++) out->hz[i] = out->probability[i] = 0.0f;
    out->voicing = static_cast<float>(voicing);
}

// A moving average of ACCURATE_SMOOTHING samples: it keeps the low
// harmonics that carry the period and takes most of the power of broadband
// noise away. Only the ACCURATE_SMOOTHED full averages are kept (the rest
// is zero): shorter ones at the frame's end would differ from the same
// sound a period earlier and spoil the dip at the longest lags.
static constexpr int32_t ACCURATE_SMOOTHING = 8;

static constexpr int32_t ACCURATE_SMOOTHED = PITCH_FRAME_SIZE - ACCURATE_SMOOTHING + 1;

static void accurate_smooth(const float in[PITCH_FRAME_SIZE], double out[PITCH_FRAME_SIZE]) {
    double sum = 0.0;
    for (int32_t k = 0; k < ACCURATE_SMOOTHING; k++) sum += static_cast<double>(in[k]);
    for (int32_t k = 0; k < ACCURATE_SMOOTHED; k++) {
        out[k] = sum / ACCURATE_SMOOTHING;
        sum -= static_cast<double>(in[k]);
        if (k + ACCURATE_SMOOTHING < PITCH_FRAME_SIZE) sum += static_cast<double>(in[k + ACCURATE_SMOOTHING]);
    }
    for (int32_t k = ACCURATE_SMOOTHED; k < PITCH_FRAME_SIZE; k++) out[k] = 0.0;
}

static void accurate_empty(AccurateFrame* out) { *out = AccurateFrame{}; }

// From the frame's autocorrelation `a` to the difference function, each lag
// over the longest window it allows (ACCURATE_SMOOTHED - lag samples), as a
// share of the energy of the two stretches it compares: 0 where they are
// equal, about 1 where they are unrelated, whatever the window's length or
// the frame's loudness. Short lags see nearly the whole frame, several
// periods of a low voice, where a window fitted to the longest lag would
// see less than one and follow its formants instead.
static void accurate_difference(const double x[PITCH_FRAME_SIZE], const double a[ACCURATE_LAGS],
                                double d[ACCURATE_LAGS]) {
    double prefix[PITCH_FRAME_SIZE + 1];
    prefix[0] = 0.0;
    for (int32_t k = 0; k < ACCURATE_SMOOTHED; k++) prefix[k + 1] = prefix[k] + x[k] * x[k];
    d[0] = 0.0;
    for (int32_t tau = 1; tau < ACCURATE_LAGS; tau++) {
        int32_t length = ACCURATE_SMOOTHED - tau;
        double energy = prefix[length] + (prefix[ACCURATE_SMOOTHED] - prefix[tau]);
        double v = energy - 2.0 * a[tau];
        if (v < 0.0) v = 0.0;
        d[tau] = energy > 0.0 ? v / energy : 1.0;
    }
}

void accurate_analyse(const float samples[PITCH_FRAME_SIZE], AccurateFrame* out) {
    if (accurate_silent(samples)) return accurate_empty(out);
    // The frame's autocorrelation at every lag without wrapping, in one
    // transform each way of the frame's length: its halves, each padded to
    // the full length, go in as the real and the imaginary part; their own
    // correlations (summed) come back as the real part and the correlation
    // of the first with the second as the imaginary.
    double x[PITCH_FRAME_SIZE];
    accurate_smooth(samples, x);
    constexpr int32_t HALF = PITCH_FRAME_SIZE / 2;
    Complex z[PITCH_FRAME_SIZE];
    for (int32_t k = 0; k < HALF; k++) {
        z[k].re = x[k];
        z[k].im = x[k + HALF];
        z[k + HALF].re = z[k + HALF].im = 0.0;
    }
    fft_forward(z, PITCH_FRAME_SIZE);
    Complex product[PITCH_FRAME_SIZE];
    for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) {
        Complex p = z[k], q = z[(PITCH_FRAME_SIZE - k) & (PITCH_FRAME_SIZE - 1)];
        double lr = (p.re + q.re) * 0.5, li = (p.im - q.im) * 0.5;  // the first half's spectrum
        double hr = (p.im + q.im) * 0.5, hi = (q.re - p.re) * 0.5;  // the second's
        double both = lr * lr + li * li + hr * hr + hi * hi;
        double cr = lr * hr + li * hi, ci = lr * hi - li * hr;
        product[k].re = both - ci;
        product[k].im = cr;
    }
    fft_inverse(product, PITCH_FRAME_SIZE);
    double a[ACCURATE_LAGS];
    // A pair at lag tau lies in one half, or straddles them at a lag of
    // tau - HALF between the halves.
    for (int32_t tau = 0; tau < ACCURATE_LAGS; tau++) {
        double cross = product[(tau - HALF) & (PITCH_FRAME_SIZE - 1)].im;
        double inner = tau < HALF ? product[tau].re : 0.0;
        a[tau] = (inner + cross) / PITCH_FRAME_SIZE;
    }
    double d[ACCURATE_LAGS];
    accurate_difference(x, a, d);
    accurate_candidates(d, out);
}

void accurate_analyse_reference(const float samples[PITCH_FRAME_SIZE], AccurateFrame* out) {
    if (accurate_silent(samples)) return accurate_empty(out);
    double x[PITCH_FRAME_SIZE];
    accurate_smooth(samples, x);
    double d[ACCURATE_LAGS];
    for (int32_t tau = 0; tau < ACCURATE_LAGS; tau++) {
        double sum = 0.0, energy = 0.0;
        for (int32_t j = 0; j + tau < ACCURATE_SMOOTHED; j++) {
            double e = x[j] - x[j + tau];
            sum += e * e;
            energy += x[j] * x[j] + x[j + tau] * x[j + tau];
        }
        d[tau] = energy > 0.0 ? sum / energy : 1.0;
    }
    d[0] = 0.0;
    accurate_candidates(d, out);
}

int32_t accurate_frame(const SoundData* sound, int32_t read_pos, AccurateFrame* out) {
    float samples[PITCH_FRAME_SIZE] = {};
    int32_t consumed = pitch_read_frame(sound, read_pos, samples);
    if (consumed == 0 || out == nullptr) return consumed;
    accurate_analyse(samples, out);
    return consumed;
}

float accurate_provisional(const AccurateFrame* frame) {
    int32_t best = -1;
    for (int32_t i = 0; i < frame->count; i++)
        if (best < 0 || frame->probability[i] > frame->probability[best]) best = i;
    if (best < 0 || frame->probability[best] <= ACCURATE_UNVOICED) return 0.0f;
    return frame->hz[best];
}

// Log-probabilities of a frame's states: 0 unvoiced, then its candidates.
static void accurate_emissions(const AccurateFrame* frame, double unvoiced_log, double out[ACCURATE_CANDIDATES + 1],
                               double pitch_log[ACCURATE_CANDIDATES + 1]) {
    out[0] = unvoiced_log;
    pitch_log[0] = 0.0;
    for (int32_t i = 0; i < frame->count; i++) {
        double p = frame->probability[i];
        out[i + 1] = math_log(p > ACCURATE_LEAST_PROBABILITY ? p : ACCURATE_LEAST_PROBABILITY);
        pitch_log[i + 1] = math_log(static_cast<double>(frame->hz[i]));
    }
}

void accurate_decode(const AccurateFrame* frames, int32_t count, float* hz, float* confidence) {
    if (count <= 0) return;
    constexpr int32_t STATES = ACCURATE_CANDIDATES + 1;
    std::vector<uint8_t> back(static_cast<size_t>(count) * STATES);
    double unvoiced_log = math_log(ACCURATE_UNVOICED);
    double score[STATES], next[STATES], emit[STATES], pitch[STATES], prev_pitch[STATES];
    accurate_emissions(&frames[0], unvoiced_log, score, prev_pitch);
    int32_t prev_states = frames[0].count + 1;
    for (int32_t f = 1; f < count; f++) {
        const AccurateFrame* frame = &frames[f];
        int32_t states = frame->count + 1;
        accurate_emissions(frame, unvoiced_log, emit, pitch);
        for (int32_t s = 0; s < states; s++) {
            double best = 0.0;
            int32_t from = 0;
            for (int32_t r = 0; r < prev_states; r++) {
                double t;
                if (r == 0 && s == 0) {
                    t = 0.0;
                } else if (r == 0 || s == 0) {
                    t = ACCURATE_SWITCH;
                } else {
                    double jump = pitch[s] - prev_pitch[r];
                    if (jump < 0.0) jump = -jump;
                    t = -ACCURATE_JUMP_PER_SEMITONE * ACCURATE_SEMITONES_PER_LOG * jump;
                }
                double v = score[r] + t;
                if (r == 0 || v > best) {
                    best = v;
                    from = r;
                }
            }
            next[s] = best + emit[s];
            back[static_cast<size_t>(f) * STATES + s] = static_cast<uint8_t>(from);
        }
        for (int32_t s = 0; s < states; s++) {
            score[s] = next[s];
            prev_pitch[s] = pitch[s];
        }
        prev_states = states;
    }
    int32_t state = 0;
    for (int32_t s = 1; s < prev_states; s++)
        if (score[s] > score[state]) state = s;
    for (int32_t f = count - 1; f >= 0; f--) {
        if (hz != nullptr) hz[f] = state == 0 ? 0.0f : frames[f].hz[state - 1];
        if (confidence != nullptr) confidence[f] = frames[f].voicing;
        if (f > 0) state = back[static_cast<size_t>(f) * STATES + state];
    }
}

AccurateTrack accurate_track(const SoundData* sound, int32_t threads) {
    AccurateTrack track;
    // The starts first, one cheap read per frame; then the frames, which
    // are independent, in contiguous shares.
    float scratch[PITCH_FRAME_SIZE];
    for (int32_t pos = 0;;) {
        int32_t consumed = pitch_read_frame(sound, pos, scratch);
        if (consumed == 0) break;
        track.starts.push_back(pos);
        pos = analysis_next_pos(sound, pos, consumed);
    }
    int32_t count = static_cast<int32_t>(track.starts.size());
    std::vector<AccurateFrame> frames(static_cast<size_t>(count));
    if (threads < 1) threads = 1;
    if (threads > ACCURATE_MAX_THREADS) threads = ACCURATE_MAX_THREADS;
    auto share = [&](int32_t t) {
        int64_t first = static_cast<int64_t>(count) * t / threads;
        int64_t last = static_cast<int64_t>(count) * (t + 1) / threads;
        for (int64_t i = first; i < last; i++) accurate_frame(sound, track.starts[i], &frames[i]);
    };
    std::vector<std::thread> workers;
    for (int32_t t = 1; t < threads; t++) workers.emplace_back(share, t);
    share(0);
    for (std::thread& w : workers) w.join();
    track.estimates.resize(static_cast<size_t>(count));
    track.confidence.resize(static_cast<size_t>(count));
    accurate_decode(frames.data(), count, track.estimates.data(), track.confidence.data());
    return track;
}
