#include "render/line.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/canvas_fixture.h"

namespace {

constexpr Color RED = 0xFF0000FF;
constexpr Color BACKGROUND = 0xFF302010;

struct Blend {
    int32_t x, y, alpha;
};

using Canvas = CanvasOf<BACKGROUND>;

// Replays a list of blends of `color` with the given alphas.
void replay(Surface* s, Color color, const std::vector<Blend>& blends) {
    for (const Blend& b : blends)
        surface_blend_pixel(s, b.x, b.y, (color & 0x00FFFFFF) | (static_cast<uint32_t>(b.alpha) << 24));
}

// The worked examples: the blends, in order, that the line must amount to.
struct LineCase {
    int32_t x0, y0, x1, y1;
    std::vector<Blend> blends;
};

const LineCase WORKED[] = {
    // Gentle slope 1/3: the lower edge, the rows between the edges, the end.
    {10,
     10,
     16,
     12,
     {{11, 10, 176},
      {12, 10, 91},
      {13, 10, 14},
      {10, 11, 14},
      {11, 11, 91},
      {12, 11, 176},
      {13, 11, 247},
      {13, 11, 247},
      {14, 11, 176},
      {15, 11, 91},
      {16, 11, 14},
      {13, 12, 14},
      {14, 12, 91},
      {15, 12, 176},
      {16, 12, 247},
      {16, 12, 247},
      {15, 12, 150},
      {14, 12, 65}}},
    // Slope 3/2, drawn transposed.
    {10,
     10,
     12,
     13,
     {{10, 11, 110},
      {10, 12, 1},
      {11, 10, 36},
      {11, 11, 193},
      {11, 12, 193},
      {11, 13, 36},
      {12, 11, 1},
      {12, 12, 110},
      {12, 13, 244},
      {12, 13, 244},
      {12, 12, 30},
      {11, 12, 241}}},
};

TEST(DrawLine, WorkedExamplesBlendTheListedPixelsInOrder) {
    for (const LineCase& c : WORKED) {
        for (int32_t width : {1, 5}) {
            for (bool swapped : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1 << " width "
                                                << width << (swapped ? " swapped" : ""));
                Canvas canvas;
                Surface drawn = canvas.make(40, 40);
                Surface expected = canvas.make(40, 40);
                if (swapped)
                    draw_line(&drawn, c.x1, c.y1, c.x0, c.y0, width, RED);
                else
                    draw_line(&drawn, c.x0, c.y0, c.x1, c.y1, width, RED);
                replay(&expected, RED, c.blends);
                EXPECT_EQ(pixels_of(drawn), pixels_of(expected));
                EXPECT_EQ(at(drawn, 10, 10), BACKGROUND);  // the start pixel lies in no zone
            }
        }
    }
}

// Every direction is folded into the one canonical octant; so a line in any
// of the eight directions is the image of a line drawn in that octant, under
// the transposition and/or mirroring that folded it. The twin is given by
// its two ends and the map from its pixels to the line's.
enum Map { SAME, SWAP, MIRROR, SWAP_MIRROR };
struct Direction {
    int32_t dx, dy;              // the line runs from C to C + (dx, dy)
    int32_t tu0, tv0, tu1, tv1;  // twin, relative to C, gently rising
    Map map;
    int32_t axis;  // mirror axis relative to C's x
};

TEST(DrawLine, EachOfTheEightDirectionsIsTheImageOfItsTwin) {
    const int32_t cx = 60, cy = 60, a = 7, b = 3;
    const Direction dirs[] = {
        {a, b, 0, 0, a, b, SAME, 0},         {-a, -b, -a, -b, 0, 0, SAME, 0},
        {b, a, 0, 0, a, b, SWAP, 0},                                          // twin in (y, x)
        {-b, -a, -a, -b, 0, 0, SWAP, 0},     {-a, b, 0, 0, a, b, MIRROR, 0},  // mirrored about C's column
        {a, -b, a, -b, 2 * a, 0, MIRROR, a},                                  // mirrored about the right end's column
        {-b, a, 0, 0, a, b, SWAP_MIRROR, 0}, {b, -a, -a, b, 0, 2 * b, SWAP_MIRROR, b},
    };
    const Color color = 0xC04080F0;
    for (const Direction& d : dirs) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "direction " << d.dx << "," << d.dy << (reversed ? " reversed" : ""));
            Canvas canvas;
            Surface line = canvas.make(128, 128);
            Surface twin = canvas.make(128, 128);
            if (reversed)
                draw_line(&line, cx + d.dx, cy + d.dy, cx, cy, 1, color);
            else
                draw_line(&line, cx, cy, cx + d.dx, cy + d.dy, 1, color);
            // Twin's canonical coordinates: u along x for SAME/MIRROR and
            // along y for the swapped maps, so place it accordingly.
            int32_t ou = (d.map == SWAP || d.map == SWAP_MIRROR) ? cy : cx;
            int32_t ov = (d.map == SWAP || d.map == SWAP_MIRROR) ? cx : cy;
            draw_line(&twin, ou + d.tu0, ov + d.tv0, ou + d.tu1, ov + d.tv1, 1, color);
            int32_t g = cx + d.axis;
            int32_t inked = 0;
            for (int32_t v = 0; v < 128; ++v) {
                for (int32_t u = 0; u < 128; ++u) {
                    Color c = at(twin, u, v);
                    if (c == BACKGROUND) continue;
                    ++inked;
                    int32_t x = u, y = v;
                    if (d.map == SWAP) x = v, y = u;
                    if (d.map == MIRROR) x = 2 * g - u, y = v;
                    if (d.map == SWAP_MIRROR) x = 2 * g - v, y = u;
                    ASSERT_EQ(at(line, x, y), c) << "twin pixel " << u << "," << v;
                }
            }
            int32_t line_inked = 0;
            for (Color c : pixels_of(line)) line_inked += c != BACKGROUND;
            EXPECT_GT(inked, 10);
            EXPECT_EQ(line_inked, inked);
        }
    }
}

