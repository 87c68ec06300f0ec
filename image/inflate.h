// Inflate: decompresses a whole zlib stream (RFC 1950 around RFC 1951
// deflate data) held in memory, for the IDAT data of PNG images. Output goes
// into a growable ByteBuffer in a MemoryPool; nothing else is allocated.
//
// The decoder favours small, checkable code over speed: Huffman codes are
// decoded one bit at a time by walking a tree, and each compressed block is
// decoded into tokens first and expanded into bytes in a second pass. It
// serves the few small images loaded at start.
#pragma once

#include <cstdint>

#include "core/pool.h"

// A growable byte array in a pool. All zero with `pool` set is an empty
// buffer; the owner frees `data` to `pool` when it is non-null and
// `capacity` is non-zero (byte_buffer_free does that).
struct ByteBuffer {
    uint8_t* data;     // null before the first append
    MemoryPool* pool;  // where `data` comes from
    int32_t size;      // bytes in use
    int32_t capacity;  // bytes available in `data`; 0 before the first append
};

// Node capacities of the three decoding trees: 2n - 1 nodes hold a complete
// code over n symbols, rounded up to an even count.
constexpr int32_t INFLATE_LITLEN_NODES = 576;  // literal/length alphabet, 288 symbols
constexpr int32_t INFLATE_DIST_NODES = 60;     // distance alphabet, 30 symbols
constexpr int32_t INFLATE_CODELEN_NODES = 38;  // code-length alphabet, 19 symbols

// One node of a decoding tree. A node holds either children or a symbol,
// never both.
struct HuffmanNode {
    int16_t child0;  // node reached by a 0 bit; -1 when absent
    int16_t child1;  // node reached by a 1 bit; -1 when absent
    int32_t symbol;  // the decoded symbol on a leaf; -1 on inner and unused nodes
};

// A decoding tree, walked one bit at a time from the root. It lives on the
// stack of the block being decoded; nothing persists between blocks.
struct HuffmanTree {
    HuffmanNode nodes[INFLATE_LITLEN_NODES];  // node 0 is the root
    int32_t capacity;                         // nodes its alphabet may use: one of the INFLATE_*_NODES
};

// Deflate data longer than this is refused, so that every bit index fits in
// the unsigned 32-bit bit position.
constexpr uint32_t INFLATE_MAX_INPUT = UINT32_MAX / 8;

// Appends `count` bytes (none for count <= 0, which succeeds). When full, the
// array grows to the smallest power of two above the size needed.
// Fails with 0 when the pool cannot supply the larger array or the size
// would reach 2^30 bytes; the old array is then given back to the pool and
// the buffer is left empty (data null, size and capacity 0).
int32_t byte_buffer_append(ByteBuffer* buffer, const void* bytes, int32_t count);

// Gives `data` back to the pool and empties the buffer; `pool` stays set.
void byte_buffer_free(ByteBuffer* buffer);

// Decodes one deflate block whose 3-bit header has been consumed.
//   input, input_size: the deflate data
//   bit_position: bit index into input (bit n is bit n % 8 of byte n / 8,
//     from the least significant), advanced past the block
//   block_type: BTYPE, 0 stored, 1 fixed Huffman, 2 dynamic Huffman
//   out: receives the bytes; earlier blocks' bytes are the match history
// Returns 1, or 0 when:
//   block type 3 or another value; input_size above INFLATE_MAX_INPUT;
//   stored: fewer than five bytes from the byte boundary, LEN not the
//     complement of NLEN, LEN bytes past the end;
//   Huffman: a bit read past the end; an over-subscribed or too deep code;
//     a code-length repeat with no previous length or past the total count;
//     a walk to a missing code; a distance symbol of 30 or more; a match
//     reaching before the start of `out`; pool exhaustion.
// `out` may hold part of the block afterwards; the caller discards it.
int32_t inflate_block(const uint8_t* input, uint32_t input_size, uint32_t* bit_position, int32_t block_type,
                      ByteBuffer* out);

// Decodes a whole zlib stream into `out` (its `pool` set by the caller).
// The Adler-32 trailer is neither read nor verified and data after the
// final block is ignored. Returns 1, or 0 when: fewer than 2 bytes; the
// header's check bits, method (not 8), window (above 7) or preset
// dictionary flag; a failing block; the data ends before a final block.
int32_t inflate_zlib_stream(const uint8_t* input, uint32_t input_size, ByteBuffer* out);
