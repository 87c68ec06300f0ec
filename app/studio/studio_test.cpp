// The studio's controls: the layout, the key map, clicks that seek, drags
// that select, the wheel over each part, what each key's action does, and
// the bytes that playback takes for a selection and from a position.
#include "app/studio/studio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/pitch.h"
#include "analysis/track.h"
#include "app/app.h"

namespace {

// A 1000 x 600 screen under a 60-row top: the plot is rows 60 ... 539,
// the overview 540 ... 579, the status line 580 ... 599.
constexpr int32_t W = 1000, H = 600, TOP = 60;
constexpr double PLOT_Y = 300.0, OVERVIEW_Y = 560.0, STATUS_Y = 590.0;

Studio studio_of(int32_t frames) {
    Studio s;
    studio_init(&s, W, H, TOP, frames, APP_AXIS_HZ);
    return s;
}

TEST(Studio, LayoutStacksThePartsAndGivesUpThePlotFirst) {
    struct Case {
        int32_t width, height, top;
        StudioRect plot, overview, status;
    };
    const Case cases[] = {
        {1000, 600, 60, {0, 60, 1000, 480}, {0, 540, 1000, 40}, {0, 580, 1000, 20}},
        {640, 100, 60, {0, 60, 640, 0}, {0, 60, 640, 20}, {0, 80, 640, 20}},  // too low: the plot goes
        {640, 70, 60, {0, 60, 640, 0}, {0, 60, 640, 0}, {0, 60, 640, 10}},
        {640, 50, 60, {0, 50, 640, 0}, {0, 50, 640, 0}, {0, 50, 640, 0}},  // the top row takes everything
        {-5, -5, -5, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        StudioLayout l = studio_layout(c.width, c.height, c.top);
        const StudioRect* got[] = {&l.plot, &l.overview, &l.status};
        const StudioRect* want[] = {&c.plot, &c.overview, &c.status};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i]->x, want[i]->x) << c.height << " part " << i;
            EXPECT_EQ(got[i]->y, want[i]->y) << c.height << " part " << i;
            EXPECT_EQ(got[i]->width, want[i]->width) << c.height << " part " << i;
            EXPECT_EQ(got[i]->height, want[i]->height) << c.height << " part " << i;
        }
    }
    StudioLayout l = studio_layout(W, H, TOP);
    EXPECT_TRUE(studio_rect_contains(&l.plot, 0.0, 60.0));
    EXPECT_FALSE(studio_rect_contains(&l.plot, 1000.0, 60.0));  // right edge excluded
    EXPECT_FALSE(studio_rect_contains(&l.plot, 10.0, 540.0));   // that row is the overview's
    EXPECT_TRUE(studio_rect_contains(&l.overview, 10.0, 540.0));
}

