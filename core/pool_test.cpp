/*
 * Checks the pool allocator and mem_copy through GoogleTest. Each pool test lays a fresh pool over
 * its own Arena, allocates and frees through the public calls, then compares the MemoryPool
 * record, the block headers and the free table with values worked out by hand. The helpers at the
 * top read headers and entries straight out of the pool's bytes, so they depend on the exact
 * 16-byte layouts described in pool.h. The random test adds a separate model of the live blocks
 * and rechecks the pool's invariants after each step. The copy tests compare whole buffers, so a
 * byte written outside the range is noticed as well.
 */
#include "core/pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Pool memory, 8-byte aligned like the runtime's arena.
struct Arena {
    // 64-bit words give the storage its 8-byte alignment. The division drops a remainder, so the
    // size must be a multiple of 8; otherwise a pool laid over the full size would run past the
    // vector.
    std::vector<uint64_t> words;
    explicit Arena(uint32_t size) : words(size / 8) {}
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words.data()); }
};

// Takes the pointer that pool_alloc returned, not the header's address, and copies the 16 bytes in
// front of it. The copy stays as it was if the block is freed later.
MemoryBlock header_of(const void* pointer) {
    MemoryBlock block;
    std::memcpy(&block, static_cast<const uint8_t*>(pointer) - POOL_HEADER_SIZE, sizeof block);
    return block;
}

// Returns a snapshot in search order, with index 0 the oldest entry. Later pool calls do not
// change it, so a test can hold the state from before an operation.
std::vector<PoolFreeEntry> table_of(const MemoryPool& pool) {
    std::vector<PoolFreeEntry> entries(pool.free_count);
    for (uint32_t i = 0; i < pool.free_count; i++) {
        // The table grows downwards while each entry is stored upwards: entry 0 starts at last -
        // 15, entry 1 at last - 31.
        std::memcpy(&entries[i], pool.last - POOL_ENTRY_SIZE * (i + 1) + 1, sizeof(PoolFreeEntry));
    }
    return entries;
}

uint32_t extent(const uint8_t* first, const uint8_t* last) { return static_cast<uint32_t>(last - first + 1); }

// Recomputes free_size from the pool's other fields. Each live block and each entry accounts for
// one 16-byte slot, because a block reserves its future entry when it is allocated. The signed
// 64-bit result lets an overcommitted pool show up as a negative number, which no free_size can
// equal.
int64_t free_size_identity(const MemoryPool& pool) {
    return (pool.last + 1 - pool.top) - int64_t{16} * (pool.block_count + pool.free_count);
}

struct CallbackLog {
    int calls = 0;
    // Starts at -1 because the out-of-memory code is 0; a zero here proves that the callback
    // delivered it.
    int32_t last_error = -1;
};

void count_error(void* user_data, int32_t error) {
    CallbackLog* log = static_cast<CallbackLog*>(user_data);
    log->calls++;
    log->last_error = error;
}

// Compares field by field, since a byte comparison could also see padding. The pool's memory is
// not covered; a test that needs that must compare the bytes itself.
bool same_record(const MemoryPool& a, const MemoryPool& b) {
    return a.top == b.top && a.base == b.base && a.last == b.last && a.size == b.size && a.free_size == b.free_size &&
           a.block_count == b.block_count && a.free_count == b.free_count && a.max_free == b.max_free &&
           a.error_callback == b.error_callback && a.error_user_data == b.error_user_data;
}

TEST(PoolInit, SetsEveryFieldAndClearsTheMemory) {
    Arena arena(1000);
    // Non-zero bytes beforehand, or the clearing could not be told from the vector's own zeroes.
    std::memset(arena.bytes(), 0xAB, 1000);
    MemoryPool pool = pool_init(arena.bytes(), 1000);
    EXPECT_EQ(pool.top, arena.bytes());
    EXPECT_EQ(pool.base, arena.bytes());
    EXPECT_EQ(pool.last, arena.bytes() + 999);
    EXPECT_EQ(pool.size, 1000u);
    EXPECT_EQ(pool.free_size, 1000u);
    EXPECT_EQ(pool.block_count, 0u);
    EXPECT_EQ(pool.free_count, 0u);
    EXPECT_EQ(pool.max_free, 0u);
    EXPECT_EQ(pool.error_callback, nullptr);
    EXPECT_EQ(pool.error_user_data, nullptr);
    EXPECT_TRUE(std::all_of(arena.bytes(), arena.bytes() + 1000, [](uint8_t b) { return b == 0; }));
}

