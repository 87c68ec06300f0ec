#include "app/pitch.h"

#include "core/math.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Every figure below must come out the same bits on every compiler, so the
// twiddles are math_sin values rounded to single precision, and the fast
// transform does exactly the butterflies of the recursive one, with each
// element's arithmetic written the same way (no contraction, no reordering).

static constexpr double PITCH_TWO_PI = 6.283185307179586;
static constexpr double PITCH_HALF_PI = 1.5707963267948966;
static constexpr float PITCH_SAMPLE_SCALE = 0.000030517578125f;  // 2^-15: -32768 becomes -1.0
static constexpr int32_t PITCH_LOG2_FRAME = 10;                   // PITCH_FRAME_SIZE = 2^10

// ---------------------------------------------------------------------------
// Reading a frame

int32_t pitch_read_frame(const SoundData* sound, int32_t offset, float out[PITCH_FRAME_SIZE])
{
    if (sound == nullptr || sound->data == nullptr || offset < 0) return 0;
    int32_t step = sound->stereo ? 2 : 1;  // 16-bit values per sample frame
    if (offset % (2 * step) != 0) return 0; /* not on a sample boundary */
    int32_t end = sound->size / 2;
    int32_t i = offset / 2;
    int32_t k = 0;
    // Only the left channel of two is analysed; the right is never read.
    for (; i < end && k < PITCH_FRAME_SIZE; i += step, k++)
        out[k] = (float)sound->data[i] * PITCH_SAMPLE_SCALE;
    return 2 * step * k;
}

// ---------------------------------------------------------------------------
// Reference transform: recursive, two sines per butterfly

static bool pitch_is_transform_size(int32_t n, int32_t limit)
{
    return n >= 2 && n <= limit && (n & (n - 1)) == 0;
}

// Rounds to single precision and widens back. The store through a volatile
// float keeps the rounding: GCC 12's SLP vectoriser was seen to fold a pair
// of such round trips into nothing, silently changing every twiddle.
static double pitch_round_to_single(double x)
{
    volatile float rounded = (float)x;
    return (double)rounded;
}

// The twiddle of butterfly k in a combine of n elements: cosine and sine of
// k * (-+2 pi) / n, each rounded to single precision.
static void pitch_twiddle(int32_t k, int32_t n, double sign, double* c, double* s)
{
    double a = (double)k * (sign * PITCH_TWO_PI) / (double)n;
    *c = pitch_round_to_single(math_sin(PITCH_HALF_PI - a));
    *s = pitch_round_to_single(math_sin(a));
}

// Splits x into its even-indexed then odd-indexed elements, each in order:
// for m = 1, 2, 4, ..., in every block of 4m the second and third quarters
// trade places, until a pass whose blocks span the whole array.
static void fft_quarter_swap(Complex* x, int32_t n)
{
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

static void fft_recursive(Complex* x, int32_t n, double sign)
{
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

void fft_forward_reference(Complex* x, int32_t n)
{
    if (x != nullptr && pitch_is_transform_size(n, INT32_MAX / 4)) fft_recursive(x, n, -1.0);
}

void fft_inverse_reference(Complex* x, int32_t n)
{
    if (x != nullptr && pitch_is_transform_size(n, INT32_MAX / 4)) fft_recursive(x, n, 1.0);
}

// ---------------------------------------------------------------------------
// Fast transform: the same butterflies, iteratively, from a twiddle table

// One butterfly's twiddle laid out for a pair of lanes (re, im):
//   t = c * (q.re, q.im) + s * (q.im, q.re)
// with c = (cos, cos) and s = (-sin, +sin). Adding -(sin * q.im) is the same
// IEEE operation as subtracting sin * q.im, and a sum does not depend on the
// order of its two terms, so t matches the reference bit for bit.
struct PitchTwiddle {
    double c[2];
    double s[2];
};

// Built once, on first use (thread-safe), from math_sin. The twiddles of a
// combine of n = 2h elements sit at [h, 2h): entry h + k is butterfly k.
struct PitchTables {
    PitchTwiddle forward[PITCH_FRAME_SIZE];
    PitchTwiddle inverse[PITCH_FRAME_SIZE];
    uint16_t reversed[PITCH_FRAME_SIZE];  // index with its 10 bits reversed
};

static PitchTables pitch_build_tables()
{
    PitchTables t = {};
    for (int32_t h = 2; h < PITCH_FRAME_SIZE; h *= 2) {
        for (int32_t k = 0; k < h; k++) {
            double c, s;
            pitch_twiddle(k, 2 * h, -1.0, &c, &s);
            t.forward[h + k] = {{c, c}, {-s, s}};
            pitch_twiddle(k, 2 * h, 1.0, &c, &s);
            t.inverse[h + k] = {{c, c}, {-s, s}};
        }
    }
    for (int32_t i = 0; i < PITCH_FRAME_SIZE; i++) {
        int32_t r = 0;
        for (int32_t b = 0; b < PITCH_LOG2_FRAME; b++) r |= ((i >> b) & 1) << (PITCH_LOG2_FRAME - 1 - b);
        t.reversed[i] = (uint16_t)r;
    }
    return t;
}

static const PitchTables& pitch_tables()
{
    static const PitchTables tables = pitch_build_tables();
    return tables;
}

// One element in a register: both lanes of an SSE2 vector where there is
// one (baseline on x86-64), else a plain pair. Either way each lane's
// arithmetic is the scalar arithmetic of the reference.
#if defined(__SSE2__)

using FftLane = __m128d;

static inline FftLane fft_load(const Complex* p) { return _mm_loadu_pd(&p->re); }
static inline void fft_store(Complex* p, FftLane v) { _mm_storeu_pd(&p->re, v); }

// p, q = p + q, p - q: the combine of two elements, with no twiddle.
static inline void fft_pair(FftLane& p, FftLane& q)
{
    FftLane sum = _mm_add_pd(p, q);
    q = _mm_sub_pd(p, q);
    p = sum;
}

// p, q = p + t, p - t with t = w q.
static inline void fft_butterfly(FftLane& p, FftLane& q, const PitchTwiddle* w)
{
    FftLane swapped = _mm_shuffle_pd(q, q, 1);
    FftLane t = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(w->c), q), _mm_mul_pd(_mm_loadu_pd(w->s), swapped));
    q = _mm_sub_pd(p, t);
    p = _mm_add_pd(p, t);
}

