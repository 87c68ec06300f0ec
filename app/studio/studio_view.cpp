/*
 * Maps plot pixels to analysis frames and axis values and back, and moves that window by fitting,
 * zooming, scrolling and following a growing track. A view shows `span` frames from `start` and
 * the values from `low` to `high`. The functions that change a view set the fields they want and
 * finish in studio_view_clamp, which brings the window back inside the track and the axis; the
 * conversions rely on that, since they divide by the span, the range and the plot's size. The rest
 * places the overview strip's mark, thins labels and picks the time grid's step.
 */
#include "app/studio/studio_view.h"

#include <algorithm>
#include <vector>

#include "analysis/pitch.h"
#include "app/app.h"
#include "core/math.h"

static constexpr double STUDIO_LN2 = 0.69314718055994530942;

// The axis's floor, ceiling, smallest range and fitting range.
struct StudioAxisLimits {
    double floor, ceiling, min_range, fit_low, fit_high;
};

// Any axis other than the semitone one gets the hertz limits, whose fitting range starts at the
// floor itself.
static StudioAxisLimits studio_axis_limits(int32_t axis) {
    if (axis == APP_AXIS_SEMITONE)
        return {STUDIO_NOTE_FLOOR, STUDIO_NOTE_CEILING, STUDIO_NOTE_MIN_RANGE, STUDIO_NOTE_FIT_LOW,
                STUDIO_NOTE_FIT_HIGH};
    return {STUDIO_HZ_FLOOR, STUDIO_HZ_CEILING, STUDIO_HZ_MIN_RANGE, STUDIO_HZ_FLOOR, STUDIO_HZ_FIT_HIGH};
}

// NaN fails both comparisons and comes back unchanged, so callers that may hold one must test for
// it first.
static double studio_clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// Never below STUDIO_MIN_SPAN, even for an empty track, so the limits given to studio_clamp cannot
// cross.
static double studio_max_span(const StudioView* view) {
    double count = static_cast<double>(view->frame_count);
    return count > STUDIO_MIN_SPAN ? count : STUDIO_MIN_SPAN;
}

StudioView studio_view_make(double width, double height, int32_t frame_count, int32_t axis) {
    StudioView view = {};
    // NaN fails the comparison and becomes 1 as well; the conversions divide by these sizes.
    view.width = width >= 1.0 ? width : 1.0;
    view.height = height >= 1.0 ? height : 1.0;
    view.frame_count = frame_count > 0 ? frame_count : 0;
    view.axis = axis == APP_AXIS_SEMITONE ? APP_AXIS_SEMITONE : APP_AXIS_HZ;
    studio_view_fit(&view);
    return view;
}

void studio_view_fit(StudioView* view) {
    StudioAxisLimits limits = studio_axis_limits(view->axis);
    view->start = 0.0;
    view->span = studio_max_span(view);
    // Equal bounds, as in a fresh view, mean that no range was fitted to the voiced frames, and
    // the axis's default applies.
    bool own = view->fit_high > view->fit_low;
    view->low = own ? view->fit_low : limits.fit_low;
    view->high = own ? view->fit_high : limits.fit_high;
    studio_view_clamp(view);
}

