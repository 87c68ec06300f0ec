#include "app/studio/studio_draw.h"

#include "analysis/pitch.h"
#include "app/app.h"
#include "app/plot.h"
#include "app/studio/studio_layers.h"
#include "app/studio/studio_notes.h"
#include "app/studio/studio_text.h"
#include "core/fmt.h"
#include "core/math.h"
#include "render/circle.h"
#include "render/font.h"
#include "render/line.h"

static constexpr int32_t STUDIO_RING_LABEL_RISE = 8;  // the ring's label above its centre, as the classic's
static constexpr int32_t STUDIO_STATUS_INDENT = 4;
static constexpr int32_t STUDIO_CHUNK = 256;                              // estimates mapped at a time
static constexpr int32_t STUDIO_TIME_LABEL_WIDTH = 8 * FONT_GLYPH_WIDTH;  // "m:ss.mmm"

// The screen's clip narrowed to a rectangle for one part's drawing, and
// what it was before.
struct StudioClip {
    Surface* screen;
    int32_t left, top, right, bottom;
};

static StudioClip studio_clip_to(Surface* screen, const StudioRect* rect) {
    StudioClip saved = {screen, screen->clip_left, screen->clip_top, screen->clip_right, screen->clip_bottom};
    int32_t right = rect->x + rect->width - 1, bottom = rect->y + rect->height - 1;
    if (rect->x > screen->clip_left) screen->clip_left = rect->x;
    if (rect->y > screen->clip_top) screen->clip_top = rect->y;
    if (right < screen->clip_right) screen->clip_right = right;
    if (bottom < screen->clip_bottom) screen->clip_bottom = bottom;
    return saved;
}

static void studio_clip_restore(const StudioClip* saved) {
    saved->screen->clip_left = saved->left;
    saved->screen->clip_top = saved->top;
    saved->screen->clip_right = saved->right;
    saved->screen->clip_bottom = saved->bottom;
}

// Pixel coordinates are screen columns and rows, made from the view's
// doubles with the checked truncation: anything far off the screen stays
// far off it rather than wrapping round.
static int32_t studio_pixel(double v) { return math_trunc_i32(v); }

// A rectangle (corners inclusive) within the clip: an opaque colour by
// plain stores, which is what blending it would give, and much cheaper on
// the long lines and many dots of a large screen; any other by blending.
static void studio_fill(Surface* screen, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Color color) {
    if ((color >> 24) != 0xFF) {
        draw_filled_rect(screen, x0, y0, x1, y1, color);
        return;
    }
    if (x0 < screen->clip_left) x0 = screen->clip_left;
    if (y0 < screen->clip_top) y0 = screen->clip_top;
    if (x1 > screen->clip_right) x1 = screen->clip_right;
    if (y1 > screen->clip_bottom) y1 = screen->clip_bottom;
    if (x0 <= x1 && y0 <= y1) surface_fill_rect(screen, x0, y0, x1, y1, color);
}

double studio_note_frequency(int32_t note, double reference) {
    double e = (note - 9) / 12.0;
    double whole = static_cast<double>(math_trunc_i32(e));
    double power = e == whole ? math_pow_int(2.0, math_trunc_i32(e)) : math_pow(2.0, e);
    // A-1, five octaves under A4, is the reference over 32 exactly.
    return static_cast<double>(static_cast<float>(reference / 32.0 * power));
}

void studio_note_label(int32_t note, int32_t labels, double reference, char out[64]) {
    char name[PLOT_NOTE_NAME_SIZE];
    plot_note_name(note, name);
    FmtArg a = {}, b = {}, none = {};
    a.type = FMT_TYPE_TEXT;
    a.value.text = name;
    b.type = FMT_TYPE_FLOAT;
    b.value.f = static_cast<float>(studio_note_frequency(note, reference));
    if (labels == APP_LABELS_NOTE) {
        fmt_print(out, "%1", &a, &none, &none, &none, &none, &none, &none, &none);
    } else if (labels == APP_LABELS_BOTH) {
        fmt_print(out, "%1 %2.2 Hz", &a, &b, &none, &none, &none, &none, &none, &none);
    } else {
        fmt_print(out, "%1.2 Hz", &b, &none, &none, &none, &none, &none, &none, &none);
    }
}

