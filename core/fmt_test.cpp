/*
 * Checks the text formatter at its edges: placeholder parsing, truncated decimals, values with no
 * 32-bit text, and the limits of the output buffer. The argument builders feed print, which calls
 * fmt_print on a junk-filled buffer and returns text, length and zero-filling together. The tests
 * of fmt_float and fmt_int call them directly with buffers of their own. Most tests walk a table
 * of cases, with a trace naming the one that failed.
 */
#include "core/fmt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace {

// In each of these builders the tag and the union member must agree, because fmt_print reads the
// member that the tag selects.
FmtArg int_arg(int32_t v) {
    FmtArg a = {};
    a.type = FMT_TYPE_INT;
    a.value.i = v;
    return a;
}

FmtArg float_arg(float v) {
    FmtArg a = {};
    a.type = FMT_TYPE_FLOAT;
    a.value.f = v;
    return a;
}

// Stores the pointer alone, so the characters must live until fmt_print has run.
FmtArg text_arg(const char* v) {
    FmtArg a = {};
    a.type = FMT_TYPE_TEXT;
    a.value.text = v;
    return a;
}

// The length is what fmt_print returned, kept apart from the text because the two differ when an
// argument has an unknown type.
struct Printed {
    std::string text;
    int32_t length;
    bool zero_after;  // every byte after the text is 0
};

// Runs fmt_print into a buffer that starts full of junk, so that the
// zero-filling shows.
Printed print(const char* format, FmtArg a1 = {}, FmtArg a2 = {}, FmtArg a8 = {}) {
    // A zeroed argument is the integer 0, since FMT_TYPE_INT is 0. All eight pointers are
    // therefore valid, and a placeholder for an argument left out prints "0".
    FmtArg unused = {};
    char out[FMT_OUTPUT_SIZE];
    std::memset(out, 'X', sizeof out);
    int32_t n = fmt_print(out, format, &a1, &a2, &unused, &unused, &unused, &unused, &unused, &a8);
    // Bounded, so that a missing terminator gives length 64 and zero_after false instead of a read
    // past the buffer.
    size_t length = strnlen(out, sizeof out);
    bool zero_after = length < sizeof out;
    for (size_t i = length; i < sizeof out; i++) {
        zero_after = zero_after && out[i] == 0;
    }
    return {std::string(out, length), n, zero_after};
}

