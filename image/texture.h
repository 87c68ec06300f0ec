// Textures: images held in memory for drawing. A Texture is a Surface whose
// pixels came from an image file; this module loads BMP, the raw "TRAW"
// format and PNG (through the PNG decoder) from bytes in memory, and blends
// a texture onto another surface at an anchor point (the ALIGN_* values of
// the font, which name the point of the image placed at the position).
//
// Every size and offset read from a file is checked against the bytes
// present, in 64-bit arithmetic, before anything is read or allocated.
#pragma once

#include <cstdint>

#include "core/pool.h"
#include "render/font.h"
#include "render/surface.h"

// An image in memory: the same record as Surface, freed with surface_free.
using Texture = Surface;

// "TRAW": the bytes "TRAW", then width and height (signed 32-bit,
// little-endian), then width x height Colors row by row from the top.
constexpr int32_t TRAW_HEADER_SIZE = 12;
// BMP: the file header and the BITMAPINFOHEADER fields read here.
constexpr int32_t BMP_HEADER_SIZE = 54;

// Recognises BMP, then "TRAW", then PNG, and creates `texture` in `pool`
// with the image's size and pixels. The three signatures are disjoint, so
// the order only decides which check runs first. "TRAW" data that would
// need more bytes than present is not taken as "TRAW".
// Returns 1, or 0 with `texture` left empty or untouched when: the data is
// none of these; a size field does not fit the data; the size is refused
// by surface_create (zero or negative, a negative-height BMP included);
// the PNG decode fails; the pool runs out.
int32_t texture_load_png(MemoryPool* pool, const uint8_t* bytes, int32_t size, Texture* texture);

// Blends `texture` onto `target` so that the point named by `anchor` lies
// at (x, y); whatever falls outside the target or its clip rectangle is
// skipped. Anchors outside 0-8 act as ALIGN_TOP_LEFT.
void texture_draw(Surface* target, const Texture* texture, int32_t x, int32_t y, int32_t anchor);

// 1 when the data is a BMP this loader reads: at least 54 bytes, "BM",
// positive width and height, 1 to 32 bits per pixel, and height stored
// rows (each padded to 4 bytes) between the pixel-data offset and the end.
int32_t texture_bmp_check(const uint8_t* bytes, int32_t size);

// Fills a texture created with the BMP's width and height; does nothing
// unless texture_bmp_check accepts the data and the sizes agree. 32-bit
// pixels (blue, green, red, alpha) are blended onto the transparent
// texture; 24-bit (blue, green, red) and 16-bit (5-5-5, blue lowest) pixels
// are stored opaque; other depths leave the texture transparent.
void texture_bmp_decode(Texture* texture, const uint8_t* bytes, int32_t size);
