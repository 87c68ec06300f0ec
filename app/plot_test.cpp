// The pitch plot on a 600 x 500 surface: the mapping of frames and
// frequencies, the dots, the note grid and its labels, the green line and
// the ring, checked pixel by pixel against the drawing primitives.
#include "app/plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "render/circle.h"
#include "render/font.h"
#include "ui/scrollbar.h"

namespace {

constexpr int32_t W = 600;
constexpr int32_t H = 500;
constexpr Color WHITE = 0xFFFFFFFF;
constexpr Color RED = 0xFF0000FF;
constexpr Color GREEN = 0xFF00FF00;
constexpr Color BLUE = 0xFFFF0000;

// A pixel where a pitch dot (blue with a little green) has been blended
// over white; the labels' pure blue has no green and is no dot.
bool dotted(Color c) {
    uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return b > r + 40 && g > r;
}

class PlotTest : public ::testing::Test {
protected:
    static AppState app;  // large: a static, like the real one
    std::vector<uint8_t> memory = std::vector<uint8_t>(8u << 20);
    MemoryPool pool = {};
    Surface scratch = {};

    void SetUp() override {
        std::memset(static_cast<void*>(&app), 0, sizeof app);
        pool = pool_init(memory.data(), static_cast<uint32_t>(memory.size()));
        ASSERT_EQ(surface_create(&pool, W, H, &app.plot), 1);
        ASSERT_EQ(surface_create(&pool, W, H, &scratch), 1);
        app.vscroll = scrollbar_create(&pool, nullptr, W, 0, 24, H, SCROLLBAR_VERTICAL);
        ASSERT_NE(app.vscroll, nullptr);
        scrollbar_record(app.vscroll)->max = APP_FREQUENCY_RANGE;
        scrollbar_record(app.vscroll)->value = APP_FREQUENCY_RANGE;
        app.scale_x = 1.0f;
        app.scale_y = 1.0f;
    }

    Color at(int32_t x, int32_t y) const { return app.plot.pixels[y * W + x]; }

    // Every ink pixel of `text` drawn alone at the same anchor is ink in the
    // plot too: the label is there, in place, with these very characters.
    // Note lines drawn after a label may cross it; their rows are skipped.
    void expect_label(int32_t x, int32_t y, int32_t align, const char* text) {
        surface_fill_rect(&scratch, 0, 0, W - 1, H - 1, WHITE);
        font_draw_text(&scratch, x, y, align, text, BLUE);
        int32_t ink = 0;
        for (int32_t i = 0; i < W * H; ++i) {
            if (scratch.pixels[i] != BLUE || at(350, i / W) == RED) continue;
            ++ink;
            ASSERT_EQ(app.plot.pixels[i], BLUE) << text << " at " << i % W << "," << i / W;
        }
        EXPECT_GT(ink, 20) << text;
    }