TEST(FmtPrint, PlaceholdersAndLiterals) {
    struct Case {
        const char* format;
        FmtArg a1;
        FmtArg a2;
        const char* expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Precision starts at 3 and carries over: "%1.5%2" prints both values with five decimals. A
    // '.' without a digit stays a literal, as in "%1.x". There is no escape for '%', so "%%1" is a
    // literal '%' followed by the first argument.
    const Case cases[] = {
        {"Processing:%1.2%", float_arg(37.5f), {}, "Processing:37.50%"},
        {"%1.2 Hz", float_arg(440.0f), {}, "440.00 Hz"},
        {"%1 and %2", float_arg(1.25f), float_arg(2.5f), "1.250 and 2.500"},
        {"%1.1 %2", float_arg(1.25f), float_arg(2.5f), "1.2 2.5"},
        {"%2%1", int_arg(1), int_arg(2), "21"},
        {"100%%", {}, {}, "100%%"},
        {"%9", {}, {}, "%9"},
        {"%0 %", {}, {}, "%0 %"},
        {"%%1", int_arg(5), {}, "%5"},
        {"%1.x", float_arg(1.5f), {}, "1.500.x"},
        {"%1.", int_arg(4), {}, "4."},
        {"%1.5%2", float_arg(0.5f), float_arg(0.25f), "0.500000.25000"},
        {"%1", int_arg(-7), {}, "-7"},
        {"%1", int_arg(0), {}, "0"},
        {"%1", int_arg(std::numeric_limits<int32_t>::min()), {}, "-2147483648"},
        {"%1.0", float_arg(3.99f), {}, "3"},
        {"%1.2", float_arg(-2.5f), {}, "-2.50"},
        {"%1", float_arg(3e9f), {}, "NaN"},
        {"%1", float_arg(-3e9f), {}, "NaN"},
        {"%1.0", float_arg(nan), {}, "NaN"},
        {"[%1]", text_arg(nullptr), {}, "[]"},
        {"%1 %2", text_arg("Hz"), text_arg("%1"), "Hz %1"},  // inserted text is not scanned
        {"", {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Printed p = print(c.format, c.a1, c.a2);
        EXPECT_EQ(p.text, c.expected);
        EXPECT_EQ(p.length, static_cast<int32_t>(std::strlen(c.expected)));
        EXPECT_TRUE(p.zero_after);
    }
}

// 0.75 * 10 is 7.5, cut to 7; rounding would give 9.8.
TEST(FmtPrint, EighthArgument) { EXPECT_EQ(print("%8.1", {}, {}, float_arg(9.75f)).text, "9.7"); }

TEST(FmtPrint, OutputStopsAtSixtyThreeCharacters) {
    // Literals are copied one character at a time, so a long run is cut at the limit, unlike an
    // inserted piece.
    std::string seventy(70, 'a');
    Printed p = print(seventy.c_str());
    EXPECT_EQ(p.text, seventy.substr(0, 63));
    EXPECT_EQ(p.length, 63);
    EXPECT_TRUE(p.zero_after);
}

// A piece that would pass the 63rd character is dropped whole; literals
// after it still go in while there is room.
TEST(FmtPrint, PieceThatDoesNotFitIsDroppedWhole) {
    // 58 + 5 characters fill the 63 exactly; the terminator takes the last byte.
    std::string head(58, 'a');
    Printed fits = print((head + "%1").c_str(), int_arg(12345));
    EXPECT_EQ(fits.text, head + "12345");
    EXPECT_EQ(fits.length, 63);

    // 58 + 6 would be 64, so the number is dropped and n stays 58. Then "xyz" brings it to 61 and
    // the second argument to 63.
    Printed dropped = print((head + "%1xyz%2").c_str(), int_arg(123456), int_arg(12));
    EXPECT_EQ(dropped.text, head + "xyz12");
    EXPECT_EQ(dropped.length, 63);

    std::string sixty(60, 'b');
    // "440.000" has seven characters and only three are free, so it is dropped; the literal " Hz"
    // takes those three and '!' finds no room.
    Printed literals = print((sixty + "%1 Hz!").c_str(), float_arg(440.0f));
    EXPECT_EQ(literals.text, sixty + " Hz");
    EXPECT_EQ(literals.length, 63);
}

TEST(FmtPrint, UnknownTypeStopsWithTheTextSoFar) {
    FmtArg bad = {};
    // The first value after the three FMT_TYPE_* constants.
    bad.type = 3;
    Printed p = print("ab%1cd", bad);
    // The 0 does not mean empty output: "ab" was already written when the argument was reached,
    // and "cd" is not.
    EXPECT_EQ(p.length, 0);
    EXPECT_EQ(p.text, "ab");
    EXPECT_TRUE(p.zero_after);
}

TEST(FmtFloat, TruncatedDecimalsInSinglePrecision) {
    struct Case {
        float x;
        int32_t precision;
        const char* expected;
    };
    // The fraction is made positive before it is cut, so -2.75 gives 7.5, then 7. The sign of -0.5
    // is added separately because its whole part is 0, while -0.0 is not below zero and prints
    // without one.
    const Case cases[] = {
        {65.40639f, 2, "65.40"},
        {2.3f, 2, "2.29"},  // (2.3 - 2) * 100 is 29.999996 in single precision
        {-0.5f, 2, "-0.50"},
        {-2.75f, 1, "-2.7"},
        {0.05f, 2, "0.05"},
        {0.5f, 2, "0.50"},
        {7.0f, 2, "7.00"},
        {3.99f, 0, "3"},
        {0.001f, 9, "0.001000000"},
        {-0.0f, 1, "0.0"},
        {123.456f, 3, "123.456"},
        {-2147483648.0f, 2, "-2147483648.00"},  // the lowest value that converts
        {2147483520.0f, 1, "2147483520.0"},     // the largest float below 2^31
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        char buf[FMT_OUTPUT_SIZE];
        // With junk in the buffer, the terminator has to come from fmt_float itself.
        std::memset(buf, 'X', sizeof buf);
        int32_t n = fmt_float(c.x, buf, c.precision);
        EXPECT_STREQ(buf, c.expected);
        EXPECT_EQ(n, static_cast<int32_t>(std::strlen(c.expected)));
    }
}

// No 32-bit text exists for these: "NaN" and a length of 0, without an
// out-of-range conversion, which would be undefined.
TEST(FmtFloat, NoIntegerTextGivesNaN) {
    const float inf = std::numeric_limits<float>::infinity();
    // The first two are the nearest floats outside the range on either side: 2^31 itself, and
    // -2^31 - 256, since floats of that size are 256 apart.
    const float values[] = {
        2147483648.0f, -2147483904.0f, 3e9f, -3e9f, 1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN()};
    for (float x : values) {
        // The range check looks at x alone, so the precision must make no difference.
        for (int32_t precision : {0, 2, 9}) {
            SCOPED_TRACE(testing::Message() << x << " precision " << precision);
            char buf[FMT_OUTPUT_SIZE] = {};
            // The 0 marks the failure; it is not the length of "NaN".
            EXPECT_EQ(fmt_float(x, buf, precision), 0);
            EXPECT_STREQ(buf, "NaN");
        }
    }
}

TEST(FmtInt, DecimalTextAndRoom) {
    struct Case {
        int32_t value;
        int32_t size;
        const char* expected;  // null: does not fit
    };
    // The size counts the terminator: the lowest integer has 11 characters, so 12 bytes hold it
    // and 11 do not.
    const Case cases[] = {
        {0, 64, "0"},
        {-7, 64, "-7"},
        {2147483647, 64, "2147483647"},
        {std::numeric_limits<int32_t>::min(), 64, "-2147483648"},
        {std::numeric_limits<int32_t>::min(), 12, "-2147483648"},
        {std::numeric_limits<int32_t>::min(), 11, nullptr},
        {123, 4, "123"},
        {123, 3, nullptr},
        {-5, 3, "-5"},
        {-5, 2, nullptr},
        {5, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " in " << c.size);
        char buf[FMT_OUTPUT_SIZE];
        std::memset(buf, 'X', sizeof buf);
        int32_t n = fmt_int(c.value, buf, c.size);
        if (c.expected) {
            EXPECT_EQ(n, static_cast<int32_t>(std::strlen(c.expected)));
            EXPECT_STREQ(buf, c.expected);
        } else {
            EXPECT_EQ(n, 0);
            // A failed call may leave digits inside its room: 123 in 3 bytes writes '3' and '2'
            // before giving up. Only the bytes from size onwards must be untouched.
            for (int32_t i = c.size; i < FMT_OUTPUT_SIZE; i++) {
                EXPECT_EQ(buf[i], 'X') << "wrote past the room at " << i;
            }
        }
    }
    // With no room at all, not even a terminator may be written.
    char untouched[4] = {'X', 'X', 'X', 'X'};
    EXPECT_EQ(fmt_int(42, untouched, 0), 0);
    EXPECT_EQ(untouched[0], 'X');
}

}  // namespace
