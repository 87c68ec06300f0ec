// The studio over the application, driven as the host drives it: the
// screen at the window's own size, the analysis and the fitted view, the
// readout, a click that seeks, a drag that selects, Play and L on the
// selection, the keys, a refused file's reason until dismissed; and the
// classic viewer deaf to the same wheel and keys.
#include "app/studio/studio_app.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/pitch.h"
#include "app/app.h"
#include "app/app_fixture.h"
#include "app/settings.h"
#include "app/studio/studio_draw.h"
#include "app/studio/studio_export.h"
#include "convert/convert.h"
#include "image/png_encode.h"

using namespace app_fixture;

namespace {

int32_t start_as(int32_t ui, int32_t screen_width, int32_t screen_height, const AppHost* host = &dialog_host) {
    studio_app_free(&app_global);  // the heap memory a studio before held
    std::memset(static_cast<void*>(&app_global), 0, sizeof app_global);
    app_audio_mixer.store(nullptr);
    dialog_script_reset(&dialog);
    AppOptions options = {};
    options.ui = ui;
    // The classic viewer's method and axis, chosen, as the tests below were
    // written for (the studio's own defaults: StudioAppTest.TheDefaults...).
    options.chosen = APP_CHOSE_ANALYSIS | APP_CHOSE_AXIS | APP_CHOSE_LABELS;
    return app_init(&app_global, &options, host, screen_width, screen_height);
}

void key(int32_t code, int32_t modifiers = 0) {
    UiEvent e = {};
    e.type = UI_EVENT_KEY_DOWN;
    e.key.key = code;
    e.key.modifiers = modifiers;
    app_on_event(&app_global, &e);
}

void wheel(float x, float y, float delta, int32_t modifiers = 0) {
    UiEvent e = {};
    e.type = UI_EVENT_CURSOR_WHEEL;
    e.cursor.x = x;
    e.cursor.y = y;
    e.cursor.wheel = delta;
    e.cursor.modifiers = modifiers;
    app_on_event(&app_global, &e);
}

void drag(float x0, float x1, float y) {
    cursor(UI_EVENT_CURSOR_MOVE, x0, y);
    cursor(UI_EVENT_CURSOR_DOWN, x0, y);
    cursor(UI_EVENT_CURSOR_DRAG, (x0 + x1) * 0.5f, y);
    cursor(UI_EVENT_CURSOR_DRAG, x1, y);
    cursor(UI_EVENT_CURSOR_UP, x1, y);
}

class StudioAppTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    std::string wav = "tone.wav";  // in the scratch directory, the working one

    // A stereo 220 Hz tone of two seconds (341 frames), analysed.
    void open_tone() {
        write_wav(wav, 2, harmonic_tone(220.0, 2 * 44100, 2));
        open_file(wav.c_str());
        run_until_settled();
        tick();
    }

    const StudioApp& sa() const { return *studio_app_of(&app_global); }
    const Studio& st() const { return studio_app_of(&app_global)->studio; }
    const StudioRect& plot() const { return studio_app_of(&app_global)->studio.layout.plot; }
    float plot_y() const { return static_cast<float>(plot().y + plot().height / 2); }
};

