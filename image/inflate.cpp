#include "image/inflate.h"

// Format notes (RFC 1951):
// - Bits are taken from the least significant bit of each byte, and
//   multi-bit fields other than Huffman codes are stored least significant
//   bit first. Huffman codes are packed starting with their most significant
//   bit, so a tree is walked one bit at a time from the root.
// - A canonical code is fixed by its code lengths alone: shorter codes come
//   first, and codes of one length are consecutive in symbol order.
// - A match's distance may reach back into earlier blocks, and may be
//   shorter than its length: the copy then repeats the last D bytes.

constexpr int32_t MAX_CODE_BITS = 15;     // longest Huffman code
constexpr int32_t LITLEN_SYMBOLS = 288;   // literal/length alphabet, 286 and 287 unused
constexpr int32_t DIST_SYMBOLS = 30;      // distance alphabet that enters the tree
constexpr int32_t DIST_LENGTHS_MAX = 32;  // distance code lengths a header may carry
constexpr int32_t CODELEN_SYMBOLS = 19;   // code-length alphabet
constexpr int32_t END_OF_BLOCK = 256;
constexpr int32_t FIRST_LENGTH_SYMBOL = 257;
constexpr int32_t LAST_LENGTH_SYMBOL = 285;
constexpr int32_t STORED_HEADER_MIN = 5;        // bytes that must follow a stored block's boundary
constexpr int32_t DYNAMIC_HEADER_MIN = 3;       // bytes that must follow HLIT, HDIST and HCLEN
constexpr int32_t BUFFER_SIZE_LIMIT = 1 << 30;  // the next power of two would not fit