void studio_view_fit_voiced(StudioView* view, const float* pitch, int32_t n) {
    std::vector<double> values;
    for (int32_t i = 0; i < n; ++i)
        if (pitch[i] > 0.0f) values.push_back(studio_axis_value(view->axis, pitch[i]));
    // Cleared first, so that a track without voiced frames falls back to the default range.
    view->fit_low = view->fit_high = 0.0;
    if (!values.empty()) {
        std::sort(values.begin(), values.end());
        size_t last = values.size() - 1;
        // Drops about a fiftieth of the values at each end, so that a few stray estimates don't
        // stretch the range: of 101 sorted values it takes numbers 2 and 98, counted from 0. Up to
        // 50 values, nothing is dropped.
        double low = values[last / 50];
        double high = values[last - last / 50];
        bool notes = view->axis == APP_AXIS_SEMITONE;
        // A sixth of the spread on each side: 100 to 220 Hz is padded by 20 to 80 to 240.
        double pad = (high - low) / 6.0;
        if (notes && pad < 2.0) pad = 2.0;
        low -= pad;
        high += pad;
        double least = notes ? STUDIO_FIT_MIN_NOTES : STUDIO_FIT_MIN_HZ;
        if (high - low < least) {
            double centre = (high + low) * 0.5;
            low = centre - least * 0.5;
            high = centre + least * 0.5;
        }
        // Inside the axis, moved rather than cut where it can be.
        StudioAxisLimits limits = studio_axis_limits(view->axis);
        // The floor comes first, then the ceiling, then the floor again for the low end: a range
        // wider than the axis is pushed out at both ends and finishes as the whole axis.
        if (low < limits.floor) {
            high += limits.floor - low;
            low = limits.floor;
        }
        if (high > limits.ceiling) {
            low -= high - limits.ceiling;
            high = limits.ceiling;
        }
        view->fit_low = low > limits.floor ? low : limits.floor;
        view->fit_high = high;
    }
    studio_view_fit(view);
}

void studio_view_clamp(StudioView* view) {
    // NaN from a broken caller becomes the nearest sensible view, never a
    // view that every later step carries along.
    if (!(view->span >= STUDIO_MIN_SPAN)) view->span = STUDIO_MIN_SPAN;
    view->span = studio_clamp(view->span, STUDIO_MIN_SPAN, studio_max_span(view));
    // Negative when the track is shorter than the smallest span; the start is then 0.
    double last_start = static_cast<double>(view->frame_count) - view->span;
    if (!(view->start >= 0.0)) view->start = 0.0;
    view->start = studio_clamp(view->start, 0.0, last_start > 0.0 ? last_start : 0.0);

    StudioAxisLimits limits = studio_axis_limits(view->axis);
    double range = view->high - view->low;
    double centre = (view->high + view->low) * 0.5;
    // Only NaN differs from itself.
    if (!(range == range) || !(centre == centre)) {
        view->low = limits.fit_low;
        view->high = limits.fit_high;
        return;
    }
    double whole = limits.ceiling - limits.floor;
    // Held to the axis's extent before the edges are checked, so moving the window off one edge
    // doesn't push it over the other.
    range = studio_clamp(range, limits.min_range, whole);
    view->low = centre - range * 0.5;
    view->high = centre + range * 0.5;
    if (view->low < limits.floor) {
        view->low = limits.floor;
        view->high = limits.floor + range;
    }
    if (view->high > limits.ceiling) {
        view->high = limits.ceiling;
        view->low = limits.ceiling - range;
    }
}

void studio_view_resize(StudioView* view, double width, double height) {
    view->width = width >= 1.0 ? width : 1.0;
    view->height = height >= 1.0 ? height : 1.0;
    studio_view_clamp(view);
}

void studio_view_set_frames(StudioView* view, int32_t frame_count) {
    double old_end = static_cast<double>(view->frame_count);
    // Must be judged against the old count, before it is replaced. A view that showed the old end
    // follows the new one with its span unchanged: start 200 and span 100 of 300 frames become
    // start 250 when the track grows to 350.
    bool at_end = view->start + view->span >= old_end;
    view->frame_count = frame_count > 0 ? frame_count : 0;
    double count = static_cast<double>(view->frame_count);
    if (at_end && count > view->span) view->start = count - view->span;
    studio_view_clamp(view);
}

double studio_view_frame_at(const StudioView* view, double x) { return view->start + x * view->span / view->width; }

double studio_view_x_of(const StudioView* view, double frame) {
    return (frame - view->start) * view->width / view->span;
}

// Row 0 is `high` and row `height` is `low`: values fall as y grows.
double studio_view_value_at(const StudioView* view, double y) {
    return view->high - y * (view->high - view->low) / view->height;
}