TEST_F(StudioAppTest, DrawsAtTheWindowsOwnSize) {
    ASSERT_EQ(start_as(APP_UI_STUDIO, 1920, 1080), 1);
    // The window starts at half the screen, and the screen is the window.
    EXPECT_EQ(app_global.runtime.screen.width, 960);
    EXPECT_EQ(app_global.runtime.screen.height, 540);
    EXPECT_FALSE(app_global.hscroll->visible);
    EXPECT_FALSE(app_global.vscroll->visible);
    resize(1280.0f, 700.0f);
    EXPECT_EQ(app_global.runtime.screen.width, 1280);
    EXPECT_EQ(app_global.runtime.screen.height, 700);
    // The plot runs from the labels' gutter to the right edge.
    EXPECT_EQ(plot().x, studio_gutter_width(app_global.options.labels));
    EXPECT_EQ(st().layout.gutter.width, plot().x);
    EXPECT_EQ(plot().x + plot().width, 1280);
    EXPECT_EQ(st().layout.status.y + st().layout.status.height, 700);
    // A window larger than the arena holds: the largest screen of its shape
    // that fits, stretched by the host.
    resize(3840.0f, 2160.0f);
    int64_t pixels = static_cast<int64_t>(app_global.runtime.screen.width) * app_global.runtime.screen.height;
    EXPECT_GT(pixels, 1900000);
    EXPECT_LE(pixels, 2097152);
    EXPECT_NEAR(static_cast<double>(app_global.runtime.screen.width) / app_global.runtime.screen.height, 16.0 / 9.0,
                0.01);
    resize(0.0f, 100.0f);  // no window: the screen stays
    EXPECT_GT(app_global.runtime.screen.width, 0);
}

TEST_F(StudioAppTest, ReadsOutSeeksSelectsPlaysAndLoops) {
    ASSERT_EQ(start_as(APP_UI_STUDIO, 1920, 1080), 1);
    resize(1200.0f, 600.0f);
    open_tone();
    ASSERT_EQ(sa().frames, app_global.pitch_count);
    ASSERT_GT(sa().frames, 300);
    EXPECT_EQ(st().view.span, sa().frames);  // the whole file in view

    // The readout under the mouse: the tone's note, and its time.
    cursor(UI_EVENT_CURSOR_MOVE, 600.0f, plot_y());
    tick();
    std::string status = sa().status;
    EXPECT_EQ(status.rfind("tone.wav | cepstrum | 0:00.9", 0), 0u) << status;
    EXPECT_NE(status.find(" A3 "), std::string::npos) << status;

    // A click seeks; Play plays from there to the end.
    click_at(static_cast<float>(plot().x) + plot().width / 4.0f, plot_y());
    int32_t frame = st().position;
    EXPECT_NEAR(frame, sa().frames / 4, 2);
    key(STUDIO_KEY_SPACE);
    ASSERT_EQ(app_global.state, APP_PLAYING);
    const MixerSlot& slot = app_global.mixer.slots[0];
    EXPECT_EQ(slot.sound, &studio_app_of(&app_global)->play);
    EXPECT_EQ(slot.loop, 0);
    EXPECT_EQ(sa().play_start + slot.position, frame * PITCH_HOP * 4);
    EXPECT_EQ(sa().play_start + sa().play.size, app_global.sound.size);
    key(STUDIO_KEY_SPACE);
    EXPECT_EQ(app_global.state, APP_IDLE);

    // A drag selects; the status line gives its length and mean; Play plays
    // it alone and L loops it.
    drag(600.0f, 900.0f, plot_y());
    ASSERT_TRUE(st().selection.active);
    int32_t first = st().selection.first, end = st().selection.end;
    EXPECT_EQ(st().position, first);
    tick();
    status = sa().status;
    EXPECT_NE(status.find(" | sel 0:00.5"), std::string::npos) << status;
    EXPECT_NE(status.find(" mean 2"), std::string::npos) << status;
    key(STUDIO_KEY_L);
    EXPECT_EQ(st().loop, 1);
    click(app_global.play_button);
    ASSERT_EQ(app_global.state, APP_PLAYING);
    EXPECT_EQ(slot.loop, 1);
    EXPECT_EQ(sa().play_start, first * PITCH_HOP * 4);
    EXPECT_EQ(sa().play.size, (end - first) * PITCH_HOP * 4);
    EXPECT_EQ(slot.position, 0);
    tick();
    EXPECT_NE(std::string(sa().status).find(" | loop"), std::string::npos);

    // Following the sound: the mixer's position moves the play position.
    {
        int16_t block[512];
        app_global.mixer.slots[0].position = 0;
        mixer_mix(&app_global.mixer, block, sizeof block);  // 256 pairs: one frame
        tick();
        EXPECT_EQ(st().position, first + 1);
    }

    // Escape clears the selection; playback goes on from the position to the end.
    key(STUDIO_KEY_ESCAPE);
    EXPECT_FALSE(st().selection.active);
    EXPECT_EQ(app_global.state, APP_PLAYING);
    EXPECT_EQ(sa().play_start + sa().play.size, app_global.sound.size);
    app_stop_playback(&app_global);
}

