/*
 * Checks the glyph table, the drawing of single characters, the measuring of texts and their
 * placement, each resting on the one before. Glyph bits are compared with known rows and layout
 * rules, and font_draw_char with a plain bit-by-bit replay. font_draw_text is then compared with
 * font_draw_char calls at positions worked out by hand, so a fault in a lower layer can show up in
 * several tests.
 */
#include "render/font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/canvas_fixture.h"

namespace {

constexpr Color BACKGROUND = 0xFF000000;
constexpr Color INK = 0xFFFFFFFF;

using Canvas = CanvasOf<BACKGROUND>;

// Valid only for characters 32 to 126, with no check: 'A' is 65, so its 16 rows start at byte (65
// - 32) * 16 = 528.
const uint8_t* glyph(char c) { return FONT_GLYPHS + (static_cast<uint8_t>(c) - FONT_FIRST_CHAR) * FONT_GLYPH_HEIGHT; }

std::vector<uint8_t> rows(char c) { return std::vector<uint8_t>(glyph(c), glyph(c) + FONT_GLYPH_HEIGHT); }

TEST(FontGlyphs, KeepTheGivenShapes) {
    EXPECT_EQ(rows(' '), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(rows('A'),
              (std::vector<uint8_t>{0, 0, 0, 0x18, 0x3C, 0x66, 0x66, 0x66, 0x7E, 0x66, 0x66, 0x66, 0, 0, 0, 0}));
    EXPECT_EQ(rows('8'),
              (std::vector<uint8_t>{0, 0, 0, 0x3C, 0x66, 0x66, 0x76, 0x3C, 0x6E, 0x66, 0x66, 0x3C, 0, 0, 0, 0}));
    EXPECT_EQ(rows('g'),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0x3E, 0x66, 0x66, 0x66, 0x66, 0x66, 0x3E, 0x06, 0x06, 0x7C, 0}));
    EXPECT_EQ(rows('~'), (std::vector<uint8_t>{0, 0, 0, 0x71, 0xDB, 0x8E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The design's vertical layout: capitals and digits on rows 3-11 (Q's tail
// below), small letters from row 5 or, with an ascender, row 3, down to the
// baseline or a descender ending on row 14; every glyph but the space has
// ink and row 15 has none, so lines never touch.
TEST(FontGlyphs, StandOnOneBaseline) {
    // Returns -1 for a glyph without ink, which the test below rejects.
    auto first_row = [](char c) {
        for (int r = 0; r < 16; ++r)
            if (glyph(c)[r]) return r;
        return -1;
    };
    auto last_row = [](char c) {
        for (int r = 15; r >= 0; --r)
            if (glyph(c)[r]) return r;
        return -1;
    };
    // The dots of i and j sit on row 3, so these letters count as tall; j is also a descender and
    // spans rows 3 to 14.
    const std::string ascenders = "bdfhklt", descenders = "gjpqy", dotted = "ij";
    for (int c = FONT_FIRST_CHAR + 1; c <= FONT_LAST_CHAR; ++c) {
        char ch = static_cast<char>(c);
        SCOPED_TRACE(std::string("glyph '") + ch + "'");
        EXPECT_NE(first_row(ch), -1);
        EXPECT_EQ(glyph(ch)[15], 0);
        // Punctuation matches neither branch and is held only to having ink and an empty row 15.
        if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) {
            EXPECT_EQ(first_row(ch), 3);
            EXPECT_EQ(last_row(ch), ch == 'Q' ? 13 : 11);
        } else if (ch >= 'a' && ch <= 'z') {
            bool tall = ascenders.find(ch) != std::string::npos || dotted.find(ch) != std::string::npos;
            EXPECT_EQ(first_row(ch), tall ? 3 : 5);
            EXPECT_EQ(last_row(ch), descenders.find(ch) != std::string::npos ? 14 : 11);
        }
    }
}

// Draws a glyph's bits at (x, y) on `s` one pixel at a time.
void draw_bits(Surface* s, int32_t x, int32_t y, const uint8_t* bits, Color color) {
    // Bit 7 is the leftmost pixel, hence 0x80 >> j for column j.
    for (int32_t r = 0; r < 16; ++r)
        for (int32_t j = 0; j < 8; ++j)
            if (bits[r] & (0x80 >> j)) surface_blend_pixel(s, x + j, y + r, color);
}

TEST(FontDrawChar, BlendsTheGlyphBitsCutAtTheEdges) {
    const uint8_t solid[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        int32_t x, y;
        int32_t ch;
        const uint8_t* bits;
    };
    // 'g' at (-3, -5) loses its three left columns and five top rows; '@' at (27, 20) keeps five
    // columns and twelve rows of the 32 x 32 surface. The colour is half transparent, so blending
    // a pixel twice would show.
    const Case cases[] = {
        {4, 2, 'A', glyph('A')}, {-3, -5, 'g', glyph('g')}, {27, 20, '@', glyph('@')},
        {10, 10, 200, solid},    {10, 10, 127, solid},      {10, 10, -56, solid},  // -56 is byte 200
    };
    for (const Case& c : cases) {
        Canvas canvas;
        Surface drawn = canvas.make(32, 32), expected = canvas.make(32, 32);
        EXPECT_EQ(font_draw_char(&drawn, c.x, c.y, c.ch, 0x80FFFFFF), 16);
        draw_bits(&expected, c.x, c.y, c.bits, 0x80FFFFFF);
        EXPECT_EQ(pixels_of(drawn), pixels_of(expected)) << c.ch << " at " << c.x << "," << c.y;
    }
    // A space draws nothing and says so; control bytes draw something.
    Canvas canvas;
    Surface s = canvas.make(32, 32);
    EXPECT_EQ(font_draw_char(&s, 4, 4, ' ', INK), 0);
    EXPECT_EQ(pixels_of(s), std::vector<Color>(32 * 32, BACKGROUND));
    // Only the return value and the presence of ink are checked for a control byte, not the shape
    // of its box.
    EXPECT_EQ(font_draw_char(&s, 4, 4, 7, INK), 16);
    EXPECT_NE(pixels_of(s), std::vector<Color>(32 * 32, BACKGROUND));
}

TEST(FontMeasureText, CountsCellsAndLines) {
    struct Case {
        const char* text;
        int32_t w, h;
    };
    // Width adds 8 for each cell over all lines; height adds 19 for each break, plus 15 if the
    // last line has a visible character. "x\r\ny" thus has two breaks and measures 16 x (19 + 19 +
    // 15) = 16 x 53, while "ab\n " ends in a space and stays at 19.
    const Case cases[] = {
        {"a b ", 32, 15},   {"   ", 24, 0},  {"", 0, 0},        {"ab\ncd", 32, 34},
        {"a\r", 8, 19},     {"\n\n", 0, 38}, {"ab\n ", 24, 19}, {"\xC8\xFF", 0, 0},
        {"a\xC8z", 16, 15}, {"\x7F", 8, 15}, {"\x01", 8, 15},   {"x\r\ny", 16, 53},
    };
    for (const Case& c : cases) {
        // Starting from -1 exposes an output that is never written, even where 0 is expected.
        int32_t w = -1, h = -1;
        font_measure_text(c.text, &w, &h);
        EXPECT_EQ(w, c.w) << '"' << c.text << '"';
        EXPECT_EQ(h, c.h) << '"' << c.text << '"';
    }
    int32_t w = -1, h = -1;
    font_measure_text(nullptr, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(FontDrawText, PlacesTheBlockByItsAnchor) {
    // "Hz" measures 16 x 15; where its first cell goes for each anchor at
    // (100, 50).
    struct Case {
        int32_t align, x, y;
    };
    // Half of 15 truncates to 7, so the middle row of anchors starts at y = 50 - 7 = 43.
    const Case cases[] = {
        {ALIGN_TOP_LEFT, 100, 50},
        {ALIGN_TOP, 92, 50},
        {ALIGN_TOP_RIGHT, 84, 50},
        {ALIGN_LEFT, 100, 43},
        {ALIGN_CENTER, 92, 43},
        {ALIGN_RIGHT, 84, 43},
        {ALIGN_BOTTOM_LEFT, 100, 35},
        {ALIGN_BOTTOM, 92, 35},
        {ALIGN_BOTTOM_RIGHT, 84, 35},
        {9, 100, 50},
        {-1, 100, 50},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        Surface drawn = canvas.make(160, 80), expected = canvas.make(160, 80);
        // The pen ends 16 past the block's start. Centred, that is 92 + 16 = 108, and 108 - 100 +
        // 1 = 9 is returned.
        EXPECT_EQ(font_draw_text(&drawn, 100, 50, c.align, "Hz", INK), c.x + 16 - 100 + 1);
        font_draw_char(&expected, c.x, c.y, 'H', INK);
        font_draw_char(&expected, c.x + 8, c.y, 'z', INK);
        EXPECT_EQ(pixels_of(drawn), pixels_of(expected)) << "align " << c.align;
    }
}

TEST(FontDrawText, BreaksLinesBackToTheAnchorAndDrawsUnmeasuredBytes) {
    Canvas canvas;
    Surface drawn = canvas.make(160, 120), expected = canvas.make(160, 120);
    // 32 x 34: the first line starts at 100 - 32; the second at the anchor.
    EXPECT_EQ(font_draw_text(&drawn, 100, 50, ALIGN_TOP_RIGHT, "ab\ncd", INK), 17);
    // The width 32 counts both lines together, which puts the first at 68. The second starts at x
    // = 100 and y = 50 + 19 = 69, ends at 116, and so gives the 17 above.
    font_draw_char(&expected, 68, 50, 'a', INK);
    font_draw_char(&expected, 76, 50, 'b', INK);
    font_draw_char(&expected, 100, 69, 'c', INK);
    font_draw_char(&expected, 108, 69, 'd', INK);
    EXPECT_EQ(pixels_of(drawn), pixels_of(expected));
    // Byte 200 takes no room in the measure yet is drawn as a block and
    // moves the pen: "a", 200, "b" centres as 16 wide and covers 24.
    Surface block = canvas.make(160, 120), block_expected = canvas.make(160, 120);
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one. The pen runs from 32 to 56, so the result is 56 - 40 + 1 = 17.
    EXPECT_EQ(font_draw_text(&block, 40, 40, ALIGN_CENTER,
                             "a\xC8"
                             "b",
                             INK),
              17);
    font_draw_char(&block_expected, 32, 33, 'a', INK);
    font_draw_char(&block_expected, 40, 33, 200, INK);
    font_draw_char(&block_expected, 48, 33, 'b', INK);
    EXPECT_EQ(pixels_of(block), pixels_of(block_expected));
    EXPECT_EQ(at(block, 47, 48), INK);  // the block's bottom-right pixel
}

TEST(FontDrawText, IsCutByTheClipRectangle) {
    Canvas canvas;
    Surface drawn = canvas.make(64, 32);
    drawn.clip_left = 10, drawn.clip_top = 6, drawn.clip_right = 20, drawn.clip_bottom = 12;
    // Four solid blocks cover x 2 to 33 and y 0 to 15, more than the clip rectangle on every side.
    // Exactly the clip rectangle must therefore be filled, which shows both overdraw and gaps.
    font_draw_text(&drawn, 2, 0, ALIGN_TOP_LEFT, "\xC8\xC8\xC8\xC8", INK);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            bool inside = x >= 10 && x <= 20 && y >= 6 && y <= 12;
            EXPECT_EQ(at(drawn, x, y), inside ? INK : BACKGROUND) << x << "," << y;
        }
}

}  // namespace
