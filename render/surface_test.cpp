/*
 * Checks surface creation, plain fills, blending and rectangles against exact pixel values. Most
 * tests draw on a small surface of known fill, then compare single pixels and count how many hold
 * a given colour, so that a stray write shows up as well as a missing one. The creation tests
 * watch the pool's block count and error callback instead, to prove that a failure takes nothing
 * and a free returns everything.
 */
#include "render/surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/canvas_fixture.h"

namespace {

using Canvas = CanvasOf<0>;  // every test gives its own fill

// Scans the whole surface and ignores the clip rectangle, so pixels written outside the clip are
// counted too.
int32_t count_equal(const Surface& s, Color c) {
    int32_t n = 0;
    for (int32_t i = 0; i < s.width * s.height; ++i) n += s.pixels[i] == c;
    return n;
}

TEST(SurfaceBlendPixel, MixesStraightSourceOver) {
    struct Case {
        Color dst, src, expected;
    };
    // In the third case a = 64 and keep = 191, so red is 96 * 191 / 255 = 71 (0x47). Alpha
    // subtracts a truncated quotient instead: 255 - 127 * 191 / 255 = 255 - 95 = 160 (0xA0).
    const Case cases[] = {
        {0xFF000000, 0x80FFFFFF, 0xFF808080},  // each channel 255 * 128 / 255; stays opaque
        {0x00000000, 0x80FFFFFF, 0x80808080},  // alpha 255 - 255 * 127 / 255 = 128
        {0x80204060, 0x40FF0000, 0xA0572F47},  // every channel truncates: 71.9, 47.9, 87.97, 160.9
        {0x12345678, 0xFF0000FF, 0xFF0000FF},  // opaque: stored as it is
        {0x12345678, 0x00FFFFFF, 0x12345678},  // transparent: nothing
        {0xFFFFFFFF, 0x01000000, 0xFFFEFEFE},  // the least alpha still darkens white by one
    };
    for (const Case& c : cases) {
        Canvas canvas;
        Surface s = canvas.make(2, 2, c.dst);
        surface_blend_pixel(&s, 1, 1, c.src);
        EXPECT_EQ(at(s, 1, 1), c.expected) << std::hex << c.dst << " under " << c.src;
        // Of the four pixels only (1, 1) may change; the other three must keep the old colour.
        EXPECT_EQ(count_equal(s, c.dst), c.expected == c.dst ? 4 : 3);
    }
}

TEST(SurfaceBlendPixel, KeepsToTheClipRectangleInclusive) {
    Canvas canvas;
    Surface s = canvas.make(8, 8, 0);
    s.clip_left = 2, s.clip_top = 3, s.clip_right = 5, s.clip_bottom = 6;
    // Runs one pixel past the surface on every side; the clip test has to turn those positions
    // away before a pixel address is formed from them.
    for (int32_t y = -1; y <= 8; ++y)
        for (int32_t x = -1; x <= 8; ++x) surface_blend_pixel(&s, x, y, 0xFFFFFFFF);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x <= 5 && y >= 3 && y <= 6;
            EXPECT_EQ(at(s, x, y), inside ? 0xFFFFFFFF : 0u) << x << "," << y;
        }
    // The empty surface has nothing to blend into.
    Surface empty{};
    // Position (0, 0) passes the all-zero clip rectangle, so only the null check on `pixels` stops
    // the write. Returning at all is the test.
    surface_blend_pixel(&empty, 0, 0, 0xFFFFFFFF);
}