TEST_F(StudioAppTest, TheFastRunGivesTheClassicEstimatesBitForBit) {
    // Both methods, over a file longer than a tick's frames: the studio's
    // batches on every core against the classic viewer's one step a time.
    std::vector<int16_t> samples = harmonic_tone(196.0, 44100 * 50, 1);
    for (size_t i = 0; i < samples.size(); i += 44100 * 3) {
        for (size_t k = i; k < i + 8000 && k < samples.size(); ++k) samples[k] = 0;  // rests
    }
    write_wav("long.wav", 1, samples);
    for (int32_t method : {PITCH_METHOD_CEPSTRUM, PITCH_METHOD_ACCURATE}) {
        std::vector<float> tracks[2];
        for (int32_t ui : {APP_UI_CLASSIC, APP_UI_STUDIO}) {
            studio_app_free(&app_global);  // the heap memory a studio before held
            std::memset(static_cast<void*>(&app_global), 0, sizeof app_global);
            app_audio_mixer.store(nullptr);
            dialog_script_reset(&dialog);
            AppOptions options = {};
            options.ui = ui;
            options.analysis = method;
            options.chosen = APP_CHOSE_ANALYSIS;
            ASSERT_EQ(app_init(&app_global, &options, &dialog_host, 1920, 1080), 1);
            open_file("long.wav");
            int frames = run_until_settled();
            if (ui == APP_UI_STUDIO) {
                EXPECT_LT(frames, 40) << method;  // 8613 frames, 8192 a tick, and the box's closing
                EXPECT_EQ(sa().frames, app_global.pitch_count);
                EXPECT_EQ(sa().has_confidence, pitch_method(method)->has_confidence);
            }
            const float* track = ui == APP_UI_STUDIO ? sa().track.hz : app_global.pitch;
            tracks[ui].assign(track, track + app_global.pitch_count);
        }
        ASSERT_GT(tracks[0].size(), 8192u);
        ASSERT_EQ(tracks[0].size(), tracks[1].size()) << method;
        EXPECT_EQ(std::memcmp(tracks[0].data(), tracks[1].data(), tracks[0].size() * sizeof(float)), 0) << method;
    }
    // The accurate method's confidence reaches the status line.
    cursor(UI_EVENT_CURSOR_MOVE, 600.0f, plot_y());
    tick();
    EXPECT_NE(std::string(sa().status).find(" conf 0."), std::string::npos) << sa().status;
}

TEST_F(StudioAppTest, TheMouseMovedDuringTheAnalysisIsReadOutAfterIt) {
    ASSERT_EQ(start_as(APP_UI_STUDIO, 1920, 1080), 1);
    resize(1200.0f, 600.0f);
    write_wav(wav, 2, harmonic_tone(220.0, 2 * 44100, 2));
    open_file(wav.c_str());
    ASSERT_EQ(app_global.state, APP_PROCESSING);
    cursor(UI_EVENT_CURSOR_MOVE, 600.0f, plot_y());  // the message box is up
    run_until_settled();
    tick();
    std::string status = sa().status;
    EXPECT_EQ(status.rfind("tone.wav | cepstrum | 0:00.9", 0), 0u) << status;
}

