// The render side of the host over the fake platform, with the real
// application behind it.
#include "host/render.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/app.h"
#include "convert/convert.h"
#include "host/fake/platform_fake.h"
#include "host/files.h"
#include "ui/button_frame.h"

static FakePlatform fake_platform;  // the test host's record, this file's

static int64_t at(int32_t x, int32_t y) {
    return static_cast<int64_t>((static_cast<uint32_t>(y) & 0xFFFF) << 16 | (static_cast<uint32_t>(x) & 0xFFFF));
}

// A start file that is no WAV file leaves the viewer without a sound and
// says so.
static void expect_unreadable_start_file_reported() {
    ASSERT_EQ(host_set_start_file(&host_render.files, VELMORA_SOURCE_DIR "/analysis/testdata/bits8.wav"), 1);
    testing::internal::CaptureStderr();
    host_render_start();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(app_global.sound.size, 0);
    EXPECT_NE(err.find("bits8.wav: 8 bits per sample (only 16)\n"), std::string::npos) << err;
    // And on screen, until dismissed.
    EXPECT_EQ(app_global.msgbox->visible, 1);
    EXPECT_EQ(app_global.reason_up, 1);
    EXPECT_STREQ(app_global.reason, "8 bits per sample (only 16)");
}

class HostRenderTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(chdir(VELMORA_SOURCE_DIR), 0);
        fake_platform_reset(&fake_platform);
        std::memset(&host_render, 0, sizeof host_render);
        app_release(&app_global);
        std::memset(&app_global, 0, sizeof app_global);
        HostEvent stale;
        while (host_queue_pop(&stale)) {}
        AppOptions options = {};
        AppHost host = host_app_host(&host_render.files);
        ASSERT_EQ(app_init(&app_global, &options, &host, 1920, 1080), 1);  // surface 1066 x 600, window 960 x 540
        const Runtime* rt = &app_global.runtime;
        ASSERT_EQ(host_create_window(rt->surface_width, rt->surface_height, rt->window_width, rt->window_height), 1);
        host_input_reset(&host_render.input);
    }
    // The window pixel over a point of the surface.
    static int64_t window_pixel(float x, float y) {
        const Runtime* rt = &app_global.runtime;
        return at(static_cast<int32_t>(std::lround(x * rt->window_width / rt->surface_width)),
                  static_cast<int32_t>(std::lround(y * rt->window_height / rt->surface_height)));
    }
    static void click_centre(UiObject* object) {
        float x, y;
        ui_object_absolute_pos(object, &x, &y);
        int64_t where = window_pixel(x + object->width / 2, y + object->height / 2);
        int64_t result;
        host_window_proc(HOST_WM_MOUSEMOVE, 0, where, &result);
        host_window_proc(HOST_WM_LBUTTONDOWN, HOST_MK_LBUTTON, where, &result);
        host_window_proc(HOST_WM_LBUTTONUP, 0, where, &result);
    }
};

TEST(HostSwap, RedAndBlueChangePlaces) {
    uint32_t pixels[] = {0xFF0000FF, 0x80112233, 0x00FF00FF, 0xFFFFFFFF, 0};
    const uint32_t swapped[] = {0xFFFF0000, 0x80332211, 0x00FF00FF, 0xFFFFFFFF, 0};
    host_swap_red_blue(pixels, 5);
    for (int i = 0; i < 5; i++) EXPECT_EQ(pixels[i], swapped[i]) << i;
    host_swap_red_blue(pixels, 4);
    EXPECT_EQ(pixels[0], 0xFF0000FFu);
    EXPECT_EQ(pixels[4], 0u);  // the count is kept to
}

TEST_F(HostRenderTest, BitmapInTheSurfaceOrderIsDrawnAsIs) {
    EXPECT_EQ(fake_platform.bitmap_format, PLATFORM_PIXELS_RGBA);
    EXPECT_EQ(fake_platform.bitmap_width, 1066);
    EXPECT_EQ(fake_platform.bitmap_height, 600);
    app_global.runtime.screen.pixels[0] = 0xFF0000FF;
    host_present();
    EXPECT_EQ(fake_platform.presented_first, 0xFF0000FFu);
    EXPECT_EQ(fake_platform.present_draw_width, 960);
    EXPECT_EQ(fake_platform.present_draw_height, 540);
}

