// The studio's view: its limits, the point under the mouse staying put
// through zoom, the mappings, a growing track, the overview strip, and the
// label thinning held against what it promises at every zoom.
#include "app/studio/studio_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/app.h"
#include "app/plot.h"

namespace {

constexpr double EPS = 1e-9;

StudioView hz_view(int32_t frames) { return studio_view_make(1000.0, 500.0, frames, APP_AXIS_HZ); }

TEST(StudioView, FitShowsTheWholeTrackAndTheAxisRange) {
    struct Case {
        int32_t frames, axis;
        double span, low, high;
    };
    const Case cases[] = {
        {10000, APP_AXIS_HZ, 10000.0, 0.0, 1200.0},
        {10000, APP_AXIS_SEMITONE, 10000.0, 35.0, 87.0},
        {5, APP_AXIS_HZ, STUDIO_MIN_SPAN, 0.0, 1200.0},  // shorter than the closest zoom
        {0, APP_AXIS_HZ, STUDIO_MIN_SPAN, 0.0, 1200.0},  // no track at all
    };
    for (const Case& c : cases) {
        StudioView v = studio_view_make(800.0, 400.0, c.frames, c.axis);
        EXPECT_EQ(v.start, 0.0) << c.frames;
        EXPECT_EQ(v.span, c.span) << c.frames;
        EXPECT_EQ(v.low, c.low) << c.frames;
        EXPECT_EQ(v.high, c.high) << c.frames;
    }
}

TEST(StudioView, ZoomStopsAtItsLimits) {
    // Time: twenty frames at the closest, the whole track at the farthest.
    StudioView v = hz_view(50000);
    for (int i = 0; i < 100; ++i) studio_view_zoom_time(&v, 300.0, 0.5);
    EXPECT_EQ(v.span, STUDIO_MIN_SPAN);
    for (int i = 0; i < 100; ++i) studio_view_zoom_time(&v, 300.0, 2.0);
    EXPECT_EQ(v.span, 50000.0);
    EXPECT_EQ(v.start, 0.0);

    // Frequency, on both axes: the smallest range, and never past the
    // floor and ceiling however far out one zooms.
    struct Case {
        int32_t axis;
        double floor, ceiling, min_range;
    };
    const Case cases[] = {
        {APP_AXIS_HZ, STUDIO_HZ_FLOOR, STUDIO_HZ_CEILING, STUDIO_HZ_MIN_RANGE},
        {APP_AXIS_SEMITONE, STUDIO_NOTE_FLOOR, STUDIO_NOTE_CEILING, STUDIO_NOTE_MIN_RANGE},
    };
    for (const Case& c : cases) {
        StudioView f = studio_view_make(1000.0, 500.0, 1000, c.axis);
        for (int i = 0; i < 100; ++i) studio_view_zoom_value(&f, 490.0, 0.5);
        EXPECT_NEAR(f.high - f.low, c.min_range, EPS) << c.axis;
        EXPECT_GE(f.low, c.floor);
        for (int i = 0; i < 100; ++i) studio_view_zoom_value(&f, 10.0, 3.0);
        EXPECT_NEAR(f.low, c.floor, EPS) << c.axis;
        EXPECT_NEAR(f.high, c.ceiling, EPS) << c.axis;
    }
}

TEST(StudioView, ZoomKeepsThePointUnderTheMouse) {
    // From a view in the middle of a long track, at several columns, rows
    // and factors within the limits.
    struct Case {
        double at, factor;
    };
    const Case cases[] = {
        {0.0, 0.5}, {1.0, 0.8}, {250.5, 0.8}, {500.0, 1.25}, {999.0, 0.3}, {1000.0, 2.0}, {123.4, 1.0},
    };
    for (const Case& c : cases) {
        StudioView v = hz_view(100000);
        v.start = 40000.0;
        v.span = 5000.0;
        double before = studio_view_frame_at(&v, c.at);
        studio_view_zoom_time(&v, c.at, c.factor);
        EXPECT_NEAR(studio_view_frame_at(&v, c.at), before, 1e-6) << c.at << " x" << c.factor;
        EXPECT_NEAR(v.span, 5000.0 * c.factor, 1e-6);

        for (int32_t axis : {APP_AXIS_HZ, APP_AXIS_SEMITONE}) {
            StudioView f = studio_view_make(1000.0, 500.0, 1000, axis);
            f.low = axis == APP_AXIS_HZ ? 300.0 : 50.0;
            f.high = axis == APP_AXIS_HZ ? 700.0 : 70.0;
            double row = c.at * 0.5;
            double value = studio_view_value_at(&f, row);
            studio_view_zoom_value(&f, row, c.factor);
            EXPECT_NEAR(studio_view_value_at(&f, row), value, 1e-9) << axis << " row " << row;
        }
    }

    // A zoom cut short by the closest span still keeps the point.
    StudioView v = hz_view(100000);
    v.start = 40000.0;
    v.span = 30.0;
    double before = studio_view_frame_at(&v, 700.0);
    studio_view_zoom_time(&v, 700.0, 0.1);
    EXPECT_EQ(v.span, STUDIO_MIN_SPAN);
    EXPECT_NEAR(studio_view_frame_at(&v, 700.0), before, 1e-9);
}

TEST(StudioView, ZoomNearTheEdgesStaysWithinTheTrack) {
    // Zooming out at the left edge of a view near the track's end cannot
    // keep the point: the view ends at the track's end instead.
    StudioView v = hz_view(10000);
    v.start = 9000.0;
    v.span = 1000.0;
    studio_view_zoom_time(&v, 0.0, 4.0);
    EXPECT_EQ(v.span, 4000.0);
    EXPECT_EQ(v.start, 6000.0);

    StudioView f = studio_view_make(1000.0, 500.0, 100, APP_AXIS_HZ);
    f.low = 0.0;
    f.high = 100.0;
    studio_view_zoom_value(&f, 0.0, 2.0);  // about the top: the bottom would go below 0 Hz
    EXPECT_EQ(f.low, 0.0);
    EXPECT_NEAR(f.high, 200.0, EPS);
}

TEST(StudioView, MappingsAreInverse) {
    StudioView v = hz_view(100000);
    v.start = 1234.5;
    v.span = 777.0;
    v.low = 80.0;
    v.high = 480.0;
    for (double x : {0.0, 1.0, 499.5, 1000.0}) EXPECT_NEAR(studio_view_x_of(&v, studio_view_frame_at(&v, x)), x, EPS);
    for (double y : {0.0, 3.0, 250.0, 500.0}) EXPECT_NEAR(studio_view_y_of(&v, studio_view_value_at(&v, y)), y, EPS);
    EXPECT_EQ(studio_view_frame_at(&v, 0.0), 1234.5);
    EXPECT_EQ(studio_view_value_at(&v, 500.0), 80.0);  // the bottom edge is `low`
    EXPECT_EQ(studio_view_y_of(&v, 480.0), 0.0);

    // The semitone axis's value of a frequency agrees with the grid's
    // own note numbers, and no pitch lies below every view.
    EXPECT_EQ(studio_axis_value(APP_AXIS_SEMITONE, 440.0), 69.0);
    EXPECT_EQ(studio_axis_value(APP_AXIS_SEMITONE, 110.0), 45.0);
    EXPECT_NEAR(studio_axis_value(APP_AXIS_SEMITONE, 261.6255653), 60.0, 1e-6);
    EXPECT_NEAR(studio_axis_value(APP_AXIS_SEMITONE, 300.0), plot_semitone(300.0f, 440.0f), 1e-4);
    EXPECT_EQ(studio_axis_value(APP_AXIS_SEMITONE, 0.0), 0.0);
    EXPECT_EQ(studio_axis_value(APP_AXIS_HZ, 123.0), 123.0);
}

TEST(StudioView, AxisValuesOfATrackAreTheScalarOnesBitForBit) {
    // Odd lengths too, so that the four-at-a-time logarithm's tail runs.
    std::vector<float> pitch;
    for (int32_t i = 0; i < 1003; ++i) pitch.push_back(i % 7 == 0 ? 0.0f : 40.0f + 1.37f * static_cast<float>(i));
    pitch.push_back(-3.0f);
    for (int32_t axis : {APP_AXIS_HZ, APP_AXIS_SEMITONE}) {
        for (int32_t n : {0, 1, 3, 5, 1004}) {
            std::vector<double> out(static_cast<size_t>(n) + 1, -7.0);
            studio_axis_values(axis, pitch.data(), out.data(), n);
            for (int32_t i = 0; i < n; ++i) {
                double expected =
                    pitch[i] > 0.0f ? studio_axis_value(axis, pitch[i]) : (axis == APP_AXIS_HZ ? pitch[i] : 0.0);
                ASSERT_EQ(out[i], expected) << axis << " " << i;
            }
            EXPECT_EQ(out[n], -7.0);  // nothing past n
        }
    }
}

TEST(StudioView, ScrollCentreAndRevealKeepWithinTheTrack) {
    struct Case {
        double start;
        int32_t op;  // 0 scroll by `arg`, 1 centre on `arg`, 2 reveal `arg`
        double arg;
        double expected_start;
    };
    const Case cases[] = {
        {1000.0, 0, 250.0, 1250.0},   {1000.0, 0, -5000.0, 0.0}, {1000.0, 0, 1e9, 9000.0},
        {1000.0, 1, 5000.0, 4500.0},  {1000.0, 1, 10.0, 0.0},    {1000.0, 1, 9999.0, 9000.0},
        {1000.0, 2, 1500.0, 1000.0},  // in view: nothing moves
        {1000.0, 2, 2000.0, 1001.0},  // just past the right edge: the least scroll
        {1000.0, 2, 999.0, 999.0},    // just before the left edge
        {1000.0, 2, 20000.0, 9000.0},
    };
    for (const Case& c : cases) {
        StudioView v = hz_view(10000);
        v.span = 1000.0;
        v.start = c.start;
        if (c.op == 0) studio_view_scroll(&v, c.arg);
        if (c.op == 1) studio_view_centre_on(&v, c.arg);
        if (c.op == 2) studio_view_reveal(&v, c.arg);
        EXPECT_EQ(v.start, c.expected_start) << c.op << " " << c.arg;
        EXPECT_EQ(v.span, 1000.0);
    }
}

TEST(StudioView, AGrowingTrackStaysInSightWhenItsEndWas) {
    StudioView v = hz_view(0);
    // While the track is shorter than the view, the view stays at 0.
    studio_view_set_frames(&v, 10);
    EXPECT_EQ(v.start, 0.0);
    v.span = 100.0;
    studio_view_set_frames(&v, 100);
    EXPECT_EQ(v.start, 0.0);
    // Then its right edge follows the newest frame.
    for (int32_t n = 101; n <= 500; ++n) studio_view_set_frames(&v, n);
    EXPECT_EQ(v.start, 400.0);
    EXPECT_EQ(v.span, 100.0);
    // A view moved away from the end stays where it was.
    v.start = 50.0;
    studio_view_set_frames(&v, 900);
    EXPECT_EQ(v.start, 50.0);
    // A track that shrinks pulls the view back within it.
    studio_view_set_frames(&v, 60);
    EXPECT_EQ(v.span, 60.0);
    EXPECT_EQ(v.start, 0.0);
}

TEST(StudioView, ResizeKeepsFramesAndFrequencies) {
    StudioView v = hz_view(10000);
    v.start = 2000.0;
    v.span = 500.0;
    v.low = 100.0;
    v.high = 300.0;
    studio_view_resize(&v, 1920.0, 900.0);
    EXPECT_EQ(v.start, 2000.0);
    EXPECT_EQ(v.span, 500.0);
    EXPECT_EQ(v.low, 100.0);
    EXPECT_EQ(v.high, 300.0);
    EXPECT_EQ(studio_view_frame_at(&v, 1920.0), 2500.0);
    studio_view_resize(&v, 0.0, -5.0);  // a vanished plot still maps
    EXPECT_EQ(v.width, 1.0);
    EXPECT_EQ(v.height, 1.0);
}

TEST(StudioView, WheelFactor) {
    EXPECT_EQ(studio_wheel_factor(0.0), 1.0);
    EXPECT_NEAR(studio_wheel_factor(120.0), STUDIO_WHEEL_ZOOM, 1e-12);
    EXPECT_NEAR(studio_wheel_factor(-240.0), 1.0 / (STUDIO_WHEEL_ZOOM * STUDIO_WHEEL_ZOOM), 1e-12);
    EXPECT_NEAR(studio_wheel_factor(60.0) * studio_wheel_factor(60.0), STUDIO_WHEEL_ZOOM, 1e-12);
}

TEST(StudioView, OverviewMapsTheWholeTrack) {
    struct Case {
        int32_t frames;
        double width, x, frame;
    };
    const Case cases[] = {
        {10000, 1000.0, 0.0, 0.0},   {10000, 1000.0, 500.0, 5000.0}, {10000, 1000.0, 1000.0, 10000.0},
        {10000, 1000.0, -40.0, 0.0}, {10000, 1000.0, 2e6, 10000.0},  {0, 1000.0, 500.0, 0.0},
        {10000, 0.0, 500.0, 0.0},
    };
    for (const Case& c : cases) EXPECT_EQ(studio_overview_frame_at(c.frames, c.width, c.x), c.frame) << c.x;

    StudioView v = hz_view(10000);
    v.start = 2500.0;
    v.span = 1000.0;
    double left = 0.0, right = 0.0;
    studio_overview_mark(&v, 400.0, &left, &right);
    EXPECT_EQ(left, 100.0);
    EXPECT_EQ(right, 140.0);
    // The mark's left edge maps back to the view's first frame.
    EXPECT_EQ(studio_overview_frame_at(10000, 400.0, left), v.start);
    // A track shorter than the closest zoom fills the strip.
    StudioView short_track = hz_view(5);
    studio_overview_mark(&short_track, 400.0, &left, &right);
    EXPECT_EQ(left, 0.0);
    EXPECT_EQ(right, 400.0);
}

// The note lines 24 ... 96 of a view, as the studio lays them out.
struct Grid {
    std::vector<double> rows;
    std::vector<int32_t> priority;
};

Grid grid_of(const StudioView& v) {
    Grid g;
    for (int32_t n = 24; n <= 96; ++n) {
        double f = 440.0 * std::pow(2.0, (n - 69) / 12.0);
        g.rows.push_back(studio_view_y_of(&v, studio_axis_value(v.axis, f)));
        g.priority.push_back(studio_note_priority(n));
    }
    return g;
}

TEST(StudioView, ThinnedLabelsNeverOverlapAndFillTheRoom) {
    constexpr int32_t HEIGHT = 15, GAP = 1;
    int32_t views = 0;
    for (int32_t axis : {APP_AXIS_HZ, APP_AXIS_SEMITONE}) {
        for (double factor = 1.0; factor > 0.005; factor *= 0.7) {
            StudioView v = studio_view_make(1000.0, 527.0, 100, axis);
            studio_view_zoom_value(&v, 400.0, factor);
            Grid g = grid_of(v);
            int32_t n = static_cast<int32_t>(g.rows.size());
            std::vector<uint8_t> keep(g.rows.size());
            int32_t kept = studio_thin_labels(g.rows.data(), g.priority.data(), n, v.height, HEIGHT, GAP, keep.data());
            int32_t counted = 0;
            for (int32_t i = 0; i < n; ++i) {
                if (!keep[i]) continue;
                ++counted;
                EXPECT_GE(g.rows[i], 0.0);
                EXPECT_LT(g.rows[i], v.height);
                for (int32_t k = i + 1; k < n; ++k) {
                    if (!keep[k]) continue;
                    int32_t d = static_cast<int32_t>(g.rows[i]) - static_cast<int32_t>(g.rows[k]);
                    EXPECT_GE(std::abs(d), HEIGHT + GAP)
                        << "axis " << axis << " zoom " << factor << " notes " << 24 + i << " and " << 24 + k;
                }
            }
            EXPECT_EQ(kept, counted);
            // Every label left out lies off the plot or would overlap one
            // kept of the same rank or a more important one.
            for (int32_t i = 0; i < n; ++i) {
                if (keep[i] || !(g.rows[i] >= 0.0 && g.rows[i] < v.height)) continue;
                bool blocked = false;
                for (int32_t k = 0; k < n && !blocked; ++k) {
                    int32_t d = static_cast<int32_t>(g.rows[i]) - static_cast<int32_t>(g.rows[k]);
                    blocked = keep[k] && g.priority[k] <= g.priority[i] && std::abs(d) < HEIGHT + GAP;
                }
                EXPECT_TRUE(blocked) << "axis " << axis << " zoom " << factor << " note " << 24 + i;
            }
            ++views;
        }
    }
    EXPECT_GT(views, 20);
}

TEST(StudioView, ThinningKeepsTheMostImportantFirst) {
    // Rows 10 apart: a C (rank 0) between two sharps keeps its label and
    // pushes both neighbours out; rows far apart all stay.
    const double rows[] = {100.0, 110.0, 120.0, 200.0, 300.0, -1.0, 600.0};
    const int32_t priority[] = {3, 0, 3, 1, 2, 0, 0};
    uint8_t keep[7];
    EXPECT_EQ(studio_thin_labels(rows, priority, 7, 500.0, 15, 1, keep), 3);
    const uint8_t expected[] = {0, 1, 0, 1, 1, 0, 0};  // the last two lie off the plot
    for (int i = 0; i < 7; ++i) EXPECT_EQ(keep[i], expected[i]) << i;
    EXPECT_EQ(studio_thin_labels(rows, priority, 0, 500.0, 15, 1, keep), 0);
}

TEST(StudioView, NotePriorityDividesTheOctave) {
    const int32_t expected[12] = {0, 3, 2, 3, 1, 3, 2, 3, 1, 3, 2, 3};
    for (int32_t pc = 0; pc < 12; ++pc) {
        EXPECT_EQ(studio_note_priority(60 + pc), expected[pc]) << pc;
        EXPECT_EQ(studio_note_priority(-12 + pc), expected[pc]) << pc;
    }
}

TEST(StudioView, TimeRulerStepFitsItsLabels) {
    // 1000 pixels over `span` frames of 256 / 44100 s; labels 72 pixels
    // wide with 8 between them need 80 pixels per step.
    struct Case {
        double span;
        int32_t step_ms;
    };
    const Case cases[] = {
        {STUDIO_MIN_SPAN, 10},  // 116 ms on 1000 px: 8.6 px per ms
        {1000.0, 500},          // 5.8 s: 0.17 px per ms, 80 px need 465 ms
        {100000.0, 50000},      // 9.7 minutes
        {1e9, 3600000},         // capped at an hour
    };
    for (const Case& c : cases) {
        StudioView v = hz_view(2000000000);
        v.span = c.span;
        EXPECT_EQ(studio_time_step_ms(&v, 72, 8), c.step_ms) << c.span;
    }
}

}  // namespace
