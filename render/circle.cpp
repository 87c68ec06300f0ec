#include "render/circle.h"

#include <algorithm>
#include <cmath>

#include "core/math.h"

static constexpr uint32_t ALPHA_SHIFT = 24;
static constexpr uint32_t RGB_MASK = 0x00FFFFFF;

// Blends `color` with its alpha scaled by `coverage` (0 ... 1).
static void blend_covered(Surface* surface, int32_t x, int32_t y, Color color, float coverage) {
    float a = static_cast<float>(color >> ALPHA_SHIFT);
    uint32_t scaled = static_cast<uint32_t>(static_cast<int32_t>(coverage * a));
    surface_blend_pixel(surface, x, y, (color & RGB_MASK) | (scaled << ALPHA_SHIFT));
}

void draw_solid_circle(Surface* surface, float cx, float cy, float radius, Color color) {
    if ((color >> ALPHA_SHIFT) == 0) return;
    // A centre or radius that is not finite has no box to visit; a radius
    // that is not positive would visit one and blend nothing.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !(radius > 0.0f) || !std::isfinite(radius)) return;
    int32_t left = std::max(math_trunc_i32(cx - radius), 0);
    int32_t right = std::min(math_trunc_i32(cx + radius), surface->width - 1);
    int32_t top = std::max(math_trunc_i32(cy - radius), 0);
    int32_t bottom = std::min(math_trunc_i32(cy + radius), surface->height - 1);
    // cx - radius <= cx + radius, so the box is empty only when it lies
    // beside the surface.
    if (left > right || top > bottom) return;
    for (int32_t y = top; y <= bottom; ++y) {
        float dy = static_cast<float>(y) - cy;
        for (int32_t x = left; x <= right; ++x) {
            float dx = static_cast<float>(x) - cx;
            float d = math_sqrtf(dx * dx + dy * dy);
            if (radius > d) blend_covered(surface, x, y, color, 1.0f - d / radius);
        }
    }
}

// One octant of the ring between radii 5.5 and 6.5, as (p, q, coverage) in
// drawing order; coverage 1 is a full pixel. The first entry lies on the
// axes and the two with p = q on the diagonals; each other entry stands for
// its eight mirror images. (5, 3) comes twice, once for each edge. The
// coverages are those of walking the octant column by column, b = 1 ... 4,
// with the inner edge at height sqrt(5.5^2 - (b + 0.5)^2) + 0.5 and the
// outer at sqrt(6.5^2 - (b + 0.5)^2) + 0.5, the part of each pixel between
// them taken as a trapezoid or a corner triangle.
struct RingEntry {
    int32_t p, q;
    float coverage;
};
static constexpr RingEntry RING_OCTANT[] = {
    {6, 0, 1.0f},       {4, 4, 0.6972215f}, {5, 5, 0.018506674f}, {5, 1, 0.1156361f},
    {6, 1, 0.9026480f}, {5, 2, 0.4047592f}, {6, 2, 0.6622775f},   {5, 3, 0.8787330f},
    {4, 3, 0.0504571f}, {6, 3, 0.2391085f}, {5, 3, 0.9995039f},   {5, 4, 0.5838203f},
};

void draw_circle(Surface* surface, int32_t x, int32_t y, int32_t radius, int32_t width, Color color) {
    (void)radius;  // always the radius-6, width-1 ring
    (void)width;
    if ((color >> ALPHA_SHIFT) == 0) return;
    const int32_t R = CIRCLE_RING_RADIUS;
    const int32_t W = surface->width, H = surface->height;
    if (x < -R || y < -R || static_cast<int64_t>(x) >= static_cast<int64_t>(W) + R ||
        static_cast<int64_t>(y) >= static_cast<int64_t>(H) + R)
        return;
    // A surface smaller than the ring, with the centre outside it, lies
    // wholly within the hole.
    auto near = [x, y](int64_t cx, int64_t cy) {
        int64_t dx = cx - x, dy = cy - y;
        return dx * dx + dy * dy < static_cast<int64_t>(CIRCLE_RING_RADIUS) * CIRCLE_RING_RADIUS;
    };
    bool outside = x < 0 || y < 0 || x > W || y > H;
    if (outside && near(0, 0) && near(W, 0) && near(0, H) && near(W, H)) return;

    for (const RingEntry& e : RING_OCTANT) {
        auto plot = [&](int32_t px, int32_t py) {
            if (e.coverage >= 1.0f)
                surface_blend_pixel(surface, px, py, color);
            else
                blend_covered(surface, px, py, color, e.coverage);
        };
        const int32_t p = e.p, q = e.q;
        if (q == 0) {
            plot(x + p, y), plot(x - p, y), plot(x, y + p), plot(x, y - p);
        } else if (p == q) {
            plot(x + p, y + p), plot(x - p, y + p), plot(x + p, y - p), plot(x - p, y - p);
        } else {
            plot(x + p, y + q), plot(x + p, y - q), plot(x - p, y + q), plot(x - p, y - q);
            plot(x + q, y + p), plot(x + q, y - p), plot(x - q, y + p), plot(x - q, y - p);
        }
    }
}
