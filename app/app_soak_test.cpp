// Thousands of frames of random input on real files: clicks anywhere and on
// the buttons, drags on both bars, resizes, opens (good, rejected and
// cancelled), playback with the audio thread's mixing in between. The state
// stays consistent on every frame, and afterwards the pools hold exactly the
// blocks a quiet run leaves.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "app/app.h"
#include "app/app_fixture.h"
#include "app/dialog_script.h"
#include "ui/scrollbar.h"

using namespace app_fixture;

namespace {

struct PoolCounts {
    uint32_t arena, ui, resource, sound;
    bool operator==(const PoolCounts&) const = default;
};

PoolCounts counts() {
    const Runtime& rt = app_global.runtime;
    return {rt.arena_pool.block_count, rt.ui_pool.block_count, rt.resource_pool.block_count, rt.sound_pool.block_count};
}

// A sung-like line: notes of a few hundred milliseconds with a vibrato and
// short rests, so the track has voiced and unvoiced stretches.
std::vector<int16_t> melody(int frames, int channels) {
    static const double notes[] = {196.0, 246.9, 293.7, 392.0, 329.6, 261.6, 0.0, 220.0};
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    double phase = 0.0;
    for (int i = 0; i < frames; ++i) {
        double hz = notes[(i / 11025) % 8];
        double v = 0.0;
        if (hz > 0.0) {
            phase += TWO_PI * hz * (1.0 + 0.01 * std::sin(TWO_PI * 5.0 * i / 44100.0)) / 44100.0;
            for (int h = 1; h <= 8; ++h) v += std::sin(h * phase) / h;
        }
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(v * 7000.0);
    }
    return out;
}

TEST(AppSoak, RandomInputKeepsTheStateConsistentAndThePoolsBalanced) {
    ScratchDir scratch;
    write_wav("a.wav", 2, melody(3 * 44100, 2));
    write_wav("b.wav", 1, melody(2 * 44100 + 77, 1));
    write_wav("bad.wav", 2, melody(1000, 2), 22050);
    const char* answers[] = {"a.wav", "b.wav", "bad.wav", "", "missing.wav"};

    ASSERT_EQ(start(1920, 1080), 1);
    for (int k = 0; k < 10; ++k) tick();
    const PoolCounts quiet = counts();

    ASSERT_EQ(start(1920, 1080), 1);
    std::mt19937 rng(20261222);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<int16_t> block(SOUND_RING_BYTES / 2);
    bool dragging = false;
    int opens = 0, plays = 0, resizes = 0;

    for (int frame = 0; frame < 2500; ++frame) {
        float W = static_cast<float>(app_global.runtime.surface_width);
        float H = static_cast<float>(app_global.runtime.surface_height);
        switch (uniform(0, 11)) {
        case 0:
        case 1:
            click_at(static_cast<float>(uniform(-20, static_cast<int>(W) + 20)),
                     static_cast<float>(uniform(-20, static_cast<int>(H) + 20)));
            break;
        case 2:
            dialog_script_push(&dialog, answers[uniform(0, 4)]);
            click(app_global.open_button);
            ++opens;
            break;
        case 3:
        case 4:
            click(app_global.play_button);
            click(app_global.stop_button);
            if (uniform(0, 1)) click(app_global.play_button);
            ++plays;
            break;
        case 5:
        case 6: {
            UiObject* target = uniform(0, 1) ? app_global.hscroll : app_global.vscroll;
            ScrollBar* record = bar(target);
            float ax, ay;
            ui_object_absolute_pos(target, &ax, &ay);
            float along = record->orientation == SCROLLBAR_HORIZONTAL ? record->offset_x : record->offset_y;
            float x = ax + (record->orientation == SCROLLBAR_HORIZONTAL ? along + 8.0f : 12.0f);
            float y = ay + (record->orientation == SCROLLBAR_HORIZONTAL ? 12.0f : along + 8.0f);
            cursor(UI_EVENT_CURSOR_DOWN, x, y);
            cursor(UI_EVENT_CURSOR_DRAG, x + uniform(-400, 400), y + uniform(-400, 400));
            dragging = true;
            break;
        }
        case 7:
            resize(static_cast<float>(uniform(1, 2600)), static_cast<float>(uniform(1, 1600)));
            ++resizes;
            break;
        case 8:
            cursor(dragging ? UI_EVENT_CURSOR_DRAG : UI_EVENT_CURSOR_MOVE, static_cast<float>(uniform(0, 1200)),
                   static_cast<float>(uniform(0, 800)));
            break;
        default:
            break;
        }
        if (dragging && uniform(0, 2) == 0) {
            cursor(UI_EVENT_CURSOR_UP, 0.0f, 0.0f);
            dragging = false;
        }
        // The audio thread's share: between frames it mixes what was played.
        if (mixer_is_active(&app_global.mixer)) mixer_mix(&app_global.mixer, block.data(), 4 * uniform(0, 7056));
        tick(uniform(0, 20) == 0 ? 2500u : static_cast<uint32_t>(uniform(0, 40)));

        ASSERT_GE(app_global.state, APP_IDLE);
        ASSERT_LE(app_global.state, APP_PLAYING);
        ASSERT_GE(app_global.cursor, 0) << frame;
        // A run started anew leaves the cursor where it was until it ends.
        if (app_global.state != APP_PROCESSING) {
            ASSERT_LE(app_global.cursor, app_global.pitch_count) << frame;
        }
        ASSERT_LE(app_global.pitch_count, 3 * 44100 / 256 + 20) << frame;
        ASSERT_NE(app_global.runtime.screen.pixels, nullptr) << frame;
        ASSERT_EQ(app_global.runtime.screen.width, app_global.runtime.surface_width);
        ASSERT_EQ(app_global.runtime.screen.height, app_global.runtime.surface_height);
        ASSERT_TRUE(app_global.sound.size == 0 || app_global.sound.size == 3 * 44100 * 4 ||
                    app_global.sound.size == (2 * 44100 + 77) * 2)
            << frame;
        if (app_global.state == APP_PLAYING) {
            ASSERT_NE(app_global.sound.size, 0);
        }
        ASSERT_EQ(app_global.scale_y, 1.0f);
    }
    EXPECT_GT(opens, 100);
    EXPECT_GT(plays, 200);
    EXPECT_GT(resizes, 100);

    // Back to the start: no sound (a rejected open releases the old one), the
    // first screen size, every animation finished.
    cursor(UI_EVENT_CURSOR_UP, 0.0f, 0.0f);
    run_until_settled();
    dialog_script_reset(&dialog);  // answers queued while the message box held the focus
    dialog_script_push(&dialog, "bad.wav");
    click(app_global.open_button);
    resize(960.0f, 540.0f);
    for (int k = 0; k < 60; ++k) tick();
    EXPECT_EQ(app_global.sound.size, 0);
    EXPECT_EQ(app_global.runtime.surface_width, 1066);
    EXPECT_EQ(counts(), quiet);
}

}  // namespace
