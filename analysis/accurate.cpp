#include "analysis/accurate.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "core/cpu.h"
#include "core/math.h"

// Two views of the window, each ACCURATE_POINTS values (a transform of the
// system's size) under a Hann window: the short one, its middle 2048
// samples at half the rate (22050 Hz: 2 kHz is an 11-value period), and the
// long one, all of it at a quarter (11025 Hz), which holds three periods of
// 32 Hz where the short one holds under two of 40 Hz.
// Peaks are searched a little past the range (to 36.75 Hz and from the
// shortest lag up), so that a sound just outside shows its own peak and is
// not read at a multiple.
static constexpr int32_t ACCURATE_POINTS = PITCH_FRAME_SIZE;
static constexpr int32_t ACCURATE_SHORT = 2 * ACCURATE_POINTS;  // samples of the short view
static constexpr double ACCURATE_SHORT_RATE = PITCH_SAMPLE_RATE / 2.0;
static constexpr double ACCURATE_LONG_RATE = PITCH_SAMPLE_RATE / 4.0;
static constexpr double ACCURATE_LOW_SPLIT = 70.0;
static constexpr double ACCURATE_LOW_MATCH = 1.12;
static constexpr int32_t ACCURATE_LONGEST_MULTIPLE =
    8;  // of a period, that a low peak may be taken for  // how far apart, as a ratio, the views' peaks may lie
static constexpr double ACCURATE_LOWEST_PEAK_HZ = 36.75;
static constexpr int32_t ACCURATE_LAGS = 600;
static constexpr int32_t ACCURATE_FIRST_LAG = 2;  // shortest lag a peak may have
// The frame's level is its peak over the short view's middle, 768 samples
// (17 ms, a period of 57 Hz): the whole window would still hear a voice
// that ended or has not begun at the frame's centre.
static constexpr int32_t ACCURATE_LEVEL_FROM = 320;
// Only peaks this high are candidates: lower ones cannot beat the
// unvoiced state.
static constexpr double ACCURATE_LEAST_PEAK = 0.5 * ACCURATE_VOICING_THRESHOLD;
static constexpr double ACCURATE_LN2 = 0.6931471805599453;
static constexpr double ACCURATE_MULTIPLE_PENALTY = 0.03;    // strength a multiple of another peak's period gives up
static constexpr double ACCURATE_MULTIPLE_TOLERANCE = 0.03;  // how near the multiple it must lie
static constexpr double ACCURATE_CONFIDENCE_OFFSET = 1.0;    // the confidence's logistic curve
static constexpr double ACCURATE_CONFIDENCE_SLOPE = 7.2;
static constexpr double ACCURATE_CONFIDENCE_CLAMP = 40.0;  // beyond this the curve is 0 or 1 in single precision
static constexpr double ACCURATE_E = 2.718281828459045;
static constexpr int32_t ACCURATE_STATES = ACCURATE_CANDIDATES + 1;
static constexpr float ACCURATE_SAMPLE_SCALE = 0.000030517578125f;  // 2^-15, as the frames are read

static_assert(ACCURATE_WINDOW == 4 * ACCURATE_POINTS, "the long view takes every fourth sample");
static_assert(ACCURATE_LONG_RATE / ACCURATE_LOWEST_PEAK_HZ < ACCURATE_LAGS - 1, "the lowest peak is searched");
static_assert(ACCURATE_SETTLE + 1 < 256 && ACCURATE_STATES < 256, "back pointers are bytes");

// ---------------------------------------------------------------------------
// The frame: window, periodicity, candidates

// The Hann window over a view's values and its autocorrelation, as a share
// of its energy: computed once, term by term.
struct AccurateWindowTables {
    double window[ACCURATE_POINTS];
    double self[ACCURATE_LAGS];
    double inverse_self[ACCURATE_LAGS];  // 1 / self
};

static const AccurateWindowTables& accurate_tables() {
    static const AccurateWindowTables tables = [] {
        AccurateWindowTables t;
        for (int32_t k = 0; k < ACCURATE_POINTS; k++) {
            double c = math_sin(MATH_HALF_PI - MATH_TWO_PI * (k + 0.5) / ACCURATE_POINTS);
            t.window[k] = 0.5 - 0.5 * c;
        }
        for (int32_t tau = 0; tau < ACCURATE_LAGS; tau++) {
            double sum = 0.0;
            for (int32_t j = 0; j + tau < ACCURATE_POINTS; j++) sum += t.window[j] * t.window[j + tau];
            t.self[tau] = sum;
        }
        for (int32_t tau = ACCURATE_LAGS - 1; tau >= 0; tau--) t.self[tau] /= t.self[0];
        for (int32_t tau = 0; tau < ACCURATE_LAGS; tau++) t.inverse_self[tau] = 1.0 / t.self[tau];
        return t;
    }();
    return tables;
}

// Neighbours' low-passed values (k, k + 1, ...), lane by lane as the
// scalar sums round: (previous + 2 here + next) / 4.
template <class V>
static CPU_INLINE V accurate_smooth(const V& previous, const V& here, const V& next) {
    return (previous + here * 2.0 + next) * 0.25;
}

