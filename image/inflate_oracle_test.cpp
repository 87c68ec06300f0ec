// Inflate against zlib as the oracle: zlib compresses, our decoder must
// give back exactly the original, whatever block types and flushes zlib
// chose; and every cut-short stream must fail.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/image_fixture.h"
#include "image/inflate.h"

namespace {

using namespace image_fixture;

// Inputs that exercise literals, short and long matches and far distances.
std::vector<std::pair<std::string, Bytes>> inputs() {
    // Names appear in failure messages. LevelsAndStrategies counts on exactly seven entries, so
    // adding one here means changing its expected total.
    std::vector<std::pair<std::string, Bytes>> all;
    std::mt19937 rng(12345);
    all.push_back({"empty", {}});
    all.push_back({"one byte", {'x'}});
    Bytes text;
    const char* words[] = {"pitch ", "frame ", "hertz ", "cepstrum ", "note ", "window ", "\n"};
    while (text.size() < 150000) {
        const char* w = words[rng() % 7];
        text.insert(text.end(), w, w + strlen(w));
    }
    all.push_back({"text", text});
    // Random bytes hardly compress, which pushes zlib towards stored blocks. 70000 exceeds the
    // 65535 bytes a 16-bit LEN can describe, so one stored block cannot hold them all.
    Bytes random(70000);
    for (auto& b : random) b = static_cast<uint8_t>(rng());
    all.push_back({"random", random});
    // Runs of 1 to 600 equal bytes give matches whose distance is shorter than their length. Runs
    // beyond 258 bytes, the longest match, need several matches in a row.
    Bytes runs;
    while (runs.size() < 100000) runs.insert(runs.end(), 1 + rng() % 600, static_cast<uint8_t>(rng() % 4));
    all.push_back({"runs", runs});
    // Repeats from far back: a random block of 20000 bytes, then copies of it
    // with a few changes, so matches reach up to the full window.
    Bytes far(20000);
    for (auto& b : far) b = static_cast<uint8_t>(rng());
    // Each copy is taken from the first block, so equal bytes lie 20000 back, within the 32 KiB
    // window. Every 997th byte is redrawn, 21 per copy, which breaks the long matches at known
    // places.
    for (int copy = 0; copy < 4; copy++)
        for (int i = 0; i < 20000; i++) far.push_back(i % 997 == 0 ? static_cast<uint8_t>(rng()) : far[i]);
    all.push_back({"far", far});
    Bytes ramp(65536 * 2 + 17);
    // The product is taken before the shift and the cast keeps the low 8 bits: i = 200 gives 40000
    // >> 7 = 312, stored as 56.
    for (size_t i = 0; i < ramp.size(); i++) ramp[i] = static_cast<uint8_t>(i * i >> 7);
    all.push_back({"ramp", ramp});
    return all;
}

// One way to drive zlib's compressor: the deflateInit2 parameters plus a flush schedule. `flush`
// has no effect when `flush_every` is 0.
struct Setting {
    int level;
    int strategy;
    // Base-2 logarithm of the window, written to the zlib header less 8: 15 becomes 7, the largest
    // value inflate_zlib_stream accepts.
    int window_bits;
    int flush_every;  // bytes between flushes, 0 for none
    int flush;        // Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_BLOCK, Z_PARTIAL_FLUSH
};

Bytes compress(const Bytes& in, const Setting& s) {
    z_stream z = {};
    EXPECT_EQ(deflateInit2(&z, s.level, Z_DEFLATED, s.window_bits, 8, s.strategy), Z_OK);
    // deflateBound allows for a single finishing call, so flushes get 16 bytes each on top: 3000
    // bytes flushed after every byte add 48000. The output must fit in one go, as the loop below
    // never supplies more room.
    Bytes out(deflateBound(&z, in.size()) + 64 + (s.flush_every ? in.size() / s.flush_every * 16 : 0));
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    size_t pos = 0;
    // Strictly greater, so the finishing call still has input left: 2000 bytes flushed every 1000
    // get one flush, then a final 1000. Empty input goes straight to the finish.
    while (s.flush_every && in.size() - pos > static_cast<size_t>(s.flush_every)) {
        z.next_in = const_cast<uint8_t*>(in.data() + pos);
        z.avail_in = static_cast<uInt>(s.flush_every);
        EXPECT_EQ(deflate(&z, s.flush), Z_OK);
        pos += s.flush_every;
    }
    z.next_in = const_cast<uint8_t*>(in.data() + pos);
    z.avail_in = static_cast<uInt>(in.size() - pos);
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// What one decode left behind. After a failure `out` may hold the part decoded before it.
struct Outcome {
    int ok;
    Bytes out;
    uint32_t live_blocks;  // once the output is freed
};

Outcome ours(TestPool& tp, const uint8_t* data, size_t size) {
    ByteBuffer out = {};
    out.pool = &tp.pool;
    Outcome o;
    o.ok = inflate_zlib_stream(data, static_cast<uint32_t>(size), &out);
    // `data` is still null when nothing was appended, as for the empty input; `out` then stays
    // empty and compares equal to it.
    if (out.data) o.out.assign(out.data, out.data + out.size);
    byte_buffer_free(&out);
    // Read after the output is freed, so a count above 0 means the decoder kept a temporary array,
    // on success or failure.
    o.live_blocks = tp.pool.block_count;
    return o;
}

TEST(InflateOracle, LevelsAndStrategies) {
    // One pool serves all the streams, and checking for live blocks after each decode ties a
    // leftover block to the stream that caused it.
    TestPool tp(64u << 20);
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    int streams = 0;
    for (const auto& [name, data] : inputs()) {
        for (int level = 0; level <= 9; level++) {
            for (int strategy : strategies) {
                Bytes z = compress(data, {level, strategy, 15, 0, Z_NO_FLUSH});
                Outcome o = ours(tp, z.data(), z.size());
                ASSERT_EQ(o.ok, 1) << name << " level " << level << " strategy " << strategy;
                ASSERT_TRUE(o.out == data) << name << " level " << level << " strategy " << strategy;
                ASSERT_EQ(o.live_blocks, 0u);
                streams++;
            }
        }
    }
    // 7 inputs, 10 levels and 5 strategies make 350 streams; the count shows that no loop was cut
    // short or ran empty.
    EXPECT_EQ(streams, 7 * 10 * 5);
}

TEST(InflateOracle, FlushesWindowsAndManyBlocks) {
    TestPool tp(64u << 20);
    const Setting settings[] = {
        {6, Z_DEFAULT_STRATEGY, 15, 1000, Z_SYNC_FLUSH},  // empty stored blocks between
        {6, Z_DEFAULT_STRATEGY, 15, 777, Z_FULL_FLUSH},   // no match across a flush
        {1, Z_FIXED, 15, 300, Z_BLOCK},                   // many fixed blocks
        {9, Z_FILTERED, 15, 4096, Z_PARTIAL_FLUSH},
        {0, Z_DEFAULT_STRATEGY, 15, 5000, Z_SYNC_FLUSH},  // stored blocks only
        {6, Z_DEFAULT_STRATEGY, 15, 1, Z_SYNC_FLUSH},     // a block per byte
        {6, Z_DEFAULT_STRATEGY, 9, 0, Z_NO_FLUSH},        // small windows: window field 1
        {9, Z_DEFAULT_STRATEGY, 12, 0, Z_NO_FLUSH},
        {2, Z_RLE, 10, 64, Z_SYNC_FLUSH},
    };
    for (const auto& [name, data] : inputs()) {
        for (const Setting& s : settings) {
            Bytes in = data;
            // A flush after every byte makes a block per byte, so the input is cut to 3000 bytes
            // to bound the work. The result is therefore compared with `in`, not `data`.
            if (s.flush_every == 1 && in.size() > 3000) in.resize(3000);
            Bytes z = compress(in, s);
            Outcome o = ours(tp, z.data(), z.size());
            ASSERT_EQ(o.ok, 1) << name << " flush every " << s.flush_every;
            ASSERT_TRUE(o.out == in) << name << " flush every " << s.flush_every;
            ASSERT_EQ(o.live_blocks, 0u);
        }
    }
}

// Where the deflate data ends: zlib stops reading there, before Adler-32.
size_t deflate_end(const Bytes& z) {
    z_stream s = {};
    inflateInit(&s);
    // The decoded bytes are thrown away; the same array is offered again on each round.
    std::vector<uint8_t> sink(1 << 20);
    s.next_in = const_cast<uint8_t*>(z.data());
    s.avail_in = static_cast<uInt>(z.size());
    int ret;
    do {
        s.next_out = sink.data();
        s.avail_out = static_cast<uInt>(sink.size());
        ret = inflate(&s, Z_NO_FLUSH);
    } while (ret == Z_OK);
    EXPECT_EQ(ret, Z_STREAM_END);
    // At Z_STREAM_END zlib has consumed the 4-byte Adler-32 too, so it is subtracted again. A
    // 100-byte stream with nothing after it gives 100 - 0 - 4 = 96, with the 2-byte zlib header
    // included.
    size_t end = z.size() - s.avail_in - 4;
    inflateEnd(&s);
    return end;
}

TEST(InflateOracle, EveryTruncationBeforeTheEndFails) {
    TestPool tp(16u << 20);
    std::mt19937 rng(7);
    Bytes text;
    while (text.size() < 6000) text.push_back("aabcdefgh  \n"[rng() % 12]);
    const Setting settings[] = {
        {6, Z_DEFAULT_STRATEGY, 15, 2000, Z_SYNC_FLUSH},  // dynamic and empty stored blocks
        {1, Z_FIXED, 15, 0, Z_NO_FLUSH},
        {0, Z_DEFAULT_STRATEGY, 15, 0, Z_NO_FLUSH},
    };
    for (const Setting& s : settings) {
        Bytes z = compress(text, s);
        size_t end = deflate_end(z);
        // Cuts 0 and 1 fail for want of a header, and cut 2 leaves no deflate data. A cut right
        // after a complete non-final block must fail as well, because no final block follows.
        for (size_t cut = 0; cut < end; cut++) {
            Outcome o = ours(tp, z.data(), cut);
            ASSERT_EQ(o.ok, 0) << "cut at " << cut << " of " << end;
            ASSERT_EQ(o.live_blocks, 0u);
        }
        // The Adler-32 bytes are not needed, nor checked.
        EXPECT_EQ(ours(tp, z.data(), end + 4).ok, 1);
        Bytes bad = z;
        // XOR with a non-zero value changes each of the four checksum bytes, so the stored
        // Adler-32 is certain to be wrong.
        for (size_t i = bad.size() - 4; i < bad.size(); i++) bad[i] ^= 0x5A;
        Outcome o = ours(tp, bad.data(), bad.size());
        EXPECT_EQ(o.ok, 1);
        EXPECT_TRUE(o.out == text);
    }
}

TEST(InflateOracle, StreamWithoutFinishFails) {
    TestPool tp(1 << 22);
    Bytes data(5000, 'v');
    z_stream z = {};
    deflateInit(&z, 6);
    Bytes out(10000);
    z.next_in = data.data();
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // A sync flush writes out all 5000 bytes and ends on a byte boundary, but no block is marked
    // final. The decoder can produce all the data and must still report failure.
    ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    out.resize(z.total_out);
    deflateEnd(&z);
    EXPECT_EQ(ours(tp, out.data(), out.size()).ok, 0);
}

TEST(InflateOracle, ExhaustedPoolFailsCleanly) {
    Bytes data(200000);
    // The remainder and the quotient are taken before the XOR: i = 1500 gives 245 ^ 1 = 244. The
    // pattern thus shifts every 1000 bytes.
    for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i % 251 ^ i / 1000);
    Bytes z = compress(data, {6, Z_DEFAULT_STRATEGY, 15, 0, Z_NO_FLUSH});
    // Even the largest pool is too small: 200000 bytes of output need an array of 262144, the
    // whole pool, while the smaller array being copied from is still held.
    for (uint32_t size : {1u << 12, 1u << 16, 1u << 18}) {
        TestPool tp(size);
        Outcome o = ours(tp, z.data(), z.size());
        EXPECT_EQ(o.ok, 0) << size;
        // byte_buffer_append gives the old array back when it cannot grow, and inflate_block frees
        // its tokens on failure too, so nothing may stay allocated.
        EXPECT_EQ(o.live_blocks, 0u) << size;
    }
}

}  // namespace
