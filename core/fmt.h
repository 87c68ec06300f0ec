// Formatted text: numbered placeholders %1 ... %8 with an optional precision
// digit (%1.2), typed arguments, a fixed 64-byte output. Floats print with a
// fixed number of decimals, truncated, never rounded.
#pragma once

#include <cstdint>

constexpr int32_t FMT_TYPE_INT = 0;
constexpr int32_t FMT_TYPE_FLOAT = 1;
constexpr int32_t FMT_TYPE_TEXT = 2;
constexpr int32_t FMT_OUTPUT_SIZE = 64;  // 63 characters and the terminator
constexpr int32_t FMT_DEFAULT_PRECISION = 3;

struct FmtArg {
    int32_t type;  // FMT_TYPE_*
    union {
        int32_t i;         // FMT_TYPE_INT
        float f;           // FMT_TYPE_FLOAT
        const char* text;  // FMT_TYPE_TEXT; null prints nothing
    } value;
};

// Writes `format` with its placeholders filled into `out` (always
// terminated) and returns the characters written. A piece that would pass
// the 63rd character is left out whole; an argument of unknown type stops
// at once and returns 0. All eight argument pointers must be valid.
int32_t fmt_print(char out[FMT_OUTPUT_SIZE], const char* format, const FmtArg* arg1, const FmtArg* arg2,
                  const FmtArg* arg3, const FmtArg* arg4, const FmtArg* arg5, const FmtArg* arg6, const FmtArg* arg7,
                  const FmtArg* arg8);

// Text of x with `precision` (0 ... 9) truncated decimals; returns its
// length. NaN, or a magnitude beyond the 32-bit range, gives "NaN" and 0.
int32_t fmt_float(float x, char buf[FMT_OUTPUT_SIZE], int32_t precision);

// Decimal text of value in `size` bytes (terminator included); returns its
// length, or 0 when it does not fit.
int32_t fmt_int(int32_t value, char* buf, int32_t size);