double studio_view_y_of(const StudioView* view, double value) {
    return (view->high - value) * view->height / (view->high - view->low);
}

// Twelve per octave from 69 at the reference: 880 Hz against 440 is 81. No pitch gives 0, which is
// also a real note number, so callers that must tell them apart test the frequency.
double studio_note_number(double frequency, double reference) {
    if (!(frequency > 0.0)) return 0.0;
    return 69.0 + 12.0 * (math_log(frequency / reference) / STUDIO_LN2);
}

// The axis counts from 440 whatever reference the text readouts use.
double studio_axis_value(int32_t axis, double frequency) {
    if (axis != APP_AXIS_SEMITONE) return frequency;
    return studio_note_number(frequency, 440.0);
}

void studio_axis_values(int32_t axis, const float* pitch, double* out, int32_t n) {
    if (axis != APP_AXIS_SEMITONE) {
        for (int32_t i = 0; i < n; ++i) out[i] = pitch[i];
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        out[i] =
            pitch[i] > 0.0f ? static_cast<double>(pitch[i]) / 440.0 : 2.0;  // 1 would send its four down the slow path
    // Works in place, with a harmless positive number standing in the unvoiced slots. The loop
    // after it reads `pitch` again to put 0 there, so `out` must not overlap `pitch`.
    math_log_array(out, out, n);
    for (int32_t i = 0; i < n; ++i) out[i] = pitch[i] > 0.0f ? 69.0 + 12.0 * (out[i] / STUDIO_LN2) : 0.0;
}

void studio_view_zoom_time(StudioView* view, double x, double factor) {
    double frame = studio_view_frame_at(view, x);
    // The span reaches its limit first, so the point stays where it was
    // even when the zoom is cut short.
    view->span = studio_clamp(view->span * factor, STUDIO_MIN_SPAN, studio_max_span(view));
    // Solves studio_view_frame_at for the start that keeps `frame` under x. With width 1000, start
    // 0 and span 400, x = 250 is frame 100; halving the span gives start 100 - 50 = 50. The clamp
    // can still shift it at the track's ends.
    view->start = frame - x * view->span / view->width;
    studio_view_clamp(view);
}

void studio_view_zoom_value(StudioView* view, double y, double factor) {
    StudioAxisLimits limits = studio_axis_limits(view->axis);
    double value = studio_view_value_at(view, y);
    double range = studio_clamp((view->high - view->low) * factor, limits.min_range, limits.ceiling - limits.floor);
    // The same anchoring for the value under y, with the range limited first for the same reason.
    view->high = value + y * range / view->height;
    view->low = view->high - range;
    studio_view_clamp(view);
}

void studio_view_scroll(StudioView* view, double frames) {
    view->start += frames;
    studio_view_clamp(view);
}

void studio_view_centre_on(StudioView* view, double frame) {
    view->start = frame - view->span * 0.5;
    studio_view_clamp(view);
}

// Moves the view no further than needed. A frame takes up one unit, hence the + 1: with start 100
// and span 50, frame 149 is already in view and frame 150 moves the start to 101.
void studio_view_reveal(StudioView* view, double frame) {
    if (frame < view->start) {
        view->start = frame;
    } else if (frame + 1.0 > view->start + view->span) {
        view->start = frame + 1.0 - view->span;
    }
    studio_view_clamp(view);
}

// The exponent makes steps multiply: two half notches zoom as much as one whole, and a notch back
// undoes a notch forward.
double studio_wheel_factor(double delta) { return math_pow(STUDIO_WHEEL_ZOOM, delta / STUDIO_WHEEL_NOTCH); }

double studio_overview_frame_at(int32_t frame_count, double strip_width, double x) {
    if (!(strip_width >= 1.0) || frame_count <= 0) return 0.0;
    double count = static_cast<double>(frame_count);
    // The right edge gives `count` itself, one past the last frame.
    return studio_clamp(x * count / strip_width, 0.0, count);
}

void studio_overview_mark(const StudioView* view, double strip_width, double* left, double* right) {
    // A track shorter than the view fills the strip, as it fills the plot.
    double total = studio_max_span(view);
    *left = studio_clamp(view->start * strip_width / total, 0.0, strip_width);
    *right = studio_clamp((view->start + view->span) * strip_width / total, 0.0, strip_width);
}

// Greedy choice: lower priority numbers go first, equal ones in index order, and a label stays
// only if it is clear of those already kept. Entries from STUDIO_MAX_LABELS on are never kept, but
// their `keep` is still set to 0.
int32_t studio_thin_labels(const double* rows, const int32_t* priority, int32_t count, double plot_height,
                           int32_t label_height, int32_t gap, uint8_t* keep) {
    if (count < 0) count = 0;
    int32_t kept_rows[STUDIO_MAX_LABELS];
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) keep[i] = 0;
    int32_t considered = count < STUDIO_MAX_LABELS ? count : STUDIO_MAX_LABELS;
    int32_t lowest = 0, highest = 0;
    for (int32_t i = 0; i < considered; ++i) {
        if (i == 0 || priority[i] < lowest) lowest = priority[i];
        if (i == 0 || priority[i] > highest) highest = priority[i];
    }
    // A pass per rank, most important first; labels are few (a few dozen
    // note lines), so the pairwise test costs nothing worth an index.
    int32_t distance = label_height + gap;
    // Steps through every integer between the two ranks, so priorities should lie close together.
    for (int32_t rank = lowest; considered > 0 && rank <= highest; ++rank) {
        for (int32_t i = 0; i < considered; ++i) {
            if (priority[i] != rank) continue;
            if (!(rows[i] >= 0.0 && rows[i] < plot_height)) continue;
            int32_t r = math_trunc_i32(rows[i]);
            bool clear = true;
            for (int32_t k = 0; k < kept && clear; ++k) {
                int32_t d = r - kept_rows[k];
                // Far enough above or below: with height 12 and gap 2, rows 100 and 114 both stay,
                // while 113 would go.
                clear = d >= distance || -d >= distance;
            }
            if (!clear) continue;
            keep[i] = 1;
            kept_rows[kept++] = r;
        }
    }
    return kept;
}

