#include "image/png.h"

#include "image/inflate.h"

// Format notes (PNG, ISO/IEC 15948):
// - A chunk is a big-endian length, a four-letter type, the data and a
//   CRC-32 over type and data. Bit 5 of the type's first letter (lower
//   case) marks a chunk a decoder may ignore.
// - The IDAT chunks together form one zlib stream; they are joined before
//   inflating, because a chunk boundary may fall anywhere in the stream.
// - Each inflated row starts with a filter-type byte. The filters predict a
//   byte from the byte one pixel to the left (at least one byte back) and
//   from the row above, which counts as zeros for the first row.
// - Samples below 8 bits are packed most significant bits first; a row
//   starts on a byte boundary. 16-bit samples are stored high byte first.

static const uint8_t SIGNATURE[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr int32_t FILTER_TYPES = 5;  // None, Sub, Up, Average, Paeth
constexpr int64_t MAX_PIXEL_BITS = INT32_MAX;

static uint32_t read_be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}

static int32_t same_type(const uint8_t* p, const char* type) {
    return p[0] == static_cast<uint8_t>(type[0]) && p[1] == static_cast<uint8_t>(type[1]) &&
           p[2] == static_cast<uint8_t>(type[2]) && p[3] == static_cast<uint8_t>(type[3]);
}

