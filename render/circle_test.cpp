/*
 * Checks the disc and the ring by rebuilding the expected picture pixel by pixel and comparing
 * surfaces. The disc is replayed from alphas indexed by squared distance, the ring from an octant
 * table that replay_ring mirrors around the centre. Both replays go through surface_blend_pixel,
 * so the tests judge which pixels are touched and with what coverage, not the blending arithmetic.
 * The table is in turn checked against coverages computed from the heights of the ring's two
 * edges.
 */
#include "render/circle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/math.h"

#include "render/canvas_fixture.h"

namespace {

constexpr Color BACKGROUND = 0xFF406080;

using Canvas = CanvasOf<BACKGROUND>;

// Expects a in 0 to 255. A -1 table entry used by mistake would turn into alpha 255 and show up as
// a mismatch.
Color with_alpha(Color c, int32_t a) { return (c & 0x00FFFFFF) | (static_cast<uint32_t>(a) << 24); }

TEST(DrawSolidCircle, IsAConeOfAlpha) {
    // Alpha by squared distance from the centre (20, 20), radius 3: full at
    // the centre, 1 - d / 3 scaled and truncated elsewhere, nothing from the
    // distance-3 pixels on.
    struct Case {
        Color color;
        int32_t alpha_by_d2[9];  // index dx^2 + dy^2; -1 where no pixel lies
    };
    // At d2 = 2 the coverage is 1 - 1.4142 / 3 = 0.5286: times 255 that is 134.8, cut to 134, and
    // times 128 it is 67.7, cut to 67.
    const Case cases[] = {
        {0xFF0000FF, {255, 170, 134, -1, 85, 64, -1, -1, 14}},
        {0x8000FF00, {128, 85, 67, -1, 42, 32, -1, -1, 7}},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        Surface drawn = canvas.make(40, 40), expected = canvas.make(40, 40);
        draw_solid_circle(&drawn, 20.0f, 20.0f, 3.0f, c.color);
        for (int32_t y = 17; y <= 23; ++y)
            for (int32_t x = 17; x <= 23; ++x) {
                // The corners of this square have d2 = 18, so the test d2 < 9 also keeps the index
                // inside the table.
                int32_t d2 = (x - 20) * (x - 20) + (y - 20) * (y - 20);
                if (d2 < 9) surface_blend_pixel(&expected, x, y, with_alpha(c.color, c.alpha_by_d2[d2]));
            }
        EXPECT_EQ(pixels_of(drawn), pixels_of(expected)) << std::hex << c.color;
    }
}

TEST(DrawSolidCircle, IsCutByTheSurfaceAsByTheClipRectangle) {
    // The same disc near a corner of a small surface, and on a large one
    // where the clip rectangle stands for the small one's edges.
    Canvas canvas;
    // These are multiples of a quarter, so adding 20 is exact in float and both discs see the same
    // distances.
    const float fx[] = {1.5f, 0.25f, -2.0f, 7.0f};
    const float fy[] = {1.5f, 9.0f, 3.0f, -1.75f};
    for (int n = 0; n < 4; ++n) {
        Surface small = canvas.make(10, 10);
        Surface large = canvas.make(40, 40);
        large.clip_left = 20, large.clip_top = 20, large.clip_right = 29, large.clip_bottom = 29;
        draw_solid_circle(&small, fx[n], fy[n], 4.0f, 0xFFFFFFFF);
        draw_solid_circle(&large, fx[n] + 20.0f, fy[n] + 20.0f, 4.0f, 0xFFFFFFFF);
        // Two blank surfaces would also compare equal; the count proves that the disc reached the
        // small one.
        int32_t inked = 0;
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                ASSERT_EQ(at(small, x, y), at(large, x + 20, y + 20)) << n << ": " << x << "," << y;
                inked += at(small, x, y) != BACKGROUND;
            }
        EXPECT_GT(inked, 0) << n;
    }
}