TEST(SurfaceFillRect, StoresWithinTheSurfaceIgnoringTheClip) {
    Canvas canvas;
    Surface s = canvas.make(16, 12, 0);
    // Shrinks the clip to the single pixel (5, 5); a fill that consulted it would store one pixel
    // instead of 40.
    s.clip_left = s.clip_top = s.clip_right = s.clip_bottom = 5;
    // Corners in either order, alpha stored as it is, clip ignored.
    surface_fill_rect(&s, 9, 7, 2, 3, 0x00ABCDEF);
    Surface t = canvas.make(16, 12, 0);
    surface_fill_rect(&t, 2, 3, 9, 7, 0x00ABCDEF);
    EXPECT_EQ(std::vector<Color>(s.pixels, s.pixels + 192), std::vector<Color>(t.pixels, t.pixels + 192));
    EXPECT_EQ(count_equal(s, 0x00ABCDEF), 8 * 5);
    EXPECT_EQ(at(s, 2, 3), 0x00ABCDEFu);
    EXPECT_EQ(at(s, 9, 7), 0x00ABCDEFu);
    // Wholly outside: nothing; partly outside: clamped.
    surface_fill_rect(&s, -10, -10, -5, -5, 0xFF0000FF);
    // Starts at the first column past the edge: left stays 16 while right is clamped to 15, which
    // leaves an empty range.
    surface_fill_rect(&s, 16, 0, 40, 11, 0xFF0000FF);
    surface_fill_rect(&s, 0, 12, 15, 12, 0xFF0000FF);
    EXPECT_EQ(count_equal(s, 0xFF0000FF), 0);
    // The extreme corners are only compared, never added to, so nothing overflows; rows 10 and 11
    // remain, 16 pixels each.
    surface_fill_rect(&s, INT32_MIN, 10, INT32_MAX, INT32_MAX, 0xFF0000FF);
    EXPECT_EQ(count_equal(s, 0xFF0000FF), 2 * 16);
}

TEST(DrawFilledRect, BlendsWithinTheClipRectangle) {
    Canvas canvas;
    Surface s = canvas.make(32, 32, 0xFF000000);
    s.clip_left = 10, s.clip_top = 10, s.clip_right = 19, s.clip_bottom = 19;
    // The corners are neither top-left nor bottom-right, so each axis must be sorted by itself.
    // Clamping to columns and rows 10 to 19 leaves 100 pixels.
    draw_filled_rect(&s, -5, 40, 40, -5, 0x80FFFFFF);
    EXPECT_EQ(count_equal(s, 0xFF808080), 100);
    EXPECT_EQ(at(s, 10, 10), 0xFF808080u);
    EXPECT_EQ(at(s, 19, 19), 0xFF808080u);
    EXPECT_EQ(at(s, 20, 19), 0xFF000000u);
    // Opaque colours are stored; alpha 0 and a rectangle the clip misses
    // change nothing.
    draw_filled_rect(&s, 12, 12, 13, 13, 0xFF0000FF);
    EXPECT_EQ(count_equal(s, 0xFF0000FF), 4);
    draw_filled_rect(&s, 0, 0, 31, 31, 0x00FFFFFF);
    // The clip is now columns 30 to 31, while the next rectangle ends at column 20.
    s.clip_left = 30, s.clip_right = 31;
    draw_filled_rect(&s, 10, 10, 20, 20, 0xFF00FF00);
    EXPECT_EQ(count_equal(s, 0xFF808080), 100 - 4);
    EXPECT_EQ(count_equal(s, 0xFF00FF00), 0);
    // And the surface itself bounds it, whatever the corners.
    s.clip_left = 0, s.clip_top = 0, s.clip_right = 31, s.clip_bottom = 31;
    // Sorting gives columns 31 to INT32_MAX and rows INT32_MIN to 0, so only pixel (31, 0)
    // survives the clamp.
    draw_filled_rect(&s, INT32_MAX, INT32_MIN, 31, 0, 0xFF00FF00);
    EXPECT_EQ(count_equal(s, 0xFF00FF00), 1);
}

