// The studio's drawing on an 800 x 500 screen: labels centred on their own
// lines, the track under the labels' backgrounds, the selection, the play
// position, the overview's mark, and every part keeping to its rectangle.
#include "app/studio/studio_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "render/font.h"

namespace {

constexpr int32_t W = 800, H = 500, TOP = 40;
constexpr Color SENTINEL = 0xFF123456;

// A pixel where a dot (blue with a little green) shows, blended over white
// by its coverage; the labels' pure blue has no green, and a dot under a
// label's background is too pale to count.
bool dotted(Color c) {
    uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return b > r + 40 && g > r;
}

class StudioDrawTest : public ::testing::Test {
protected:
    std::vector<uint8_t> memory = std::vector<uint8_t>(4u << 20);
    MemoryPool pool = {};
    Surface screen = {};
    Studio studio = {};
    std::vector<float> track;

    void SetUp() override {
        pool = pool_init(memory.data(), static_cast<uint32_t>(memory.size()));
        ASSERT_EQ(surface_create(&pool, W, H, &screen), 1);
        surface_fill_rect(&screen, 0, 0, W - 1, H - 1, SENTINEL);
    }

    void start(int32_t frames, float pitch, int32_t axis) {
        track.assign(static_cast<size_t>(frames), pitch);
        studio_init(&studio, W, H, TOP, frames, axis);
    }

    StudioScene scene(int32_t labels = APP_LABELS_HZ) {
        StudioScene s = {};
        s.studio = &studio;
        s.pitch = track.data();
        s.count = static_cast<int32_t>(track.size());
        s.labels = labels;
        s.status = "song.wav | cepstrum";
        return s;
    }

    void draw_all(const StudioScene& s) {
        studio_draw_plot(&screen, &s);
        studio_draw_overview(&screen, &s);
        studio_draw_status(&screen, &s);
    }

