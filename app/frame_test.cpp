// The idle frame's savings keep every pixel: a session of varied frames
// (idle, hover, scrolling both bars, playback, a resize, a second file with
// its message box) run twice, once as the viewer runs it and once with the
// plot redrawn in every frame, gives the same screen after every frame; and
// the screen is the plot blended onto the cleared screen, whatever the clip
// rectangle and the plot's alpha.
#include <cstring>

#include "app/app_fixture.h"
#include "app/plot.h"
#include "render/surface.h"

using namespace app_fixture;

namespace {

uint64_t screen_hash() {
    const Surface& s = app_global.runtime.screen;
    uint64_t h = 1469598103934665603ull ^ (static_cast<uint64_t>(s.width) << 32 | static_cast<uint32_t>(s.height));
    for (int64_t i = 0; i < static_cast<int64_t>(s.width) * s.height; ++i) h = (h ^ s.pixels[i]) * 1099511628211ull;
    return h;
}

// One frame; with `full`, the plot is first marked as holding nothing.
void frame(bool full, std::vector<uint64_t>* hashes, uint32_t ms = FRAME_MS) {
    if (full) app_global.plot_current = 0;
    tick(ms);
    hashes->push_back(screen_hash());
}

void drag(UiObject* object, float dx, float dy, bool full, std::vector<uint64_t>* hashes) {
    float x, y;
    centre_of(object, &x, &y);
    cursor(UI_EVENT_CURSOR_MOVE, x, y);
    cursor(UI_EVENT_CURSOR_DOWN, x, y);
    for (int k = 1; k <= 4; ++k) {
        cursor(UI_EVENT_CURSOR_DRAG, x + dx * k / 4, y + dy * k / 4);
        frame(full, hashes);
    }
    cursor(UI_EVENT_CURSOR_UP, x + dx, y + dy);
    frame(full, hashes);
}

// The session, frame by frame; the screen's hash after each.
std::vector<uint64_t> session(bool full) {
    std::vector<uint64_t> hashes;
    EXPECT_EQ(start(1920, 1080), 1);
    frame(full, &hashes);
    open_file("a.wav");
    for (int k = 0; k < 400 && (app_global.state == APP_PROCESSING || app_global.msgbox->visible); ++k)
        frame(full, &hashes);
    for (int k = 0; k < 5; ++k) frame(full, &hashes);  // idle, nothing moving
    float x, y;
    centre_of(app_global.play_button, &x, &y);
    cursor(UI_EVENT_CURSOR_MOVE, x, y);  // hover: the button's animation
    for (int k = 0; k < 10; ++k) frame(full, &hashes);
    drag(app_global.hscroll, 300.0f, 0.0f, full, &hashes);
    drag(app_global.vscroll, 0.0f, 120.0f, full, &hashes);
    click(app_global.play_button);
    std::vector<int16_t> block(8192);
    for (int k = 0; k < 8; ++k) {
        mixer_mix(&app_global.mixer, block.data(), static_cast<int32_t>(block.size() * 2));
        frame(full, &hashes);
        frame(full, &hashes);  // the same position twice
    }
    click(app_global.stop_button);
    for (int k = 0; k < 3; ++k) frame(full, &hashes);
    resize(800.0f, 400.0f);
    for (int k = 0; k < 3; ++k) frame(full, &hashes);
    resize(1000.0f, 640.0f);
    frame(full, &hashes);
    // A second sound as long as the first, the view where the first was
    // drawn: the same count and cursor, only the estimates differ.
    app_global.cursor = 0;
    for (int k = 0; k < 2; ++k) frame(full, &hashes);
    open_file("b.wav");
    for (int k = 0; k < 400 && (app_global.state == APP_PROCESSING || app_global.msgbox->visible); ++k)
        frame(full, &hashes, k % 3 == 0 ? 40 : 7);
    for (int k = 0; k < 3; ++k) frame(full, &hashes);
    return hashes;
}

}  // namespace

TEST(AppFrame, SkippedPlotDrawingsLeaveEveryPixelAsAFullRedraw) {
    ScratchDir scratch;
    write_wav("a.wav", 2, harmonic_tone(220.0, 200000, 2));
    write_wav("b.wav", 2, harmonic_tone(330.0, 200000, 2));
    std::vector<uint64_t> viewer = session(false);
    std::vector<uint64_t> full = session(true);
    ASSERT_EQ(viewer.size(), full.size());
    ASSERT_GT(viewer.size(), 60u);
    for (size_t i = 0; i < viewer.size(); ++i) ASSERT_EQ(viewer[i], full[i]) << "frame " << i;
    // The session does change the screen: the comparison is not of one picture.
    size_t changes = 0;
    for (size_t i = 1; i < viewer.size(); ++i) changes += viewer[i] != viewer[i - 1];
    EXPECT_GT(changes, 30u);
}

TEST(AppFrame, TheScreenIsThePlotBlendedOntoTheClearedScreen) {
    ScratchDir scratch;
    ASSERT_EQ(start(1920, 1080), 1);
    write_wav("a.wav", 1, harmonic_tone(220.0, 100000, 1));
    open_file("a.wav");
    run_until_settled();
    tick();
    Surface* screen = &app_global.runtime.screen;
    const Surface& plot = app_global.plot;
    int32_t top = app_global.logo.height;

    // A translucent plot pixel, and a clip rectangle that cuts the plot.
    app_global.plot.pixels[10 * plot.width + 20] = 0x80336699u;
    app_global.plot.pixels[30 * plot.width + 400] = 0x00FFFFFFu;
    screen->clip_left = 15;
    screen->clip_top = top + 5;
    screen->clip_right = 700;
    screen->clip_bottom = top + 200;
    app_update(&app_global, 0);
    ASSERT_EQ(app_global.plot.pixels[10 * plot.width + 20], 0x80336699u) << "the plot was redrawn";

    Surface expected = {};
    std::vector<Color> pixels(static_cast<size_t>(plot.width) * plot.height);
    expected.pixels = pixels.data();
    expected.width = plot.width;
    expected.height = plot.height;
    expected.clip_left = screen->clip_left;
    expected.clip_top = screen->clip_top - top;
    expected.clip_right = screen->clip_right;
    expected.clip_bottom = screen->clip_bottom - top;
    for (Color& c : pixels) c = SCREEN_CLEAR_COLOR;
    for (int32_t y = 0; y < plot.height; ++y)
        for (int32_t x = 0; x < plot.width; ++x)
            surface_blend_pixel(&expected, x, y, plot.pixels[static_cast<size_t>(y) * plot.width + x]);
    // The widgets lie outside the plot, and the message box is closed.
    for (int32_t y = 0; y < plot.height; ++y)
        for (int32_t x = 0; x < plot.width; ++x)
            ASSERT_EQ(pixel(*screen, x, top + y), pixels[static_cast<size_t>(y) * plot.width + x]) << x << "," << y;
    // Both paths were taken: cleared outside the clip, the plot inside.
    EXPECT_EQ(pixel(*screen, 5, top + 300), SCREEN_CLEAR_COLOR);
    EXPECT_NE(pixel(*screen, 20, top + 10), SCREEN_CLEAR_COLOR);
    EXPECT_NE(pixel(*screen, 20, top + 10), plot.pixels[10 * plot.width + 20]);
}