// Ranks 0 to 3 add the multiples of 12, 4, 2 and 1 semitones in turn, so thinned labels stay
// evenly spaced. C is 0, E and G# are 1, and A4 (69 % 12 = 9) is 3.
int32_t studio_note_priority(int32_t note) {
    int32_t pc = note % 12;
    if (pc < 0) pc += 12;
    if (pc == 0) return 0;
    if (pc % 4 == 0) return 1;
    if (pc % 2 == 0) return 2;
    return 3;
}

// The smallest step of 1, 2 or 5 times a power of ten whose marks leave room for a label and its
// gap. At 1000 pixels for 10 s, a need of 80 pixels rejects 500 ms (50 pixels) and takes 1000 ms
// (100).
int32_t studio_time_step_ms(const StudioView* view, int32_t label_width, int32_t gap) {
    static constexpr int32_t STEPS[] = {1, 2, 5};
    static constexpr int32_t HOUR_MS = 3600000;
    double seconds_per_frame = static_cast<double>(PITCH_HOP) / static_cast<double>(PITCH_SAMPLE_RATE);
    double pixels_per_ms = view->width / (view->span * seconds_per_frame * 1000.0);
    double needed = static_cast<double>(label_width + gap);
    for (int32_t decade = 1; decade <= HOUR_MS; decade *= 10) {
        for (int32_t m : STEPS) {
            int32_t step = m * decade;
            // An hour is the longest step, returned even if its labels would still be too close.
            if (step >= HOUR_MS) return HOUR_MS;
            if (static_cast<double>(step) * pixels_per_ms >= needed) return step;
        }
    }
    return HOUR_MS;
}