// The doubles in a vector of either width (CpuF64x2, or CpuF64x4 in
// CPU_WIDE_TARGET code).
template <class V>
constexpr int32_t ACCURATE_LANES = static_cast<int32_t>(sizeof(V) / sizeof(double));

// A vector's lanes in the opposite order.
template <class V>
static CPU_INLINE V accurate_reversed(const V& v) {
    if constexpr (ACCURATE_LANES<V> == 2)
        return __builtin_shufflevector(v, v, 1, 0);
    else
        return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

typedef float AccurateF32x4 __attribute__((vector_size(16)));
typedef float AccurateF32x8 __attribute__((vector_size(32)));

// Low-passes `n` values by (1, 2, 1) / 4 and keeps every other one (the
// first takes its own value for the one before it), the kept values
// [from, to) only: each depends on its three inputs alone, so a view may
// be halved in pieces as they are wanted. A vector V at a time from floats
// (its lanes are the scalar sums; the conversions are exact), two from
// doubles, the edges apart.
template <class V, typename T>
static CPU_INLINE void accurate_halve(const T* in, int32_t from, int32_t to, double* out) {
    if (from == 0 && to > 0) out[0] = (3.0 * in[0] + in[1]) * 0.25;
    int32_t k = from > 1 ? from : 1;
    if constexpr (sizeof(T) == sizeof(float)) {
        constexpr int32_t lanes = ACCURATE_LANES<V>;
        for (; k + lanes <= to; k += lanes) {
            // Values 2k - 1 ... 2k + 2 lanes - 1, no further: the last
            // vector's next value is the input's last.
            V previous, here, next;
            if constexpr (lanes == 2) {
                AccurateF32x4 f, g;
                __builtin_memcpy(&f, in + 2 * k - 1, sizeof f);  // 2k - 1 ... 2k + 2
                __builtin_memcpy(&g, in + 2 * k, sizeof g);      // 2k ... 2k + 3
                previous = __builtin_convertvector(__builtin_shufflevector(f, f, 0, 2), V);
                here = __builtin_convertvector(__builtin_shufflevector(f, f, 1, 3), V);
                next = __builtin_convertvector(__builtin_shufflevector(g, g, 1, 3), V);
            } else {
                AccurateF32x8 f, g;
                __builtin_memcpy(&f, in + 2 * k - 1, sizeof f);  // 2k - 1 ... 2k + 6
                __builtin_memcpy(&g, in + 2 * k, sizeof g);      // 2k ... 2k + 7
                previous = __builtin_convertvector(__builtin_shufflevector(f, f, 0, 2, 4, 6), V);
                here = __builtin_convertvector(__builtin_shufflevector(f, f, 1, 3, 5, 7), V);
                next = __builtin_convertvector(__builtin_shufflevector(g, g, 1, 3, 5, 7), V);
            }
            cpu_store(out + k, accurate_smooth(previous, here, next));
        }
    }
    for (; k + 2 <= to; k += 2) {
        CpuF64x2 previous, here, next;
        if constexpr (sizeof(T) == sizeof(float)) {
            // At most one pair is left after the wider vectors.
            AccurateF32x4 f, g;
            __builtin_memcpy(&f, in + 2 * k - 1, sizeof f);
            __builtin_memcpy(&g, in + 2 * k, sizeof g);
            previous = __builtin_convertvector(__builtin_shufflevector(f, f, 0, 2), CpuF64x2);
            here = __builtin_convertvector(__builtin_shufflevector(f, f, 1, 3), CpuF64x2);
            next = __builtin_convertvector(__builtin_shufflevector(g, g, 1, 3), CpuF64x2);
        } else {
            CpuF64x2 f0 = cpu_load<CpuF64x2>(in + 2 * k - 1), f1 = cpu_load<CpuF64x2>(in + 2 * k + 1);
            CpuF64x2 f2 = cpu_load<CpuF64x2>(in + 2 * k + 2);
            previous = __builtin_shufflevector(f0, f1, 0, 2);
            here = __builtin_shufflevector(f0, f1, 1, 3);
            next = __builtin_shufflevector(f1, f2, 0, 3);
        }
        cpu_store(out + k, accurate_smooth(previous, here, next));
    }
    for (; k < to; k++) out[k] = (static_cast<double>(in[2 * k - 1]) + 2.0 * in[2 * k] + in[2 * k + 1]) * 0.25;
}

// Low-passes a view once more by (1, 2, 1) / 4 (after each halving, the
// fundamental and the low harmonics that carry the period pass, 2 kHz in the
// short view losing a tenth; most of the power of broadband noise does not,
// and little folds back), then removes the mean: a constant has no period.
// The sum is taken in order, as the values come, beside the filter.
template <class V>
static CPU_INLINE void accurate_finish_view(const double* half, double x[ACCURATE_POINTS]) {
    constexpr int32_t N = ACCURATE_POINTS, lanes = ACCURATE_LANES<V>;
    x[0] = (3.0 * half[0] + half[1]) * 0.25;
    double sum = x[0];
    int32_t k = 1;
    for (; k + lanes < N; k += lanes) {
        V v = accurate_smooth(cpu_load<V>(half + k - 1), cpu_load<V>(half + k), cpu_load<V>(half + k + 1));
        cpu_store(x + k, v);
        for (int32_t lane = 0; lane < lanes; lane++) sum += x[k + lane];
    }
    for (; k + 1 < N; k++) {
        x[k] = (half[k - 1] + 2.0 * half[k] + half[k + 1]) * 0.25;
        sum += x[k];
    }
    x[N - 1] = (half[N - 2] + 3.0 * half[N - 1]) * 0.25;
    sum += x[N - 1];
    double mean = sum / N;
    for (k = 0; k + lanes <= N; k += lanes) cpu_store(x + k, cpu_load<V>(x + k) - mean);
}

struct AccuratePeak {
    double hz;        // interpolated
    double strength;  // periodicity with the octave bonus
};

// Adds the peaks of a view's periodicity with frequencies in [lowest,
// highest) to `peaks` (`*n` held, at most ACCURATE_CANDIDATES: when full,
// the weakest goes, the later of equals). `a` is the view's windowed
// autocorrelation (a[0] its energy); r = a / a[0] divided by the window's
// own. Each peak is interpolated by a parabola through it and its
// neighbours; where the division by a short stretch of window lifts r over
// 1 it is taken as 1 / r: such a peak is unsure, not stronger.
static CPU_INLINE void accurate_peaks(const double a[ACCURATE_LAGS], double rate, double lowest, double highest,
                                      AccuratePeak peaks[ACCURATE_CANDIDATES], int32_t* n) {
    if (!(a[0] > 0.0)) return; /* no variation: no period */
    const AccurateWindowTables& tables = accurate_tables();
    double r[ACCURATE_LAGS];
    double scale = 1.0 / a[0];
    for (int32_t tau = 0; tau < ACCURATE_LAGS; tau++) r[tau] = a[tau] * scale * tables.inverse_self[tau];
    for (int32_t tau = ACCURATE_FIRST_LAG; tau + 1 < ACCURATE_LAGS; tau++) {
        double p = r[tau - 1], b = r[tau], c = r[tau + 1];
        if (!(b > p && b >= c && b > ACCURATE_LEAST_PEAK)) continue;
        double lag = tau, height = b;
        double curve = p - 2.0 * b + c;
        if (curve < 0.0) {
            double shift = 0.5 * (p - c) / curve;
            if (shift > 0.5) shift = 0.5;
            if (shift < -0.5) shift = -0.5;
            lag = tau + shift;
            height = b - 0.25 * (p - c) * shift;
        }
        double hz = rate / lag;
        if (hz < lowest || hz >= highest) continue;
        if (height > 1.0) height = 1.0 / height;
        double strength = height + ACCURATE_OCTAVE_BONUS * math_log(hz / ACCURATE_MIN_HZ) / ACCURATE_LN2;
        if (*n == ACCURATE_CANDIDATES) {
            int32_t weakest = 0;
            for (int32_t i = 1; i < *n; i++)
                if (peaks[i].strength <= peaks[weakest].strength) weakest = i;
            if (peaks[weakest].strength >= strength) continue;
            for (int32_t i = weakest; i + 1 < *n; i++) peaks[i] = peaks[i + 1];
            (*n)--;
        }
        peaks[(*n)++] = {hz, strength};
    }
}

// Whether a peak below ACCURATE_LOW_SPLIT may be a pitch of its own, not
// only a multiple (up to the eighth) of another's period: only then is the
// long view worth its cost. A peak at a third of another's frequency that
// is stronger than it is asked about too: a voice whose every third cycle
// stands out (a voiced fricative before a vowel, say) is as periodic at
// three periods as at one over the short view, and the long view, which
// reaches into the steadier sound around, takes the lower strength.
static bool accurate_wants_long_view(const AccuratePeak* peaks, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        if (peaks[i].hz >= ACCURATE_LOW_SPLIT) continue;
        bool multiple = false;
        for (int32_t j = 0; j < n && !multiple; j++)
            for (int32_t k = 2; k <= ACCURATE_LONGEST_MULTIPLE && !multiple; k++) {
                double ratio = peaks[j].hz / (k * peaks[i].hz);
                multiple = ratio > 1.0 - ACCURATE_MULTIPLE_TOLERANCE && ratio < 1.0 + ACCURATE_MULTIPLE_TOLERANCE;
                // A third that beats the period it divides would take the
                // frame from it: the long view is asked first.
                if (multiple && k == 3 && peaks[i].strength > peaks[j].strength) return true;
            }
        if (!multiple) return true;
    }
    return false;
}

