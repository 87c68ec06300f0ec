// The PNG decoder on files written by other encoders (image/testdata/png,
// made by tools/make_png_fixtures.sh with their expected pixels), and on
// small files built here for the chunk rules and the corner cases.
#include "image/png.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "image/image_fixture.h"
#include "image/inflate.h"
#include "image/texture.h"

namespace {

using namespace image_fixture;

// The path starts at the VELMORA_SOURCE_DIR macro, so finding the fixtures does not depend on the
// directory the tests are started from.
Bytes fixture(const std::string& name) {
    return read_file(std::string(VELMORA_SOURCE_DIR) + "/image/testdata/png/" + name);
}

// --- Building PNG files -------------------------------------------------

uint32_t crc(const uint8_t* p, size_t n) {
    // Bitwise CRC-32 as PNG uses it: low bit first, starting from all ones and inverted at the
    // end. Written out here so that the files built below do not take their checksums from the
    // decoder's own code.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

// Most significant byte first, the order of PNG lengths, sizes and CRCs: 258 gives 00 00 01 02.
void put_be32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// Lays out length, type, data and CRC, so a chunk without data takes 12 bytes. `type` must have at
// least four characters; exactly four are copied.
Bytes chunk(const char* type, const Bytes& data) {
    Bytes c;
    put_be32(c, static_cast<uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    c.insert(c.end(), body.begin(), body.end());
    // The CRC covers the type and the data but not the length, which is why `body` is assembled
    // separately from `c`.
    put_be32(c, crc(body.data(), body.size()));
    return c;
}

// A zlib stream of stored blocks: no compressor needed.
Bytes zlib_stored(const Bytes& raw) {
    // The two zlib header bytes: deflate in the low four bits of the first, and 0x7801 = 31 x 991,
    // since zlib requires the pair to be a multiple of 31.
    Bytes z = {0x78, 0x01};
    size_t pos = 0;
    // The body runs once even for empty input, which still needs one final block, of length 0, to
    // end the stream.
    do {
        // A stored block has a 16-bit length, so longer input is split: 70000 bytes become a block
        // of 65535 and a final one of 4465.
        size_t n = std::min<size_t>(raw.size() - pos, 65535);
        bool last = pos + n == raw.size();
        // Bit 0 marks the final block and the two type bits above it are 0 for "stored". The other
        // bits are padding up to the byte boundary where the length starts.
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        // The length is repeated with its bits inverted, low byte first as before: 3 bytes of data
        // are announced by 03 00 FC FF.
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
        pos += n;
    } while (pos < raw.size());
    put_be32(z, 0);  // Adler-32, not checked
    return z;
}

// The 13 data bytes of IHDR. Nothing is validated, so tests can ask for sizes, depths and types
// the decoder must refuse. The two fixed zeros are the compression and filter methods.
Bytes ihdr(uint32_t w, uint32_t h, int depth, int type, int interlace = 0) {
    Bytes d;
    put_be32(d, w);
    put_be32(d, h);
    d.insert(d.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(type), 0, 0, static_cast<uint8_t>(interlace)});
    return d;
}

const Bytes SIGNATURE = {137, 80, 78, 71, 13, 10, 26, 10};

// A PNG of the given scanlines (filter bytes included), with `extra`
// chunks placed before the IDAT.
Bytes make_png(uint32_t w, uint32_t h, int depth, int type, const Bytes& scanlines,
               const std::vector<Bytes>& extra = {}) {
    Bytes png = SIGNATURE;
    Bytes c = chunk("IHDR", ihdr(w, h, depth, type));
    png.insert(png.end(), c.begin(), c.end());
    for (const Bytes& e : extra) png.insert(png.end(), e.begin(), e.end());
    // The scanlines are not compared with `w`, `h` or `depth`; the failure tests rely on this to
    // build files with too little data.
    c = chunk("IDAT", zlib_stored(scanlines));
    png.insert(png.end(), c.begin(), c.end());
    c = chunk("IEND", {});
    png.insert(png.end(), c.begin(), c.end());
    return png;
}

// Length and CRC are not kept: join_chunks computes both again from these two fields.
struct Chunk {
    std::string type;
    Bytes data;
};

// Expects a whole PNG: it starts after the 8 signature bytes and takes each length as written.
// CRCs are passed over without being compared.
std::vector<Chunk> split_chunks(const Bytes& png) {
    std::vector<Chunk> out;
    size_t pos = 8;
    while (pos + 12 <= png.size()) {
        uint32_t len = static_cast<uint32_t>(png[pos]) << 24 | png[pos + 1] << 16 | png[pos + 2] << 8 | png[pos + 3];
        out.push_back({std::string(png.begin() + pos + 4, png.begin() + pos + 8),
                       Bytes(png.begin() + pos + 8, png.begin() + pos + 8 + len)});
        // Steps over length, type and CRC (12 bytes) plus the data. An IHDR at 8 with 13 data
        // bytes puts the next chunk at 33.
        pos += 12 + len;
    }
    return out;
}

// The inverse of split_chunks. Since every chunk gets a fresh length and CRC, a test may edit the
// data in between and still know that a refusal is not due to a stale checksum.
Bytes join_chunks(const std::vector<Chunk>& chunks) {
    Bytes png = SIGNATURE;
    for (const Chunk& c : chunks) {
        Bytes b = chunk(c.type.c_str(), c.data);
        png.insert(png.end(), b.begin(), b.end());
    }
    return png;
}

// --- Decoding -------------------------------------------------------------

struct Decoded {
    // The result of png_decode, or 0 when the header was refused or the surface could not be
    // created; in those two cases `pixels` stays empty.
    int ok;
    int32_t width, height;
    std::vector<Color> pixels;
};

// Differs from 0, the value of a new surface's pixels, so a decoder that wrote transparent pixels
// before failing would still be noticed.
const Color SENTINEL = 0x5A5A5A5A;

// Reads the header, creates a surface pre-filled with SENTINEL and decodes.
Decoded decode(const Bytes& png, uint32_t pool_size = 1 << 18) {
    // Holds only the decoder's temporary arrays. The surface has a pool of its own, so a small
    // `pool_size` starves the decoder and not the target.
    TestPool tp(pool_size);
    Decoded d = {0, 0, 0, {}};
    if (!png_read_header(png.data(), static_cast<int32_t>(png.size()), &d.width, &d.height, nullptr)) return d;
    TestPool surface_pool(1 << 18);
    Surface s = {};
    if (!surface_create(&surface_pool.pool, d.width, d.height, &s)) return d;
    surface_fill_rect(&s, 0, 0, d.width - 1, d.height - 1, SENTINEL);
    // Compared after the call whatever its result, so every test going through here also checks
    // that failed decodes release their arrays.
    uint32_t blocks = tp.pool.block_count;
    d.ok = png_decode(&tp.pool, png.data(), static_cast<int32_t>(png.size()), &s);
    EXPECT_EQ(tp.pool.block_count, blocks) << "temporary arrays left in the pool";
    // Copied after failures too, which lets callers check that a refused file left SENTINEL
    // everywhere.
    d.pixels.assign(s.pixels, s.pixels + static_cast<size_t>(d.width) * d.height);
    return d;
}

// The .rgba files hold four bytes a pixel, and red goes to the low byte of the Color: 11 22 33 44
// becomes 0x44332211.
std::vector<Color> expected_pixels(const std::string& name) {
    Bytes raw = fixture(name + ".rgba");
    std::vector<Color> px;
    for (size_t i = 0; i + 3 < raw.size(); i += 4)
        px.push_back(static_cast<Color>(raw[i]) | static_cast<Color>(raw[i + 1]) << 8 |
                     static_cast<Color>(raw[i + 2]) << 16 | static_cast<Color>(raw[i + 3]) << 24);
    return px;
}

TEST(PngFixtures, DecodeToTheirSourcePixels) {
    struct Case {
        const char* name;
        int type, depth;
    } cases[] = {
        {"grey1", 0, 1},      {"grey2", 0, 2},      {"grey4", 0, 4},    {"grey8", 0, 8},
        {"grey2paeth", 0, 2}, {"greyalpha8", 4, 8}, {"rgb8", 2, 8},     {"rgb16", 2, 16},
        {"rgba8", 6, 8},      {"rgba16", 6, 16},    {"adaptive", 2, 8}, {"filter0", 6, 8},
        {"filter1", 6, 8},    {"filter2", 6, 8},    {"filter3", 6, 8},  {"filter4", 6, 8},
    };
    for (const Case& c : cases) {
        Bytes png = fixture(std::string(c.name) + ".png");
        ASSERT_FALSE(png.empty()) << c.name;
        int32_t format = 0;
        ASSERT_EQ(png_read_header(png.data(), static_cast<int32_t>(png.size()), nullptr, nullptr, &format), 1)
            << c.name;
        EXPECT_EQ(format, png_format(c.type, c.depth)) << c.name;
        Decoded d = decode(png);
        ASSERT_EQ(d.ok, 1) << c.name;
        std::vector<Color> want = expected_pixels(c.name);
        // The sizes must agree first, because the loop below indexes both vectors by the length of
        // `want`.
        ASSERT_EQ(d.pixels.size(), want.size()) << c.name;
        for (size_t i = 0; i < want.size(); i++)
            ASSERT_EQ(d.pixels[i], want[i]) << c.name << " pixel " << i % d.width << "," << i / d.width;
    }
}

// The fixtures must between them use every filter type, or the test above
// proves less than it seems to.
TEST(PngFixtures, CoverEveryFilterType) {
    std::set<int> seen;
    for (const char* name :
         {"rgb8", "rgba16", "grey8", "adaptive", "filter0", "filter1", "filter2", "filter3", "filter4", "grey2paeth"}) {
        Bytes png = fixture(std::string(name) + ".png");
        int32_t w, h, format;
        ASSERT_EQ(png_read_header(png.data(), static_cast<int32_t>(png.size()), &w, &h, &format), 1);
        // The zlib stream may be cut anywhere between IDAT chunks, so their data is joined before
        // inflating.
        Bytes idat;
        for (const Chunk& c : split_chunks(png))
            if (c.type == "IDAT") idat.insert(idat.end(), c.data.begin(), c.data.end());
        TestPool tp(1 << 20);
        ByteBuffer raw = {};
        raw.pool = &tp.pool;
        ASSERT_EQ(inflate_zlib_stream(idat.data(), static_cast<uint32_t>(idat.size()), &raw), 1);
        // Bytes per inflated row: the pixel bits rounded up to whole bytes, plus the filter byte
        // in front. Three pixels of 2 bits give (6 + 7) / 8 + 1 = 2.
        int64_t row = (static_cast<int64_t>(w) * png_bits_per_pixel(format) + 7) / 8 + 1;
        for (int32_t y = 0; y < h; y++) seen.insert(raw.data[y * row]);
        byte_buffer_free(&raw);
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4}));
}