// The picture the window shows already (same pixels, size and place as
// the last frame the platform took) is presented as such, so that a
// backend can skip its copy; any change, a dropped frame or a new bitmap
// is presented in full.
TEST_F(HostRenderTest, UnchangedFrameIsPresentedAsTheSame) {
    uint32_t* pixels = app_global.runtime.screen.pixels;
    const struct {
        const char* what;
        int32_t flip;   // change a pixel first
        int32_t drops;  // the platform drops the frame unseen
        int32_t same;   // what the present says
    } steps[] = {
        {"first frame", 0, 0, 0},      {"again", 0, 0, 1},
        {"a pixel changed", 1, 0, 0},  {"again", 0, 0, 1},
        {"changed, dropped", 1, 1, 0}, {"the window shows the older one", 0, 1, 0},
        {"taken at last", 0, 0, 0},    {"again", 0, 0, 1},
    };
    for (const auto& s : steps) {
        if (s.flip) pixels[5] ^= 1;
        fake_platform.present_drops = s.drops;
        host_present();
        EXPECT_EQ(fake_platform.present_same, s.same) << s.what;
        EXPECT_EQ(fake_platform.presented_with_pixels, 1) << s.what;
    }
    ASSERT_EQ(host_create_bitmap(1066, 600), 1);
    host_present();
    EXPECT_EQ(fake_platform.present_same, 0) << "a new bitmap holds nothing yet";
    host_render.draw_width = 800;
    host_present();
    EXPECT_EQ(fake_platform.present_same, 0) << "drawn elsewhere";
    host_present();
    EXPECT_EQ(fake_platform.present_same, 1);
}

// The render thread waits for input only where the platform allows it,
// once the picture has come out the same, and while nothing can change it.
TEST_F(HostRenderTest, RestsOnlyWhileNothingCanChangeThePicture) {
    // Asked with idle_waits on, passes run with it off: the fake's queue
    // would keep a resting pass waiting for its whole timeout.
    auto may_rest = [] {
        host_platform.idle_waits = 1;
        int32_t rests = host_render_may_rest();
        host_platform.idle_waits = 0;
        return rests;
    };
    auto frames_until_rest = [&](int32_t limit) {
        int32_t passes = 0;
        while (!may_rest() && passes < limit) {
            fake_platform.time_ms += 16;
            host_render_pass();
            passes++;
        }
        return passes;
    };
    // At start the brackets ease in to their resting place.
    host_render_pass();
    EXPECT_EQ(may_rest(), 0);
    EXPECT_GT(frames_until_rest(200), 2);
    EXPECT_EQ(may_rest(), 1);
    EXPECT_EQ(host_render_may_rest(), 0) << "the default platform runs frames always";

    // The cursor onto "Open Wav": its brackets ease out over frames, and
    // no pass in between may rest.
    float x, y;
    ui_object_absolute_pos(app_global.open_button, &x, &y);
    int64_t result;
    host_window_proc(HOST_WM_MOUSEMOVE, 0, window_pixel(x + 10, y + 10), &result);
    fake_platform.time_ms += 16;
    host_render_pass();
    EXPECT_EQ(may_rest(), 0) << "a changed picture";
    EXPECT_EQ(button_frame_at_rest(app_global.open_button), 0);
    EXPECT_GT(frames_until_rest(200), 2);
    EXPECT_EQ(button_frame_at_rest(app_global.open_button), 1);
    EXPECT_EQ(host_render.shown_again, 1);

    // Under analysis, with the message box up, while playing: no rest.
    app_global.state = APP_PROCESSING;
    EXPECT_EQ(may_rest(), 0);
    app_global.state = APP_IDLE;
    app_global.msgbox->visible = 1;
    EXPECT_EQ(may_rest(), 0);
    app_global.msgbox->visible = 0;
    app_global.state = APP_PLAYING;
    EXPECT_EQ(may_rest(), 0);
    app_global.state = APP_IDLE;
    EXPECT_EQ(may_rest(), 1);
}

TEST_F(HostRenderTest, BlueGreenRedBitmapStillShowsRed) {
    fake_platform.refuse_rgba = 1;
    ASSERT_EQ(host_create_bitmap(1066, 600), 1);
    EXPECT_EQ(fake_platform.bitmap_format, PLATFORM_PIXELS_BGRA);
    EXPECT_EQ(host_render.swap_red_blue, 1);
    // Red as the surface writes it; in blue-green-red-alpha order red's
    // bytes are 00 00 FF FF, which is 0xFFFF0000 as a number.
    app_global.runtime.screen.pixels[0] = 0xFF0000FF;
    host_present();
    EXPECT_EQ(fake_platform.presented_first, 0xFFFF0000u);
}

TEST_F(HostRenderTest, NoBitmapFormatMeansOnlyClearing) {
    fake_platform.refuse_rgba = 1;
    fake_platform.refuse_bgra = 1;
    EXPECT_EQ(host_create_bitmap(1066, 600), 0);
    host_present();
    EXPECT_EQ(fake_platform.presented_with_pixels, 0);
    EXPECT_EQ(fake_platform.present_count, 1);

    expect_unreadable_start_file_reported();
}