// The long view's say on the short view's peaks: one below
// ACCURATE_LOW_SPLIT takes the frequency of the long view's nearest peak,
// when one lies within ACCURATE_LOW_MATCH of it, and the lower of their
// strengths. The long view adds no candidates and lends no strength: in
// noise its multiples of a note's period stand out more than the short
// view's period itself.
static void accurate_refine_low(const double long_a[ACCURATE_LAGS], AccuratePeak* peaks, int32_t n) {
    AccuratePeak low[ACCURATE_CANDIDATES];
    int32_t lows = 0;
    accurate_peaks(long_a, ACCURATE_LONG_RATE, ACCURATE_LOWEST_PEAK_HZ, ACCURATE_LOW_SPLIT * ACCURATE_LOW_MATCH, low,
                   &lows);
    for (int32_t i = 0; i < n; i++) {
        if (peaks[i].hz >= ACCURATE_LOW_SPLIT) continue;
        int32_t nearest = -1;
        double distance = ACCURATE_LOW_MATCH;
        for (int32_t j = 0; j < lows; j++) {
            double ratio = low[j].hz > peaks[i].hz ? low[j].hz / peaks[i].hz : peaks[i].hz / low[j].hz;
            if (ratio < distance) distance = ratio, nearest = j;
        }
        if (nearest < 0) continue;
        peaks[i].hz = low[nearest].hz;
        if (low[nearest].strength < peaks[i].strength) peaks[i].strength = low[nearest].strength;
    }
}