TEST_F(StudioAppTest, KeysAndWheelMoveTheView) {
    ASSERT_EQ(start_as(APP_UI_STUDIO, 1920, 1080), 1);
    resize(1200.0f, 600.0f);
    open_tone();
    double whole = st().view.span;
    // The wheel turns where the cursor last moved to, whatever position
    // its own event works out.
    cursor(UI_EVENT_CURSOR_MOVE, 300.0f, plot_y());
    double before = studio_view_frame_at(&st().view, 300.0 - plot().x);
    wheel(302.0f, plot_y() + 7.0f, 120.0f);
    EXPECT_NEAR(studio_view_frame_at(&st().view, 300.0 - plot().x), before, 1e-9);
    EXPECT_NEAR(st().view.span, whole * STUDIO_WHEEL_ZOOM, 1e-9);
    double range = st().view.high - st().view.low;
    wheel(300.0f, plot_y(), 120.0f, UI_MOD_SHIFT);
    EXPECT_NEAR(st().view.high - st().view.low, range * STUDIO_WHEEL_ZOOM, 1e-9);
    key(STUDIO_KEY_0);
    EXPECT_EQ(st().view.span, whole);
    key(STUDIO_KEY_PLUS, UI_MOD_SHIFT);
    EXPECT_EQ(st().view.span, whole * 0.5);
    key(STUDIO_KEY_END);
    EXPECT_EQ(st().position, sa().frames - 1);
    key(STUDIO_KEY_LEFT);
    EXPECT_EQ(st().position, sa().frames - 2);
    key(STUDIO_KEY_HOME);
    EXPECT_EQ(st().position, 0);

    // Ctrl+O opens the dialog: here it opens the same file again.
    dialog_script_push(&dialog, wav.c_str());
    key(STUDIO_KEY_O, UI_MOD_CTRL);
    EXPECT_EQ(app_global.state, APP_PROCESSING);
    run_until_settled();
    EXPECT_EQ(st().view.span, whole);
}

