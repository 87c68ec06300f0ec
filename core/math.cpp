#include "core/math.h"

#include <bit>

#include "core/cpu.h"

// fdlibm works on the two 32-bit halves of a double; these give the same
// view without type punning.
static int32_t high_word(double x) { return static_cast<int32_t>(std::bit_cast<uint64_t>(x) >> 32); }

static uint32_t low_word(double x) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(x)); }

static double with_high_word(double x, int32_t high) {
    uint64_t bits = std::bit_cast<uint64_t>(x) & 0xFFFFFFFFu;
    return std::bit_cast<double>(bits | static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32);
}

static double with_low_word(double x, uint32_t low) {
    uint64_t bits = std::bit_cast<uint64_t>(x) & 0xFFFFFFFF00000000u;
    return std::bit_cast<double>(bits | low);
}

static double from_words(uint32_t high, uint32_t low) {
    return std::bit_cast<double>(static_cast<uint64_t>(high) << 32 | low);
}

static double abs_value(double x) { return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & 0x7FFFFFFFFFFFFFFFu); }

// --- Square roots -----------------------------------------------------------

constexpr int32_t SQRTF_MAGIC = 0x5F375A86;
constexpr int64_t SQRT_MAGIC = 0x5FE6EC85E7DE30DA;
constexpr int SQRTF_NEWTON_STEPS = 6;
constexpr int SQRT_NEWTON_STEPS = 8;

float math_sqrtf(float x) {
    int32_t i = std::bit_cast<int32_t>(x);
    float y = std::bit_cast<float>(SQRTF_MAGIC - (i >> 1));
    float half_x = 0.5f * x;
    for (int step = 0; step < SQRTF_NEWTON_STEPS; step++) {
        y = (1.5f - y * half_x * y) * y;
    }
    return y * x;  // x * (1 / sqrt x); exactly 0 for x = 0
}

double math_sqrt(double x) {
    int64_t i = std::bit_cast<int64_t>(x);
    double y = std::bit_cast<double>(SQRT_MAGIC - i / 2);
    double half_x = 0.5 * x;
    for (int step = 0; step < SQRT_NEWTON_STEPS; step++) {
        y = (1.5 - y * half_x * y) * y;
    }
    return y * x;
}

// --- Sine -------------------------------------------------------------------

// x ... x^31 / 31!: exact to rounding up to a half turn (the transform's
// twiddles); the series' tail grows to about 2.4e-11 near a whole turn.
constexpr int SIN_TERMS = 16;

// trunc by clearing the fraction bits below the binary point, with no
// conversion to an integer type that large arguments would overflow;
// values of 2^52 and more (and infinities, NaN) are already whole.
static double truncate(double x) {
    uint64_t bits = std::bit_cast<uint64_t>(x);
    int32_t exponent = static_cast<int32_t>((bits >> 52) & 0x7FF) - 1023;
    if (exponent < 0) {
        return std::bit_cast<double>(bits & 0x8000000000000000u);  // +-0
    }
    if (exponent >= 52) {
        return x;
    }
    return std::bit_cast<double>(bits & ~(0x000FFFFFFFFFFFFFu >> exponent));
}

double math_sin(double x) {
    // Reduce by whole turns towards zero; the result keeps the input's sign.
    x = x - truncate(x / MATH_TWO_PI) * MATH_TWO_PI;

    double a = -x * x;
    double term = x;
    double sum = x;
    for (int k = 1; k < SIN_TERMS; k++) {
        term = term * a / static_cast<double>((2 * k) * (2 * k + 1));
        sum = sum + term;
    }
    return sum;
}

// --- Integer power ----------------------------------------------------------

constexpr double MATH_DOUBLE_MAX = 1.7976931348623157e308;
constexpr double MATH_DOUBLE_TRUE_MIN = 5e-324;

double math_pow_int(double x, int32_t n) {
    double product = 1.0;
    for (int32_t i = 0; i < n; i++) {
        product = product * x;
        double magnitude = product < 0.0 ? -product : product;
        // A NaN fails every comparison and goes on being multiplied.
        if (product == 0.0 || magnitude >= MATH_DOUBLE_MAX || magnitude <= MATH_DOUBLE_TRUE_MIN) {
            break;
        }
    }
    return product;
}

