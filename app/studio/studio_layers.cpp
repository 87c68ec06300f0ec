/*
 * Draws what surrounds the pitch track: the spectrogram, the waveform strip and its overview, and
 * the cents guides between notes. One StudioLayers holds the tiles, the waveform's ranges, the
 * palette and the scratch arrays that drawing fills. Setting a sound invalidates what was derived
 * from the last one. An update then turns the tiles' level range into a palette, and drawing
 * requests the tiles it needs and notes whether it had them all, which the settled test reads.
 * Without a palette no spectrogram is painted, so an update has to come before the drawing that
 * should show it.
 */
#include "app/studio/studio_layers.h"

#include <cstring>
#include <new>

#include "analysis/pitch.h"
#include "app/app.h"
#include "app/studio/studio_draw.h"
#include "core/fmt.h"
#include "core/math.h"

// The view counts in track frames, and the drawing turns those counts into spectrogram columns
// without converting, so hop and rate have to agree.
static_assert(SONOGRAM_HOP == PITCH_HOP && SONOGRAM_SAMPLE_RATE == PITCH_SAMPLE_RATE,
              "the spectrum's frames are the track's");

// Reads a comma-separated list and joins the bits of its names, so order and repeats make no
// difference. An empty item, as in "cents,,notes" or after a trailing comma, matches no name and
// fails the whole list. The result is stored only on success, leaving the caller's value alone
// otherwise.
int32_t studio_layers_parse(const char* list, int32_t* layers) {
    struct Named {
        const char* name;
        int32_t bits;
    };
    static constexpr Named NAMES[] = {{"spectrogram", STUDIO_LAYER_SPECTROGRAM},
                                      {"waveform", STUDIO_LAYER_WAVEFORM},
                                      {"cents", STUDIO_LAYER_CENTS},
                                      {"notes", STUDIO_LAYER_NOTES},
                                      {"all", STUDIO_LAYERS_ALL},
                                      {"none", STUDIO_LAYERS_NONE}};
    int32_t bits = 0;
    const char* p = list;
    for (;;) {
        const char* end = p;
        while (*end != 0 && *end != ',') ++end;
        size_t n = static_cast<size_t>(end - p);
        bool known = false;
        for (const Named& named : NAMES) {
            // The lengths are compared too, since strncmp alone would take "note" for "notes".
            if (std::strlen(named.name) == n && std::strncmp(named.name, p, n) == 0) {
                bits |= named.bits;
                known = true;
            }
        }
        if (!known) return 0;
        if (*end == 0) break;
        p = end + 1;
    }
    *layers = bits;
    return 1;
}

// Returns null when either allocation fails, with nothing left allocated; the caller releases the
// result with studio_layers_free.
StudioLayers* studio_layers_new(int32_t threads) {
    StudioLayers* layers = new (std::nothrow) StudioLayers{};
    if (layers == nullptr) return nullptr;
    layers->shown = STUDIO_LAYERS_ALL;
    layers->tiles = sonogram_tiles_new(SONOGRAM_TILES_DEFAULT, threads);
    layers->drawn_generation = -1;
    if (layers->tiles == nullptr) {
        delete layers;
        return nullptr;
    }
    return layers;
}

void studio_layers_free(StudioLayers* layers) {
    if (layers == nullptr) return;
    sonogram_tiles_free(layers->tiles);
    sonogram_wave_free(&layers->wave);
    delete layers;
}

void studio_layers_pause(StudioLayers* layers) { sonogram_tiles_pause(layers->tiles); }

void studio_layers_resume(StudioLayers* layers) { sonogram_tiles_resume(layers->tiles); }

int32_t studio_layers_set_sound(StudioLayers* layers, const SonogramSound* sound) {
    layers->sound = *sound;
    // Rounded up, so that a last stretch shorter than a hop still counts as a frame.
    layers->frames = sound->frames > 0 ? (sound->frames + SONOGRAM_HOP - 1) / SONOGRAM_HOP : 0;
    sonogram_tiles_set_sound(layers->tiles, sound, layers->frames);
    layers->palette_ready = 0;
    layers->complete = 0;
    // No drawn overview has width 0, so this forces its column ranges to be computed again for the
    // new sound.
    layers->overview_width = 0;
    if (sound->samples == nullptr || sound->frames <= 0) {
        sonogram_wave_free(&layers->wave);
        // Having no sound is a success; otherwise the result is whether the waveform could be
        // built.
        return 1;
    }
    return sonogram_wave_build(&layers->wave, sound);
}

