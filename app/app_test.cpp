// The application driven as the host drives it: start-up, the open flow
// with its analysis run, the controls, playback and resizing.
#include "app/app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/run.h"
#include "app/app_fixture.h"
#include "app/dialog_script.h"
#include "ui/button_frame.h"
#include "ui/scrollbar.h"

using namespace app_fixture;

namespace {

// All channels are full here, so a pixel nothing was drawn over compares equal as one whole word,
// with no tolerance.
constexpr Color WHITE = 0xFFFFFFFF;
constexpr Color BUTTON_BACKGROUND = 0xFF303030;

// A pixel where a pitch dot has been blended over white.
bool bluish(Color c) { return ((c >> 16) & 0xFF) > (c & 0xFF) + 40; }

// A point inside a button frame's push button, clear of its label and border.
Color button_pixel(const UiObject* frame) {
    // The position is summed over the frame's parents, and the pixel comes from the screen
    // surface, so the answer shows what the last drawn frame left there. A button that has since
    // been shown or hidden needs a tick first.
    float x, y;
    ui_object_absolute_pos(frame, &x, &y);
    return pixel(app_global.runtime.screen, static_cast<int32_t>(x) + 4, static_cast<int32_t>(y) + 4);
}

// ---------------------------------------------------------------------------
// Start-up

struct ScreenCase {
    // One row holds a screen size and the surface and window expected from it. The window is half
    // the screen each way, while the surface keeps the screen's aspect at close to 640000 pixels:
    // 1066 x 600 is 639600 and 893 x 715 is 638495.
    int32_t screen_width, screen_height;
    int32_t surface_width, surface_height, window_width, window_height;
};

// Each case starts the application anew in the same scratch directory and checks the derived sizes
// first, then the layout that depends on them, then the initial state. The layout is expressed
// through the logo's size, so another logo image moves the expectations along with the controls.
TEST(AppStartup, SizesTheSurfaceFromTheScreenAndLaysOutTheTree) {
    const ScreenCase cases[] = {
        {1920, 1080, 1066, 600, 960, 540},
        {1366, 768, 1065, 599, 683, 384},
        {1280, 1024, 893, 715, 640, 512},
    };
    ScratchDir scratch;
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen_width) + "x" + std::to_string(c.screen_height));
        // A failed start ends the whole test, because the checks that follow read through pointers
        // such as logo_image and open_button, which only a completed start can be relied on to
        // fill in.
        ASSERT_EQ(start(c.screen_width, c.screen_height), 1);
        AppState& app = app_global;
        const Runtime& rt = app.runtime;
        EXPECT_EQ(rt.surface_width, c.surface_width);
        EXPECT_EQ(rt.surface_height, c.surface_height);
        EXPECT_EQ(rt.window_width, c.window_width);
        EXPECT_EQ(rt.window_height, c.window_height);
        EXPECT_EQ(rt.screen.width, c.surface_width);
        EXPECT_EQ(rt.screen.height, c.surface_height);

        int32_t lw = app.logo.width, lh = app.logo.height;
        ASSERT_GT(lw, 0);
        ASSERT_GT(lh, 0);
        // The 24 columns missing from the width are the vertical bar's. The 25 rows missing from
        // the height are the horizontal bar's 24 and one more below it. A 1066 x 600 surface
        // therefore gives a plot 1042 wide.
        EXPECT_EQ(app.plot.width, c.surface_width - 24);
        EXPECT_EQ(app.plot.height, c.surface_height - lh - 25);
        EXPECT_EQ(app.logo_image->width, lw);
        EXPECT_EQ(app.logo_image->height, lh);

        // "Open Wav" bottom-aligned with the logo, 5 pixels right of it;
        // "Play" and "Stop" in one place 5 pixels further.
        EXPECT_EQ(app.open_button->x, lw + 5);
        EXPECT_EQ(app.open_button->y, lh - 32);
        EXPECT_EQ(app.play_button->x, lw + 5 + 96 + 5);
        EXPECT_EQ(app.play_button->y, app.open_button->y);
        EXPECT_EQ(app.stop_button->x, app.play_button->x);
        EXPECT_EQ(app.stop_button->y, app.play_button->y);

        EXPECT_EQ(app.state, APP_IDLE);
        EXPECT_EQ(app.pitch_count, 0);
        EXPECT_EQ(app.base_frequency, 0.0f);
        EXPECT_EQ(app.scale_x, 1.0f);
        EXPECT_EQ(app.scale_y, 1.0f);
        EXPECT_EQ(app.sound.size, 0);
        EXPECT_EQ(bar(app.hscroll)->value, 0);
        EXPECT_EQ(bar(app.hscroll)->max, APP_POSITION_RANGE);
        // The vertical bar begins at its maximum, its bottom end, because the base frequency is
        // the range less the bar's value. Starting at 0 would contradict the base frequency of 0
        // checked above.
        EXPECT_EQ(bar(app.vscroll)->value, APP_FREQUENCY_RANGE);
        EXPECT_EQ(bar(app.vscroll)->max, APP_FREQUENCY_RANGE);
        EXPECT_EQ(bar(app.vscroll)->orientation, SCROLLBAR_VERTICAL);
        EXPECT_EQ(app.msgbox->visible, 0);
        // The audio side finds the mixer through this atomic pointer, so start-up has to publish
        // the address of the mixer inside the application's own state.
        EXPECT_EQ(app_audio_mixer.load(), &app.mixer);
        EXPECT_EQ(app.mixer.pool, &app.runtime.sound_pool);
    }
}