TEST(PoolAlloc, BumpsFromTheBottomWithHeaderAndReservedSlot) {
    struct Case {
        uint32_t size;
        uint32_t block;  // header included, after rounding to 8
    };
    // Size 9 rounds to 16 and gains a 16-byte header, giving 32; size 100 rounds to 104, giving
    // 120.
    const Case cases[] = {{1, 24}, {8, 24}, {9, 32}, {10, 32}, {16, 32}, {17, 40}, {100, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Arena arena(1000);
        MemoryPool pool = pool_init(arena.bytes(), 1000);
        uint8_t* p = static_cast<uint8_t*>(pool_alloc(&pool, c.size));
        ASSERT_EQ(p, pool.base + 16);
        EXPECT_EQ(header_of(p).data, p);
        EXPECT_EQ(header_of(p).last, pool.base + c.block - 1);
        EXPECT_EQ(pool.top, pool.base + c.block);
        // The further 16 bytes are the reserved table slot: for size 100, 1000 - 120 - 16 = 864.
        // They lower free_size but do not move top.
        EXPECT_EQ(pool.free_size, 1000u - c.block - 16);
        EXPECT_EQ(pool.block_count, 1u);
    }
}

TEST(PoolAlloc, ZeroSizeGivesNullWithoutCallback) {
    Arena arena(1000);
    MemoryPool pool = pool_init(arena.bytes(), 1000);
    CallbackLog log;
    pool.error_callback = count_error;
    pool.error_user_data = &log;
    // Taken after the callback is set, so that the two callback fields match in the comparison.
    MemoryPool before = pool;
    EXPECT_EQ(pool_alloc(&pool, 0), nullptr);
    EXPECT_EQ(log.calls, 0);
    EXPECT_TRUE(same_record(pool, before));
}

TEST(PoolAlloc, ExhaustionCallsTheCallbackOnceAndChangesNothing) {
    Arena arena(1000);
    MemoryPool pool = pool_init(arena.bytes(), 1000);
    CallbackLog log;
    pool.error_callback = count_error;
    pool.error_user_data = &log;
    // 1000 bytes hold exactly one 968-byte request (968 + 32).
    void* whole = pool_alloc(&pool, 968);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(pool.free_size, 0u);
    // The only block is also the highest, so freeing it restores the full 1000 bytes for the next
    // part.
    pool_free(&pool, whole);

    void* a = pool_alloc(&pool, 400);
    ASSERT_NE(a, nullptr);
    MemoryPool before = pool;
    // Kept beside the record so that a failed request is also shown to write no header and no
    // table entry.
    std::vector<uint8_t> memory(arena.bytes(), arena.bytes() + 1000);
    // The 400-byte block took 432, leaving 568. A request for 537 rounds to 544 and needs 576 with
    // header and slot, so it fails; 536 needs exactly 568.
    EXPECT_EQ(pool_alloc(&pool, 969 - 432), nullptr);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.last_error, POOL_ERROR_OUT_OF_MEMORY);
    EXPECT_TRUE(same_record(pool, before));
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), arena.bytes()));
    EXPECT_NE(pool_alloc(&pool, 968 - 432), nullptr);  // the largest that still fits
}

TEST(PoolAlloc, ExhaustedPoolWithIgnoreErrorJustYieldsNull) {
    Arena arena(256);
    MemoryPool pool = pool_init(arena.bytes(), 256);
    pool.error_callback = pool_ignore_error;
    pool.error_user_data = &pool;
    std::vector<void*> blocks;
    while (void* p = pool_alloc(&pool, 8)) {
        blocks.push_back(p);
    }
    // Each 8-byte request uses 24 bytes of block and 16 of slot. Six of them take 240 of the 256
    // bytes, and the 16 left cannot hold a seventh.
    EXPECT_EQ(blocks.size(), 256u / 40);
    MemoryPool before = pool;
    EXPECT_EQ(pool_alloc(&pool, 8), nullptr);
    EXPECT_TRUE(same_record(pool, before));
}

