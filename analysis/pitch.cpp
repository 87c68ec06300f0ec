#include "analysis/pitch.h"

#include "core/math.h"

#include <atomic>
#include <bit>

#include "core/cpu.h"

// Every figure below must come out the same bits on every compiler, so the
// twiddles are math_sin values rounded to single precision, and the fast
// transform does exactly the butterflies of the recursive one, with each
// element's arithmetic written the same way (no contraction, no reordering).

static constexpr float PITCH_SAMPLE_SCALE = 0.000030517578125f;  // 2^-15: -32768 becomes -1.0
static constexpr int32_t PITCH_LOG2_FRAME = 10;                  // PITCH_FRAME_SIZE = 2^10

// ---------------------------------------------------------------------------
// Reading a frame

int32_t pitch_read_frame(const SoundData* sound, int32_t offset, float out[PITCH_FRAME_SIZE]) {
    if (sound == nullptr || sound->data == nullptr || offset < 0) return 0;
    int32_t step = sound->stereo ? 2 : 1;   // 16-bit values per sample frame
    if (offset % (2 * step) != 0) return 0; /* not on a sample boundary */
    int32_t end = sound->size / 2;
    int32_t i = offset / 2;
    if (i >= end) return 0; /* past the data */
    int32_t count = (end - i + step - 1) / step;
    if (count > PITCH_FRAME_SIZE) count = PITCH_FRAME_SIZE;
    const int16_t* from = sound->data + i;
    // Only the left channel of two is analysed; the right is never read.
    // Each step is a constant in its own loop, which lets them vectorise.
    if (step == 2)
        for (int32_t k = 0; k < count; k++) out[k] = static_cast<float>(from[2 * k]) * PITCH_SAMPLE_SCALE;
    else
        for (int32_t k = 0; k < count; k++) out[k] = static_cast<float>(from[k]) * PITCH_SAMPLE_SCALE;
    return 2 * step * count;
}

// ---------------------------------------------------------------------------
// Reference transform: recursive, two sines per butterfly

static bool pitch_is_transform_size(int32_t n, int32_t limit) { return n >= 2 && n <= limit && (n & (n - 1)) == 0; }

// Rounds to single precision and widens back. The store through a volatile
// float keeps the rounding: GCC 12's SLP vectoriser was seen to fold a pair
// of such round trips into nothing, silently changing every twiddle.
static double pitch_round_to_single(double x) {
    volatile float rounded = static_cast<float>(x);
    return static_cast<double>(rounded);
}

// The twiddle of butterfly k in a combine of n elements: cosine and sine of
// k * (-+2 pi) / n, each rounded to single precision.
static void pitch_twiddle(int32_t k, int32_t n, double sign, double* c, double* s) {
    double a = static_cast<double>(k) * (sign * MATH_TWO_PI) / static_cast<double>(n);
    *c = pitch_round_to_single(math_sin(MATH_HALF_PI - a));
    *s = pitch_round_to_single(math_sin(a));
}

// Splits x into its even-indexed then odd-indexed elements, each in order:
// for m = 1, 2, 4, ..., in every block of 4m the second and third quarters
// trade places, until a pass whose blocks span the whole array.
static void fft_quarter_swap(Complex* x, int32_t n) {
    for (int32_t m = 1;; m *= 2) {
        for (int32_t block = 0; block < n; block += 4 * m) {
            for (int32_t j = 0; j < m; j++) {
                Complex t = x[block + m + j];
                x[block + m + j] = x[block + 2 * m + j];
                x[block + 2 * m + j] = t;
            }
        }
        if (4 * m >= n) break;
    }
}

static void fft_recursive(Complex* x, int32_t n, double sign) {
    if (n < 4) {
        Complex p = x[0], q = x[1];
        x[0] = {p.re + q.re, p.im + q.im};
        x[1] = {p.re - q.re, p.im - q.im};
        return;
    }
    fft_quarter_swap(x, n);
    int32_t h = n / 2;
    fft_recursive(x, h, sign);
    fft_recursive(x + h, h, sign);
    for (int32_t k = 0; k < h; k++) {
        double c, s;
        pitch_twiddle(k, n, sign, &c, &s);
        Complex p = x[k], q = x[k + h];
        // The products pass through memory so that no vectoriser can fuse
        // the complex product into multiply-adds: GCC 12 with FMA enabled
        // was seen to (vfmaddsub), despite -ffp-contract=off.
        volatile double c_re = c * q.re, s_im = s * q.im, s_re = s * q.re, c_im = c * q.im;
        double tr = c_re - s_im;
        double ti = s_re + c_im;
        x[k] = {p.re + tr, p.im + ti};
        x[k + h] = {p.re - tr, p.im - ti};
    }
}