// Both entry points must refuse at the header. texture_load_png creates its surface only after a
// header is accepted, hence the pool without a single block.
TEST(PngFixtures, PaletteAndInterlacedAreRefused) {
    TestPool tp(1 << 20);
    for (const char* name : {"palette.png", "interlaced.png"}) {
        Bytes png = fixture(name);
        ASSERT_FALSE(png.empty());
        EXPECT_EQ(png_read_header(png.data(), static_cast<int32_t>(png.size()), nullptr, nullptr, nullptr), 0) << name;
        Texture t = {};
        EXPECT_EQ(texture_load_png(&tp.pool, png.data(), static_cast<int32_t>(png.size()), &t), 0) << name;
        EXPECT_EQ(tp.pool.block_count, 0u);
    }
}

// Each scanline starts with filter byte 0. Grey levels are stretched to 0-255: the 2-bit row 0x1B
// is 00 01 10 11, levels 0 to 3 times 85. With 4 bits the factor is 17, so the grey and alpha pair
// 0x3C gives grey 0x33 and alpha 0xCC.
TEST(PngPixels, SamplesBecomeColors) {
    struct Case {
        const char* what;
        uint32_t w, h;
        int depth, type;
        Bytes scanlines;
        std::vector<Color> want;
    } cases[] = {
        {"rgba8", 1, 1, 8, 6, {0, 0x11, 0x22, 0x33, 0x44}, {0x44332211}},
        {"rgb16 keeps the high byte", 1, 1, 16, 2, {0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0xFF9A5612}},
        {"rgba16", 1, 1, 16, 6, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0x07050301}},
        {"grey1 3x2",
         3,
         2,
         1,
         0,
         {0, 0xA0, 0, 0x40},
         {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000}},
        {"grey2 levels", 4, 1, 2, 0, {0, 0x1B}, {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}},
        {"grey4 levels", 2, 1, 4, 0, {0, 0x1E}, {0xFF111111, 0xFFEEEEEE}},
        {"grey8", 2, 1, 8, 0, {0, 0x07, 0xF0}, {0xFF070707, 0xFFF0F0F0}},
        // Grey with alpha: the grey sample in red, green and blue, the alpha
        // from its own sample, each scaled like a greyscale sample.
        {"grey+alpha 8", 2, 1, 8, 4, {0, 0x40, 0x80, 0xC0, 0xFF}, {0x80404040, 0xFFC0C0C0}},
        {"grey+alpha 4", 2, 1, 4, 4, {0, 0x3C, 0xF0}, {0xCC333333, 0x00FFFFFF}},
        {"grey+alpha 2", 3, 1, 2, 4, {0, 0x1B, 0xE0}, {0x55000000, 0xFFAAAAAA, 0xAAFFFFFF}},
        {"grey+alpha 1", 5, 1, 1, 4, {0, 0x6C, 0x80}, {0xFF000000, 0x00FFFFFF, 0xFFFFFFFF, 0x00000000, 0x00FFFFFF}},
    };
    for (const Case& c : cases) {
        Decoded d = decode(make_png(c.w, c.h, c.depth, c.type, c.scanlines));
        ASSERT_EQ(d.ok, 1) << c.what;
        EXPECT_EQ(d.pixels, c.want) << c.what;
    }
}

