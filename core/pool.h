// Memory pools: the viewer's allocator. Everything the viewer keeps lives
// in the runtime's pools (runtime/runtime.h): widgets, surfaces, images,
// samples, the mixer's sounds and the analysis run's per-frame records.
// Outside them, and only for a while: a file read whole (file_load, in
// analysis/wav.cpp) is held on the C heap until it is decoded, and the
// settings file's text at start (app/settings.cpp); and the hosts'
// platform libraries allocate as they do. The programs beside the viewer
// (velmora-pitch, velmora-headless's image files, the export's run) use
// the standard containers.
//
// A pool is a fixed range of memory handed over once. Blocks are bumped up
// from the bottom; freed blocks are recorded in a table that grows down from
// the top of the same range, merged with free neighbours, and given back to
// the bump region when they lie directly under it. Nothing is allocated
// outside the pool's own memory. A pool has no lock: one thread at a time.
#pragma once

#include <cstdint>

constexpr uint32_t POOL_HEADER_SIZE = 16;        // MemoryBlock before every block's data
constexpr uint32_t POOL_ENTRY_SIZE = 16;         // one PoolFreeEntry of the free-block table
constexpr uint32_t POOL_ALIGN = 8;               // sizes are rounded up to a multiple of this
constexpr uint32_t POOL_EXACT_FIT_SLACK = 16;    // a free block this much larger is handed out whole
constexpr int32_t POOL_ERROR_OUT_OF_MEMORY = 0;  // the only error passed to the callback

using PoolErrorCallback = void (*)(void* user_data, int32_t error);

struct MemoryPool {
    uint8_t* top;                      // bump pointer: first byte never handed out (or given back)
    uint8_t* base;                     // first byte of the pool's memory
    uint8_t* last;                     // last byte of the pool's memory (inclusive); the table ends here
    uint32_t size;                     // bytes of memory
    uint32_t free_size;                // (last + 1 - top) - 16 * (block_count + free_count)
    uint32_t block_count;              // live blocks
    uint32_t free_count;               // entries in the free-block table
    uint32_t max_free;                 // largest block in the table, header included; 0 when empty
    PoolErrorCallback error_callback;  // called when an allocation cannot be met; may be null
    void* error_user_data;             // first argument of error_callback
};

// The header in the 16 bytes before every allocated block's data.
struct MemoryBlock {
    uint8_t* data;  // the header's own address + 16
    uint8_t* last;  // the block's last byte (inclusive); extent [header, last]
};

// One entry of the free-block table; entry i begins at last - 16 * (i + 1) + 1.
struct PoolFreeEntry {
    uint8_t* first;  // first byte of the free block
    uint8_t* last;   // last byte of the free block (inclusive)
};

// Lays a pool over `size` bytes at `memory` and clears them.
MemoryPool pool_init(void* memory, uint32_t size);

// At least `size` bytes, 8-byte aligned when the memory is, not cleared.
// Fails with null for size 0 (no callback), or when neither the table nor
// the bump region can serve it, or when the rounded size would not fit in
// 32 bits (callback called once, pool unchanged).
void* pool_alloc(MemoryPool* pool, uint32_t size);

// Gives back a block from pool_alloc on this same pool. Null is not checked.
void pool_free(MemoryPool* pool, void* pointer);

// The table search of pool_alloc: a header for a block of `needed` bytes
// (header included) taken from the table, or null when the table has none.
MemoryBlock* pool_take_free_block(MemoryPool* pool, uint32_t needed);

// The standard error callback: does nothing, so an exhausted pool just
// yields null.
void pool_ignore_error(void* user_data, int32_t error);

// Copies `size` bytes (nothing when size <= 0); the ranges may overlap in
// either direction and the result is that of copying the source as it was.
void mem_copy(void* dst, const void* src, int32_t size);