void fft_forward_reference(Complex* x, int32_t n) {
    if (x != nullptr && pitch_is_transform_size(n, INT32_MAX / 4)) fft_recursive(x, n, -1.0);
}

void fft_inverse_reference(Complex* x, int32_t n) {
    if (x != nullptr && pitch_is_transform_size(n, INT32_MAX / 4)) fft_recursive(x, n, 1.0);
}

// ---------------------------------------------------------------------------
// Fast transform: the same butterflies, iteratively, from a twiddle table

// The twiddles laid out for a pair of lanes (re, im):
//   t = c * (q.re, q.im) + s * (q.im, q.re)
// with c = (cos, cos) and s = (-sin, +sin). Adding -(sin * q.im) is the same
// IEEE operation as subtracting sin * q.im, and a sum does not depend on the
// order of its two terms, so t matches the reference bit for bit. The pairs
// of neighbouring butterflies sit side by side, so that a 256-bit load
// takes two at once.
struct PitchTwiddles {
    double c[PITCH_FRAME_SIZE][2];
    double s[PITCH_FRAME_SIZE][2];
};

// Built once, on first use (thread-safe), from math_sin. The twiddles of a
// combine of n = 2h elements sit at [h, 2h): entry h + k is butterfly k.
struct PitchTables {
    PitchTwiddles forward;
    PitchTwiddles inverse;
    uint16_t reversed[PITCH_FRAME_SIZE];  // index with its 10 bits reversed
};

static void pitch_set_twiddle(PitchTwiddles* w, int32_t at, double c, double s) {
    w->c[at][0] = c;
    w->c[at][1] = c;
    w->s[at][0] = -s;
    w->s[at][1] = s;
}

static PitchTables pitch_build_tables() {
    PitchTables t = {};
    for (int32_t h = 2; h < PITCH_FRAME_SIZE; h *= 2) {
        for (int32_t k = 0; k < h; k++) {
            double c, s;
            pitch_twiddle(k, 2 * h, -1.0, &c, &s);
            pitch_set_twiddle(&t.forward, h + k, c, s);
            pitch_twiddle(k, 2 * h, 1.0, &c, &s);
            pitch_set_twiddle(&t.inverse, h + k, c, s);
        }
    }
    for (int32_t i = 0; i < PITCH_FRAME_SIZE; i++) {
        int32_t r = 0;
        for (int32_t b = 0; b < PITCH_LOG2_FRAME; b++) r |= ((i >> b) & 1) << (PITCH_LOG2_FRAME - 1 - b);
        t.reversed[i] = static_cast<uint16_t>(r);
    }
    return t;
}

static const PitchTables& pitch_tables() {
    static const PitchTables tables = pitch_build_tables();
    return tables;
}

// The passes below are written once over the vector type V: CpuF64x2 holds
// one element (re, im), CpuF64x4 two neighbours side by side. Each lane's
// arithmetic is the scalar arithmetic of the reference either way.
template <class V>
constexpr int32_t FFT_ELEMENTS = sizeof(V) / sizeof(Complex);

template <class V>
static CPU_INLINE V fft_load(const Complex* p) {
    return cpu_load<V>(&p->re);
}

template <class V>
static CPU_INLINE void fft_store(Complex* p, const V& v) {
    cpu_store(&p->re, v);
}

// p, q = p + q, p - q: the combine of two elements, with no twiddle.
template <class V>
static CPU_INLINE void fft_pair(V& p, V& q) {
    V sum = p + q;
    q = p - q;
    p = sum;
}

// p, q = p + t, p - t with t = w q, w the twiddles in c and s.
template <class V>
static CPU_INLINE void fft_butterfly_with(V& p, V& q, const V& c, const V& s) {
    V t = c * q + s * cpu_swap_pairs(q);
    q = p - t;
    p = p + t;
}

// With twiddle `at` of the table (and `at` + 1 in the second element).
template <class V>
static CPU_INLINE void fft_butterfly(V& p, V& q, const PitchTwiddles* w, int32_t at) {
    fft_butterfly_with(p, q, cpu_load<V>(w->c[at]), cpu_load<V>(w->s[at]));
}

