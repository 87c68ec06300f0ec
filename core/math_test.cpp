#include "core/math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double PI = 3.141592653589793;

// Distance in units in the last place, counting across zero, so that
// neighbouring doubles are 1 apart.
int64_t ordered(double x) {
    int64_t bits = std::bit_cast<int64_t>(x);
    return bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
}

uint64_t ulp_distance(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b) ? 0 : std::numeric_limits<uint64_t>::max();
    }
    int64_t d = ordered(a) - ordered(b);
    return static_cast<uint64_t>(d < 0 ? -d : d);
}

int64_t float_ulp_distance(float a, float b) {
    int64_t d = int64_t{std::bit_cast<int32_t>(a)} - std::bit_cast<int32_t>(b);
    return d < 0 ? -d : d;
}

// Same value, sign of zero and infinity included; any NaN matches any NaN.
void expect_same(double actual, double expected) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
    } else {
        EXPECT_EQ(std::bit_cast<uint64_t>(actual), std::bit_cast<uint64_t>(expected))
            << actual << " expected " << expected;
    }
}

TEST(MathSqrt, ExamplesWithinOneUlp) {
    EXPECT_LE(float_ulp_distance(math_sqrtf(2.0f), std::sqrt(2.0f)), 1);
    EXPECT_LE(ulp_distance(math_sqrt(2.0), std::sqrt(2.0)), 1u);
    EXPECT_LE(ulp_distance(math_sqrt(640000.0 / 1.7777777777777777), 600.0), 1u);
    const float floats[] = {1.0f, 4.0f, 0.25f, 3.0f, 1e-20f, 12345.678f, 1e30f};
    for (float x : floats) {
        EXPECT_LE(float_ulp_distance(math_sqrtf(x), std::sqrt(x)), 1) << x;
    }
    EXPECT_EQ(math_sqrtf(0.0f), 0.0f);
    EXPECT_EQ(math_sqrt(0.0), 0.0);
}

// The bit trick and the Newton steps leave at most two units of error over
// the whole range the rasteriser and the screen sizing use.
TEST(MathSqrt, SampleWithinTwoUlps) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> exponent(-60.0, 60.0);
    uint64_t worst = 0;
    int64_t worst_float = 0;
    for (int i = 0; i < 200000; i++) {
        double x = std::exp2(exponent(rng));
        worst = std::max(worst, ulp_distance(math_sqrt(x), std::sqrt(x)));
        float xf = static_cast<float>(x);
        worst_float = std::max(worst_float, float_ulp_distance(math_sqrtf(xf), std::sqrt(xf)));
    }
    EXPECT_LE(worst, 2u);
    EXPECT_LE(worst_float, 2);
}

TEST(MathSin, Examples) {
    EXPECT_LE(ulp_distance(math_sin(PI / 2), 1.0), 1u);
    EXPECT_LE(ulp_distance(math_sin(7.0), math_sin(7.0 - 2 * PI)), 1u);
    EXPECT_LE(ulp_distance(math_sin(7.0), std::sin(7.0)), 2u);
    expect_same(math_sin(0.0), 0.0);
    EXPECT_EQ(math_sin(-1.25), -math_sin(1.25));
    EXPECT_NEAR(math_sin(-20.0), std::sin(-20.0), 1e-14);
    EXPECT_TRUE(std::isnan(math_sin(INF)));
    EXPECT_TRUE(std::isnan(math_sin(NAN_VALUE)));
}

// Sixteen terms are exact to rounding over the half turn the transform's
// twiddles use; towards a whole turn the series' tail shows (about 2.4e-11
// at 2 pi).
TEST(MathSin, AccuracyOverTheReducedRange) {
    std::mt19937_64 rng(11);
    struct Range {
        double limit;
        double tolerance;
    };
    const Range ranges[] = {{PI, 1e-15}, {2 * PI, 3e-11}};
    for (const Range& r : ranges) {
        std::uniform_real_distribution<double> angle(-r.limit, r.limit);
        double worst = 0;
        for (int i = 0; i < 200000; i++) {
            double x = angle(rng);
            worst = std::max(worst, std::fabs(math_sin(x) - std::sin(x)));
        }
        EXPECT_LE(worst, r.tolerance) << r.limit;
    }
}