TEST(Studio, KeyMap) {
    struct Case {
        int32_t key, modifiers;
        StudioAction action;
    };
    const Case cases[] = {
        {STUDIO_KEY_SPACE, 0, STUDIO_ACTION_PLAY_STOP},
        {STUDIO_KEY_HOME, 0, STUDIO_ACTION_HOME},
        {STUDIO_KEY_END, 0, STUDIO_ACTION_END},
        {STUDIO_KEY_LEFT, 0, STUDIO_ACTION_FRAME_BACK},
        {STUDIO_KEY_RIGHT, 0, STUDIO_ACTION_FRAME_FORWARD},
        {STUDIO_KEY_LEFT, STUDIO_MOD_SHIFT, STUDIO_ACTION_SCREEN_BACK},
        {STUDIO_KEY_RIGHT, STUDIO_MOD_SHIFT, STUDIO_ACTION_SCREEN_FORWARD},
        {STUDIO_KEY_PLUS, 0, STUDIO_ACTION_ZOOM_IN},
        {STUDIO_KEY_PLUS, STUDIO_MOD_SHIFT, STUDIO_ACTION_ZOOM_IN},  // '+' is Shift+'=' on most layouts
        {STUDIO_KEY_ADD, 0, STUDIO_ACTION_ZOOM_IN},
        {STUDIO_KEY_MINUS, 0, STUDIO_ACTION_ZOOM_OUT},
        {STUDIO_KEY_SUBTRACT, 0, STUDIO_ACTION_ZOOM_OUT},
        {STUDIO_KEY_0, 0, STUDIO_ACTION_FIT},
        {STUDIO_KEY_NUMPAD_0, 0, STUDIO_ACTION_FIT},
        {STUDIO_KEY_O, STUDIO_MOD_CTRL, STUDIO_ACTION_OPEN},
        {STUDIO_KEY_O, STUDIO_MOD_CTRL | STUDIO_MOD_SHIFT, STUDIO_ACTION_OPEN},
        {STUDIO_KEY_O, 0, STUDIO_ACTION_NONE},
        {STUDIO_KEY_S, STUDIO_MOD_CTRL, STUDIO_ACTION_SAVE_TRACK},
        {STUDIO_KEY_S, 0, STUDIO_ACTION_SPECTROGRAM},  // the layer's, without Ctrl
        {STUDIO_KEY_B, 0, STUDIO_ACTION_BRIGHTER},
        {STUDIO_KEY_B, STUDIO_MOD_SHIFT, STUDIO_ACTION_DARKER},
        {STUDIO_KEY_F, 0, STUDIO_ACTION_WIDER},
        {STUDIO_KEY_F, STUDIO_MOD_SHIFT, STUDIO_ACTION_NARROWER},
        {STUDIO_KEY_B, STUDIO_MOD_CTRL, STUDIO_ACTION_NONE},
        {STUDIO_KEY_E, STUDIO_MOD_CTRL, STUDIO_ACTION_SAVE_PICTURE},
        {STUDIO_KEY_E, STUDIO_MOD_CTRL | STUDIO_MOD_SHIFT, STUDIO_ACTION_SAVE_PICTURE_2X},
        {STUDIO_KEY_E, STUDIO_MOD_SHIFT, STUDIO_ACTION_NONE},
        {STUDIO_KEY_C, STUDIO_MOD_CTRL, STUDIO_ACTION_COPY},
        {STUDIO_KEY_C, 0, STUDIO_ACTION_NONE},
        {STUDIO_KEY_ESCAPE, 0, STUDIO_ACTION_CLEAR_SELECTION},
        {STUDIO_KEY_L, 0, STUDIO_ACTION_LOOP},
        {STUDIO_KEY_L, STUDIO_MOD_CTRL, STUDIO_ACTION_NONE},  // Ctrl leaves every other key alone
        {STUDIO_KEY_SPACE, STUDIO_MOD_CTRL, STUDIO_ACTION_NONE},
        {UI_KEY_ENTER, 0, STUDIO_ACTION_NONE},
        {0x41, 0, STUDIO_ACTION_NONE},
    };
    for (const Case& c : cases) EXPECT_EQ(studio_key_action(c.key, c.modifiers), c.action) << c.key;
}

