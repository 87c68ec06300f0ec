#include "image/texture.h"

#include "image/png.h"

// BMP fields read here (little-endian, BITMAPFILEHEADER then
// BITMAPINFOHEADER); compression and palette are not read.
constexpr int32_t BMP_DATA_OFFSET = 10;
constexpr int32_t BMP_WIDTH = 18;
constexpr int32_t BMP_HEIGHT = 22;
constexpr int32_t BMP_BITS = 28;
constexpr int32_t BMP_MAX_BITS = 32;

static uint32_t read_le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

static uint32_t read_le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }

// The BMP's layout, from a header texture_bmp_check accepted.
struct BmpLayout {
    int64_t offset;  // first byte of the bottom stored row
    int64_t stride;  // bytes per stored row, padded to 4
    int32_t width;
    int32_t height;
    int32_t bits;  // per pixel
};

static int32_t bmp_layout(const uint8_t* bytes, int32_t size, BmpLayout* layout) {
    if (!bytes || size < BMP_HEADER_SIZE || bytes[0] != 'B' || bytes[1] != 'M') return 0;
    BmpLayout l;
    l.offset = read_le32(bytes + BMP_DATA_OFFSET);
    l.width = static_cast<int32_t>(read_le32(bytes + BMP_WIDTH));
    l.height = static_cast<int32_t>(read_le32(bytes + BMP_HEIGHT));
    l.bits = static_cast<int32_t>(read_le16(bytes + BMP_BITS));
    // A top-down BMP (negative height) is not read; without pixel rows of a
    // known width there is nothing to size against the file.
    if (l.width <= 0 || l.height <= 0 || l.bits < 1 || l.bits > BMP_MAX_BITS) return 0;
    l.stride = (static_cast<int64_t>(l.width) * l.bits + 31) / 32 * 4;
    // The stride reaches 2^33 and the height 2^31: divide, not multiply.
    if (l.offset > size || l.stride > (size - l.offset) / l.height) return 0;  // rows past the end
    *layout = l;
    return 1;
}

int32_t texture_bmp_check(const uint8_t* bytes, int32_t size) {
    BmpLayout layout;
    return bmp_layout(bytes, size, &layout);
}

// Stores an opaque pixel if it lies inside the texture and its clip.
static void store_pixel(Texture* t, int32_t x, int32_t y, Color c) {
    if (x < t->clip_left || x > t->clip_right || y < t->clip_top || y > t->clip_bottom) return;
    if (x < 0 || y < 0 || x >= t->width || y >= t->height) return;
    t->pixels[static_cast<int64_t>(y) * t->width + x] = c;
}

static uint32_t widen5(uint32_t v) { return v * 255 / 31; }

void texture_bmp_decode(Texture* texture, const uint8_t* bytes, int32_t size) {
    BmpLayout l;
    if (!bmp_layout(bytes, size, &l)) return;
    if (texture->width != l.width || texture->height != l.height) return;
    for (int32_t y = 0; y < l.height; y++) {
        const uint8_t* row = bytes + l.offset + static_cast<int64_t>(l.height - 1 - y) * l.stride;
        for (int32_t x = 0; x < l.width; x++) {
            if (l.bits == 32) {
                const uint8_t* p = row + static_cast<int64_t>(x) * 4;
                Color c = static_cast<Color>(p[3]) << 24 | static_cast<Color>(p[0]) << 16 |
                          static_cast<Color>(p[1]) << 8 | p[2];
                surface_blend_pixel(texture, x, y, c);
            } else if (l.bits == 24) {
                const uint8_t* p = row + static_cast<int64_t>(x) * 3;
                store_pixel(texture, x, y,
                            0xFF000000u | static_cast<Color>(p[0]) << 16 | static_cast<Color>(p[1]) << 8 | p[2]);
            } else if (l.bits == 16) {
                uint32_t v = read_le16(row + static_cast<int64_t>(x) * 2);
                Color c = 0xFF000000u | widen5(v & 31) << 16 | widen5((v >> 5) & 31) << 8 | widen5((v >> 10) & 31);
                store_pixel(texture, x, y, c);
            }
        }
    }
}

// "TRAW" with its width and height, when its pixels are all present.
static int32_t traw_check(const uint8_t* bytes, int32_t size, int32_t* width, int32_t* height) {
    if (!bytes || size < TRAW_HEADER_SIZE) return 0;
    if (bytes[0] != 'T' || bytes[1] != 'R' || bytes[2] != 'A' || bytes[3] != 'W') return 0;
    int32_t w = static_cast<int32_t>(read_le32(bytes + 4)), h = static_cast<int32_t>(read_le32(bytes + 8));
    // Each factor is below 2^31, so the pixel count fits in 64 bits; the
    // byte count might not, hence the division.
    int64_t count = static_cast<int64_t>(w) * h;
    if (count < 0 || count > (static_cast<int64_t>(size) - TRAW_HEADER_SIZE) / 4) return 0;
    *width = w;
    *height = h;
    return 1;
}

int32_t texture_load_png(MemoryPool* pool, const uint8_t* bytes, int32_t size, Texture* texture) {
    if (!bytes || size <= 0) return 0;
    BmpLayout bmp;
    if (bmp_layout(bytes, size, &bmp)) {
        if (!surface_create(pool, bmp.width, bmp.height, texture)) return 0;
        texture_bmp_decode(texture, bytes, size);
        return 1;
    }
    int32_t w, h;
    if (traw_check(bytes, size, &w, &h)) {
        if (!surface_create(pool, w, h, texture)) return 0;
        const uint8_t* p = bytes + TRAW_HEADER_SIZE;
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++, p += 4) surface_blend_pixel(texture, x, y, read_le32(p));
        return 1;
    }
    if (png_read_header(bytes, size, &w, &h, nullptr)) {
        if (!surface_create(pool, w, h, texture)) return 0;
        if (png_decode(pool, bytes, size, texture)) return 1;
        surface_free(texture);  // a failed decode must not keep the pixels
        return 0;
    }
    return 0;
}

void texture_draw(Surface* target, const Texture* texture, int32_t x, int32_t y, int32_t anchor) {
    if (!target || !texture || !texture->pixels || !target->pixels) return;
    int64_t w = texture->width, h = texture->height;
    int64_t left = x, top = y;
    switch (anchor) {
    case ALIGN_TOP:
        left -= w / 2;
        break;
    case ALIGN_TOP_RIGHT:
        left -= w;
        break;
    case ALIGN_LEFT:
        top -= h / 2;
        break;
    case ALIGN_CENTER:
        left -= w / 2;
        top -= h / 2;
        break;
    case ALIGN_RIGHT:
        left -= w;
        top -= h / 2;
        break;
    case ALIGN_BOTTOM_LEFT:
        top -= h;
        break;
    case ALIGN_BOTTOM:
        left -= w / 2;
        top -= h;
        break;
    case ALIGN_BOTTOM_RIGHT:
        left -= w;
        top -= h;
        break;
    default:
        break;
    }
    if (left < -w || left > target->width - 1 || top < -h || top > target->height - 1) return;
    int64_t i0 = top < 0 ? -top : 0, i1 = h < target->height - top ? h : target->height - top;
    int64_t j0 = left < 0 ? -left : 0, j1 = w < target->width - left ? w : target->width - left;
    for (int64_t i = i0; i < i1; i++)
        for (int64_t j = j0; j < j1; j++)
            surface_blend_pixel(target, static_cast<int32_t>(left + j), static_cast<int32_t>(top + i),
                                texture->pixels[i * w + j]);
}