TEST_F(StudioAppTest, ARefusedFileSaysWhyUntilDismissed) {
    ASSERT_EQ(start_as(APP_UI_STUDIO, 1920, 1080), 1);
    // Neither the viewer's reader nor the converter (where built) takes it:
    // the reason is the converter's, the reader tried last.
    std::string bad = "bad.wav";
    std::FILE* f = std::fopen(bad.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("RIFF....WAVEjunk, no sound in it", f);
    std::fclose(f);
    open_file(bad.c_str());
    for (int k = 0; k < 40; ++k) tick();
    ASSERT_TRUE(app_global.msgbox->visible);
    std::string text = msgbox_text();
    const char* expected = convert_available() ? "not a sound file this program reads" : "too short for a WAV header";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_NE(text.find("click or press a key"), std::string::npos) << text;
    EXPECT_NE(std::string(app_global.reason).find(expected), std::string::npos) << app_global.reason;
    // A key dismisses it, and does nothing else.
    key(STUDIO_KEY_SPACE);
    for (int k = 0; k < 40; ++k) tick();
    EXPECT_FALSE(app_global.msgbox->visible);
    EXPECT_EQ(app_global.state, APP_IDLE);
    tick();
    EXPECT_EQ(std::string(sa().status), "no file | cepstrum");
}

TEST_F(StudioAppTest, AFileOfAnotherFormIsConvertedOnceAndItsSamplesGoWithTheNextFile) {
    if (!convert_available()) GTEST_SKIP() << "this build has no converter";
    ASSERT_EQ(start_as(APP_UI_STUDIO, 1920, 1080), 1);
    // Two seconds of stereo at 48 kHz: the first channel, at 44100 Hz.
    write_wav("48k.wav", 2, harmonic_tone(220.0, 2 * 48000, 2), 48000);
    open_file("48k.wav");
    EXPECT_EQ(app_global.state, APP_PROCESSING);
    EXPECT_EQ(app_global.sound.size, 0);  // converted on the frames that follow
    run_until_settled();
    tick();
    EXPECT_EQ(app_global.sound.pool, nullptr);
    EXPECT_EQ(app_global.sound.data, sa().converted);
    EXPECT_EQ(app_global.sound.stereo, 0);
    EXPECT_NEAR(app_global.sound.size / 2, 2 * 44100, 64);
    EXPECT_EQ(sa().frames, app_global.pitch_count);
    EXPECT_GT(sa().frames, 340);
    EXPECT_EQ(app_global.reason[0], 0);
    EXPECT_NE(std::string(sa().status).find("48k.wav | cepstrum"), std::string::npos) << sa().status;
    // It plays: the mixer reads the converted block.
    studio_app_play(&app_global);
    EXPECT_EQ(app_global.state, APP_PLAYING);
    EXPECT_EQ(sa().play.data, sa().converted);
    // A cancelled dialog analyses the same samples again, converting nothing.
    const int16_t* held = sa().converted;
    open_file("");
    EXPECT_EQ(sa().convert, nullptr);
    run_until_settled();
    EXPECT_EQ(sa().converted, held);
    EXPECT_GT(sa().frames, 340);
    // The next file, one the reader takes, replaces them (ASan sees the
    // block given back).
    write_wav("44k.wav", 1, harmonic_tone(220.0, 44100, 1));
    open_file("44k.wav");
    run_until_settled();
    EXPECT_EQ(sa().converted, nullptr);
    EXPECT_NE(app_global.sound.pool, nullptr);
    EXPECT_EQ(app_global.sound.size, 2 * 44100);
    app_stop_playback(&app_global);
}

TEST_F(StudioAppTest, TheDefaultsAreItsBestPictureAndWhatWasChosenStays) {
    // Nothing chosen: the accurate method on the semitone axis, lines with
    // their names and frequencies; the classic viewer keeps its own.
    for (int32_t ui : {APP_UI_CLASSIC, APP_UI_STUDIO}) {
        studio_app_free(&app_global);  // the heap memory a studio before held
        std::memset(static_cast<void*>(&app_global), 0, sizeof app_global);
        dialog_script_reset(&dialog);
        AppOptions options = {};
        options.ui = ui;
        ASSERT_EQ(app_init(&app_global, &options, &dialog_host, 1920, 1080), 1);
        bool studio = ui == APP_UI_STUDIO;
        EXPECT_EQ(app_global.options.analysis, studio ? PITCH_METHOD_ACCURATE : PITCH_METHOD_CEPSTRUM);
        EXPECT_EQ(app_global.options.axis, studio ? APP_AXIS_SEMITONE : APP_AXIS_HZ);
        EXPECT_EQ(app_global.options.labels, studio ? APP_LABELS_BOTH : APP_LABELS_HZ);
    }
    // A tone at 220 Hz (A3, note 57) with a stray octave above it in a few
    // frames: the view fits the voice, not the axis nor the stray octave.
    open_tone();
    const StudioView& v = st().view;
    EXPECT_EQ(v.axis, APP_AXIS_SEMITONE);
    EXPECT_LT(v.low, 57.0);
    EXPECT_GT(v.high, 57.0);
    EXPECT_NEAR(v.high - v.low, STUDIO_FIT_MIN_NOTES, 1e-9);
    EXPECT_EQ(std::string(sa().status).rfind("tone.wav | accurate | ", 0), 0u) << sa().status;
    std::vector<float> track(1000, 220.0f);
    for (int i = 0; i < 8; ++i) track[100 + i] = 440.0f;
    for (int i = 0; i < 200; ++i) track[500 + i] = 0.0f;
    StudioView fitted = studio_view_make(800, 400, 1000, APP_AXIS_SEMITONE);
    studio_view_fit_voiced(&fitted, track.data(), 1000);
    EXPECT_NEAR((fitted.low + fitted.high) * 0.5, 57.0, 1e-9);
    // '0' shows the same fit again after a zoom.
    studio_view_zoom_value(&fitted, 10.0, 0.5);
    studio_view_fit(&fitted);
    EXPECT_NEAR((fitted.low + fitted.high) * 0.5, 57.0, 1e-9);
    // Nothing voiced: the axis's own fitting range.
    std::vector<float> silent(1000, 0.0f);
    studio_view_fit_voiced(&fitted, silent.data(), 1000);
    EXPECT_EQ(fitted.low, STUDIO_NOTE_FIT_LOW);
    EXPECT_EQ(fitted.high, STUDIO_NOTE_FIT_HIGH);
    // What a settings file or a command line chose stays, in the studio too.
    AppOptions options = {};
    options.ui = APP_UI_STUDIO;
    char message[SETTINGS_MESSAGE_SIZE];
    ASSERT_EQ(settings_apply(&options, "analysis", "cepstrum", message), 1);
    ASSERT_EQ(settings_apply(&options, "axis", "hz", message), 1);
    studio_app_free(&app_global);  // the heap memory a studio before held
    std::memset(static_cast<void*>(&app_global), 0, sizeof app_global);
    ASSERT_EQ(app_init(&app_global, &options, &dialog_host, 1920, 1080), 1);
    EXPECT_EQ(app_global.options.analysis, PITCH_METHOD_CEPSTRUM);
    EXPECT_EQ(app_global.options.axis, APP_AXIS_HZ);
    EXPECT_EQ(app_global.options.labels, APP_LABELS_BOTH);
}

// No text over text at any size: every label and readout the studio draws
// (note labels, ruler labels, the play position's readout, the status
// line) and the buttons, each box apart from every other and whole on the
// screen, with the play position at the start (unvoiced there: the readout
// on the ruler), in the middle and at the end, the mouse on the plot and a
// stretch selected.
TEST_F(StudioAppTest, NoTextOverTextAtAnySize) {
    std::vector<int16_t> samples = harmonic_tone(196.0, 3 * 44100, 1);
    for (size_t k = 0; k < 22050; ++k) samples[k] = 0;  // half a second of silence first
    write_wav("rest.wav", 1, samples);
    const int32_t sizes[][2] = {{960, 540}, {1920, 1080}, {320, 240}};
    for (const auto& size : sizes) {
        for (int32_t labels : {APP_LABELS_HZ, APP_LABELS_NOTE, APP_LABELS_BOTH}) {
            studio_app_free(&app_global);  // the heap memory a studio before held
            std::memset(static_cast<void*>(&app_global), 0, sizeof app_global);
            dialog_script_reset(&dialog);
            AppOptions options = {};
            options.ui = APP_UI_STUDIO;
            options.labels = labels;
            options.chosen = APP_CHOSE_LABELS;
            ASSERT_EQ(app_init(&app_global, &options, &dialog_host, 1920, 1080), 1);
            resize(static_cast<float>(size[0]), static_cast<float>(size[1]));
            // The screen is the window, or at 320 x 240 the smallest screen
            // the studio lays out, shrunk over it.
            int32_t sw = size[0] > STUDIO_APP_MIN_WIDTH ? size[0] : STUDIO_APP_MIN_WIDTH;
            int32_t sh = size[1] > STUDIO_APP_MIN_HEIGHT ? size[1] : STUDIO_APP_MIN_HEIGHT;
            ASSERT_EQ(app_global.runtime.screen.width, sw);
            ASSERT_EQ(app_global.runtime.screen.height, sh);
            open_file("rest.wav");
            run_until_settled();
            tick();
            ASSERT_GT(sa().frames, 500);
            ASSERT_GT(plot().width, 0);
            ASSERT_GT(plot().height, 0);
            cursor(UI_EVENT_CURSOR_MOVE, static_cast<float>(plot().x + plot().width / 2), plot_y());
            studio_app_of(&app_global)->studio.selection = {sa().frames / 3, sa().frames / 2, 1};
            for (int32_t position : {0, sa().frames / 2, sa().frames - 1}) {
                studio_set_position(&studio_app_of(&app_global)->studio, position);
                tick();
                StudioBoxes boxes = {};
                const StudioApp& a = sa();
                StudioScene scene = {&a.studio,          a.track.hz, a.frames, labels,   1, a.status,
                                     a.track.confidence, &boxes,     0.0f,     a.layers, 0};
                studio_draw_plot(&app_global.runtime.screen, &scene);
                studio_draw_status(&app_global.runtime.screen, &scene);
                ASSERT_GT(boxes.count, 4);
                for (UiObject* button : {app_global.open_button, app_global.play_button}) {
                    float x = 0.0f, y = 0.0f;
                    ui_object_absolute_pos(button, &x, &y);
                    boxes.items[boxes.count++] = {static_cast<int32_t>(x), static_cast<int32_t>(y),
                                                  static_cast<int32_t>(button->width),
                                                  static_cast<int32_t>(button->height)};
                }
                std::string where = std::to_string(size[0]) + "x" + std::to_string(size[1]) + " labels " +
                                    std::to_string(labels) + " position " + std::to_string(position);
                for (int32_t i = 0; i < boxes.count; ++i) {
                    const StudioRect& p = boxes.items[i];
                    EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x + p.width <= sw && p.y + p.height <= sh)
                        << where << ": box " << i << " of " << boxes.count << " off the screen: " << p.x << "," << p.y
                        << " " << p.width << "x" << p.height;
                    for (int32_t j = i + 1; j < boxes.count; ++j) {
                        const StudioRect& q = boxes.items[j];
                        bool meet =
                            p.x < q.x + q.width && q.x < p.x + p.width && p.y < q.y + q.height && q.y < p.y + p.height;
                        EXPECT_FALSE(meet) << where << ": boxes " << i << " (" << p.x << "," << p.y << " " << p.width
                                           << "x" << p.height << ") and " << j << " (" << q.x << "," << q.y << " "
                                           << q.width << "x" << q.height << ")";
                    }
                }
            }
        }
    }
    // Below the smallest screen the studio lays out, that screen, shrunk.
    resize(200.0f, 150.0f);
    EXPECT_EQ(app_global.runtime.screen.width, STUDIO_APP_MIN_WIDTH);
    EXPECT_EQ(app_global.runtime.screen.height, STUDIO_APP_MIN_HEIGHT);
    EXPECT_EQ(app_global.runtime.window_width, 200);
    EXPECT_GT(plot().height, 0);
}