int32_t studio_grid(const StudioView* view, double reference, StudioGridLine out[STUDIO_GRID_NOTES]) {
    double rows[STUDIO_GRID_NOTES];
    int32_t priority[STUDIO_GRID_NOTES];
    int32_t n = 0;
    // The semitone axis counts from 440 Hz; its A4 line lies where the
    // reference pitch does (69 itself at 440).
    double a4 = studio_axis_value(APP_AXIS_SEMITONE, reference);
    for (int32_t note = STUDIO_GRID_FIRST_NOTE; note <= STUDIO_GRID_LAST_NOTE; ++note) {
        // On the semitone axis the lines go by note number, exactly evenly.
        double value = view->axis == APP_AXIS_SEMITONE ? a4 + (note - 69) : studio_note_frequency(note, reference);
        double row = studio_view_y_of(view, value);
        if (!(row >= 0.0 && row < view->height)) continue;
        out[n] = {note, row, 0};
        rows[n] = row;
        priority[n] = studio_note_priority(note);
        ++n;
    }
    // No note label reaches down into the time ruler's labels.
    double labelled = view->height - STUDIO_RULER_HEIGHT - FONT_TEXT_HEIGHT / 2;
    uint8_t keep[STUDIO_GRID_NOTES];
    studio_thin_labels(rows, priority, n, labelled > 0.0 ? labelled : 0.0, FONT_TEXT_HEIGHT, STUDIO_LABEL_GAP, keep);
    // Nor is the top one cut by the plot's top edge.
    double highest = FONT_TEXT_HEIGHT / 2 + STUDIO_LABEL_PAD;
    for (int32_t i = 0; i < n; ++i) out[i].labelled = keep[i] && out[i].row >= highest;
    return n;
}

// A label's background: its text block (anchored as font_draw_text
// anchors it) widened by STUDIO_LABEL_PAD on every side.
static StudioRect studio_label_box(int32_t x, int32_t y, int32_t align, const char* text) {
    int32_t w = 0, h = 0;
    font_measure_text(text, &w, &h);
    int32_t col = align % 3, row = align / 3;
    if (align < 0 || align > ALIGN_BOTTOM_RIGHT) col = row = 0;
    int32_t left = x - (col == 1 ? w / 2 : (col == 2 ? w : 0));
    int32_t top = y - (row == 1 ? h / 2 : (row == 2 ? h : 0));
    return {left - STUDIO_LABEL_PAD, top - STUDIO_LABEL_PAD, w + 2 * STUDIO_LABEL_PAD, h + 2 * STUDIO_LABEL_PAD};
}

static void studio_label_back(Surface* screen, int32_t x, int32_t y, int32_t align, const char* text) {
    StudioRect b = studio_label_box(x, y, align, text);
    draw_filled_rect(screen, b.x, b.y, b.x + b.width - 1, b.y + b.height - 1, STUDIO_LABEL_BACK_COLOR);
}

