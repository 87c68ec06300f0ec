// Start-up: the application record, the published mixer, and app_start (the
// part of app_init that both interfaces share).
#include "app/app.h"

#include <cstdlib>

#include "analysis/wav.h"
#include "core/math.h"
#include "image/texture.h"
#include "ui/button_frame.h"
#include "ui/image_widget.h"
#include "ui/msgbox.h"
#include "ui/scrollbar.h"

AppState app_global;
std::atomic<SoundMixer*> app_audio_mixer{nullptr};

static int32_t app_no_dialog(char path[APP_PATH_SIZE], void*) {
    path[0] = 0;
    return 0;
}

int32_t app_surface_size(double ratio, int32_t* width, int32_t* height) {
    double rows = math_sqrt(APP_SCREEN_PIXELS / ratio);
    *height = math_trunc_i32(rows);
    double columns = *height * ratio;
    *width = math_trunc_i32(columns);
    return rows >= 1.0 && rows < 2147483647.0 && columns >= 1.0 && columns < 2147483647.0;
}

float app_tuning_hz(float tuning) {
    return tuning >= APP_TUNING_LOWEST && tuning <= APP_TUNING_HIGHEST ? tuning : APP_TUNING_DEFAULT;
}

float app_tuning(const AppOptions* options) { return app_tuning_hz(options->tuning); }

// Reads the logo file into `logo` from the resource pool; 0 when the file is
// missing, empty or not an image the texture loader knows.
static int32_t app_load_logo(AppState* app) {
    FileData file = file_load(APP_LOGO_PATH);
    int32_t ok = file.size > 0 && texture_load_png(&app->runtime.resource_pool, file.data, file.size, &app->logo);
    free(file.data);
    return ok;
}

// Registers `handler` for UI_EVENT_EXECUTE on the push button inside `frame`.
static void app_on_execute(AppState* app, UiObject* frame, UiEventFn handler) {
    ui_object_register_event(button_frame_get_button(frame), UI_EVENT_EXECUTE, handler, app);
}

// Returns 1, or 0 when the UI pool could not hold every widget (the
// program then cannot run; it never happens with the pool's set size).
static int32_t app_build_widgets(AppState* app) {
    MemoryPool* pool = &app->runtime.ui_pool;
    int32_t W = app->runtime.surface_width;
    int32_t H = app->runtime.surface_height;
    float lw = static_cast<float>(app->logo.width);
    float lh = static_cast<float>(app->logo.height);

    app->root = ui_object_create(pool, nullptr, 0.0f, 0.0f, 0.0f, 0.0f);
    app->logo_image = image_create(pool, app->root, 0, 0, app->logo.width, app->logo.height, &app->logo);
    app->open_button = button_frame_create(pool, app->root, 0, 0, 0, 0, "Open Wav");
    app->play_button = button_frame_create(pool, app->root, 0, 0, 0, 0, "Play");
    app->stop_button = button_frame_create(pool, app->root, 0, 0, 0, 0, "Stop");
    if (!app->root || !app->logo_image || !app->open_button || !app->play_button || !app->stop_button) return 0;

    app->hscroll = scrollbar_create(pool, app->root, 0, 0, W - 1, APP_SCROLLBAR_SIZE, SCROLLBAR_HORIZONTAL);
    if (ScrollBar* bar = scrollbar_record(app->hscroll)) {
        bar->min = 0;
        bar->max = APP_POSITION_RANGE;
    }
    if (app->hscroll == nullptr) return 0;
    ui_object_register_event(app->hscroll, UI_EVENT_VALUE_CHANGED, app_on_hscroll, app);

    app->vscroll = scrollbar_create(pool, app->root, W - APP_SCROLLBAR_SIZE, math_trunc_i32(lh), APP_SCROLLBAR_SIZE,
                                    math_trunc_i32((H - APP_SCROLLBAR_SIZE) - lh), SCROLLBAR_VERTICAL);
    if (app->vscroll == nullptr) return 0;
    ui_object_register_event(app->vscroll, UI_EVENT_VALUE_CHANGED, app_on_vscroll, app);

    // "Open Wav" bottom-aligned with the logo, just right of it; "Play" and
    // "Stop" share the place after it.
    UiObject* open = app->open_button;
    open->x = app->logo_image->x + lw + APP_BUTTON_GAP;
    open->y = app->logo_image->y + lh - open->height;
    app_on_execute(app, open, app_on_open);
    app->play_button->x = open->x + open->width + APP_BUTTON_GAP;
    app->play_button->y = open->y;
    app_on_execute(app, app->play_button, app_on_play);
    app->stop_button->x = app->play_button->x;
    app->stop_button->y = app->play_button->y;
    app_on_execute(app, app->stop_button, app_on_stop);

    app->scale_y = 1.0f;
    app->scale_x = 1.0f;
    // The top of the range; written directly, so no event and base_frequency
    // stays 0 until the user moves the bar.
    if (ScrollBar* bar = scrollbar_record(app->vscroll)) {
        bar->min = 0;
        bar->max = APP_FREQUENCY_RANGE;
        bar->value = APP_FREQUENCY_RANGE;
    }
    app->msgbox = msgbox_create(pool, app->root);
    return app->msgbox != nullptr;
}

void app_release(AppState* app) {
    if (app->hooks != nullptr && app->hooks->release != nullptr) app->hooks->release(app);
}

int32_t app_start(AppState* app, const AppInterface* hooks, const AppOptions* options, const AppHost* host,
                  int32_t screen_width, int32_t screen_height) {
    app->hooks = hooks;
    app->hooks_user = nullptr;
    app->options = *options;
    hooks->defaults(&app->options);
    app->host = *host;
    if (app->host.open_file_dialog == nullptr) app->host.open_file_dialog = app_no_dialog;
    int32_t surface_width = 0, surface_height = 0, window_width = 0, window_height = 0;
    if (screen_width > 0 && screen_height > 0) {
        app_surface_size(static_cast<double>(screen_width) / static_cast<double>(screen_height), &surface_width,
                         &surface_height);
        window_width = screen_width / 2;
        window_height = screen_height / 2;
    }
    // About APP_SCREEN_PIXELS always fit beside the pools, so this fails only
    // on a broken arena; a host must not present a screen that is not there.
    if (!runtime_init(&app->runtime, surface_width, surface_height, window_width, window_height)) return 0;
    app->run = PitchRun{};  // its memory went with the pools

    if (!app_load_logo(app)) return 0;

    mixer_init(&app->mixer, &app->runtime.sound_pool);
    app_audio_mixer.store(&app->mixer, std::memory_order_release);

    if (!app_build_widgets(app)) return 0;

    // Before the plot surface, which is made again on every resize: that
    // block then stays the last one of the pool.
    app->plot_drawn_pitch =
        static_cast<float*>(pool_alloc(&app->runtime.ui_pool, PITCH_CAPACITY * static_cast<uint32_t>(sizeof(float))));
    if (app->plot_drawn_pitch == nullptr) return 0;

    float lh = static_cast<float>(app->logo.height);
    int32_t W = app->runtime.surface_width;
    int32_t H = app->runtime.surface_height;
    if (!surface_create(&app->runtime.ui_pool, W - APP_SCROLLBAR_SIZE, math_trunc_i32(H - lh - APP_BOTTOM_MARGIN),
                        &app->plot))
        return 0;
    app->plot_current = 0;
    app->plot_drawn = AppPlotDrawn{};
    app->plot_copy = AppPlotCopy{};
    return hooks->init(app);
}