TEST(MathPowInt, RepeatedProductWithEarlyStops) {
    struct Case {
        double x;
        int32_t n;
        double expected;
    };
    const Case cases[] = {
        {2.0, 10, 1024.0},  {3.0, 0, 1.0},   {3.0, -5, 1.0},
        {-2.0, 3, -8.0},    {1.5, 2, 2.25},  {10.0, 400, INF},        // stops at +inf after 309 products
        {-10.0, 401, -INF},                                           // magnitude, not value, is tested
        {0.0, 5, 0.0},      {-0.0, 3, -0.0}, {0.5, 1100, 0x1p-1074},  // stops at the smallest subnormal, never 0
        {1e200, 3, INF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "^" << c.n);
        expect_same(math_pow_int(c.x, c.n), c.expected);
    }
    EXPECT_TRUE(std::isnan(math_pow_int(NAN_VALUE, 3)));
}

TEST(MathLog, SpecialValues) {
    struct Case {
        double x;
        double expected;
    };
    const Case cases[] = {
        {1.0, 0.0},        {0.0, -INF},
        {-0.0, -INF},      {-1.0, NAN_VALUE},
        {-INF, NAN_VALUE}, {-0x1p-1074, NAN_VALUE},
        {INF, INF},        {NAN_VALUE, NAN_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        expect_same(math_log(c.x), c.expected);
    }
    EXPECT_LE(ulp_distance(math_log(0x1p-1074), std::log(0x1p-1074)), 1u);  // subnormal, scaled first
    EXPECT_LE(ulp_distance(math_log(2.0), 0.6931471805599453), 1u);
}

// Every normal exponent, subnormals, and the neighbourhood of 1 where the
// short series path runs.
TEST(MathLog, WithinOneUlpOfTheCLibrary) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> near_one(-1e-5, 1e-5);
    uint64_t worst = 0;
    double worst_x = 0;
    int samples = 0;
    for (int i = 0; i < 1200000; i++) {
        uint64_t mantissa = rng() & 0x000FFFFFFFFFFFFFu;
        double x;
        switch (i % 3) {
        case 0:
            x = std::bit_cast<double>((rng() % 2046 + 1) << 52 | mantissa);
            break;
        case 1:
            x = std::bit_cast<double>(mantissa | 1);
            break;  // subnormal
        default:
            x = 1.0 + near_one(rng);
            break;
        }
        uint64_t d = ulp_distance(math_log(x), std::log(x));
        if (d > worst) {
            worst = d;
            worst_x = x;
        }
        samples++;
    }
    RecordProperty("samples", samples);
    RecordProperty("max_ulp", std::to_string(worst));
    EXPECT_LE(worst, 1u) << "worst at " << worst_x << " of " << samples << " samples";
}