// For the first stages, element j of a group of four in the bit-reversed
// order, `from` pointing at its index: the group's alone, or side by side
// with the same element of the next group, four places on. Likewise a twiddle
// pair, once or twice.
static CPU_INLINE void fft_gather(CpuF64x2* v, const Complex* x, const uint16_t* from, int32_t) {
    *v = fft_load<CpuF64x2>(&x[from[0]]);
}
static CPU_INLINE void fft_scatter(Complex* out, const CpuF64x2& v) { fft_store(out, v); }
static CPU_INLINE void fft_repeat(CpuF64x2* v, const double pair[2]) { *v = cpu_load<CpuF64x2>(pair); }
#if CPU_WIDE
static CPU_INLINE void fft_gather(CpuF64x4* v, const Complex* x, const uint16_t* from, int32_t stride) {
    *v = cpu_join(fft_load<CpuF64x2>(&x[from[0]]), fft_load<CpuF64x2>(&x[from[4 * stride]]));
}
static CPU_INLINE void fft_scatter(Complex* out, const CpuF64x4& v) {
    fft_store(&out[0], cpu_low(v));
    fft_store(&out[4], cpu_high(v));
}
static CPU_INLINE void fft_repeat(CpuF64x4* v, const double pair[2]) {
    CpuF64x2 once = cpu_load<CpuF64x2>(pair);
    *v = cpu_join(once, once);
}
#endif

// Stages 1 and 2 over all n elements, read in the bit-reversed order from
// their places in `x` (`stride` steps through `reversed`), into `out`: four
// elements i ... i + 3 at a time, or with CpuF64x4 the groups at i and i + 4
// side by side, which take the same two twiddles of stage 2. The first
// stage has no twiddles.
template <class V>
static CPU_INLINE void fft_first_stages(const Complex* x, Complex* out, int32_t n, int32_t stride,
                                        const uint16_t* reversed, const PitchTwiddles* w) {
    V c2, s2, c3, s3;
    fft_repeat(&c2, w->c[2]);
    fft_repeat(&s2, w->s[2]);
    fft_repeat(&c3, w->c[3]);
    fft_repeat(&s3, w->s[3]);
    for (int32_t i = 0; i < n; i += 4 * FFT_ELEMENTS<V>) {
        const uint16_t* from = reversed + i * stride;
        V a, b, c, d;
        fft_gather(&a, x, from, stride);
        fft_gather(&b, x, from + stride, stride);
        fft_gather(&c, x, from + 2 * stride, stride);
        fft_gather(&d, x, from + 3 * stride, stride);
        fft_pair(a, b);
        fft_pair(c, d);
        fft_butterfly_with(a, c, c2, s2);
        fft_butterfly_with(b, d, c3, s3);
        fft_scatter(&out[i], a);
        fft_scatter(&out[i + 1], b);
        fft_scatter(&out[i + 2], c);
        fft_scatter(&out[i + 3], d);
    }
}

// Stages h and 2h over all of `in` (n elements) into `out`, which may be
// `in`: the four elements j, j + h, j + 2h, j + 3h of a block of 4h go
// through stage h and then stage 2h without leaving the registers.
template <class V>
static CPU_INLINE void fft_two_stages(const Complex* in, Complex* out, int32_t n, int32_t h,
                                      const PitchTwiddles* twiddles) {
    for (int32_t block = 0; block < n; block += 4 * h) {
        const Complex* p = in + block;
        Complex* q = out + block;
        for (int32_t k = 0; k < h; k += FFT_ELEMENTS<V>) {
            V a = fft_load<V>(&p[k]), b = fft_load<V>(&p[k + h]);
            V c = fft_load<V>(&p[k + 2 * h]), d = fft_load<V>(&p[k + 3 * h]);
            fft_butterfly(a, b, twiddles, h + k);
            fft_butterfly(c, d, twiddles, h + k);
            fft_butterfly(a, c, twiddles, 2 * h + k);
            fft_butterfly(b, d, twiddles, 3 * h + k);
            fft_store(&q[k], a);
            fft_store(&q[k + h], b);
            fft_store(&q[k + 2 * h], c);
            fft_store(&q[k + 3 * h], d);
        }
    }
}

// The last stage alone, h = n / 2, from `in` into `out`.
template <class V>
static CPU_INLINE void fft_one_stage(const Complex* in, Complex* out, int32_t h, const PitchTwiddles* twiddles) {
    for (int32_t k = 0; k < h; k += FFT_ELEMENTS<V>) {
        V a = fft_load<V>(&in[k]), b = fft_load<V>(&in[k + h]);
        fft_butterfly(a, b, twiddles, h + k);
        fft_store(&out[k], a);
        fft_store(&out[k + h], b);
    }
}

