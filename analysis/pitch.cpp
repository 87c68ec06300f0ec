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
    // Each step is a constant in its own loop, and a full frame a constant
    // count, which lets them vectorise.
    if (step == 2 && count == PITCH_FRAME_SIZE)
        for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) out[k] = static_cast<float>(from[2 * k]) * PITCH_SAMPLE_SCALE;
    else if (count == PITCH_FRAME_SIZE)
        for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) out[k] = static_cast<float>(from[k]) * PITCH_SAMPLE_SCALE;
    else if (step == 2)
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

// The transform works on split arrays, the real parts in one and the
// imaginary parts in another, so that a vector holds the same part of
// neighbouring butterflies and each lane does the reference's scalar
// arithmetic as written:
//   t.re = c q.re - s q.im,  t.im = s q.re + c q.im,  p, q = p + t, p - t.

// Doubles between arrays read side by side. Parts whose addresses lie a
// multiple of 4 KiB apart make every load after a store look, to the
// processor, as if it might read what was just stored (the address bits it
// compares first are the same), and each such pair waits; a cache line
// between them keeps them apart.
constexpr int32_t FFT_GAP = 8;

// A transform's elements in split form, the imaginary parts a gap after the
// real ones.
struct FftArrays {
    alignas(64) double re[PITCH_FRAME_SIZE];
    double gap[FFT_GAP];
    double im[PITCH_FRAME_SIZE];
};

// The twiddles of a combine of n = 2h elements sit at [h, 2h): entry h + k
// is butterfly k.
struct PitchTwiddles {
    double c[PITCH_FRAME_SIZE];  // cosine, rounded to single precision
    double gap[FFT_GAP];         // see FftArrays
    double s[PITCH_FRAME_SIZE];  // sine, likewise
};

// Built once, on first use (thread-safe), from math_sin.
struct PitchTables {
    PitchTwiddles forward;
    PitchTwiddles inverse;
    uint16_t reversed[PITCH_FRAME_SIZE];  // index with its 10 bits reversed
};