static const uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
static const uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
static const uint16_t DIST_BASE[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                       33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                       1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
static const uint8_t DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic header lists the code-length code lengths.
static const uint8_t CODELEN_ORDER[CODELEN_SYMBOLS] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

int32_t byte_buffer_append(ByteBuffer* buffer, const void* bytes, int32_t count) {
    if (count <= 0) return 1;
    int64_t needed = static_cast<int64_t>(buffer->size) + count;
    if (needed <= buffer->capacity) {
        mem_copy(buffer->data + buffer->size, bytes, count);
        buffer->size = static_cast<int32_t>(needed);
        return 1;
    }
    uint8_t* old = buffer->data;
    uint8_t* grown = nullptr;
    int64_t capacity = 2;
    if (needed < BUFFER_SIZE_LIMIT) {
        while (capacity <= needed) capacity *= 2;
        grown = static_cast<uint8_t*>(
            pool_alloc(buffer->pool, static_cast<uint32_t>(capacity)));  // a power of two: already a multiple of 8
    }
    if (!grown) {
        // Keeping a half-grown array reachable would invite reading it as
        // if complete; giving it back keeps the pool whole.
        byte_buffer_free(buffer);
        return 0;
    }
    mem_copy(grown, old, buffer->size);
    mem_copy(grown + buffer->size, bytes, count);
    if (old && buffer->capacity) pool_free(buffer->pool, old);
    buffer->data = grown;
    buffer->size = static_cast<int32_t>(needed);
    buffer->capacity = static_cast<int32_t>(capacity);
    return 1;
}

void byte_buffer_free(ByteBuffer* buffer) {
    if (buffer->data && buffer->capacity) pool_free(buffer->pool, buffer->data);
    buffer->data = nullptr;
    buffer->size = 0;
    buffer->capacity = 0;
}

// The deflate data and the caller's bit position.
struct BitInput {
    const uint8_t* data;
    uint32_t size;      // bytes of data
    uint32_t* bit_pos;  // next bit to read
};

// Reads `count` (0-16) bits, first bit least significant. Fails without
// consuming anything when a bit would lie past the end.
static int32_t read_bits(BitInput* in, int32_t count, uint32_t* value) {
    uint64_t end = static_cast<uint64_t>(*in->bit_pos) + static_cast<uint64_t>(count);
    if (end > static_cast<uint64_t>(in->size) * 8) return 0;  // ran out of input
    uint32_t result = 0;
    for (int32_t i = 0; i < count; i++) {
        uint32_t pos = *in->bit_pos + static_cast<uint32_t>(i);
        result |= static_cast<uint32_t>((in->data[pos >> 3] >> (pos & 7)) & 1) << i;
    }
    *in->bit_pos += static_cast<uint32_t>(count);
    *value = result;
    return 1;
}

// Whether the byte that holds the next bit lies inside the input.
static int32_t inside_input(const BitInput* in) { return (*in->bit_pos >> 3) < in->size; }

// Builds the canonical code for `count` code lengths into `tree`. Fails
// when the node capacity runs out or two codes clash (one ends on or passes
// through the other), which is how an over-subscribed set shows itself.
static int32_t tree_build(HuffmanTree* tree, int32_t capacity, const uint8_t* lengths, int32_t count) {
    HuffmanNode* nodes = tree->nodes;
    tree->capacity = capacity;
    int32_t length_count[MAX_CODE_BITS + 1] = {};
    for (int32_t s = 0; s < count; s++) length_count[lengths[s]]++;
    length_count[0] = 0;
    uint32_t next_code[MAX_CODE_BITS + 1] = {};
    uint32_t code = 0;
    for (int32_t bits = 1; bits <= MAX_CODE_BITS; bits++) {
        code = (code + static_cast<uint32_t>(length_count[bits - 1])) << 1;
        next_code[bits] = code;
    }
    nodes[0] = {-1, -1, -1};
    int32_t used = 1;
    for (int32_t s = 0; s < count; s++) {
        int32_t len = lengths[s];
        if (len == 0) continue;
        uint32_t c = next_code[len]++;
        int32_t node = 0;
        for (int32_t bit = len - 1; bit >= 0; bit--) {
            if (nodes[node].symbol >= 0) return 0;  // passes through a shorter code
            int16_t* child = ((c >> bit) & 1) ? &nodes[node].child1 : &nodes[node].child0;
            if (*child < 0) {
                if (used >= capacity) return 0;  // too many nodes
                nodes[used] = {-1, -1, -1};
                *child = static_cast<int16_t>(used++);
            }
            node = *child;
        }
        if (nodes[node].child0 >= 0 || nodes[node].child1 >= 0 || nodes[node].symbol >= 0) return 0;  // code clash
        nodes[node].symbol = s;
    }
    return 1;
}

// Walks the tree from the root one bit at a time to a symbol.
static int32_t tree_decode(BitInput* in, const HuffmanTree* tree, int32_t* symbol) {
    const HuffmanNode* nodes = tree->nodes;
    int32_t node = 0;
    while (nodes[node].symbol < 0) {
        uint32_t bit;
        if (!read_bits(in, 1, &bit)) return 0;  // ran out of input
        node = bit ? nodes[node].child1 : nodes[node].child0;
        if (node < 0 || node >= tree->capacity) return 0;  // no such code
    }
    *symbol = nodes[node].symbol;
    return 1;
}

static int32_t inflate_stored(BitInput* in, ByteBuffer* out) {
    int64_t start = (static_cast<int64_t>(*in->bit_pos) + 7) >> 3;
    if (static_cast<int64_t>(in->size) - start < STORED_HEADER_MIN) return 0;  // no room for LEN and NLEN
    const uint8_t* p = in->data + start;
    uint32_t len = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
    uint32_t nlen = static_cast<uint32_t>(p[2]) | static_cast<uint32_t>(p[3]) << 8;
    if (len + nlen != 0xFFFF) return 0;        // didn't match complement
    if (start + 4 + len > in->size) return 0;  // not enough input
    if (!byte_buffer_append(out, p + 4, static_cast<int32_t>(len))) return 0;
    *in->bit_pos = static_cast<uint32_t>((start + 4 + len) * 8);
    return 1;
}

// Reads the code lengths of a dynamic block and builds its two trees.
static int32_t dynamic_trees(BitInput* in, HuffmanTree* litlen, HuffmanTree* dist) {
    uint32_t hlit, hdist, hclen;
    if (!read_bits(in, 5, &hlit) || !read_bits(in, 5, &hdist) || !read_bits(in, 4, &hclen)) return 0;
    if (static_cast<int64_t>(in->size) - (*in->bit_pos >> 3) < DYNAMIC_HEADER_MIN) return 0;  // header cut short
    uint8_t codelen_lengths[CODELEN_SYMBOLS] = {};
    for (uint32_t i = 0; i < hclen + 4; i++) {
        uint32_t v;
        if (!read_bits(in, 3, &v)) return 0;
        codelen_lengths[CODELEN_ORDER[i]] = static_cast<uint8_t>(v);
    }
    HuffmanTree codelen;
    if (!tree_build(&codelen, INFLATE_CODELEN_NODES, codelen_lengths, CODELEN_SYMBOLS)) return 0;

    int32_t nlit = static_cast<int32_t>(hlit) + 257;
    int32_t total = nlit + static_cast<int32_t>(hdist) + 1;
    uint8_t lengths[LITLEN_SYMBOLS + DIST_LENGTHS_MAX] = {};
    int32_t n = 0;
    while (n < total) {
        int32_t sym;
        if (!tree_decode(in, &codelen, &sym)) return 0;
        if (sym < 16) {
            lengths[n++] = static_cast<uint8_t>(sym);
            continue;
        }
        uint32_t extra;
        if (sym == 16) {
            if (n == 0) return 0;  // repeat with no previous length
            if (!read_bits(in, 2, &extra)) return 0;
            int32_t repeat = 3 + static_cast<int32_t>(extra);
            if (n + repeat > total) return 0;  // too many lengths
            uint8_t prev = lengths[n - 1];
            while (repeat--) lengths[n++] = prev;
            continue;
        }
        int32_t bits = sym == 17 ? 3 : 7;
        if (!read_bits(in, bits, &extra)) break;  // the lengths not yet read stay 0
        int32_t repeat = (sym == 17 ? 3 : 11) + static_cast<int32_t>(extra);
        if (repeat > total - n) repeat = total - n;
        n += repeat;  // already 0
    }
    int32_t dist_count =
        static_cast<int32_t>(hdist) + 1 < DIST_SYMBOLS ? static_cast<int32_t>(hdist) + 1 : DIST_SYMBOLS;
    return tree_build(litlen, INFLATE_LITLEN_NODES, lengths, nlit) &&
           tree_build(dist, INFLATE_DIST_NODES, lengths + nlit, dist_count);
}

static void fixed_trees(HuffmanTree* litlen, HuffmanTree* dist) {
    uint8_t lengths[LITLEN_SYMBOLS];
    for (int32_t s = 0; s < LITLEN_SYMBOLS; s++) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    tree_build(litlen, INFLATE_LITLEN_NODES, lengths, LITLEN_SYMBOLS);
    uint8_t dist_lengths[DIST_SYMBOLS];
    for (int32_t s = 0; s < DIST_SYMBOLS; s++) dist_lengths[s] = 5;
    tree_build(dist, INFLATE_DIST_NODES, dist_lengths, DIST_SYMBOLS);
}

// One byte, stored directly while there is room: the expansion appends
// every output byte on its own.
static int32_t put_byte(ByteBuffer* out, uint8_t byte) {
    if (out->size < out->capacity) {
        out->data[out->size++] = byte;
        return 1;
    }
    return byte_buffer_append(out, &byte, 1);
}

static int32_t put_token(ByteBuffer* tokens, uint32_t value) {
    uint16_t t = static_cast<uint16_t>(value);
    return byte_buffer_append(tokens, &t, 2);
}

// First pass: symbols to tokens, up to and including the end-of-block code.
static int32_t decode_tokens(BitInput* in, const HuffmanTree* litlen, const HuffmanTree* dist, ByteBuffer* tokens) {
    for (;;) {
        int32_t sym;
        if (!tree_decode(in, litlen, &sym)) return 0;
        if (sym == END_OF_BLOCK) return 1;
        if (sym < END_OF_BLOCK) {
            if (!put_token(tokens, static_cast<uint32_t>(sym))) return 0;
            continue;
        }
        if (sym > LAST_LENGTH_SYMBOL) continue;  // 286 and 287 carry nothing
        if (!inside_input(in)) return 0;
        uint32_t extra;
        int32_t li = sym - FIRST_LENGTH_SYMBOL;
        if (!read_bits(in, LENGTH_EXTRA[li], &extra)) return 0;
        uint32_t length = LENGTH_BASE[li] + extra;
        int32_t dsym;
        if (!tree_decode(in, dist, &dsym)) return 0;
        if (dsym >= DIST_SYMBOLS) return 0;  // invalid distance code
        if (!inside_input(in)) return 0;
        if (!read_bits(in, DIST_EXTRA[dsym], &extra)) return 0;
        uint32_t distance = DIST_BASE[dsym] + extra;
        if (!put_token(tokens, static_cast<uint32_t>(sym)) || !put_token(tokens, length) ||
            !put_token(tokens, distance))
            return 0;
    }
}

// Second pass: tokens to bytes.
static int32_t expand_tokens(const ByteBuffer* tokens, ByteBuffer* out) {
    if (tokens->size % 2) return 0;
    const uint8_t* raw = tokens->data;
    int32_t count = tokens->size / 2;
    for (int32_t i = 0; i < count; i++) {
        uint16_t t;
        mem_copy(&t, raw + 2 * i, 2);
        if (t < END_OF_BLOCK) {
            if (!put_byte(out, static_cast<uint8_t>(t))) return 0;
            continue;
        }
        if (t == END_OF_BLOCK) continue;
        if (i + 2 >= count) return 0;  // match without its length and distance
        uint16_t length, distance;
        mem_copy(&length, raw + 2 * (i + 1), 2);
        mem_copy(&distance, raw + 2 * (i + 2), 2);
        i += 2;
        if (distance == 0 || distance > out->size || length == 0) return 0;  // distance too far back
        int32_t from = out->size - distance;
        for (int32_t k = 0; k < length; k++) {
            if (!put_byte(out, out->data[from + k % distance])) return 0;
        }
    }
    return 1;
}

int32_t inflate_block(const uint8_t* input, uint32_t input_size, uint32_t* bit_position, int32_t block_type,
                      ByteBuffer* out) {
    if (input_size > INFLATE_MAX_INPUT) return 0;
    BitInput in = {input, input_size, bit_position};
    if (block_type == 0) return inflate_stored(&in, out);
    if (block_type != 1 && block_type != 2) return 0;  // invalid block type

    HuffmanTree litlen, dist;
    if (block_type == 1) {
        fixed_trees(&litlen, &dist);
    } else if (!dynamic_trees(&in, &litlen, &dist)) {
        return 0;
    }
    ByteBuffer tokens = {};
    tokens.pool = out->pool;
    int32_t ok = decode_tokens(&in, &litlen, &dist, &tokens) && expand_tokens(&tokens, out);
    byte_buffer_free(&tokens);
    return ok;
}

constexpr int32_t ZLIB_METHOD_DEFLATE = 8;
constexpr int32_t ZLIB_MAX_WINDOW = 7;  // 2^(7 + 8) = 32 KiB
constexpr int32_t ZLIB_FLAG_DICTIONARY = 0x20;

int32_t inflate_zlib_stream(const uint8_t* input, uint32_t input_size, ByteBuffer* out) {
    if (input_size < 2) return 0;
    uint32_t cmf = input[0], flg = input[1];
    if ((cmf * 256 + flg) % 31 != 0) return 0;  // header check bits
    if ((cmf & 15) != ZLIB_METHOD_DEFLATE) return 0;
    if ((cmf >> 4) > ZLIB_MAX_WINDOW) return 0;
    if (flg & ZLIB_FLAG_DICTIONARY) return 0;  // no preset dictionary here
    const uint8_t* data = input + 2;
    uint32_t size = input_size - 2;
    if (size > INFLATE_MAX_INPUT) return 0;
    uint32_t pos = 0;
    BitInput in = {data, size, &pos};
    while (pos < size * 8) {
        uint32_t final, type;
        if (!read_bits(&in, 1, &final) || !read_bits(&in, 2, &type)) return 0;
        if (!inflate_block(data, size, &pos, static_cast<int32_t>(type), out)) return 0;
        if (final) return 1;
    }
    return 0;  // no final block
}