// All the passes of a transform of n >= 4 elements, from `x` through
// `scratch` back into `x`. The first pass gathers the permuted elements into
// the scratch copy and the last writes back, so no pass moves data without
// computing on it. With CpuF64x4 the passes start at h = 4, so every run of k
// has even length; below eight elements the first pass has only one group.
template <class V>
static CPU_INLINE void fft_passes(Complex* x, Complex* scratch, int32_t n, int32_t stride, const uint16_t* reversed,
                                  const PitchTwiddles* twiddles) {
    if (n >= 8)
        fft_first_stages<V>(x, scratch, n, stride, reversed, twiddles);
    else
        fft_first_stages<CpuF64x2>(x, scratch, n, stride, reversed, twiddles);
    int32_t h = 4;
    for (; 4 * h <= n; h *= 4) fft_two_stages<V>(scratch, 4 * h == n ? x : scratch, n, h, twiddles);
    if (h < n) {  // an odd number of stages leaves one
        fft_one_stage<V>(scratch, x, h, twiddles);
    } else if (n == 4) {
        for (int32_t i = 0; i < n; i++) x[i] = scratch[i];
    }
}

static void fft_passes_narrow(Complex* x, Complex* scratch, int32_t n, int32_t stride, const uint16_t* reversed,
                              const PitchTwiddles* twiddles) {
    fft_passes<CpuF64x2>(x, scratch, n, stride, reversed, twiddles);
}

#if CPU_WIDE
CPU_WIDE_TARGET static void fft_passes_wide(Complex* x, Complex* scratch, int32_t n, int32_t stride,
                                            const uint16_t* reversed, const PitchTwiddles* twiddles) {
    fft_passes<CpuF64x4>(x, scratch, n, stride, reversed, twiddles);
}
#endif

// Whether the passes take the 256-bit forms; starts as "where available".
// Relaxed: the two forms give the same bits, so no reader depends on when
// a change becomes visible.
static std::atomic<int32_t> pitch_wide_wanted{1};

int32_t pitch_wide_transforms(int32_t wanted) {
    pitch_wide_wanted.store(wanted ? 1 : 0, std::memory_order_relaxed);
    return wanted && cpu_wide_available() ? 1 : 0;
}

static bool pitch_wide_in_use() {
    return pitch_wide_wanted.load(std::memory_order_relaxed) != 0 && cpu_wide_available();
}

// The recursion splits evens from odds at every level, which amounts to one
// bit-reversal permutation up front; its combines are then the stages above,
// smallest first, a stage of half-size h pairing j with j + h inside blocks
// of 2h. Within a stage the butterflies touch disjoint elements, so their
// order does not matter, and two stages are done per pass over the data.
static void fft_iterative(Complex* x, int32_t n, const PitchTwiddles* twiddles) {
    if (n == 2) {
        CpuF64x2 a = fft_load<CpuF64x2>(&x[0]), b = fft_load<CpuF64x2>(&x[1]);
        fft_pair(a, b);
        fft_store(&x[0], a);
        fft_store(&x[1], b);
        return;
    }
    const PitchTables& tables = pitch_tables();
    int32_t stride = PITCH_FRAME_SIZE / n;  // n's reversed indices are those of 1024 / stride
    Complex scratch[PITCH_FRAME_SIZE];
#if CPU_WIDE
    if (pitch_wide_in_use()) {
        fft_passes_wide(x, scratch, n, stride, tables.reversed, twiddles);
        return;
    }
#endif
    fft_passes_narrow(x, scratch, n, stride, tables.reversed, twiddles);
}

void fft_forward(Complex* x, int32_t n) {
    if (x != nullptr && pitch_is_transform_size(n, PITCH_FRAME_SIZE)) fft_iterative(x, n, &pitch_tables().forward);
}

void fft_inverse(Complex* x, int32_t n) {
    if (x != nullptr && pitch_is_transform_size(n, PITCH_FRAME_SIZE)) fft_iterative(x, n, &pitch_tables().inverse);
}

// ---------------------------------------------------------------------------
// Cepstrum and estimate

