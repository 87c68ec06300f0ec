#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The arena is 136 MiB of static memory: one record for all the tests.
Runtime runtime;

void expect_pools_carved(const Runtime& rt) {
    const MemoryPool* pools[] = {&rt.ui_pool, &rt.resource_pool, &rt.sound_pool};
    const uint32_t sizes[] = {RUNTIME_UI_POOL_SIZE, RUNTIME_RESOURCE_POOL_SIZE, RUNTIME_SOUND_POOL_SIZE};
    // Each lies right after the previous one's block (16 bytes of header
    // before each), at the bottom of the arena.
    const uint8_t* expected_base = rt.arena_pool.base + POOL_HEADER_SIZE;
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(pools[n]->base, expected_base);
        EXPECT_EQ(pools[n]->size, sizes[n]);
        EXPECT_EQ(pools[n]->free_size, sizes[n]);
        EXPECT_EQ(pools[n]->block_count, 0u);
        EXPECT_EQ(pools[n]->error_callback, &pool_ignore_error);
        EXPECT_EQ(pools[n]->error_user_data, &rt);
        expected_base += sizes[n] + POOL_HEADER_SIZE;
    }
    EXPECT_EQ(rt.arena_pool.size, RUNTIME_ARENA_SIZE);
    EXPECT_EQ(rt.arena_pool.error_callback, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rt.arena_pool.base) % 16, 0u);
}

TEST(RuntimeInit, WithoutAScreenSetsUpThePools) {
    ASSERT_EQ(runtime_init(&runtime, 0, 0, 800, 500), 1);
    expect_pools_carved(runtime);
    EXPECT_EQ(runtime.arena_pool.block_count, 3u);
    EXPECT_EQ(runtime.arena_pool.free_size, RUNTIME_ARENA_SIZE - 0x8000000u - 3 * 32);
    const Surface empty{};
    EXPECT_EQ(std::memcmp(&runtime.screen, &empty, sizeof empty), 0);
    EXPECT_EQ(runtime.window_width, 800);
    EXPECT_EQ(runtime.window_height, 500);
    EXPECT_EQ(runtime.surface_width, 0);
    EXPECT_EQ(runtime.surface_height, 0);
}

TEST(RuntimeInit, CreatesAWhiteScreenFromTheArena) {
    // Leave something in the pools first: a second start clears them.
    ASSERT_EQ(runtime_init(&runtime, 0, 0, 0, 0), 1);
    ASSERT_NE(pool_alloc(&runtime.ui_pool, 1000), nullptr);
    ASSERT_EQ(runtime_init(&runtime, 1000, 640, 2000, 1280), 1);
    expect_pools_carved(runtime);
    EXPECT_EQ(runtime.arena_pool.block_count, 4u);
    EXPECT_EQ(runtime.screen.pool, &runtime.arena_pool);
    EXPECT_EQ(runtime.screen.width, 1000);
    EXPECT_EQ(runtime.screen.height, 640);
    EXPECT_EQ(runtime.screen.clip_right, 999);
    EXPECT_EQ(runtime.screen.clip_bottom, 639);
    int64_t white = 0;
    for (int32_t i = 0; i < 1000 * 640; ++i) white += runtime.screen.pixels[i] == SCREEN_CLEAR_COLOR;
    EXPECT_EQ(white, 1000 * 640);
    EXPECT_EQ(runtime.window_width, 2000);
    EXPECT_EQ(runtime.window_height, 1280);
    EXPECT_EQ(runtime.surface_width, 1000);
    EXPECT_EQ(runtime.surface_height, 640);
}

TEST(RuntimeInit, ScreenMustFitBesideThePools) {
    struct Case {
        int32_t w, h, ok;
    };
    const Case cases[] = {
        {1020, 2056, 1},  // 2,097,120 pixels: the most that fits
        {2097120, 1, 1},  //
        {2097121, 1, 0},  // one more
        {1021, 2056, 0},  //
        {-5, 10, 0},      // sizes the surface refuses
        {65537, 16385, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(runtime_init(&runtime, c.w, c.h, 1, 1), c.ok);
        expect_pools_carved(runtime);  // set up whether or not the screen fits
        EXPECT_EQ(runtime.screen.pixels != nullptr, c.ok == 1);
        if (c.ok) {
            EXPECT_EQ(runtime.screen.pixels[c.w * c.h - 1], SCREEN_CLEAR_COLOR);
        }
    }
}

}  // namespace
