#include "app/plot.h"

#include <cstring>

#include "app/app.h"
#include "core/fmt.h"
#include "core/math.h"
#include "render/circle.h"
#include "render/font.h"
#include "render/line.h"
#include "ui/scrollbar.h"

static constexpr char PLOT_LABEL_FORMAT[] = "%1.2 Hz";
static constexpr char PLOT_NOTE_LABEL_FORMAT[] = "%1 %2.2 Hz";  // "A4 440.00 Hz"
static constexpr double PLOT_LN2 = 0.69314718055994530942;
static constexpr const char* PLOT_NOTE_NAMES[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
static constexpr int32_t PLOT_RING_LABEL_RISE = 8;  // label baseline above the ring's centre

void plot_note_frequencies(float reference, float out[PLOT_NOTE_COUNT]) {
    // A-1 lies five octaves under A4: the reference divided by 32, which
    // is exact (13.75 Hz for 440).
    double a_minus_1 = static_cast<double>(reference) / 32.0;
    for (int32_t n = PLOT_FIRST_NOTE; n <= PLOT_LAST_NOTE; ++n) {
        double e = (n - 9) / 12.0;
        // Whole octaves of it (notes 45, 57, 69, 81) come out exact by
        // repeated multiplication, so A4 is the reference on the nose.
        double power = (e == static_cast<double>(static_cast<int32_t>(e))) ? math_pow_int(2.0, static_cast<int32_t>(e))
                                                                           : math_pow(2.0, e);
        out[n - PLOT_FIRST_NOTE] = static_cast<float>(a_minus_1 * power);
    }
}

float plot_pitch_at(const AppState* app, int32_t index) {
    if (index < 0 || index >= app->pitch_count || index >= PITCH_CAPACITY) return 0.0f;
    return app->pitch[index];
}

float plot_semitone(float frequency, float reference) {
    if (!(frequency > 0.0f)) return 0.0f;
    // log(2) / PLOT_LN2 is 1 on the nose, so octaves of A4 are whole notes.
    return static_cast<float>(69.0 + 12.0 * (math_log(frequency / static_cast<double>(reference)) / PLOT_LN2));
}

void plot_note_name(int32_t note, char out[PLOT_NOTE_NAME_SIZE]) {
    int32_t octave = note >= 0 ? note / 12 : (note - 11) / 12;
    const char* name = PLOT_NOTE_NAMES[note - octave * 12];
    int32_t n = 0;
    while (*name != 0) out[n++] = *name++;
    fmt_int(octave - 1, out + n, PLOT_NOTE_NAME_SIZE - n);
}

// The frame and frequency mappings of one drawing, in single precision.
struct PlotMapping {
    float w, h;  // plot size
    float fc;    // frequency at the vertical centre, never below half the height
    int32_t cursor;
    float scale_x, scale_y;
    int32_t semitone;  // the semitone axis
    float nc;          // on it, the note at the vertical centre, never below ...
    float reference;   // the pitch of A4 that the notes are counted from
};

// ... the one that puts note 35, a semitone under the grid, on the bottom
// edge: the counterpart of the linear axis keeping 0 Hz at or below it.
static PlotMapping plot_mapping(const AppState* app) {
    PlotMapping m = {};
    m.w = static_cast<float>(app->plot.width);
    m.h = static_cast<float>(app->plot.height);
    m.cursor = app->cursor;
    m.scale_x = app->scale_x;
    m.scale_y = app->scale_y;
    float lowest_centre = m.h * 0.5f / m.scale_y;
    m.fc = app->base_frequency > lowest_centre ? app->base_frequency : lowest_centre;
    m.semitone = app->options.axis == APP_AXIS_SEMITONE;
    m.reference = app_tuning(&app->options);
    if (m.semitone) {
        float lowest_note = static_cast<float>(PLOT_FIRST_NOTE - 1) + m.h * 0.5f / PLOT_SEMITONE_ROWS;
        float base = plot_semitone(app->base_frequency, m.reference);
        m.nc = base > lowest_note ? base : lowest_note;
    }
    return m;
}

static float plot_note_y(const PlotMapping* m, float note) {
    return m->h - ((note - m->nc) * PLOT_SEMITONE_ROWS + m->h * 0.5f);
}

static float plot_x(const PlotMapping* m, int32_t frame) {
    return static_cast<float>(frame - m->cursor) * m->scale_x + m->w * 0.5f;
}

static float plot_y(const PlotMapping* m, float frequency) {
    if (m->semitone) return frequency > 0.0f ? plot_note_y(m, plot_semitone(frequency, m->reference)) : m->h;
    return m->h - ((frequency - m->fc) * m->scale_y + m->h * 0.5f);
}

float plot_frequency_row(const AppState* app, float frequency) {
    PlotMapping m = plot_mapping(app);
    return plot_y(&m, frequency);
}

// A frame index of the visible window, kept within the analysed frames.
static int32_t plot_clamp_frame(float frame, int32_t pitch_count) {
    int32_t i = math_trunc_i32(frame);
    if (i < 0) i = 0;
    if (i >= pitch_count) i = pitch_count - 1;
    return i;
}

static void plot_label(Surface* plot, int32_t x, int32_t y, int32_t align, float frequency) {
    FmtArg arg = {};
    arg.type = FMT_TYPE_FLOAT;
    arg.value.f = frequency;
    FmtArg none = {};
    char text[FMT_OUTPUT_SIZE];
    fmt_print(text, PLOT_LABEL_FORMAT, &arg, &none, &none, &none, &none, &none, &none, &none);
    font_draw_text(plot, x, y, align, text, PLOT_TEXT_COLOR);
}

// A note line's label as options.labels asks: its frequency (the default),
// its name, or both.
static void plot_note_label(Surface* plot, int32_t x, int32_t y, int32_t labels, int32_t note, float frequency) {
    if (labels != APP_LABELS_NOTE && labels != APP_LABELS_BOTH) {
        plot_label(plot, x, y, ALIGN_BOTTOM_LEFT, frequency);
        return;
    }
    char name[PLOT_NOTE_NAME_SIZE];
    plot_note_name(note, name);
    if (labels == APP_LABELS_NOTE) {
        font_draw_text(plot, x, y, ALIGN_BOTTOM_LEFT, name, PLOT_TEXT_COLOR);
        return;
    }
    FmtArg arg_name = {};
    arg_name.type = FMT_TYPE_TEXT;
    arg_name.value.text = name;
    FmtArg arg_frequency = {};
    arg_frequency.type = FMT_TYPE_FLOAT;
    arg_frequency.value.f = frequency;
    FmtArg none = {};
    char text[FMT_OUTPUT_SIZE];
    fmt_print(text, PLOT_NOTE_LABEL_FORMAT, &arg_name, &arg_frequency, &none, &none, &none, &none, &none, &none);
    font_draw_text(plot, x, y, ALIGN_BOTTOM_LEFT, text, PLOT_TEXT_COLOR);
}

void pitch_plot_draw(AppState* app) {
    Surface* plot = &app->plot;
    int32_t w = plot->width;
    int32_t h = plot->height;
    surface_fill_rect(plot, 0, 0, w - 1, h - 1, PLOT_BACKGROUND_COLOR);

    PlotMapping m = plot_mapping(app);

    float half = m.w * 0.5f / m.scale_x;
    float cursor = static_cast<float>(app->cursor);
    int32_t first = plot_clamp_frame(cursor - half, app->pitch_count);
    int32_t last = plot_clamp_frame(cursor + half, app->pitch_count);
    if (first < 0) return;  // nothing analysed: a plain white plot

    for (int32_t i = first; i <= last; ++i) {
        float p = plot_pitch_at(app, i);
        if (p != 0.0f) draw_solid_circle(plot, plot_x(&m, i), plot_y(&m, p), PLOT_DOT_RADIUS, PLOT_DOT_COLOR);
    }

    // The line runs to row h, one past the last: the rasteriser clips it.
    draw_line(plot, w / 2, 0, w / 2, h, 1, PLOT_LINE_COLOR);

    float notes[PLOT_NOTE_COUNT];
    plot_note_frequencies(m.reference, notes);
    for (int32_t k = 0; k < PLOT_NOTE_COUNT; ++k) {
        // On the semitone axis the lines go by note number, exactly evenly.
        float y = m.semitone ? plot_note_y(&m, static_cast<float>(PLOT_FIRST_NOTE + k)) : plot_y(&m, notes[k]);
        if (!(y > 0.0f && y < m.h)) continue;
        int32_t r = math_trunc_i32(y);
        draw_line(plot, 0, r, w, r, 1, PLOT_LINE_COLOR);
        plot_note_label(plot, 1, r - 1, app->options.labels, PLOT_FIRST_NOTE + k, notes[k]);
    }

    float g = static_cast<float>(APP_FREQUENCY_RANGE - app_read_scrollbar(app->vscroll));
    int32_t gr = math_trunc_i32(plot_y(&m, g));
    draw_line(plot, 0, gr, w, gr, 1, PLOT_FREQUENCY_COLOR);
    plot_label(plot, w - 1, gr - 1, ALIGN_BOTTOM_RIGHT, g);

    // Past the last analysed frame the ring stays on the last estimate.
    int32_t current = app->cursor < app->pitch_count ? app->cursor : app->pitch_count - 1;
    float p = plot_pitch_at(app, current);
    int32_t pr = math_trunc_i32(plot_y(&m, p));
    draw_circle(plot, w / 2, pr, CIRCLE_RING_RADIUS, CIRCLE_RING_WIDTH, PLOT_LINE_COLOR);
    plot_label(plot, w / 2, pr - PLOT_RING_LABEL_RISE, ALIGN_BOTTOM, p);
}

static AppPlotDrawn plot_inputs(const AppState* app) {
    AppPlotDrawn d = {};
    const Surface* plot = &app->plot;
    d.pixels = plot->pixels;
    d.width = plot->width;
    d.height = plot->height;
    d.clip_left = plot->clip_left;
    d.clip_top = plot->clip_top;
    d.clip_right = plot->clip_right;
    d.clip_bottom = plot->clip_bottom;
    d.cursor = app->cursor;
    d.pitch_count = app->pitch_count;
    d.scale_x = app->scale_x;
    d.scale_y = app->scale_y;
    d.base_frequency = app->base_frequency;
    if (const ScrollBar* bar = scrollbar_record(app->vscroll)) {
        d.bar_value = bar->value;
        d.bar_min = bar->min;
        d.bar_max = bar->max;
    }
    d.options = app->options;
    // A margin beyond the plot's half width on both sides; the whole track
    // when the scale gives no sensible width.
    int32_t stored = app->pitch_count < PITCH_CAPACITY ? app->pitch_count : PITCH_CAPACITY;
    double half = static_cast<double>(plot->width) * 0.5 / static_cast<double>(app->scale_x);
    double lo = 0.0, hi = static_cast<double>(stored);
    if (half >= 0.0 && half < static_cast<double>(PITCH_CAPACITY)) {
        lo = static_cast<double>(app->cursor) - half - 2.0;
        hi = static_cast<double>(app->cursor) + half + 3.0;
    }
    if (lo < 0.0) lo = 0.0;
    if (hi > static_cast<double>(stored)) hi = static_cast<double>(stored);
    d.first = math_trunc_i32(lo);
    d.count = hi > lo ? math_trunc_i32(hi) - d.first : 0;
    return d;
}

static bool plot_same(const AppPlotDrawn& a, const AppPlotDrawn& b) {
    return a.pixels == b.pixels && a.width == b.width && a.height == b.height && a.clip_left == b.clip_left &&
           a.clip_top == b.clip_top && a.clip_right == b.clip_right && a.clip_bottom == b.clip_bottom &&
           a.cursor == b.cursor && a.pitch_count == b.pitch_count && a.scale_x == b.scale_x && a.scale_y == b.scale_y &&
           a.base_frequency == b.base_frequency && a.bar_value == b.bar_value && a.bar_min == b.bar_min &&
           a.bar_max == b.bar_max && a.options.analysis == b.options.analysis && a.options.axis == b.options.axis &&
           a.options.labels == b.options.labels && a.options.tuning == b.options.tuning && a.first == b.first &&
           a.count == b.count;
}

// The estimates are compared bit for bit, so a changed one (a NaN too) is
// always drawn again.
int32_t pitch_plot_refresh(AppState* app) {
    AppPlotDrawn now = plot_inputs(app);
    size_t bytes = static_cast<size_t>(now.count) * sizeof(float);
    if (app->plot_current && app->plot_drawn_pitch != nullptr && plot_same(now, app->plot_drawn) &&
        std::memcmp(app->plot_drawn_pitch, app->pitch + now.first, bytes) == 0)
        return 0;
    pitch_plot_draw(app);
    app->plot_drawn = plot_inputs(app);  // after the drawing's clamp of the bar's value
    if (app->plot_drawn_pitch != nullptr)
        std::memcpy(app->plot_drawn_pitch, app->pitch + app->plot_drawn.first,
                    static_cast<size_t>(app->plot_drawn.count) * sizeof(float));
    app->plot_current = 1;
    return 1;
}
