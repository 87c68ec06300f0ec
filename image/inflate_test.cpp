// Hand-built deflate streams for the cases an encoder never produces, and
// the growth rule of ByteBuffer. The comparison against zlib's own output
// is in inflate_oracle_test.cpp.
#include "image/inflate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/image_fixture.h"

namespace {

using image_fixture::TestPool;

// Writes deflate bits: fields least significant bit first, Huffman codes
// most significant bit first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t bit = 0;
    void put(uint32_t value, int count) {
        for (int i = 0; i < count; i++, bit++) {
            if (bit % 8 == 0) bytes.push_back(0);
            bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << (bit % 8));
        }
    }
    void code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; i--) put((code >> i) & 1, 1);
    }
    void align() { bit = (bit + 7) / 8 * 8; }
};

// Fixed-code symbols (RFC 1951, 3.2.6).
void fixed_literal(BitWriter& w, uint32_t sym) {
    if (sym < 144)
        w.code(0x30 + sym, 8);
    else if (sym < 256)
        w.code(0x190 + sym - 144, 9);
    else if (sym < 280)
        w.code(sym - 256, 7);
    else
        w.code(0xC0 + sym - 280, 8);
}

// Canonical codes for a set of lengths, as a plain reference for the
// dynamic blocks built below.
std::vector<uint32_t> canonical(const std::vector<int>& lengths) {
    int count[16] = {};
    for (int l : lengths) count[l]++;
    count[0] = 0;
    uint32_t next[16] = {}, code = 0;
    for (int b = 1; b < 16; b++) next[b] = code = (code + count[b - 1]) << 1;
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); s++)
        if (lengths[s]) codes[s] = next[lengths[s]]++;
    return codes;
}

// The code-length code of the dynamic blocks below: complete, with 4 bits
// for the lengths 0-12 and 5 bits for 13-15 and the repeat codes 16-18.
const int CODELEN_ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
int codelen_length(int sym) { return sym < 13 ? 4 : 5; }

void put_cl(BitWriter& w, int sym) {
    static const std::vector<uint32_t> codes = [] {
        std::vector<int> lengths(19);
        for (int s = 0; s < 19; s++) lengths[s] = codelen_length(s);
        return canonical(lengths);
    }();
    w.code(codes[sym], codelen_length(sym));
}

void dynamic_header(BitWriter& w, int hlit, int hdist) {
    w.put(hlit - 257, 5);
    w.put(hdist - 1, 5);
    w.put(15, 4);
    for (int i = 0; i < 19; i++) w.put(codelen_length(CODELEN_ORDER[i]), 3);
}

void put_lengths(BitWriter& w, const std::vector<int>& lengths) {
    for (int l : lengths) put_cl(w, l);
}

std::vector<uint8_t> zlib_wrap(const BitWriter& w) {
    std::vector<uint8_t> s = {0x78, 0x01};
    s.insert(s.end(), w.bytes.begin(), w.bytes.end());
    s.insert(s.end(), {0, 0, 0, 0});  // Adler-32, not checked
    return s;
}

struct Result {
    int ok;
    std::string out;
    uint32_t live_blocks;  // blocks left in the pool once the output is freed
};

Result inflate(const std::vector<uint8_t>& stream) {
    TestPool tp(1 << 22);
    ByteBuffer out = {};
    out.pool = &tp.pool;
    Result r;
    r.ok = inflate_zlib_stream(stream.data(), static_cast<uint32_t>(stream.size()), &out);
    r.out.assign(reinterpret_cast<const char*>(out.data), out.data ? static_cast<size_t>(out.size) : 0);
    byte_buffer_free(&out);
    r.live_blocks = tp.pool.block_count;
    return r;
}

TEST(ByteBuffer, GrowsToThePowerOfTwoAboveTheSizeNeeded) {
    struct Case {
        int32_t before;    // bytes appended first
        int32_t append;    // then this many
        int32_t capacity;  // expected capacity afterwards
    } cases[] = {
        {0, 8, 16}, {16, 1, 32}, {0, 1, 2}, {0, 2, 4}, {3, 2, 8}, {5, 2, 8}, {1000, 24, 1024}, {1000, 25, 2048},
    };
    for (const Case& c : cases) {
        TestPool tp(1 << 16);
        ByteBuffer b = {};
        b.pool = &tp.pool;
        std::vector<uint8_t> bytes(c.before + c.append);
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        ASSERT_EQ(byte_buffer_append(&b, bytes.data(), c.before), 1);
        ASSERT_EQ(byte_buffer_append(&b, bytes.data() + c.before, c.append), 1);
        EXPECT_EQ(b.capacity, c.capacity) << c.before << " + " << c.append;
        ASSERT_EQ(b.size, c.before + c.append);
        EXPECT_EQ(memcmp(b.data, bytes.data(), bytes.size()), 0);
        byte_buffer_free(&b);
        EXPECT_EQ(tp.pool.block_count, 0u);
    }
}

