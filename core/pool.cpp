#include "core/pool.h"

#include <cstring>

// Headers and table entries sit inside the pool's bytes. They are read and
// written through memcpy, so a pool over memory of any alignment or size is
// still well-defined C++.

static MemoryBlock block_load(const uint8_t* header) {
    MemoryBlock block;
    std::memcpy(&block, header, sizeof block);
    return block;
}

static void block_store(uint8_t* header, MemoryBlock block) { std::memcpy(header, &block, sizeof block); }

static uint8_t* entry_address(const MemoryPool* pool, uint32_t index) {
    return pool->last + 1 - static_cast<uintptr_t>(POOL_ENTRY_SIZE) * (index + 1u);
}

static PoolFreeEntry entry_load(const MemoryPool* pool, uint32_t index) {
    PoolFreeEntry entry;
    std::memcpy(&entry, entry_address(pool, index), sizeof entry);
    return entry;
}

static void entry_store(MemoryPool* pool, uint32_t index, PoolFreeEntry entry) {
    std::memcpy(entry_address(pool, index), &entry, sizeof entry);
}

// Moves every later entry one index down (towards `last`), keeping the
// search order, so the oldest entries stay first.
static void entry_remove(MemoryPool* pool, uint32_t index) {
    for (uint32_t i = index; i + 1 < pool->free_count; i++) {
        entry_store(pool, i, entry_load(pool, i + 1));
    }
    pool->free_count--;
}

static void entry_append(MemoryPool* pool, uint8_t* first, uint8_t* last) {
    entry_store(pool, pool->free_count, PoolFreeEntry{first, last});
    pool->free_count++;
}

// Sizes of blocks and entries, header included, in 32 bits.
static uint32_t extent_size(const uint8_t* first, const uint8_t* last) {
    return static_cast<uint32_t>(last - first + 1);
}

static void update_max_free(MemoryPool* pool) {
    pool->max_free = 0;
    for (uint32_t i = 0; i < pool->free_count; i++) {
        PoolFreeEntry entry = entry_load(pool, i);
        uint32_t size = extent_size(entry.first, entry.last);
        if (size > pool->max_free) {
            pool->max_free = size;
        }
    }
}

MemoryPool pool_init(void* memory, uint32_t size) {
    MemoryPool pool = {};
    uint8_t* bytes = static_cast<uint8_t*>(memory);
    std::memset(bytes, 0, size);
    pool.top = bytes;
    pool.base = bytes;
    pool.last = bytes + size - 1;
    pool.size = size;
    pool.free_size = size;
    return pool;
}

MemoryBlock* pool_take_free_block(MemoryPool* pool, uint32_t needed) {
    if (pool->free_count == 0 || pool->max_free < needed) {
        return nullptr;
    }
    for (uint32_t i = 0; i < pool->free_count; i++) {
        PoolFreeEntry entry = entry_load(pool, i);
        uint32_t size = extent_size(entry.first, entry.last);
        if (size < needed) {
            continue;
        }
        uint8_t* header = entry.first;
        if (size <= static_cast<uint64_t>(needed) + POOL_EXACT_FIT_SLACK) {
            // The slot this entry held now serves the live block: free_size
            // stays as it is.
            block_store(header, MemoryBlock{header + POOL_HEADER_SIZE, entry.last});
            entry_remove(pool, i);
        } else {
            // Splitting adds a live block whose slot must be reserved; without
            // room for it the bump path decides (and fails as well).
            if (pool->free_size < POOL_ENTRY_SIZE) {
                return nullptr;
            }
            block_store(header, MemoryBlock{header + POOL_HEADER_SIZE, header + needed - 1});
            entry.first += needed;
            entry_store(pool, i, entry);
            pool->free_size -= POOL_ENTRY_SIZE;
        }
        update_max_free(pool);
        return reinterpret_cast<MemoryBlock*>(header);
    }
    return nullptr;
}

static void report_out_of_memory(MemoryPool* pool) {
    if (pool->error_callback) {
        pool->error_callback(pool->error_user_data, POOL_ERROR_OUT_OF_MEMORY);
    }
}

void* pool_alloc(MemoryPool* pool, uint32_t size) {
    if (size == 0) {
        return nullptr;
    }
    // Rounding, header and reserved slot must all fit in 32 bits, or the
    // wrapped size would hand out a block smaller than asked.
    uint64_t rounded = (static_cast<uint64_t>(size) + POOL_ALIGN - 1) & ~static_cast<uint64_t>(POOL_ALIGN - 1);
    if (rounded + POOL_HEADER_SIZE + POOL_ENTRY_SIZE > UINT32_MAX) {
        report_out_of_memory(pool);
        return nullptr;
    }
    size = static_cast<uint32_t>(rounded);

    uint8_t* header = reinterpret_cast<uint8_t*>(pool_take_free_block(pool, size + POOL_HEADER_SIZE));
    if (!header) {
        if (static_cast<uint64_t>(size) + POOL_HEADER_SIZE + POOL_ENTRY_SIZE > pool->free_size) {
            report_out_of_memory(pool);
            return nullptr;
        }
        header = pool->top;
        block_store(header, MemoryBlock{header + POOL_HEADER_SIZE, header + POOL_HEADER_SIZE + size - 1});
        pool->free_size -= size + POOL_HEADER_SIZE + POOL_ENTRY_SIZE;
        pool->top += size + POOL_HEADER_SIZE;
    }
    pool->block_count++;
    return header + POOL_HEADER_SIZE;
}

