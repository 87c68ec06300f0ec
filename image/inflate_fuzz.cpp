// Fuzzes inflate_zlib_stream, with zlib as a one-way oracle: whatever zlib
// decodes completely (its Adler-32 included) we must decode to the same
// bytes. We accept more than zlib (no Adler-32 check, any window), never
// less. The pool must be whole again once the output is freed.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/inflate.h"

constexpr uint32_t POOL_BYTES = 96u << 20;
constexpr size_t ORACLE_LIMIT = 32u << 20;  // zlib output kept for comparison

static MemoryPool* fuzz_pool() {
    static std::vector<uint64_t> memory(POOL_BYTES / 8);
    static MemoryPool pool = pool_init(memory.data(), POOL_BYTES);
    return &pool;
}

// zlib's decoding, or false when it does not reach the stream's end.
static bool zlib_decode(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    z_stream z = {};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = static_cast<uInt>(size);
    uint8_t chunk[1 << 16];
    int ret;
    do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        ret = inflate(&z, Z_NO_FLUSH);
        out->insert(out->end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (ret == Z_OK && out->size() < ORACLE_LIMIT);
    inflateEnd(&z);
    return ret == Z_STREAM_END;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    MemoryPool* pool = fuzz_pool();
    ByteBuffer out = {};
    out.pool = pool;
    int32_t ok = inflate_zlib_stream(data, static_cast<uint32_t>(size), &out);

    std::vector<uint8_t> expected;
    if (zlib_decode(data, size, &expected)) {
        if (!ok) abort();  // zlib decodes it, we refused it
        if (static_cast<size_t>(out.size) != expected.size()) abort();
        if (!expected.empty() && memcmp(out.data, expected.data(), expected.size()) != 0) abort();
    }
    byte_buffer_free(&out);
    if (pool->block_count != 0) abort();  // a temporary array was not given back
    return 0;
}