// A partial last byte per row: each row's padding bits are dropped, so
// row 1 must start with its own first pixel, not with row 0's padding.
TEST(PngPixels, SubByteRowsWithEveryFilter) {
    // 3 pixels of 2-bit grey: 6 bits a row, 2 padding bits. The rows hold
    // levels 0 1 2 / 3 2 1 / 1 1 3 before filtering.
    const uint8_t rows[3] = {0x18, 0xE4, 0x5C};
    // The same levels times 85. Row 0 is 0x18, or 00 01 10 and two padding bits, giving 0x00, 0x55
    // and 0xAA.
    const std::vector<Color> want = {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF, 0xFFAAAAAA,
                                     0xFF555555, 0xFF555555, 0xFF555555, 0xFFFFFFFF};
    // Ties go to `a`, then `b`, then `c`, as PNG prescribes; encoder and decoder must break them
    // alike or the bytes differ.
    auto paeth = [](int a, int b, int c) {
        int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    };
    for (int filter = 0; filter < 5; filter++) {
        Bytes scan;
        for (int y = 0; y < 3; y++) {
            // The prediction uses the unfiltered row above, taken as zero for the first row.
            // Filters work on bytes and not on pixels, so with one byte a row `a` and `c` stay 0.
            int a = 0, b = y ? rows[y - 1] : 0, c = 0;  // one byte a row: no left neighbour
            int pred = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? paeth(a, b, c) : 0;
            scan.push_back(static_cast<uint8_t>(filter));
            // The difference wraps modulo 256 and the decoder's addition wraps back. Row 2 with
            // filter 2: 0x5C - 0xE4 is stored as 0x78, and 0x78 + 0xE4 gives 0x5C again.
            scan.push_back(static_cast<uint8_t>(rows[y] - pred));
        }
        Decoded d = decode(make_png(3, 3, 2, 0, scan));
        ASSERT_EQ(d.ok, 1) << filter;
        EXPECT_EQ(d.pixels, want) << "filter " << filter;
    }
}