// The frame from its peaks. A peak at twice or three times another's
// period is that one's multiple, and as periodic in a periodic sound; in
// noise either may come out a little higher, so the multiple gives way by
// a margin.
static void accurate_frame_of(const AccuratePeak* peaks, int32_t n, double level, AccurateFrame* out) {
    *out = AccurateFrame{};
    out->level = static_cast<float>(level);
    double penalty[ACCURATE_CANDIDATES] = {};
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++)
            for (double k : {2.0, 3.0}) {
                double ratio = peaks[j].hz / (k * peaks[i].hz);
                if (ratio > 1.0 - ACCURATE_MULTIPLE_TOLERANCE && ratio < 1.0 + ACCURATE_MULTIPLE_TOLERANCE)
                    penalty[i] = ACCURATE_MULTIPLE_PENALTY;
            }
    out->count = n;
    for (int32_t i = 0; i < n; i++) {
        out->hz[i] = static_cast<float>(peaks[i].hz);
        out->strength[i] = static_cast<float>(peaks[i].strength - penalty[i]);
    }
}

// The product of bin k of the packed transform (`pr`, `pi`) with the bin
// N - k it pairs with (`qr`, `qi`), for one bin or a vector of them: the
// product at k (`kr`, `ki`) and at N - k (`mr`, `mi`). Bins k and N - k read
// the same pair the other way round, where the halves' spectra are each
// other's conjugates exactly (a negation and a commuted sum round alike),
// so one pass over the first half gives both, the bits a pass over all
// would give. Lane by lane, so a vector is its lanes' bins.
template <class V>
static CPU_INLINE void accurate_bin_product(V pr, V pi, V qr, V qi, V* kr, V* ki, V* mr, V* mi) {
    V lr = (pr + qr) * 0.5, li = (pi - qi) * 0.5;  // the first half's spectrum
    V hr = (pi + qi) * 0.5, hi = (qr - pr) * 0.5;  // the second's
    V both = lr * lr + li * li + hr * hr + hi * hi;
    V cr = lr * hr + li * hi, ci = lr * hi - li * hr;
    *kr = both - ci;
    *ki = cr;
    *mr = both + ci;
    *mi = cr;
}

// A view's windowed autocorrelation at every lag without wrapping, in one
// transform each way of the view's length: its halves, each padded to the
// full length, go in as the real and the imaginary part; their own
// correlations (summed) come back as the real part and the correlation of
// the first with the second as the imaginary. The bins a vector V at a
// time.
template <class V>
static CPU_INLINE void accurate_autocorrelation(const double x[ACCURATE_POINTS], double a[ACCURATE_LAGS]) {
    const AccurateWindowTables& tables = accurate_tables();
    constexpr int32_t N = ACCURATE_POINTS, HALF = N / 2;
    alignas(16) double zr[N], zi[N], fr[N], fi[N];
    for (int32_t k = 0; k < HALF; k++) {
        zr[k] = x[k] * tables.window[k];
        zi[k] = x[k + HALF] * tables.window[k + HALF];
    }
    for (int32_t k = HALF; k < N; k++) zr[k] = zi[k] = 0.0;
    fft_forward_split(zr, zi, fr, fi, N);
    // Bins 0 and HALF pair with themselves; the others two by two, each
    // pair's mirrors read as one vector the other way round.
    double unused_r, unused_i;
    accurate_bin_product(fr[0], fi[0], fr[0], fi[0], &zr[0], &zi[0], &unused_r, &unused_i);
    accurate_bin_product(fr[HALF], fi[HALF], fr[HALF], fi[HALF], &zr[HALF], &zi[HALF], &unused_r, &unused_i);
    constexpr int32_t lanes = ACCURATE_LANES<V>;
    int32_t k = 1;
    for (; k + lanes <= HALF; k += lanes) {
        V kr, ki, mr, mi;
        int32_t m = N - k - (lanes - 1);  // the mirrors' first
        accurate_bin_product(cpu_load<V>(fr + k), cpu_load<V>(fi + k), accurate_reversed(cpu_load<V>(fr + m)),
                             accurate_reversed(cpu_load<V>(fi + m)), &kr, &ki, &mr, &mi);
        cpu_store(zr + k, kr);
        cpu_store(zi + k, ki);
        cpu_store(zr + m, accurate_reversed(mr));
        cpu_store(zi + m, accurate_reversed(mi));
    }
    for (; k < HALF; k++)
        accurate_bin_product(fr[k], fi[k], fr[N - k], fi[N - k], &zr[k], &zi[k], &zr[N - k], &zi[N - k]);
    fft_inverse_split(zr, zi, fr, fi, N);
    // A pair at lag tau lies in one half, or straddles them at a lag of
    // tau - HALF between the halves.
    for (int32_t tau = 0; tau < HALF; tau++) a[tau] = (fr[tau] + fi[tau + HALF]) / N;
    for (int32_t tau = HALF; tau < ACCURATE_LAGS; tau++) a[tau] = (0.0 + fi[tau - HALF]) / N;
}

