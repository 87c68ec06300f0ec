// Fuzzes texture_load_png, which recognises BMP, "TRAW" and PNG, then
// draws whatever loaded at a few anchors. Nothing may read outside the
// data, and the pool must be whole again once the texture is freed.
//
// A mutated PNG chunk almost never keeps a matching CRC, so every PNG
// input is also tried with its CRCs made right (by zlib's crc32), which
// lets the fuzzer reach inflate, the filters and the pixel conversion.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/png.h"
#include "image/texture.h"

constexpr uint32_t POOL_BYTES = 96u << 20;

static MemoryPool* fuzz_pool() {
    static std::vector<uint64_t> memory(POOL_BYTES / 8);
    static MemoryPool pool = pool_init(memory.data(), POOL_BYTES);
    return &pool;
}

static void load_and_draw(const uint8_t* data, size_t size) {
    MemoryPool* pool = fuzz_pool();
    static Surface target = {};
    if (!target.pixels && !surface_create(pool, 64, 48, &target)) abort();
    uint32_t before = pool->block_count;

    Texture texture = {};
    if (texture_load_png(pool, data, static_cast<int32_t>(size), &texture)) {
        if (texture.width <= 0 || texture.height <= 0 || !texture.pixels) abort();
        for (int32_t anchor = 0; anchor < 9; anchor += 4) texture_draw(&target, &texture, 32, 24, anchor);
        texture_draw(&target, &texture, -texture.width + 1, -texture.height + 1, ALIGN_TOP_LEFT);
        surface_free(&texture);
    } else if (texture.pixels) {
        abort();  // a failed load kept its pixels
    }
    if (pool->block_count != before) abort();
}

static uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// Rewrites the CRC of every whole chunk from byte 8 on; 0 when none changed.
static int fix_crcs(std::vector<uint8_t>* png) {
    int changed = 0;
    size_t pos = 8;
    while (pos + 12 <= png->size()) {
        uint32_t len = be32(png->data() + pos);
        if (len > png->size() - pos - 12) break;
        uint8_t* type = png->data() + pos + 4;
        uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), type, len + 4));
        uint8_t* stored = type + 4 + len;
        if (be32(stored) != crc) {
            for (int i = 0; i < 4; i++) stored[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
            changed = 1;
        }
        pos += 12 + static_cast<size_t>(len);
    }
    return changed;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    load_and_draw(data, size);
    if (png_read_header(data, static_cast<int32_t>(size), nullptr, nullptr, nullptr)) {
        std::vector<uint8_t> fixed(data, data + size);
        if (fix_crcs(&fixed)) load_and_draw(fixed.data(), fixed.size());
    }
    return 0;
}
