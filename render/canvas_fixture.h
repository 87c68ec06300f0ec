// Test support shared by the drawing tests: surfaces from a pool of their
// own per test, and plain readers of their pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/pool.h"
#include "render/surface.h"

// A pool large enough for a few surfaces; each new surface is filled with
// `Background` unless a fill is given.
template <Color Background>
struct CanvasOf {
    std::vector<uint8_t> memory = std::vector<uint8_t>(1 << 20);
    MemoryPool pool = pool_init(memory.data(), static_cast<uint32_t>(memory.size()));

    Surface make(int32_t w, int32_t h, Color fill = Background) {
        Surface s{};
        EXPECT_EQ(surface_create(&pool, w, h, &s), 1);
        surface_fill_rect(&s, 0, 0, w - 1, h - 1, fill);
        return s;
    }
};

inline std::vector<Color> pixels_of(const Surface& s) {
    return std::vector<Color>(s.pixels, s.pixels + static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
}

inline Color at(const Surface& s, int32_t x, int32_t y) { return s.pixels[y * s.width + x]; }
