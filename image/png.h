// PNG decoding into an existing Surface: non-interlaced greyscale (1, 2, 4
// and 8 bits), truecolour and truecolour with alpha (8 and 16 bits), and
// greyscale with alpha (1, 2, 4 and 8 bits). Palette and interlaced images
// are refused. Rests on inflate for the image data and on the pool for
// every temporary array; nothing outlives a call.
//
// Usage: png_read_header gives the size, the caller creates the surface
// with it, and png_decode fills it. Every chunk's CRC is checked, and an
// unknown critical chunk (PLTE included) fails the decode, since it would
// change the meaning of the pixels.
#pragma once

#include <cstdint>

#include "core/pool.h"
#include "render/surface.h"

// Colour types of the IHDR chunk that this decoder accepts.
constexpr int32_t PNG_COLOR_GREY = 0;
constexpr int32_t PNG_COLOR_RGB = 2;
constexpr int32_t PNG_COLOR_GREY_ALPHA = 4;
constexpr int32_t PNG_COLOR_RGBA = 6;

constexpr int32_t PNG_HEADER_SIZE = 29;  // signature and IHDR up to the interlace byte
constexpr int32_t PNG_FIRST_CHUNK = 33;  // just after the IHDR chunk's CRC
// Deflate yields at most 258 bytes for 2 bits of input; no file can hold
// scanlines larger than this many times its own size.
constexpr int64_t PNG_MAX_INFLATE_RATIO = 1032;

// The format value of png_read_header: colour type * 256 + bit depth.
constexpr int32_t png_format(int32_t color_type, int32_t depth) { return color_type * 256 + depth; }

// Bits per pixel of an accepted format, 0 for any other value.
int32_t png_bits_per_pixel(int32_t format);

// 1 when the data starts with a usable PNG header, else 0: at least 29
// bytes, the signature, "IHDR" at byte 12, width and height from 1 to
// 2^31 - 1, an accepted colour type and depth, compression, filter and
// interlace methods all 0, and scanlines that `size` bytes could hold
// (PNG_MAX_INFLATE_RATIO), so that no surface is made for a size the
// data cannot fill. The IHDR length and CRC are not examined.
// Any out pointer may be null; they are written only on success.
int32_t png_read_header(const uint8_t* bytes, int32_t size, int32_t* width, int32_t* height, int32_t* format);

// Decodes the image into `target`, created by the caller with the header's
// size; pixels are stored unblended, within the target's clip rectangle.
// Temporary memory comes from `pool` and is given back before returning.
// Returns 1, or 0 with the target untouched when: the header is refused;
// a chunk runs past the end; a CRC differs; a critical chunk other than
// IDAT and IEND appears; there is no IDAT data; inflate fails; the
// inflated data is too short; a filter type is above 4; width x height x
// bits per pixel does not fit in 31 bits; the pool runs out.
int32_t png_decode(MemoryPool* pool, const uint8_t* bytes, int32_t size, Surface* target);