TEST(PngPixels, StoredWithinTheClipRectangleOnly) {
    Bytes png = make_png(3, 2, 8, 0, {0, 10, 20, 30, 0, 40, 50, 60});
    TestPool tp(1 << 20);
    Surface s = {};
    ASSERT_EQ(surface_create(&tp.pool, 3, 2, &s), 1);
    // Clip edges are inclusive, so 1 and 1 leave just the middle column: grey 20 and 50, or 0x14
    // and 0x32. The other pixels keep the 0 of a new surface, and the decode still succeeds.
    s.clip_left = 1;
    s.clip_right = 1;
    ASSERT_EQ(png_decode(&tp.pool, png.data(), static_cast<int32_t>(png.size()), &s), 1);
    EXPECT_EQ(std::vector<Color>(s.pixels, s.pixels + 6), (std::vector<Color>{0, 0xFF141414, 0, 0, 0xFF323232, 0}));
}

// --- Chunks ---------------------------------------------------------------

TEST(PngChunks, AncillaryChunksAreSkippedAndUnknownCriticalOnesRefused) {
    const Bytes scan = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes plain = make_png(3, 1, 8, 2, scan);
    Decoded base = decode(plain);
    ASSERT_EQ(base.ok, 1);
    // A capital first letter marks a chunk as critical, so "ABCD" is refused where "zzZz" is
    // skipped. PLTE and a repeated IHDR are refused as well. An early IEND is accepted and the
    // IDAT behind it is still used.
    struct Case {
        const char* what;
        std::vector<Bytes> extra;
        int ok;
    } cases[] = {
        {"tEXt", {chunk("tEXt", {'k', 0, 'v'})}, 1},
        {"several ancillary", {chunk("gAMA", {0, 0, 0xB1, 0x8F}), chunk("zzZz", {}), chunk("tIME", Bytes(7, 1))}, 1},
        {"PLTE", {chunk("PLTE", {1, 2, 3})}, 0},
        {"second IHDR", {chunk("IHDR", ihdr(3, 1, 8, 2))}, 0},
        {"unknown critical", {chunk("ABCD", {})}, 0},
        {"IEND early", {chunk("IEND", {})}, 1},
    };
    for (const Case& c : cases) {
        Decoded d = decode(make_png(3, 1, 8, 2, scan, c.extra));
        EXPECT_EQ(d.ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(d.pixels, base.pixels) << c.what;
        } else {
            // A refusal must come before the first pixel is stored.
            EXPECT_EQ(d.pixels, std::vector<Color>(3, SENTINEL)) << c.what << ": target touched";
        }
    }
}