// Sizes whose rounding plus header and slot pass 32 bits must fail like an
// exhausted pool, even with a small free block in the table that a wrapped
// size would fit.
TEST(PoolAlloc, SizesOverflowingThirtyTwoBitsFail) {
    // In 32 bits, 0xFFFFFFF8 plus the header would wrap to 8 and match the 24-byte free block. The
    // last size, 0xFFFFFFD8, sits just inside the limit: with 32 added it is 0xFFFFFFF8, so it
    // gets past the overflow check and must fail on the table and the bump region instead.
    const uint32_t sizes[] = {0xFFFFFFFFu, 0xFFFFFFF9u, 0xFFFFFFF8u, 0xFFFFFFF0u,
                              0xFFFFFFE1u, 0xFFFFFFE0u, 0xFFFFFFD8u};
    for (uint32_t size : sizes) {
        SCOPED_TRACE(size);
        Arena arena(1000);
        MemoryPool pool = pool_init(arena.bytes(), 1000);
        CallbackLog log;
        pool.error_callback = count_error;
        pool.error_user_data = &log;
        void* small = pool_alloc(&pool, 8);
        // Keeps the first block away from top. Without a live block above it, freeing it would
        // move the bump pointer and leave the table empty.
        ASSERT_NE(pool_alloc(&pool, 8), nullptr);
        pool_free(&pool, small);  // a 24-byte block in the table
        ASSERT_EQ(pool.free_count, 1u);
        MemoryPool before = pool;
        EXPECT_EQ(pool_alloc(&pool, size), nullptr);
        EXPECT_EQ(log.calls, 1);
        EXPECT_TRUE(same_record(pool, before));
    }
}

TEST(PoolFree, OnlyBlockGivesThePoolBackWhole) {
    Arena arena(1000);
    MemoryPool pool = pool_init(arena.bytes(), 1000);
    // The request makes a 32-byte block with a 16-byte slot, and the free must return all 48.
    pool_free(&pool, pool_alloc(&pool, 10));
    EXPECT_EQ(pool.top, pool.base);
    EXPECT_EQ(pool.free_size, 1000u);
    EXPECT_EQ(pool.block_count, 0u);
    EXPECT_EQ(pool.free_count, 0u);
    EXPECT_EQ(pool.max_free, 0u);
}

TEST(PoolFree, LowerBlockGoesToTheTableAndIsReusedExactly) {
    Arena arena(1000);
    MemoryPool pool = pool_init(arena.bytes(), 1000);
    void* a = pool_alloc(&pool, 50);
    void* b = pool_alloc(&pool, 20);
    ASSERT_NE(b, nullptr);
    uint32_t free_size = pool.free_size;
    pool_free(&pool, a);
    ASSERT_EQ(pool.free_count, 1u);
    EXPECT_EQ(table_of(pool)[0].first, pool.base);
    EXPECT_EQ(table_of(pool)[0].last, pool.base + 16 + 56 - 1);
    EXPECT_EQ(pool.max_free, 72u);
    EXPECT_EQ(pool.free_size, free_size);  // the slot was reserved already
    // The request needs 72 bytes, the entry's exact size. The slot passes from the entry to the
    // live block, which is why free_size does not move.
    EXPECT_EQ(pool_alloc(&pool, 50), a);
    EXPECT_EQ(pool.free_count, 0u);
    EXPECT_EQ(pool.max_free, 0u);
    EXPECT_EQ(pool.free_size, free_size);
}