TEST(DrawSolidCircle, DrawsNothingForTransparentDegenerateOrNonFiniteInput) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // After the non-finite values and the empty radii come finite discs that miss the surface.
    // Several of them have bounds that do not fit an int32_t: the last spans 2e9 to 4e9, so its
    // near side fits and its far side does not.
    const float cases[][3] = {
        {nan, 8, 3}, {8, nan, 3},   {8, 8, nan},    {inf, 8, 3}, {8, -inf, 3}, {8, 8, inf},        {8, 8, 0},
        {8, 8, -5},  {1e30f, 8, 3}, {8, -1e30f, 3}, {-40, 8, 3}, {8, 60, 3},   {3e9f, 3e9f, 1e9f},
    };
    Canvas canvas;
    Surface s = canvas.make(16, 16);
    std::vector<Color> before = pixels_of(s);
    for (const auto& c : cases) {
        draw_solid_circle(&s, c[0], c[1], c[2], 0xFFFFFFFF);
        EXPECT_EQ(pixels_of(s), before) << c[0] << "," << c[1] << " r " << c[2];
    }
    draw_solid_circle(&s, 8, 8, 5, 0x00FFFFFF);
    EXPECT_EQ(pixels_of(s), before);
    // A radius far beyond the surface still covers it, pixel by pixel.
    draw_solid_circle(&s, 8, 8, 1e30f, 0xFFFFFFFF);
    // At radius 1e30 the coverage 1 - d / radius rounds to exactly 1 in float, so the whole
    // surface turns solid white.
    for (Color c : pixels_of(s)) EXPECT_EQ(c, 0xFFFFFFFFu);
}

// The ring's octant, in drawing order, with the alphas of an opaque colour.
struct RingEntry {
    int32_t p, q;
    float coverage;
    int32_t alpha;
};
// Offsets from the centre with p >= q. The entry on the axis and the two diagonal ones have 4
// mirror images each and the other nine have 8, giving 12 + 72 = 84 blends. (5, 3) stands twice
// because both edges of the ring cut that pixel; merging the rows would change the result.
const RingEntry RING[] = {
    {6, 0, 1.0f, 255},       {4, 4, 0.6972215f, 177}, {5, 5, 0.018506674f, 4}, {5, 1, 0.1156361f, 29},
    {6, 1, 0.9026480f, 230}, {5, 2, 0.4047592f, 103}, {6, 2, 0.6622775f, 168}, {5, 3, 0.8787330f, 224},
    {4, 3, 0.0504571f, 12},  {6, 3, 0.2391085f, 60},  {5, 3, 0.9995039f, 254}, {5, 4, 0.5838203f, 148},
};

// The 84 blends of the ring around (x, y), each entry at its mirror images.
void replay_ring(Surface* s, int32_t x, int32_t y, Color color, bool opaque_alphas) {
    int32_t blends = 0;
    for (const RingEntry& e : RING) {
        int32_t a = opaque_alphas ? e.alpha : static_cast<int32_t>(e.coverage * static_cast<float>(color >> 24));
        Color c = with_alpha(color, a);
        auto blend = [&](int32_t px, int32_t py) {
            surface_blend_pixel(s, px, py, c);
            ++blends;
        };
        // With q == 0 or p == q the eight mirror images fall together in pairs. The general branch
        // would blend those pixels twice and make them too strong.
        int32_t p = e.p, q = e.q;
        if (q == 0) {
            blend(x + p, y), blend(x - p, y), blend(x, y + p), blend(x, y - p);
        } else if (p == q) {
            blend(x + p, y + p), blend(x - p, y + p), blend(x + p, y - p), blend(x - p, y - p);
        } else {
            blend(x + p, y + q), blend(x + p, y - q), blend(x - p, y + q), blend(x - p, y - q);
            blend(x + q, y + p), blend(x + q, y - p), blend(x - q, y + p), blend(x - q, y - p);
        }
    }
    EXPECT_EQ(blends, 84);
}

TEST(DrawCircle, BlendsTheFixedRingInOrder) {
    for (Color color : {0xFF0000FFu, 0x80FF8000u}) {
        Canvas canvas;
        Surface drawn = canvas.make(40, 40), expected = canvas.make(40, 40);
        draw_circle(&drawn, 20, 20, 6, 1, color);
        replay_ring(&expected, 20, 20, color, color >> 24 == 255);
        EXPECT_EQ(pixels_of(drawn), pixels_of(expected)) << std::hex << color;
        EXPECT_NE(at(drawn, 25, 23), at(drawn, 25, 22));  // blended twice, 224 then 254
    }
}