TEST(ByteBuffer, EmptyAppendAllocatesNothing) {
    TestPool tp(1 << 12);
    ByteBuffer b = {};
    b.pool = &tp.pool;
    EXPECT_EQ(byte_buffer_append(&b, "x", 0), 1);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0);
    EXPECT_EQ(tp.pool.block_count, 0u);
}

TEST(ByteBuffer, FailedGrowthEmptiesTheBufferAndGivesTheArrayBack) {
    TestPool tp(1 << 12);
    ByteBuffer b = {};
    b.pool = &tp.pool;
    std::vector<uint8_t> big(3000, 1);
    ASSERT_EQ(byte_buffer_append(&b, big.data(), 1000), 1);  // capacity 1024
    EXPECT_EQ(byte_buffer_append(&b, big.data(), 2000), 0);  // needs 4096, more than the pool
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(b.capacity, 0);
    EXPECT_EQ(tp.pool.block_count, 0u);
}

TEST(InflateHeader, ChecksBitsMethodWindowAndDictionary) {
    // A final empty stored block after each header.
    const std::vector<uint8_t> body = {0x01, 0x00, 0x00, 0xFF, 0xFF, 0, 0, 0, 1};
    struct Case {
        uint8_t cmf, flg;
        int ok;
    } cases[] = {
        {0x78, 0x9C, 1},                          // the common default
        {0x78, 0x01, 1},        {0x08, 0x1D, 1},  // smallest window
        {0x78, 0x9D, 0},                          // check bits off by one
        {0x79, 0x9C, 0},                          // method 9 (check bits still wrong too)
        {0x79, 0x8F, 0},                          // method 9, check bits right
        {0x88, 0x98, 0},                          // window 8
        {0x78, 0xBB, 0},                          // preset dictionary, check bits right
        {0x78, 0x20 | 0x1E, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> s = {c.cmf, c.flg};
        s.insert(s.end(), body.begin(), body.end());
        EXPECT_EQ(inflate(s).ok, c.ok) << std::hex << static_cast<int>(c.cmf) << " " << static_cast<int>(c.flg);
    }
    EXPECT_EQ(inflate({}).ok, 0);
    EXPECT_EQ(inflate({0x78}).ok, 0);
    EXPECT_EQ(inflate({0x78, 0x9C}).ok, 0);  // no block at all
}

TEST(InflateStored, EmptyBlockThenMoreData) {
    BitWriter w;
    w.put(0, 1);
    w.put(0, 2);
    w.align();
    w.put(0x0000, 16);
    w.put(0xFFFF, 16);  // LEN 0, NLEN its complement
    w.put(1, 1);
    w.put(0, 2);
    w.align();
    w.put(3, 16);
    w.put(0xFFFC, 16);
    for (char ch : std::string("abc")) w.put(static_cast<uint8_t>(ch), 8);
    Result r = inflate(zlib_wrap(w));
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.out, "abc");
}

TEST(InflateStored, Rejects) {
    auto stored = [](uint32_t len, uint32_t nlen, size_t payload) {
        std::vector<uint8_t> s = {0x78,
                                  0x01,
                                  0x01,
                                  static_cast<uint8_t>(len),
                                  static_cast<uint8_t>(len >> 8),
                                  static_cast<uint8_t>(nlen),
                                  static_cast<uint8_t>(nlen >> 8)};
        s.insert(s.end(), payload, 'z');
        return s;
    };
    EXPECT_EQ(inflate(stored(4, 0xFFFB, 4 + 4)).ok, 1);  // payload and Adler-32
    EXPECT_EQ(inflate(stored(4, 0xFFFB, 3)).ok, 0);      // payload cut short
    EXPECT_EQ(inflate(stored(4, 0xFFFA, 8)).ok, 0);      // NLEN is not the complement
    EXPECT_EQ(inflate(stored(0, 0xFFFF, 0)).ok, 0);      // fewer than five bytes from the boundary
}

TEST(InflateFixed, OverlappingMatchRepeatsTheLastByte) {
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    fixed_literal(w, 'a');
    fixed_literal(w, 285);  // length 258, no extra bits
    w.code(0, 5);           // distance 1
    fixed_literal(w, 256);
    Result r = inflate(zlib_wrap(w));
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.out, std::string(259, 'a'));
    EXPECT_EQ(r.live_blocks, 0u);  // the token buffer went back too
}