TEST(PngChunks, ManyIdatChunksWithOthersBetween) {
    for (const char* name : {"rgba16.png", "adaptive.png", "grey2paeth.png"}) {
        Bytes png = fixture(name);
        Decoded whole = decode(png);
        ASSERT_EQ(whole.ok, 1);
        // Pieces of one byte put a chunk border at every position of the zlib stream, including
        // inside its header and its multi-bit codes.
        for (size_t piece : {1, 2, 7}) {
            std::vector<Chunk> out;
            for (const Chunk& c : split_chunks(png)) {
                if (c.type != "IDAT") {
                    out.push_back(c);
                    continue;
                }
                for (size_t pos = 0; pos < c.data.size(); pos += piece) {
                    size_t end = std::min(c.data.size(), pos + piece);
                    out.push_back({"IDAT", Bytes(c.data.begin() + pos, c.data.begin() + end)});
                    // Separates the pieces, so the decoder has to go on collecting after an
                    // ancillary chunk instead of taking it as the end of the data.
                    out.push_back({"tEXt", {'n', 0, static_cast<uint8_t>('0' + pos % 10)}});
                }
                out.push_back({"IDAT", {}});  // an empty one too
            }
            Decoded d = decode(join_chunks(out));
            ASSERT_EQ(d.ok, 1) << name << " in pieces of " << piece;
            EXPECT_EQ(d.pixels, whole.pixels) << name << " in pieces of " << piece;
        }
    }
}

TEST(PngChunks, AnyFlippedBitAfterTheHeaderFails) {
    Bytes png = fixture("rgb8.png");  // gAMA, cHRM, bKGD, IDAT and IEND
    ASSERT_EQ(decode(png).ok, 1);
    int flips = 0;
    // Starts behind IHDR, where a flip can yield another acceptable header, such as colour type 2
    // turning into 6. From here on a flip in type, data or CRC breaks the checksum, and one in a
    // length moves the place where the CRC is looked for.
    for (size_t i = PNG_FIRST_CHUNK; i < png.size(); i++) {
        for (int bit = 0; bit < 8; bit++) {
            Bytes bad = png;
            bad[i] ^= static_cast<uint8_t>(1 << bit);
            Decoded d = decode(bad);
            ASSERT_EQ(d.ok, 0) << "byte " << i << " bit " << bit;
            ASSERT_EQ(d.pixels, std::vector<Color>(12, SENTINEL));
            flips++;
        }
    }
    // Guards against a loop that hardly ran: more than 800 flips means over 100 bytes were tried.
    EXPECT_GT(flips, 800);
    // The IHDR chunk's own length and CRC are not examined.
    for (size_t i : {8, 11, 29, 32}) {
        // Bytes 8 to 11 hold the IHDR length and 29 to 32 its CRC; the first and last byte of each
        // are tried.
        Bytes bad = png;
        bad[i] ^= 0x10;
        EXPECT_EQ(decode(bad).ok, 1) << "byte " << i;
    }
    // Chunks after IEND are still checked.
    Bytes tail = png;
    Bytes after = chunk("tEXt", {'a', 0, 'b'});
    after.back() ^= 1;
    tail.insert(tail.end(), after.begin(), after.end());
    EXPECT_EQ(decode(tail).ok, 0);
    // A cut anywhere inside the chunks fails; one before IEND does not,
    // since nothing requires IEND.
    size_t iend = png.size() - 12;
    // Cuts that fall on a border before the IDAT fail too, since no image data is left. At `iend`
    // just the empty 12-byte IEND is gone.
    for (size_t cut = PNG_FIRST_CHUNK + 1; cut < png.size(); cut++)
        ASSERT_EQ(decode(Bytes(png.begin(), png.begin() + cut)).ok, cut == iend) << cut;
}

