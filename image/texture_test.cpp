// Loading BMP, "TRAW" and PNG textures, the size checks on every field
// read from a file, and anchored drawing.
#include "image/texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "image/image_fixture.h"
#include "image/png.h"

namespace {

using namespace image_fixture;

// Builds image files in memory, runs them through the texture loader and compares pixels, sizes
// and live pool blocks with values worked out by hand. The make_ helpers write any size they are
// given through put_le, low byte first, so a header can claim more than the data holds. load uses
// a new pool for each call, so block counts never carry over between cases. The drawing tests
// clear a target surface, draw onto it and measure which pixels changed.
void put_le(Bytes& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A BMP header (54 bytes, pixel data right after it) followed by `pixels`.
Bytes make_bmp(int32_t width, int32_t height, int bits, const Bytes& pixels) {
    // put_le writes in place, so the full size is allocated first. The zero fill also sets the
    // fields not written below, such as the compression word at offset 30, where 0 means
    // uncompressed.
    Bytes b(54 + pixels.size(), 0);
    std::copy(pixels.begin(), pixels.end(), b.begin() + 54);
    b[0] = 'B';
    b[1] = 'M';
    put_le(b, 2, static_cast<uint32_t>(54 + pixels.size()), 4);
    put_le(b, 10, 54, 4);
    put_le(b, 14, 40, 4);
    // The cast keeps the bit pattern, so a width of -2 is stored as FE FF FF FF and negative sizes
    // reach the loader unchanged.
    put_le(b, 18, static_cast<uint32_t>(width), 4);
    put_le(b, 22, static_cast<uint32_t>(height), 4);
    put_le(b, 26, 1, 2);
    put_le(b, 28, static_cast<uint32_t>(bits), 2);
    return b;
}

// A 12-byte header (tag, width, height), then four bytes a pixel. The amount of data follows the
// vector and not width x height, which lets the refusal cases make the two disagree.
Bytes make_traw(int32_t width, int32_t height, const std::vector<Color>& pixels) {
    Bytes b(12, 0);
    b[0] = 'T';
    b[1] = 'R';
    b[2] = 'A';
    b[3] = 'W';
    put_le(b, 4, static_cast<uint32_t>(width), 4);
    put_le(b, 8, static_cast<uint32_t>(height), 4);
    for (Color c : pixels) {
        // Room for the pixel has to exist before put_le can write it. RED, 0xFF0000FF, comes out
        // as the bytes FF 00 00 FF.
        b.insert(b.end(), 4, 0);
        put_le(b, b.size() - 4, c, 4);
    }
    return b;
}

struct Loaded {
    int ok;
    int32_t width, height;
    std::vector<Color> pixels;
    uint32_t blocks;  // live blocks in the pool afterwards
};

Loaded load(const Bytes& data, uint32_t pool_size = 1 << 20) {
    TestPool tp(pool_size);
    Texture t = {};
    Loaded l = {};
    l.ok = texture_load_png(&tp.pool, data.data(), static_cast<int32_t>(data.size()), &t);
    l.width = t.width;
    l.height = t.height;
    // The pixels live in a pool local to this call, so they are copied out. On failure the vector
    // stays empty.
    if (l.ok) l.pixels.assign(t.pixels, t.pixels + static_cast<size_t>(t.width) * t.height);
    l.blocks = tp.pool.block_count;
    return l;
}

// Alpha is the top byte, then blue, green and red, with red lowest.
const Color RED = 0xFF0000FF, GREEN = 0xFF00FF00, BLUE = 0xFFFF0000, WHITE = 0xFFFFFFFF;

TEST(TextureBmp, TwentyFourBitsBottomUpWithPaddedRows) {
    // Stored rows, bottom first: (blue, green) then (red, white), each 6
    // bytes of pixels padded to 8.
    Bytes px = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
    Loaded l = load(make_bmp(2, 2, 24, px));
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(l.width, 2);
    EXPECT_EQ(l.height, 2);
    // The result is top row first, so the row stored last leads. Stored triples are blue, green,
    // red, which makes 0, 0, 255 RED.
    EXPECT_EQ(l.pixels, (std::vector<Color>{RED, WHITE, BLUE, GREEN}));
}

TEST(TextureBmp, ThirtyTwoBitsBlendOntoTransparent) {
    // One row: opaque (10, 20, 30), half alpha white, alpha 0 red.
    Bytes px = {30, 20, 10, 255, 255, 255, 255, 128, 0, 0, 255, 0};
    Loaded l = load(make_bmp(3, 1, 32, px));
    ASSERT_EQ(l.ok, 1);
    // Blending onto transparent scales colour by alpha: white at alpha 128 gives 255 * 128 / 255 =
    // 128 in each channel, and red at alpha 0 vanishes entirely.
    EXPECT_EQ(l.pixels, (std::vector<Color>{0xFF1E140A, 0x80808080, 0}));
}

TEST(TextureBmp, SixteenBitsFillEveryPixel) {
    // 3 x 2, 5-5-5 with blue lowest; rows of 6 bytes padded to 8.
    auto v = [](int r, int g, int b) { return static_cast<uint16_t>(r << 10 | g << 5 | b); };
    uint16_t top[3] = {v(31, 0, 0), v(0, 31, 0), v(0, 0, 31)};
    uint16_t bottom[3] = {v(31, 31, 31), v(1, 2, 3), v(0, 0, 0)};
    Bytes px;
    for (const uint16_t* row : {bottom, top}) {
        for (int i = 0; i < 3; i++)
            px.insert(px.end(), {static_cast<uint8_t>(row[i]), static_cast<uint8_t>(row[i] >> 8)});
        px.insert(px.end(), {0, 0});
    }
    Loaded l = load(make_bmp(3, 2, 16, px));
    ASSERT_EQ(l.ok, 1);
    // Five bits widen to eight by v * 255 / 31, rounded down: 1, 2, 3 become 8, 16, 24, so the
    // pixel is 0xFF181008.
    const Color c123 = 0xFF000000u | (3 * 255 / 31) << 16 | (2 * 255 / 31) << 8 | (1 * 255 / 31);
    EXPECT_EQ(l.pixels, (std::vector<Color>{RED, GREEN, BLUE, WHITE, c123, 0xFF000000}));
}

TEST(TextureBmp, OtherDepthsLoadTransparent) {
    // 8-bit palette data, rows of 3 bytes padded to 4.
    Loaded l = load(make_bmp(3, 2, 8, Bytes(8, 7)));
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(l.width, 3);
    EXPECT_EQ(l.height, 2);
    // These depths pass the size check but no pixel is decoded: the load succeeds with every pixel
    // 0.
    EXPECT_EQ(l.pixels, std::vector<Color>(6, 0));
    EXPECT_EQ(load(make_bmp(17, 1, 1, Bytes(4, 0xFF))).ok, 1);  // 17 bits: 4 bytes a row
}

// Every size and offset is checked against the bytes present; none of
// these may read outside the data or allocate.
TEST(TextureBmp, Refusals) {
    // The overflow cases would look small if the arithmetic wrapped. A row of 0x40000000 pixels at
    // 3 bytes is 0xC0000000 bytes, and four such rows are 3 * 2^32, which is 0 in 32 bits.
    struct Case {
        const char* what;
        Bytes data;
    } cases[] = {
        {"53 bytes",
         [] {
             Bytes b = make_bmp(1, 1, 24, {});
             b.pop_back();
             return b;
         }()},
        {"top-down (negative height)", make_bmp(2, -2, 24, Bytes(16, 0))},
        {"negative width", make_bmp(-2, 2, 24, Bytes(16, 0))},
        {"negative width and height", make_bmp(-2, -2, 32, Bytes(16, 0))},
        {"zero width", make_bmp(0, 2, 24, Bytes(16, 0))},
        {"24-bit row padding missing", make_bmp(2, 2, 24, Bytes(15, 0))},
        {"32-bit pixels short", make_bmp(2, 2, 32, Bytes(15, 0))},
        {"16-bit rows short", make_bmp(3, 2, 16, Bytes(15, 0))},
        {"8-bit rows short", make_bmp(3, 2, 8, Bytes(7, 0))},
        {"width x height overflows 32 bits", make_bmp(0x10000, 0x10001, 32, Bytes(64, 0))},
        {"height x stride overflows 32 bits", make_bmp(0x40000000, 4, 24, Bytes(64, 0))},
        {"height x stride overflows 64 bits", make_bmp(INT32_MAX, INT32_MAX, 32, Bytes(64, 0))},
        {"no pixel bits", make_bmp(1, 1, 0, Bytes(4, 0))},
        {"64 bits per pixel", make_bmp(1, 1, 64, Bytes(8, 0))},
        {"data offset past the end",
         [] {
             Bytes b = make_bmp(1, 1, 24, Bytes(4, 0));
             // Read as a signed number this offset is -16, which would pass a plain comparison
             // with the file size.
             put_le(b, 10, 0xFFFFFFF0u, 4);
             return b;
         }()},
        {"data offset leaves too little",
         [] {
             Bytes b = make_bmp(1, 1, 24, Bytes(4, 0));
             // The one row needs 3 bytes padded to 4, and 55 + 4 = 59 is one more than the 58
             // bytes in the file.
             put_le(b, 10, 55, 4);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        // The check is called by itself first, then through the loader, which must also leave no
        // block behind.
        EXPECT_EQ(texture_bmp_check(c.data.data(), static_cast<int32_t>(c.data.size())), 0) << c.what;
        Loaded l = load(c.data);
        EXPECT_EQ(l.ok, 0) << c.what;
        EXPECT_EQ(l.blocks, 0u) << c.what;
    }
}

TEST(TextureBmp, DecodeChecksTheTextureSize) {
    Bytes bmp = make_bmp(2, 2, 24, Bytes(16, 0xFF));
    TestPool tp(1 << 16);
    Texture t = {};
    ASSERT_EQ(surface_create(&tp.pool, 1, 1, &t), 1);
    texture_bmp_decode(&t, bmp.data(), static_cast<int32_t>(bmp.size()));  // wrong size: nothing written
    // The file is all 0xFF, so any pixel written would show. This relies on surface_create handing
    // out zeroed pixels.
    EXPECT_EQ(t.pixels[0], 0u);
}

TEST(TextureTraw, BlendsOntoTransparent) {
    Loaded l = load(make_traw(1, 1, {0x80FFFFFF}));
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(l.pixels, std::vector<Color>{0x80808080});
    Bytes two = make_traw(2, 2, {RED, 0x12345678, GREEN, BLUE});
    two.insert(two.end(), {1, 2, 3});  // bytes after the pixels are ignored
    l = load(two);
    ASSERT_EQ(l.ok, 1);
    // Alpha 0x12 is 18, and each channel is scaled and rounded down: 0x34 is 52, and 52 * 18 / 255
    // = 3.67 gives 3.
    EXPECT_EQ(l.pixels, (std::vector<Color>{RED, 0x12030608, GREEN, BLUE}));
}

TEST(TextureTraw, Refusals) {
    // Several sizes match the data only if signs or overflow are missed: -1 x -1 is one pixel, and
    // 0x40000001 pixels at 4 bytes wrap to 4 in 32 bits, just what one pixel supplies.
    struct Case {
        const char* what;
        Bytes data;
    } cases[] = {
        {"pixels short",
         [] {
             Bytes b = make_traw(2, 2, {RED, RED, RED, RED});
             b.pop_back();
             return b;
         }()},
        {"header cut short",
         [] {
             Bytes b = make_traw(0, 0, {});
             b.pop_back();
             return b;
         }()},
        {"zero size", make_traw(0, 5, {})},
        {"negative product", make_traw(-1, 3, {RED, RED, RED})},
        {"two negatives", make_traw(-1, -1, {RED})},
        {"product past 32 bits", make_traw(0x10000, 0x10000, {RED})},
        {"product wrapping to 4 bytes in 32 bits", make_traw(0x40000001, 1, {RED})},
        {"byte count past 64 bits, negative", make_traw(INT32_MAX, INT32_MIN, {RED})},
        {"byte count past 64 bits, positive", make_traw(INT32_MIN, INT32_MIN, {RED})},
    };
    for (const Case& c : cases) {
        Loaded l = load(c.data);
        EXPECT_EQ(l.ok, 0) << c.what;
        EXPECT_EQ(l.blocks, 0u) << c.what;
    }
}

TEST(TexturePng, LoadsAndFreesOnFailure) {
    Bytes png = read_file(std::string(VELMORA_SOURCE_DIR) + "/image/testdata/png/rgba8.png");
    ASSERT_FALSE(png.empty());
    Loaded l = load(png);
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(l.width, 4);
    EXPECT_EQ(l.height, 3);
    EXPECT_EQ(l.blocks, 1u);  // the texture's pixels only
    Bytes bad = png;
    // The header at the front stays intact, so the load gets as far as decoding before it meets
    // the damage.
    bad[bad.size() - 20] ^= 1;  // inside the last IDAT or its CRC
    l = load(bad);
    EXPECT_EQ(l.ok, 0);
    EXPECT_EQ(l.blocks, 0u);  // the texture created before the decode is given back
    // A pool too small for the load has to end in a plain 0, like a bad file.
    EXPECT_EQ(load(png, 256).ok, 0);
    EXPECT_EQ(load(Bytes{'B', 'M'}).ok, 0);
    EXPECT_EQ(load(Bytes(100, 0)).ok, 0);
}

TEST(TexturePng, TheLogoLoads) {
    Bytes png = read_file(std::string(VELMORA_SOURCE_DIR) + "/assets/logo.png");
    ASSERT_FALSE(png.empty());
    int32_t format = 0;
    ASSERT_EQ(png_read_header(png.data(), static_cast<int32_t>(png.size()), nullptr, nullptr, &format), 1);
    EXPECT_EQ(format, png_format(PNG_COLOR_RGBA, 8));
    TestPool tp(1 << 22);
    Texture t = {};
    ASSERT_EQ(texture_load_png(&tp.pool, png.data(), static_cast<int32_t>(png.size()), &t), 1);
    EXPECT_GE(t.height, 40);  // the 32-pixel buttons stand beside it
    EXPECT_LE(t.height, 64);
    int opaque = 0, clear = 0;
    for (int32_t i = 0; i < t.width * t.height; i++) {
        // The shift binds tighter than ==, so each line adds 1 or 0. Partly transparent pixels
        // count in neither total.
        opaque += t.pixels[i] >> 24 == 255;
        clear += t.pixels[i] >> 24 == 0;
    }
    EXPECT_GT(opaque, 200);  // there is a drawing on a transparent ground
    EXPECT_GT(clear, t.width * t.height / 3);
}

// --- Drawing ----------------------------------------------------------------

struct DrawRig {
    TestPool tp{1 << 22};
    Surface target = {};
    Texture tex = {};
    DrawRig(int32_t tw, int32_t th) {
        surface_create(&tp.pool, 200, 100, &target);
        surface_create(&tp.pool, tw, th, &tex);
        // Rectangle corners are inclusive, hence the - 1.
        surface_fill_rect(&tex, 0, 0, tw - 1, th - 1, RED);
    }
    Box draw(int32_t x, int32_t y, int32_t anchor) {
        // Clearing first means the returned box covers this draw alone, so one rig can serve many
        // draws.
        surface_fill_rect(&target, 0, 0, 199, 99, 0);
        texture_draw(&target, &tex, x, y, anchor);
        return changed(target);
    }
};

TEST(TextureDraw, AnchorsPlaceTheNamedPoint) {
    // Boxes hold inclusive left, top, right and bottom, then the pixel count. Centred on (100,
    // 50), a 20 x 10 texture starts at 100 - 10 = 90 and 50 - 5 = 45. Anchors outside the named
    // ones act as top left.
    DrawRig rig(20, 10);
    struct Case {
        int32_t anchor;
        Box box;
    } cases[] = {
        {ALIGN_TOP_LEFT, {100, 50, 119, 59, 200}},
        {ALIGN_TOP, {90, 50, 109, 59, 200}},
        {ALIGN_TOP_RIGHT, {80, 50, 99, 59, 200}},
        {ALIGN_LEFT, {100, 45, 119, 54, 200}},
        {ALIGN_CENTER, {90, 45, 109, 54, 200}},
        {ALIGN_RIGHT, {80, 45, 99, 54, 200}},
        {ALIGN_BOTTOM_LEFT, {100, 40, 119, 49, 200}},
        {ALIGN_BOTTOM, {90, 40, 109, 49, 200}},
        {ALIGN_BOTTOM_RIGHT, {80, 40, 99, 49, 200}},
        {9, {100, 50, 119, 59, 200}},
        {-1, {100, 50, 119, 59, 200}},
    };
    for (const Case& c : cases) EXPECT_EQ(rig.draw(100, 50, c.anchor), c.box) << "anchor " << c.anchor;
    // Odd sizes: halves truncate.
    DrawRig odd(5, 3);
    // 5 / 2 is 2 and 3 / 2 is 1, so the box starts at (8, 9).
    EXPECT_EQ(odd.draw(10, 10, ALIGN_CENTER), (Box{8, 9, 12, 11, 15}));
}

TEST(TextureDraw, CutAtTheEdgesAndTheClipRectangle) {
    DrawRig rig(20, 10);
    // Of 20 columns starting at -17, three remain (0 to 2), and of 10 rows starting at -8, two
    // remain.
    EXPECT_EQ(rig.draw(-17, -8, ALIGN_TOP_LEFT), (Box{0, 0, 2, 1, 6}));         // only the bottom-right corner
    EXPECT_EQ(rig.draw(197, 95, ALIGN_TOP_LEFT), (Box{197, 95, 199, 99, 15}));  // the top-left corner
    for (auto [x, y] :
         {std::pair{-20, 0}, {200, 0}, {0, -10}, {0, 100}, {INT32_MIN, 0}, {INT32_MAX, INT32_MAX}, {0, INT32_MIN}})
        EXPECT_EQ(rig.draw(x, y, ALIGN_TOP_LEFT).count, 0) << x << "," << y;
    // At these extremes, taking the width off x or adding it leaves the 32-bit range. A wrapped
    // result could land back on the target.
    for (int32_t anchor = 0; anchor < 9; anchor++) {
        EXPECT_EQ(rig.draw(INT32_MIN, INT32_MIN, anchor).count, 0);
        EXPECT_EQ(rig.draw(INT32_MAX, INT32_MAX, anchor).count, 0);
    }
    rig.target.clip_left = 105;
    rig.target.clip_top = 52;
    rig.target.clip_right = 110;
    rig.target.clip_bottom = 53;
    // The clip edges are inclusive: columns 105 to 110 and rows 52 to 53 make 6 * 2 = 12 pixels.
    EXPECT_EQ(rig.draw(100, 50, ALIGN_TOP_LEFT), (Box{105, 52, 110, 53, 12}));
}

TEST(TextureDraw, BlendsTranslucentPixels) {
    DrawRig rig(1, 1);
    // Replaces the rig's red. Over opaque black each channel becomes 255 * 128 / 255 = 128, and
    // the target stays opaque.
    rig.tex.pixels[0] = 0x80FFFFFF;
    surface_fill_rect(&rig.target, 0, 0, 199, 99, 0xFF000000);
    texture_draw(&rig.target, &rig.tex, 3, 4, ALIGN_TOP_LEFT);
    EXPECT_EQ(rig.target.pixels[4 * 200 + 3], 0xFF808080u);
    texture_draw(&rig.target, nullptr, 3, 4, ALIGN_TOP_LEFT);  // nothing to draw
    Texture empty = {};
    texture_draw(&rig.target, &empty, 3, 4, ALIGN_TOP_LEFT);
    // The target is not cleared in between, so this one comparison covers both the null and the
    // zero-sized texture.
    EXPECT_EQ(rig.target.pixels[4 * 200 + 3], 0xFF808080u);
}

}  // namespace