TEST(InflateFixed, MatchWithLongerPeriodAndExtraBits) {
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    for (char ch : std::string("xyz")) fixed_literal(w, static_cast<uint8_t>(ch));
    fixed_literal(w, 266);  // lengths 13-14, one extra bit
    w.put(1, 1);            // 14
    w.code(2, 5);           // distance 3
    fixed_literal(w, 256);
    Result r = inflate(zlib_wrap(w));
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.out, "xyzxyzxyzxyzxyzxy");
}

// Fixed-code streams that must fail, each after a correct start.
TEST(InflateFixed, Rejects) {
    struct Case {
        const char* what;
        void (*write)(BitWriter&);
    } cases[] = {
        {"distance before the output",
         [](BitWriter& w) {
             fixed_literal(w, 'a');
             fixed_literal(w, 257);
             w.code(1, 5);  // distance 2, only 1 byte out
             fixed_literal(w, 256);
         }},
        {"distance into an empty output",
         [](BitWriter& w) {
             fixed_literal(w, 257);
             w.code(0, 5);
             fixed_literal(w, 256);
         }},
        {"distance code 30",
         [](BitWriter& w) {
             fixed_literal(w, 'a');
             fixed_literal(w, 257);
             w.code(30, 5);
             fixed_literal(w, 256);
         }},
        {"no end of block", [](BitWriter& w) { fixed_literal(w, 'a'); }},
    };
    for (const Case& c : cases) {
        BitWriter w;
        w.put(1, 1);
        w.put(1, 2);
        c.write(w);
        std::vector<uint8_t> s = {0x78, 0x01};
        s.insert(s.end(), w.bytes.begin(), w.bytes.end());  // nothing after: a walk runs off the end
        Result r = inflate(s);
        EXPECT_EQ(r.ok, 0) << c.what;
        EXPECT_EQ(r.live_blocks, 0u) << c.what;
    }
}

TEST(InflateBlocks, NoFinalBlockFails) {
    BitWriter w;
    w.put(0, 1);  // not final
    w.put(1, 2);
    fixed_literal(w, 'q');
    fixed_literal(w, 256);
    EXPECT_EQ(inflate(zlib_wrap(w)).ok, 0);
}

TEST(InflateBlocks, BlockTypeThreeFails) {
    BitWriter w;
    w.put(1, 1);
    w.put(3, 2);
    w.put(0, 16);
    EXPECT_EQ(inflate(zlib_wrap(w)).ok, 0);
    TestPool tp(1 << 12);
    ByteBuffer out = {};
    out.pool = &tp.pool;
    uint8_t data[8] = {};
    uint32_t pos = 0;
    EXPECT_EQ(inflate_block(data, sizeof data, &pos, 3, &out), 0);
    EXPECT_EQ(inflate_block(data, sizeof data, &pos, -1, &out), 0);
}

TEST(InflateBlocks, MatchReachesBackIntoTheBlockBefore) {
    BitWriter w;
    w.put(0, 1);
    w.put(0, 2);
    w.align();
    w.put(2, 16);
    w.put(0xFFFD, 16);
    w.put('h', 8);
    w.put('o', 8);
    w.put(1, 1);
    w.put(1, 2);
    fixed_literal(w, 258);  // length 4
    w.code(1, 5);           // distance 2
    fixed_literal(w, 256);
    Result r = inflate(zlib_wrap(w));
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.out, "hohoho");
}

TEST(InflateBlock, AdvancesTheBitPositionPastTheBlock) {
    BitWriter w;
    fixed_literal(w, 'k');
    fixed_literal(w, 256);
    uint32_t end = w.bit;
    w.put(0x5, 3);  // whatever follows
    TestPool tp(1 << 14);
    ByteBuffer out = {};
    out.pool = &tp.pool;
    uint32_t pos = 0;
    ASSERT_EQ(inflate_block(w.bytes.data(), static_cast<uint32_t>(w.bytes.size()), &pos, 1, &out), 1);
    EXPECT_EQ(pos, end);
    EXPECT_EQ(out.size, 1);
    EXPECT_EQ(out.data[0], 'k');
    byte_buffer_free(&out);
}

// Literal/length lengths for a small dynamic code: 'a', 'b', 256 and the
// length symbol 257 with 2 bits each.
std::vector<int> small_litlen() {
    std::vector<int> l(258, 0);
    l['a'] = l['b'] = l[256] = l[257] = 2;
    return l;
}

