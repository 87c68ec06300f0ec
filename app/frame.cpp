// The per-frame work both interfaces share: the analysis step, its store and
// its progress line, layout, clear, plot, widgets; the window-resize rule;
// and app_tick, app_on_event and app_at_rest handing over to the hooks.
#include <cstring>

#include "analysis/run.h"
#include "app/app.h"
#include "app/plot.h"
#include "core/fmt.h"
#include "core/math.h"
#include "ui/button_frame.h"
#include "ui/msgbox.h"
#include "ui/scrollbar.h"

static constexpr char APP_PROGRESS_FORMAT[] = "Processing:%1.2%";  // percent of the data read

static void app_track_provisional(void* user, int64_t index, float hz) {
    AppTrack* track = static_cast<AppTrack*>(user);
    if (index < track->room || (track->grow != nullptr && track->grow(track, index))) track->hz[index] = hz;
}

static void app_track_final(void* user, int64_t first, int32_t count, const float* hz, const float* confidence) {
    AppTrack* track = static_cast<AppTrack*>(user);
    if (count < 1) return;
    int64_t last = first + count - 1;
    if (last >= track->room && track->grow != nullptr) track->grow(track, last);
    for (int32_t k = 0; k < count && first + k < track->room; ++k) {
        track->hz[first + k] = hz[k];
        if (confidence != nullptr && track->confidence != nullptr) track->confidence[first + k] = confidence[k];
    }
}

PitchRunSink app_track_sink(AppTrack* track) {
    return PitchRunSink{track, nullptr, nullptr, app_track_provisional, app_track_final};
}

void app_run_release(AppState* app) {
    MemoryPool* pool = &app->runtime.analysis_pool;
    PitchRun* run = &app->run;
    if (run->store.records != nullptr) pool_free(pool, run->store.records);
    if (run->store.hz != nullptr) pool_free(pool, run->store.hz);
    if (run->store.confidence != nullptr) pool_free(pool, run->store.confidence);
    if (run->state != nullptr) pool_free(pool, run->state);
    *run = PitchRun{};
}

int32_t app_run_store(AppState* app, const PitchMethod* method, int32_t batch, int64_t limit, int32_t confidence,
                      PitchRunStore* store, void** state) {
    MemoryPool* pool = &app->runtime.analysis_pool;
    int64_t capacity = pitch_run_capacity(method, batch, limit);
    bool with_confidence = confidence && method->has_confidence;
    *store = PitchRunStore{};
    *state = nullptr;
    int64_t record_bytes = capacity * method->record_size;
    int64_t float_bytes = capacity * static_cast<int64_t>(sizeof(float));
    int64_t bytes = record_bytes + (with_confidence ? 2 : 1) * float_bytes + method->state_size;
    if (bytes > static_cast<int64_t>(pool->free_size)) return 0;
    store->records = static_cast<uint8_t*>(pool_alloc(pool, static_cast<uint32_t>(record_bytes)));
    store->hz = static_cast<float*>(pool_alloc(pool, static_cast<uint32_t>(float_bytes)));
    if (with_confidence) store->confidence = static_cast<float*>(pool_alloc(pool, static_cast<uint32_t>(float_bytes)));
    if (method->state_size > 0) *state = pool_alloc(pool, static_cast<uint32_t>(method->state_size));
    bool whole = store->records != nullptr && store->hz != nullptr &&
                 (store->confidence != nullptr || !with_confidence) && (*state != nullptr || method->state_size == 0);
    if (!whole) {
        // Nothing half-made stays in the pool.
        if (store->records != nullptr) pool_free(pool, store->records);
        if (store->hz != nullptr) pool_free(pool, store->hz);
        if (store->confidence != nullptr) pool_free(pool, store->confidence);
        if (*state != nullptr) pool_free(pool, *state);
        *store = PitchRunStore{};
        *state = nullptr;
        return 0;
    }
    store->capacity = static_cast<int32_t>(capacity);
    return 1;
}

void app_show_progress(AppState* app) {
    FmtArg percent = {};
    percent.type = FMT_TYPE_FLOAT;
    percent.value.f = static_cast<float>(app->read_pos) * 100.0f / static_cast<float>(app->sound.size);
    FmtArg none = {};
    char text[FMT_OUTPUT_SIZE];
    fmt_print(text, APP_PROGRESS_FORMAT, &percent, &none, &none, &none, &none, &none, &none, &none);
    msgbox_show(app->msgbox, text);
}