// --- Logarithm (fdlibm e_log.c) ---------------------------------------------
//
// x = 2^k (1 + f) with sqrt(2)/2 < 1 + f < sqrt(2); with s = f / (2 + f),
// ln(1 + f) = 2s + s R(s^2), R a minimax polynomial of degree 7 (error below
// 2^-58.45). ln 2 is split so that k * ln2_hi is exact for |k| < 2000.

static const double LN2_HI = from_words(0x3FE62E42, 0xFEE00000);  // 6.93147180369123816490e-01
static const double LN2_LO = from_words(0x3DEA39EF, 0x35793C76);  // 1.90821492927058770002e-10
static const double TWO54 = from_words(0x43500000, 0x00000000);   // 2^54
static const double LG1 = from_words(0x3FE55555, 0x55555593);     // 6.666666666666735130e-01
static const double LG2 = from_words(0x3FD99999, 0x9997FA04);     // 3.999999999940941908e-01
static const double LG3 = from_words(0x3FD24924, 0x94229359);     // 2.857142874366239149e-01
static const double LG4 = from_words(0x3FCC71C5, 0x1D8E78AF);     // 2.222219843214978396e-01
static const double LG5 = from_words(0x3FC74664, 0x96CB03DE);     // 1.818357216161805012e-01
static const double LG6 = from_words(0x3FC39A09, 0xD078C69F);     // 1.531383769920937332e-01
static const double LG7 = from_words(0x3FC2F112, 0xDF3E5244);     // 1.479819860511658591e-01

double math_log(double x) {
    int32_t hx = high_word(x);
    uint32_t lx = low_word(x);
    int32_t k = 0;
    if (hx < 0x00100000) {  // x < 2^-1022: zero, negative or subnormal
        if (((hx & 0x7FFFFFFF) | lx) == 0) {
            return -TWO54 / (x - x);  // ln(+-0) = -inf
        }
        if (hx < 0) {
            return (x - x) / (x - x);  // ln(negative) = NaN
        }
        k -= 54;
        x *= TWO54;
        hx = high_word(x);
    }
    if (hx >= 0x7FF00000) {
        return x + x;  // +inf or NaN
    }
    k += (hx >> 20) - 1023;
    hx &= 0x000FFFFF;
    int32_t i = (hx + 0x95F64) & 0x100000;
    x = with_high_word(x, hx | (i ^ 0x3FF00000));  // normalise x or x/2 into the interval
    k += i >> 20;
    double f = x - 1.0;
    double dk = static_cast<double>(k);

    if ((0x000FFFFF & (2 + hx)) < 3) {  // |f| < 2^-20
        if (f == 0.0) {
            return k == 0 ? 0.0 : dk * LN2_HI + dk * LN2_LO;
        }
        double r = f * f * (0.5 - 0.33333333333333333 * f);
        return k == 0 ? f - r : dk * LN2_HI - ((r - dk * LN2_LO) - f);
    }

    double s = f / (2.0 + f);
    double z = s * s;
    i = hx - 0x6147A;
    double w = z * z;
    int32_t j = 0x6B851 - hx;
    double t1 = w * (LG2 + w * (LG4 + w * LG6));
    double t2 = z * (LG1 + w * (LG3 + w * (LG5 + w * LG7)));
    i |= j;
    double r = t2 + t1;
    if (i > 0) {  // f far from 0: keep f^2 / 2 apart for accuracy
        double hfsq = 0.5 * f * f;
        return k == 0 ? f - (hfsq - s * (hfsq + r)) : dk * LN2_HI - ((hfsq - (s * (hfsq + r) + dk * LN2_LO)) - f);
    }
    return k == 0 ? f - s * (f - r) : dk * LN2_HI - ((s * (f - r) - dk * LN2_LO) - f);
}

// Several logarithms at once, lane by lane the operations of math_log in
// its order; the branches on i, k and |f| < 2^-20 are all evaluated and one
// result picked per lane, which changes no bits. Taking both sides of the
// |f| < 2^-20 test keeps the quiet bins of a spectrum (|X|^2 + 1 within
// 2^-20 of 1) in the vectors too. Only a lane outside the positive normal
// numbers sends its group of lanes to math_log whole.
#if defined(__SSE2__)