// --- Header and data failures -------------------------------------------

TEST(PngHeader, Refusals) {
    // Two rows of a filter byte and two 4-byte pixels: 2 x 9 = 18 bytes.
    const Bytes good = make_png(2, 2, 8, 6, Bytes(18, 0));
    ASSERT_EQ(png_read_header(good.data(), static_cast<int32_t>(good.size()), nullptr, nullptr, nullptr), 1);
    struct Case {
        const char* what;
        // Offset in the file: width at 16, height at 20, then one byte each for depth, colour
        // type, compression, filter method and interlace from 24 to 28. The CRC needs no update
        // after a patch, as IHDR's is not examined.
        size_t at;
        uint8_t value;
    } cases[] = {
        {"signature", 0, 0x88},
        {"signature end", 7, 0x0B},
        {"IHDR type", 12, 'i'},
        {"width 0", 19, 0},  // with bytes 16-18 zero already
        {"width above 2^31 - 1", 16, 0x80},
        {"height above 2^31 - 1", 20, 0x80},
        {"depth 3", 24, 3},
        {"depth 16 grey", 24, 16},
        {"colour type 3", 25, 3},
        {"colour type 1", 25, 1},
        {"compression 1", 26, 1},
        {"filter method 1", 27, 1},
        {"interlace 1", 28, 1},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        // Depth 16 is accepted with this file's colour type 6, so the type has to become grey as
        // well.
        if (std::string(c.what) == "depth 16 grey") bad[25] = 0;
        bad[c.at] = c.value;
        EXPECT_EQ(png_read_header(bad.data(), static_cast<int32_t>(bad.size()), nullptr, nullptr, nullptr), 0)
            << c.what;
        EXPECT_EQ(decode(bad).ok, 0) << c.what;
    }
    // One byte short: signature, length, type and 13 data bytes end at 29.
    EXPECT_EQ(png_read_header(good.data(), 28, nullptr, nullptr, nullptr), 0);
    // More scanline bytes than the file could inflate to: 1000 x 1000
    // RGBA needs 4001000 bytes, 1032 times 3877.
    for (auto [size, ok] : {std::pair{3876, 0}, {3877, 1}}) {
        // 1032 is the most bytes deflate can produce from one. 1032 x 3876 = 4000032 falls short
        // of 4001000, and 1032 x 3877 = 4001064 reaches it. The zeros appended here merely set the
        // file size; the header check does not read them as chunks.
        Bytes big = make_png(1000, 1000, 8, 6, {});
        big.resize(static_cast<size_t>(size), 0);
        EXPECT_EQ(png_read_header(big.data(), static_cast<int32_t>(big.size()), nullptr, nullptr, nullptr), ok) << size;
    }
    // The largest width and height the field checks let through. At 64 bits a pixel the total is
    // close to 2^65 bits, so the size check must refuse it without being fooled by a product that
    // wraps in 64 bits.
    Bytes huge = make_png(0x7FFFFFFF, 0x7FFFFFFF, 16, 6, {});
    EXPECT_EQ(png_read_header(huge.data(), static_cast<int32_t>(huge.size()), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(png_read_header(good.data(), -1, nullptr, nullptr, nullptr), 0);
    // Accepted (type, depth) pairs.
    for (auto [type, depth] :
         {std::pair{0, 1}, {0, 2}, {0, 4}, {0, 8}, {2, 8}, {2, 16}, {4, 1}, {4, 2}, {4, 4}, {4, 8}, {6, 8}, {6, 16}}) {
        // The scanlines no longer fit most of these formats, which does not matter because only
        // the header is read.
        Bytes b = good;
        b[24] = static_cast<uint8_t>(depth);
        b[25] = static_cast<uint8_t>(type);
        int32_t w = 0, h = 0, f = 0;
        EXPECT_EQ(png_read_header(b.data(), static_cast<int32_t>(b.size()), &w, &h, &f), 1) << type << "/" << depth;
        EXPECT_EQ(f, png_format(type, depth));
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 2);
    }
}

TEST(PngData, Failures) {
    struct Case {
        const char* what;
        Bytes png;
    } cases[] = {
        {"a row missing", make_png(2, 2, 8, 0, {0, 1, 2})},
        {"filter type 5", make_png(2, 1, 8, 0, {5, 1, 2})},
        {"no IDAT",
         [] {
             Bytes p = make_png(2, 1, 8, 0, {0, 1, 2});
             std::vector<Chunk> cs = split_chunks(p);
             // Index 1 is the IDAT, between IHDR and IEND.
             cs.erase(cs.begin() + 1);
             return join_chunks(cs);
         }()},
        {"IDAT not zlib",
         [] {
             std::vector<Chunk> cs = split_chunks(make_png(2, 1, 8, 0, {0, 1, 2}));
             // 0x7901 is not a multiple of 31 and names a method other than deflate. The rejoined
             // chunk has a matching CRC, so it is the zlib header that must be caught.
             cs[1].data[0] = 0x79;
             return join_chunks(cs);
         }()},
        {"chunk length past the end",
         [] {
             Bytes p = make_png(2, 1, 8, 0, {0, 1, 2});
             // The length is so close to 2^31 that adding it to the chunk's position overflows a
             // signed 32-bit integer; the bounds check has to hold all the same.
             p.insert(p.end(), {0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't'});
             return p;
         }()},
        {"a few stray bytes at the end",
         [] {
             Bytes p = make_png(2, 1, 8, 0, {0, 1, 2});
             // Whole chunks may follow IEND, but three bytes cannot form one, and the remainder is
             // not ignored.
             p.insert(p.end(), {0, 0, 0});
             return p;
         }()},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.png);
        EXPECT_EQ(d.ok, 0) << c.what;
        // `pixels` is empty if the header was refused. Otherwise even an error found late, such as
        // filter type 5 in the inflated data, must leave the target as it was.
        if (!d.pixels.empty() && d.pixels.size() < 100) {
            EXPECT_EQ(d.pixels, std::vector<Color>(d.pixels.size(), SENTINEL)) << c.what;
        }
    }
}