#else

using FftLane = Complex;

static inline FftLane fft_load(const Complex* p) { return *p; }
static inline void fft_store(Complex* p, FftLane v) { *p = v; }

static inline void fft_pair(FftLane& p, FftLane& q)
{
    FftLane a = p;
    p = {a.re + q.re, a.im + q.im};
    q = {a.re - q.re, a.im - q.im};
}

static inline void fft_butterfly(FftLane& p, FftLane& q, const PitchTwiddle* w)
{
    double tr = w->c[0] * q.re + w->s[0] * q.im;
    double ti = w->c[1] * q.im + w->s[1] * q.re;
    FftLane a = p;
    p = {a.re + tr, a.im + ti};
    q = {a.re - tr, a.im - ti};
}

#endif

// Stages 1 and 2 on elements i ... i + 3 of the bit-reversed order, read
// from their places in `x`; the first stage has no twiddles.
static inline void fft_first_stages(const Complex* x, Complex* out, const uint16_t* from,
                                    const PitchTwiddle* twiddles)
{
    FftLane a = fft_load(&x[from[0]]), b = fft_load(&x[from[1]]);
    FftLane c = fft_load(&x[from[2]]), d = fft_load(&x[from[3]]);
    fft_pair(a, b);
    fft_pair(c, d);
    fft_butterfly(a, c, &twiddles[2]);
    fft_butterfly(b, d, &twiddles[3]);
    fft_store(&out[0], a);
    fft_store(&out[1], b);
    fft_store(&out[2], c);
    fft_store(&out[3], d);
}

// Stages h and 2h over all of `in` (n elements) into `out`, which may be
// `in`: the four elements j, j + h, j + 2h, j + 3h of a block of 4h go
// through stage h and then stage 2h without leaving the registers.
static void fft_two_stages(const Complex* in, Complex* out, int32_t n, int32_t h, const PitchTwiddle* twiddles)
{
    const PitchTwiddle* inner = twiddles + h;
    const PitchTwiddle* outer = twiddles + 2 * h;
    for (int32_t block = 0; block < n; block += 4 * h) {
        const Complex* p = in + block;
        Complex* q = out + block;
        for (int32_t k = 0; k < h; k++) {
            FftLane a = fft_load(&p[k]), b = fft_load(&p[k + h]);
            FftLane c = fft_load(&p[k + 2 * h]), d = fft_load(&p[k + 3 * h]);
            fft_butterfly(a, b, &inner[k]);
            fft_butterfly(c, d, &inner[k]);
            fft_butterfly(a, c, &outer[k]);
            fft_butterfly(b, d, &outer[k + h]);
            fft_store(&q[k], a);
            fft_store(&q[k + h], b);
            fft_store(&q[k + 2 * h], c);
            fft_store(&q[k + 3 * h], d);
        }
    }
}

// The last stage alone, h = n / 2, from `in` into `out`.
static void fft_one_stage(const Complex* in, Complex* out, int32_t h, const PitchTwiddle* twiddles)
{
    for (int32_t k = 0; k < h; k++) {
        FftLane a = fft_load(&in[k]), b = fft_load(&in[k + h]);
        fft_butterfly(a, b, &twiddles[h + k]);
        fft_store(&out[k], a);
        fft_store(&out[k + h], b);
    }
}