// A free block no more than 16 bytes larger than needed is handed out
// whole; a larger one is split and its remainder stays in the table.
TEST(PoolAlloc, FreeBlockIsTakenWholeOrSplit) {
    struct Case {
        uint32_t freed_size;  // data bytes of the block put in the table
        uint32_t request;
        bool whole;
        uint32_t remainder;  // table entry left after a split
    };
    // The slack limit is inclusive: the first and fourth rows have exactly 16 bytes to spare and
    // are still taken whole. In the last row the block is 120 bytes and the request needs 40, so
    // 80 remain.
    const Case cases[] = {
        {24, 8, true, 0},    // 40-byte block, needed 24: 24 + 16 >= 40
        {8, 8, true, 0},     // 24-byte block, exact
        {32, 8, false, 24},  // 48-byte block: 24 taken, 24 left
        {32, 16, true, 0},   // 48-byte block, needed 32
        {100, 20, false, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freed_size * 1000 + c.request);
        Arena arena(1000);
        MemoryPool pool = pool_init(arena.bytes(), 1000);
        uint8_t* freed = static_cast<uint8_t*>(pool_alloc(&pool, c.freed_size));
        ASSERT_NE(pool_alloc(&pool, 8), nullptr);
        pool_free(&pool, freed);
        PoolFreeEntry entry = table_of(pool)[0];
        uint32_t free_size = pool.free_size;
        // An unchanged top afterwards shows that the table served the request and not the bump
        // region.
        uint8_t* top = pool.top;

        uint8_t* p = static_cast<uint8_t*>(pool_alloc(&pool, c.request));
        ASSERT_EQ(p, freed);
        EXPECT_EQ(pool.top, top);
        if (c.whole) {
            EXPECT_EQ(header_of(p).last, entry.last);
            EXPECT_EQ(pool.free_count, 0u);
            EXPECT_EQ(pool.free_size, free_size);
        } else {
            ASSERT_EQ(pool.free_count, 1u);
            PoolFreeEntry left = table_of(pool)[0];
            EXPECT_EQ(left.first, header_of(p).last + 1);
            EXPECT_EQ(left.last, entry.last);
            EXPECT_EQ(extent(left.first, left.last), c.remainder);
            EXPECT_EQ(pool.max_free, c.remainder);
            // The remainder keeps the old entry's slot, so the new live block has to reserve one
            // of its own.
            EXPECT_EQ(pool.free_size, free_size - 16);
        }
    }
}

TEST(PoolAlloc, SplitWithoutRoomForASlotFallsToTheBumpAndFails) {
    Arena arena(1000);
    MemoryPool pool = pool_init(arena.bytes(), 1000);
    CallbackLog log;
    pool.error_callback = count_error;
    pool.error_user_data = &log;
    void* a = pool_alloc(&pool, 400);
    // The blocks take 432 and 560 bytes with their slots, which leaves 8: less than one table
    // entry.
    ASSERT_NE(pool_alloc(&pool, 528), nullptr);
    ASSERT_EQ(pool.free_size, 8u);
    pool_free(&pool, a);  // a 416-byte free block, 8 bytes left for slots

    MemoryPool before = pool;
    // The request needs 24 of the 416 bytes, too few to take the block whole, and a split needs a
    // 16-byte slot. The search gives up, and the bump region, which needs 40, fails in turn with a
    // single callback.
    EXPECT_EQ(pool_alloc(&pool, 8), nullptr);  // would need a split
    EXPECT_EQ(log.calls, 1);
    EXPECT_TRUE(same_record(pool, before));
    // Needs 408 of the 416 bytes, which is within the slack, so the whole block is handed out and
    // its entry's slot is reused.
    EXPECT_EQ(pool_alloc(&pool, 392), a);  // an exact fit needs no new slot
    EXPECT_EQ(pool.free_size, 8u);
}

TEST(PoolTakeFreeBlock, SearchesOldestEntryFirstAndSkipsSmallOnes) {
    Arena arena(2000);
    MemoryPool pool = pool_init(arena.bytes(), 2000);
    void* small = pool_alloc(&pool, 8);
    // The unnamed 8-byte blocks stay live between and above the others, so the three freed blocks
    // neither merge nor return to the bump region.
    pool_alloc(&pool, 8);
    void* big_old = pool_alloc(&pool, 200);
    pool_alloc(&pool, 8);
    void* big_new = pool_alloc(&pool, 200);
    pool_alloc(&pool, 8);
    pool_free(&pool, small);
    pool_free(&pool, big_old);
    pool_free(&pool, big_new);
    ASSERT_EQ(pool.free_count, 3u);
    EXPECT_EQ(pool_take_free_block(&pool, 217), nullptr);  // above max_free
    EXPECT_EQ(pool.free_count, 3u);

    // Entry 0 has only 24 bytes and is passed over; entries 1 and 2 both have 216, and the older
    // one wins. The direct call leaves block_count alone, since pool_alloc is what raises it.
    MemoryBlock* block = pool_take_free_block(&pool, 216);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->data, big_old);
    std::vector<PoolFreeEntry> table = table_of(pool);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].first, static_cast<uint8_t*>(small) - 16);  // order kept
    EXPECT_EQ(table[1].first, static_cast<uint8_t*>(big_new) - 16);
}

