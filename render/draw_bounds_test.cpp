// Every primitive, fed ends and centres far outside a small surface, must
// keep to the surface's pixels and, within them, to its clip rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "render/circle.h"
#include "render/font.h"
#include "render/line.h"
#include "render/surface.h"

namespace {

constexpr int32_t W = 29, H = 17;
constexpr Color PATTERN = 0x5A5A5A5A;

// The fixed seed lets a failure be repeated with the same build.
struct Rng {
    std::mt19937 engine{20261222};

    // Both ends are included, so range(0, 8) covers a nine-element array; changing the length of
    // edges or specials means changing that bound.
    int32_t range(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(engine); }

    // Mostly near the surface, sometimes far, sometimes at the ends of the
    // 32-bit range or on the one-pixel margin.
    int32_t coord(int32_t size) {
        switch (range(0, 5)) {
        case 0:
            return range(-1000000, 1000000);
        case 1:
            return static_cast<int32_t>(engine());
        case 2: {
            // -1 and size + 1 are the margin lines to which draw_line clips, so ends on them and
            // on either side are drawn often.
            const int32_t edges[] = {INT32_MIN, INT32_MAX, -2, -1, 0, size - 1, size, size + 1, size + 2};
            return edges[range(0, 8)];
        }
        default:
            return range(-40, size + 40);
        }
    }

    float real(int32_t size) {
        // 2147483648 is the first float above INT32_MAX and -2147483904 the first below INT32_MIN,
        // the nearest values whose conversion to int32_t would overflow. 1e-40 is subnormal.
        const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  3.4e38f,
                                  -3.4e38f,
                                  1e-40f,
                                  -0.0f,
                                  2147483648.0f,
                                  -2147483904.0f};
        switch (range(0, 5)) {
        case 0:
            return specials[range(0, 8)];
        case 1:
            return std::uniform_real_distribution<float>(-1e10f, 1e10f)(engine);
        default:
            return std::uniform_real_distribution<float>(-20.0f, static_cast<float>(size) + 20.0f)(engine);
        }
    }

    // Three colours in four are forced opaque; the rest keep a random alpha.
    Color color() { return static_cast<Color>(engine()) | (range(0, 3) ? 0xFF000000u : 0); }
};

struct Clip {
    int32_t left, top, right, bottom;
};

TEST(DrawBounds, NoPrimitiveWritesOutsideItsSurfaceOrClip) {
    // The whole surface, an inner rectangle, one touching the left and bottom edges, and a single
    // pixel. All four sides are inclusive.
    const Clip clips[] = {{0, 0, W - 1, H - 1}, {4, 3, 20, 11}, {0, 9, 5, H - 1}, {13, 7, 13, 7}};
    // Shared by all clips, so each one gets a different run of shapes.
    Rng rng;
    for (const Clip& clip : clips) {
        SCOPED_TRACE(testing::Message() << "clip " << clip.left << "," << clip.top << " - " << clip.right << ","
                                        << clip.bottom);
        // The pixels sit between two guard blocks, in a pool whose every
        // byte outside the pixels is compared afterwards.
        std::vector<uint8_t> memory(1 << 14);
        MemoryPool pool = pool_init(memory.data(), static_cast<uint32_t>(memory.size()));
        // Allocated before and after the surface so that a write just past either end of the
        // pixels lands in memory that is compared.
        void* guard_below = pool_alloc(&pool, 64);
        Surface s{};
        ASSERT_EQ(surface_create(&pool, W, H, &s), 1);
        void* guard_above = pool_alloc(&pool, 64);
        ASSERT_TRUE(guard_below && guard_above);
        std::memset(guard_below, 0xA5, 64);
        std::memset(guard_above, 0xA5, 64);
        surface_fill_rect(&s, 0, 0, W - 1, H - 1, PATTERN);
        s.clip_left = clip.left, s.clip_top = clip.top, s.clip_right = clip.right, s.clip_bottom = clip.bottom;
        // Taken only after the guards, the pattern and the clip are set, or the setup itself would
        // count as damage.
        const std::vector<uint8_t> before = memory;
        const Surface record = s;

        for (int n = 0; n < 4000; ++n) {
            switch (n % 5) {
            case 0:
            case 1:
                draw_line(&s, rng.coord(W), rng.coord(H), rng.coord(W), rng.coord(H), 1, rng.color());
                break;
            case 2:
                // Three radii in four come from the smaller range, so that many discs leave part
                // of the clip rectangle uncovered.
                draw_solid_circle(&s, rng.real(W), rng.real(H), rng.range(0, 3) ? rng.real(8) : rng.real(W),
                                  rng.color());
                break;
            case 3:
                draw_circle(&s, rng.coord(W), rng.coord(H), 6, 1, rng.color());
                break;
            default: {
                char text[16];
                int32_t length = rng.range(0, 15);
                // Zero is left out so that the text keeps its chosen length; line breaks and bytes
                // from 128 up are included.
                for (int32_t i = 0; i < length; ++i) text[i] = static_cast<char>(rng.range(1, 255));
                text[length] = 0;
                font_draw_text(&s, rng.coord(W), rng.coord(H), rng.range(-2, 10), text, rng.color());
                break;
            }
            }
        }
        // Everything outside the pixels, and every pixel outside the clip,
        // as it was; returns how many pixels inside changed.
        auto check = [&]() {
            EXPECT_EQ(std::memcmp(&s, &record, sizeof s), 0);
            const uint8_t* first = reinterpret_cast<const uint8_t*>(s.pixels);
            const uint8_t* end = first + W * H * sizeof(Color);
            for (size_t i = 0; i < memory.size(); ++i) {
                const uint8_t* p = memory.data() + i;
                if (p >= first && p < end) continue;
                EXPECT_EQ(memory[i], before[i]) << "pool byte " << i << " changed";
                // One stray write is enough to fail; stopping here avoids a message for every
                // damaged byte.
                if (memory[i] != before[i]) break;
            }
            int32_t inside_changed = 0;
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x) {
                    bool inside = x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
                    // Relies on rows of exactly W pixels with no padding between them.
                    Color c = s.pixels[y * W + x];
                    if (!inside) {
                        EXPECT_EQ(c, PATTERN) << "pixel " << x << "," << y << " outside the clip";
                    }
                    inside_changed += c != PATTERN;
                }
            return inside_changed;
        };
        // The random drawing reached most of the clip rectangle...
        const int32_t area = (clip.right - clip.left + 1) * (clip.bottom - clip.top + 1);
        // At least half the clip rectangle must have changed, or the checks above would also pass
        // for primitives that draw nothing. For the single-pixel clip that means the pixel itself.
        EXPECT_GE(check() * 2, area);
        // ... and rectangles over the whole coordinate range fill it.
        surface_fill_rect(&s, 0, 0, W - 1, H - 1, PATTERN);
        // The distance between these corners does not fit an int32_t. Half-transparent white
        // changes the pattern everywhere, so the count must equal the area exactly.
        draw_filled_rect(&s, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0x80FFFFFF);
        EXPECT_EQ(check(), area);
        surface_fill_rect(&s, 0, 0, W - 1, H - 1, PATTERN);
        draw_rect(&s, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0xFFFFFFFF);
        // This outline runs one pixel outside the surface on all sides. Clamping its corners to
        // the surface would draw it on the edge pixels, so no change at all is expected.
        draw_rect(&s, -1, -1, W, H, 0xFFFFFFFF);
        EXPECT_EQ(check(), 0);
    }
}

}  // namespace
