// The encoder against the decoder beside it: what png_encode writes,
// png_decode reads back pixel for pixel, at either scale, across several
// stored deflate blocks; out of range, nothing is written.
#include "image/png_encode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "image/image_fixture.h"
#include "image/png.h"

namespace {

using namespace image_fixture;

// Every channel of every pixel differs from its neighbours', so that a
// swapped channel, a shifted row or a lost block shows.
Color pattern(int32_t x, int32_t y) {
    uint32_t r = static_cast<uint32_t>(x * 7 + y * 3) & 0xFF;
    uint32_t g = static_cast<uint32_t>(x * 5 + y * 11) & 0xFF;
    uint32_t b = static_cast<uint32_t>(x ^ y) & 0xFF;
    return 0xFF000000u | b << 16 | g << 8 | r;
}

TEST(PngEncode, DecodesBackToTheSurfaceAtEitherScale) {
    // 300 x 250 pixels are 225,250 bytes of scanlines: four stored blocks.
    const int32_t w = 300, h = 250;
    TestPool source_pool(1 << 20);
    Surface source = {};
    ASSERT_EQ(surface_create(&source_pool.pool, w, h, &source), 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) source.pixels[y * w + x] = pattern(x, y);
    for (int32_t scale : {1, 2}) {
        SCOPED_TRACE(scale);
        std::vector<uint8_t> png = png_encode(&source, scale);
        ASSERT_FALSE(png.empty());
        int32_t width = 0, height = 0, format = 0;
        ASSERT_EQ(png_read_header(png.data(), static_cast<int32_t>(png.size()), &width, &height, &format), 1);
        EXPECT_EQ(width, w * scale);
        EXPECT_EQ(height, h * scale);
        EXPECT_EQ(format, png_format(PNG_COLOR_RGB, 8));
        TestPool decode_pool(1 << 23);
        TestPool target_pool(1 << 23);
        Surface target = {};
        ASSERT_EQ(surface_create(&target_pool.pool, width, height, &target), 1);
        ASSERT_EQ(png_decode(&decode_pool.pool, png.data(), static_cast<int32_t>(png.size()), &target), 1);
        int32_t wrong = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (target.pixels[y * width + x] != pattern(x / scale, y / scale)) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PngEncode, TheSameSurfaceGivesTheSameBytesAndAScaleOutOfRangeNone) {
    TestPool pool(1 << 16);
    Surface s = {};
    ASSERT_EQ(surface_create(&pool.pool, 3, 2, &s), 1);
    for (int32_t i = 0; i < 6; ++i) s.pixels[i] = pattern(i, 1);
    std::vector<uint8_t> once = png_encode(&s, 1);
    EXPECT_EQ(png_encode(&s, 1), once);
    // Alpha is not written: the screen is opaque.
    s.pixels[0] &= 0x00FFFFFFu;
    EXPECT_EQ(png_encode(&s, 1), once);
    EXPECT_TRUE(png_encode(&s, 0).empty());
    EXPECT_TRUE(png_encode(&s, PNG_ENCODE_MAX_SCALE + 1).empty());
    EXPECT_FALSE(png_encode(&s, PNG_ENCODE_MAX_SCALE).empty());
}

}  // namespace