// The run begun anew at the record's own counters (a new file sets them to
// 0; a test or a benchmark may set them anywhere), with a store for the
// chosen method from the analysis pool: room for PITCH_CAPACITY frames'
// records for a method that decodes at the end, a few for one that does not.
static void app_begin_run(AppState* app) {
    app_run_release(app);
    const PitchMethod* method = pitch_method(app->options.analysis);
    PitchRunStore store;
    void* state = nullptr;
    // Without its memory the run analyses nothing.
    int32_t whole = app_run_store(app, method, 1, PITCH_CAPACITY, 0, &store, &state);
    // Frames past PITCH_CAPACITY are never analysed.
    app->track = AppTrack{app->pitch, nullptr, PITCH_CAPACITY, nullptr};
    PitchRunSink sink = app_track_sink(&app->track);
    pitch_run_begin(&app->run, method, app->sound.stereo, app->read_pos, app->pitch_count, whole ? PITCH_CAPACITY : 0,
                    state, store, nullptr, nullptr, sink);
}

void pitch_analyse_step(AppState* app) {
    PitchRun* run = &app->run;
    if (app->pitch_count == 0 || run->method == nullptr || run->ended || run->frames != app->pitch_count ||
        run->next_start != app->read_pos || run->method->id != app->options.analysis)
        app_begin_run(app);
    if (pitch_run_window(run, &app->sound, 0, 1, 1, 1, 1) == 0) {
        app->state = APP_IDLE;
        app->cursor = 0;
        return;
    }
    app->pitch_count += 1;
    app->read_pos = static_cast<int32_t>(run->next_start);
    app_show_progress(app);
}

void app_close_msgbox(AppState* app) {
    if (app->msgbox != nullptr && app->msgbox->visible) msgbox_close(app->msgbox);
}

void app_set_visible(UiObject* object, int32_t visible) {
    if (object != nullptr) object->visible = visible;
}

int32_t app_widgets_at_rest(AppState* app) {
    if (app->state != APP_IDLE || (app->msgbox != nullptr && app->msgbox->visible)) return 0;
    return button_frame_at_rest(app->open_button) && button_frame_at_rest(app->play_button) &&
           button_frame_at_rest(app->stop_button);
}

int32_t app_at_rest(AppState* app) { return app->hooks->at_rest(app); }

void app_tick(AppState* app, uint32_t elapsed_ms) { app->hooks->tick(app, elapsed_ms); }

// The plot surface at the size the screen now leaves it; 0 when it cannot be
// created (the frame then skips the plot and the widgets).
static int32_t app_fit_plot(AppState* app, float plot_height) {
    int32_t plot_width = app->runtime.surface_width - APP_SCROLLBAR_SIZE;
    if (app->plot.pixels != nullptr && app->plot.width == plot_width &&
        static_cast<float>(app->plot.height) == plot_height)
        return 1;
    app->plot_current = 0;
    if (app->plot.pixels != nullptr) surface_free(&app->plot);
    if (!surface_create(&app->runtime.ui_pool, plot_width, math_trunc_i32(plot_height), &app->plot)) return 0;
    if (ScrollBar* bar = scrollbar_record(app->vscroll)) {
        bar->min = 0;
        bar->max = APP_FREQUENCY_RANGE;
    }
    app_read_scrollbar(app->vscroll);
    return 1;
}

// The rows and columns of the screen that app_copy_plot writes: rows
// [*first, *end), columns [0, *columns); 0 when it writes none.
static int32_t app_plot_area(const AppState* app, int32_t top, int32_t* first, int32_t* end, int32_t* columns) {
    const Surface* screen = &app->runtime.screen;
    const Surface* plot = &app->plot;
    if (screen->pixels == nullptr || plot->pixels == nullptr) return 0;
    *first = top < 0 ? 0 : top;
    *end = plot->height < screen->height - top ? top + plot->height : screen->height;
    *columns = plot->width < screen->width ? plot->width : screen->width;
    return *first<*end&& * columns> 0;
}

// The screen cleared, except where app_copy_plot is about to write every
// pixel anyway (it clears what it blends onto).
static void app_clear_screen(AppState* app, int32_t top) {
    Surface* screen = &app->runtime.screen;
    int32_t sw = app->runtime.surface_width, sh = app->runtime.surface_height;
    int32_t first = 0, end = 0, columns = 0;
    if (!app_plot_area(app, top, &first, &end, &columns) || columns > sw || end > sh) {
        surface_fill_rect(screen, 0, 0, sw - 1, sh - 1, SCREEN_CLEAR_COLOR);
        return;
    }
    if (first > 0) surface_fill_rect(screen, 0, 0, sw - 1, first - 1, SCREEN_CLEAR_COLOR);
    if (end < sh) surface_fill_rect(screen, 0, end, sw - 1, sh - 1, SCREEN_CLEAR_COLOR);
    if (columns < sw) surface_fill_rect(screen, columns, first, sw - 1, end - 1, SCREEN_CLEAR_COLOR);
}