static bool pitch_same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// ln(|X|^2 + 1) of every bin of `x` into its `re`, `im` = 0, as math_log
// gives it. The spectrum of a real frame is conjugate-symmetric, so the
// power of bin n - k often comes out the very same bits as that of bin k
// (about half the bins of a voiced frame). Its logarithm is known then: the
// same argument gives the same result. A bin that differs by a single bit
// is computed afresh, so the outcome never depends on how often the
// symmetry holds exactly. The logarithms left to compute are gathered and
// taken together, several per instruction.
static void pitch_log_power(Complex* x) {
    constexpr int32_t half = PITCH_FRAME_SIZE / 2;
    double power[PITCH_FRAME_SIZE];
    double logs[PITCH_FRAME_SIZE];
    for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) power[k] = x[k].re * x[k].re + x[k].im * x[k].im + 1.0;
    void (*log_array)(const double*, double*, int32_t) = pitch_wide_in_use() ? math_log_array : math_log_array_narrow;
    log_array(power, logs, half + 1);
    int32_t fresh[half];  // bins past the middle whose power differs from their mirror's
    double args[half];
    int32_t count = 0;
    for (int32_t k = half + 1; k < PITCH_FRAME_SIZE; k++) {
        logs[k] = logs[PITCH_FRAME_SIZE - k];
        fresh[count] = k;
        args[count] = power[k];
        count += pitch_same_bits(power[k], power[PITCH_FRAME_SIZE - k]) ? 0 : 1;
    }
    log_array(args, args, count);
    for (int32_t j = 0; j < count; j++) logs[fresh[j]] = args[j];
    for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) x[k] = {logs[k], 0.0};
}

// `fast`: the table-driven transforms and the gathered logarithms; else the
// recursive transforms and one math_log per bin, the literal method.
static void pitch_cepstrum_with(const Complex* in, Complex* out, bool fast) {
    if (out != in)
        for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) out[k] = in[k];
    if (fast) {
        fft_forward(out, PITCH_FRAME_SIZE);
        pitch_log_power(out);
        fft_inverse(out, PITCH_FRAME_SIZE);
    } else {
        fft_forward_reference(out, PITCH_FRAME_SIZE);
        for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++)
            out[k] = {math_log(out[k].re * out[k].re + out[k].im * out[k].im + 1.0), 0.0};
        fft_inverse_reference(out, PITCH_FRAME_SIZE);
    }
    for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) {
        double re = out[k].re / static_cast<double>(PITCH_FRAME_SIZE);
        double im = out[k].im / static_cast<double>(PITCH_FRAME_SIZE);
        out[k] = {re * re + im * im, 0.0};
    }
}

void pitch_cepstrum(const Complex in[PITCH_FRAME_SIZE], Complex out[PITCH_FRAME_SIZE]) {
    pitch_cepstrum_with(in, out, true);
}

void pitch_cepstrum_reference(const Complex in[PITCH_FRAME_SIZE], Complex out[PITCH_FRAME_SIZE]) {
    pitch_cepstrum_with(in, out, false);
}

// The k in 0 ... 1022 where re[k] * re[k + 1] < 0 (in double precision):
// a zero sample makes a product of 0, which is no crossing. The SSE2 form
// takes the products of k and k + 1 in one instruction, the same products.
static int32_t pitch_crossings(const Complex* frame) {
    int32_t crossings = 0;
    int32_t k = 0;
#if defined(__SSE2__)
    for (; k + 2 < PITCH_FRAME_SIZE; k += 2) {
        __m128d here = _mm_unpacklo_pd(fft_load<CpuF64x2>(&frame[k]), fft_load<CpuF64x2>(&frame[k + 1]));
        __m128d next = _mm_unpacklo_pd(fft_load<CpuF64x2>(&frame[k + 1]), fft_load<CpuF64x2>(&frame[k + 2]));
        int signs = _mm_movemask_pd(_mm_cmplt_pd(_mm_mul_pd(here, next), _mm_setzero_pd()));
        crossings += (signs & 1) + (signs >> 1);
    }
#endif
    for (; k + 1 < PITCH_FRAME_SIZE; k++)
        if (frame[k].re * frame[k + 1].re < 0.0) crossings++;
    return crossings;
}

static float pitch_estimate_with(Complex* frame, bool fast) {
    int32_t crossings = pitch_crossings(frame);
    float rate = static_cast<float>(crossings) * (1.0f / static_cast<float>(PITCH_FRAME_SIZE));
    if (static_cast<double>(rate) > PITCH_VOICING_LIMIT) return 0.0f; /* unvoiced */

    pitch_cepstrum_with(frame, frame, fast);
    double best = 0.0;
    int32_t lag = 0;
    for (int32_t k = PITCH_MIN_LAG; k <= PITCH_MAX_LAG; k++) {
        if (frame[k].re > best) {
            best = frame[k].re;
            lag = k;
        }
    }
    if (lag == 0) return 0.0f; /* no positive peak */
    return static_cast<float>(PITCH_SAMPLE_RATE) / static_cast<float>(lag);
}

float pitch_estimate(Complex frame[PITCH_FRAME_SIZE]) { return pitch_estimate_with(frame, true); }

float pitch_estimate_reference(Complex frame[PITCH_FRAME_SIZE]) { return pitch_estimate_with(frame, false); }
