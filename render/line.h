// Anti-aliased lines, one pixel wide, between integer pixel positions.
//
// The line is a thin rectangle from the centre of one end pixel to the
// centre of the other, cut square at the ends; each pixel it touches is
// blended with the colour's alpha scaled by the area covered. The rasteriser
// knows one orientation only (left to right, rising at most one pixel per
// pixel); every other direction is folded into it and mapped back by a plot
// function. Rests on surface_blend_pixel and math_sqrtf.
#pragma once

#include <cstdint>

#include "render/surface.h"

// The mirror axis of the two mirroring plot functions, set by draw_line
// before it draws a mirrored line. Module state: lines are drawn from one
// thread only.
extern int32_t line_mirror_axis;

// Draws the line from (x0, y0) to (x1, y1). `width` is accepted and not
// consulted: the line is always one pixel wide. Clipped against a one-pixel
// margin around the surface, and blended within its clip rectangle; a line
// that lies wholly in that margin or beyond draws nothing. Ends
// farther than 2^22 from the origin are first moved along the line onto
// that square, so columns and rows beyond it are never drawn.
void draw_line(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, Color color);

// The plot functions that map canonical (u, v) back to the surface; plain
// surface_blend_pixel serves for slopes between 0 and 1.
void line_plot_swapped(Surface* surface, int32_t u, int32_t v, Color color);           // (v, u)
void line_plot_mirrored(Surface* surface, int32_t u, int32_t v, Color color);          // (2g - u, v)
void line_plot_swapped_mirrored(Surface* surface, int32_t u, int32_t v, Color color);  // (2g - v, u)