// The first block has a logo but no screen, the second a screen but no usable logo. The logo is
// tried as absent, empty and undecodable in turn, because each of these fails at a different point
// of loading.
TEST(AppStartup, FailsWithoutAScreenOrAUsableLogo) {
    {
        ScratchDir scratch;
        EXPECT_EQ(start(0, 0), 0);  // no screen, so no plot surface
        EXPECT_EQ(app_global.runtime.screen.pixels, nullptr);
    }
    {
        ScratchDir scratch(false);
        EXPECT_EQ(start(1920, 1080), 0);  // no assets/logo.png
        FILE* f = std::fopen("assets/logo.png", "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        EXPECT_EQ(start(1920, 1080), 0);  // empty
        f = std::fopen("assets/logo.png", "wb");
        std::fputs("\x89PNG\r\n\x1a\n but not really", f);
        std::fclose(f);
        EXPECT_EQ(start(1920, 1080), 0);  // not decodable
        // The count is taken after the last failed start and shows that nothing read or decoded on
        // the way to the failure still occupies the resource pool.
        EXPECT_EQ(app_global.runtime.resource_pool.block_count, 0u);
    }
}

// Visibility is checked twice, as the flag on the object and as a pixel on the screen, so a button
// that is hidden but still painted, or visible but never painted, fails the test.
TEST(AppStartup, FirstFrameOffersOnlyOpenWav) {
    ScratchDir scratch;
    ASSERT_EQ(start(1920, 1080), 1);
    tick();
    EXPECT_EQ(app_global.state, APP_IDLE);
    EXPECT_EQ(app_global.open_button->visible, 1);
    EXPECT_EQ(app_global.play_button->visible, 0);
    EXPECT_EQ(app_global.stop_button->visible, 0);
    EXPECT_EQ(button_pixel(app_global.open_button), BUTTON_BACKGROUND);
    EXPECT_EQ(button_pixel(app_global.play_button), WHITE);
    // Below the logo row the plot, all white without a track.
    const Surface& screen = app_global.runtime.screen;
    int32_t lh = app_global.logo.height;
    // (The first rows below the logo row belong to the buttons' brackets.)
    for (int32_t y = lh + 16; y < lh + app_global.plot.height; y += 7)
        for (int32_t x = 0; x < app_global.plot.width; x += 5) ASSERT_EQ(pixel(screen, x, y), WHITE) << x << "," << y;
}

// ---------------------------------------------------------------------------
// The open flow and the analysis run

TEST(AppOpen, AnalysesATenSecondStereoFileWithProgressThenOffersPlay) {
    // The directory must exist before the start, which reads the logo from it, and before the WAV
    // file is written. It is declared first so that it also outlives every use in the test.
    ScratchDir scratch;
    ASSERT_EQ(start(1920, 1080), 1);
    write_wav("ten.wav", 2, harmonic_tone(220.0, 441000, 2));
    tick();
    open_file("ten.wav");
    EXPECT_EQ(dialog_script_calls(&dialog), 1);
    EXPECT_EQ(app_global.state, APP_PROCESSING);
    // Ten seconds at 44100 pairs a second are 441000 pairs, and a pair is two 16-bit samples,
    // hence 4 bytes each and 1764000 in all.
    EXPECT_EQ(app_global.sound.size, 441000 * 4);
    EXPECT_EQ(app_global.sound.stereo, 1);

    tick();
    // 32 full steps of 1024 bytes: 32768 of 1764000 bytes read.
    EXPECT_EQ(app_global.pitch_count, 32);
    EXPECT_EQ(app_global.read_pos, 32768);
    // The percentage is cut after two decimals, not rounded: 32768 / 1764000 is 1.8576 %, which
    // rounding would show as 1.86.
    EXPECT_STREQ(msgbox_text(), "Processing:1.85%");
    EXPECT_EQ(app_global.msgbox->visible, 1);

    // The box holds the focus: a click on "Open Wav" reaches nothing.
    click(app_global.open_button);
    EXPECT_EQ(dialog_script_calls(&dialog), 1);

    while (app_global.state == APP_PROCESSING) tick();
    // A full stereo frame is 4096 bytes and advances by a quarter of that. 1719 full frames reach
    // byte 1760256, where 3744 bytes remain. Two shorter frames then advance by 936 and 702 bytes,
    // which makes 1721 estimates.
    EXPECT_EQ(app_global.pitch_count, 1721);
    EXPECT_EQ(app_global.cursor, 0);
    EXPECT_EQ(app_global.msgbox->visible, 1);  // closed by the next frames
    // The full frames of the steady tone read near lag 200, most of them on it.
    int32_t on_lag = 0;
    // The loop stops at 1700, short of the 1719 full frames, so the shortened frames at the end of
    // the file cannot disturb the tolerance.
    for (int32_t i = 0; i < 1700; ++i) {
        ASSERT_GE(app_global.pitch[i], 44100.0f / 203) << i;
        ASSERT_LE(app_global.pitch[i], 44100.0f / 197) << i;
        // The comparison adds 0 or 1. Exact equality works because 44100 / 200 is 220.5, which a
        // float holds without rounding. The tone itself is 220 Hz, whose period of 200.45 samples
        // lies between two whole lags.
        on_lag += app_global.pitch[i] == 220.5f;
    }
    EXPECT_GT(on_lag, 1700 * 8 / 10);

    run_until_settled();
    tick();  // the box's last frame still covered the screen
    EXPECT_EQ(app_global.msgbox->visible, 0);
    EXPECT_EQ(app_global.play_button->visible, 1);
    EXPECT_EQ(app_global.stop_button->visible, 0);
    EXPECT_EQ(button_pixel(app_global.play_button), BUTTON_BACKGROUND);

    // The plot starts with frame 0 at its centre column: a dot at 220.5 Hz
    // there, nothing left of it but the labels' column.
    const Surface& plot = app_global.plot;
    // With base frequency 0 and scale 1 the plot has one row per hertz, counted up from its bottom
    // edge. The subtraction is done in floating point before the cut, so 220.5 Hz lands 221 rows
    // above the bottom.
    int32_t row = static_cast<int32_t>(static_cast<float>(plot.height) - app_global.pitch[0]);
    EXPECT_TRUE(bluish(pixel(plot, plot.width / 2 + 1, row)));
    EXPECT_TRUE(bluish(pixel(plot, plot.width / 2 + 100, row)));
    EXPECT_EQ(pixel(plot, plot.width / 2 - 100, row), WHITE);
    // The screen shows the plot below the logo row (under the first rows
    // lie the buttons' brackets).
    int32_t lh = app_global.logo.height;
    for (int32_t y = 16; y < plot.height; ++y)
        for (int32_t x = 0; x < plot.width; ++x)
            ASSERT_EQ(pixel(app_global.runtime.screen, x, y + lh), pixel(plot, x, y)) << x << "," << y;
}

// The starts record how far every step moves, not merely how many steps there were. In the first
// case each advance is a quarter of the bytes the frame could read: 4096 / 4 = 1024, then 3072 / 4
// = 768, then 2304 / 4 = 576.
struct StepCase {
    const char* name;
    int channels;
    int frames;
    std::vector<int32_t> starts;  // read_pos before each step that estimates
    int32_t final_pos;
};

// The files are so short that frames shrink as the data runs out. The expected runs stop once the
// position is no longer on a whole sample or pair: with 1030 pairs the second advance is 3096 / 4
// = 774, giving 1798, which is not a multiple of 4, so no third estimate follows although 2322
// bytes remain.
TEST(AppOpen, ShortFilesEndWhenTheReadPositionLeavesTheData) {
    const StepCase cases[] = {
        {"1024 pairs", 2, 1024, {0, 1024, 1792, 2368, 2800, 3124}, 3367},
        {"1024 mono samples", 1, 1024, {0, 512, 896, 1184, 1400, 1562}, 1683},
        {"1030 pairs", 2, 1030, {0, 1024}, 1798},
        // One sample: the frame reads 2 bytes, which would advance nothing.
        {"1 mono sample", 1, 1, {0}, 2},
        {"1 pair", 2, 1, {0}, 1},
    };
    ScratchDir scratch;
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(start(1920, 1080), 1);
        write_wav("short.wav", c.channels, harmonic_tone(300.0, c.frames, c.channels));
        open_file("short.wav");
        ASSERT_EQ(app_global.state, APP_PROCESSING);
        std::vector<int32_t> starts;
        // The steps are called directly, without ticks, so that each can be watched alone. The
        // limit of 100 turns a run that never advances into a failed comparison instead of an
        // endless loop.
        while (app_global.state == APP_PROCESSING && starts.size() < 100) {
            int32_t before = app_global.read_pos;
            pitch_analyse_step(&app_global);
            // The step that ends the run stores no estimate, so its position is left out. That is
            // why the number of starts must equal pitch_count below.
            if (app_global.state == APP_PROCESSING) starts.push_back(before);
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(app_global.read_pos, c.final_pos);
        EXPECT_EQ(app_global.pitch_count, static_cast<int32_t>(c.starts.size()));
        EXPECT_EQ(app_global.state, APP_IDLE);
        EXPECT_EQ(app_global.cursor, 0);
    }
}

// The count is set to the capacity by hand, which avoids a file long enough to fill the track. The
// step must still count and advance, here by 512 bytes, a quarter of a mono frame of 2048, while
// scale_y serves as the marker that would change if the estimate were written past the array.
TEST(AppOpen, AStepPastTheTrackCapacityCountsWithoutStoring) {
    ScratchDir scratch;
    ASSERT_EQ(start(1920, 1080), 1);
    write_wav("tone.wav", 1, harmonic_tone(220.0, 4096, 1));
    open_file("tone.wav");
    app_global.pitch_count = PITCH_CAPACITY;
    pitch_analyse_step(&app_global);
    EXPECT_EQ(app_global.pitch_count, PITCH_CAPACITY + 1);
    EXPECT_EQ(app_global.read_pos, 512);
    // The field after the track is untouched.
    EXPECT_EQ(app_global.scale_y, 1.0f);
}

TEST(AppOpen, ARejectedFileLeavesTheViewerIdleWithoutASound) {
    ScratchDir scratch;
    ASSERT_EQ(start(1920, 1080), 1);
    uint32_t blocks_without_sound = app_global.runtime.resource_pool.block_count;
    write_wav("good.wav", 2, harmonic_tone(220.0, 20000, 2));
    write_wav("rate.wav", 2, harmonic_tone(220.0, 20000, 2), 48000);
    open_file("good.wav");
    run_until_settled();
    ASSERT_EQ(app_global.sound.size, 80000);
    click(app_global.play_button);
    ASSERT_EQ(app_global.state, APP_PLAYING);
    ASSERT_NE(app_global.mixer.slots[0].sound, nullptr);

    // "Stop" is where "Play" was; "Open Wav" is still offered.
    tick();
    open_file("rate.wav");
    EXPECT_EQ(dialog_script_calls(&dialog), 2);
    EXPECT_EQ(app_global.state, APP_IDLE);
    EXPECT_EQ(app_global.sound.pool, nullptr);
    EXPECT_EQ(app_global.sound.data, nullptr);
    EXPECT_EQ(app_global.sound.size, 0);
    EXPECT_EQ(app_global.mixer.slots[0].sound, nullptr);
    EXPECT_EQ(app_global.runtime.resource_pool.block_count, blocks_without_sound);
    tick();
    EXPECT_EQ(app_global.play_button->visible, 0);
    EXPECT_EQ(app_global.stop_button->visible, 0);
    // The reason is on screen until a click dismisses it, and that click
    // does nothing else ("Open Wav" under it asks no dialog).
    for (int k = 0; k < 60; ++k) tick();
    ASSERT_EQ(app_global.msgbox->visible, 1);
    EXPECT_EQ(std::string(msgbox_text()), "sample rate 48000 Hz (only 44100)\n\nclick or press a key");
    EXPECT_STREQ(app_global.reason, "sample rate 48000 Hz (only 44100)");
    click(app_global.open_button);
    for (int k = 0; k < 60; ++k) tick();
    EXPECT_EQ(app_global.msgbox->visible, 0);
    EXPECT_EQ(dialog_script_calls(&dialog), 2);
    EXPECT_EQ(app_global.state, APP_IDLE);
}

// A cancel is tried with no sound loaded and again during playback. In both cases the handler
// skips releasing and loading and goes straight to a new analysis.
TEST(AppOpen, ACancelledDialogAnalysesTheCurrentSoundAgain) {
    ScratchDir scratch;
    ASSERT_EQ(start(1920, 1080), 1);
    tick();
    // Nothing loaded: the run ends in its first frame, showing "processing".
    open_file(nullptr);
    EXPECT_EQ(app_global.state, APP_PROCESSING);
    tick();
    EXPECT_EQ(app_global.state, APP_IDLE);
    EXPECT_STREQ(msgbox_text(), "processing");
    run_until_settled();

    write_wav("tone.wav", 2, harmonic_tone(220.0, 30000, 2));
    open_file("tone.wav");
    run_until_settled();
    int32_t estimates = app_global.pitch_count;
    ASSERT_GT(estimates, 100);
    // This copies the record, not the samples. It keeps the old data pointer, so the test can tell
    // later that the cancel left the very same block in place.
    SoundData loaded = app_global.sound;

    click(app_global.play_button);
    ASSERT_EQ(app_global.state, APP_PLAYING);
    std::vector<int16_t> block(SOUND_RING_BYTES / 2);
    // Mixing one block by hand moves the slot forward, and the next tick carries that to the bar.
    // Without it the bar would already be at 0 and its reset by the cancel could not be seen.
    mixer_mix(&app_global.mixer, block.data(), SOUND_RING_BYTES);
    tick();
    ASSERT_GT(bar(app_global.hscroll)->value, 0);
    open_file("");  // cancel while playing
    EXPECT_EQ(app_global.state, APP_PROCESSING);
    EXPECT_EQ(app_global.read_pos, 0);
    EXPECT_EQ(app_global.pitch_count, 0);
    EXPECT_EQ(bar(app_global.hscroll)->value, 0);
    EXPECT_EQ(app_global.sound.data, loaded.data);
    EXPECT_EQ(app_global.mixer.slots[0].sound, &app_global.sound);  // the sound plays on
    tick();
    EXPECT_STREQ(msgbox_text(), "Processing:27.30%");  // 32 steps of 1024 of 120000 bytes
    run_until_settled();
    // The second run over the same samples has to give the same number of estimates, which shows
    // that both the read position and the count were started afresh.
    EXPECT_EQ(app_global.pitch_count, estimates);
}

// ---------------------------------------------------------------------------
// Playback and the bars

// Opens a stereo file of `bytes` data bytes and runs its analysis.
void open_and_analyse(int32_t bytes) {
    // The tone is made in whole pairs, rounded up, and then cut to the exact byte count. For
    // 1000002 bytes that is 250001 pairs, or 500002 samples, cut to 500001, which leaves half a
    // pair at the end.
    std::vector<int16_t> samples = harmonic_tone(220.0, (bytes + 3) / 4, 2);
    samples.resize(static_cast<size_t>(bytes) / 2);
    write_wav("play.wav", 2, samples);
    open_file("play.wav");
    // A fatal assertion in a helper leaves only the helper, so the calling test would carry on
    // after a failure here.
    ASSERT_EQ(app_global.sound.size, bytes);
    run_until_settled();
}

// The size is deliberately 2 more than a multiple of 4, so unrounded starts would split a pair.
// The bar at 5000 gives 500001, rounded down to 500000, and the bar at its end gives 1000002,
// rounded down to 1000000.
TEST(AppPlay, StartsAtTheHorizontalBarsPositionOnAPairBoundary) {
    ScratchDir scratch;
    ASSERT_EQ(start(1920, 1080), 1);
    open_and_analyse(1000002);
    const struct { int32_t bar, start; } cases[] = {{5000, 500000}, {10000, 1000000}, {0, 0}, {1234, 123400}};
    for (const auto& c : cases) {
        bar(app_global.hscroll)->value = c.bar;
        tick();
        click(app_global.play_button);
        EXPECT_EQ(app_global.state, APP_PLAYING);
        EXPECT_EQ(app_global.mixer.slots[0].sound, &app_global.sound);
        EXPECT_EQ(app_global.mixer.slots[0].position, c.start) << c.bar;
        EXPECT_EQ(app_global.mixer.slots[0].loop, 0);
        // Only slot 0 may hold the sound. Starting several times in a row would show any slot that
        // an earlier round had left occupied.
        for (int32_t s = 1; s < MIXER_SLOTS; ++s) EXPECT_EQ(app_global.mixer.slots[s].sound, nullptr);
        tick();  // "Stop" takes the place of "Play"
        click(app_global.stop_button);
        EXPECT_EQ(app_global.state, APP_IDLE);
        tick();
    }
}

// The test mixes on its own thread between ticks, so the slot's position is known exactly at every
// frame. Cursor and bar are both derived from that position, the cursor in double precision and
// the bar in single, and the expectations repeat the same arithmetic.
TEST(AppPlay, CursorAndBarFollowSlotZeroUntilTheEnd) {
    ScratchDir scratch;
    ASSERT_EQ(start(1920, 1080), 1);
    open_and_analyse(400000);
    int32_t count = app_global.pitch_count;
    click(app_global.play_button);
    std::vector<int16_t> block(SOUND_RING_BYTES / 2);
    for (int k = 1; k <= 5; ++k) {
        mixer_mix(&app_global.mixer, block.data(), SOUND_RING_BYTES);  // what the audio thread does
        tick();
        int32_t pos = app_global.mixer.slots[0].position;
        ASSERT_EQ(pos, SOUND_RING_BYTES * k);
        EXPECT_EQ(app_global.cursor, static_cast<int32_t>(static_cast<double>(pos) / 400000 * count));
        EXPECT_EQ(bar(app_global.hscroll)->value, static_cast<int32_t>(static_cast<float>(pos) * 10000.0f / 400000.0f));
        EXPECT_EQ(app_global.play_button->visible, 0);
        EXPECT_EQ(app_global.stop_button->visible, 1);
    }
    // The frame at the cursor sits on the centre column of the plot.
    const Surface& plot = app_global.plot;
    // The dot at 220.5 Hz is drawn at the truncated row, and height - 220.5 cut to an integer is
    // height - 221.
    EXPECT_TRUE(bluish(pixel(plot, plot.width / 2 + 1, plot.height - 221)));

    for (int k = 0; k < 20; ++k) mixer_mix(&app_global.mixer, block.data(), SOUND_RING_BYTES);
    tick();
    EXPECT_EQ(app_global.mixer.slots[0].sound, nullptr);
    // Reaching the end empties the slot but does not change the state. The application stays in
    // playing, with cursor and bar at their ends, until "Stop" is clicked.
    EXPECT_EQ(app_global.state, APP_PLAYING);
    EXPECT_EQ(app_global.cursor, count);
    EXPECT_EQ(bar(app_global.hscroll)->value, APP_POSITION_RANGE);

    click(app_global.stop_button);
    EXPECT_EQ(app_global.state, APP_IDLE);
    tick();
    EXPECT_EQ(app_global.play_button->visible, 1);
    EXPECT_EQ(app_global.stop_button->visible, 0);
}

TEST(AppPlay, StopAndTheHorizontalBarEndPlayback) {
    ScratchDir scratch;
    ASSERT_EQ(start(1920, 1080), 1);
    open_and_analyse(400000);
    int32_t count = app_global.pitch_count;

    click(app_global.play_button);
    // The frame between the clicks is needed because "Play" and "Stop" share one place and a tick
    // decides which of them is visible.
    tick();
    click(app_global.stop_button);
    EXPECT_EQ(app_global.state, APP_IDLE);
    for (const MixerSlot& slot : app_global.mixer.slots) EXPECT_EQ(slot.sound, nullptr);

    // A click on the track right of the thumb pages forward by
    // 10000 x 16 / width and stops the sound at once.
    tick();
    click(app_global.play_button);
    tick();
    ASSERT_EQ(app_global.state, APP_PLAYING);
    float ax, ay;
    ui_object_absolute_pos(app_global.hscroll, &ax, &ay);
    click_at(ax + app_global.hscroll->width * 0.75f, ay + 12.0f);
    // 160000 / 1066 is 150 in whole numbers, so one page moves the bar from 0 to 150 and the
    // cursor to 1.5 % of the track. The bar was still at 0 because no block was mixed after
    // "Play".
    int32_t step = 10000 * 16 / 1066;
    EXPECT_EQ(bar(app_global.hscroll)->value, step);
    EXPECT_EQ(app_global.state, APP_IDLE);
    EXPECT_EQ(app_global.mixer.slots[0].sound, nullptr);
    EXPECT_EQ(app_global.cursor,
              static_cast<int32_t>(static_cast<float>(count) * (static_cast<float>(step) / 10000.0f)));
}

TEST(AppPlay, DraggingTheHorizontalThumbMovesTheCursor) {
    ScratchDir scratch;
    ASSERT_EQ(start(1920, 1080), 1);
    open_and_analyse(400000);
    float ax, ay;
    ui_object_absolute_pos(app_global.hscroll, &ax, &ay);
    // The thumb is 16 wide and starts at the left edge, so 8 pixels in is its middle. The
    // remaining travel is 1050 pixels, and dragging by 525 of them gives half of the range, 5000.
    cursor(UI_EVENT_CURSOR_DOWN, ax + 8.0f, ay + 12.0f);
    cursor(UI_EVENT_CURSOR_DRAG, ax + 8.0f + 525.0f, ay + 12.0f);  // half of 1066 - 16
    tick();
    cursor(UI_EVENT_CURSOR_UP, ax + 533.0f, ay + 12.0f);
    EXPECT_EQ(bar(app_global.hscroll)->value, 5000);
    EXPECT_EQ(app_global.cursor, app_global.pitch_count / 2);
}

TEST(AppPlay, TheVerticalBarSetsTheBaseFrequency) {
    ScratchDir scratch;
    ASSERT_EQ(start(1920, 1080), 1);
    tick();
    const UiObject* v = app_global.vscroll;
    float ax, ay;
    ui_object_absolute_pos(v, &ax, &ay);
    // The thumb is at the bottom (800); a click above it pages up.
    click_at(ax + 12.0f, ay + 1.0f);
    // The page is the thumb's length of 16 as a share of the bar's height, scaled to the range of
    // 800. The division is in whole numbers, so the expected value is cut in the same way as the
    // horizontal page.
    int32_t step = 16 * 800 / static_cast<int32_t>(v->height);
    EXPECT_EQ(bar(app_global.vscroll)->value, 800 - step);
    EXPECT_EQ(app_global.base_frequency, static_cast<float>(step));
    // The bar is less than 575 high, so a page is at least 22 and a hundred clicks ask for far
    // more than 800. The value must hold at 0 instead of going negative, which would push the base
    // frequency above 800.
    for (int k = 0; k < 100; ++k) click_at(ax + 12.0f, ay + 1.0f);
    EXPECT_EQ(bar(app_global.vscroll)->value, 0);
    EXPECT_EQ(app_global.base_frequency, 800.0f);
}

// ---------------------------------------------------------------------------
// Resizing

TEST(AppResize, ReCreatesTheScreenAtTheWindowsAspectAndThePlotNextFrame) {
    ScratchDir scratch;
    ASSERT_EQ(start(1920, 1080), 1);
    tick();
    resize(800.0f, 400.0f);
    const Runtime& rt = app_global.runtime;
    // 1130 x 565 keeps the window's aspect of 2 to 1 at 638450 pixels, close to the area used at
    // start-up. The surface is thus larger than the 800 x 400 window it is shown in.
    EXPECT_EQ(rt.surface_width, 1130);
    EXPECT_EQ(rt.surface_height, 565);
    EXPECT_EQ(rt.window_width, 800);
    EXPECT_EQ(rt.window_height, 400);
    EXPECT_EQ(rt.screen.width, 1130);
    EXPECT_EQ(rt.screen.height, 565);
    EXPECT_EQ(pixel(rt.screen, 1129, 564), WHITE);
    // The new screen replaces the old one in the arena. An old screen that was not given back
    // would appear here as an extra block.
    EXPECT_EQ(rt.arena_pool.block_count, 4u);

    // Resizing replaces only the screen. The plot and the bars take their new sizes during the
    // next frame, so their checks must follow this tick.
    tick();
    int32_t lh = app_global.logo.height;
    EXPECT_EQ(app_global.plot.width, 1106);
    EXPECT_EQ(app_global.plot.height, 565 - lh - 25);
    EXPECT_EQ(app_global.hscroll->width, 1130.0f);
    EXPECT_EQ(app_global.hscroll->y, 565.0f - 24.0f - 1.0f);
    EXPECT_EQ(app_global.vscroll->x, 1106.0f);
    EXPECT_EQ(app_global.vscroll->height, static_cast<float>(565 - lh - 25));
    // The bars are drawn at their new places.
    EXPECT_NE(pixel(rt.screen, 1110, lh + 40), WHITE);
    EXPECT_NE(pixel(rt.screen, 500, 565 - 12), WHITE);
}

// Two kinds of refusal are tried, one for lack of memory and one for unusable sizes. In both the
// old pixels pointer and the old dimensions must survive together, since a mixture would describe
// a surface that does not exist.
TEST(AppResize, KeepsTheOldScreenWithoutRoomOrForASizeWithNoSurface) {
    ScratchDir scratch;
    ASSERT_EQ(start(1920, 1080), 1);
    tick();
    Runtime& rt = app_global.runtime;
    Color* before = rt.screen.pixels;

    // Leave less room in the arena than a second screen needs.
    uint32_t keep = 1000000u;
    // A second screen of 1130 x 565 at 4 bytes a pixel needs about 2.55 million bytes, and this
    // leaves about one million free.
    void* hog = pool_alloc(&rt.arena_pool, rt.arena_pool.free_size - keep);
    ASSERT_NE(hog, nullptr);
    resize(800.0f, 400.0f);
    EXPECT_EQ(rt.screen.pixels, before);
    EXPECT_EQ(rt.surface_width, 1066);
    EXPECT_EQ(rt.surface_height, 600);
    EXPECT_EQ(rt.window_width, 960);
    tick();
    EXPECT_EQ(app_global.plot.width, 1042);
    // The memory is given back first, so the refusals below come from the sizes and not from a
    // full arena.
    pool_free(&rt.arena_pool, hog);

    const float bad[][2] = {{0.0f, 400.0f}, {800.0f, 0.0f}, {-5.0f, 400.0f},
                            {NAN, 400.0f},  {1.0f, 1e30f},  {1e30f, 1.0f}};
    // NaN is listed because every ordered comparison with it is false, so a plain test for zero or
    // less lets it through. The two extreme aspects are positive, but at a fixed area one side
    // would shrink to less than a pixel.
    for (const auto& size : bad) {
        resize(size[0], size[1]);
        EXPECT_EQ(rt.surface_width, 1066) << size[0] << "x" << size[1];
        EXPECT_EQ(rt.surface_height, 600);
        EXPECT_EQ(rt.screen.pixels, before);
    }
}

}  // namespace