static void accurate_autocorrelation_reference(const double x[ACCURATE_POINTS], double a[ACCURATE_LAGS]) {
    const AccurateWindowTables& tables = accurate_tables();
    double w[ACCURATE_POINTS];
    for (int32_t k = 0; k < ACCURATE_POINTS; k++) w[k] = x[k] * tables.window[k];
    for (int32_t tau = 0; tau < ACCURATE_LAGS; tau++) {
        double sum = 0.0;
        for (int32_t j = 0; j + tau < ACCURATE_POINTS; j++) sum += w[j] * w[j + tau];
        a[tau] = sum;
    }
}

// The frame's candidates: the short view's peaks, the long view's say on
// the low ones where it is wanted. The short view is the middle of the
// window's first halving; the frame's level is its peak distance from its
// mean over its middle, from ACCURATE_LEVEL_FROM on.
template <class V, void (*Autocorrelation)(const double*, double*)>
static CPU_INLINE void accurate_analyse_with(const float samples[ACCURATE_WINDOW], AccurateFrame* out) {
    // The short view reads only the middle of the halving; the rest is
    // halved when the long view is wanted.
    constexpr int32_t MIDDLE = (ACCURATE_SHORT - ACCURATE_POINTS) / 2;
    double half[ACCURATE_SHORT], view[ACCURATE_POINTS], a[ACCURATE_LAGS];
    accurate_halve<V>(samples, MIDDLE, MIDDLE + ACCURATE_POINTS, half);
    accurate_finish_view<V>(half + MIDDLE, view);
    double level = 0.0;
    for (int32_t k = ACCURATE_LEVEL_FROM; k < ACCURATE_POINTS - ACCURATE_LEVEL_FROM; k++) {
        double v = view[k] < 0.0 ? -view[k] : view[k];
        level = v > level ? v : level;
    }
    Autocorrelation(view, a);
    AccuratePeak peaks[ACCURATE_CANDIDATES];
    int32_t n = 0;
    accurate_peaks(a, ACCURATE_SHORT_RATE, ACCURATE_LOWEST_PEAK_HZ, 1e300, peaks, &n);
    if (accurate_wants_long_view(peaks, n)) {
        double quarter[ACCURATE_POINTS];
        accurate_halve<V>(samples, 0, MIDDLE, half);
        accurate_halve<V>(samples, MIDDLE + ACCURATE_POINTS, ACCURATE_SHORT, half);
        accurate_halve<V>(half, 0, ACCURATE_POINTS, quarter);
        accurate_finish_view<V>(quarter, view);
        Autocorrelation(view, a);
        accurate_refine_low(a, peaks, n);
    }
    accurate_frame_of(peaks, n, level, out);
}

// A window that does not vary (digital silence: gaps, padding, the holes of
// sparse files; or DC) is common. Its mean removed it is all zeros, whose
// analysis is the empty frame, level 0: it is given at once.
static bool accurate_constant(const float samples[ACCURATE_WINDOW]) {
    // Alike in their bits: a window that is constant but for the sign of a
    // zero is analysed in full, to the same empty frame.
    return std::memcmp(samples, samples + 1, sizeof(float) * (ACCURATE_WINDOW - 1)) == 0;
}

// The frame's analysis compiled twice: for the baseline and, where the
// processor has it, for AVX, with the filters' and the product's vectors
// and the loops the compiler vectorises by itself four lanes at a time. Lane by lane they are the same
// IEEE operations in the same order (sums are never split into lanes
// without -ffast-math, and nothing contracts), so both give the same bits.
static void accurate_analyse_narrow(const float samples[ACCURATE_WINDOW], AccurateFrame* out) {
    accurate_analyse_with<CpuF64x2, accurate_autocorrelation<CpuF64x2>>(samples, out);
}

#if CPU_WIDE
CPU_WIDE_TARGET static void accurate_analyse_wide(const float samples[ACCURATE_WINDOW], AccurateFrame* out) {
    accurate_analyse_with<CpuF64x4, accurate_autocorrelation<CpuF64x4>>(samples, out);
}
#endif

void accurate_analyse(const float samples[ACCURATE_WINDOW], AccurateFrame* out) {
    if (accurate_constant(samples)) {
        *out = AccurateFrame{};
        return;
    }
#if CPU_WIDE
    if (pitch_wide_in_use()) {
        accurate_analyse_wide(samples, out);
        return;
    }
#endif
    accurate_analyse_narrow(samples, out);
}