static PitchTables pitch_build_tables() {
    PitchTables t = {};
    for (int32_t h = 2; h < PITCH_FRAME_SIZE; h *= 2) {
        for (int32_t k = 0; k < h; k++) {
            pitch_twiddle(k, 2 * h, -1.0, &t.forward.c[h + k], &t.forward.s[h + k]);
            pitch_twiddle(k, 2 * h, 1.0, &t.inverse.c[h + k], &t.inverse.s[h + k]);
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

// The passes below are written once over the lane type V: a double, or a
// vector of two (CpuF64x2) or four (CpuF64x4).
template <class V>
constexpr int32_t FFT_LANES = sizeof(V) / sizeof(double);

// Elements in split form: lanes of real parts and of imaginary parts.
template <class V>
struct FftLanes {
    V re;
    V im;
};

template <class V>
static CPU_INLINE FftLanes<V> fft_load(const double* re, const double* im, int32_t at) {
    return {cpu_load<V>(re + at), cpu_load<V>(im + at)};
}

template <class V>
static CPU_INLINE void fft_store(double* re, double* im, int32_t at, const FftLanes<V>& v) {
    cpu_store(re + at, v.re);
    cpu_store(im + at, v.im);
}

// Every lane set to x, by loading it, so that no sign of zero is lost.
template <class V>
static CPU_INLINE V fft_splat(double x) {
    double repeated[4] = {x, x, x, x};
    return cpu_load<V>(repeated);
}

// p, q = p + q, p - q: the combine of two elements, with no twiddle.
template <class V>
static CPU_INLINE void fft_pair(FftLanes<V>& p, FftLanes<V>& q) {
    FftLanes<V> sum = {p.re + q.re, p.im + q.im};
    q = {p.re - q.re, p.im - q.im};
    p = sum;
}

// p, q = p + t, p - t with t = w q, w the twiddles in c and s.
template <class V>
static CPU_INLINE void fft_butterfly_with(FftLanes<V>& p, FftLanes<V>& q, const V& c, const V& s) {
    V tr = c * q.re - s * q.im;
    V ti = s * q.re + c * q.im;
    q = {p.re - tr, p.im - ti};
    p = {p.re + tr, p.im + ti};
}

// With twiddles `at` ... `at` + lanes - 1 of the table.
template <class V>
static CPU_INLINE void fft_butterfly(FftLanes<V>& p, FftLanes<V>& q, const PitchTwiddles* w, int32_t at) {
    fft_butterfly_with(p, q, cpu_load<V>(w->c + at), cpu_load<V>(w->s + at));
}

// The four elements e[0 ... 3] of each lane's group into the group's four
// places from `at[lane]` on: a transpose, so that the stores are whole.
static CPU_INLINE void fft_store_groups(double* out, const int32_t at[1], const double e[4]) {
    for (int32_t a = 0; a < 4; a++) out[at[0] + a] = e[a];
}
static CPU_INLINE void fft_store_groups(double* out, const int32_t at[2], const CpuF64x2 e[4]) {
    for (int32_t lane = 0; lane < 2; lane++) {
        CpuF64x2 low =
            lane == 0 ? __builtin_shufflevector(e[0], e[1], 0, 2) : __builtin_shufflevector(e[0], e[1], 1, 3);
        CpuF64x2 high =
            lane == 0 ? __builtin_shufflevector(e[2], e[3], 0, 2) : __builtin_shufflevector(e[2], e[3], 1, 3);
        cpu_store(out + at[lane], low);
        cpu_store(out + at[lane] + 2, high);
    }
}
#if CPU_WIDE
static CPU_INLINE void fft_store_groups(double* out, const int32_t at[4], const CpuF64x4 e[4]) {
    CpuF64x4 t0 = __builtin_shufflevector(e[0], e[1], 0, 4, 2, 6);
    CpuF64x4 t1 = __builtin_shufflevector(e[0], e[1], 1, 5, 3, 7);
    CpuF64x4 t2 = __builtin_shufflevector(e[2], e[3], 0, 4, 2, 6);
    CpuF64x4 t3 = __builtin_shufflevector(e[2], e[3], 1, 5, 3, 7);
    cpu_store(out + at[0], __builtin_shufflevector(t0, t2, 0, 1, 4, 5));
    cpu_store(out + at[1], __builtin_shufflevector(t1, t3, 0, 1, 4, 5));
    cpu_store(out + at[2], __builtin_shufflevector(t0, t2, 2, 3, 6, 7));
    cpu_store(out + at[3], __builtin_shufflevector(t1, t3, 2, 3, 6, 7));
}
#endif

// Where a transform reads and writes. The passes work in `re`, `im`; the
// first reads either split arrays or Complex elements, and the last writes
// either back into `re`, `im` or into Complex elements. Each pass takes its
// own copy: the stores go through memcpy, which might write anywhere as
// far as the compiler knows, and pointers read from a shared record would
// be read again after every store.
struct FftEnds {
    const Complex* in;    // the input as Complex elements, or null
    const double* in_re;  // else its real parts
    const double* in_im;  // and imaginary parts
    double* re;           // the working arrays (apart from the input)
    double* im;           //
    Complex* out;         // the result as Complex elements, or null for re, im
};

// Lanes of Complex elements x[0 ... lanes - 1], taken apart. With four
// lanes they come in the order 0, 2, 1, 3, which keeps each part to one
// shuffle inside the 128-bit halves; FFT_COMPLEX_ORDER names the order.
template <class V>
static CPU_INLINE void fft_load_complex(FftLanes<V>* v, const Complex* x) {
    if constexpr (FFT_LANES<V> == 1) {
        *v = {x->re, x->im};
    } else if constexpr (FFT_LANES<V> == 2) {
        V a = cpu_load<V>(&x[0].re), b = cpu_load<V>(&x[1].re);
        *v = {__builtin_shufflevector(a, b, 0, 2), __builtin_shufflevector(a, b, 1, 3)};
    } else {
        V a = cpu_load<V>(&x[0].re), b = cpu_load<V>(&x[2].re);
        *v = {__builtin_shufflevector(a, b, 0, 4, 2, 6), __builtin_shufflevector(a, b, 1, 5, 3, 7)};
    }
}
constexpr int32_t FFT_COMPLEX_ORDER[4] = {0, 2, 1, 3};

// Lanes stored as Complex elements out[0 ... lanes - 1], in order.
template <class V>
static CPU_INLINE void fft_store_complex(Complex* out, const FftLanes<V>& v) {
    if constexpr (FFT_LANES<V> == 1) {
        *out = {v.re, v.im};
    } else if constexpr (FFT_LANES<V> == 2) {
        cpu_store(&out[0].re, __builtin_shufflevector(v.re, v.im, 0, 2));
        cpu_store(&out[1].re, __builtin_shufflevector(v.re, v.im, 1, 3));
    } else {
        V low = __builtin_shufflevector(v.re, v.im, 0, 4, 2, 6);   // r0 i0 r2 i2
        V high = __builtin_shufflevector(v.re, v.im, 1, 5, 3, 7);  // r1 i1 r3 i3
        cpu_store(&out[0].re, __builtin_shufflevector(low, high, 0, 1, 4, 5));
        cpu_store(&out[2].re, __builtin_shufflevector(low, high, 2, 3, 6, 7));
    }
}

// Element `at` of a pass's result: into the working arrays, or as Complex
// elements where the last pass writes the result there (`to_complex`).
template <bool to_complex, class V>
static CPU_INLINE void fft_put(const FftEnds& e, int32_t at, const FftLanes<V>& v) {
    if constexpr (to_complex)
        fft_store_complex(e.out + at, v);
    else
        fft_store(e.re, e.im, at, v);
}

// Stages 1 and 2 (half-sizes 1 and 2) of all n >= 4 * lanes elements, from
// the input in the bit-reversed order into the working arrays in order.
// Each lane takes one group of four outputs: group m holds in[rev(4m + a)],
// a = 0 ... 3, and rev(4m + a) = rev2(a) n / 4 + rev(m) with rev(m) over
// the bits of n / 4. The lanes take the groups whose rev(m) are neighbours,
// so that element a of all of them is one load. The first stage has no
// twiddles.
template <class V>
static CPU_INLINE void fft_first_stages(FftEnds e, int32_t n, const uint16_t* reversed, const PitchTwiddles* w) {
    constexpr int32_t lanes = FFT_LANES<V>;
    constexpr int32_t REV2[4] = {0, 2, 1, 3};
    int32_t quarter = n / 4;
    int32_t group_stride = 4 * (PITCH_FRAME_SIZE / n);  // rev over n / 4's bits, through the table's 10
    V c2 = fft_splat<V>(w->c[2]), s2 = fft_splat<V>(w->s[2]);
    V c3 = fft_splat<V>(w->c[3]), s3 = fft_splat<V>(w->s[3]);
    for (int32_t r = 0; r < quarter; r += lanes) {
        FftLanes<V> x[4];
        int32_t at[lanes];
        if (e.in != nullptr) {
            for (int32_t a = 0; a < 4; a++) fft_load_complex(&x[a], e.in + REV2[a] * quarter + r);
            for (int32_t lane = 0; lane < lanes; lane++)
                at[lane] = 4 * reversed[(r + (lanes == 4 ? FFT_COMPLEX_ORDER[lane] : lane)) * group_stride];
        } else {
            for (int32_t a = 0; a < 4; a++) x[a] = fft_load<V>(e.in_re, e.in_im, REV2[a] * quarter + r);
            for (int32_t lane = 0; lane < lanes; lane++) at[lane] = 4 * reversed[(r + lane) * group_stride];
        }
        fft_pair(x[0], x[1]);
        fft_pair(x[2], x[3]);
        fft_butterfly_with(x[0], x[2], c2, s2);
        fft_butterfly_with(x[1], x[3], c3, s3);
        V parts[4] = {x[0].re, x[1].re, x[2].re, x[3].re};
        fft_store_groups(e.re, at, parts);
        V imaginary[4] = {x[0].im, x[1].im, x[2].im, x[3].im};
        fft_store_groups(e.im, at, imaginary);
    }
}

// Stages h and 2h over all n elements of the working arrays: the four
// elements j, j + h, j + 2h, j + 3h of a block of 4h go through stage h
// and then stage 2h without leaving the registers. h >= lanes.
template <class V, bool to_complex>
static CPU_INLINE void fft_two_stages(FftEnds e, int32_t n, int32_t h, const PitchTwiddles* w) {
    for (int32_t block = 0; block < n; block += 4 * h) {
        for (int32_t k = block; k < block + h; k += FFT_LANES<V>) {
            FftLanes<V> a = fft_load<V>(e.re, e.im, k), b = fft_load<V>(e.re, e.im, k + h);
            FftLanes<V> c = fft_load<V>(e.re, e.im, k + 2 * h), d = fft_load<V>(e.re, e.im, k + 3 * h);
            int32_t j = k - block;
            fft_butterfly(a, b, w, h + j);
            fft_butterfly(c, d, w, h + j);
            fft_butterfly(a, c, w, 2 * h + j);
            fft_butterfly(b, d, w, 3 * h + j);
            fft_put<to_complex>(e, k, a);
            fft_put<to_complex>(e, k + h, b);
            fft_put<to_complex>(e, k + 2 * h, c);
            fft_put<to_complex>(e, k + 3 * h, d);
        }
    }
}

// The last stage alone, h = n / 2.
template <class V, bool to_complex>
static CPU_INLINE void fft_one_stage(FftEnds e, int32_t h, const PitchTwiddles* w) {
    for (int32_t k = 0; k < h; k += FFT_LANES<V>) {
        FftLanes<V> a = fft_load<V>(e.re, e.im, k), b = fft_load<V>(e.re, e.im, k + h);
        fft_butterfly(a, b, w, h + k);
        fft_put<to_complex>(e, k, a);
        fft_put<to_complex>(e, k + h, b);
    }
}

// All the passes of a transform of n >= 4 elements. The first pass reads
// the permuted elements and the last writes the result where it goes, so
// no pass moves data without computing on it. The first takes as many
// lanes as n allows (n >= 4 * lanes), the others V's (h >= lanes from h = 4
// on).
template <class V, class Narrower>
static CPU_INLINE void fft_passes(const FftEnds& e, int32_t n, const uint16_t* reversed, const PitchTwiddles* w) {
    if (n >= 4 * FFT_LANES<V>)
        fft_first_stages<V>(e, n, reversed, w);
    else if (n >= 4 * FFT_LANES<Narrower>)
        fft_first_stages<Narrower>(e, n, reversed, w);
    else
        fft_first_stages<double>(e, n, reversed, w);
    int32_t h = 4;
    for (; 4 * h <= n; h *= 4) {
        if (4 * h == n && e.out != nullptr)
            fft_two_stages<V, true>(e, n, h, w);
        else
            fft_two_stages<V, false>(e, n, h, w);
    }
    if (h < n) {  // an odd number of stages leaves one
        if (e.out != nullptr)
            fft_one_stage<V, true>(e, h, w);
        else
            fft_one_stage<V, false>(e, h, w);
    } else if (n == 4 && e.out != nullptr) {
        for (int32_t k = 0; k < n; k++) e.out[k] = {e.re[k], e.im[k]};
    }
}

static void fft_passes_narrow(const FftEnds& e, int32_t n, const uint16_t* reversed, const PitchTwiddles* w) {
    fft_passes<CpuF64x2, CpuF64x2>(e, n, reversed, w);
}

#if CPU_WIDE
CPU_WIDE_TARGET static void fft_passes_wide(const FftEnds& e, int32_t n, const uint16_t* reversed,
                                            const PitchTwiddles* w) {
    fft_passes<CpuF64x4, CpuF64x2>(e, n, reversed, w);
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

int32_t pitch_wide_in_use() {
    return pitch_wide_wanted.load(std::memory_order_relaxed) != 0 && cpu_wide_available() ? 1 : 0;
}

// The recursion splits evens from odds at every level, which amounts to one
// bit-reversal permutation up front; its combines are then the stages above,
// smallest first, a stage of half-size h pairing j with j + h inside blocks
// of 2h. Within a stage the butterflies touch disjoint elements, so their
// order does not matter, and two stages are done per pass over the data.
// n from 4 to PITCH_FRAME_SIZE.
static void fft_run(const FftEnds& e, int32_t n, const PitchTwiddles* w) {
    const PitchTables& tables = pitch_tables();
#if CPU_WIDE
    if (pitch_wide_in_use()) {
        fft_passes_wide(e, n, tables.reversed, w);
        return;
    }
#endif
    fft_passes_narrow(e, n, tables.reversed, w);
}

static void fft_iterative(Complex* x, int32_t n, const PitchTwiddles* w) {
    if (n == 2) {
        Complex p = x[0], q = x[1];
        x[0] = {p.re + q.re, p.im + q.im};
        x[1] = {p.re - q.re, p.im - q.im};
        return;
    }
    FftArrays work;
    fft_run({x, nullptr, nullptr, work.re, work.im, x}, n, w);
}

void fft_forward(Complex* x, int32_t n) {
    if (x != nullptr && pitch_is_transform_size(n, PITCH_FRAME_SIZE)) fft_iterative(x, n, &pitch_tables().forward);
}

void fft_inverse(Complex* x, int32_t n) {
    if (x != nullptr && pitch_is_transform_size(n, PITCH_FRAME_SIZE)) fft_iterative(x, n, &pitch_tables().inverse);
}

void fft_forward_split(const double* re, const double* im, double* out_re, double* out_im, int32_t n) {
    if (re != nullptr && im != nullptr && out_re != nullptr && out_im != nullptr && n >= 4 &&
        pitch_is_transform_size(n, PITCH_FRAME_SIZE))
        fft_run({nullptr, re, im, out_re, out_im, nullptr}, n, &pitch_tables().forward);
}

void fft_inverse_split(const double* re, const double* im, double* out_re, double* out_im, int32_t n) {
    if (re != nullptr && im != nullptr && out_re != nullptr && out_im != nullptr && n >= 4 &&
        pitch_is_transform_size(n, PITCH_FRAME_SIZE))
        fft_run({nullptr, re, im, out_re, out_im, nullptr}, n, &pitch_tables().inverse);
}

// ---------------------------------------------------------------------------
// Cepstrum and estimate

static bool pitch_same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// ln(|X|^2 + 1) of every bin of the spectrum `re`, `im` into `logs`, as
// math_log gives it. The spectrum of a real frame is conjugate-symmetric,
// so the power of bin n - k often comes out the very same bits as that of
// bin k (about half the bins of a voiced frame). Its logarithm is known
// then: the same argument gives the same result. A bin that differs by a
// single bit is computed afresh, so the outcome never depends on how often
// the symmetry holds exactly. The logarithms left to compute are gathered
// and taken together, several per instruction.
static void pitch_log_power(const double* re, const double* im, double* logs) {
    constexpr int32_t half = PITCH_FRAME_SIZE / 2;
    double power[PITCH_FRAME_SIZE];
    for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) power[k] = re[k] * re[k] + im[k] * im[k] + 1.0;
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
}

// `fast`: the table-driven transforms on split arrays and the gathered
// logarithms; else the recursive transforms and one math_log per bin, the
// literal method.
static void pitch_cepstrum_with(const Complex* in, Complex* out, bool fast) {
    constexpr double size = static_cast<double>(PITCH_FRAME_SIZE);
    if (fast) {
        const PitchTables& tables = pitch_tables();
        FftArrays a, b;
        fft_run({in, nullptr, nullptr, b.re, b.im, nullptr}, PITCH_FRAME_SIZE, &tables.forward);
        pitch_log_power(b.re, b.im, a.re);
        for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) a.im[k] = 0.0;
        fft_run({nullptr, a.re, a.im, b.re, b.im, nullptr}, PITCH_FRAME_SIZE, &tables.inverse);
        for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) {
            double re = b.re[k] / size;
            double im = b.im[k] / size;
            out[k] = {re * re + im * im, 0.0};
        }
        return;
    }
    if (out != in)
        for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) out[k] = in[k];
    fft_forward_reference(out, PITCH_FRAME_SIZE);
    for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++)
        out[k] = {math_log(out[k].re * out[k].re + out[k].im * out[k].im + 1.0), 0.0};
    fft_inverse_reference(out, PITCH_FRAME_SIZE);
    for (int32_t k = 0; k < PITCH_FRAME_SIZE; k++) {
        double re = out[k].re / size;
        double im = out[k].im / size;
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
        __m128d here = _mm_unpacklo_pd(cpu_load<CpuF64x2>(&frame[k].re), cpu_load<CpuF64x2>(&frame[k + 1].re));
        __m128d next = _mm_unpacklo_pd(cpu_load<CpuF64x2>(&frame[k + 1].re), cpu_load<CpuF64x2>(&frame[k + 2].re));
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