    Color at(int32_t x, int32_t y) const { return screen.pixels[y * W + x]; }
};

TEST_F(StudioDrawTest, NoteLabelsAreCentredOnTheirOwnLines) {
    // On both axes, at the fitted view and zoomed in on the low notes where
    // the linear axis crowds them most: every pixel of label text in the
    // labels' column lies in the 15-row block centred on a labelled line,
    // and every labelled line has text in its block.
    for (int32_t axis : {APP_AXIS_HZ, APP_AXIS_SEMITONE}) {
        for (double zoom : {1.0, 0.3, 0.05}) {
            start(400, 0.0f, axis);
            studio_view_zoom_value(&studio.view, studio.view.height, zoom);
            for (int32_t labels : {APP_LABELS_HZ, APP_LABELS_NOTE, APP_LABELS_BOTH}) {
                StudioScene s = scene(labels);
                studio_draw_plot(&screen, &s);
                StudioGridLine grid[STUDIO_GRID_NOTES];
                int32_t n = studio_grid(&studio.view, 440.0, grid);
                std::vector<int32_t> centres;
                for (int32_t i = 0; i < n; ++i)
                    if (grid[i].labelled) centres.push_back(TOP + static_cast<int32_t>(grid[i].row));
                ASSERT_GE(centres.size(), 2u) << axis << " " << zoom;
                std::vector<int32_t> ink(centres.size(), 0);
                // Above the time ruler's labels, left of any label's end.
                int32_t bottom = studio.layout.plot.y + studio.layout.plot.height - 30;
                for (int32_t y = TOP; y < bottom; ++y) {
                    for (int32_t x = 0; x < 150; ++x) {
                        if (at(x, y) != STUDIO_TEXT_COLOR) continue;
                        bool inside = false;
                        for (size_t k = 0; k < centres.size(); ++k) {
                            if (std::abs(y - centres[k]) <= FONT_TEXT_HEIGHT / 2) {
                                inside = true;
                                ++ink[k];
                            }
                        }
                        ASSERT_TRUE(inside) << "text at " << x << "," << y << " axis " << axis << " zoom " << zoom;
                    }
                }
                for (size_t k = 0; k < centres.size(); ++k) {
                    if (centres[k] + FONT_TEXT_HEIGHT / 2 >= bottom) continue;
                    EXPECT_GT(ink[k], 0) << "line at row " << centres[k];
                }
            }
        }
    }
}

TEST_F(StudioDrawTest, TheTrackRunsUnderTheLabelsBackground) {
    // A flat track on a labelled line (A3, 220 Hz) crosses its label: no
    // pixel of the label's text block shows a dot, while the
    // dots show in full beyond it.
    start(800, static_cast<float>(studio_note_frequency(57, 440.0)), APP_AXIS_HZ);
    studio.view.low = 150.0;
    studio.view.high = 300.0;
    StudioScene s = scene();
    studio_draw_plot(&screen, &s);
    StudioGridLine grid[STUDIO_GRID_NOTES];
    int32_t n = studio_grid(&studio.view, 440.0, grid);
    int32_t row = -1;
    for (int32_t i = 0; i < n; ++i)
        if (grid[i].note == 57 && grid[i].labelled) row = TOP + static_cast<int32_t>(grid[i].row);
    ASSERT_GE(row, 0);
    char text[64];
    studio_note_label(57, APP_LABELS_HZ, 440.0, text);
    int32_t w = 0, h = 0;
    font_measure_text(text, &w, &h);
    int32_t text_pixels = 0;
    for (int32_t y = row - h / 2; y < row - h / 2 + h; ++y) {
        for (int32_t x = STUDIO_LABEL_LEFT; x < STUDIO_LABEL_LEFT + w; ++x) {
            EXPECT_FALSE(dotted(at(x, y))) << x << "," << y;
            text_pixels += at(x, y) == STUDIO_TEXT_COLOR;
        }
    }
    EXPECT_GT(text_pixels, 20);
    int32_t dots = 0;
    for (int32_t x = 200; x < 700; ++x) dots += dotted(at(x, row));
    EXPECT_GT(dots, 400);
}

TEST_F(StudioDrawTest, SelectionPositionAndOverviewMark) {
    start(800, 0.0f, APP_AXIS_HZ);  // 800 frames on 800 columns
    studio.selection = {1, 100, 200};
    studio.position = 400;
    StudioScene s = scene();
    draw_all(s);
    // A row between two note lines, above the ruler.
    int32_t y = TOP + 3;
    while (at(300, y) != STUDIO_BACKGROUND_COLOR) ++y;
    EXPECT_EQ(at(99, y), STUDIO_BACKGROUND_COLOR);
    EXPECT_EQ(at(100, y), STUDIO_SELECTION_COLOR);
    EXPECT_EQ(at(199, y), STUDIO_SELECTION_COLOR);
    EXPECT_EQ(at(200, y), STUDIO_BACKGROUND_COLOR);
    // The play position's line at its frame's middle.
    EXPECT_EQ(at(400, y), STUDIO_POSITION_COLOR);
    EXPECT_EQ(at(401, y), STUDIO_BACKGROUND_COLOR);

    // The strip marks the whole track in view; zoomed, just its part.
    const StudioRect& o = studio.layout.overview;
    EXPECT_EQ(at(0, o.y + o.height / 2), STUDIO_MARK_EDGE_COLOR);
    studio.view.start = 200.0;
    studio.view.span = 100.0;
    draw_all(s);
    EXPECT_EQ(at(200, o.y + o.height / 2), STUDIO_MARK_EDGE_COLOR);
    EXPECT_EQ(at(299, o.y + o.height / 2), STUDIO_MARK_EDGE_COLOR);
    EXPECT_NE(at(199, o.y + o.height / 2), STUDIO_MARK_EDGE_COLOR);
    EXPECT_NE(at(300, o.y + o.height / 2), STUDIO_MARK_EDGE_COLOR);
}

TEST_F(StudioDrawTest, EachPartKeepsToItsRectangleAndTheClip) {
    // A voiced track far out of view, a ring at the top edge, labels at
    // every edge: the row above the plot is untouched and the clip comes
    // back as it was.
    start(5000, 1900.0f, APP_AXIS_SEMITONE);
    studio.position = 4999;
    studio.view.start = 4980.0;
    studio.view.span = 20.0;
    StudioScene s = scene(APP_LABELS_BOTH);
    draw_all(s);
    for (int32_t y = 0; y < TOP; ++y)
        for (int32_t x = 0; x < W; ++x) ASSERT_EQ(at(x, y), SENTINEL) << x << "," << y;
    EXPECT_EQ(screen.clip_left, 0);
    EXPECT_EQ(screen.clip_top, 0);
    EXPECT_EQ(screen.clip_right, W - 1);
    EXPECT_EQ(screen.clip_bottom, H - 1);
    // The status line's words are there.
    int32_t ink = 0;
    const StudioRect& st = studio.layout.status;
    for (int32_t y = st.y; y < st.y + st.height; ++y)
        for (int32_t x = 0; x < 200; ++x) ink += at(x, y) == STUDIO_STATUS_TEXT_COLOR;
    EXPECT_GT(ink, 50);

    // An empty track draws the plot's ground and grid, no line or ring.
    start(0, 0.0f, APP_AXIS_HZ);
    surface_fill_rect(&screen, 0, 0, W - 1, H - 1, SENTINEL);
    StudioScene empty = scene();
    draw_all(empty);
    EXPECT_EQ(at(W / 2, TOP + 1), STUDIO_BACKGROUND_COLOR);
    EXPECT_EQ(at(0, TOP - 1), SENTINEL);
}

TEST(StudioDrawText, NoteLabelsAsTheClassicGridWritesThem) {
    char text[64];
    struct Case {
        int32_t note, labels;
        const char* text;
    };
    const Case cases[] = {
        {36, APP_LABELS_HZ, "65.40 Hz"},        {69, APP_LABELS_HZ, "440.00 Hz"}, {69, APP_LABELS_NOTE, "A4"},
        {61, APP_LABELS_BOTH, "C#4 277.18 Hz"}, {24, APP_LABELS_NOTE, "C1"},      {96, APP_LABELS_HZ, "2093.00 Hz"},
    };
    for (const Case& c : cases) {
        studio_note_label(c.note, c.labels, 440.0, text);
        EXPECT_STREQ(text, c.text) << c.note;
    }
    EXPECT_EQ(studio_note_frequency(69, 440.0), 440.0);
    EXPECT_EQ(studio_note_frequency(81, 440.0), 880.0);
}

TEST(StudioDrawText, NoteLabelsUnderAnotherReference) {
    char text[64];
    struct Case {
        int32_t note, labels;
        double reference;
        const char* text;
    };
    const Case cases[] = {
        {69, APP_LABELS_HZ, 415.0, "415.00 Hz"},       {69, APP_LABELS_BOTH, 442.0, "A4 442.00 Hz"},
        {57, APP_LABELS_HZ, 442.0, "221.00 Hz"},       {60, APP_LABELS_BOTH, 415.0, "C4 246.76 Hz"},
        {61, APP_LABELS_BOTH, 466.0, "C#4 293.56 Hz"}, {96, APP_LABELS_HZ, 466.0, "2216.68 Hz"},
        {24, APP_LABELS_HZ, 415.0, "30.84 Hz"},        {60, APP_LABELS_NOTE, 442.0, "C4"},
    };
    for (const Case& c : cases) {
        studio_note_label(c.note, c.labels, c.reference, text);
        EXPECT_STREQ(text, c.text) << c.note << " " << c.reference;
    }
    // A4 is the reference exactly, and its octaves too.
    for (double reference : {415.0, 442.0, 466.0}) {
        EXPECT_EQ(studio_note_frequency(69, reference), reference);
        EXPECT_EQ(studio_note_frequency(81, reference), 2.0 * reference);
        EXPECT_EQ(studio_note_frequency(45, reference), reference / 4.0);
    }
    // The gutter is measured at 440: the widest label is as wide at either
    // end of the range.
    auto widest = [&](int32_t labels, double reference) {
        int32_t most = 0;
        for (int32_t note = STUDIO_GRID_FIRST_NOTE; note <= STUDIO_GRID_LAST_NOTE; ++note) {
            studio_note_label(note, labels, reference, text);
            int32_t w = 0, h = 0;
            font_measure_text(text, &w, &h);
            if (w > most) most = w;
        }
        return most;
    };
    for (int32_t labels : {APP_LABELS_HZ, APP_LABELS_NOTE, APP_LABELS_BOTH})
        for (double reference : {415.0, 466.0})
            EXPECT_EQ(widest(labels, reference), widest(labels, 440.0)) << labels << " " << reference;
}

// Under another reference pitch the grid's lines lie on its notes on both
// axes: A4's where a track at the reference is drawn, the others a whole
// number of semitones from it; the plot draws them there, and its default
// (0) and 440 draw the very same pixels.
TEST_F(StudioDrawTest, TheGridFollowsTheReferencePitch) {
    for (int32_t axis : {APP_AXIS_HZ, APP_AXIS_SEMITONE}) {
        for (double reference : {415.0, 442.0}) {
            start(400, 0.0f, axis);
            studio.view.low = axis == APP_AXIS_HZ ? 300.0 : 60.0;
            studio.view.high = axis == APP_AXIS_HZ ? 600.0 : 78.0;
            StudioGridLine grid[STUDIO_GRID_NOTES];
            int32_t n = studio_grid(&studio.view, reference, grid);
            int32_t a4 = -1;
            // A thousandth of a row: the linear grid's frequencies are floats.
            for (int32_t i = 0; i < n; ++i) {
                double hz = reference * std::pow(2.0, (grid[i].note - 69) / 12.0);
                double want = studio_view_y_of(&studio.view, studio_axis_value(axis, hz));
                EXPECT_NEAR(grid[i].row, want, 1e-3) << axis << " " << reference << " " << grid[i].note;
                if (grid[i].note == 69) a4 = i;
            }
            ASSERT_GE(a4, 0) << axis << " " << reference;
            EXPECT_EQ(grid[a4].row, studio_view_y_of(&studio.view, studio_axis_value(axis, reference)));

            StudioScene s = scene(APP_LABELS_BOTH);
            s.tuning = static_cast<float>(reference);
            studio_draw_plot(&screen, &s);
            const StudioRect& r = studio.layout.plot;
            EXPECT_EQ(at(r.x + r.width - 5, r.y + static_cast<int32_t>(grid[a4].row)), STUDIO_NOTE_LINE_COLOR);
            std::vector<Color> tuned(screen.pixels, screen.pixels + W * H);
            s.tuning = 0.0f;
            studio_draw_plot(&screen, &s);
            std::vector<Color> by_default(screen.pixels, screen.pixels + W * H);
            EXPECT_NE(tuned, by_default) << axis << " " << reference;
            s.tuning = 440.0f;
            studio_draw_plot(&screen, &s);
            EXPECT_EQ(std::vector<Color>(screen.pixels, screen.pixels + W * H), by_default) << axis;
        }
    }
}

}  // namespace