// The array form must give math_log's bits for every input, whichever way
// a lane is computed: random patterns over all exponents and signs, the
// edges of the reduction (hx around 0x6A09C, where x is halved), of the
// two polynomial forms (0x6147A, 0x6B851) and of the |f| < 2^-20 series,
// the powers the cepstrum takes (>= 1), and every special value, shuffled
// so that ordinary lanes share a pair with special ones.
TEST(MathLogArray, MatchesMathLogBitForBit) {
    std::mt19937_64 rng(11);
    std::vector<double> xs;
    for (int i = 0; i < 400000; i++) {
        xs.push_back(std::bit_cast<double>(rng()));
    }
    const uint32_t edges[] = {0x6A09B, 0x6A09C, 0x6A09D, 0x61479, 0x6147A, 0x6B850, 0x6B851, 0x6B852,
                              0xFFFFC, 0xFFFFD, 0xFFFFE, 0xFFFFF, 0x00000, 0x00001, 0x00002, 0x00003};
    for (uint32_t e : edges) {
        for (uint64_t exponent : {0x001u, 0x3FEu, 0x3FFu, 0x400u, 0x7FEu}) {
            for (int i = 0; i < 200; i++) {
                uint64_t low = i < 2 ? (i == 0 ? 0u : 0xFFFFFFFFu) : (rng() & 0xFFFFFFFFu);
                xs.push_back(std::bit_cast<double>(exponent << 52 | uint64_t{e} << 32 | low));
            }
        }
    }
    std::uniform_real_distribution<double> bin(-2000.0, 2000.0);
    for (int i = 0; i < 100000; i++) {
        double re = bin(rng) * std::ldexp(1.0, -static_cast<int>(rng() % 40));
        double im = bin(rng) * std::ldexp(1.0, -static_cast<int>(rng() % 40));
        xs.push_back(re * re + im * im + 1.0);
    }
    for (int ulps = -40; ulps <= 40; ulps++) {
        xs.push_back(std::nextafter(1.0, ulps < 0 ? 0.0 : 2.0) + ulps * 0x1p-52);
        xs.push_back(1.0 + 0x1p-20 + ulps * 0x1p-52);
        xs.push_back(1.0 - 0x1p-20 + ulps * 0x1p-53);
    }
    const double specials[] = {0.0,
                               -0.0,
                               0x1p-1074,
                               0x1p-1060,
                               0x1.fffffffffffffp-1023,
                               -0x1p-1074,
                               0x1p-1022,
                               1.0,
                               2.0,
                               0.5,
                               -1.0,
                               1.7976931348623157e308,
                               INF,
                               -INF,
                               NAN_VALUE,
                               -NAN_VALUE,
                               std::numeric_limits<double>::signaling_NaN()};
    for (int copy = 0; copy < 50; copy++) {
        xs.insert(xs.end(), std::begin(specials), std::end(specials));
    }
    std::shuffle(xs.begin(), xs.end(), rng);
    xs.push_back(3.0);  // an odd count leaves a last lane alone

    std::vector<double> expected(xs.size());
    for (size_t i = 0; i < xs.size(); i++) {
        expected[i] = math_log(xs[i]);
    }
    auto check = [&](const std::vector<double>& got, size_t from, const char* how) {
        for (size_t i = from; i < xs.size(); i++) {
            if (std::bit_cast<uint64_t>(got[i]) != std::bit_cast<uint64_t>(expected[i])) {
                ADD_FAILURE() << how << ": log(" << xs[i] << ") [" << std::hex << std::bit_cast<uint64_t>(xs[i])
                              << "] gave " << std::bit_cast<uint64_t>(got[i]) << ", not "
                              << std::bit_cast<uint64_t>(expected[i]);
                return;
            }
        }
    };
    int32_t n = static_cast<int32_t>(xs.size());
    using LogArray = void (*)(const double*, double*, int32_t);
    for (LogArray log_array : {math_log_array, math_log_array_narrow}) {
        SCOPED_TRACE(log_array == math_log_array ? "widest" : "narrow");
        std::vector<double> out(xs.size());
        log_array(xs.data(), out.data(), n);
        check(out, 0, "apart");
        for (size_t from = 1; from < 4; from++) {  // the groups of lanes fall the other ways
            std::vector<double> shifted(xs.size());
            log_array(xs.data() + from, shifted.data() + from, n - static_cast<int32_t>(from));
            check(shifted, from, "shifted");
        }
        std::vector<double> in_place = xs;
        log_array(in_place.data(), in_place.data(), n);
        check(in_place, 0, "in place");
    }

    double untouched[2] = {5.0, 5.0};
    math_log_array(untouched, untouched, 0);
    math_log_array_narrow(untouched, untouched, -3);
    EXPECT_EQ(untouched[0], 5.0);
    EXPECT_EQ(untouched[1], 5.0);
}

