// The system's own numeric functions, used instead of the platform's maths
// library so that results are the same bits on every compiler and target.
// The logarithm and power follow the fdlibm algorithms.
#pragma once

#include <cstdint>

constexpr double MATH_TWO_PI = 6.283185307179586;    // a whole turn, the double nearest 2 pi
constexpr double MATH_HALF_PI = 1.5707963267948966;  // a quarter turn: cos x = math_sin(MATH_HALF_PI - x)

// Square roots: reciprocal-square-root bit trick and Newton steps; for x >= 0.
float math_sqrtf(float x);
double math_sqrt(double x);

// sin x by its Taylor series after reduction by whole turns; callers take
// cos x as math_sin(pi/2 - x).
double math_sin(double x);

// x^n by repeated multiplication, n <= 0 gives 1; stops early at 0,
// overflow or underflow.
double math_pow_int(double x, int32_t n);

// Natural logarithm (fdlibm): ln(+-0) = -inf, ln(negative) = NaN.
double math_log(double x);

// math_log of in[0 ... n-1] into out[0 ... n-1], bit for bit, four at a
// time: in one 256-bit register where the processor has AVX (found at run
// time; not on Windows), else in two of SSE2's where the target has it.
// `out` may be `in`; n <= 0 does nothing.
void math_log_array(const double* in, double* out, int32_t n);

// The same, never wider than 128 bits, so that both forms can be tested
// and measured on one machine.
void math_log_array_narrow(const double* in, double* out, int32_t n);

// Truncation toward zero into 32 bits that never overflows: NaN gives 0 and
// anything beyond the range its nearest limit (a plain cast is undefined
// there). Floats pass through double exactly. So it also saturates 64-bit
// integers: one in the 32-bit range converts to double exactly, and one
// beyond it stays beyond the limits after rounding.
int32_t math_trunc_i32(double x);

// x^y (fdlibm), with classic fdlibm special cases: pow(x, +-0) = 1,
// pow(+-1, +-inf) = NaN, any other NaN argument gives NaN.
double math_pow(double x, double y);