// The track is a line through the voiced frames with a gap at unvoiced ones,
// a dot where a voiced frame stands alone, and fainter where the method is
// less sure of it.
TEST_F(StudioDrawTest, TheTrackIsALineWithGapsAndItsStrengthIsTheConfidence) {
    // 60 frames across the plot: 0-19 rising, 20-29 unvoiced, 30-44 level,
    // 45-49 unvoiced, 50 alone, the rest unvoiced.
    start(60, 0.0f, APP_AXIS_HZ);
    for (int32_t i = 0; i < 20; ++i) track[i] = 200.0f + 10.0f * static_cast<float>(i);
    for (int32_t i = 30; i < 45; ++i) track[i] = 300.0f;
    track[50] = 500.0f;
    std::vector<float> confidence(60, 1.0f);
    for (int32_t i = 30; i < 45; ++i) confidence[i] = 0.1f;
    const StudioRect& r = studio.layout.plot;
    const StudioView& v = studio.view;
    auto column = [&](double frame) { return r.x + static_cast<int32_t>(studio_view_x_of(&v, frame + 0.5)); };
    auto row = [&](double hz) { return r.y + static_cast<int32_t>(studio_view_y_of(&v, hz)); };
    // The darkest blue in a column's rows near `hz` (255: none).
    auto strongest = [&](int32_t x, double hz) {
        int32_t least_red = 255;
        for (int32_t y = row(hz) - 6; y <= row(hz) + 6; ++y) {
            Color c = at(x, y);
            if (dotted(c) && static_cast<int32_t>(c & 0xFF) < least_red) least_red = static_cast<int32_t>(c & 0xFF);
        }
        return least_red;
    };
    for (bool with_confidence : {false, true}) {
        StudioScene s = scene();
        if (with_confidence) s.confidence = confidence.data();
        studio_draw_plot(&screen, &s);
        // Between frames 14 and 15 (clear of the labels) the line passes
        // halfway between their rows.
        int32_t mid = (column(14) + column(15)) / 2;
        EXPECT_LT(strongest(mid, 345.0), 128) << with_confidence;
        // Nothing in the gap, neither from the rise's end nor the level's start.
        for (int32_t x = column(20) + 4; x < column(29) - 4; ++x) EXPECT_EQ(strongest(x, 300.0), 255) << x;
        for (int32_t x = column(20) + 4; x < column(29) - 4; ++x) EXPECT_EQ(strongest(x, 390.0), 255) << x;
        // The level stretch: opaque without a confidence, faint with 0.1.
        int32_t level = strongest((column(36) + column(37)) / 2, 300.0);
        if (with_confidence) {
            EXPECT_GT(level, 128);
            EXPECT_LT(level, 255);
        } else {
            EXPECT_LT(level, 64);
        }
        // Frame 50 alone is a dot of the dot's radius, nothing beside it.
        EXPECT_LT(strongest(column(50), 500.0), 128);
        EXPECT_EQ(strongest(column(50) + 8, 500.0), 255);
        EXPECT_EQ(strongest(column(50) - 8, 500.0), 255);
    }
}