static bool studio_boxes_meet(const StudioRect& a, const StudioRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Whether the box lies wholly on the rectangle.
static bool studio_box_within(const StudioRect& box, const StudioRect& r) {
    return box.x >= r.x && box.y >= r.y && box.x + box.width <= r.x + r.width && box.y + box.height <= r.y + r.height;
}

static void studio_add_box(StudioBoxes* boxes, const StudioRect& box) {
    if (boxes != nullptr && boxes->count < STUDIO_MAX_BOXES) boxes->items[boxes->count++] = box;
}

int32_t studio_gutter_width(int32_t labels) {
    int32_t widest = 0;
    char text[64];
    for (int32_t note = STUDIO_GRID_FIRST_NOTE; note <= STUDIO_GRID_LAST_NOTE; ++note) {
        studio_note_label(note, labels, APP_TUNING_DEFAULT, text);
        int32_t w = 0, h = 0;
        font_measure_text(text, &w, &h);
        if (w > widest) widest = w;
    }
    return STUDIO_LABEL_LEFT + widest + STUDIO_LABEL_PAD + STUDIO_GUTTER_TICK;
}

// A label that is placed once and drawn in two passes: every background
// first, then every text, so no label's background covers another's text.
struct StudioLabel {
    int32_t x, y, align;
    char text[FMT_OUTPUT_SIZE];  // the ring's label and the rest all fit
};

static constexpr int32_t STUDIO_MAX_PLOT_LABELS = STUDIO_GRID_NOTES + 64;

struct StudioLabels {
    StudioLabel items[STUDIO_MAX_PLOT_LABELS];
    int32_t count;
};

static StudioLabel* studio_add_label(StudioLabels* labels, int32_t x, int32_t y, int32_t align) {
    if (labels->count >= STUDIO_MAX_PLOT_LABELS) return nullptr;
    StudioLabel* l = &labels->items[labels->count++];
    l->x = x;
    l->y = y;
    l->align = align;
    l->text[0] = 0;
    return l;
}

// A label's text from a formatter that writes a whole STUDIO_TEXT_SIZE
// buffer, cut to the label's room.
template <typename Format>
static void studio_copy_text(StudioLabel* label, Format format) {
    char text[STUDIO_TEXT_SIZE];
    format(text);
    int32_t n = 0;
    for (; n < FMT_OUTPUT_SIZE - 1 && text[n] != 0; ++n) label->text[n] = text[n];
    label->text[n] = 0;
}

static void studio_draw_labels(Surface* screen, const StudioLabels* labels, Color color, StudioBoxes* boxes) {
    for (int32_t i = 0; i < labels->count; ++i) {
        const StudioLabel& l = labels->items[i];
        studio_label_back(screen, l.x, l.y, l.align, l.text);
        studio_add_box(boxes, studio_label_box(l.x, l.y, l.align, l.text));
    }
    for (int32_t i = 0; i < labels->count; ++i) {
        const StudioLabel& l = labels->items[i];
        font_draw_text(screen, l.x, l.y, l.align, l.text, color);
    }
}

// The track's colour for a stretch whose weaker end has `confidence`.
static Color studio_track_color(const StudioScene* scene, int32_t frame, int32_t other) {
    if (scene->confidence == nullptr) return STUDIO_DOT_COLOR;
    float c = scene->confidence[frame] < scene->confidence[other] ? scene->confidence[frame] : scene->confidence[other];
    double strength = c > 0.0f ? (c < 1.0f ? static_cast<double>(c) : 1.0) : 0.0;
    double alpha = 255.0 * (STUDIO_TRACK_FAINT + (1.0 - STUDIO_TRACK_FAINT) * strength);
    return (static_cast<Color>(math_trunc_i32(alpha)) << 24) | (STUDIO_DOT_COLOR & 0x00FFFFFF);
}

// A stretch of the line, STUDIO_TRACK_WIDTH rows thick about its ends.
static void studio_track_segment(Surface* screen, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Color color) {
    for (int32_t d = -(STUDIO_TRACK_WIDTH / 2); d <= STUDIO_TRACK_WIDTH / 2; ++d)
        draw_line(screen, x0, y0 + d, x1, y1 + d, 1, color);
}

// The provisional estimates from frame `from` on: a hollow square each
// (STUDIO_TRACK_WIDTH + 2 across), one a pixel, where the final ones are a
// solid line.
static void studio_draw_provisional(Surface* screen, const StudioScene* scene, int32_t from) {
    const StudioView* view = &scene->studio->view;
    const StudioRect& r = scene->studio->layout.plot;
    int32_t last = studio_pixel(view->start + view->span) + 1;
    if (last > scene->count - 1) last = scene->count - 1;
    int32_t px = INT32_MIN, py = INT32_MIN;
    for (int32_t frame = from; frame <= last; ++frame) {
        if (!(scene->pitch[frame] > 0.0f)) continue;
        double y = studio_view_y_of(view, studio_axis_value(view->axis, scene->pitch[frame]));
        if (!(y >= -view->height && y <= 2.0 * view->height)) continue;
        int32_t x1 = r.x + studio_pixel(studio_view_x_of(view, frame + 0.5));
        int32_t y1 = r.y + studio_pixel(y);
        if (x1 == px && y1 == py) continue;
        draw_rect(screen, x1 - 2, y1 - 2, x1 + 2, y1 + 2, STUDIO_DOT_COLOR);
        px = x1;
        py = y1;
    }
}

// The track: a line from each voiced frame to the next where that is voiced
// too, a dot (round while a frame has a column or more, else a small square)
// where a voiced frame stands alone. Where a long track puts many frames on
// a column, a stretch that lands on the pixel the line is at already is
// passed over.
static void studio_draw_track(Surface* screen, const StudioScene* scene) {
    const StudioView* view = &scene->studio->view;
    const StudioRect& r = scene->studio->layout.plot;
    int32_t first = studio_pixel(view->start) - 1;
    int32_t last = studio_pixel(view->start + view->span) + 1;
    if (first < 0) first = 0;
    int32_t provisional = scene->provisional > 0 && scene->provisional <= scene->count ? scene->provisional : 0;
    int32_t decided = scene->count - provisional;
    if (last > decided - 1) last = decided - 1;
    studio_draw_provisional(screen, scene, first > decided ? first : decided);
    bool round = view->width >= view->span;
    // Rows far off the plot are brought near it, so that a line towards
    // them keeps its slope on the plot and its ends stay in 32 bits.
    double margin = view->height;
    bool have = false;  // (px, py) is the previous frame's point, which was voiced
    int32_t px = 0, py = 0;
    bool alone = false;  // the previous voiced frame has drawn nothing yet
    const float* pitch = scene->pitch;
    double values[STUDIO_CHUNK];
    auto dot = [&](int32_t frame, int32_t x, int32_t y) {
        Color color = studio_track_color(scene, frame, frame);
        if (round) {
            draw_solid_circle(screen, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, STUDIO_DOT_RADIUS,
                              color);
        } else {
            draw_filled_rect(screen, x - 1, y - 1, x + 1, y + 1, color);
        }
    };
    for (int32_t chunk = first; chunk <= last; chunk += STUDIO_CHUNK) {
        int32_t n = last - chunk + 1 < STUDIO_CHUNK ? last - chunk + 1 : STUDIO_CHUNK;
        studio_axis_values(view->axis, pitch + chunk, values, n);
        for (int32_t k = 0; k < n; ++k) {
            int32_t frame = chunk + k;
            if (!(pitch[frame] > 0.0f)) {
                if (have && alone) dot(frame - 1, px, py);
                have = false;
                continue;
            }
            double y = studio_view_y_of(view, values[k]);
            if (y < -margin) y = -margin;
            if (y > view->height + margin) y = view->height + margin;
            int32_t x1 = r.x + studio_pixel(studio_view_x_of(view, frame + 0.5));
            int32_t y1 = r.y + studio_pixel(y);
            if (!have) {
                px = x1;
                py = y1;
                have = true;
                alone = true;
                continue;
            }
            if (x1 == px && y1 == py) continue;  // the same pixel: nothing to add
            studio_track_segment(screen, px, py, x1, y1, studio_track_color(scene, frame - 1, frame));
            px = x1;
            py = y1;
            alone = false;
        }
    }
    if (have && alone) dot(last, px, py);
}

static void studio_vertical_line(Surface* screen, const StudioRect* r, double x, Color color) {
    int32_t column = r->x + studio_pixel(x);
    studio_fill(screen, column, r->y, column, r->y + r->height - 1, color);
}

// The time ruler's ticks along the plot's bottom, with their labels queued.
static void studio_draw_ticks(Surface* screen, const StudioScene* scene, StudioLabels* labels) {
    const StudioView* view = &scene->studio->view;
    const StudioRect& r = scene->studio->layout.plot;
    int32_t step = studio_time_step_ms(view, STUDIO_TIME_LABEL_WIDTH, STUDIO_TIME_LABEL_GAP);
    double frames_per_ms = static_cast<double>(PITCH_SAMPLE_RATE) / (1000.0 * PITCH_HOP);
    double first_ms = view->start / frames_per_ms;
    double end_ms = (view->start + view->span) / frames_per_ms;
    // Whole steps only: the tick count is at most the width over the step's
    // pixels, so this ends after a few dozen ticks.
    double t = static_cast<double>(math_trunc_i32(first_ms / step)) * step;
    int32_t bottom = r.y + r.height - 1;
    for (; t <= end_ms; t += step) {
        if (t < first_ms) continue;
        double x = studio_view_x_of(view, t * frames_per_ms);
        int32_t column = r.x + studio_pixel(x);
        studio_fill(screen, column, bottom - STUDIO_TICK_LENGTH, column, bottom, STUDIO_OCTAVE_LINE_COLOR);
        StudioLabel* l =
            studio_add_label(labels, column, bottom - STUDIO_TICK_LENGTH - STUDIO_LABEL_PAD - 1, ALIGN_BOTTOM);
        if (l == nullptr) continue;
        studio_copy_text(l, [&](char* out) { studio_format_time(t / 1000.0, out); });
        // Only whole labels: the first and the last are never cut by the
        // plot's edges.
        if (!studio_box_within(studio_label_box(l->x, l->y, l->align, l->text), r)) --labels->count;
    }
}

// The play position's readout kept wholly on the plot, clear of the
// gutter's labels: moved sideways inside it, and put under the ring when
// there is no room above.
static void studio_place_readout(StudioLabel* ring, const StudioRect& r, int32_t ring_y) {
    StudioRect box = studio_label_box(ring->x, ring->y, ring->align, ring->text);
    if (box.y < r.y) {
        ring->y = ring_y + STUDIO_RING_LABEL_RISE;
        ring->align = ALIGN_TOP;
        box = studio_label_box(ring->x, ring->y, ring->align, ring->text);
    }
    if (box.x + box.width > r.x + r.width) ring->x -= box.x + box.width - (r.x + r.width);
    box = studio_label_box(ring->x, ring->y, ring->align, ring->text);
    if (box.x < r.x) ring->x += r.x - box.x;
}

void studio_draw_plot(Surface* screen, const StudioScene* scene) {
    const Studio* s = scene->studio;
    const StudioRect& r = s->layout.plot;
    const StudioView* view = &s->view;
    const StudioRect& g = s->layout.gutter;
    if (r.width <= 0 || r.height <= 0) return;
    // The plot and its gutter, whose labels are drawn with the plot's.
    StudioRect both = {g.width > 0 ? g.x : r.x, r.y, r.width + (g.width > 0 ? g.width : 0), r.height};
    StudioClip clip = studio_clip_to(screen, &both);
    surface_fill_rect(screen, both.x, r.y, both.x + both.width - 1, r.y + r.height - 1, STUDIO_BACKGROUND_COLOR);
    StudioLayers* layers = scene->layers;
    bool spectrogram = layers != nullptr && (layers->shown & STUDIO_LAYER_SPECTROGRAM);
    if (spectrogram) studio_draw_spectrogram(screen, s, layers);

    if (s->selection.active) {
        int32_t left = r.x + studio_pixel(studio_view_x_of(view, s->selection.first));
        int32_t right = r.x + studio_pixel(studio_view_x_of(view, s->selection.end)) - 1;
        if (right < left) right = left;
        // Over the spectrogram, a tint that lets it show through.
        studio_fill(screen, left, r.y, right, r.y + r.height - 1,
                    spectrogram ? STUDIO_SELECTION_TINT : STUDIO_SELECTION_COLOR);
    }

    StudioLabels labels;  // some ten kilobytes on the stack
    labels.count = 0;
    StudioGridLine grid[STUDIO_GRID_NOTES];
    double reference = app_tuning_hz(scene->tuning);
    int32_t lines = studio_grid(view, reference, grid);
    for (int32_t i = 0; i < lines; ++i) {
        int32_t row = r.y + studio_pixel(grid[i].row);
        Color color = grid[i].note % 12 == 0 ? STUDIO_OCTAVE_LINE_COLOR : STUDIO_NOTE_LINE_COLOR;
        // In a gutter, a short tick at its edge leads the label to its line.
        int32_t from = g.width > 0 ? g.x + g.width - STUDIO_GUTTER_TICK : r.x;
        studio_fill(screen, from, row, r.x + r.width - 1, row, color);
        if (!grid[i].labelled) continue;
        if (StudioLabel* l = studio_add_label(&labels, both.x + STUDIO_LABEL_LEFT, row, ALIGN_LEFT))
            studio_note_label(grid[i].note, scene->labels, reference, l->text);
    }
    int32_t yield_first = labels.count;  // the cents' and the ruler's labels give way to the readout
    if (layers != nullptr && (layers->shown & STUDIO_LAYER_CENTS)) {
        StudioCentsGuide guides[STUDIO_MAX_CENTS];
        int32_t n = studio_cents_guides(view, reference, STUDIO_GRID_FIRST_NOTE, STUDIO_GRID_LAST_NOTE, guides);
        for (int32_t i = 0; i < n; ++i) {
            int32_t row = r.y + studio_pixel(guides[i].row);
            draw_filled_rect(screen, r.x, row, r.x + r.width - 1, row, STUDIO_CENTS_COLOR);
            if (!guides[i].labelled) continue;
            if (StudioLabel* l = studio_add_label(&labels, r.x + r.width - STUDIO_LABEL_LEFT, row, ALIGN_RIGHT))
                studio_cents_label(guides[i].cents, l->text);
        }
    }
    studio_draw_ticks(screen, scene, &labels);
    int32_t ruler_end = labels.count;

    studio_draw_track(screen, scene);
    if (scene->notes != nullptr) studio_draw_notes(screen, scene->notes);

    double position_x = studio_view_x_of(view, s->position + 0.5);
    if (scene->count > 0) studio_vertical_line(screen, &r, position_x, STUDIO_POSITION_COLOR);
    if (scene->show_mouse && s->mouse_known && studio_rect_contains(&r, s->mouse_x, s->mouse_y))
        studio_vertical_line(screen, &r, s->mouse_x - r.x, STUDIO_MOUSE_COLOR);

    // The ring on the estimate at the play position; with no pitch there it
    // sits on the bottom edge, as the classic ring does at 0 Hz.
    StudioLabel* ring = nullptr;
    int32_t ring_x = 0, ring_y = 0;
    if (scene->count > 0 && s->position < scene->count) {
        float p = scene->pitch[s->position];
        double y = p > 0.0f ? studio_view_y_of(view, studio_axis_value(view->axis, p)) : view->height;
        ring_x = r.x + studio_pixel(position_x);
        ring_y = r.y + studio_pixel(y);
        ring = studio_add_label(&labels, ring_x, ring_y - STUDIO_RING_LABEL_RISE, ALIGN_BOTTOM);
        if (ring != nullptr) {
            studio_copy_text(ring, [&](char* out) { studio_format_pitch(p, scene->labels, reference, out); });
            studio_place_readout(ring, r, ring_y);
            // The readout is the one to read: a ruler label under it gives way.
            StudioRect mine = studio_label_box(ring->x, ring->y, ring->align, ring->text);
            StudioLabel kept = *ring;
            int32_t n = 0;
            for (int32_t i = 0; i + 1 < labels.count; ++i) {
                const StudioLabel& l = labels.items[i];
                bool ruler = i >= yield_first && i < ruler_end;
                if (!ruler || !studio_boxes_meet(studio_label_box(l.x, l.y, l.align, l.text), mine))
                    labels.items[n++] = l;
            }
            labels.items[n] = kept;
            labels.count = n + 1;
            ring = &labels.items[n];
        }
    }
    studio_draw_labels(screen, &labels, STUDIO_TEXT_COLOR, scene->boxes);
    if (ring != nullptr)
        draw_circle(screen, ring_x, ring_y, CIRCLE_RING_RADIUS, CIRCLE_RING_WIDTH, STUDIO_POSITION_COLOR);
    studio_clip_restore(&clip);
}

void studio_draw_overview(Surface* screen, const StudioScene* scene) {
    const Studio* s = scene->studio;
    const StudioRect& r = s->layout.overview;
    if (r.width <= 0 || r.height <= 0) return;
    StudioClip clip = studio_clip_to(screen, &r);
    surface_fill_rect(screen, r.x, r.y, r.x + r.width - 1, r.y + r.height - 1, STUDIO_STRIP_COLOR);
    if (scene->layers != nullptr && (scene->layers->shown & STUDIO_LAYER_WAVEFORM))
        studio_draw_overview_wave(screen, s, scene->layers, scene->count);

    // The whole track at the axis's fitting range, one pixel a frame: a
    // few hundred thousand stores at most, within the strip.
    StudioView whole = studio_view_make(r.width, r.height, scene->count, s->view.axis);
    int32_t count = scene->count;
    double values[STUDIO_CHUNK];
    for (int32_t chunk = 0; chunk < count; chunk += STUDIO_CHUNK) {
        int32_t n = count - chunk < STUDIO_CHUNK ? count - chunk : STUDIO_CHUNK;
        studio_axis_values(whole.axis, scene->pitch + chunk, values, n);
        for (int32_t k = 0; k < n; ++k) {
            if (!(scene->pitch[chunk + k] > 0.0f)) continue;
            int32_t x = r.x + studio_pixel(static_cast<double>(chunk + k) * r.width / count);
            int32_t y = r.y + studio_pixel(studio_view_y_of(&whole, values[k]));
            if (x < screen->clip_left || x > screen->clip_right || y < screen->clip_top || y > screen->clip_bottom)
                continue;
            screen->pixels[static_cast<int64_t>(y) * screen->width + x] = STUDIO_DOT_COLOR;
        }
    }

    double left = 0.0, right = 0.0;
    studio_overview_mark(&s->view, r.width, &left, &right);
    int32_t x0 = r.x + studio_pixel(left), x1 = r.x + studio_pixel(right) - 1;
    if (x1 < x0) x1 = x0;
    draw_filled_rect(screen, x0, r.y, x1, r.y + r.height - 1, STUDIO_MARK_COLOR);
    draw_rect(screen, x0, r.y, x1, r.y + r.height - 1, STUDIO_MARK_EDGE_COLOR);
    if (count > 0) {
        int32_t x = r.x + studio_pixel((s->position + 0.5) * r.width / count);
        studio_fill(screen, x, r.y, x, r.y + r.height - 1, STUDIO_POSITION_COLOR);
    }
    studio_clip_restore(&clip);
}

void studio_draw_status(Surface* screen, const StudioScene* scene) {
    const StudioRect& r = scene->studio->layout.status;
    if (r.width <= 0 || r.height <= 0) return;
    StudioClip clip = studio_clip_to(screen, &r);
    surface_fill_rect(screen, r.x, r.y, r.x + r.width - 1, r.y + r.height - 1, STUDIO_STATUS_COLOR);
    if (scene->status != nullptr) {
        font_draw_text(screen, r.x + STUDIO_STATUS_INDENT, r.y + r.height / 2, ALIGN_LEFT, scene->status,
                       STUDIO_STATUS_TEXT_COLOR);
        StudioRect box = studio_label_box(r.x + STUDIO_STATUS_INDENT, r.y + r.height / 2, ALIGN_LEFT, scene->status);
        if (box.x + box.width > r.x + r.width) box.width = r.x + r.width - box.x;  // the line is cut there
        studio_add_box(scene->boxes, box);
    }
    studio_clip_restore(&clip);
}