// Three adjacent blocks below a live fourth: every order of freeing ends
// with one entry spanning all three, and the slots come back.
TEST(PoolFree, NeighboursMergeInEveryOrder) {
    // Must start sorted: next_permutation returns false after the last ordering, so an unsorted
    // start would skip some of the six.
    int order[3] = {0, 1, 2};
    do {
        SCOPED_TRACE(order[0] * 100 + order[1] * 10 + order[2]);
        Arena arena(1000);
        MemoryPool pool = pool_init(arena.bytes(), 1000);
        // A braced list is evaluated left to right, so the blocks lie in index order with extents
        // of 24, 56 and 32 bytes.
        void* blocks[3] = {pool_alloc(&pool, 8), pool_alloc(&pool, 40), pool_alloc(&pool, 16)};
        void* guard = pool_alloc(&pool, 8);
        for (int i : order) {
            pool_free(&pool, blocks[i]);
            EXPECT_EQ(free_size_identity(pool), pool.free_size);
        }
        std::vector<PoolFreeEntry> table = table_of(pool);
        ASSERT_EQ(table.size(), 1u);
        EXPECT_EQ(table[0].first, pool.base);
        // The guard's header starts 16 bytes before its data, so the merged block ends 17 before
        // it.
        EXPECT_EQ(table[0].last, static_cast<uint8_t*>(guard) - 17);
        EXPECT_EQ(pool.max_free, 24u + 56u + 32u);
        EXPECT_EQ(pool.block_count, 1u);
    } while (std::next_permutation(order, order + 3));
}

// Three adjacent blocks at the top: every order ends with the table empty
// and the bump pointer back at the lowest header.
TEST(PoolFree, TopBlocksReturnToTheBumpRegionInEveryOrder) {
    int order[3] = {0, 1, 2};
    do {
        SCOPED_TRACE(order[0] * 100 + order[1] * 10 + order[2]);
        Arena arena(1000);
        MemoryPool pool = pool_init(arena.bytes(), 1000);
        // Stays live so that the bump pointer has to stop above the pool's base, which tells a
        // correct return from a plain reset.
        void* below = pool_alloc(&pool, 8);
        void* blocks[3] = {pool_alloc(&pool, 8), pool_alloc(&pool, 40), pool_alloc(&pool, 16)};
        for (int i : order) {
            // In the order 0, 2, 1 the first block enters the table, the third lowers top, and the
            // second then lies at the top and takes the first one's entry with it. One such entry
            // is enough, because free neighbours have already been merged.
            pool_free(&pool, blocks[i]);
        }
        EXPECT_EQ(pool.free_count, 0u);
        EXPECT_EQ(pool.top, static_cast<uint8_t*>(blocks[0]) - 16);
        EXPECT_EQ(pool.free_size, 1000u - 40u);
        pool_free(&pool, below);
        EXPECT_EQ(pool.top, pool.base);
        EXPECT_EQ(pool.free_size, 1000u);
    } while (std::next_permutation(order, order + 3));
}

TEST(PoolFree, BlockBetweenTwoEntriesLeavesTheLaterOneSpanningAll) {
    Arena arena(2000);
    MemoryPool pool = pool_init(arena.bytes(), 2000);
    void* a = pool_alloc(&pool, 8);
    void* b = pool_alloc(&pool, 8);
    void* c = pool_alloc(&pool, 8);
    pool_alloc(&pool, 8);
    void* u = pool_alloc(&pool, 8);
    pool_alloc(&pool, 8);
    pool_free(&pool, c);
    pool_free(&pool, u);
    pool_free(&pool, a);  // table: C, U, A
    // C is met first and grows down over B; A then grows up over both, and C's old entry is
    // removed. That shifts U to index 0 and A to index 1.
    pool_free(&pool, b);
    std::vector<PoolFreeEntry> table = table_of(pool);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].first, static_cast<uint8_t*>(u) - 16);
    EXPECT_EQ(table[1].first, static_cast<uint8_t*>(a) - 16);
    EXPECT_EQ(table[1].last, header_of(c).last);
}

