// The built-in bitmap font: fixed 8 x 16 cells, one bit per pixel, for the
// printable ASCII characters, and drawing of anchored, possibly multi-line
// texts. Glyph pixels are blended with surface_blend_pixel, so text is not
// anti-aliased but may be translucent, and it keeps within the clip
// rectangle.
#pragma once

#include <cstdint>

#include "render/surface.h"

constexpr int32_t FONT_GLYPH_WIDTH = 8;    // horizontal advance of every character
constexpr int32_t FONT_GLYPH_HEIGHT = 16;  // rows of a glyph, one byte each
constexpr int32_t FONT_LINE_HEIGHT = 19;   // vertical advance at a line break
constexpr int32_t FONT_TEXT_HEIGHT = 15;   // height measured for a line with a visible character
constexpr int32_t FONT_FIRST_CHAR = 32;    // space
constexpr int32_t FONT_LAST_CHAR = 126;    // tilde
constexpr int32_t FONT_GLYPH_COUNT = FONT_LAST_CHAR - FONT_FIRST_CHAR + 1;

// Which point of a text block (or image) lies at the anchor position. Any
// value outside 1-8 acts as ALIGN_TOP_LEFT. Halves truncate toward zero.
constexpr int32_t ALIGN_TOP_LEFT = 0;
constexpr int32_t ALIGN_TOP = 1;
constexpr int32_t ALIGN_TOP_RIGHT = 2;
constexpr int32_t ALIGN_LEFT = 3;
constexpr int32_t ALIGN_CENTER = 4;
constexpr int32_t ALIGN_RIGHT = 5;
constexpr int32_t ALIGN_BOTTOM_LEFT = 6;
constexpr int32_t ALIGN_BOTTOM = 7;
constexpr int32_t ALIGN_BOTTOM_RIGHT = 8;

// Glyphs of the characters 32 ... 126 in code order, 16 bytes each: byte r
// is pixel row r from the top, bit 7 the leftmost pixel, a set bit is ink.
// Capitals stand on rows 3 to 11, descenders reach row 14.
extern const uint8_t (&FONT_GLYPHS)[FONT_GLYPH_COUNT * FONT_GLYPH_HEIGHT];

// Draws character `ch` (taken as an unsigned byte) with its cell's top-left
// pixel at (x, y). Bytes 127-255 are a solid block, control bytes below 32
// an empty box the height of a capital. Returns 0 for a space (nothing
// drawn), 16 otherwise.
int32_t font_draw_char(Surface* surface, int32_t x, int32_t y, int32_t ch, Color color);

// Width and height in pixels of a zero-terminated text (null counts as
// empty). CR and LF break the line (without restarting the width); bytes
// of 128 or more take no room.
void font_measure_text(const char* text, int32_t* out_width, int32_t* out_height);

// Draws `text` so that the point of its block named by `align` lies at
// (x, y); a line break returns the pen to x, not to the aligned start.
// Returns the final pen position minus x, plus 1. Null draws nothing.
int32_t font_draw_text(Surface* surface, int32_t x, int32_t y, int32_t align, const char* text, Color color);