// What the host was asked for: titles set, and which dialog.
std::vector<std::string> titles;
int32_t sound_dialogs = 0;

TEST_F(StudioAppTest, TheTitleNamesTheFileAndTheDialogFiltersSoundFiles) {
    titles.clear();
    sound_dialogs = 0;
    AppHost host = dialog_host;
    host.set_title = [](const char* title, void*) { titles.push_back(title); };
    host.open_sound_dialog = [](char path[APP_PATH_SIZE], void* user) {
        ++sound_dialogs;
        return dialog_script_answer(path, user);
    };
    for (int32_t ui : {APP_UI_CLASSIC, APP_UI_STUDIO}) {
        ASSERT_EQ(start_as(ui, 1920, 1080, &host), 1);
        open_tone();
    }
    // The classic viewer kept its title and its plain dialog; the studio
    // asked for the sound filter once and named the file and the method.
    EXPECT_EQ(sound_dialogs, 1);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "Velmora - tone.wav (cepstrum)");
    EXPECT_NE(std::string(sa().status).find("tone.wav | cepstrum"), std::string::npos);
}

TEST_F(StudioAppTest, TheClassicViewerIgnoresTheWheelAndKeys) {
    // The same wheel and keys leave the classic viewer's state and screen
    // as they were.
    ASSERT_EQ(start_as(APP_UI_CLASSIC, 1920, 1080), 1);
    open_tone();
    for (int k = 0; k < 60; ++k) tick();
    std::vector<Color> before(app_global.runtime.screen.pixels, app_global.runtime.screen.pixels + 1066 * 600);
    int32_t cursor_before = app_global.cursor;
    wheel(500.0f, 300.0f, 120.0f);
    wheel(500.0f, 300.0f, -240.0f, UI_MOD_SHIFT);
    for (int32_t code : {STUDIO_KEY_SPACE, STUDIO_KEY_HOME, STUDIO_KEY_END, STUDIO_KEY_RIGHT, STUDIO_KEY_PLUS,
                         STUDIO_KEY_0, STUDIO_KEY_L, STUDIO_KEY_ESCAPE})
        key(code);
    key(STUDIO_KEY_O, UI_MOD_CTRL);
    for (int k = 0; k < 3; ++k) tick();
    EXPECT_EQ(app_global.state, APP_IDLE);
    EXPECT_EQ(app_global.cursor, cursor_before);
    ASSERT_EQ(app_global.runtime.screen.width, 1066);
    EXPECT_EQ(std::memcmp(before.data(), app_global.runtime.screen.pixels, before.size() * sizeof(Color)), 0);
}

}  // namespace