void accurate_analyse_reference(const float samples[ACCURATE_WINDOW], AccurateFrame* out) {
    accurate_analyse_with<CpuF64x2, accurate_autocorrelation_reference>(samples, out);
}

// The part of the frame's window at `read_pos` that the data holds: the
// window's first sample's index, and the share [*from, *to) of the window
// inside the data.
static int64_t accurate_window_span(const SoundData* sound, int32_t read_pos, int64_t* from, int64_t* to) {
    int32_t step = sound->stereo ? 2 : 1;
    int64_t samples = sound->data != nullptr && sound->size > 0 ? sound->size / 2 / step : 0;
    int64_t first = static_cast<int64_t>(read_pos) / 2 / step - ACCURATE_CONTEXT;
    *from = first < 0 ? -first : 0;
    *to = samples - first < ACCURATE_WINDOW ? samples - first : ACCURATE_WINDOW;
    if (*to < *from) *to = *from;
    return first;
}

void accurate_read_window(const SoundData* sound, int32_t read_pos, float out[ACCURATE_WINDOW]) {
    int64_t from, to;
    int64_t first = accurate_window_span(sound, read_pos, &from, &to);
    for (int64_t k = 0; k < from; k++) out[k] = 0.0f;
    for (int64_t k = to; k < ACCURATE_WINDOW; k++) out[k] = 0.0f;
    if (to == from) return;
    // Each step is a constant in its own loop, which lets them vectorise.
    const int16_t* data = sound->data + (first + from) * (sound->stereo ? 2 : 1);
    float* into = out + from;
    if (sound->stereo)
        for (int64_t k = 0; k < to - from; k++) into[k] = static_cast<float>(data[2 * k]) * ACCURATE_SAMPLE_SCALE;
    else
        for (int64_t k = 0; k < to - from; k++) into[k] = static_cast<float>(data[k]) * ACCURATE_SAMPLE_SCALE;
}

// Whether the frame's window at `read_pos` does not vary, judged on the
// samples themselves (cheaper than reading the window: the holes of a
// sparse file are many frames).
static bool accurate_window_constant(const SoundData* sound, int32_t read_pos) {
    int64_t from, to;
    int64_t first = accurate_window_span(sound, read_pos, &from, &to);
    if (to == from) return true;
    const int16_t* data = sound->data + (first + from) * (sound->stereo ? 2 : 1);
    int64_t n = to - from;
    // Zeros pad a window that reaches past the data: then only zeros are constant.
    if ((from > 0 || to < ACCURATE_WINDOW) && data[0] != 0) return false;
    if (!sound->stereo) return std::memcmp(data, data + 1, static_cast<size_t>(n - 1) * sizeof(int16_t)) == 0;
    for (int64_t k = 1; k < n; k++)
        if (data[2 * k] != data[0]) return false;
    return true;
}

int32_t accurate_frame(const SoundData* sound, int32_t read_pos, AccurateFrame* out) {
    float frame[PITCH_FRAME_SIZE];
    int32_t consumed = pitch_read_frame(sound, read_pos, frame);
    if (consumed == 0 || out == nullptr) return consumed;
    if (accurate_window_constant(sound, read_pos)) {
        *out = AccurateFrame{};
        return consumed;
    }
    float window[ACCURATE_WINDOW];
    accurate_read_window(sound, read_pos, window);
    accurate_analyse(window, out);
    return consumed;
}

// The range's edges with a quarter tone to spare, so that a note on an edge
// that reads a little beyond it still counts.
static constexpr double ACCURATE_EDGE_SPARE = 1.0293022366434921;  // 2^(1/24)

static bool accurate_in_range(double hz) {
    return hz >= ACCURATE_MIN_HZ / ACCURATE_EDGE_SPARE && hz <= ACCURATE_MAX_HZ * ACCURATE_EDGE_SPARE;
}

float accurate_provisional(const AccurateFrame* frame) {
    int32_t best = -1;
    for (int32_t i = 0; i < frame->count; i++)
        if (best < 0 || frame->strength[i] > frame->strength[best]) best = i;
    if (best < 0 || frame->strength[best] <= ACCURATE_VOICING_THRESHOLD || !accurate_in_range(frame->hz[best]))
        return 0.0f;
    return frame->hz[best];
}

// ---------------------------------------------------------------------------
// Decoding

// The loudest level behind the next frame: the one behind this frame or
// this frame's, fallen by a frame.
static double accurate_fallen(double past, float level) {
    double highest = level > past ? static_cast<double>(level) : past;
    return highest * ACCURATE_LOUDEST_FALL;
}

// The unvoiced state's strength for a frame of `level` when the loudest
// level around is `loudest`.
static double accurate_unvoiced_strength(double level, double loudest) {
    double share = loudest > 0.0 ? level / loudest : 0.0;
    double rise = ACCURATE_SILENCE_WEIGHT - share * (1.0 + ACCURATE_VOICING_THRESHOLD) / ACCURATE_SILENCE_SHARE;
    return ACCURATE_VOICING_THRESHOLD + (rise > 0.0 ? rise : 0.0);
}

