// The studio's view of a pitch track: which frames and which frequencies
// its plot shows, and the mappings between them and the plot's pixels; the
// overview strip of the whole track with the visible window marked; and
// the thinning of labels so that no two overlap at any zoom. Plain values
// and free functions, no drawing and no input: the studio's drawing and its
// controls (app/studio/studio.h) rest on it.
//
// Frequencies are held in axis units, hertz on the linear axis and note
// numbers (69 is A4) on the semitone axis, so that zooming and scrolling are
// the same arithmetic on both. Frames are analysis frames, fractional where
// a pixel falls between two.
//
// Sections: limits; the view record; mappings; zoom and scroll; the
// overview strip; label thinning and the time ruler.
#pragma once

#include <cstdint>

// Limits. The time span runs from STUDIO_MIN_SPAN frames on the whole plot
// (about 0.12 s, each frame some tens of pixels wide) up to the whole track.
constexpr double STUDIO_MIN_SPAN = 20.0;
constexpr double STUDIO_HZ_FLOOR = 0.0;        // linear axis: nothing below 0 Hz
constexpr double STUDIO_HZ_CEILING = 2000.0;   // above both estimators' range
constexpr double STUDIO_HZ_MIN_RANGE = 20.0;   // the closest frequency zoom, in hertz
constexpr double STUDIO_HZ_FIT_HIGH = 1200.0;  // fit: 0 Hz up to just above the grid's top note (1174.66 Hz)
constexpr double STUDIO_NOTE_FLOOR = 24.0;     // semitone axis: C1, 32.70 Hz
constexpr double STUDIO_NOTE_CEILING = 96.0;   // C7, 2093 Hz
constexpr double STUDIO_NOTE_MIN_RANGE = 2.0;  // the closest frequency zoom, in semitones
constexpr double STUDIO_NOTE_FIT_LOW = 35.0;   // fit: a semitone under the grid's lowest note ...
constexpr double STUDIO_NOTE_FIT_HIGH = 87.0;  // ... up to one over its highest
constexpr double STUDIO_WHEEL_NOTCH = 120.0;   // wheel units of one notch
constexpr double STUDIO_WHEEL_ZOOM = 0.8;      // span factor per notch turned away from the user (zoom in)
constexpr double STUDIO_KEY_ZOOM = 0.5;        // span factor of '+' ('-' is its inverse)

// The view. All-zero is no view; studio_view_make gives a fitted one.
struct StudioView {
    double width, height;  // the plot in pixels, each at least 1
    int32_t frame_count;   // frames of the track; the view keeps within them
    int32_t axis;          // APP_AXIS_HZ or APP_AXIS_SEMITONE
    double start;          // frame at the plot's left edge
    double span;           // frames across the whole width
    double low, high;      // axis units at the bottom and top edges, low < high
    double fit_low;        // the range studio_view_fit shows, when fit_high > fit_low (the track's
    double fit_high;       // voiced frames', studio_view_fit_voiced); else the axis's fitting range
};

// A fitted view (studio_view_fit) of a track of `frame_count` frames on a
// plot of width x height pixels (each raised to 1) on `axis`.
StudioView studio_view_make(double width, double height, int32_t frame_count, int32_t axis);

// The whole track across the plot (at least STUDIO_MIN_SPAN frames, from
// frame 0) and the axis's fitting range: 0 ... 1200 Hz, or notes 35 ... 87.
void studio_view_fit(StudioView* view);

// The fit of the frequencies to the track's voiced frames (pitch[i] > 0 of
// n), so that a voice's range fills the plot: from the 2nd to the 98th
// percentile of their axis values (a stray octave error does not stretch
// it), widened by a sixth of the range, or 2 semitones, at either side, to at
// least an octave or 100 Hz; the axis's fitting range when none is voiced.
// Remembered for studio_view_fit, which it then calls.
constexpr double STUDIO_FIT_MIN_NOTES = 12.0;
constexpr double STUDIO_FIT_MIN_HZ = 100.0;
void studio_view_fit_voiced(StudioView* view, const float* pitch, int32_t n);

// Brings the view within its limits, changing as little as it can: the
// span into [STUDIO_MIN_SPAN, max(frame_count, STUDIO_MIN_SPAN)], then the
// start into [0, frame_count - span] (0 when the track is shorter); the
// frequency range to at least the axis's smallest and at most its whole
// range, then moved inside the axis's floor and ceiling. Every function
// below that changes the view ends with it.
void studio_view_clamp(StudioView* view);