// Returns 1 when the picture's colours have changed and 0 when they stand. Losing the range counts
// as a change only the first time, while a palette was still in use.
int32_t studio_layers_update(StudioLayers* layers) {
    double low = 0.0, high = 0.0;
    if (!sonogram_tiles_range(layers->tiles, &low, &high)) {
        int32_t was = layers->palette_ready;
        layers->palette_ready = 0;
        return was;
    }
    high += layers->shift_db;
    // The shift moves both ends and the widening lowers only the bottom: a range of -80 to -20
    // with a shift of -5 and a widening of 10 becomes -95 to -25.
    low += layers->shift_db - layers->widen_db;
    // A range that is too narrow grows downwards, leaving the loud end where it was.
    if (low > high - STUDIO_RANGE_LEAST_DB) low = high - STUDIO_RANGE_LEAST_DB;
    if (layers->palette_ready && low == layers->low_db && high == layers->high_db) return 0;
    sonogram_palette(low, high, layers->palette);
    layers->low_db = low;
    layers->high_db = high;
    layers->palette_ready = 1;
    return 1;
}

// Changes only the settings; the palette follows at the next studio_layers_update.
void studio_layers_action(StudioLayers* layers, int32_t action) {
    switch (action) {
    case STUDIO_ACTION_SPECTROGRAM:
        layers->shown ^= STUDIO_LAYER_SPECTROGRAM;
        break;
    case STUDIO_ACTION_NOTES:
        layers->shown ^= STUDIO_LAYER_NOTES;
        break;
    case STUDIO_ACTION_BRIGHTER:
        // Lowering the range places a given level higher in the palette.
        layers->shift_db -= STUDIO_LEVEL_STEP_DB;
        break;
    case STUDIO_ACTION_DARKER:
        layers->shift_db += STUDIO_LEVEL_STEP_DB;
        break;
    case STUDIO_ACTION_WIDER:
        layers->widen_db += STUDIO_RANGE_STEP_DB;
        break;
    case STUDIO_ACTION_NARROWER:
        // No narrower than the least range, wherever the file's began.
        if (layers->high_db - layers->low_db - STUDIO_RANGE_STEP_DB >= STUDIO_RANGE_LEAST_DB)
            layers->widen_db -= STUDIO_RANGE_STEP_DB;
        break;
    default:
        break;
    }
}

// True when waiting would not change the spectrogram: it is hidden, there is no sound, or the last
// drawing had every tile and a palette and the tiles' generation has not moved since.
bool studio_layers_settled(StudioLayers* layers) {
    if (!(layers->shown & STUDIO_LAYER_SPECTROGRAM) || layers->sound.samples == nullptr) return true;
    return layers->complete && layers->drawn_generation == sonogram_tiles_generation(layers->tiles);
}

void studio_layers_wait(StudioLayers* layers) { sonogram_tiles_wait(layers->tiles); }

void studio_layers_step(StudioLayers* layers) {
    // Without worker threads the tile work is done here, on the caller's thread; with them this
    // does nothing.
    if (sonogram_tiles_threads(layers->tiles) == 0) sonogram_tiles_work(layers->tiles, 1);
}

int64_t studio_layers_bytes(const StudioLayers* layers) {
    return static_cast<int64_t>(sizeof *layers) + sonogram_tiles_bytes(layers->tiles) +
           sonogram_wave_bytes(&layers->wave);
}

// --- The spectrogram.