// The |f| < 2^-20 series in the vectors: the high words whose 20 fraction
// bits are 0xFFFFE, 0xFFFFF or 0 at every exponent with random low words,
// and a dense sample of the cepstrum's quiet bins, 1 + |X|^2 for |X|^2 below
// 2^-20 (and just under 1). Whole groups of quiet lanes are the case a
// spectrum's high bins give; mixed with ordinary lanes, each group takes
// both forms at once.
TEST(MathLogArray, QuietRangeMatchesMathLog) {
    std::mt19937_64 rng(20);
    std::vector<double> quiet;
    for (uint64_t exponent = 1; exponent < 0x7FF; exponent++) {
        for (uint64_t fraction : {0xFFFFEu, 0xFFFFFu, 0x00000u}) {
            for (int i = 0; i < 36; i++) {
                uint64_t low = i == 0 ? 0u : i == 1 ? 1u : i == 2 ? 0xFFFFFFFFu : rng() & 0xFFFFFFFFu;
                quiet.push_back(std::bit_cast<double>(exponent << 52 | fraction << 32 | low));
            }
        }
    }
    for (int i = 0; i < 1 << 20; i++) {
        uint64_t step = rng() >> (i % 2 == 0 ? 32 : 32 + rng() % 32);  // below 2^32 ulps: within 2^-20 of 1
        quiet.push_back(std::bit_cast<double>(std::bit_cast<uint64_t>(1.0) + step));
        if (i % 8 == 0) quiet.push_back(std::bit_cast<double>(std::bit_cast<uint64_t>(1.0) - 1 - (step >> 1)));
    }
    std::shuffle(quiet.begin(), quiet.end(), rng);
    std::vector<double> mixed;
    for (size_t i = 0; i < 200000; i++) {
        mixed.push_back(i % 3 == 0 ? 1.0 + std::ldexp(static_cast<double>(rng() % 1000000), -10) : quiet[i]);
    }

    using LogArray = void (*)(const double*, double*, int32_t);
    for (const std::vector<double>* xs : {&quiet, &mixed}) {
        for (LogArray log_array : {math_log_array, math_log_array_narrow}) {
            SCOPED_TRACE(log_array == math_log_array ? "widest" : "narrow");
            std::vector<double> out(xs->size());
            log_array(xs->data(), out.data(), static_cast<int32_t>(xs->size()));
            size_t wrong = 0;
            for (size_t i = 0; i < xs->size(); i++) {
                if (std::bit_cast<uint64_t>(out[i]) != std::bit_cast<uint64_t>(math_log((*xs)[i])) && wrong++ < 5)
                    ADD_FAILURE() << std::hex << "log of " << std::bit_cast<uint64_t>((*xs)[i]) << " gave "
                                  << std::bit_cast<uint64_t>(out[i]);
            }
            EXPECT_EQ(wrong, 0u);
        }
    }
}