TEST(PngData, SizesPast31BitsFailBeforeAllocating) {
    // 16384 x 2048 x 64 bits is 2^31 bits. An ancillary chunk makes the
    // file large enough for the header to pass; the decode must stop at the
    // size, whatever the target.
    Bytes png = make_png(16384, 2048, 16, 6, Bytes(64, 0), {chunk("paDd", Bytes(270000, 0))});
    ASSERT_EQ(png_read_header(png.data(), static_cast<int32_t>(png.size()), nullptr, nullptr, nullptr), 1);
    TestPool tp(1 << 16);
    Surface small = {};
    ASSERT_EQ(surface_create(&tp.pool, 1, 1, &small), 1);
    EXPECT_EQ(png_decode(&tp.pool, png.data(), static_cast<int32_t>(png.size()), &small), 0);
    // The one block is the pixel of `small`; the decode left nothing beside it.
    EXPECT_EQ(tp.pool.block_count, 1u);
    EXPECT_EQ(small.pixels[0], 0u);
}

TEST(PngData, ExhaustedPoolFailsCleanly) {
    Bytes png = fixture("filter4.png");
    // Shows that the file decodes with the default pool, so the failures below come from the pool
    // size alone.
    ASSERT_EQ(decode(png).ok, 1);
    for (uint32_t size : {64u, 512u, 1024u, 2048u}) EXPECT_EQ(decode(png, size).ok, 0) << size;
}

}  // namespace