// Lagrange's quadratic through bins centre - 1, centre, centre + 1 at u
// bins from the centre, in 256ths that sum to 256.
static void studio_quadratic(double u, int32_t w[3]) {
    // The outer weights are rounded to nearest and the middle takes the remainder, so a flat
    // spectrum keeps its level exactly. At u = 0.5 they are -0.125 and 0.375, giving -32, 192 and
    // 96. An outer weight can be negative, so a result may leave the range of its inputs.
    double w0 = 0.5 * u * (u - 1.0), w2 = 0.5 * u * (u + 1.0);
    w[0] = math_trunc_i32(w0 * 256.0 + (w0 >= 0.0 ? 0.5 : -0.5));
    w[2] = math_trunc_i32(w2 * 256.0 + (w2 >= 0.0 ? 0.5 : -0.5));
    w[1] = 256 - w[0] - w[2];
}

// Prepares a row once for all columns. Which neighbour is a peak depends on the column, so weights
// are kept for a parabola centred on k - 1, k and k + 1, and the column's shift picks one. At b =
// 10.3, k is 10 and the offsets are 1.3, 0.3 and -0.7. A frequency outside the bins gives bin -1.
static StudioBinWeights studio_bin_weights(double hz) {
    StudioBinWeights out = {};
    out.bin = -1;
    double b = hz / SONOGRAM_BIN_HZ;
    // Written as a negation so that NaN is turned away too.
    if (!(b >= 0.0) || b > SONOGRAM_BINS - 3.5) return out;  // a peak's test reads two bins on
    int32_t k = math_trunc_i32(b + 0.5);
    // The peak test also reads two bins down, so the lowest rows borrow bin 2 as their centre.
    if (k < 2) k = 2;
    out.bin = k;
    for (int32_t o = -1; o <= 1; ++o) studio_quadratic(b - (k + o), out.w[o + 1]);
    return out;
}

// Near a peak, every row within a bin and a half of it is read from the
// quadratic through the peak and its two neighbours, so that the loudest
// row is that quadratic's top, at the tone's frequency: bin k's parabola is
// centred on k + 1 or k - 1 when that neighbour is a peak (the louder one
// when both are), else on k itself.
static int32_t studio_peak_shift(const uint8_t* c, int32_t k) {
    // Strict on the near side but not on the far one, so a flat top two bins wide still counts as
    // a peak when approached from either side.
    bool above = c[k + 1] > c[k] && c[k + 1] >= c[k + 2];
    bool below = c[k - 1] > c[k] && c[k - 1] >= c[k - 2];
    if (above && below) return c[k + 1] >= c[k - 1] ? 1 : -1;
    return above ? 1 : (below ? -1 : 0);
}

// The centres of bins first ... last (within 2 ... SONOGRAM_BINS - 3, the
// rows' own: no other is read).
static void studio_peak_shifts(const uint8_t* column, int32_t first, int32_t last, int8_t out[SONOGRAM_BINS]) {
    // Entries outside first ... last keep whatever an earlier column left; an empty range, first
    // above last, writes nothing.
    for (int32_t k = first; k <= last; ++k) out[k] = static_cast<int8_t>(studio_peak_shift(column, k));
}

// The result is in 256ths of a level, and the caller does the rounding. The shift picks both the
// weights and the bin they are centred on, which have to move together.
static int32_t studio_fine_level(const uint8_t* column, const StudioBinWeights& w, int32_t shift) {
    const int32_t* ww = w.w[shift + 1];
    const uint8_t* c = column + w.bin + shift;
    return ww[0] * c[-1] + ww[1] * c[0] + ww[2] * c[1];
}

// Uses the same weights and peak choice as the painted rows, so a level read here agrees with the
// picture. It is in 256ths, and 0 outside the bins.
int32_t studio_spectrum_level_at(const uint8_t* column, double hz) {
    StudioBinWeights w = studio_bin_weights(hz);
    if (w.bin < 0) return 0;
    return studio_fine_level(column, w, studio_peak_shift(column, w.bin));
}

// The frequency on the plot's row y (its middle).
static double studio_row_hz(const StudioView* view, int32_t y) {
    double value = studio_view_value_at(view, y + 0.5);
    if (view->axis != APP_AXIS_SEMITONE) return value;
    // On the semitone axis 69 is 440 Hz and 12 steps double it, so 81 gives 880 Hz.
    return 440.0 * math_pow(2.0, (value - 69.0) / 12.0);
}