TEST(DrawLine, LinesWithoutSlopeAreSolid) {
    const Color translucent = 0x80FFFFFF;
    Canvas canvas;
    // Vertical: one filled rectangle from end to end.
    Surface drawn = canvas.make(64, 64), expected = canvas.make(64, 64);
    draw_line(&drawn, 10, 15, 10, 10, 1, translucent);
    draw_filled_rect(&expected, 10, 10, 10, 15, translucent);
    EXPECT_EQ(pixels_of(drawn), pixels_of(expected));
    // Horizontal, reaching past both sides: the whole row, clamped.
    draw_line(&drawn, -5, 7, 100, 7, 1, translucent);
    draw_filled_rect(&expected, 0, 7, 63, 7, translucent);
    EXPECT_EQ(pixels_of(drawn), pixels_of(expected));
    // Both ends in one pixel: that pixel with the full colour.
    draw_line(&drawn, 30, 40, 30, 40, 1, translucent);
    surface_blend_pixel(&expected, 30, 40, translucent);
    EXPECT_EQ(pixels_of(drawn), pixels_of(expected));
}

TEST(DrawLine, ClipsToAMarginOfOnePixel) {
    Canvas canvas;
    // Ending below the bottom margin: the end moves to row 65, at
    // x = int(30 * 55 / 90 + 10) = 28.
    Surface drawn = canvas.make(64, 64), expected = canvas.make(64, 64);
    draw_line(&drawn, 10, 10, 40, 100, 1, RED);
    draw_line(&expected, 10, 10, 28, 65, 1, RED);
    EXPECT_EQ(pixels_of(drawn), pixels_of(expected));
    EXPECT_NE(at(drawn, 20, 40), BACKGROUND);

    // Wholly beyond the margin on some side: nothing at all.
    const int32_t outside[][4] = {
        {70, 70, 80, 80},
        {-30, -2, 90, -9},
        {66, 0, 90, 60},
        {-2, -50, -80, 100},
        {0, 66, 63, 200},
        {INT32_MIN, INT32_MIN, INT32_MAX, -2},
        {INT32_MAX, 0, 65, 63},
        // A row or column in the margin, or beyond the edge inside it.
        {64, 5, 100, 5},
        {-1, 5, -1, 40},
        {5, 64, 5, 90},
        {-90, -1, 90, -1},
        {65, 65, 65, 65},
        // One end on the margin and the other far beyond it, so that the
        // clip leaves the far end where it is.
        {-4194304, 20, -1, 21},
        {20, -4194304, 21, -1},
        {65, 20, 4194304, 21},
        {20, 4194304, 21, 65},
        {-3, -9, 10, -1},
        {INT32_MIN, 30, -1, 31},
    };
    for (const auto& l : outside) {
        Surface s = canvas.make(64, 64);
        std::vector<Color> before = pixels_of(s);
        draw_line(&s, l[0], l[1], l[2], l[3], 1, RED);
        EXPECT_EQ(pixels_of(s), before) << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3];
    }
}

TEST(DrawLine, FarOutEndsStillDrawTheVisiblePart) {
    Canvas canvas;
    // The main diagonal from far beyond both corners: every diagonal pixel
    // inside is fully covered.
    Surface s = canvas.make(64, 64);
    draw_line(&s, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1, RED);
    for (int32_t i = 2; i < 62; ++i) EXPECT_EQ(at(s, i, i), RED) << i;
    // A row from one end of the range to the other.
    Surface row = canvas.make(64, 64);
    draw_line(&row, INT32_MIN, 20, INT32_MAX, 20, 1, RED);
    for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(at(row, x, 20), RED) << x;
    EXPECT_EQ(at(row, 5, 19), BACKGROUND);
}

TEST(DrawLine, TransparentColourDrawsNothing) {
    Canvas canvas;
    Surface s = canvas.make(32, 32);
    std::vector<Color> before = pixels_of(s);
    draw_line(&s, 1, 2, 30, 17, 1, 0x00FFFFFF);
    draw_line(&s, 5, 5, 5, 20, 1, 0x00FFFFFF);
    EXPECT_EQ(pixels_of(s), before);
}

}  // namespace
