// Test support shared by the image and image-widget tests: a pool over
// memory of its own, files read whole, and the bounding box of the pixels a
// draw changed on a surface cleared to 0.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "core/pool.h"
#include "render/surface.h"

namespace image_fixture {

using Bytes = std::vector<uint8_t>;

// A pool of `bytes` bytes (a multiple of 8) that lives as long as the object.
struct TestPool {
    std::vector<uint64_t> memory;
    MemoryPool pool;
    explicit TestPool(uint32_t bytes) : memory(bytes / 8) { pool = pool_init(memory.data(), bytes); }
};

// The whole file; empty when it cannot be read.
inline Bytes read_file(const std::string& path) {
    Bytes data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return data;
}

// The bounding box of the non-zero pixels and their count; all -1 when none.
struct Box {
    int32_t left = -1, top = -1, right = -1, bottom = -1;
    int count = 0;
    bool operator==(const Box& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom && count == o.count;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.left << "," << b.top << ")-(" << b.right << "," << b.bottom << ") n=" << b.count;
}

inline Box changed(const Surface& s) {
    Box b;
    for (int32_t y = 0; y < s.height; y++)
        for (int32_t x = 0; x < s.width; x++) {
            if (!s.pixels[y * s.width + x]) continue;
            if (b.count == 0) b = {x, y, x, y, 0};
            b.left = std::min(b.left, x);
            b.right = std::max(b.right, x);
            b.top = std::min(b.top, y);
            b.bottom = std::max(b.bottom, y);
            b.count++;
        }
    return b;
}

}  // namespace image_fixture