// Works in three passes: weights for each row, runs of pixels that share a spectrogram column,
// then the pixels row by row. Rows and columns are thus each prepared once, and the inner loop
// only combines three bins and looks up a colour.
void studio_draw_spectrogram(Surface* screen, const Studio* studio, StudioLayers* layers) {
    const StudioRect& r = studio->layout.plot;
    const StudioView* view = &studio->view;
    int32_t x0 = r.x > screen->clip_left ? r.x : screen->clip_left;
    int32_t x1 = r.x + r.width - 1 < screen->clip_right ? r.x + r.width - 1 : screen->clip_right;
    int32_t y0 = r.y > screen->clip_top ? r.y : screen->clip_top;
    int32_t y1 = r.y + r.height - 1 < screen->clip_bottom ? r.y + r.height - 1 : screen->clip_bottom;
    if (x0 > x1 || y0 > y1) return;
    // The plot's plain background is under it already (studio_draw_plot).
    layers->drawn_generation = sonogram_tiles_generation(layers->tiles);
    // The generation was taken above, before any column is read, so a change during the drawing
    // leaves the view unsettled and not unnoticed.
    layers->complete = 0;
    if (layers->sound.samples == nullptr) {
        layers->complete = 1;
        return;
    }
    int32_t level = sonogram_level_for(view->span / view->width);
    double width = static_cast<double>(int64_t{1} << level);  // frames a column
    // At level 3 a column spans 8 frames, so a view from frame 100 with a span of 400 asks for
    // columns 12 up to 63; the added 1 takes in the partly covered last one.
    int64_t first = static_cast<int64_t>(view->start / width);
    int64_t end = static_cast<int64_t>((view->start + view->span) / width) + 1;
    // The request comes before the palette test because the palette's range is read from these
    // same tiles; returning earlier would leave them unasked for.
    layers->complete = sonogram_tiles_want(layers->tiles, level, first, end) && layers->palette_ready;
    if (!layers->palette_ready) return;
    // The scratch arrays hold no more than this; pixels beyond keep the plain background.
    if (x1 - x0 + 1 > STUDIO_LAYERS_MOST_COLUMNS) x1 = x0 + STUDIO_LAYERS_MOST_COLUMNS - 1;
    if (y1 - y0 + 1 > STUDIO_LAYERS_MOST_ROWS) y1 = y0 + STUDIO_LAYERS_MOST_ROWS - 1;
    StudioLayerRun* runs = layers->runs;
    StudioBinWeights* rows = layers->rows;
    // Starts as an empty range, so that when no row has a bin no peaks are looked for.
    int32_t first_bin = SONOGRAM_BINS, last_bin = -1;
    for (int32_t y = y0; y <= y1; ++y) {
        rows[y - y0] = studio_bin_weights(studio_row_hz(view, y - r.y));
        int32_t k = rows[y - y0].bin;
        if (k < 0) continue;
        first_bin = k < first_bin ? k : first_bin;
        last_bin = k > last_bin ? k : last_bin;
    }
    int32_t n = 0;
    int64_t last = -1;
    for (int32_t x = x0; x <= x1; ++x) {
        double frame = studio_view_frame_at(view, x - r.x + 0.5);
        int64_t column = frame >= 0.0 ? static_cast<int64_t>(frame / width) : -1;
        // The test of n matters for the first pixel, whose column may be -1, the value `last`
        // starts with.
        if (n > 0 && column == last) {
            runs[n - 1].x1 = x;
            continue;
        }
        last = column;
        runs[n] = {x, x, sonogram_tiles_column(layers->tiles, level, column)};
        // The peak choice is made once per run and bin, then reused by each row that reads that
        // bin.
        if (runs[n].column != nullptr) studio_peak_shifts(runs[n].column, first_bin, last_bin, layers->shifts[n]);
        ++n;
    }
    const uint32_t* palette = layers->palette;
    // Where no run is wider than two columns (a zoom of a frame a pixel or
    // more) each but the last stores both, the next run's own store
    // overwriting the second: no loop of unforeseeable length per pixel.
    bool narrow = true;
    for (int32_t i = 0; i < n && narrow; ++i) narrow = runs[i].x1 - runs[i].x0 < 2;
    // The last run is left out because its second store could fall past the clip. With runs at 10,
    // 11-12 and 13, the first writes 10 and 11, and the second then corrects 11.
    int32_t paired = narrow ? n - 1 : 0;
    for (int32_t y = y0; y <= y1; ++y) {
        const StudioBinWeights& w = rows[y - y0];
        if (w.bin < 0) continue;
        Color* line = screen->pixels + static_cast<int64_t>(y) * screen->width;
        for (int32_t i = 0; i < n; ++i) {
            const StudioLayerRun& run = runs[i];
            if (run.column == nullptr) continue;
            // Adding 128 rounds to the nearest level. The clamp below is needed because the
            // quadratic can overshoot 0 ... 255 around a sharp peak.
            int32_t v = (studio_fine_level(run.column, w, layers->shifts[i][w.bin]) + 128) >> 8;
            Color c = palette[v < 0 ? 0 : (v > 255 ? 255 : v)];
            if (i < paired && runs[i + 1].column != nullptr) {  // a column not computed stays plain
                line[run.x0] = c;
                line[run.x0 + 1] = c;
            } else {
                for (int32_t x = run.x0; x <= run.x1; ++x) line[x] = c;
            }
        }
    }
}

