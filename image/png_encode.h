// PNG encoding of a surface, for the pictures the programs write: the
// headless driver's screen and the studio's export of its view. The file
// is the signature, IHDR (8-bit truecolour, no interlace), one IDAT holding
// a zlib stream of stored deflate blocks (no compression, so the bytes are
// a plain function of the pixels and any decoder reads them), and IEND;
// every chunk ends with the CRC-32 of its type and data, the zlib stream
// with the Adler-32 of the raw scanlines, each of which starts with filter
// type 0. The surface's alpha is dropped (a screen is opaque).
#pragma once

#include <cstdint>
#include <vector>

#include "render/surface.h"

constexpr int32_t PNG_ENCODE_MAX_SCALE = 4;

// The PNG file of `surface` with every pixel a `scale` x `scale` block
// (1 ... PNG_ENCODE_MAX_SCALE), so that a picture can be written at a
// multiple of its size. Empty for a scale out of range or a surface whose
// image would not fit in PNG's 31-bit sizes or a 32-bit stored length.
std::vector<uint8_t> png_encode(const Surface* surface, int32_t scale);