// The integer part of the reduction for four lanes, on 32-bit words.
struct LogReduced {
    __m128i high;    // high word of x or x/2, normalised into the interval
    __m128i k;       // the exponent k
    __m128i far;     // all ones where i > 0: f far from 0, f^2 / 2 kept apart
    __m128i k_zero;  // all ones where k == 0
    __m128i tiny;    // all ones where |f| < 2^-20: the short series
};

// From the high words of four doubles; false when a lane needs math_log
// itself.
static CPU_INLINE bool log_reduce(__m128i hx, LogReduced* out) {
    __m128i outside =
        _mm_or_si128(_mm_cmplt_epi32(hx, _mm_set1_epi32(0x00100000)), _mm_cmpgt_epi32(hx, _mm_set1_epi32(0x7FEFFFFF)));
    if (_mm_movemask_ps(_mm_castsi128_ps(outside)) != 0) {
        return false;
    }
    __m128i k = _mm_sub_epi32(_mm_srai_epi32(hx, 20), _mm_set1_epi32(1023));
    hx = _mm_and_si128(hx, _mm_set1_epi32(0x000FFFFF));
    __m128i i = _mm_and_si128(_mm_add_epi32(hx, _mm_set1_epi32(0x95F64)), _mm_set1_epi32(0x100000));
    out->high = _mm_or_si128(hx, _mm_xor_si128(i, _mm_set1_epi32(0x3FF00000)));
    out->k = _mm_add_epi32(k, _mm_srli_epi32(i, 20));
    out->tiny = _mm_cmplt_epi32(_mm_and_si128(_mm_add_epi32(hx, _mm_set1_epi32(2)), _mm_set1_epi32(0x000FFFFF)),
                                _mm_set1_epi32(3));
    out->far = _mm_cmpgt_epi32(
        _mm_or_si128(_mm_sub_epi32(hx, _mm_set1_epi32(0x6147A)), _mm_sub_epi32(_mm_set1_epi32(0x6B851), hx)),
        _mm_setzero_si128());
    out->k_zero = _mm_cmpeq_epi32(out->k, _mm_setzero_si128());
    return true;
}