// --- The waveform.

// The sample frame where frame `frame` of the track starts (hops from the
// sound's start; the shrinking frames at the end are within a hop of it).
static int64_t studio_wave_sample(double frame) {
    // Times before the start, and NaN, read from the first sample.
    if (!(frame > 0.0)) return 0;
    return static_cast<int64_t>(frame * SONOGRAM_HOP);
}

// One column's stroke from the minimum to the maximum of its samples.
static void studio_wave_column(Surface* screen, const StudioRect& r, int32_t x, int32_t low, int32_t high,
                               Color color) {
    // Full scale reaches the strip's edges: in a strip of 41 rows at y = 0, half and mid are 20,
    // so samples from -16384 to 16384 fill rows 10 to 30.
    double half = (r.height - 1) / 2.0;
    double mid = r.y + half;
    int32_t top = math_trunc_i32(mid - high * half / 32768.0 + 0.5);
    int32_t bottom = math_trunc_i32(mid - low * half / 32768.0 + 0.5);
    if (bottom < top) bottom = top;
    if (top < screen->clip_top) top = screen->clip_top;
    if (bottom > screen->clip_bottom) bottom = screen->clip_bottom;
    // Pixels are stored directly, so these clip tests are all that keeps the stroke on the
    // surface.
    if (x < screen->clip_left || x > screen->clip_right) return;
    for (int32_t y = top; y <= bottom; ++y) screen->pixels[static_cast<int64_t>(y) * screen->width + x] = color;
}

// Narrows the clip to the rectangle and never widens it. The old bounds go to `saved`, and each
// caller must hand them to studio_wave_unclip before it returns.
static void studio_wave_clip(Surface* screen, const StudioRect& r, int32_t saved[4]) {
    saved[0] = screen->clip_left;
    saved[1] = screen->clip_top;
    saved[2] = screen->clip_right;
    saved[3] = screen->clip_bottom;
    if (r.x > screen->clip_left) screen->clip_left = r.x;
    if (r.y > screen->clip_top) screen->clip_top = r.y;
    if (r.x + r.width - 1 < screen->clip_right) screen->clip_right = r.x + r.width - 1;
    if (r.y + r.height - 1 < screen->clip_bottom) screen->clip_bottom = r.y + r.height - 1;
}

static void studio_wave_unclip(Surface* screen, const int32_t saved[4]) {
    screen->clip_left = saved[0];
    screen->clip_top = saved[1];
    screen->clip_right = saved[2];
    screen->clip_bottom = saved[3];
}