// Ctrl+C, Ctrl+S and Ctrl+E through the host's seams (here the scripted
// dialog): what is copied and written, a cancel, a failure's reason, and
// the picture taken after the frame that follows the key.
TEST_F(StudioAppTest, ExportsGoThroughTheHostsSeams) {
    ASSERT_EQ(start_as(APP_UI_STUDIO, 960, 540), 1);
    key(STUDIO_KEY_S, UI_MOD_CTRL);
    EXPECT_EQ(dialog.save_calls, 0) << "nothing to save before a track";
    open_tone();
    auto read = [](const char* path) {
        std::string text;
        if (std::FILE* f = std::fopen(path, "rb")) {
            char chunk[4096];
            for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
            std::fclose(f);
        }
        return text;
    };

    key(STUDIO_KEY_C, UI_MOD_CTRL);
    char status[STUDIO_TEXT_SIZE];
    studio_app_status(&app_global, status);
    EXPECT_STREQ(dialog.clipboard, status);
    EXPECT_NE(std::string(dialog.clipboard).find("tone.wav | cepstrum"), std::string::npos) << dialog.clipboard;

    // A cancel writes nothing; the name offered is the sound's, as CSV.
    key(STUDIO_KEY_S, UI_MOD_CTRL);
    EXPECT_EQ(dialog.save_calls, 1);
    EXPECT_STREQ(dialog.suggested, "tone.csv");
    EXPECT_EQ(dialog.saved, 0);

    // A selection, saved as JAMS by its name.
    drag(300.0f, 500.0f, static_cast<float>(plot().y + plot().height / 2));
    ASSERT_TRUE(st().selection.active);
    dialog_script_push_save(&dialog, "cut.JAMS");
    key(STUDIO_KEY_S, UI_MOD_CTRL);
    EXPECT_EQ(dialog.saved, 1);
    EXPECT_EQ(read("cut.JAMS"),
              studio_export_track_text(sa().track.hz, nullptr, sa().frames, app_global.sound.size, 1,
                                       st().selection.first, st().selection.end, TRACK_FORMAT_JAMS, "tone.wav"));
    EXPECT_FALSE(app_global.reason_up);

    // The picture waits for the next frame, and the studio is not at rest
    // until it is taken.
    dialog_script_push_save(&dialog, "view.png");
    key(STUDIO_KEY_E, UI_MOD_CTRL | UI_MOD_SHIFT);
    EXPECT_EQ(read("view.png"), "");
    EXPECT_EQ(app_at_rest(&app_global), 0);
    tick();
    std::vector<uint8_t> png = png_encode(&app_global.runtime.screen, 2);
    EXPECT_EQ(read("view.png"), std::string(png.begin(), png.end()));
    EXPECT_EQ(dialog.saved, 2);

    // A folder that is not there: the reason on screen, nothing written.
    dialog_script_push_save(&dialog, "missing/t.csv");
    key(STUDIO_KEY_S, UI_MOD_CTRL);
    EXPECT_TRUE(app_global.reason_up);
    EXPECT_EQ(std::string(app_global.reason).rfind("Cannot save: ", 0), 0u) << app_global.reason;
    EXPECT_EQ(dialog.saved, 2);
}