// The plot blended onto the cleared screen below the logo row. The plot is
// opaque, and an opaque pixel inside the clip rectangle blends to itself,
// so runs of those are copied; the rest go through the blend.
static constexpr Color APP_OPAQUE_ALPHA = 0xFF000000u;

// Rows [first, end) and columns [from, columns) of the plot area (the
// whole of it, or a part).
static void app_copy_plot_rows(AppState* app, int32_t top, int32_t first, int32_t end, int32_t from, int32_t columns) {
    Surface* screen = &app->runtime.screen;
    const Surface* plot = &app->plot;
    int32_t left = screen->clip_left > from ? screen->clip_left : from;
    int32_t right = screen->clip_right < columns - 1 ? screen->clip_right : columns - 1;
    for (int32_t y = first; y < end; ++y) {
        const Color* row = plot->pixels + static_cast<int64_t>(y - top) * plot->width;
        bool row_clipped = y < screen->clip_top || y > screen->clip_bottom;
        Color* out = screen->pixels + static_cast<int64_t>(y) * screen->width;
        // The span inside the clip rectangle is copied whole while its
        // alpha is gathered; a span with a pixel that is not opaque goes
        // pixel by pixel after all, as does everything outside it.
        int32_t copied_from = columns, copied_to = columns;
        if (!row_clipped && left <= right) {
            Color alpha = APP_OPAQUE_ALPHA;
            for (int32_t j = left; j <= right; ++j) {
                out[j] = row[j];
                alpha &= row[j];
            }
            if ((alpha & APP_OPAQUE_ALPHA) == APP_OPAQUE_ALPHA) {
                copied_from = left;
                copied_to = right + 1;
            }
        }
        for (int32_t j = from; j < columns; ++j) {
            if (j == copied_from) j = copied_to;
            if (j >= columns) break;
            out[j] = SCREEN_CLEAR_COLOR;
            surface_blend_pixel(screen, j, y, row[j]);
        }
    }
}

static void app_copy_plot(AppState* app, int32_t top) {
    int32_t first = 0, end = 0, columns = 0;
    if (app_plot_area(app, top, &first, &end, &columns)) app_copy_plot_rows(app, top, first, end, 0, columns);
}

// How far beyond its own rectangle a widget of the viewer draws: the button
// frames' brackets, at their widest offset, with their bars' thickness.
static constexpr int32_t APP_WIDGET_REACH = static_cast<int32_t>(BUTTON_FRAME_IDLE_OFFSET) + BUTTON_FRAME_THICKNESS + 2;

// The plot copied again only where last frame's widgets can have drawn over
// it: the part of the plot area that each widget's rectangle, widened by
// APP_WIDGET_REACH, covers; hidden widgets too, since one hidden now may
// have drawn last frame. (The message box, which draws over everything,
// rules this out altogether: see app_plot_copy_holds.) Copying a pixel
// twice gives what copying it once does, so the bands may overlap. Used
// when the screen's copy of the plot is otherwise as the last frame left it.
static void app_copy_plot_under_widgets(AppState* app, int32_t top) {
    int32_t first = 0, end = 0, columns = 0;
    if (!app_plot_area(app, top, &first, &end, &columns) || app->root == nullptr) return;
    for (UiObject* child = app->root->first_child; child != nullptr; child = child->next) {
        if (child == app->msgbox) continue;
        float x = 0.0f, y = 0.0f;
        ui_object_absolute_pos(child, &x, &y);
        int64_t left = static_cast<int64_t>(math_trunc_i32(x)) - APP_WIDGET_REACH;
        int64_t right = static_cast<int64_t>(math_trunc_i32(x + child->width)) + APP_WIDGET_REACH;
        int64_t from = static_cast<int64_t>(math_trunc_i32(y)) - APP_WIDGET_REACH;
        int64_t to = static_cast<int64_t>(math_trunc_i32(y + child->height)) + APP_WIDGET_REACH;
        if (left < 0) left = 0;
        if (right > columns) right = columns;
        if (from < first) from = first;
        if (to > end) to = end;
        if (from < to && left < right)
            app_copy_plot_rows(app, top, static_cast<int32_t>(from), static_cast<int32_t>(to),
                               static_cast<int32_t>(left), static_cast<int32_t>(right));
    }
}