void pool_free(MemoryPool* pool, void* pointer) {
    pool->block_count--;
    MemoryBlock block = block_load(static_cast<uint8_t*>(pointer) - POOL_HEADER_SIZE);
    uint8_t* first = block.data - POOL_HEADER_SIZE;
    uint8_t* last = block.last;

    if (last + 1 == pool->top) {
        // The highest block goes back to the bump region, together with a
        // free block directly below it.
        uint32_t released = extent_size(first, last) + POOL_ENTRY_SIZE;
        pool->top = first;
        for (uint32_t i = 0; i < pool->free_count; i++) {
            PoolFreeEntry entry = entry_load(pool, i);
            if (entry.last + 1 == first) {
                pool->top = entry.first;
                released += extent_size(entry.first, entry.last) + POOL_ENTRY_SIZE;
                entry_remove(pool, i);
                break;
            }
        }
        pool->free_size += released;
        update_max_free(pool);
        return;
    }

    // Merge with the free neighbours. With one on each side, the later entry
    // absorbs all three blocks and the earlier one leaves the table. Each
    // merge gives back a slot: the freed block's, then the earlier entry's.
    bool remembered = false;  // an entry has taken the freed block in
    uint32_t remembered_index = 0;
    for (uint32_t i = 0; i < pool->free_count; i++) {
        PoolFreeEntry entry = entry_load(pool, i);
        bool above = entry.first == last + 1;  // free block directly above
        bool below = entry.last + 1 == first;  // free block directly below
        if (!above && !below) {
            continue;
        }
        if (above) {
            entry.first = first;
        } else {
            entry.last = last;
        }
        entry_store(pool, i, entry);
        pool->free_size += POOL_ENTRY_SIZE;
        if (remembered) {
            entry_remove(pool, remembered_index);
        } else {
            // The merged extent, which the neighbour on the other side meets.
            first = entry.first;
            last = entry.last;
            remembered = true;
            remembered_index = i;
        }
    }
    if (!remembered) {
        entry_append(pool, first, last);  // its slot was reserved at allocation
    }
    update_max_free(pool);
}

void pool_ignore_error(void* user_data, int32_t error) {
    (void)user_data;
    (void)error;
}

// --- mem_copy ---------------------------------------------------------------

constexpr int32_t MEM_COPY_WORD = 4;
constexpr int32_t MEM_COPY_LARGEST_BLOCK = 4096;
constexpr int32_t MEM_COPY_SMALLEST_BLOCK = 16;

// One word, read whole before it is written, so that an overlap of less
// than a word cannot change what is copied.
static void copy_word(uint8_t* dst, const uint8_t* src) {
    uint32_t word;
    std::memcpy(&word, src, sizeof word);
    std::memcpy(dst, &word, sizeof word);
}

void mem_copy(void* dst, const void* src, int32_t size) {
    if (size <= 0 || dst == src) {
        return;
    }
    uint8_t* to = static_cast<uint8_t*>(dst);
    const uint8_t* from = static_cast<const uint8_t*>(src);
    uintptr_t d = reinterpret_cast<uintptr_t>(to);
    uintptr_t s = reinterpret_cast<uintptr_t>(from);
    uintptr_t n = static_cast<uintptr_t>(size);

    if (s < d && d < s + n) {
        // The destination starts inside the source: copy from the end down,
        // so no source byte is overwritten before it is read.
        int32_t i = size;
        for (int32_t tail = size % MEM_COPY_WORD; tail > 0; tail--) {
            i--;
            to[i] = from[i];
        }
        while (i > 0) {
            i -= MEM_COPY_WORD;
            copy_word(to + i, from + i);
        }
        return;
    }
    if (d < s && s < d + n) {
        // The source starts inside the destination: forwards is safe.
        int32_t i = 0;
        for (; i + MEM_COPY_WORD <= size; i += MEM_COPY_WORD) {
            copy_word(to + i, from + i);
        }
        for (; i < size; i++) {
            to[i] = from[i];
        }
        return;
    }

    int32_t i = 0;
    for (; size - i >= MEM_COPY_LARGEST_BLOCK; i += MEM_COPY_LARGEST_BLOCK) {
        std::memcpy(to + i, from + i, MEM_COPY_LARGEST_BLOCK);
    }
    for (int32_t block = MEM_COPY_LARGEST_BLOCK / 2; block >= MEM_COPY_SMALLEST_BLOCK; block /= 2) {
        if (size - i >= block) {
            std::memcpy(to + i, from + i, static_cast<size_t>(block));
            i += block;
        }
    }
    for (; i < size; i++) {
        to[i] = from[i];
    }
}