TEST(MathPow, SpecialValues) {
    struct Case {
        double x;
        double y;
        double expected;
    };
    const double third = 1.0 / 3.0;
    const Case cases[] = {
        // A zero exponent wins over everything, NaN included.
        {NAN_VALUE, 0.0, 1.0},
        {NAN_VALUE, -0.0, 1.0},
        {INF, 0.0, 1.0},
        {0.0, 0.0, 1.0},
        // NaN otherwise, even for a base of 1.
        {1.0, NAN_VALUE, NAN_VALUE},
        {NAN_VALUE, 1.0, NAN_VALUE},
        {2.0, NAN_VALUE, NAN_VALUE},
        // +-1 to an infinite power.
        {1.0, INF, NAN_VALUE},
        {1.0, -INF, NAN_VALUE},
        {-1.0, INF, NAN_VALUE},
        {-1.0, -INF, NAN_VALUE},
        // The short cuts for y = 1, -1, 2, 0.5.
        {-3.5, 1.0, -3.5},
        {4.0, -1.0, 0.25},
        {-3.0, 2.0, 9.0},
        {1e200, 2.0, INF},
        {2.0, 0.5, math_sqrt(2.0)},
        {-0.0, 0.5, 0.0},
        {INF, 0.5, INF},
        {-4.0, 0.5, NAN_VALUE},
        // Negative bases.
        {-8.0, third, NAN_VALUE},
        {-2.0, 3.0, -8.0},
        {-2.0, 4.0, 16.0},
        {-2.0, -3.0, -0.125},
        {-1.0, 3.0, -1.0},
        {-1.0, 4.0, 1.0},
        {-1.0, 2.5, NAN_VALUE},
        {-2.0, 0x1p53, INF},
        {-0.5, 0x1p53 + 2, 0.0},
        {-1.0, 0x1p52 + 1, -1.0},
        {-1.0, 0x1p52 + 2, 1.0},
        {-1.0, 0x1p30 + 0.5, NAN_VALUE},
        {-2.0, 0x1p22 + 1, -INF},
        {-0.5, 0x1p22 + 1, -0.0},
        // Infinite exponents.
        {0.5, INF, 0.0},
        {2.0, INF, INF},
        {0.5, -INF, INF},
        {2.0, -INF, 0.0},
        {-0.5, INF, 0.0},
        {-2.0, -INF, 0.0},
        {-2.0, INF, INF},
        // Zero bases.
        {0.0, 3.0, 0.0},
        {-0.0, 3.0, -0.0},
        {-0.0, 4.0, 0.0},
        {0.0, -1.0, INF},
        {-0.0, -1.0, -INF},
        {-0.0, -3.0, -INF},
        {-0.0, -4.0, INF},
        {0.0, -0.5, INF},
        {-0.0, -0.5, INF},
        // Infinite bases.
        {INF, 3.0, INF},
        {INF, -1.0, 0.0},
        {-INF, 3.0, -INF},
        {-INF, 4.0, INF},
        {-INF, -3.0, -0.0},
        {-INF, -4.0, 0.0},
        {-INF, -1.0, -0.0},
        {INF, -0.5, 0.0},
        {-INF, 0.5, INF},
        // Overflow and underflow, with the sign of an odd power.
        {10.0, 400.0, INF},
        {-10.0, 401.0, -INF},
        {10.0, -400.0, 0.0},
        {-10.0, -401.0, -0.0},
        {2.0, 1024.0, INF},
        {2.0, -1075.0, 0.0},
        {2.0, -1074.0, 0x1p-1074},
        {2.0, 1023.0, 0x1p1023},
        {1.0000001, 1e20, INF},
        {0.9999999, 1e20, 0.0},
        {1.0000001, -1e20, 0.0},
        {3.0, 1e300, INF},
        {1.0, 1e300, 1.0},
        {1.0, -3.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " ^ " << c.y);
        expect_same(math_pow(c.x, c.y), c.expected);
    }
}