// The high words (odd 32-bit words) and low words (even ones) of the four
// doubles held by a and b.
static CPU_INLINE __m128i log_high_words(__m128d a, __m128d b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(a), _mm_castpd_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

static CPU_INLINE __m128i log_low_words(__m128d a, __m128d b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(a), _mm_castpd_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

// One 32-bit mask per lane widened to 64 bits: lanes 0, 1 or lanes 2, 3.
static CPU_INLINE __m128d log_wide_low(__m128i mask) { return _mm_castsi128_pd(_mm_unpacklo_epi32(mask, mask)); }
static CPU_INLINE __m128d log_wide_high(__m128i mask) { return _mm_castsi128_pd(_mm_unpackhi_epi32(mask, mask)); }

// The four lanes of a quad, as the halves LogReduced gives.
struct LogQuad {
    __m128d x[2];       // x normalised, lanes 0, 1 and 2, 3
    __m128d far[2];     // LogReduced::far widened to 64 bits a lane
    __m128d k_zero[2];  // LogReduced::k_zero likewise
    __m128d tiny[2];    // LogReduced::tiny likewise
    __m128i k;          // the four exponents
};

// Part `part` of a quad's lanes in a vector of two lanes, or all four lanes
// in one of four; the halves join by moving bits alone.
static CPU_INLINE void log_part(CpuF64x2* v, const __m128d halves[2], int32_t part) { *v = halves[part]; }
static CPU_INLINE void log_exponents(CpuF64x2* v, __m128i k, int32_t part) {
    *v = _mm_cvtepi32_pd(part == 0 ? k : _mm_unpackhi_epi64(k, k));
}
#if CPU_WIDE
static CPU_INLINE void log_part(CpuF64x4* v, const __m128d halves[2], int32_t) { *v = cpu_join(halves[0], halves[1]); }
static CPU_INLINE void log_exponents(CpuF64x4* v, __m128i k, int32_t) { *v = cpu_from_i32(k); }
#endif

// The floating-point part: x normalised, its k, its masks.
template <class V>
static CPU_INLINE V log_finish(const V& x, const V& dk, const V& far, const V& k_zero, const V& tiny) {
    V f = x - 1.0;
    V s = f / (2.0 + f);
    V z = s * s;
    V w = z * z;
    V t1 = w * (LG2 + w * (LG4 + w * LG6));
    V t2 = z * (LG1 + w * (LG3 + w * (LG5 + w * LG7)));
    V r = t2 + t1;
    V k_hi = dk * LN2_HI;
    V k_lo = dk * LN2_LO;
    V hfsq = (0.5 * f) * f;  // i > 0
    V u = s * (hfsq + r);
    V far_k0 = f - (hfsq - u);
    V far_k = k_hi - ((hfsq - (u + k_lo)) - f);
    V v = s * (f - r);  // i <= 0
    V near_k0 = f - v;
    V near_k = k_hi - ((v - k_lo) - f);
    // |f| < 2^-20. math_log returns f = 0 apart, as 0 or k_hi + k_lo; the
    // forms below give those same bits there: f - 0 * 0 * 0.5 is +0, and
    // k_hi - ((0 - k_lo) - 0) is k_hi + k_lo, both exactly.
    V q = f * f * (0.5 - 0.33333333333333333 * f);
    V tiny_k0 = f - q;
    V tiny_k = k_hi - ((q - k_lo) - f);
    V general = cpu_select(far, cpu_select(k_zero, far_k0, far_k), cpu_select(k_zero, near_k0, near_k));
    return cpu_select(tiny, cpu_select(k_zero, tiny_k0, tiny_k), general);
}

template <class V>
static CPU_INLINE void log_quads_with(const double* in, double* out, int32_t quads) {
    constexpr int32_t lanes = sizeof(V) / sizeof(double);
    for (int32_t q = 0; q < quads; q++, in += 4, out += 4) {
        __m128d a = _mm_loadu_pd(in), b = _mm_loadu_pd(in + 2);
        LogReduced r;
        if (!log_reduce(log_high_words(a, b), &r)) {
            double x[4];
            _mm_storeu_pd(x, a);  // read before writing, for out == in
            _mm_storeu_pd(x + 2, b);
            for (int32_t j = 0; j < 4; j++) out[j] = math_log(x[j]);
            continue;
        }
        __m128i low = log_low_words(a, b);
        LogQuad quad = {
            {_mm_castsi128_pd(_mm_unpacklo_epi32(low, r.high)), _mm_castsi128_pd(_mm_unpackhi_epi32(low, r.high))},
            {log_wide_low(r.far), log_wide_high(r.far)},
            {log_wide_low(r.k_zero), log_wide_high(r.k_zero)},
            {log_wide_low(r.tiny), log_wide_high(r.tiny)},
            r.k};
        for (int32_t part = 0; part < 4 / lanes; part++) {
            V x, dk, far, k_zero, tiny;
            log_part(&x, quad.x, part);
            log_exponents(&dk, quad.k, part);
            log_part(&far, quad.far, part);
            log_part(&k_zero, quad.k_zero, part);
            log_part(&tiny, quad.tiny, part);
            cpu_store(out + part * lanes, log_finish(x, dk, far, k_zero, tiny));
        }
    }
}

static void log_quads(const double* in, double* out, int32_t quads) { log_quads_with<CpuF64x2>(in, out, quads); }

#if CPU_WIDE
CPU_WIDE_TARGET static void log_quads_wide(const double* in, double* out, int32_t quads) {
    log_quads_with<CpuF64x4>(in, out, quads);
}
#endif

#endif  // __SSE2__

static void log_array(const double* in, double* out, int32_t n, bool wide) {
    if (n <= 0) {
        return;
    }
    int32_t done = 0;
#if defined(__SSE2__)
    done = n / 4 * 4;
#if CPU_WIDE
    if (wide && cpu_wide_available()) {
        log_quads_wide(in, out, n / 4);
    } else {
        log_quads(in, out, n / 4);
    }
#else
    log_quads(in, out, n / 4);
#endif
#endif
    (void)wide;
    for (int32_t j = done; j < n; j++) {
        out[j] = math_log(in[j]);
    }
}

void math_log_array(const double* in, double* out, int32_t n) { log_array(in, out, n, true); }

void math_log_array_narrow(const double* in, double* out, int32_t n) { log_array(in, out, n, false); }

// --- Power (fdlibm e_pow.c) -------------------------------------------------
//
// x^y = 2^(y log2 x). log2 |x| is computed as t1 + t2 in extra precision
// from s = (x - b) / (x + b), b = 1 or 1.5, then y is split into a 32-bit
// head and a tail so that y * log2 x = p_h + p_l with p_h exact; 2^(p_h + p_l)
// = 2^n * exp(r) with |r| <= ln2 / 2 by a Remez rational form.

static const double BP[2] = {1.0, 1.5};
static const double DP_H[2] = {0.0, from_words(0x3FE2B803, 0x40000000)};  // 5.84962487220764160156e-01
static const double DP_L[2] = {0.0, from_words(0x3E4CFDEB, 0x43CFD006)};  // 1.35003920212974897128e-08
static const double TWO53 = from_words(0x43400000, 0x00000000);           // 2^53
static const double POW_HUGE = 1.0e300;
static const double POW_TINY = 1.0e-300;
static const double L1 = from_words(0x3FE33333, 0x33333303);        // 5.99999999999994648725e-01
static const double L2 = from_words(0x3FDB6DB6, 0xDB6FABFF);        // 4.28571428578550184252e-01
static const double L3 = from_words(0x3FD55555, 0x518F264D);        // 3.33333329818377432918e-01
static const double L4 = from_words(0x3FD17460, 0xA91D4101);        // 2.72728123808534006489e-01
static const double L5 = from_words(0x3FCD864A, 0x93C9DB65);        // 2.30660745775561754067e-01
static const double L6 = from_words(0x3FCA7E28, 0x4A454EEF);        // 2.06975017800338417784e-01
static const double P1 = from_words(0x3FC55555, 0x5555553E);        // 1.66666666666666019037e-01
static const double P2 = from_words(0xBF66C16C, 0x16BEBD93);        // -2.77777777770155933842e-03
static const double P3 = from_words(0x3F11566A, 0xAF25DE2C);        // 6.61375632143793436117e-05
static const double P4 = from_words(0xBEBBBD41, 0xC5D26BF1);        // -1.65339022054652515390e-06
static const double P5 = from_words(0x3E663769, 0x72BEA4D0);        // 4.13813679705723846039e-08
static const double LG2_FULL = from_words(0x3FE62E42, 0xFEFA39EF);  // 6.93147180559945286227e-01
static const double LG2_H = from_words(0x3FE62E43, 0x00000000);     // 6.93147182464599609375e-01
static const double LG2_L = from_words(0xBE205C61, 0x0CA86C39);     // -1.90465429995776804525e-09
static const double OVT = 8.0085662595372944372e-17;                // -(1024 - log2(overflow + 0.5 ulp))
static const double CP = from_words(0x3FEEC709, 0xDC3A03FD);        // 2 / (3 ln 2)
static const double CP_H = from_words(0x3FEEC709, 0xE0000000);      // cp rounded to 32 bits
static const double CP_L = from_words(0xBE3E2FE0, 0x145B01F5);      // tail of cp_h
static const double IVLN2 = from_words(0x3FF71547, 0x652B82FE);     // 1 / ln 2
static const double IVLN2_H = from_words(0x3FF71547, 0x60000000);   // 1 / ln 2 to 24 bits
static const double IVLN2_L = from_words(0x3E54AE0B, 0xF85DDF44);   // its tail

// x * 2^n for a normal x of magnitude about 1, rounded once, as fdlibm's
// scalbn does for the subnormal results of pow.
static double scale_by_power_of_two(double x, int32_t n) {
    int32_t hx = high_word(x);
    int32_t k = ((hx & 0x7FF00000) >> 20) + n;
    if (k > 0x7FE) {
        return POW_HUGE * (x < 0 ? -POW_HUGE : POW_HUGE);
    }
    if (k > 0) {
        return with_high_word(x, (hx & static_cast<int32_t>(0x800FFFFF)) | (k << 20));
    }
    if (k <= -54) {
        return POW_TINY * (x < 0 ? -POW_TINY : POW_TINY);
    }
    k += 54;
    return with_high_word(x, (hx & static_cast<int32_t>(0x800FFFFF)) | (k << 20)) *
           from_words(0x3C900000, 0x00000000);  // 2^-54
}

double math_pow(double x, double y) {
    int32_t hx = high_word(x);
    uint32_t lx = low_word(x);
    int32_t hy = high_word(y);
    uint32_t ly = low_word(y);
    int32_t ix = hx & 0x7FFFFFFF;
    int32_t iy = hy & 0x7FFFFFFF;

    if ((iy | ly) == 0) {
        return 1.0;  // x^0 = 1, even for NaN x
    }
    if (ix > 0x7FF00000 || (ix == 0x7FF00000 && lx != 0) || iy > 0x7FF00000 || (iy == 0x7FF00000 && ly != 0)) {
        return x + y;  // NaN, including 1^NaN
    }

    // For x < 0: 0 when y is not an integer, 1 when odd, 2 when even.
    int32_t yisint = 0;
    if (hx < 0) {
        if (iy >= 0x43400000) {
            yisint = 2;  // |y| >= 2^53: every such double is even
        } else if (iy >= 0x3FF00000) {
            int32_t e = (iy >> 20) - 0x3FF;
            if (e > 20) {
                uint32_t j = ly >> (52 - e);
                if ((j << (52 - e)) == ly) {
                    yisint = 2 - static_cast<int32_t>(j & 1);
                }
            } else if (ly == 0) {
                int32_t j = iy >> (20 - e);
                if ((j << (20 - e)) == iy) {
                    yisint = 2 - (j & 1);
                }
            }
        }
    }

    if (ly == 0) {
        if (iy == 0x7FF00000) {  // y = +-inf
            if (((ix - 0x3FF00000) | static_cast<int32_t>(lx)) == 0) {
                return y - y;  // (+-1)^+-inf = NaN
            }
            if (ix >= 0x3FF00000) {
                return hy >= 0 ? y : 0.0;  // |x| > 1
            }
            return hy < 0 ? -y : 0.0;  // |x| < 1
        }
        if (iy == 0x3FF00000) {
            return hy < 0 ? 1.0 / x : x;
        }
        if (hy == 0x40000000) {
            return x * x;
        }
        if (hy == 0x3FE00000 && hx >= 0) {
            return math_sqrt(x);
        }
    }

    double ax = abs_value(x);
    if (lx == 0 && (ix == 0x7FF00000 || ix == 0 || ix == 0x3FF00000)) {  // +-0, +-inf, +-1
        double z = ax;
        if (hy < 0) {
            z = 1.0 / z;
        }
        if (hx < 0) {
            if (((ix - 0x3FF00000) | yisint) == 0) {
                z = (z - z) / (z - z);  // (-1)^non-integer = NaN
            } else if (yisint == 1) {
                z = -z;
            }
        }
        return z;
    }

    int32_t n = (hx >> 31) + 1;  // 0 for negative x
    if ((n | yisint) == 0) {
        return (x - x) / (x - x);  // (negative)^non-integer = NaN
    }
    double sign = 1.0;
    if ((n | (yisint - 1)) == 0) {
        sign = -1.0;  // (negative)^odd
    }

    double t1;
    double t2;
    if (iy > 0x41E00000) {      // |y| > 2^31
        if (iy > 0x43F00000) {  // |y| > 2^64: must overflow or underflow
            if (ix <= 0x3FEFFFFF) {
                return hy < 0 ? POW_HUGE * POW_HUGE : POW_TINY * POW_TINY;
            }
            if (ix >= 0x3FF00000) {
                return hy > 0 ? POW_HUGE * POW_HUGE : POW_TINY * POW_TINY;
            }
        }
        if (ix < 0x3FEFFFFF) {
            return hy < 0 ? sign * POW_HUGE * POW_HUGE : sign * POW_TINY * POW_TINY;
        }
        if (ix > 0x3FF00000) {
            return hy > 0 ? sign * POW_HUGE * POW_HUGE : sign * POW_TINY * POW_TINY;
        }
        // |1 - x| <= 2^-20: log(x) by x - x^2/2 + x^3/3 - x^4/4.
        double t = ax - 1.0;
        double w = (t * t) * (0.5 - t * (0.3333333333333333333333 - t * 0.25));
        double u = IVLN2_H * t;
        double v = t * IVLN2_L - w * IVLN2;
        t1 = with_low_word(u + v, 0);
        t2 = v - (t1 - u);
    } else {
        n = 0;
        if (ix < 0x00100000) {  // subnormal x
            ax *= TWO53;
            n -= 53;
            ix = high_word(ax);
        }
        n += (ix >> 20) - 0x3FF;
        int32_t j = ix & 0x000FFFFF;
        ix = j | 0x3FF00000;
        int k;
        if (j <= 0x3988E) {
            k = 0;  // |x| < sqrt(3/2)
        } else if (j < 0xBB67A) {
            k = 1;  // |x| < sqrt(3)
        } else {
            k = 0;
            n += 1;
            ix -= 0x00100000;
        }
        ax = with_high_word(ax, ix);

        // ss = s_h + s_l = (x - b) / (x + b)
        double u = ax - BP[k];
        double v = 1.0 / (ax + BP[k]);
        double ss = u * v;
        double s_h = with_low_word(ss, 0);
        double t_h = from_words(static_cast<uint32_t>(((ix >> 1) | 0x20000000) + 0x00080000 + (k << 18)), 0);
        double t_l = ax - (t_h - BP[k]);
        double s_l = v * ((u - s_h * t_h) - s_h * t_l);

        double s2 = ss * ss;
        double r = s2 * s2 * (L1 + s2 * (L2 + s2 * (L3 + s2 * (L4 + s2 * (L5 + s2 * L6)))));
        r += s_l * (s_h + ss);
        s2 = s_h * s_h;
        t_h = with_low_word(3.0 + s2 + r, 0);
        t_l = r - ((t_h - 3.0) - s2);
        u = s_h * t_h;
        v = s_l * t_h + t_l * ss;
        double p_h = with_low_word(u + v, 0);
        double p_l = v - (p_h - u);
        double z_h = CP_H * p_h;
        double z_l = CP_L * p_h + p_l * CP + DP_L[k];
        // log2(ax) = n + dp_h + z_h + z_l
        double t = static_cast<double>(n);
        t1 = with_low_word(((z_h + z_l) + DP_H[k]) + t, 0);
        t2 = z_l - (((t1 - t) - DP_H[k]) - z_h);
    }

    // (y1 + y2) * (t1 + t2) with y1 the head of y.
    double y1 = with_low_word(y, 0);
    double p_l = (y - y1) * t1 + y * t2;
    double p_h = y1 * t1;
    double z = p_l + p_h;
    int32_t j = high_word(z);
    int32_t i = static_cast<int32_t>(low_word(z));
    if (j >= 0x40900000) {  // z >= 1024
        if (((j - 0x40900000) | i) != 0) {
            return sign * POW_HUGE * POW_HUGE;
        }
        if (p_l + OVT > z - p_h) {
            return sign * POW_HUGE * POW_HUGE;
        }
    } else if ((j & 0x7FFFFFFF) >= 0x4090CC00) {  // z <= -1075
        if (((j - static_cast<int32_t>(0xC090CC00)) | i) != 0) {
            return sign * POW_TINY * POW_TINY;
        }
        if (p_l <= z - p_h) {
            return sign * POW_TINY * POW_TINY;
        }
    }

    // 2^(p_h + p_l) = 2^n * 2^(remaining), n the nearest integer to z.
    i = j & 0x7FFFFFFF;
    int32_t k = (i >> 20) - 0x3FF;
    n = 0;
    if (i > 0x3FE00000) {  // |z| > 0.5
        n = j + (0x00100000 >> (k + 1));
        k = ((n & 0x7FFFFFFF) >> 20) - 0x3FF;
        double t = from_words(static_cast<uint32_t>(n & ~(0x000FFFFF >> k)), 0);
        n = ((n & 0x000FFFFF) | 0x00100000) >> (20 - k);
        if (j < 0) {
            n = -n;
        }
        p_h -= t;
    }
    double t = with_low_word(p_l + p_h, 0);
    double u = t * LG2_H;
    double v = (p_l - (t - p_h)) * LG2_FULL + t * LG2_L;
    z = u + v;
    double w = v - (z - u);
    t = z * z;
    t1 = z - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
    double r = (z * t1) / (t1 - 2.0) - (w + z * w);
    z = 1.0 - (r - z);
    j = high_word(z);
    int32_t shifted = static_cast<int32_t>(static_cast<uint32_t>(n) << 20);
    if (((j + shifted) >> 20) <= 0) {
        z = scale_by_power_of_two(z, n);  // subnormal result
    } else {
        z = with_high_word(z, j + shifted);
    }
    return sign * z;
}

int32_t math_trunc_i32(double x) {
    if (!(x == x)) {
        return 0;
    }
    if (x >= 2147483648.0) {
        return INT32_MAX;
    }
    if (x <= -2147483649.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(x);
}