// Long random alloc/free runs checked against a model of the live blocks.
TEST(PoolRandom, InvariantsHoldAfterEveryStep) {
    constexpr uint32_t POOL_SIZE = 1 << 16;
    // The seeds are fixed and mt19937's sequence is set by the standard, so a failing seed and
    // step can be repeated.
    for (uint32_t seed = 1; seed <= 12; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Arena arena(POOL_SIZE);
        MemoryPool pool = pool_init(arena.bytes(), POOL_SIZE);
        CallbackLog log;
        pool.error_callback = count_error;
        pool.error_user_data = &log;

        struct Live {
            // Holds the size as requested, not as rounded; the block's real end has to come from
            // its header.
            uint8_t* data;
            uint32_t size;
            uint8_t fill;
        };
        std::vector<Live> live;
        int failures = 0;
        for (int step = 0; step < 6000; step++) {
            // Phases that mostly allocate and mostly free, to fill and drain.
            bool filling = (step / 500) % 2 == 0;
            bool do_alloc = live.empty() || rng() % 100 < (filling ? 70u : 30u);
            if (do_alloc) {
                uint32_t size = rng() % 4 == 0 ? rng() % 16 + 1 : rng() % 3000 + 1;
                // Repeats pool_alloc's rounding and header: a size of 9 gives 32.
                uint32_t needed = ((size + 7) & ~7u) + 16;
                // Whether the table or the bump region ought to serve it.
                bool table_serves = false;
                if (pool.max_free >= needed) {
                    for (const PoolFreeEntry& e : table_of(pool)) {
                        uint32_t s = extent(e.first, e.last);
                        // The first entry large enough decides alone, as in pool_take_free_block.
                        // If it needs a split and there is no slot for it, a later entry that
                        // would fit whole is not tried.
                        if (s >= needed) {
                            table_serves = s <= needed + 16 || pool.free_size >= 16;
                            break;
                        }
                    }
                }
                bool bump_serves = uint64_t{needed} + 16 <= pool.free_size;
                MemoryPool before = pool;
                int calls = log.calls;
                uint8_t* p = static_cast<uint8_t*>(pool_alloc(&pool, size));
                if (!p) {
                    failures++;
                    ASSERT_FALSE(table_serves || bump_serves);
                    ASSERT_EQ(log.calls, calls + 1);
                    ASSERT_TRUE(same_record(pool, before));
                } else {
                    ASSERT_TRUE(table_serves || bump_serves);
                    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
                    ASSERT_EQ(header_of(p).data, p);
                    ASSERT_GE(header_of(p).last - p + 1, static_cast<intptr_t>(size));
                    // A random byte marks the block's contents; checking it at the free shows
                    // whether headers, table entries or other blocks have overwritten them.
                    uint8_t fill = static_cast<uint8_t>(rng());
                    std::memset(p, fill, size);
                    live.push_back({p, size, fill});
                }
            } else {
                size_t pick = rng() % live.size();
                Live block = live[pick];
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(pick));
                // Nothing else wrote into the block while it was live.
                ASSERT_TRUE(
                    std::all_of(block.data, block.data + block.size, [&](uint8_t b) { return b == block.fill; }));
                pool_free(&pool, block.data);
            }

            // The ASSERT forms leave the test at the first broken invariant, so later steps do not
            // run on a damaged pool.
            ASSERT_EQ(free_size_identity(pool), pool.free_size);
            ASSERT_EQ(pool.block_count, live.size());

            // [base, top) is tiled by live blocks and table entries, with no
            // two entries touching and none ending right below top.
            struct Extent {
                uint8_t* first;
                uint8_t* last;
                bool free;
            };
            std::vector<Extent> extents;
            uint32_t max_free = 0;
            for (const PoolFreeEntry& e : table_of(pool)) {
                extents.push_back({e.first, e.last, true});
                max_free = std::max(max_free, extent(e.first, e.last));
                // A free block ending at top belongs in the bump region, so finding one means that
                // a free or a split left it behind.
                ASSERT_NE(e.last + 1, pool.top);
            }
            ASSERT_EQ(pool.max_free, max_free);
            for (const Live& b : live) {
                // The end comes from the header because rounding and a block handed out whole can
                // make it longer than the request.
                extents.push_back({b.data - 16, header_of(b.data).last, false});
            }
            std::sort(extents.begin(), extents.end(),
                      [](const Extent& a, const Extent& b) { return a.first < b.first; });
            // Walks the sorted extents from base: each must begin where the previous one ended,
            // which rules out gaps and overlaps together. With no extents, top must equal base.
            uint8_t* expect_first = pool.base;
            for (size_t i = 0; i < extents.size(); i++) {
                ASSERT_EQ(extents[i].first, expect_first);
                ASSERT_LT(extents[i].first, extents[i].last);
                if (i > 0) {
                    ASSERT_FALSE(extents[i].free && extents[i - 1].free);
                }
                expect_first = extents[i].last + 1;
            }
            ASSERT_EQ(expect_first, pool.top);
            // The table grows down towards top; its lowest entry may touch the bump pointer but
            // never pass it.
            ASSERT_LE(pool.top + POOL_ENTRY_SIZE * pool.free_count, pool.last + 1);
        }
        EXPECT_GT(failures, 0);  // the runs reach exhaustion too

        // Frees what is left in the model's order, not by address, so both merging and returning
        // to the bump region are needed to get the pool back whole.
        for (const Live& b : live) {
            pool_free(&pool, b.data);
        }
        EXPECT_EQ(pool.top, pool.base);
        EXPECT_EQ(pool.free_size, POOL_SIZE);
        EXPECT_EQ(pool.free_count, 0u);
        EXPECT_EQ(pool.block_count, 0u);
    }
}

