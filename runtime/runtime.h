// The runtime record: one static arena, the pool laid over it, the three
// pools carved from it for long-lived data, and the screen surface that
// everything is finally drawn into; beside them the analysis pool, over a
// static block of its own so that the screen's room in the arena stays what
// it was. Built once at start by runtime_init.
#pragma once

#include <cstdint>

#include "core/pool.h"
#include "render/surface.h"

constexpr uint32_t RUNTIME_ARENA_SIZE = 0x8800000;          // 136 MiB static arena
constexpr uint32_t RUNTIME_UI_POOL_SIZE = 0x1000000;        // UI objects and the plot surface
constexpr uint32_t RUNTIME_RESOURCE_POOL_SIZE = 0x6000000;  // decoded images and WAV samples
constexpr uint32_t RUNTIME_SOUND_POOL_SIZE = 0x1000000;     // handed to the mixer
constexpr uint32_t RUNTIME_ANALYSIS_POOL_SIZE = 0x100000;   // the analysis run's per-frame records and state
constexpr Color SCREEN_CLEAR_COLOR = 0xFFFFFFFF;            // opaque white

struct Runtime {
    int32_t window_width;  // client area, from the caller; rewritten on resize
    int32_t window_height;
    int32_t surface_width;  // size of `screen`
    int32_t surface_height;
    MemoryPool arena_pool;     // the whole arena; holds the three pools and the screen; no error callback
    MemoryPool ui_pool;        // RUNTIME_UI_POOL_SIZE
    MemoryPool resource_pool;  // RUNTIME_RESOURCE_POOL_SIZE
    MemoryPool sound_pool;     // RUNTIME_SOUND_POOL_SIZE
    Surface screen;            // from arena_pool; all zero when either size is 0
    MemoryPool analysis_pool;  // RUNTIME_ANALYSIS_POOL_SIZE, not from the arena
};

// Clears *runtime, lays arena_pool over the static arena (clearing it),
// carves ui_pool, resource_pool and sound_pool (each with pool_ignore_error
// and the runtime as user data), lays analysis_pool likewise over its own
// block, then creates the screen from arena_pool and
// fills it with SCREEN_CLEAR_COLOR when both surface sizes are non-zero.
// Returns 1, or 0 when the screen cannot be allocated (the pools stay set
// up): more than 2,097,120 pixels do not fit beside the pools.
int32_t runtime_init(Runtime* runtime, int32_t surface_width, int32_t surface_height, int32_t window_width,
                     int32_t window_height);
