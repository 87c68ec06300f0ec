// The classic interface's hooks: its frame, its input and its "Play".
#include "app/classic/classic_app.h"

#include <atomic>

#include "core/math.h"
#include "ui/msgbox.h"

static constexpr char CLASSIC_APP_PROCESSING_TEXT[] = "processing";

static void classic_app_follow_playback(AppState* app) {
    app_close_msgbox(app);
    // Slot 0's position is written by the audio thread under the mixer's
    // flag; a plain atomic read is enough here, stale by at most one block.
    int32_t pos = std::atomic_ref<int32_t>(app->mixer.slots[0].position).load(std::memory_order_relaxed);
    int32_t size = app->sound.size;
    if (size > 0) {
        int32_t cursor = math_trunc_i32(static_cast<double>(pos) / static_cast<double>(size) * app->pitch_count);
        app->cursor = cursor < app->pitch_count ? cursor : app->pitch_count;
        app_write_scrollbar(app->hscroll,
                            math_trunc_i32(static_cast<float>(pos) * static_cast<float>(APP_POSITION_RANGE) /
                                           static_cast<float>(size)));
    }
    app_set_visible(app->play_button, 0);
    app_set_visible(app->stop_button, 1);
}

// The state step (32 analysis steps while processing; the cursor and the
// horizontal bar following slot 0 while playing), then app_update.
static void classic_app_tick(AppState* app, uint32_t elapsed_ms) {
    switch (app->state) {
    case APP_PROCESSING:
        for (int32_t k = 0; k < PITCH_STEPS_PER_TICK; ++k) pitch_analyse_step(app);
        // Each step shows its progress; this text is seen only when a run
        // ends in its first frame.
        if (app->msgbox != nullptr && !app->msgbox->visible) msgbox_show(app->msgbox, CLASSIC_APP_PROCESSING_TEXT);
        break;
    case APP_IDLE:
        if (!app->reason_up) app_close_msgbox(app);
        app_set_visible(app->play_button, app->sound.size != 0);
        app_set_visible(app->stop_button, 0);
        break;
    case APP_PLAYING:
        classic_app_follow_playback(app);
        break;
    default:
        break;
    }
    app_update(app, elapsed_ms);
}

// A window resize re-creates the screen at the new aspect ratio; every
// event but a refusal's dismissing press then goes to the widget tree.
static void classic_app_on_event(AppState* app, const UiEvent* event) {
    if (event->type == UI_EVENT_WINDOW_RESIZE) app_resize_screen(app, event->size.width, event->size.height);
    if (app_dismiss_reason(app, event)) return;
    ui_object_post_event(app->root, event);
}

// From the horizontal bar's place in the sound to its end.
static void classic_app_play(AppState* app) {
    int32_t size = app->sound.size;
    if (size == 0) return;
    float f = static_cast<float>(app_read_scrollbar(app->hscroll)) / static_cast<float>(APP_POSITION_RANGE);
    mixer_stop_all(&app->mixer);
    // Down to a whole two-channel sample pair, and never past the end, which
    // the single-precision product can overshoot on long sounds.
    int32_t start = math_trunc_i32(f * static_cast<float>(size)) & ~3;
    if (start > size) start = size & ~3;
    if (start < 0) start = 0;
    mixer_play(&app->mixer, &app->sound, 0, start);
    app->state = APP_PLAYING;
}

static void classic_app_defaults(AppOptions*) {}

static int32_t classic_app_init(AppState*) { return 1; }

// The fixed array's estimates: those of the first PITCH_CAPACITY frames.
static const float* classic_app_track(const AppState* app, int32_t* stored) {
    *stored = app->pitch_count < PITCH_CAPACITY ? app->pitch_count : PITCH_CAPACITY;
    return app->pitch;
}

const AppInterface CLASSIC_APP_INTERFACE = {
    classic_app_defaults,
    classic_app_init,
    classic_app_on_event,
    classic_app_tick,
    classic_app_play,
    nullptr,  // nothing after "Open Wav": a refused file says why at once
    app_widgets_at_rest,
    nullptr,  // no status line
    classic_app_track,
    nullptr,  // no heap memory
    0,        // the plain open-file dialog
    0,        // converts nothing
    0,        // the screen keeps its own size, stretched over the window
    0,        // no keys
};