// mem_copy against memmove for overlaps in both directions, disjoint
// ranges, and sizes around the word and block steps.
TEST(MemCopy, MatchesACopyThroughATemporary) {
    // Sizes up to zero must copy nothing. The others fall on either side of the 4-, 16- and
    // 4096-byte steps; 4097 at a shift of 4100 is disjoint and uses one full block and one single
    // byte.
    const int32_t sizes[] = {-5, 0, 1, 2, 3, 4, 5, 7, 10, 15, 16, 17, 31, 100, 2047, 4095, 4096, 4097, 8195, 12345};
    // Shifts of 1 to 3 either way overlap by less than a word, where a word has to be read whole
    // before it is written. Zero takes the early return for equal pointers.
    const int32_t shifts[] = {-4100, -9, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 9, 4100};
    // The copies stay between offsets 10901 and 31446, which leaves untouched bytes on both sides
    // to expose stray writes.
    std::vector<uint8_t> buffer(40000);
    std::vector<uint8_t> expected(buffer.size());
    for (int32_t size : sizes) {
        for (int32_t shift : shifts) {
            SCOPED_TRACE(size * 100000 + shift);
            for (size_t i = 0; i < buffer.size(); i++) {
                buffer[i] = static_cast<uint8_t>(i * 131 + 7);
            }
            expected = buffer;
            size_t src = 15000 + 1;  // odd start: words are not aligned
            // A negative shift becomes a huge unsigned value and the addition wraps to the right
            // offset: -9 gives 14992.
            size_t dst = src + static_cast<size_t>(static_cast<ptrdiff_t>(shift));
            // A negative size would turn into an enormous count for memmove, so the expected
            // buffer is left as it is.
            if (size > 0) {
                std::memmove(&expected[dst], &expected[src], static_cast<size_t>(size));
            }
            mem_copy(&buffer[dst], &buffer[src], size);
            ASSERT_EQ(buffer, expected);
        }
    }
}

TEST(MemCopy, DisjointBuffers) {
    std::vector<uint8_t> src(5000);
    for (size_t i = 0; i < src.size(); i++) {
        // Mixing in the higher bits keeps the pattern from repeating every 256 bytes: index 1
        // gives 1, while index 257 gives 0. A block copied from the wrong offset would therefore
        // show.
        src[i] = static_cast<uint8_t>(i ^ (i >> 8));
    }
    // 4111 is one 4096-byte block and 15 single bytes, with no halved block between; 5000 goes
    // through 4096, 512, 256 and 128 and ends with 8 single bytes.
    for (int32_t size : {1, 15, 16, 4111, 5000}) {
        // One guard byte in front and at least one behind: at size 5000 the rear guard is the last
        // element, index 5001.
        std::vector<uint8_t> dst(5002, 0xEE);
        mem_copy(dst.data() + 1, src.data(), size);
        EXPECT_EQ(dst[0], 0xEE);
        EXPECT_TRUE(std::equal(src.begin(), src.begin() + size, dst.begin() + 1));
        EXPECT_EQ(dst[static_cast<size_t>(size) + 1], 0xEE);
    }
}

}  // namespace