// CRC-32 with the reflected polynomial 0xEDB88320, initial value all ones
// and final complement, bit by bit: the chunks are few and small.
static uint32_t crc32_of(const uint8_t* p, uint32_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < size; i++) {
        crc ^= p[i];
        for (int32_t k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Samples per pixel and bits per sample of an accepted format; 0 when the
// format is not accepted.
static int32_t format_layout(int32_t format, int32_t* channels, int32_t* depth) {
    int32_t type = format / 256, d = format % 256;
    int32_t c = 0;
    if (type == PNG_COLOR_GREY && (d == 1 || d == 2 || d == 4 || d == 8)) c = 1;
    if (type == PNG_COLOR_GREY_ALPHA && (d == 1 || d == 2 || d == 4 || d == 8)) c = 2;
    if (type == PNG_COLOR_RGB && (d == 8 || d == 16)) c = 3;
    if (type == PNG_COLOR_RGBA && (d == 8 || d == 16)) c = 4;
    if (format < 0 || c == 0) return 0;
    if (channels) *channels = c;
    if (depth) *depth = d;
    return 1;
}

int32_t png_bits_per_pixel(int32_t format) {
    int32_t channels, depth;
    return format_layout(format, &channels, &depth) ? channels * depth : 0;
}

int32_t png_read_header(const uint8_t* bytes, int32_t size, int32_t* width, int32_t* height, int32_t* format) {
    if (!bytes || size < PNG_HEADER_SIZE) return 0;
    for (int32_t i = 0; i < 8; i++)
        if (bytes[i] != SIGNATURE[i]) return 0;
    if (!same_type(bytes + 12, "IHDR")) return 0;
    uint32_t w = read_be32(bytes + 16), h = read_be32(bytes + 20);
    if (w == 0 || h == 0 || w > static_cast<uint32_t>(INT32_MAX) || h > static_cast<uint32_t>(INT32_MAX)) return 0;
    int32_t f = png_format(bytes[25], bytes[24]);
    if (!format_layout(f, nullptr, nullptr)) return 0;
    if (bytes[26] != 0 || bytes[27] != 0 || bytes[28] != 0) return 0;  // compression, filter, interlace
    int64_t row_bytes = (static_cast<int64_t>(w) * png_bits_per_pixel(f) + 7) / 8;
    if (row_bytes + 1 > PNG_MAX_INFLATE_RATIO * size / h) return 0;  // more than the data could inflate to
    if (width) *width = static_cast<int32_t>(w);
    if (height) *height = static_cast<int32_t>(h);
    if (format) *format = f;
    return 1;
}

// First pass: every chunk after IHDR must fit and match its CRC, and only
// IDAT, IEND and ancillary chunks may appear. Returns the IDAT total, or
// -1 on failure.
static int64_t check_chunks(const uint8_t* bytes, int32_t size) {
    int64_t idat = 0;
    int64_t pos = PNG_FIRST_CHUNK;
    while (pos < size) {
        if (size - pos < 12) return -1;  // chunk header runs past the end
        uint32_t length = read_be32(bytes + pos);
        if (static_cast<int64_t>(length) > size - pos - 12) return -1;  // chunk data runs past the end
        const uint8_t* type = bytes + pos + 4;
        if (crc32_of(type, length + 4) != read_be32(type + 4 + length)) return -1;  // CRC mismatch
        if (same_type(type, "IDAT")) {
            idat += length;
        } else if (!(type[0] & 0x20) && !same_type(type, "IEND")) {
            return -1;  // critical chunk this decoder does not know
        }
        pos += 12 + static_cast<int64_t>(length);
    }
    return idat;
}

// Second pass, over chunks the first pass has checked: joins the IDAT data.
static void copy_idat(const uint8_t* bytes, int32_t size, uint8_t* out) {
    int64_t pos = PNG_FIRST_CHUNK;
    while (pos < size) {
        uint32_t length = read_be32(bytes + pos);
        if (same_type(bytes + pos + 4, "IDAT")) {
            mem_copy(out, bytes + pos + 8, static_cast<int32_t>(length));
            out += length;
        }
        pos += 12 + static_cast<int64_t>(length);
    }
}

static int32_t paeth(int32_t a, int32_t b, int32_t c) {
    int32_t p = a + b - c;
    int32_t pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Unfilters `row_bytes` bytes from `src` into `dst` (which may be `src`);
// `prev` is the unfiltered row above, or null for the first row.
static int32_t unfilter_row(int32_t filter, const uint8_t* src, uint8_t* dst, const uint8_t* prev, int64_t row_bytes,
                            int32_t distance) {
    if (filter < 0 || filter >= FILTER_TYPES) return 0;  // unknown filter type
    for (int64_t i = 0; i < row_bytes; i++) {
        int32_t a = i >= distance ? dst[i - distance] : 0;
        int32_t b = prev ? prev[i] : 0;
        int32_t c = prev && i >= distance ? prev[i - distance] : 0;
        int32_t pred = 0;
        switch (filter) {
        case 1:
            pred = a;
            break;
        case 2:
            pred = b;
            break;
        case 3:
            pred = (a + b) >> 1;
            break;
        case 4:
            pred = paeth(a, b, c);
            break;
        default:
            break;
        }
        dst[i] = static_cast<uint8_t>(src[i] + pred);
    }
    return 1;
}

// Copies `count` bits, most significant first, between bit offsets.
static void copy_bits(const uint8_t* src, int64_t src_bit, uint8_t* dst, int64_t dst_bit, int64_t count) {
    for (int64_t k = 0; k < count; k++) {
        int64_t s = src_bit + k, d = dst_bit + k;
        int32_t bit = (src[s >> 3] >> (7 - (s & 7))) & 1;
        uint8_t mask = static_cast<uint8_t>(0x80 >> (d & 7));
        dst[d >> 3] = static_cast<uint8_t>(bit ? dst[d >> 3] | mask : dst[d >> 3] & ~mask);
    }
}

// One sample widened or narrowed to 8 bits: sub-byte samples are scaled to
// 0-255, 16-bit samples keep their high byte.
static uint32_t sample_at(const uint8_t* pixels, int64_t bit, int32_t depth) {
    if (depth >= 8) return pixels[bit >> 3];
    uint32_t max = (1u << depth) - 1;
    uint32_t v = static_cast<uint32_t>(pixels[bit >> 3] >> (8 - depth - (bit & 7))) & max;
    return v * (255 / max);
}

int32_t png_decode(MemoryPool* pool, const uint8_t* bytes, int32_t size, Surface* target) {
    int32_t width, height, format, channels, depth;
    if (!png_read_header(bytes, size, &width, &height, &format)) return 0;
    format_layout(format, &channels, &depth);
    int32_t bpp = channels * depth;

    int64_t idat_size = check_chunks(bytes, size);
    if (idat_size <= 0) return 0;  // bad chunk, or no image data
    uint8_t* idat = static_cast<uint8_t*>(pool_alloc(pool, static_cast<uint32_t>(idat_size)));
    if (!idat) return 0;
    copy_idat(bytes, size, idat);
    ByteBuffer raw = {};
    raw.pool = pool;
    int32_t inflated = inflate_zlib_stream(idat, static_cast<uint32_t>(idat_size), &raw);
    pool_free(pool, idat);
    if (!inflated) {
        byte_buffer_free(&raw);
        return 0;
    }

    int64_t row_bits = static_cast<int64_t>(width) * bpp;
    int64_t row_bytes = (row_bits + 7) / 8;
    if (row_bits > MAX_PIXEL_BITS / height || raw.size / (row_bytes + 1) < height) {
        byte_buffer_free(&raw);  // too large, or too little inflated data
        return 0;
    }
    int64_t pixel_bytes = (row_bits * height + 7) / 8;
    uint8_t* pixels =
        static_cast<uint8_t*>(pool_alloc(pool, static_cast<uint32_t>((pixel_bytes + 7) & ~static_cast<int64_t>(7))));
    if (!pixels) {
        byte_buffer_free(&raw);
        return 0;
    }
    int32_t distance = (bpp + 7) / 8;
    int32_t packed = bpp >= 8 || row_bits % 8 == 0;  // rows end on a byte boundary
    for (int32_t i = 0; i < height; i++) {
        uint8_t* line = raw.data + static_cast<int64_t>(i) * (row_bytes + 1);
        uint8_t* dst = packed ? pixels + static_cast<int64_t>(i) * row_bytes : line + 1;
        const uint8_t* prev = i == 0 ? nullptr : packed ? dst - row_bytes : line - row_bytes;
        if (!unfilter_row(line[0], line + 1, dst, prev, row_bytes, distance)) {
            pool_free(pool, pixels);
            byte_buffer_free(&raw);
            return 0;
        }
    }
    if (!packed) {
        // Drop each row's padding bits so that the pixels form one stream.
        for (int32_t i = 0; i < height; i++)
            copy_bits(raw.data + static_cast<int64_t>(i) * (row_bytes + 1) + 1, 0, pixels, row_bits * i, row_bits);
    }
    byte_buffer_free(&raw);

    for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < width; x++) {
            int64_t bit = (static_cast<int64_t>(y) * width + x) * bpp;
            uint32_t s[4];
            for (int32_t k = 0; k < channels; k++)
                s[k] = sample_at(pixels, bit + static_cast<int64_t>(k) * depth, depth);
            Color c;
            if (channels == 1)
                c = 0xFF000000u | s[0] << 16 | s[0] << 8 | s[0];
            else if (channels == 2)
                c = s[1] << 24 | s[0] << 16 | s[0] << 8 | s[0];  // grey, then alpha
            else if (channels == 3)
                c = 0xFF000000u | s[2] << 16 | s[1] << 8 | s[0];
            else
                c = s[3] << 24 | s[2] << 16 | s[1] << 8 | s[0];
            if (x >= target->clip_left && x <= target->clip_right && y >= target->clip_top &&
                y <= target->clip_bottom && x < target->width && y < target->height)
                target->pixels[static_cast<int64_t>(y) * target->width + x] = c;
        }
    }
    pool_free(pool, pixels);
    return 1;
}
