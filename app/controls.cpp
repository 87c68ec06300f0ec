// The five control handlers: "Open Wav", "Play", "Stop" and the two bars.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "analysis/wav.h"
#include "app/app.h"
#include "core/math.h"
#include "ui/msgbox.h"
#include "ui/scrollbar.h"

static constexpr char APP_DISMISS[] = "\n\nclick or press a key";

// Clamps the stored value into min..max and writes it back, so the bar itself is corrected too. A
// bar without a scrollbar record reads as 0.
int32_t app_read_scrollbar(UiObject* bar) {
    ScrollBar* record = scrollbar_record(bar);
    if (record == nullptr) return 0;
    if (record->value < record->min) record->value = record->min;
    if (record->value > record->max) record->value = record->max;
    return record->value;
}

// Stores first, then reads back for the clamp, so callers may pass a value outside the bar's
// range.
void app_write_scrollbar(UiObject* bar, int32_t value) {
    if (ScrollBar* record = scrollbar_record(bar)) {
        record->value = value;
        app_read_scrollbar(bar);
    }
}

void app_stop_playback(AppState* app) {
    mixer_stop_all(&app->mixer);
    app->state = APP_IDLE;
}

// Shows `why` with the dismiss line under it, and sets `reason_up` so that the idle step leaves
// the box open.
void app_show_reason(AppState* app, const char* why) {
    char text[MSGBOX_TEXT_SIZE] = {};
    size_t n = std::strlen(why);
    // APP_DISMISS counts its terminator in its size, 23 bytes, so a long `why` is cut to leave
    // room for the whole dismiss line and the final zero.
    if (n > MSGBOX_TEXT_SIZE - sizeof APP_DISMISS) n = MSGBOX_TEXT_SIZE - sizeof APP_DISMISS;
    std::memcpy(text, why, n);
    std::memcpy(text + n, APP_DISMISS, sizeof APP_DISMISS);
    msgbox_show(app->msgbox, text);
    app->reason_up = 1;
    std::snprintf(app->reason, sizeof app->reason, "%s", why);
}

// Runs the button's own handler, then the interface's follow-up hook, which the handler does not
// call itself.
void app_open(AppState* app) {
    app_on_open(app->open_button, nullptr, app);
    if (app->hooks->after_open != nullptr) app->hooks->after_open(app);
}

static void app_load_chosen(AppState* app, const char* path);

void app_on_open(UiObject*, UiEvent*, void* user) {
    AppState* app = static_cast<AppState*>(user);
    char path[APP_PATH_SIZE] = {};
    auto dialog = app->host.open_file_dialog;
    // The sound dialog needs both the interface's wish and a host that has one; otherwise the
    // plain dialog serves.
    if (app->hooks->sound_dialog && app->host.open_sound_dialog != nullptr) dialog = app->host.open_sound_dialog;
    int32_t chosen = dialog(path, app->host.user);
    path[APP_PATH_SIZE - 1] = 0;
    app_load_chosen(app, chosen != 0 ? path : "");
}

// An empty `path` acts like a cancelled dialog. The copy gives app_load_chosen the full-size array
// it reads from.
void app_open_path(AppState* app, const char* path) {
    char chosen[APP_PATH_SIZE] = {};
    std::snprintf(chosen, sizeof chosen, "%s", path);
    app_load_chosen(app, chosen);
    if (app->hooks->after_open != nullptr) app->hooks->after_open(app);
}

// What the dialog's answer `path` (empty: cancelled) opens.
static void app_load_chosen(AppState* app, const char* path) {
    if (path[0] != 0) {
        // Copies the whole array, not just the string. The short "" passed for a cancel never
        // reaches this line.
        std::memcpy(app->path, path, sizeof app->path);
        ++app->open_count;
        app->reason[0] = 0;
        // The slots let go of the samples before they are released.
        app_stop_playback(app);
        // Clearing the record after the release leaves an empty sound if the load below fails, and
        // keeps the next open from freeing the same samples twice.
        if (app->sound.pool != nullptr) {
            pool_free(app->sound.pool, app->sound.data);
            app->sound = SoundData{};
        }
        // A file larger than the viewer's pool is never read whole only to be
        // refused: an interface that converts does so as a stream (after_open).
        std::error_code unknown;
        // `unknown` is tested after the call that sets it: a file whose size can't be read is not
        // large, and wav_load gets to judge it.
        bool large =
            app->hooks->converts && std::filesystem::file_size(path, unknown) > RUNTIME_RESOURCE_POOL_SIZE && !unknown;
        if (large) {
            app->open_check = {WAV_TOO_LONG, 0};
            return;
        }
        if (!wav_load(&app->runtime.resource_pool, &app->sound, path, &app->open_check)) {
            // An interface that converts may yet do so, and says so itself.
            if (!app->hooks->converts) {
                char why[WAV_REASON_SIZE];
                wav_describe(app->open_check, why);
                app_show_reason(app, why);
            }
            // After a refusal the state stays idle, as app_stop_playback set it, with `open_check`
            // holding the result.
            return;
        }
    }
    // A cancelled dialog analyses the current sound again.
    app->state = APP_PROCESSING;
    app->read_pos = 0;
    app->pitch_count = 0;
    app_write_scrollbar(app->hscroll, 0);
}

// The hook is called without a null test, so every interface must supply one.
void app_on_play(UiObject*, UiEvent*, void* user) {
    AppState* app = static_cast<AppState*>(user);
    app->hooks->play(app);
}

void app_on_stop(UiObject*, UiEvent*, void* user) { app_stop_playback(static_cast<AppState*>(user)); }

// Playback stops before the cursor moves, since the playing state would set it again from the
// sound's position. A bar halfway along 200 estimates puts the cursor at 100.
void app_on_hscroll(UiObject*, UiEvent*, void* user) {
    AppState* app = static_cast<AppState*>(user);
    int32_t v = app_read_scrollbar(app->hscroll);
    app_stop_playback(app);
    app->cursor = math_trunc_i32(static_cast<float>(app->pitch_count) *
                                 (static_cast<float>(v) / static_cast<float>(APP_POSITION_RANGE)));
}

// The bar runs downwards: its value 0 gives APP_FREQUENCY_RANGE, and a value of
// APP_FREQUENCY_RANGE gives 0.
void app_on_vscroll(UiObject*, UiEvent*, void* user) {
    AppState* app = static_cast<AppState*>(user);
    app->base_frequency = static_cast<float>(APP_FREQUENCY_RANGE - app_read_scrollbar(app->vscroll));
}