// Ordinary arguments from every path of the algorithm: wide bases and
// exponents, bases below 4, |y| > 2^31 with x close to 1, negative bases
// with integer exponents, subnormal bases, and results in the subnormal
// range.
TEST(MathPow, WithinOneUlpOfTheCLibrary) {
#ifdef _WIN32
    // Windows' pow (and Wine's) is off by far more than one unit for some of
    // these arguments; the reference table below stands in for it there.
    GTEST_SKIP() << "the platform's pow is no oracle; see WithinOneUlpOfReferenceValues";
#endif
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    uint64_t worst = 0;
    double worst_x = 0;
    double worst_y = 0;
    int samples = 0;
    for (int i = 0; i < 1200000; i++) {
        double x;
        double y;
        switch (i % 6) {
        case 0:
            x = std::exp2(unit(rng) * 60 - 30);
            y = unit(rng) * 60 - 30;
            break;
        case 1:
            x = unit(rng) * 4;
            y = unit(rng) * 200 - 100;
            break;
        case 2:
            x = 1.0 + (unit(rng) * 2e-10 - 1e-10);
            y = (unit(rng) < 0.5 ? -1 : 1) * (3e9 + unit(rng) * 1e12);
            break;
        case 3:
            if (i % 12 == 3) {
                x = -(unit(rng) * 10 + 0.1);
                y = std::floor(unit(rng) * 200 - 100);
            } else {  // odd and even exponents beyond 2^20
                x = -(1.0 + (unit(rng) * 2e-9 - 1e-9));
                y = std::floor(unit(rng) * 2e9 - 1e9);
            }
            break;
        case 4:
            x = std::bit_cast<double>((rng() & 0x000FFFFFFFFFFFFFu) | 1);
            y = unit(rng) * 1.8 - 0.9;
            break;
        default:
            x = unit(rng) * 0.5 + 0.25;
            y = 1000 + unit(rng) * 1000;
            break;
        }
        if (y == 0.5 || y == 2.0 || y == 1.0 || y == -1.0) {
            continue;  // the short cuts, checked exactly above
        }
        uint64_t d = ulp_distance(math_pow(x, y), std::pow(x, y));
        if (d > worst) {
            worst = d;
            worst_x = x;
            worst_y = y;
        }
        samples++;
    }
    RecordProperty("samples", samples);
    RecordProperty("max_ulp", std::to_string(worst));
    EXPECT_LE(worst, 1u) << "worst at " << worst_x << " ^ " << worst_y << " of " << samples << " samples";
}

// The same kinds of argument with glibc's results, written on Linux by
// tools/make_pow_reference.py, so that every target checks against the
// same oracle.
TEST(MathPow, WithinOneUlpOfReferenceValues) {
    std::FILE* f = std::fopen(VELMORA_SOURCE_DIR "/core/testdata/pow_reference.txt", "r");
    ASSERT_NE(f, nullptr);
    unsigned long long xb = 0, yb = 0, zb = 0;
    int cases = 0;
    uint64_t worst = 0;
    while (std::fscanf(f, "%llx %llx %llx", &xb, &yb, &zb) == 3) {
        double x = std::bit_cast<double>(uint64_t{xb});
        double y = std::bit_cast<double>(uint64_t{yb});
        uint64_t d = ulp_distance(math_pow(x, y), std::bit_cast<double>(uint64_t{zb}));
        EXPECT_LE(d, 1u) << x << " ^ " << y;
        if (d > worst) worst = d;
        cases++;
    }
    std::fclose(f);
    EXPECT_EQ(cases, 1200);
    RecordProperty("max_ulp", std::to_string(worst));
}

}  // namespace

TEST(MathTruncI32, TruncatesTowardZeroAndSaturates) {
    struct Case {
        double x;
        int32_t expected;
    };
    const Case cases[] = {
        {3.99, 3},
        {-3.99, -3},
        {-0.5, 0},
        {2147483647.9, INT32_MAX},
        {2147483648.0, INT32_MAX},
        {-2147483648.9, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {1e300, INT32_MAX},
        {-1e300, INT32_MIN},
        {INF, INT32_MAX},
        {-INF, INT32_MIN},
        {NAN_VALUE, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(math_trunc_i32(c.x), c.expected) << c.x;
    }
}

// Widgets saturate 64-bit pixel arithmetic through the same function.
TEST(MathTruncI32, SaturatesSixtyFourBitIntegers) {
    struct Case {
        int64_t v;
        int32_t expected;
    };
    const Case cases[] = {
        {INT32_MAX, INT32_MAX},
        {int64_t{INT32_MAX} + 1, INT32_MAX},
        {INT32_MIN, INT32_MIN},
        {int64_t{INT32_MIN} - 1, INT32_MIN},
        {INT64_MAX, INT32_MAX},
        {INT64_MIN, INT32_MIN},
        {-7, -7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(math_trunc_i32(static_cast<double>(c.v)), c.expected) << c.v;
    }
}
