// Test support shared by the widget tests: a widget created in pools of
// every size from too small to enough, so that each of its allocations is,
// at some size, the one that fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "core/pool.h"
#include "ui/ui_object.h"

// Calls create(&pool, parent) under a fresh parent in pools of 256, 264, ...
// 4096 bytes until it succeeds. Every allocation needs more than the 8-byte
// step, so each one fails at some size; every failure must leave the parent
// childless and the pool with the blocks it had. The widget made is handed
// to check(widget) while its pool still stands; at least `min_failures`
// sizes must have failed before it.
template <typename Create, typename Check>
void expect_clean_failures(Create create, Check check, int32_t min_failures) {
    alignas(16) static uint8_t memory[4096];
    int32_t failures = 0;
    bool made = false;
    for (uint32_t size = 256; size <= sizeof memory && !made; size += 8) {
        MemoryPool pool = pool_init(memory, size);
        UiObject* parent = ui_object_create(&pool, nullptr, 0, 0, 100, 100);
        if (!parent) {
            continue;
        }
        uint32_t blocks = pool.block_count;
        UiObject* widget = create(&pool, parent);
        if (!widget) {
            failures++;
            EXPECT_EQ(parent->first_child, nullptr) << size;
            EXPECT_EQ(pool.block_count, blocks) << size;
            continue;
        }
        made = true;
        EXPECT_EQ(parent->first_child, widget);
        check(widget);
    }
    EXPECT_TRUE(made);
    EXPECT_GE(failures, min_failures);
}