// Paints from back to front: background, selection, zero line, waveform, then the position line,
// so that the later ones stay visible over the earlier.
void studio_draw_wave(Surface* screen, const Studio* studio, const StudioLayers* layers, int32_t frame_count) {
    const StudioRect& r = studio->layout.wave;
    if (r.width <= 0 || r.height <= 0) return;
    int32_t saved[4];
    studio_wave_clip(screen, r, saved);
    surface_fill_rect(screen, r.x, r.y, r.x + r.width - 1, r.y + r.height - 1, STUDIO_WAVE_BACK_COLOR);
    const StudioView* view = &studio->view;
    const StudioRect& plot = studio->layout.plot;
    if (studio->selection.active) {
        int32_t left = plot.x + math_trunc_i32(studio_view_x_of(view, studio->selection.first));
        // The selection's end is exclusive, hence the column before it; a selection thinner than a
        // pixel still gets one column below.
        int32_t right = plot.x + math_trunc_i32(studio_view_x_of(view, studio->selection.end)) - 1;
        draw_filled_rect(screen, left, r.y, right < left ? left : right, r.y + r.height - 1, STUDIO_SELECTION_COLOR);
    }
    surface_fill_rect(screen, r.x, r.y + (r.height - 1) / 2, r.x + r.width - 1, r.y + (r.height - 1) / 2,
                      STUDIO_WAVE_AXIS_COLOR);
    // Under the plot's columns, so that the strip reads as the plot's stretch.
    for (int32_t x = plot.x; x < plot.x + plot.width && layers->wave.levels > 0; ++x) {
        int64_t a = studio_wave_sample(studio_view_frame_at(view, x - plot.x));
        int64_t b = studio_wave_sample(studio_view_frame_at(view, x - plot.x + 1));
        // Zoomed in far enough, neighbouring pixels fall on the same sample, and the range would
        // be empty.
        if (b <= a) b = a + 1;
        // A column of many blocks reads whole blocks only: the few samples
        // past its ends are its neighbours', a fraction of a pixel away.
        if (b - a >= 4 * SONOGRAM_WAVE_BLOCK) {
            a -= a % SONOGRAM_WAVE_BLOCK;
            // The outer remainder leaves an end already on a block's edge where it is, where the
            // inner part alone would add a whole block.
            b += (SONOGRAM_WAVE_BLOCK - b % SONOGRAM_WAVE_BLOCK) % SONOGRAM_WAVE_BLOCK;
        }
        int32_t low = 0, high = 0;
        if (sonogram_wave_range(&layers->wave, a, b, &low, &high))
            studio_wave_column(screen, r, x, low, high, STUDIO_WAVE_COLOR);
    }
    if (frame_count > 0) {
        // Half a frame on puts the line at the middle of the current frame.
        int32_t x = plot.x + math_trunc_i32(studio_view_x_of(view, studio->position + 0.5));
        surface_fill_rect(screen, x < r.x ? r.x : x, r.y, x < r.x ? r.x : x, r.y + r.height - 1, STUDIO_POSITION_COLOR);
    }
    studio_wave_unclip(screen, saved);
}

void studio_draw_overview_wave(Surface* screen, const Studio* studio, StudioLayers* layers, int32_t frame_count) {
    const StudioRect& r = studio->layout.overview;
    if (r.width <= 0 || r.height <= 0 || frame_count <= 0 || layers->wave.levels == 0) return;
    int32_t width = r.width < STUDIO_LAYERS_MOST_COLUMNS ? r.width : STUDIO_LAYERS_MOST_COLUMNS;
    // The columns' ranges change only with the file, its length or the
    // strip's width: kept from one drawing to the next.
    if (layers->overview_width != width || layers->overview_frames != frame_count) {
        for (int32_t x = 0; x < width; ++x) {
            // Scaled by the strip's full width, even when fewer columns are kept, so that
            // positions stay true: with 1000 frames over 500 pixels, column 10 covers frames 20 to
            // 22.
            int64_t a = studio_wave_sample(static_cast<double>(x) * frame_count / r.width);
            int64_t b = studio_wave_sample(static_cast<double>(x + 1) * frame_count / r.width);
            if (b <= a) b = a + 1;
            int32_t low = 0, high = 0;
            // This pair marks a column without samples, which the drawing below skips.
            if (!sonogram_wave_range(&layers->wave, a, b, &low, &high)) low = high = INT16_MIN;
            layers->overview_low[x] = static_cast<int16_t>(low);
            layers->overview_high[x] = static_cast<int16_t>(high);
        }
        layers->overview_width = width;
        layers->overview_frames = frame_count;
    }
    int32_t saved[4];
    studio_wave_clip(screen, r, saved);
    for (int32_t x = 0; x < width; ++x) {
        if (layers->overview_low[x] == INT16_MIN && layers->overview_high[x] == INT16_MIN) continue;
        studio_wave_column(screen, r, r.x + x, layers->overview_low[x], layers->overview_high[x],
                           STUDIO_OVERVIEW_WAVE_COLOR);
    }
    studio_wave_unclip(screen, saved);
}

