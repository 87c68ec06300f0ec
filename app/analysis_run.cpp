/*
 * Analyses a sound one frame per call: analysis_frame turns the samples at a read position into
 * one pitch estimate, and pitch_analyse_step stores it, moves the position on and shows the
 * progress.
 */
#include "app/analysis_run.h"

#include "app/app.h"
#include "app/pitch.h"
#include "core/fmt.h"
#include "ui/msgbox.h"

int32_t analysis_frame(const SoundData* sound, int32_t read_pos, float* estimate) {
    // Zeroed first, so that a short last frame is padded with silence.
    float frame[PITCH_FRAME_SIZE] = {};
    int32_t consumed = pitch_read_frame(sound, read_pos, frame);
    // With no samples left, *estimate keeps its old value; a null estimate skips the costly
    // transform but still reports the advance.
    if (consumed == 0 || estimate == nullptr) return consumed;
    Complex transform[PITCH_FRAME_SIZE];
    for (int32_t k = 0; k < PITCH_FRAME_SIZE; ++k) {
        transform[k].re = static_cast<double>(frame[k]);
        transform[k].im = 0.0;
    }
    *estimate = pitch_estimate(transform);
    return consumed;
}

void pitch_analyse_step(AppState* app) {
    // Once the table is full the slot is null: the walk goes on to the end and pitch_count rises
    // past PITCH_CAPACITY, so clamp it before indexing pitch.
    float* slot = app->pitch_count < PITCH_CAPACITY ? &app->pitch[app->pitch_count] : nullptr;
    int32_t consumed = analysis_frame(&app->sound, app->read_pos, slot);
    if (consumed == 0) {
        app->state = APP_IDLE;
        app->cursor = 0;
        return;
    }
    app->pitch_count += 1;
    app->read_pos = analysis_next_pos(&app->sound, app->read_pos, consumed);

    FmtArg percent = {};
    percent.type = FMT_TYPE_FLOAT;
    // Converted before multiplying, since read_pos * 100 would overflow int32_t above 21474836;
    // 22050 of 88200 gives 25.
    percent.value.f = static_cast<float>(app->read_pos) * 100.0f / static_cast<float>(app->sound.size);
    FmtArg none = {};
    char text[FMT_OUTPUT_SIZE];
    fmt_print(text, ANALYSIS_PROGRESS_FORMAT, &percent, &none, &none, &none, &none, &none, &none, &none);
    msgbox_show(app->msgbox, text);
}
