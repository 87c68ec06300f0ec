#include "runtime/runtime.h"

#include <cstring>

// The only memory the runtime ever has; zero-initialised, so it costs
// nothing in the executable and is touched page by page as pools use it.
alignas(16) static uint8_t runtime_arena[RUNTIME_ARENA_SIZE];
alignas(16) static uint8_t runtime_analysis_block[RUNTIME_ANALYSIS_POOL_SIZE];

// Carves one sub-pool from the arena. It cannot fail: the arena is larger
// than the three sub-pools together.
static MemoryPool carve_pool(Runtime* runtime, uint32_t size) {
    void* block = pool_alloc(&runtime->arena_pool, size);
    MemoryPool pool = pool_init(block, size);
    pool.error_callback = pool_ignore_error;
    pool.error_user_data = runtime;
    return pool;
}

int32_t runtime_init(Runtime* runtime, int32_t surface_width, int32_t surface_height, int32_t window_width,
                     int32_t window_height) {
    std::memset(static_cast<void*>(runtime), 0, sizeof(*runtime));
    runtime->window_width = window_width;
    runtime->window_height = window_height;
    runtime->surface_width = surface_width;
    runtime->surface_height = surface_height;
    runtime->arena_pool = pool_init(runtime_arena, RUNTIME_ARENA_SIZE);
    runtime->ui_pool = carve_pool(runtime, RUNTIME_UI_POOL_SIZE);
    runtime->resource_pool = carve_pool(runtime, RUNTIME_RESOURCE_POOL_SIZE);
    runtime->sound_pool = carve_pool(runtime, RUNTIME_SOUND_POOL_SIZE);
    runtime->analysis_pool = pool_init(runtime_analysis_block, RUNTIME_ANALYSIS_POOL_SIZE);
    runtime->analysis_pool.error_callback = pool_ignore_error;
    runtime->analysis_pool.error_user_data = runtime;
    if (surface_width != 0 && surface_height != 0) {
        if (!surface_create(&runtime->arena_pool, surface_width, surface_height, &runtime->screen)) return 0;
        surface_fill_rect(&runtime->screen, 0, 0, surface_width - 1, surface_height - 1, SCREEN_CLEAR_COLOR);
    }
    return 1;
}