// The table's coverages are those of the walk along the two edges of the
// ring; this recomputes rows 4-12 from the edge heights.
TEST(DrawCircle, TableCoveragesFollowFromTheEdgeHeights) {
    // Height of the inner edge, radius 5.5 (30.25 is its square), at the right border of column b.
    // Pixel i spans i - 0.5 to i + 0.5, so the added 0.5 lets truncation give the pixel: G(0) =
    // 5.977 lies in pixel 5. H does the same for radius 6.5.
    auto G = [](int b) {
        return math_sqrtf(30.25f - (static_cast<float>(b) + 0.5f) * (static_cast<float>(b) + 0.5f)) + 0.5f;
    };
    auto H = [](int b) {
        return math_sqrtf(42.25f - (static_cast<float>(b) + 0.5f) * (static_cast<float>(b) + 0.5f)) + 0.5f;
    };
    std::vector<RingEntry> walked;
    for (int b = 1; b <= 4; ++b) {
        if (b <= 3) {
            // P and Q are the edge heights at the column's left and right borders. Taking the edge
            // as straight between them, J is the area of the sloping part above Q.
            float P = G(b - 1), Q = G(b), J = (P - Q) / 2;
            int iP = static_cast<int>(P), iQ = static_cast<int>(Q);
            if (iP == iQ) {
                walked.push_back({iQ, b, 1 - ((Q - static_cast<float>(iQ)) + J), 0});
            } else {
                // The edge passes from pixel iP down into iQ. K is the share of the column's width
                // before the crossing, so the triangle inside iP has area K * K * J; M does the
                // same from the other side. For b = 3 this gives 0.8787 at (5, 3) and 0.0505 at
                // (4, 3).
                float K = (P - static_cast<float>(iP)) / (P - Q), M = (1 - (Q - static_cast<float>(iQ))) / (P - Q);
                walked.push_back({iP, b, 1 - K * K * J, 0});
                walked.push_back({iQ, b, M * M * J, 0});
            }
        }
        // At the outer edge the ink lies below the curve, so area and complement change places.
        float P = H(b - 1), Q = H(b), J = (P - Q) / 2;
        int iP = static_cast<int>(P), iQ = static_cast<int>(Q);
        if (iP == iQ) {
            walked.push_back({iQ, b, (Q - static_cast<float>(iQ)) + J, 0});
        } else {
            float L = (P - static_cast<float>(iP)) / (P - Q), N = (1 - (Q - static_cast<float>(iQ))) / (P - Q);
            walked.push_back({iP, b, L * L * J, 0});
            walked.push_back({iQ, b, 1 - N * N * J, 0});
        }
    }
    ASSERT_EQ(walked.size(), 9u);
    for (size_t n = 0; n < walked.size(); ++n) {
        // The walk yields nothing for the axis pixel and the two diagonal ones, which fill the
        // table's first three rows.
        const RingEntry& t = RING[n + 3];
        EXPECT_EQ(walked[n].p, t.p) << n;
        EXPECT_EQ(walked[n].q, t.q) << n;
        EXPECT_NEAR(walked[n].coverage, t.coverage, 2e-6f) << n;
        EXPECT_EQ(int32_t(walked[n].coverage * 255.0f), t.alpha) << n;
    }
}

TEST(DrawCircle, IsCutAtTheSurfaceAndSkippedWhenWhollyOutside) {
    Canvas canvas;
    // Partly off: the same as on a large surface clipped to the small one.
    const int32_t centres[][2] = {{2, 3}, {-5, 4}, {9, 14}, {15, -6}, {-6, -6}, {15, 15}};
    // For the last three centres the ring's bounding box meets the surface in a single corner
    // pixel, such as (9, 0) from (15, -6). No table entry has offset (6, 6), so both surfaces must
    // stay blank.
    for (const auto& c : centres) {
        Surface small = canvas.make(10, 10);
        Surface large = canvas.make(40, 40);
        large.clip_left = 20, large.clip_top = 20, large.clip_right = 29, large.clip_bottom = 29;
        draw_circle(&small, c[0], c[1], 6, 1, 0xFFFFFFFF);
        draw_circle(&large, c[0] + 20, c[1] + 20, 6, 1, 0xFFFFFFFF);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x)
                ASSERT_EQ(at(small, x, y), at(large, x + 20, y + 20)) << c[0] << "," << c[1] << ": " << x << "," << y;
    }
    // The ring's rim just reaches the surface from (-6, 5) and (15, 5).
    Surface s = canvas.make(10, 10);
    draw_circle(&s, -6, 5, 6, 1, 0xFFFFFFFF);
    draw_circle(&s, 15, 5, 6, 1, 0xFFFFFFFF);
    EXPECT_EQ(at(s, 0, 5), 0xFFFFFFFFu);
    EXPECT_EQ(at(s, 9, 5), 0xFFFFFFFFu);
    // Beyond that, and for extreme centres or a transparent colour: nothing.
    Surface t = canvas.make(10, 10);
    std::vector<Color> before = pixels_of(t);
    // The first four centres are one pixel too far for the rim; for the last two, centre minus or
    // plus 6 does not fit an int32_t.
    const int32_t away[][2] = {{-7, 5}, {16, 5}, {5, -7}, {5, 16}, {INT32_MIN, 0}, {INT32_MAX, INT32_MAX}};
    for (const auto& c : away) draw_circle(&t, c[0], c[1], 6, 1, 0xFFFFFFFF);
    draw_circle(&t, 5, 5, 6, 1, 0x00FFFFFF);
    EXPECT_EQ(pixels_of(t), before);
}

}  // namespace