// Whether the screen still holds last frame's copy of the plot, apart from
// what the widgets drew over it: the same screen and plot, the plot not
// drawn again since, the same place and clip, and no message box then or now.
static bool app_plot_copy_holds(const AppState* app, int32_t top, int32_t redrawn) {
    const AppPlotCopy& c = app->plot_copy;
    const Surface& screen = app->runtime.screen;
    bool box = app->msgbox != nullptr && app->msgbox->visible;
    return !redrawn && !box && c.whole && c.screen != nullptr && c.screen == screen.pixels &&
           c.plot == app->plot.pixels && c.top == top && c.clip_left == screen.clip_left &&
           c.clip_top == screen.clip_top && c.clip_right == screen.clip_right && c.clip_bottom == screen.clip_bottom;
}

void app_update(AppState* app, uint32_t elapsed_ms) {
    float W = static_cast<float>(app->runtime.surface_width);
    float H = static_cast<float>(app->runtime.surface_height);
    float lh = static_cast<float>(app->logo.height);
    float plot_height = H - lh - APP_BOTTOM_MARGIN;
    if (UiObject* bar = app->hscroll) {
        bar->x = 0.0f;
        bar->y = H - bar->height - 1.0f;
        bar->width = W;
    }
    if (UiObject* bar = app->vscroll) {
        bar->x = W - APP_SCROLLBAR_SIZE;
        bar->y = lh;
        bar->height = plot_height;
    }

    Surface* screen = &app->runtime.screen;
    int32_t top = math_trunc_i32(lh);

    // While the analysis runs the plot keeps its last picture.
    int32_t redrawn = 0;
    if (app->state != APP_PROCESSING) {
        if (!app_fit_plot(app, plot_height)) {
            surface_fill_rect(screen, 0, 0, app->runtime.surface_width - 1, app->runtime.surface_height - 1,
                              SCREEN_CLEAR_COLOR);
            app->plot_copy = AppPlotCopy{};
            return;
        }
        redrawn = pitch_plot_refresh(app);
    }
    app_clear_screen(app, top);
    if (app_plot_copy_holds(app, top, redrawn)) {
        app_copy_plot_under_widgets(app, top);
    } else {
        app_copy_plot(app, top);
    }
    bool box = app->msgbox != nullptr && app->msgbox->visible;
    ui_object_render(screen, app->root, elapsed_ms);
    box = box || (app->msgbox != nullptr && app->msgbox->visible);
    app->plot_copy = {screen->pixels,     app->plot.pixels,    top,        screen->clip_left, screen->clip_top,
                      screen->clip_right, screen->clip_bottom, box ? 0 : 1};
}

// Surface and window sizes for a client area, by the start-up rule; 0 when
// the size gives no surface of at least one pixel in 32-bit arithmetic.
int32_t app_resize_screen(AppState* app, float width, float height) {
    // The screen is made anew (perhaps at the same address) or refilled.
    app->plot_copy = AppPlotCopy{};
    if (!(width >= 1.0f && height >= 1.0f) || width > 2147483647.0f || height > 2147483647.0f) return 0;
    int32_t sw = 0, sh = 0;
    if (!app_surface_size(static_cast<double>(width) / static_cast<double>(height), &sw, &sh)) return 0;

    // The room is judged with the old screen still allocated.
    Runtime* rt = &app->runtime;
    int64_t bytes = static_cast<int64_t>(sw) * sh * 4 + 64;
    if (bytes > static_cast<int64_t>(static_cast<int32_t>(rt->arena_pool.free_size))) return 0;

    Surface old = rt->screen;
    int32_t old_width = rt->surface_width, old_height = rt->surface_height;
    if (old.pixels != nullptr) surface_free(&rt->screen);
    if (!surface_create(&rt->arena_pool, sw, sh, &rt->screen)) {
        // Cannot happen with the room checked; keep a screen of the old size
        // rather than none at all.
        if (old.pixels != nullptr) surface_create(&rt->arena_pool, old_width, old_height, &rt->screen);
        surface_fill_rect(&rt->screen, 0, 0, old_width - 1, old_height - 1, SCREEN_CLEAR_COLOR);
        return 0;
    }
    rt->surface_width = sw;
    rt->surface_height = sh;
    rt->window_width = math_trunc_i32(width);
    rt->window_height = math_trunc_i32(height);
    surface_fill_rect(&rt->screen, 0, 0, sw - 1, sh - 1, SCREEN_CLEAR_COLOR);
    return 1;
}

int32_t app_dismiss_reason(AppState* app, const UiEvent* event) {
    if (!app->reason_up || app->msgbox == nullptr || !app->msgbox->visible ||
        (event->type != UI_EVENT_CURSOR_DOWN && event->type != UI_EVENT_KEY_DOWN))
        return 0;
    msgbox_close(app->msgbox);
    app->reason_up = 0;
    return 1;
}

void app_on_event(AppState* app, const UiEvent* event) { app->hooks->on_event(app, event); }