TEST(InflateDynamic, DecodesWithItsOwnCodes) {
    std::vector<int> lit = small_litlen();
    std::vector<int> dist = {1, 1};
    std::vector<uint32_t> lc = canonical(lit), dc = canonical(dist);
    BitWriter w;
    w.put(1, 1);
    w.put(2, 2);
    dynamic_header(w, 258, 2);
    put_lengths(w, lit);
    put_lengths(w, dist);
    w.code(lc['a'], 2);
    w.code(lc['b'], 2);
    w.code(lc[257], 2);  // length 3
    w.code(dc[1], 1);    // distance 2
    w.code(lc[256], 2);
    Result r = inflate(zlib_wrap(w));
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.out, "ababa");
}

TEST(InflateDynamic, NoDistanceCodesMeansLiteralsOnly) {
    std::vector<int> lit = small_litlen();
    std::vector<uint32_t> lc = canonical(lit);
    auto stream = [&](bool use_match) {
        BitWriter w;
        w.put(1, 1);
        w.put(2, 2);
        dynamic_header(w, 258, 1);
        put_lengths(w, lit);
        put_lengths(w, {0});  // one distance code of zero bits: none used
        w.code(lc['b'], 2);
        if (use_match) w.code(lc[257], 2);
        w.code(lc[256], 2);
        for (int i = 0; i < 4; i++) w.put(0, 8);
        return zlib_wrap(w);
    };
    Result r = inflate(stream(false));
    EXPECT_EQ(r.ok, 1);
    EXPECT_EQ(r.out, "b");
    EXPECT_EQ(inflate(stream(true)).ok, 0);  // a match with no distance code
}

// Lengths for hlit 257 and hdist 1 (258 in all) written with the 18 code:
// 'a' (97) and 256 get 1 bit, all else 0, and `tail` writes what follows
// the length of 256 (only the single distance length remains). The data
// then reads "aa" and the end of the block.
std::vector<uint8_t> repeat_block(void (*tail)(BitWriter&)) {
    BitWriter w;
    w.put(1, 1);
    w.put(2, 2);
    dynamic_header(w, 257, 1);
    put_cl(w, 18);
    w.put(97 - 11, 7);  // 97 zeros: 0-96
    put_cl(w, 1);       // 'a'
    put_cl(w, 18);
    w.put(127, 7);  // 138 zeros: 98-235
    put_cl(w, 18);
    w.put(20 - 11, 7);  // 20 zeros: 236-255
    put_cl(w, 1);       // 256
    tail(w);
    w.code(0, 1);  // 'a'
    w.code(0, 1);  // 'a'
    w.code(1, 1);  // end of block
    for (int i = 0; i < 4; i++) w.put(0, 8);
    return zlib_wrap(w);
}

TEST(InflateDynamic, LengthRepeats) {
    struct Case {
        const char* what;
        void (*tail)(BitWriter&);
        int ok;
    } cases[] = {
        {"18 past the total is cut at it",
         [](BitWriter& w) {
             put_cl(w, 18);
             w.put(127, 7);
         },
         1},
        {"17 past the total is cut at it",
         [](BitWriter& w) {
             put_cl(w, 17);
             w.put(7, 3);
         },
         1},
        {"a plain zero", [](BitWriter& w) { put_cl(w, 0); }, 1},
        {"16 past the total fails",
         [](BitWriter& w) {
             put_cl(w, 16);
             w.put(0, 2);
         },
         0},
    };
    for (const Case& c : cases) {
        Result r = inflate(repeat_block(c.tail));
        EXPECT_EQ(r.ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(r.out, "aa") << c.what;
        }
    }
    // 16 with no length before it.
    BitWriter w;
    w.put(1, 1);
    w.put(2, 2);
    dynamic_header(w, 257, 1);
    put_cl(w, 16);
    w.put(0, 2);
    for (int i = 0; i < 8; i++) w.put(0, 8);
    EXPECT_EQ(inflate(zlib_wrap(w)).ok, 0);
}

TEST(InflateDynamic, OverSubscribedCodesFail) {
    // Every code-length symbol given 1 bit: 19 codes cannot share 2.
    BitWriter w;
    w.put(1, 1);
    w.put(2, 2);
    w.put(0, 5);
    w.put(0, 5);
    w.put(15, 4);
    for (int i = 0; i < 19; i++) w.put(1, 3);
    for (int i = 0; i < 16; i++) w.put(0xFF, 8);
    EXPECT_EQ(inflate(zlib_wrap(w)).ok, 0);

    // A literal/length set with three 1-bit codes.
    std::vector<int> lit(257, 0);
    lit['a'] = lit['b'] = lit[256] = 1;
    BitWriter v;
    v.put(1, 1);
    v.put(2, 2);
    dynamic_header(v, 257, 1);
    put_lengths(v, lit);
    put_lengths(v, {1});
    for (int i = 0; i < 8; i++) v.put(0, 8);
    EXPECT_EQ(inflate(zlib_wrap(v)).ok, 0);
}

}  // namespace
