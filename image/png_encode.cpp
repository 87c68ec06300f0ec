/*
 * Turns a surface into a complete PNG in memory, each pixel enlarged to a scale x scale square and
 * its top byte, the alpha, dropped. Scanlines are built first, then wrapped in a zlib stream of
 * stored blocks, so nothing is compressed and the output is slightly larger than the raw pixels.
 * Each chunk is then appended with its length and CRC. An empty vector means the arguments or the
 * resulting size were refused.
 */
#include "image/png_encode.h"

#include <array>
#include <cstddef>

static constexpr size_t PNG_STORED_MAX = 65535;  // bytes in one stored deflate block

static std::array<uint32_t, 256> png_crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // Entry n is the CRC register after eight shifts of byte n, which lets png_chunk take a
        // whole byte per lookup.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

static void png_put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

static void png_chunk(std::vector<uint8_t>* out, const std::array<uint32_t, 256>& table, const char type[4],
                      const std::vector<uint8_t>& data) {
    png_put32(out, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because the CRC covers only type and data.
    size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = start; i < out->size(); ++i) crc = table[(crc ^ (*out)[i]) & 0xFF] ^ (crc >> 8);
    png_put32(out, ~crc);
}

std::vector<uint8_t> png_encode(const Surface* surface, int32_t scale) {
    if (scale < 1 || scale > PNG_ENCODE_MAX_SCALE || surface->width < 0 || surface->height < 0) return {};
    int64_t width = static_cast<int64_t>(surface->width) * scale;
    int64_t height = static_cast<int64_t>(surface->height) * scale;
    int64_t row_bytes = width * 3 + 1;
    // The IDAT chunk's length is 32 bits: the scanlines, five bytes a
    // stored block and the zlib frame must fit in it.
    int64_t raw_bytes = row_bytes * height;
    // An upper bound: 65535 raw bytes count as 2 blocks though one is written. The 6 below is the
    // two-byte zlib header plus the Adler-32.
    int64_t blocks = raw_bytes / static_cast<int64_t>(PNG_STORED_MAX) + 1;
    if (width > INT32_MAX || height > INT32_MAX || raw_bytes + blocks * 5 + 6 > INT32_MAX) return {};

    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(raw_bytes));
    std::vector<uint8_t> row(static_cast<size_t>(row_bytes));
    for (int32_t y = 0; y < surface->height; ++y) {
        row[0] = 0;  // filter type 0: the bytes as they are
        size_t at = 1;
        for (int32_t x = 0; x < surface->width; ++x) {
            Color c =
                surface->pixels[static_cast<size_t>(y) * static_cast<size_t>(surface->width) + static_cast<size_t>(x)];
            for (int32_t k = 0; k < scale; ++k) {
                // Red sits in the lowest byte of a Color, the same order png_decode stores.
                row[at++] = static_cast<uint8_t>(c);
                row[at++] = static_cast<uint8_t>(c >> 8);
                row[at++] = static_cast<uint8_t>(c >> 16);
            }
        }
        // Each repeated row carries its own filter byte, as every scanline needs one.
        for (int32_t k = 0; k < scale; ++k) raw.insert(raw.end(), row.begin(), row.end());
    }

    std::vector<uint8_t> z = {0x78, 0x01};  // deflate, 32 KiB window, no dictionary
    z.reserve(static_cast<size_t>(raw_bytes + blocks * 5 + 6));
    // 70000 raw bytes give blocks of 65535 and 4465, the second marked final. With no rows, at ==
    // 0 still lets one empty final block through.
    for (size_t at = 0; at < raw.size() || at == 0; at += PNG_STORED_MAX) {
        size_t n = raw.size() - at < PNG_STORED_MAX ? raw.size() - at : PNG_STORED_MAX;
        z.push_back(at + n == raw.size() ? 1 : 0);  // BFINAL on the last, BTYPE 00 stored
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        // LEN and its complement go low byte first: 4465 (0x1171) is written 71 11 8E EE.
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(at), raw.begin() + static_cast<ptrdiff_t>(at + n));
        if (raw.empty()) break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        // Reducing at every byte keeps both sums below 65521, so each fits its 16-bit half of the
        // Adler-32.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    png_put32(&z, b << 16 | a);

    std::array<uint32_t, 256> table = png_crc_table();
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    png_put32(&ihdr, static_cast<uint32_t>(width));
    png_put32(&ihdr, static_cast<uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, truecolour, deflate, filter 0, no interlace
    png_chunk(&out, table, "IHDR", ihdr);
    png_chunk(&out, table, "IDAT", z);
    png_chunk(&out, table, "IEND", {});
    return out;
}