// How likely a frame's reading is right, from the margin of the state the
// path takes (or, unvoiced, of the best voiced one) over the unvoiced
// state's strength: a logistic curve fitted to the frames of the
// evaluation set's development part (tools/bench_accuracy.sh), then moved
// to the cautious side, where about 98.5 % of voice frames and 99.9 % of
// instrument frames at 0.9 or more lie within 50 cents of the reference.
static float accurate_confidence(double strength, double unvoiced) {
    double z = ACCURATE_CONFIDENCE_OFFSET + ACCURATE_CONFIDENCE_SLOPE * (strength - unvoiced);
    if (z > ACCURATE_CONFIDENCE_CLAMP) z = ACCURATE_CONFIDENCE_CLAMP;
    if (z < -ACCURATE_CONFIDENCE_CLAMP) z = -ACCURATE_CONFIDENCE_CLAMP;
    return static_cast<float>(1.0 / (1.0 + math_pow(ACCURATE_E, -z)));
}

// One frame's states for the path search: 0 unvoiced, then its candidates.
struct AccurateStates {
    int32_t count;
    double strength[ACCURATE_STATES];
    double log_hz[ACCURATE_STATES];
    float hz[ACCURATE_STATES];          // what the state reports (0 unvoiced)
    float confidence[ACCURATE_STATES];  // and how sure it is
};

// The strength of a frame's best candidate in range (0 when none).
static double accurate_best_in_range(const AccurateFrame* frame) {
    double best = 0.0;
    for (int32_t i = 0; i < frame->count; i++)
        if (accurate_in_range(frame->hz[i]) && frame->strength[i] > best) best = frame->strength[i];
    return best;
}

// Whether a frame is as clearly periodic as a ringing note: then it is
// judged against the loudest level with the earlier frames' fallen
// (ACCURATE_LOUDEST_FALL), which is looked for only then.
static bool accurate_ringing(const AccurateFrame* frame) { return accurate_best_in_range(frame) >= ACCURATE_RINGING; }

// `against` is the level the frame is judged against: the loudest so far
// (with the look-ahead), or for a ringing frame the loudest fallen.
static void accurate_states(const AccurateFrame* frame, double against, AccurateStates* out) {
    double best = accurate_best_in_range(frame);
    double unvoiced = accurate_unvoiced_strength(frame->level, against);
    out->count = frame->count + 1;
    out->strength[0] = unvoiced;
    out->log_hz[0] = 0.0;
    out->hz[0] = 0.0f;
    // Unvoiced, the frame's confidence is its voicing's, and under a half.
    out->confidence[0] = 0.5f * accurate_confidence(best, unvoiced);
    for (int32_t i = 0; i < frame->count; i++) {
        double hz = frame->hz[i];
        out->strength[i + 1] = frame->strength[i];
        out->log_hz[i + 1] = math_log(hz);
        bool inside = accurate_in_range(hz);
        out->hz[i + 1] = inside ? frame->hz[i] : 0.0f;
        out->confidence[i + 1] = inside ? accurate_confidence(frame->strength[i], unvoiced) : 0.0f;
    }
}

// One step of the path search: from the scores of the previous frame's
// states (`previous`, `score`) to this frame's, with each state's best
// predecessor in `back`. `score` is updated in place.
static void accurate_step(const AccurateStates* previous, const AccurateStates* now, double score[ACCURATE_STATES],
                          uint8_t back[ACCURATE_STATES]) {
    double next[ACCURATE_STATES];
    for (int32_t s = 0; s < now->count; s++) {
        double best = 0.0;
        int32_t from = 0;
        for (int32_t r = 0; r < previous->count; r++) {
            double t;
            if (r == 0 && s == 0) {
                t = 0.0;
            } else if (r == 0 || s == 0) {
                t = -ACCURATE_SWITCH;
            } else {
                double jump = now->log_hz[s] - previous->log_hz[r];
                if (jump < 0.0) jump = -jump;
                t = -ACCURATE_JUMP_PER_OCTAVE / ACCURATE_LN2 * jump;
            }
            double v = score[r] + t;
            if (r == 0 || v > best) {
                best = v;
                from = r;
            }
        }
        next[s] = best + now->strength[s];
        back[s] = static_cast<uint8_t>(from);
    }
    for (int32_t s = 0; s < now->count; s++) score[s] = next[s];
}

static int32_t accurate_best_state(const double* score, int32_t count) {
    int32_t best = 0;
    for (int32_t s = 1; s < count; s++)
        if (score[s] > score[best]) best = s;
    return best;
}