TEST(DrawRect, BlendsEveryOutlinePixelOnce) {
    Canvas canvas;
    Surface s = canvas.make(20, 20, 0xFF000000);
    // Half-transparent white exposes overlaps: a corner blended twice would come out as
    // 0xFFBFBFBF, not 0xFF808080.
    draw_rect(&s, 3, 4, 14, 15, 0x80FFFFFF);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            bool edge = ((x == 3 || x == 14) && y >= 4 && y <= 15) || ((y == 4 || y == 15) && x >= 3 && x <= 14);
            EXPECT_EQ(at(s, x, y), edge ? 0xFF808080 : 0xFF000000) << x << "," << y;
        }
}

// Calls of the pool's error callback since the current case began; each case resets it.
int32_t errors_seen = 0;
void count_error(void*, int32_t) { ++errors_seen; }

TEST(SurfaceCreate, RejectsEmptyAndOversizedSurfacesAsAFailedAllocation) {
    Canvas canvas;
    canvas.pool.error_callback = count_error;
    // Nonzero in every field, so any write by a failed create shows. The pixel pointer is only a
    // marker and is never read through.
    const Surface sentinel{&canvas.pool, reinterpret_cast<Color*>(&canvas), 7, 7, 1, 2, 3, 4};
    struct Case {
        int32_t w, h, callbacks;
    };
    // A size of zero or less returns before the pool is involved, hence no callback. INT32_MAX
    // squared times 4 is 2^64 - 2^34 + 4, so even that count fits the 64-bit product and is
    // rejected rather than wrapped.
    const Case cases[] = {
        {0, 10, 0},
        {10, 0, 0},
        {-1, 10, 0},
        {10, INT32_MIN, 0},
        {65536, 16384, 1},          // 2^32 bytes: 0 in 32 bits
        {65537, 16385, 1},          // wraps to 0x00084004 bytes, small and positive
        {INT32_MAX, INT32_MAX, 1},  //
        {1 << 14, 1 << 14, 1},      // fits in 32 bits, not in the pool
    };
    for (const Case& c : cases) {
        errors_seen = 0;
        // A copy of the pool's record, taken before the call to compare its counters afterwards.
        MemoryPool before = canvas.pool;
        Surface s = sentinel;
        EXPECT_EQ(surface_create(&canvas.pool, c.w, c.h, &s), 0) << c.w << " x " << c.h;
        EXPECT_EQ(errors_seen, c.callbacks) << c.w << " x " << c.h;
        EXPECT_EQ(std::memcmp(&s, &sentinel, sizeof s), 0);
        EXPECT_EQ(canvas.pool.free_size, before.free_size);
        EXPECT_EQ(canvas.pool.block_count, before.block_count);
    }
}

TEST(SurfaceCreate, GivesClearedPixelsAndTheWholeClipAndFreeGivesThemBack) {
    Canvas canvas;
    // Dirty a block and give it back, so the surface's block is reused.
    void* used = pool_alloc(&canvas.pool, 12 * 5 * 4);
    std::memset(used, 0xEE, 12 * 5 * 4);
    pool_free(&canvas.pool, used);
    uint32_t blocks = canvas.pool.block_count;
    Surface s{};
    ASSERT_EQ(surface_create(&canvas.pool, 12, 5, &s), 1);
    EXPECT_EQ(s.pool, &canvas.pool);
    EXPECT_EQ(s.width, 12);
    EXPECT_EQ(s.height, 5);
    EXPECT_EQ(s.clip_left, 0);
    EXPECT_EQ(s.clip_top, 0);
    EXPECT_EQ(s.clip_right, 11);
    EXPECT_EQ(s.clip_bottom, 4);
    EXPECT_EQ(count_equal(s, 0), 60);
    EXPECT_EQ(canvas.pool.block_count, blocks + 1);
    surface_free(&s);
    EXPECT_EQ(canvas.pool.block_count, blocks);
    const Surface empty{};
    // The record must be all zero after the free, since the null pixel pointer is what makes the
    // second free below return early.
    EXPECT_EQ(std::memcmp(&s, &empty, sizeof s), 0);
    surface_free(&s);  // an empty record: nothing to do
    EXPECT_EQ(canvas.pool.block_count, blocks);
}

}  // namespace