// The reason's box is the only change a refused file makes to the classic
// viewer's screen: once dismissed, the screen is the empty viewer's again.
TEST(AppOpen, ADismissedReasonLeavesTheEmptyViewersScreen) {
    ScratchDir scratch;
    write_wav("rate.wav", 1, harmonic_tone(220.0, 20000, 1), 48000);
    ASSERT_EQ(start(2000, 1280), 1);
    for (int k = 0; k < 60; ++k) tick();
    const Surface& screen = app_global.runtime.screen;
    std::vector<Color> empty(screen.pixels, screen.pixels + screen.width * screen.height);
    dialog_script_push(&dialog, "rate.wav");
    UiEvent execute = {};
    execute.type = UI_EVENT_EXECUTE;
    app_on_open(app_global.open_button, &execute, &app_global);  // as the host's start file
    for (int k = 0; k < 60; ++k) tick();
    ASSERT_EQ(app_global.reason_up, 1);
    cursor(UI_EVENT_CURSOR_MOVE, 500.0f, 300.0f);
    cursor(UI_EVENT_CURSOR_DOWN, 500.0f, 300.0f);
    cursor(UI_EVENT_CURSOR_UP, 500.0f, 300.0f);
    for (int k = 0; k < 60; ++k) tick();
    ASSERT_EQ(app_global.msgbox->visible, 0);
    int32_t differ = 0, first = -1;
    for (size_t i = 0; i < empty.size(); ++i)
        if (screen.pixels[i] != empty[i]) {
            if (first < 0) first = static_cast<int32_t>(i);
            ++differ;
        }
    EXPECT_EQ(differ, 0) << "first at " << first % screen.width << ", " << first / screen.width;
}