void accurate_decode(const AccurateFrame* frames, int32_t count, float* hz, float* confidence) {
    if (count <= 0) return;
    std::vector<AccurateStates> states(static_cast<size_t>(count));
    std::vector<uint8_t> back(static_cast<size_t>(count) * ACCURATE_STATES);
    // The loudest level as the streamed decoder sees it: ahead up to
    // ACCURATE_LEVEL_AHEAD frames, behind fallen.
    float loudest = 0.0f;
    for (int32_t f = 0; f < count && f < ACCURATE_LEVEL_AHEAD; f++)
        if (frames[f].level > loudest) loudest = frames[f].level;
    double past = 0.0;
    double score[ACCURATE_STATES];
    for (int32_t f = 0; f < count; f++) {
        if (f + ACCURATE_LEVEL_AHEAD < count && frames[f + ACCURATE_LEVEL_AHEAD].level > loudest)
            loudest = frames[f + ACCURATE_LEVEL_AHEAD].level;
        double against = loudest;
        if (accurate_ringing(&frames[f])) {
            against = past;
            for (int32_t g = f; g < count && g <= f + ACCURATE_LEVEL_AHEAD; g++)
                if (frames[g].level > against) against = frames[g].level;
        }
        accurate_states(&frames[f], against, &states[f]);
        past = accurate_fallen(past, frames[f].level);
        if (f == 0) {
            for (int32_t s = 0; s < states[0].count; s++) score[s] = states[0].strength[s];
        } else {
            accurate_step(&states[f - 1], &states[f], score, &back[static_cast<size_t>(f) * ACCURATE_STATES]);
        }
    }
    int32_t state = accurate_best_state(score, states[count - 1].count);
    for (int32_t f = count - 1; f >= 0; f--) {
        if (hz != nullptr) hz[f] = states[f].hz[state];
        if (confidence != nullptr) confidence[f] = states[f].confidence[state];
        if (f > 0) state = back[static_cast<size_t>(f) * ACCURATE_STATES + state];
    }
}

// The streamed decoder's ring of the last decoded frames.
static constexpr int32_t ACCURATE_RING = ACCURATE_SETTLE + 1;

// Enters the oldest waiting frame into the path search.
static void accurate_decoder_enter(AccurateDecoder* d) {
    const AccurateFrame* frame = &d->waiting[d->decoded % (ACCURATE_LEVEL_AHEAD + 1)];
    double against = d->loudest;
    if (accurate_ringing(frame)) {
        // The waiting frames, from the oldest on, in the ring's two runs.
        constexpr int32_t RING = ACCURATE_LEVEL_AHEAD + 1;
        int32_t first = static_cast<int32_t>(d->decoded % RING);
        int32_t held = static_cast<int32_t>(d->pushed - d->decoded);
        against = d->past;
        for (int32_t k = 0; k < held; k++) {
            int32_t at = first + k < RING ? first + k : first + k - RING;
            if (d->waiting[at].level > against) against = d->waiting[at].level;
        }
    }
    AccurateStates now;
    accurate_states(frame, against, &now);
    d->past = accurate_fallen(d->past, frame->level);
    int32_t slot = static_cast<int32_t>(d->decoded % ACCURATE_RING);
    if (d->decoded == 0) {
        for (int32_t s = 0; s < now.count; s++) {
            d->score[s] = now.strength[s];
            d->back[slot][s] = 0;
        }
    } else {
        // The previous frame's states as the step needs them.
        AccurateStates previous;
        int32_t last = static_cast<int32_t>((d->decoded - 1) % ACCURATE_RING);
        previous.count = d->states;
        for (int32_t s = 0; s < d->states; s++) previous.log_hz[s] = d->log_hz[last][s];
        accurate_step(&previous, &now, d->score, d->back[slot]);
    }
    for (int32_t s = 0; s < now.count; s++) {
        d->hz[slot][s] = now.hz[s];
        d->log_hz[slot][s] = now.log_hz[s];
        d->confidence[slot][s] = now.confidence[s];
    }
    d->states = now.count;
    d->decoded++;
}

// Hands out frame `emitted`: the state the best path through the last
// decoded frame takes there.
static void accurate_decoder_emit(AccurateDecoder* d, float* hz, float* confidence) {
    int32_t state = accurate_best_state(d->score, d->states);
    for (int64_t f = d->decoded - 1; f > d->emitted; f--) state = d->back[f % ACCURATE_RING][state];
    int32_t slot = static_cast<int32_t>(d->emitted % ACCURATE_RING);
    *hz = d->hz[slot][state];
    *confidence = d->confidence[slot][state];
    d->emitted++;
}

int32_t accurate_decoder_push(AccurateDecoder* decoder, const AccurateFrame* frame, float* hz, float* confidence) {
    AccurateDecoder* d = decoder;
    d->waiting[d->pushed % (ACCURATE_LEVEL_AHEAD + 1)] = *frame;
    if (frame->level > d->loudest) d->loudest = frame->level;
    d->pushed++;
    if (d->pushed - d->decoded <= ACCURATE_LEVEL_AHEAD) return 0;
    accurate_decoder_enter(d);
    if (d->decoded - d->emitted < ACCURATE_RING) return 0;
    accurate_decoder_emit(d, hz, confidence);
    return 1;
}

int32_t accurate_decoder_finish(AccurateDecoder* decoder, float* hz, float* confidence) {
    AccurateDecoder* d = decoder;
    while (d->decoded < d->pushed) {
        if (d->decoded - d->emitted == ACCURATE_RING) {
            accurate_decoder_emit(d, hz, confidence);
            return 1;
        }
        accurate_decoder_enter(d);
    }
    if (d->emitted == d->decoded) return 0;
    accurate_decoder_emit(d, hz, confidence);
    return 1;
}
