// Surfaces: rectangular arrays of 32-bit pixels from a memory pool, and the
// few operations every other drawing rests on: filling by plain stores,
// blending one pixel within the clip rectangle, filled and outlined
// rectangles. Blending is straight source-over in integer arithmetic.
#pragma once

#include <cstdint>

#include "core/pool.h"

// Bits 0-7 red, 8-15 green, 16-23 blue, 24-31 alpha: 0xAABBGGRR, so that in
// memory a pixel's bytes are red, green, blue, alpha.
using Color = uint32_t;

// Pixel (x, y) is pixels[y * width + x]. All zero is the empty surface.
struct Surface {
    MemoryPool* pool;  // where the pixels came from; null when empty
    Color* pixels;
    int32_t height;
    int32_t width;       // also the row stride, in pixels
    int32_t clip_left;   // the inclusive rectangle that blending may touch;
    int32_t clip_top;    // it starts as the whole surface, and callers who
    int32_t clip_right;  // narrow it restore it afterwards
    int32_t clip_bottom;
};

// Allocates width x height transparent black pixels from `pool` into
// *surface; returns 1, or 0 (record untouched) for a size <= 0, a byte count
// that does not fit in 32 bits, or a failed allocation. A byte count too
// large fails as pool_alloc fails: the pool's error callback is called once.
int32_t surface_create(MemoryPool* pool, int32_t width, int32_t height, Surface* surface);

// Gives the pixels back to their pool and empties the record.
void surface_free(Surface* surface);

// Stores `color` into the rectangle (corners inclusive, any order), clamped
// to the surface but not to the clip rectangle.
void surface_fill_rect(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Color color);

// Blends `color` over pixel (x, y) if it lies inside the clip rectangle.
void surface_blend_pixel(Surface* surface, int32_t x, int32_t y, Color color);

// Blends `color` over the rectangle (corners inclusive, any order), within
// the clip rectangle.
void draw_filled_rect(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Color color);

// The one-pixel outline of the rectangle: top, bottom, then the two sides
// without their corners.
void draw_rect(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Color color);