    // Rows whose column 350 is a red note line; other rows there are white.
    std::set<int32_t> red_rows() const {
        std::set<int32_t> rows;
        for (int32_t y = 0; y < H; ++y) {
            Color c = at(350, y);
            if (c == RED)
                rows.insert(y);
            else
                EXPECT_TRUE(c == WHITE || c == GREEN) << "row " << y;
        }
        return rows;
    }
};
AppState PlotTest::app;

// trunc(Y(f)) of every note of the grid whose line falls inside the plot,
// with the note frequencies from the C library's pow.
std::set<int32_t> expected_rows(float fc) {
    std::set<int32_t> rows;
    for (int n = 36; n <= 86; ++n) {
        float f = static_cast<float>(13.75 * std::pow(2.0, (n - 9) / 12.0));
        float y = H - ((f - fc) + H * 0.5f);
        if (y > 0.0f && y < H) rows.insert(static_cast<int32_t>(y));
    }
    return rows;
}

TEST_F(PlotTest, NothingAnalysedIsAllWhite) {
    app.plot.pixels[0] = 0;
    pitch_plot_draw(&app);
    for (int32_t i = 0; i < W * H; ++i) ASSERT_EQ(app.plot.pixels[i], WHITE) << i;
}

TEST_F(PlotTest, NoteFrequenciesAreTheEqualTemperedScaleFromA4) {
    float f[PLOT_NOTE_COUNT];
    plot_note_frequencies(440.0f, f);
    EXPECT_EQ(f[69 - 36], 440.0f);
    EXPECT_EQ(f[57 - 36], 220.0f);
    EXPECT_EQ(f[81 - 36], 880.0f);
    EXPECT_NEAR(f[0], 65.406f, 0.001f);
    EXPECT_NEAR(f[PLOT_NOTE_COUNT - 1], 1174.659f, 0.001f);
    for (int32_t k = 1; k < PLOT_NOTE_COUNT; ++k) EXPECT_GT(f[k], f[k - 1]);
}

TEST_F(PlotTest, WithBaseZeroHertzIsRowsFromTheBottom) {
    app.pitch_count = 1;  // one unvoiced frame: grid, lines and ring, no dot
    pitch_plot_draw(&app);
    std::set<int32_t> rows = red_rows();
    EXPECT_EQ(rows, expected_rows(250.0f));
    EXPECT_EQ(*rows.begin(), 6);     // 493.88 Hz, the highest below 500
    EXPECT_EQ(*rows.rbegin(), 434);  // 65.41 Hz
    EXPECT_TRUE(rows.count(60));     // 440 Hz
    expect_label(1, 433, ALIGN_BOTTOM_LEFT, "65.40 Hz");
    expect_label(1, 59, ALIGN_BOTTOM_LEFT, "440.00 Hz");
    // The vertical bar at 800 gives 0 Hz: its line is the row past the
    // bottom and its label just shows above it at the right.
    expect_label(W - 1, 499, ALIGN_BOTTOM_RIGHT, "0.00 Hz");
    // The cursor line runs down the centre column (to the ring's label).
    for (int32_t y = 0; y < H - 30; ++y) ASSERT_EQ(at(W / 2, y) & 0xFFFF00u, 0u) << y;
}

TEST_F(PlotTest, WithBase600TheGridShiftsAndTheGreenLineIsCentred) {
    app.pitch_count = 1;
    app.base_frequency = 600.0f;
    scrollbar_record(app.vscroll)->value = 200;
    pitch_plot_draw(&app);
    std::set<int32_t> rows = red_rows();
    EXPECT_EQ(rows, expected_rows(600.0f));
    EXPECT_TRUE(rows.count(410));                                                      // 440 Hz
    EXPECT_EQ(*rows.begin(), static_cast<int32_t>(H - (830.61f - 600.0f + 250.0f)));   // 830.61 Hz, under 850
    EXPECT_EQ(*rows.rbegin(), static_cast<int32_t>(H - (369.99f - 600.0f + 250.0f)));  // 369.99 Hz, over 350
    EXPECT_EQ(at(350, 250), GREEN);
    expect_label(W - 1, 249, ALIGN_BOTTOM_RIGHT, "600.00 Hz");
}

TEST_F(PlotTest, AnOutOfRangeBarValueIsClampedWhileRead) {
    app.pitch_count = 1;
    scrollbar_record(app.vscroll)->value = -300;
    pitch_plot_draw(&app);
    EXPECT_EQ(scrollbar_record(app.vscroll)->value, 0);
    // 800 Hz lies above the plot with base 0: no green anywhere.
    for (int32_t i = 0; i < W * H; ++i) ASSERT_NE(app.plot.pixels[i], GREEN);
}

TEST_F(PlotTest, RingAndLabelMarkTheEstimateAtTheCursor) {
    app.pitch_count = 1;
    app.pitch[0] = 220.5f;
    pitch_plot_draw(&app);
    // Y(220.5) = 279.5, truncated to row 279.
    surface_fill_rect(&scratch, 0, 0, W - 1, H - 1, WHITE);
    draw_circle(&scratch, W / 2, 279, 6, 1, RED);
    for (int32_t y = 279 - 7; y <= 279 + 7; ++y)
        for (int32_t x = W / 2 + 4; x <= W / 2 + 7; ++x)
            if (y != 280) {
                ASSERT_EQ(at(x, y), scratch.pixels[y * W + x]) << x << "," << y;
            }
    expect_label(W / 2, 271, ALIGN_BOTTOM, "220.50 Hz");
    EXPECT_TRUE(dotted(at(W / 2 + 1, 279)));  // the dot under the ring
}

TEST_F(PlotTest, DotsSpanTheWindowAroundTheCursor) {
    app.pitch_count = 700;
    app.cursor = 300;
    app.pitch[0] = 300.0f;    // first visible frame: x = 0
    app.pitch[150] = 50.0f;   // lowest estimate: a dot at Y(50) = 450
    app.pitch[450] = 0.0f;    // unvoiced: no dot
    app.pitch[599] = 300.0f;  // x = 599, the last column
    pitch_plot_draw(&app);
    EXPECT_TRUE(dotted(at(0, 200)));
    EXPECT_TRUE(dotted(at(150, 450)));
    EXPECT_TRUE(dotted(at(599, 200)));
    for (int32_t x = 440; x <= 460; ++x) ASSERT_FALSE(dotted(at(x, 250))) << x;
}

TEST_F(PlotTest, NothingRightOfTheLastAnalysedFrame) {
    app.pitch_count = 400;
    app.cursor = 399;
    for (int32_t i = 0; i < 400; ++i) app.pitch[i] = 300.0f;
    pitch_plot_draw(&app);
    EXPECT_TRUE(dotted(at(W / 2 - 1, 200)));
    EXPECT_TRUE(dotted(at(10, 200)));
    for (int32_t x = W / 2 + 8; x < W; ++x) ASSERT_EQ(at(x, 200), WHITE) << x;  // past the ring
}

TEST_F(PlotTest, FramesPastTheTrackCapacityShowNoPitch) {
    // Only a run of more than PITCH_CAPACITY steps gets here; the frames
    // past the stored track must read as unvoiced, not as the fields after it.
    app.pitch_count = PITCH_CAPACITY + 10;
    app.cursor = PITCH_CAPACITY + 5;
    pitch_plot_draw(&app);
    for (int32_t i = 0; i < W * H; ++i) ASSERT_FALSE(dotted(app.plot.pixels[i])) << i % W << "," << i / W;
    expect_label(W / 2, H - 8, ALIGN_BOTTOM, "0.00 Hz");

    app.cursor = PITCH_CAPACITY + 100;  // beyond the count: the last analysed entry
    pitch_plot_draw(&app);
    expect_label(W / 2, H - 8, ALIGN_BOTTOM, "0.00 Hz");
}

// ---- the semitone axis ----------------------------------------------------------

TEST(PlotSemitone, NoteNumbersAndNames) {
    EXPECT_EQ(plot_semitone(440.0f, 440.0f), 69.0f);
    EXPECT_EQ(plot_semitone(880.0f, 440.0f), 81.0f);
    EXPECT_EQ(plot_semitone(110.0f, 440.0f), 45.0f);
    EXPECT_NEAR(plot_semitone(65.406395f, 440.0f), 36.0f, 1e-4f);
    EXPECT_NEAR(plot_semitone(1174.6591f, 440.0f), 86.0f, 1e-4f);
    EXPECT_NEAR(plot_semitone(452.89297f, 440.0f), 69.5f, 1e-4f);  // a quarter tone above A4
    EXPECT_EQ(plot_semitone(0.0f, 440.0f), 0.0f);
    EXPECT_EQ(plot_semitone(-3.0f, 440.0f), 0.0f);

    const struct {
        int32_t note;
        const char* name;
    } names[] = {{69, "A4"}, {61, "C#4"}, {60, "C4"}, {59, "B3"}, {36, "C2"}, {86, "D6"}, {0, "C-1"}, {127, "G9"}};
    for (const auto& c : names) {
        char name[PLOT_NOTE_NAME_SIZE];
        plot_note_name(c.note, name);
        EXPECT_STREQ(name, c.name) << c.note;
    }
}

TEST_F(PlotTest, SemitoneRowsOfFrequencies) {
    // 500 rows, 16 to the semitone. At the lowest view the centre is note
    // 35 + 250 / 16 = 50.625, so note n lies at row 1060 - 16 n.
    app.options.axis = APP_AXIS_SEMITONE;
    const struct {
        float base;  // base_frequency
        float frequency;
        float row;
    } cases[] = {
        {0.0f, 220.0f, 148.0f},                                // A3, note 57
        {0.0f, 110.0f, 340.0f},                                // A2, 45
        {0.0f, 226.4454f, 140.0f},                             // a quarter tone above A3
        {0.0f, 65.406395f, 484.0f},                            // C2, the lowest line, a semitone above the edge
        {0.0f, 61.735413f, 500.0f},                            // B1, note 35: the bottom edge
        {0.0f, 55.0f, 532.0f},                                 // A1: below the plot
        {0.0f, 0.0f, 500.0f},                                  // no pitch: the bottom edge
        {0.0f, -1.0f, 500.0f},      {100.0f, 220.0f, 148.0f},  // a centre below the lowest view changes nothing
        {440.0f, 440.0f, 250.0f},                              // the bar's frequency is the centre
        {440.0f, 880.0f, 58.0f},    {440.0f, 220.0f, 442.0f}, {800.0f, 800.0f, 250.0f}, {440.0f, 0.0f, 500.0f},
    };
    for (const auto& c : cases) {
        app.base_frequency = c.base;
        EXPECT_NEAR(plot_frequency_row(&app, c.frequency), c.row, 2e-3f) << c.base << " " << c.frequency;
    }
    // Hertz scale stays out of it; the linear axis is as before.
    app.scale_y = 2.0f;
    app.base_frequency = 0.0f;
    EXPECT_NEAR(plot_frequency_row(&app, 220.0f), 148.0f, 2e-3f);
    app.scale_y = 1.0f;
    app.options.axis = APP_AXIS_HZ;
    EXPECT_EQ(plot_frequency_row(&app, 220.0f), 280.0f);
    EXPECT_EQ(plot_frequency_row(&app, 0.0f), 500.0f);
}

TEST_F(PlotTest, SemitoneGridIsEvenlySpacedWithNamedLabels) {
    app.options.axis = APP_AXIS_SEMITONE;
    app.options.labels = APP_LABELS_BOTH;
    app.pitch_count = 1;
    app.pitch[0] = 110.0f;
    pitch_plot_draw(&app);
    std::set<int32_t> want;
    for (int32_t n = 36; n <= 66; ++n) want.insert(1060 - 16 * n);  // 484 down to 4; 67 would be -12
    EXPECT_EQ(red_rows(), want);
    expect_label(1, 483, ALIGN_BOTTOM_LEFT, "C2 65.40 Hz");
    expect_label(1, 147, ALIGN_BOTTOM_LEFT, "A3 220.00 Hz");
    expect_label(1, 1060 - 16 * 61 - 1, ALIGN_BOTTOM_LEFT, "C#4 277.18 Hz");
    // Ring and dot on A2's line, its label in hertz; the bar's 0 Hz at the
    // bottom edge, as on the linear axis.
    expect_label(W / 2, 340 - 8, ALIGN_BOTTOM, "110.00 Hz");
    EXPECT_TRUE(dotted(at(W / 2 + 1, 341)));
    expect_label(W - 1, 499, ALIGN_BOTTOM_RIGHT, "0.00 Hz");
}

TEST_F(PlotTest, SemitoneGreenLineIsTheCentreNote) {
    app.options.axis = APP_AXIS_SEMITONE;
    app.options.labels = APP_LABELS_NOTE;
    app.pitch_count = 1;
    app.base_frequency = 440.0f;
    scrollbar_record(app.vscroll)->value = 360;
    pitch_plot_draw(&app);
    EXPECT_EQ(at(350, 250), GREEN);
    expect_label(W - 1, 249, ALIGN_BOTTOM_RIGHT, "440.00 Hz");
    // Note 69 is the green line's row; the grid runs 16 rows apart around it.
    EXPECT_TRUE(red_rows().count(250 - 16));
    expect_label(1, 250 - 16 - 1, ALIGN_BOTTOM_LEFT, "A#4");
}

TEST_F(PlotTest, NoteLabelsOnTheLinearAxis) {
    app.options.labels = APP_LABELS_NOTE;
    app.pitch_count = 1;
    pitch_plot_draw(&app);
    EXPECT_EQ(red_rows(), expected_rows(250.0f));  // the grid itself is the default one
    expect_label(1, 59, ALIGN_BOTTOM_LEFT, "A4");
    expect_label(1, 433, ALIGN_BOTTOM_LEFT, "C2");
}

// ---- the reference pitch ------------------------------------------------------

// Under another reference pitch every note line, and its label, moves to
// that reference's notes: A4 is the reference itself, on both axes.
TEST_F(PlotTest, TheReferencePitchMovesEveryNoteLine) {
    for (float reference : {415.0f, 442.0f, 466.0f}) {
        float f[PLOT_NOTE_COUNT];
        plot_note_frequencies(reference, f);
        EXPECT_EQ(f[69 - 36], reference);
        EXPECT_EQ(f[57 - 36], reference / 2.0f);
        EXPECT_EQ(f[81 - 36], reference * 2.0f);
        EXPECT_NEAR(f[60 - 36], reference * std::pow(2.0, -9.0 / 12.0), 1e-3) << reference;
        EXPECT_EQ(plot_semitone(reference, reference), 69.0f);
        EXPECT_EQ(plot_semitone(reference * 0.5f, reference), 57.0f);
    }
    const struct {
        float reference;
        int32_t a4_row;  // 500 - f on the linear axis's lowest view
        const char* a4;  // its label, labels = both
        const char* c4;  // C4's, 9 semitones under it
    } cases[] = {
        {415.0f, 85, "A4 415.00 Hz", "C4 246.76 Hz"},
        {442.0f, 58, "A4 442.00 Hz", "C4 262.81 Hz"},
    };
    for (const auto& c : cases) {
        SetUp();
        app.options.labels = APP_LABELS_BOTH;
        app.options.tuning = c.reference;
        app.pitch_count = 1;
        pitch_plot_draw(&app);
        std::set<int32_t> want;
        for (int n = 36; n <= 86; ++n) {
            float hz = static_cast<float>(c.reference / 32.0 * std::pow(2.0, (n - 9) / 12.0));
            if (500.0f - hz > 0.0f) want.insert(static_cast<int32_t>(500.0f - hz));
        }
        EXPECT_EQ(red_rows(), want) << c.reference;
        EXPECT_TRUE(want.count(c.a4_row)) << c.reference;
        expect_label(1, c.a4_row - 1, ALIGN_BOTTOM_LEFT, c.a4);
        int32_t c4_row = static_cast<int32_t>(500.0f - static_cast<float>(c.reference * std::pow(2.0, -0.75)));
        expect_label(1, c4_row - 1, ALIGN_BOTTOM_LEFT, c.c4);

        // The semitone axis centred on the reference: A4's line on the
        // centre row, and the ring on a track at the reference's A4 there.
        SetUp();
        app.options.axis = APP_AXIS_SEMITONE;
        app.options.labels = APP_LABELS_BOTH;
        app.options.tuning = c.reference;
        app.base_frequency = c.reference;
        app.pitch_count = 1;
        app.pitch[0] = c.reference;
        scrollbar_record(app.vscroll)->value = 0;
        pitch_plot_draw(&app);
        EXPECT_EQ(plot_frequency_row(&app, c.reference), 250.0f);
        EXPECT_NEAR(plot_frequency_row(&app, 440.0f), 250.0f - 16.0f * 12.0f * std::log2(440.0f / c.reference), 2e-3f);
        std::set<int32_t> rows = red_rows();
        EXPECT_TRUE(rows.count(250)) << c.reference;
        EXPECT_TRUE(rows.count(250 + 9 * 16)) << c.reference;
        expect_label(1, 249, ALIGN_BOTTOM_LEFT, c.a4);
        expect_label(1, 250 + 9 * 16 - 1, ALIGN_BOTTOM_LEFT, c.c4);
        expect_label(W / 2, 250 - 8, ALIGN_BOTTOM, c.a4 + 3);  // the ring's label: the frequency
    }
}

// The default pitch chosen in so many words draws what the default draws;
// and a changed reference alone is a new drawing, never the old one kept.
TEST_F(PlotTest, ReferencePitchOf440IsTheDefaultAndAChangeRedraws) {
    for (int32_t axis : {APP_AXIS_HZ, APP_AXIS_SEMITONE}) {
        app.options.axis = axis;
        app.options.labels = APP_LABELS_BOTH;
        app.pitch_count = 3;
        app.pitch[0] = 220.0f;
        app.pitch[1] = 233.3f;
        app.pitch[2] = 0.0f;
        app.options.tuning = 0.0f;
        pitch_plot_draw(&app);
        std::vector<Color> by_default(app.plot.pixels, app.plot.pixels + W * H);
        app.options.tuning = 440.0f;
        pitch_plot_draw(&app);
        EXPECT_EQ(std::memcmp(by_default.data(), app.plot.pixels, by_default.size() * sizeof(Color)), 0) << axis;
    }
    std::vector<float> kept(PITCH_CAPACITY);
    app.plot_drawn_pitch = kept.data();
    app.options.tuning = 0.0f;
    EXPECT_EQ(pitch_plot_refresh(&app), 1);
    EXPECT_EQ(pitch_plot_refresh(&app), 0);
    app.options.tuning = 442.0f;
    EXPECT_EQ(pitch_plot_refresh(&app), 1);
    EXPECT_EQ(pitch_plot_refresh(&app), 0);
}

}  // namespace
