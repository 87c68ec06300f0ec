#include "core/fmt.h"

#include <cstring>

static const char FMT_DIGITS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr uint32_t FMT_BASE = 10;
constexpr int32_t FMT_MAX_PRECISION = 9;
constexpr int32_t FMT_ARG_COUNT = 8;
static const char FMT_NAN_TEXT[] = "NaN";

// 2^31 as a float: the first magnitude a 32-bit integer cannot hold.
constexpr float FMT_INT32_LIMIT = 2147483648.0f;

int32_t fmt_int(int32_t value, char* buf, int32_t size) {
    if (size <= 0) {
        return 0;
    }
    int32_t n = 0;
    // The magnitude in unsigned arithmetic, so that -2147483648 has one.
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        buf[n++] = '-';
        magnitude = 0u - magnitude;
    }
    int32_t digits_start = n;
    do {
        if (n + 2 > size) {
            return 0;  // no room for this digit and the terminator
        }
        buf[n++] = FMT_DIGITS[magnitude % FMT_BASE];
        magnitude /= FMT_BASE;
    } while (magnitude != 0);
    buf[n] = 0;
    for (int32_t lo = digits_start, hi = n - 1; lo < hi; lo++, hi--) {
        char c = buf[lo];
        buf[lo] = buf[hi];
        buf[hi] = c;
    }
    return n;
}

int32_t fmt_float(float x, char buf[FMT_OUTPUT_SIZE], int32_t precision) {
    if (precision < 0) {
        precision = 0;
    }
    if (precision > FMT_MAX_PRECISION) {
        precision = FMT_MAX_PRECISION;
    }
    int32_t scale = 1;
    for (int32_t p = 0; p < precision; p++) {
        scale *= static_cast<int32_t>(FMT_BASE);
    }

    // Whole part and fraction must both convert to 32-bit integers; a NaN
    // or a magnitude beyond that range has no text but "NaN". Checked
    // before converting, since such a conversion is undefined.
    if (!(x >= -FMT_INT32_LIMIT && x < FMT_INT32_LIMIT)) {
        std::memcpy(buf, FMT_NAN_TEXT, sizeof FMT_NAN_TEXT);
        return 0;
    }
    int32_t whole = static_cast<int32_t>(x);
    // In single precision on purpose: 2.3 prints as 2.29.
    float product = (x - static_cast<float>(whole)) * static_cast<float>(scale);
    if (product < 0.0f) {
        product = -product;
    }
    if (!(product < FMT_INT32_LIMIT)) {
        std::memcpy(buf, FMT_NAN_TEXT, sizeof FMT_NAN_TEXT);
        return 0;
    }
    int32_t fraction = static_cast<int32_t>(product);

    int32_t n = 0;
    if (whole == 0 && x < 0.0f) {
        buf[n++] = '-';  // -0.5 keeps its sign although its whole part is 0
    }
    n += fmt_int(whole, buf + n, FMT_OUTPUT_SIZE - n);

    if (precision > 0 && n <= FMT_OUTPUT_SIZE - 3) {
        buf[n++] = '.';
        for (int32_t i = precision - 1; i >= 0; i--) {
            buf[n + i] = FMT_DIGITS[fraction % static_cast<int32_t>(FMT_BASE)];
            fraction /= static_cast<int32_t>(FMT_BASE);
        }
        n += precision;
        buf[n] = 0;
    }
    return n;
}

int32_t fmt_print(char out[FMT_OUTPUT_SIZE], const char* format, const FmtArg* arg1, const FmtArg* arg2,
                  const FmtArg* arg3, const FmtArg* arg4, const FmtArg* arg5, const FmtArg* arg6, const FmtArg* arg7,
                  const FmtArg* arg8) {
    const FmtArg* args[FMT_ARG_COUNT] = {arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8};
    const int32_t room = FMT_OUTPUT_SIZE - 1;
    std::memset(out, 0, FMT_OUTPUT_SIZE);
    int32_t n = 0;
    int32_t precision = FMT_DEFAULT_PRECISION;  // carries over between placeholders

    const char* p = format;
    while (*p) {
        bool placeholder = p[0] == '%' && p[1] >= '1' && p[1] <= '8';
        if (!placeholder) {
            // A literal, or a '%' that starts no placeholder: only it is
            // consumed.
            if (n == room) {
                break;
            }
            out[n++] = *p++;
            continue;
        }

        const FmtArg* arg = args[p[1] - '1'];
        if (p[2] == '.' && p[3] >= '0' && p[3] <= '9') {
            precision = p[3] - '0';
            p += 4;
        } else {
            p += 2;  // a '.' without a digit stays a literal
        }

        char text[FMT_OUTPUT_SIZE] = {};
        const char* piece = text;
        switch (arg->type) {
        case FMT_TYPE_INT:
            fmt_int(arg->value.i, text, FMT_OUTPUT_SIZE);
            break;
        case FMT_TYPE_FLOAT:
            fmt_float(arg->value.f, text, precision);
            break;
        case FMT_TYPE_TEXT:
            piece = arg->value.text ? arg->value.text : "";
            break;
        default:
            return 0;
        }

        // A piece that does not fit is left out whole, never cut; the
        // literals after it still go in while there is room.
        size_t length = std::strlen(piece);
        if (static_cast<size_t>(n) + length > static_cast<size_t>(room)) {
            continue;
        }
        std::memcpy(out + n, piece, length);
        n += static_cast<int32_t>(length);
    }
    return n;
}