// A new plot size: the same frames and frequencies, stretched.
void studio_view_resize(StudioView* view, double width, double height);

// A new frame count (a track that grows while it is analysed or heard):
// the view is clamped to it. A view whose right edge was at the old end
// keeps its right edge at the new end, so a growing track stays in sight.
void studio_view_set_frames(StudioView* view, int32_t frame_count);

// --- Mappings. x runs from 0 at the left edge to width at the right; y
// from 0 at the top to height at the bottom.
double studio_view_frame_at(const StudioView* view, double x);
double studio_view_x_of(const StudioView* view, double frame);
double studio_view_value_at(const StudioView* view, double y);
double studio_view_y_of(const StudioView* view, double value);

// The note number of a frequency under a reference pitch for A4: 69 + 12
// log2(f / reference), in double precision with the system's own logarithm;
// 0 for no pitch (f <= 0).
double studio_note_number(double frequency, double reference);

// A frequency in the axis's units: itself on the linear axis, its note
// number at 440 Hz (studio_note_number(f, 440)) on the semitone axis, where
// no pitch (f <= 0) gives 0, below every view. The axis stays counted from
// 440 at every reference pitch, so that a view's bounds are the same
// frequencies whatever the tuning; the note grid moves instead.
double studio_axis_value(int32_t axis, double frequency);

// studio_axis_value of pitch[0 ... n-1] into out[0 ... n-1], the same bits,
// with the logarithms taken four at a time (math_log_array): a long
// track's every frame is mapped on every frame that shows it whole.
void studio_axis_values(int32_t axis, const float* pitch, double* out, int32_t n);

// --- Zoom and scroll. Each keeps the frame under plot column x (or the
// value under row y) where it was, unless the limits forbid it; the factor
// multiplies the span or the range (below 1 zooms in).
void studio_view_zoom_time(StudioView* view, double x, double factor);
void studio_view_zoom_value(StudioView* view, double y, double factor);
void studio_view_scroll(StudioView* view, double frames);    // positive: later frames come into view
void studio_view_centre_on(StudioView* view, double frame);  // `frame` at the middle column
// The least scroll that brings `frame` (the whole frame, to frame + 1) into
// view: nothing when it is in view already. The view of a track that grows
// while it plays in follows its newest frame this way.
void studio_view_reveal(StudioView* view, double frame);

// The span factor of `delta` wheel units: STUDIO_WHEEL_ZOOM per notch, a
// positive delta (turned away from the user) zooming in.
double studio_wheel_factor(double delta);

// --- The overview strip: the whole track across `strip_width` pixels.
// The frame under strip column x, within [0, frame_count].
double studio_overview_frame_at(int32_t frame_count, double strip_width, double x);
// The columns of the view's first and last shown frame on the strip (the
// visible window's mark), within [0, strip_width].
void studio_overview_mark(const StudioView* view, double strip_width, double* left, double* right);

// --- Labels. A label centred on its line at plot row trunc(row) covers
// `label_height` rows around it; two overlap when their rows are less than
// label_height + gap apart. studio_thin_labels keeps, in the order of
// `priority` (0 first; ties by index), each label whose line lies on the
// plot (0 <= row < plot_height) and which overlaps none kept before it:
// the most important labels survive every zoom and the rest fill the room
// between them. Sets keep[i] to 1 or 0 and returns the number kept. At
// most STUDIO_MAX_LABELS labels; the rest are never kept.
constexpr int32_t STUDIO_MAX_LABELS = 256;
int32_t studio_thin_labels(const double* rows, const int32_t* priority, int32_t count, double plot_height,
                           int32_t label_height, int32_t gap, uint8_t* keep);

// A note's rank among the grid's labels: C 0, E and G# 1 (the octave in
// thirds), D, F# and A# 2, the rest 3, so the labels kept divide each
// octave evenly wherever there is room for more than its C.
int32_t studio_note_priority(int32_t note);

// The time ruler's step in milliseconds: the smallest of 1, 2, 5, 10, 20,
// 50 ... ms (up to an hour) for which labels `label_width` pixels wide with
// `gap` pixels between them fit at the view's pixels per second.
int32_t studio_time_step_ms(const StudioView* view, int32_t label_width, int32_t gap);