TEST(Studio, KeysByName) {
    struct Case {
        const char* name;
        int32_t ok, key, modifiers;
    };
    const Case cases[] = {
        {"space", 1, STUDIO_KEY_SPACE, 0},
        {"shift+left", 1, STUDIO_KEY_LEFT, STUDIO_MOD_SHIFT},
        {"ctrl+o", 1, STUDIO_KEY_O, STUDIO_MOD_CTRL},
        {"ctrl+shift+o", 1, STUDIO_KEY_O, STUDIO_MOD_CTRL | STUDIO_MOD_SHIFT},
        {"l", 1, STUDIO_KEY_L, 0},
        {"0", 1, STUDIO_KEY_0, 0},
        {"plus", 1, STUDIO_KEY_PLUS, 0},
        {"escape", 1, STUDIO_KEY_ESCAPE, 0},
        {"", 0, 0, 0},
        {"shift+", 0, 0, 0},
        {"Space", 0, 0, 0},
        {"f13", 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t key = -1, modifiers = -1;
        EXPECT_EQ(studio_key_by_name(c.name, &key, &modifiers), c.ok) << c.name;
        EXPECT_EQ(key, c.key) << c.name;
        EXPECT_EQ(modifiers, c.modifiers) << c.name;
    }
}

TEST(Studio, AClickSeeksAndADragSelects) {
    Studio s = studio_of(1000);  // 1000 frames on 1000 columns: frame = column
    // A press and release within the drag distance is a click.
    EXPECT_EQ(studio_on_down(&s, 250.5, PLOT_Y), STUDIO_DO_NOTHING);
    EXPECT_EQ(studio_on_move(&s, 252.0, PLOT_Y), STUDIO_DO_NOTHING);
    EXPECT_EQ(studio_on_up(&s, 252.0, PLOT_Y), STUDIO_DO_SEEK);
    EXPECT_EQ(s.position, 252);
    EXPECT_FALSE(s.selection.active);

    // Dragging right to left selects whole frames, earliest first; the
    // position goes to the selection's start.
    studio_on_down(&s, 600.5, PLOT_Y);
    studio_on_move(&s, 500.0, PLOT_Y);
    EXPECT_EQ(s.drag, STUDIO_DRAG_SELECT);
    EXPECT_TRUE(s.selection.active);  // shown while it is dragged
    EXPECT_EQ(studio_on_up(&s, 400.2, PLOT_Y), STUDIO_DO_SEEK | STUDIO_DO_LOOP);
    EXPECT_EQ(s.selection.first, 400);
    EXPECT_EQ(s.selection.end, 601);
    EXPECT_EQ(s.position, 400);

    // A drag past the plot's edges stops at the track's ends.
    studio_on_down(&s, 10.0, PLOT_Y);
    studio_on_up(&s, -300.0, 50.0);
    EXPECT_EQ(s.selection.first, 0);
    EXPECT_EQ(s.selection.end, 10);  // up to where frame 10 begins
    studio_on_down(&s, 990.0, PLOT_Y);
    studio_on_up(&s, 5000.0, PLOT_Y);
    EXPECT_EQ(s.selection.first, 990);
    EXPECT_EQ(s.selection.end, 1000);

    // A click clears the selection; the restart request says so.
    studio_on_down(&s, 100.0, PLOT_Y);
    EXPECT_EQ(studio_on_up(&s, 100.0, PLOT_Y), STUDIO_DO_SEEK | STUDIO_DO_LOOP);
    EXPECT_FALSE(s.selection.active);
    EXPECT_EQ(s.position, 100);

    // Presses elsewhere neither seek nor select.
    studio_on_down(&s, 100.0, STATUS_Y);
    EXPECT_EQ(studio_on_up(&s, 400.0, STATUS_Y), STUDIO_DO_NOTHING);
    EXPECT_EQ(s.position, 100);
    EXPECT_FALSE(s.selection.active);
}

TEST(Studio, SelectionOnAZoomedView) {
    Studio s = studio_of(100000);
    s.view.start = 5000.0;
    s.view.span = 100.0;                // ten columns a frame
    studio_on_down(&s, 105.0, PLOT_Y);  // frame 5010.5
    studio_on_up(&s, 143.0, PLOT_Y);    // frame 5014.3
    EXPECT_EQ(s.selection.first, 5010);
    EXPECT_EQ(s.selection.end, 5015);
    // The smallest drag still selects a whole frame.
    studio_on_down(&s, 101.0, PLOT_Y);
    studio_on_up(&s, 104.5, PLOT_Y);
    EXPECT_EQ(s.selection.first, 5010);
    EXPECT_EQ(s.selection.end, 5011);
    // With no track nothing is pressed at all.
    Studio empty = studio_of(0);
    studio_on_down(&empty, 100.0, PLOT_Y);
    EXPECT_EQ(studio_on_up(&empty, 300.0, PLOT_Y), STUDIO_DO_NOTHING);
    EXPECT_FALSE(empty.selection.active);
    EXPECT_EQ(studio_frame_under(&empty, 100.0), -1);
}

TEST(Studio, TheOverviewMovesTheView) {
    Studio s = studio_of(10000);
    s.view.span = 1000.0;
    studio_on_down(&s, 500.0, OVERVIEW_Y);  // the strip's middle: frame 5000 at the view's middle
    EXPECT_EQ(s.view.start, 4500.0);
    studio_on_move(&s, 900.0, OVERVIEW_Y);
    EXPECT_EQ(s.view.start, 8500.0);
    studio_on_move(&s, 999.0, 10.0);  // off the strip the drag goes on, up to the end
    EXPECT_EQ(s.view.start, 9000.0);
    EXPECT_EQ(studio_on_up(&s, 999.0, 10.0), STUDIO_DO_NOTHING);
    EXPECT_EQ(s.position, 0);  // the play position stays
}

TEST(Studio, TheWheelZoomsWhereTheMouseIs) {
    Studio s = studio_of(10000);
    // Over the plot: time about the column, the frame under it fixed.
    double before = studio_view_frame_at(&s.view, 250.0);
    studio_on_wheel(&s, 250.0, PLOT_Y, 120.0, 0);
    EXPECT_NEAR(s.view.span, 10000.0 * STUDIO_WHEEL_ZOOM, 1e-9);
    EXPECT_NEAR(studio_view_frame_at(&s.view, 250.0), before, 1e-9);
    // With Shift: frequency about the row, the value under it fixed.
    double value = studio_view_value_at(&s.view, PLOT_Y - TOP);
    studio_on_wheel(&s, 250.0, PLOT_Y, 240.0, 1);
    EXPECT_NEAR(s.view.high - s.view.low, 1200.0 * STUDIO_WHEEL_ZOOM * STUDIO_WHEEL_ZOOM, 1e-9);
    EXPECT_NEAR(studio_view_value_at(&s.view, PLOT_Y - TOP), value, 1e-9);
    // Over the overview: time about the view's middle.
    double middle = studio_view_frame_at(&s.view, 500.0);
    studio_on_wheel(&s, 10.0, OVERVIEW_Y, 120.0, 0);
    EXPECT_NEAR(studio_view_frame_at(&s.view, 500.0), middle, 1e-9);
    // Over the status line: nothing.
    StudioView kept = s.view;
    studio_on_wheel(&s, 10.0, STATUS_Y, 120.0, 0);
    EXPECT_EQ(s.view.span, kept.span);
    EXPECT_EQ(s.view.low, kept.low);
}

TEST(Studio, WhatEachKeyDoes) {
    // From a view of frames 4000 ... 4999 of 10000, the position at 4500.
    struct Case {
        StudioAction action;
        int32_t requests;
        int32_t position;
        double start, span;
    };
    const Case cases[] = {
        {STUDIO_ACTION_PLAY_STOP, STUDIO_DO_PLAY_STOP, 4500, 4000.0, 1000.0},
        {STUDIO_ACTION_OPEN, STUDIO_DO_OPEN, 4500, 4000.0, 1000.0},
        // The exports ask the application, leaving the view and the position.
        {STUDIO_ACTION_SAVE_TRACK, STUDIO_DO_SAVE_TRACK, 4500, 4000.0, 1000.0},
        {STUDIO_ACTION_SAVE_PICTURE, STUDIO_DO_SAVE_PICTURE, 4500, 4000.0, 1000.0},
        {STUDIO_ACTION_SAVE_PICTURE_2X, STUDIO_DO_SAVE_PICTURE_2X, 4500, 4000.0, 1000.0},
        {STUDIO_ACTION_COPY, STUDIO_DO_COPY, 4500, 4000.0, 1000.0},
        {STUDIO_ACTION_HOME, STUDIO_DO_SEEK, 0, 0.0, 1000.0},
        {STUDIO_ACTION_END, STUDIO_DO_SEEK, 9999, 9000.0, 1000.0},
        {STUDIO_ACTION_FRAME_BACK, STUDIO_DO_SEEK, 4499, 4000.0, 1000.0},
        {STUDIO_ACTION_FRAME_FORWARD, STUDIO_DO_SEEK, 4501, 4000.0, 1000.0},
        {STUDIO_ACTION_SCREEN_BACK, STUDIO_DO_SEEK, 3500, 3000.0, 1000.0},
        {STUDIO_ACTION_SCREEN_FORWARD, STUDIO_DO_SEEK, 5500, 5000.0, 1000.0},
        // About the play position, which is in view.
        {STUDIO_ACTION_ZOOM_IN, STUDIO_DO_NOTHING, 4500, 4250.25, 500.0},
        {STUDIO_ACTION_ZOOM_OUT, STUDIO_DO_NOTHING, 4500, 3499.5, 2000.0},
        {STUDIO_ACTION_FIT, STUDIO_DO_NOTHING, 4500, 0.0, 10000.0},
        {STUDIO_ACTION_NONE, STUDIO_DO_NOTHING, 4500, 4000.0, 1000.0},
    };
    for (const Case& c : cases) {
        Studio s = studio_of(10000);
        s.view.start = 4000.0;
        s.view.span = 1000.0;
        s.position = 4500;
        EXPECT_EQ(studio_on_action(&s, c.action), c.requests) << c.action;
        EXPECT_EQ(s.position, c.position) << c.action;
        EXPECT_NEAR(s.view.start, c.start, 1e-9) << c.action;
        EXPECT_NEAR(s.view.span, c.span, 1e-9) << c.action;
    }

    // Keys at the track's ends stay on it.
    Studio s = studio_of(10000);
    studio_on_action(&s, STUDIO_ACTION_FRAME_BACK);
    EXPECT_EQ(s.position, 0);
    studio_on_action(&s, STUDIO_ACTION_END);
    studio_on_action(&s, STUDIO_ACTION_SCREEN_FORWARD);
    EXPECT_EQ(s.position, 9999);

    // Stepping past the right edge scrolls it just enough.
    s.view.start = 0.0;
    s.view.span = 100.0;
    s.position = 99;
    studio_on_action(&s, STUDIO_ACTION_FRAME_FORWARD);
    EXPECT_EQ(s.view.start, 1.0);

    // '+' with the position out of view zooms about the middle.
    s.view.start = 5000.0;
    s.view.span = 1000.0;
    s.position = 10;
    studio_on_action(&s, STUDIO_ACTION_ZOOM_IN);
    EXPECT_EQ(s.view.start, 5250.0);

    // Escape clears a selection (asking for a restart) and is quiet when
    // there is none; L toggles the loop.
    s.selection = {1, 10, 20};
    EXPECT_EQ(studio_on_action(&s, STUDIO_ACTION_CLEAR_SELECTION), STUDIO_DO_LOOP);
    EXPECT_FALSE(s.selection.active);
    EXPECT_EQ(studio_on_action(&s, STUDIO_ACTION_CLEAR_SELECTION), STUDIO_DO_NOTHING);
    EXPECT_EQ(studio_on_action(&s, STUDIO_ACTION_LOOP), STUDIO_DO_LOOP);
    EXPECT_EQ(s.loop, 1);
    studio_on_action(&s, STUDIO_ACTION_LOOP);
    EXPECT_EQ(s.loop, 0);
}

TEST(Studio, PlayRangeOfTheSelectionOrFromThePosition) {
    constexpr int32_t STEREO_FRAME = PITCH_HOP * 4, MONO_FRAME = PITCH_HOP * 2;
    struct Case {
        int32_t position;
        StudioSelection selection;
        int32_t size, stereo;
        int32_t ok, start, end;
    };
    const Case cases[] = {
        {0, {}, 100 * STEREO_FRAME, 1, 1, 0, 100 * STEREO_FRAME},
        {10, {}, 100 * STEREO_FRAME, 1, 1, 10 * STEREO_FRAME, 100 * STEREO_FRAME},
        {10, {}, 100 * MONO_FRAME, 0, 1, 10 * MONO_FRAME, 100 * MONO_FRAME},
        {10, {1, 20, 30}, 100 * STEREO_FRAME, 1, 1, 20 * STEREO_FRAME, 30 * STEREO_FRAME},
        {10, {1, 90, 200}, 100 * STEREO_FRAME + 6, 1, 1, 90 * STEREO_FRAME, 100 * STEREO_FRAME + 4},
        {10, {1, 90, 200}, 100 * MONO_FRAME + 3, 0, 1, 90 * MONO_FRAME, 100 * MONO_FRAME + 2},
        // Past the last frame (frame 100 is one of the shrinking frames of a
        // sound of 100 hops, before its end).
        {1000, {}, 100 * STEREO_FRAME, 1, 0, 100 * STEREO_FRAME, 100 * STEREO_FRAME},
        {5, {}, 0, 1, 0, 0, 0},  // nothing loaded
        // The last frames of a long sound: 64-bit products, no overflow.
        {2100000, {}, 2147483644, 1, 0, 2147483644, 2147483644},
    };
    for (const Case& c : cases) {
        Studio s = studio_of(1 << 30);
        s.position = c.position;
        s.selection = c.selection;
        int32_t start = -1, end = -1;
        EXPECT_EQ(studio_play_range(&s, c.size, c.stereo, &start, &end), c.ok) << c.position;
        EXPECT_EQ(start, c.start) << c.position;
        EXPECT_EQ(end, c.end) << c.position;
    }
    EXPECT_EQ(studio_frame_of_byte(0, 100 * STEREO_FRAME, 1), 0);
    EXPECT_EQ(studio_frame_of_byte(STEREO_FRAME - 4, 100 * STEREO_FRAME, 1), 0);
    EXPECT_EQ(studio_frame_of_byte(STEREO_FRAME * 7, 100 * STEREO_FRAME, 1), 7);
    EXPECT_EQ(studio_frame_of_byte(MONO_FRAME * 7 + 2, 100 * MONO_FRAME, 0), 7);
    EXPECT_EQ(studio_frame_of_byte(-8, 100 * STEREO_FRAME, 1), 0);
}

// The studio's frame times are the analysis's own: for sounds whose last
// frames shrink (a file of 1024 samples has one full frame and then frames
// a few dozen samples apart), every frame starts where the run placed it,
// playback follows it back to that frame, and a selection of the last
// frames plays their samples.
TEST(Studio, FrameTimesAreTheAnalysisOwn) {
    struct Case {
        int32_t size, stereo;
    } cases[] = {
        {2 * 1024, 0}, {4 * 1024, 1}, {2 * 700, 0}, {2 * (10 * PITCH_HOP + 777), 0}, {4 * (3000) + 2, 1}, {2 * 5, 0},
    };
    for (const Case& c : cases) {
        std::string label = std::to_string(c.size) + (c.stereo ? " stereo" : " mono");
        std::vector<int16_t> samples(static_cast<size_t>(c.size / 2), 0);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
        SoundData sound = {nullptr, samples.data(), c.size, c.stereo};
        PitchTrack track;
        TrackRequest request = {};
        request.threads = 1;
        ASSERT_EQ(track_of_sound(&sound, request, &track), 1) << label;
        int32_t frames = static_cast<int32_t>(track.starts.size());
        ASSERT_GT(frames, 0) << label;
        int32_t sample_bytes = c.stereo ? 4 : 2;
        int32_t whole = c.size / sample_bytes * sample_bytes;
        for (int32_t i = 0; i < frames; ++i) {
            ASSERT_EQ(studio_frame_start(c.size, c.stereo, i), track.starts[static_cast<size_t>(i)])
                << label << ", frame " << i;
            EXPECT_EQ(
                studio_frame_of_byte(static_cast<int32_t>(track.starts[static_cast<size_t>(i)]), c.size, c.stereo), i)
                << label << ", frame " << i;
            EXPECT_DOUBLE_EQ(
                studio_frame_time(c.size, c.stereo, i),
                static_cast<double>(track.starts[static_cast<size_t>(i)]) / sample_bytes / PITCH_SAMPLE_RATE)
                << label;
        }
        EXPECT_EQ(studio_frame_start(c.size, c.stereo, frames), whole) << label;
        EXPECT_EQ(studio_frame_of_byte(whole, c.size, c.stereo), frames - 1) << label;
        // The last two frames selected: Play plays from the first's start to
        // the sound's end.
        Studio s = studio_of(frames);
        s.selection = {1, frames > 1 ? frames - 2 : 0, frames};
        int32_t start = -1, end = -1;
        EXPECT_EQ(studio_play_range(&s, c.size, c.stereo, &start, &end), 1) << label;
        EXPECT_EQ(start, track.starts[static_cast<size_t>(s.selection.first)]) << label;
        EXPECT_EQ(end, whole) << label;
    }
}

TEST(Studio, AShrinkingOrGrowingTrackCutsPositionAndSelection) {
    Studio s = studio_of(1000);
    s.position = 900;
    s.selection = {1, 800, 950};
    studio_set_frames(&s, 850);
    EXPECT_EQ(s.position, 849);
    EXPECT_EQ(s.selection.first, 800);
    EXPECT_EQ(s.selection.end, 850);
    studio_set_frames(&s, 700);
    EXPECT_FALSE(s.selection.active);
    studio_set_frames(&s, 0);
    EXPECT_EQ(s.position, 0);
    // Playback following a position past the view scrolls to show it.
    studio_set_frames(&s, 10000);
    s.view.start = 0.0;
    s.view.span = 500.0;
    studio_set_position(&s, 2000);
    EXPECT_EQ(s.position, 2000);
    EXPECT_EQ(s.view.start, 1501.0);
}

}  // namespace
