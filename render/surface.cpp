#include "render/surface.h"

#include <algorithm>
#include <cstring>

#include "core/math.h"

static constexpr uint32_t ALPHA_SHIFT = 24;
static constexpr uint32_t CHANNEL_MAX = 255;
static constexpr uint64_t BYTES_PER_PIXEL = sizeof(Color);

int32_t surface_create(MemoryPool* pool, int32_t width, int32_t height, Surface* surface) {
    if (width <= 0 || height <= 0) return 0;
    // The byte count is taken in 64 bits: a product wrapped to 32 bits could
    // come out small and positive and hand the surface a block far smaller
    // than its pixels. A count that does not fit fails the way pool_alloc
    // fails a size it cannot round: one call of the callback, nothing taken.
    uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * BYTES_PER_PIXEL;
    if (bytes > UINT32_MAX) {
        if (pool->error_callback) pool->error_callback(pool->error_user_data, POOL_ERROR_OUT_OF_MEMORY);
        return 0;
    }
    Color* pixels = static_cast<Color*>(pool_alloc(pool, static_cast<uint32_t>(bytes)));
    if (!pixels) return 0;
    surface->pool = pool;
    surface->pixels = pixels;
    surface->height = height;
    surface->width = width;
    surface->clip_left = 0;
    surface->clip_top = 0;
    surface->clip_right = width - 1;
    surface->clip_bottom = height - 1;
    std::memset(pixels, 0, static_cast<size_t>(bytes));
    return 1;
}

void surface_free(Surface* surface) {
    if (!surface->pixels || !surface->pool) return;
    pool_free(surface->pool, surface->pixels);
    *surface = Surface{};
}

// Stores `color` into rows top..bottom, columns left..right, all inside the
// surface; whole rows at once so that the compiler can widen the stores.
static void store_rect(Surface* surface, int32_t left, int32_t top, int32_t right, int32_t bottom, Color color) {
    size_t stride = static_cast<size_t>(surface->width);
    Color* row = surface->pixels + static_cast<size_t>(top) * stride + static_cast<size_t>(left);
    size_t count = static_cast<size_t>(right - left) + 1;
    for (int32_t y = top; y <= bottom; ++y, row += stride) std::fill_n(row, count, color);
}

void surface_fill_rect(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Color color) {
    int32_t left = std::max(std::min(x0, x1), 0);
    int32_t right = std::min(std::max(x0, x1), surface->width - 1);
    int32_t top = std::max(std::min(y0, y1), 0);
    int32_t bottom = std::min(std::max(y0, y1), surface->height - 1);
    if (left > right || top > bottom) return;
    store_rect(surface, left, top, right, bottom, color);
}

void surface_blend_pixel(Surface* surface, int32_t x, int32_t y, Color color) {
    uint32_t a = color >> ALPHA_SHIFT;
    if (a == 0) return;
    if (x < surface->clip_left || x > surface->clip_right || y < surface->clip_top || y > surface->clip_bottom) return;
    // The empty surface's clip rectangle is (0, 0, 0, 0) like any 1 x 1
    // surface's, yet it has no pixel to blend into.
    if (!surface->pixels) return;
    Color* pixel =
        surface->pixels + static_cast<size_t>(y) * static_cast<size_t>(surface->width) + static_cast<size_t>(x);
    if (a == CHANNEL_MAX) {
        *pixel = color;
        return;
    }
    Color d = *pixel;
    uint32_t keep = CHANNEL_MAX - a;
    uint32_t r = ((color & 0xFF) * a + (d & 0xFF) * keep) / CHANNEL_MAX;
    uint32_t g = (((color >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * keep) / CHANNEL_MAX;
    uint32_t b = (((color >> 16) & 0xFF) * a + ((d >> 16) & 0xFF) * keep) / CHANNEL_MAX;
    uint32_t out_a = CHANNEL_MAX - ((CHANNEL_MAX - (d >> ALPHA_SHIFT)) * keep) / CHANNEL_MAX;
    *pixel = r | (g << 8) | (b << 16) | (out_a << ALPHA_SHIFT);
}

void draw_filled_rect(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Color color) {
    uint32_t a = color >> ALPHA_SHIFT;
    if (a == 0) return;
    int32_t left = std::max({std::min(x0, x1), 0, surface->clip_left});
    int32_t top = std::max({std::min(y0, y1), 0, surface->clip_top});
    int32_t right = std::min({std::max(x0, x1), surface->width - 1, surface->clip_right});
    int32_t bottom = std::min({std::max(y0, y1), surface->height - 1, surface->clip_bottom});
    // Also catches a rectangle wholly beside the surface: left and top are
    // at least 0, right and bottom at most the last column and row.
    if (left > right || top > bottom) return;
    if (a == CHANNEL_MAX) {
        store_rect(surface, left, top, right, bottom, color);
        return;
    }
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x) surface_blend_pixel(surface, x, y, color);
}

void draw_rect(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Color color) {
    // y0 + 1 and y1 - 1 in 64 bits, saturated: an edge at the far end of the
    // coordinate range must not wrap to the other side.
    auto step = [](int32_t v, int32_t by) { return math_trunc_i32(static_cast<double>(static_cast<int64_t>(v) + by)); };
    draw_filled_rect(surface, x0, y0, x1, y0, color);
    draw_filled_rect(surface, x0, y1, x1, y1, color);
    draw_filled_rect(surface, x0, step(y0, 1), x0, step(y1, -1), color);
    draw_filled_rect(surface, x1, step(y0, 1), x1, step(y1, -1), color);
}