TEST_F(HostRenderTest, ResizeRemakesTheBitmapAtTheNewSurface) {
    int64_t result;
    int32_t made = fake_platform.bitmap_count;
    // Minimised: nothing reaches the application and the bitmap stays.
    host_window_proc(HOST_WM_SIZE, 1, 0, &result);
    host_render_pass();
    EXPECT_EQ(fake_platform.bitmap_count, made);
    EXPECT_EQ(app_global.runtime.surface_width, 1066);

    host_window_proc(HOST_WM_SIZE, 0, at(800, 400), &result);
    host_render_pass();
    EXPECT_EQ(app_global.runtime.surface_width, 1130);
    EXPECT_EQ(app_global.runtime.surface_height, 565);
    EXPECT_EQ(fake_platform.bitmap_count, made + 1);
    EXPECT_EQ(fake_platform.bitmap_width, 1130);
    EXPECT_EQ(fake_platform.bitmap_height, 565);
    EXPECT_EQ(fake_platform.present_draw_width, 800);
    EXPECT_EQ(fake_platform.present_draw_height, 400);
    EXPECT_EQ(fake_platform.presented_with_pixels, 1);

    // A target that cannot follow keeps the old bitmap, which is then no
    // longer the screen's size: it is drawn as it stands, not copied into.
    fake_platform.resize_fails = 1;
    host_window_proc(HOST_WM_SIZE, 0, at(600, 600), &result);
    host_render_pass();
    EXPECT_EQ(fake_platform.bitmap_count, made + 1);
    EXPECT_EQ(fake_platform.present_draw_width, 600);
    EXPECT_EQ(app_global.runtime.surface_width, 800);
    EXPECT_EQ(fake_platform.presented_with_pixels, 0);
}

// The road of one click: window pixels scaled onto the surface land on the
// button, whose handler shows the dialog from inside the drain.
TEST_F(HostRenderTest, ClickOnOpenWavReachesTheDialog) {
    fake_platform.dialog_result = 0;       // the user cancels
    host_render_pass();                    // the first frame lays the buttons out
    click_centre(app_global.play_button);  // hidden: nothing happens
    host_render_pass();
    EXPECT_EQ(fake_platform.dialog_calls, 0);
    click_centre(app_global.open_button);
    host_render_pass();
    EXPECT_EQ(fake_platform.dialog_calls, 1);
    // Nothing loaded: the restarted analysis ended within the same frame.
    EXPECT_EQ(app_global.state, APP_IDLE);
    EXPECT_EQ(app_global.sound.size, 0);
}

TEST_F(HostRenderTest, StartFileIsOpenedAfterTheFirstPass) {
    ASSERT_EQ(host_set_start_file(&host_render.files, VELMORA_SOURCE_DIR "/analysis/testdata/stereo.wav"), 1);
    host_render_start();
    EXPECT_EQ(fake_platform.dialog_calls, 0);
    EXPECT_EQ(app_global.state, APP_PROCESSING);
    EXPECT_GT(app_global.sound.size, 0);
    EXPECT_EQ(host_start_file_pending(&host_render.files), 0);
    EXPECT_EQ(fake_platform.present_count, 1);

    expect_unreadable_start_file_reported();
}

// In the studio the start file goes the way of "Open Wav" too: a file of
// another form is converted where the build can, one that nothing reads
// says why on standard error and on screen.
TEST_F(HostRenderTest, TheStudiosStartFileIsConvertedOrItsReasonShown) {
    app_release(&app_global);
    std::memset(&app_global, 0, sizeof app_global);
    AppOptions options = {};
    options.ui = APP_UI_STUDIO;
    AppHost host = host_app_host(&host_render.files);
    ASSERT_EQ(app_init(&app_global, &options, &host, 1920, 1080), 1);
    ASSERT_EQ(host_set_start_file(&host_render.files, VELMORA_SOURCE_DIR "/analysis/testdata/bits8.wav"), 1);
    testing::internal::CaptureStderr();
    host_render_start();
    std::string err = testing::internal::GetCapturedStderr();
    if (convert_available()) {
        EXPECT_EQ(err, "");
        EXPECT_EQ(app_global.state, APP_PROCESSING);
        EXPECT_EQ(app_global.reason_up, 0);
        for (int k = 0; k < 100 && app_global.state == APP_PROCESSING; ++k) host_render_pass();
        EXPECT_GT(app_global.sound.size, 0);
        int32_t stored = 0;
        app_global.hooks->track(&app_global, &stored);
        EXPECT_GT(stored, 0);
    } else {
        EXPECT_NE(err.find("bits8.wav: 8 bits per sample (only 16)\n"), std::string::npos) << err;
        EXPECT_EQ(app_global.reason_up, 1);
    }
    app_release(&app_global);
    // Nothing reads a text file.
    ASSERT_EQ(host_set_start_file(&host_render.files, VELMORA_SOURCE_DIR "/README.md"), 1);
    testing::internal::CaptureStderr();
    host_render_start();
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(app_global.sound.size, 0);
    EXPECT_EQ(app_global.msgbox->visible, 1);
    EXPECT_EQ(app_global.reason_up, 1);
    EXPECT_NE(err.find(std::string("README.md: ") + app_global.reason + "\n"), std::string::npos) << err;
}