// --- Cents guides.

int32_t studio_cents_guides(const StudioView* view, double reference, int32_t first_note, int32_t last_note,
                            StudioCentsGuide out[STUDIO_MAX_CENTS]) {
    // The reference on an axis where 69 is 440 Hz: 442 Hz comes to about 69.08, and every semitone
    // line moves by the same amount.
    double a4 = studio_axis_value(APP_AXIS_SEMITONE, reference);  // the axis counts from 440 Hz
    double rows[STUDIO_MAX_CENTS] = {};
    int32_t priority[STUDIO_MAX_CENTS] = {};
    int32_t n = 0;
    // Stops quietly when `out` is full, so the highest notes are the ones left without guides.
    for (int32_t note = first_note; note < last_note && n < STUDIO_MAX_CENTS; ++note) {
        bool semitone = view->axis == APP_AXIS_SEMITONE;
        double low = semitone ? a4 + (note - 69) : studio_note_frequency(note, reference);
        double high = semitone ? a4 + (note - 68) : studio_note_frequency(note + 1, reference);
        double row_low = studio_view_y_of(view, low), row_high = studio_view_y_of(view, high);
        if (row_low < 0.0 || row_high >= view->height) continue;  // neither line on the plot: out of sight
        // Rows grow downwards, so the lower note has the larger row and this is the semitone's
        // height on the plot.
        double tall = row_low - row_high;
        // Tall semitones get nine guides, 10 to 90, less tall ones three, 25, 50 and 75, and short
        // ones none.
        int32_t step = tall >= STUDIO_CENTS_10_ROWS ? 10 : (tall >= STUDIO_CENTS_25_ROWS ? 25 : 0);
        if (step == 0) continue;
        for (int32_t c = step; c < 100 && n < STUDIO_MAX_CENTS; c += step) {
            // Cents are even steps on the semitone axis but ratios in hertz, where 1200 of them
            // double the frequency.
            double value = semitone ? low + c / 100.0 : low * math_pow(2.0, c / 1200.0);
            double row = studio_view_y_of(view, value);
            if (!(row >= 0.0 && row < view->height)) continue;
            // Past the middle, cents are counted back from the note above, so 70 becomes -30.
            out[n] = {row, c <= 50 ? c : c - 100, 0};
            rows[n] = row;
            // The middle first, then the quarters, then the rest.
            priority[n] = c == 50 ? 0 : (c % 25 == 0 ? 1 : 2);
            ++n;
        }
    }
    uint8_t keep[STUDIO_MAX_CENTS];
    double labelled = view->height - STUDIO_RULER_HEIGHT - FONT_TEXT_HEIGHT / 2;
    // Thinning decides only which guides carry a label; those passed over stay in `out` and are
    // still returned.
    studio_thin_labels(rows, priority, n, labelled > 0.0 ? labelled : 0.0, FONT_TEXT_HEIGHT, STUDIO_LABEL_GAP, keep);
    // A row nearer the top than this has no room for half a line of text and its padding, so its
    // label is dropped.
    double highest = FONT_TEXT_HEIGHT / 2 + STUDIO_LABEL_PAD;
    for (int32_t i = 0; i < n; ++i) out[i].labelled = keep[i] && out[i].row >= highest;
    return n;
}

void studio_cents_label(int32_t cents, char out[FMT_OUTPUT_SIZE]) {
    FmtArg a = {}, none = {};
    a.type = FMT_TYPE_INT;
    a.value.i = cents;
    // The plus sign comes from the template and a minus from the number itself, giving "+25 c",
    // "-25 c" and "0 c".
    fmt_print(out, cents > 0 ? "+%1 c" : "%1 c", &a, &none, &none, &none, &none, &none, &none, &none);
}