// The recursion splits evens from odds at every level, which amounts to one
// bit-reversal permutation up front; its combines are then the stages below,
// smallest first, a stage of half-size h pairing j with j + h inside blocks
// of 2h. Within a stage the butterflies touch disjoint elements, so their
// order does not matter, and two stages are done per pass over the data.
// The first pass gathers the permuted elements into a scratch copy and the
// last writes back, so no pass moves data without computing on it.
static void fft_iterative(Complex* x, int32_t n, const PitchTwiddle* twiddles)
{
    if (n == 2) {
        FftLane a = fft_load(&x[0]), b = fft_load(&x[1]);
        fft_pair(a, b);
        fft_store(&x[0], a);
        fft_store(&x[1], b);
        return;
    }
    const PitchTables& tables = pitch_tables();
    int32_t stride = PITCH_FRAME_SIZE / n;  // n's reversed indices are those of 1024 / stride
    Complex scratch[PITCH_FRAME_SIZE];
    for (int32_t i = 0; i < n; i += 4) {
        uint16_t from[4];
        for (int32_t j = 0; j < 4; j++) from[j] = (uint16_t)(tables.reversed[(i + j) * stride]);
        fft_first_stages(x, scratch + i, from, twiddles);
    }
    int32_t h = 4;
    for (; 4 * h <= n; h *= 4) fft_two_stages(scratch, 4 * h == n ? x : scratch, n, h, twiddles);
    if (h < n)
        fft_one_stage(scratch, x, h, twiddles);  // an odd number of stages leaves one
    else if (n == 4)
        for (int32_t i = 0; i < n; i++) x[i] = scratch[i];
}

void fft_forward(Complex* x, int32_t n)
{
    if (x != nullptr && pitch_is_transform_size(n, PITCH_FRAME_SIZE))
        fft_iterative(x, n, pitch_tables().forward);
}

void fft_inverse(Complex* x, int32_t n)
{
    if (x != nullptr && pitch_is_transform_size(n, PITCH_FRAME_SIZE))
        fft_iterative(x, n, pitch_tables().inverse);
}

// ---------------------------------------------------------------------------
// Cepstrum and estimate

using PitchTransform = void (*)(Complex* x, int32_t n);

static bool pitch_same_bits(double a, double b)
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// `reuse_mirror_logs`: the spectrum of a real frame is conjugate-symmetric,
// so the power of bin n - k often comes out the very same bits as that of
// bin k (about half the bins of a voiced frame). Its logarithm is known
// then: math_log of the same argument is the same result. A bin that
// differs by a single bit is computed afresh, so the outcome never depends
// on how often the symmetry holds exactly.
static void pitch_cepstrum_with(const Complex* in, Complex* out, PitchTransform forward,
                                PitchTransform inverse, bool reuse_mirror_logs)
{
    if (out != in)
        for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) out[k] = in[k];
    forward(out, PITCH_FRAME_SIZE);
    constexpr int32_t half = PITCH_FRAME_SIZE / 2;
    double lower[half + 1];  // the powers of bins 0 ... half, before their logarithms
    for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) {
        double power = out[k].re * out[k].re + out[k].im * out[k].im + 1.0;
        if (k <= half) lower[k] = power;
        double mirror = k > half ? lower[PITCH_FRAME_SIZE - k] : 0.0;
        bool known = reuse_mirror_logs && k > half && pitch_same_bits(power, mirror);
        out[k] = {known ? out[PITCH_FRAME_SIZE - k].re : math_log(power), 0.0};
    }
    inverse(out, PITCH_FRAME_SIZE);
    for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) {
        double re = out[k].re / (double)PITCH_FRAME_SIZE;
        double im = out[k].im / (double)PITCH_FRAME_SIZE;
        out[k] = {re * re + im * im, 0.0};
    }
}

void pitch_cepstrum(const Complex in[PITCH_FRAME_SIZE], Complex out[PITCH_FRAME_SIZE])
{
    pitch_cepstrum_with(in, out, fft_forward, fft_inverse, true);
}

void pitch_cepstrum_reference(const Complex in[PITCH_FRAME_SIZE], Complex out[PITCH_FRAME_SIZE])
{
    pitch_cepstrum_with(in, out, fft_forward_reference, fft_inverse_reference, false);
}

static float pitch_estimate_with(Complex* frame, PitchTransform forward, PitchTransform inverse,
                                 bool reuse_mirror_logs)
{
    // A zero sample makes a product of 0, which is no crossing.
    int32_t crossings = 0;
    for (int32_t k = 0; k + 1 < PITCH_FRAME_SIZE; k++)
        if (frame[k].re * frame[k + 1].re < 0.0) crossings++;
    float rate = (float)crossings * (1.0f / (float)PITCH_FRAME_SIZE);
    if ((double)rate > PITCH_VOICING_LIMIT) return 0.0f; /* unvoiced */

    pitch_cepstrum_with(frame, frame, forward, inverse, reuse_mirror_logs);
    double best = 0.0;
    int32_t lag = 0;
    for (int32_t k = PITCH_MIN_LAG; k <= PITCH_MAX_LAG; k++) {
        if (frame[k].re > best) {
            best = frame[k].re;
            lag = k;
        }
    }
    if (lag == 0) return 0.0f; /* no positive peak */
    return (float)PITCH_SAMPLE_RATE / (float)lag;
}

float pitch_estimate(Complex frame[PITCH_FRAME_SIZE])
{
    return pitch_estimate_with(frame, fft_forward, fft_inverse, true);
}

float pitch_estimate_reference(Complex frame[PITCH_FRAME_SIZE])
{
    return pitch_estimate_with(frame, fft_forward_reference, fft_inverse_reference, false);
}
