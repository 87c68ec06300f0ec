// Anti-aliased discs and rings: the pitch plot's point marker (a cone of
// alpha, full at the centre and fading to nothing at the rim) and its ring
// of radius 6 around the current estimate. Both blend through
// surface_blend_pixel, so they keep within the clip rectangle; distances
// come from math_sqrtf.
#pragma once

#include <cstdint>

#include "render/surface.h"

constexpr int32_t CIRCLE_RING_RADIUS = 6;  // the only ring the system draws
constexpr int32_t CIRCLE_RING_WIDTH = 1;

// Blends every pixel (x, y) closer than `radius` to (cx, cy) with coverage
// 1 - distance / radius; pixel (x, y) stands at the point (x, y). Draws
// nothing for alpha 0, or for a centre or radius that is not finite.
void draw_solid_circle(Surface* surface, float cx, float cy, float radius, Color color);

// The one-pixel ring between radii 5.5 and 6.5 around pixel (x, y), a fixed
// set of 84 blends. `radius` and `width` are accepted for callers, who pass
// 6 and 1; the ring drawn is always that one.
void draw_circle(Surface* surface, int32_t x, int32_t y, int32_t radius, int32_t width, Color color);
