// The studio interface over the application record: with options.ui
// APP_UI_STUDIO, app_init chooses its hooks (STUDIO_APP_INTERFACE), so
// app_on_event, app_tick and the "Play" button hand over to these
// functions, which keep the logo and the buttons, hide
// the two bars, size the screen to the window itself (no stretch), and put
// the studio's plot, overview strip and status line below the buttons
// (app/studio/studio.h, app/studio/studio_draw.h). The classic viewer never calls them.
//
// Sections: the record; start-up and resize; the frame; input; playback;
// the status line.
#pragma once

#include <cstdint>

#include "analysis/pitch.h"
#include "app/app.h"
#include "app/studio/studio.h"
#include "app/studio/studio_live.h"
#include "app/studio/studio_notes.h"
#include "app/studio/studio_text.h"
#include "core/sound.h"
#include "ui/ui_object.h"

struct ConvertStream;
struct StudioLayers;

// What the studio keeps beside the shared record, its AppState::hooks_user.
// All zero until studio_app_init.
struct StudioApp {
    Studio studio;           // view, layout, play position, selection, loop, mouse
    SoundData play;          // the part of the sound that playback plays (data inside app->sound)
    int32_t play_start;      // its first byte within app->sound
    int32_t top;             // rows of the logo and buttons above the plot
    int32_t frames;          // the studio's frame count: the analysed frames that are stored
    int32_t run_begun;       // 1 once the analysis of the sound opened last has begun
    int32_t batch;           // frames the run analyses together, across the threads
    int32_t has_confidence;  // 1 when the method gives each frame a confidence
    // The track, as long as the sound (no fixed cap, unlike the classic
    // viewer's app->pitch): from malloc, grown by halves as the run goes,
    // kept from one file to the next, given back by studio_app_free.
    AppTrack track;                       // hertz and the method's confidence (0 ... 1) per frame
    int32_t open_count;                   // app->open_count when the studio last saw a file chosen
    ConvertStream* convert;               // the conversion of the file opened, while it runs; else null
    int16_t* converted;                   // converted samples (malloc), app->sound's data once complete
    int64_t converted_count;              // samples in `converted`
    int64_t converted_room;               // samples `converted` has room for
    int32_t box_was_up;                   // the message box was drawn last frame: everything is drawn again
    int32_t scene_drawn;                  // 1 while the screen holds the drawing of `drawn`
    Studio drawn;                         // the studio as last drawn
    char drawn_status[STUDIO_TEXT_SIZE];  // the status line as last drawn
    char status[STUDIO_TEXT_SIZE];        // the status line now
    char title[STUDIO_TEXT_SIZE];         // the window's title as last set
    int32_t picture_scale;  // Ctrl+E's picture (1, or 2 at twice the size), saved after the next drawing; 0: none
    // The layers (app/studio/studio_layers.h), from the heap; null when
    // they could not be had. The sound they were last given.
    StudioLayers* layers;
    const int16_t* layers_data;
    int32_t layers_size;
    int32_t layers_open_count;
    StudioLive live;          // the take being heard, where the host has an input
    int32_t drawn_big_tuner;  // live.big_tuner as last drawn
    // The note layer (app/studio/studio_notes.h), from the heap; null when
    // it could not be had. The run's sink that feeds it the final frames.
    StudioNotes* notes;
    StudioNotesSink notes_sink;
};

// The studio's hooks, for app_init's choice.
extern const AppInterface STUDIO_APP_INTERFACE;

// The studio's record of an application started in the studio (null
// before studio_app_init).
StudioApp* studio_app_of(AppState* app);
const StudioApp* studio_app_of(const AppState* app);

// The studio's defaults, its best picture, for the keys that nothing chose
// (options->chosen): the accurate method, the semitone axis, note lines
// labelled with their names and frequencies. The classic viewer's stay.
void studio_app_defaults(AppOptions* options);

// After app_init in studio mode: the bars hidden, the screen made the
// window's size, the studio laid out below the buttons. Returns 1, or 0
// when no screen of any size fits (app_init's own failure).
int32_t studio_app_init(AppState* app);

// A window of width x height pixels: the screen becomes exactly that when
// the arena holds it, else the largest of its shape that it holds (which
// the host then stretches over the window, as it does the classic screen).
// Below STUDIO_APP_MIN_WIDTH x STUDIO_APP_MIN_HEIGHT the screen keeps that
// size in the short side(s), shrunk by the host over the window, so that
// the buttons, plot, strip and status line are all still there.
// Returns 1, or 0 with the old screen kept for a size below one pixel.
constexpr int32_t STUDIO_APP_MIN_WIDTH = 400;  // the logo and both buttons, 397 columns
constexpr int32_t STUDIO_APP_MIN_HEIGHT = 240;
int32_t studio_app_resize(AppState* app, float width, float height);

// One frame: while processing, the next STUDIO_APP_FRAMES_PER_TICK frames
// of the run, on every core in batches (the same estimates, bit for bit,
// as the classic viewer's one step at a time), with the progress in the
// message box; following the sound while playing; then the drawing. The
// plot, strip and status line are drawn again only when something they
// show has changed.
constexpr int32_t STUDIO_APP_FRAMES_PER_TICK = 8192;
constexpr int32_t STUDIO_APP_BATCH = 4096;
void studio_app_tick(AppState* app, uint32_t elapsed_ms);

// One input event: to the widgets (the buttons, the message box), then to
// the studio's controls, whose requests it carries out.
void studio_app_on_event(AppState* app, const UiEvent* event);

// "Play" and Space: the selection, else from the play position to the end
// (from the start when the position is at the end), looping when the loop
// is on.
void studio_app_play(AppState* app);

// Called after every "Open Wav". A file the viewer's reader refuses for its
// form (another rate, sample size or container, or too long for the
// viewer's pool) is converted where the build has the converter
// (convert/convert.h): on the following frames, STUDIO_APP_CONVERT_PER_TICK
// samples a frame with the progress in the message box, into one block of
// 16-bit mono samples at 44100 Hz (the first channel), which the analysis
// then reads and playback plays. So the studio's estimates are
// velmora-pitch's for the same file, bit for bit. A file refused by both, or
// whose conversion fails, shows its reason in the message box until a click
// or a key dismisses it.
constexpr int32_t STUDIO_APP_CONVERT_PER_TICK = 1 << 21;
void studio_app_after_open(AppState* app);

// Gives back the studio's heap memory (the track and any converted
// samples): for a program's end, or a test's next start.
void studio_app_free(AppState* app);

// Gives back the converted samples and ends a conversion under way (with
// app->sound emptied when it held them); the mixer must not be reading them.
void studio_app_release_converted(AppState* app);

// Listening (app/studio/studio_live.h): R or the Listen button begins a
// take through AppHost::listen, or ends the one going on; T shows the tuner
// large; Ctrl+R lists the last takes in the message box. While a take goes
// on the plot shows its track as the live analysis decides it, the newest
// frame at the play line, the last STUDIO_APP_LIVE_SPAN frames in view at
// first; when it ends the take is opened as a file, its analysis the live
// one.
constexpr int32_t STUDIO_KEY_T = 0x54;
constexpr int32_t STUDIO_APP_LIVE_SPAN = 1723;  // frames in view as a take begins: 10 s
constexpr int32_t STUDIO_APP_TAKES_LISTED = 4;  // takes Ctrl+R lists, the newest first (1 ... 4 open one)
void studio_app_listen(AppState* app);

// The layers shown (STUDIO_LAYER_* bits; all by default): the waveform
// strip takes its room from the plot, or gives it back.
void studio_app_set_layers(AppState* app, int32_t layers);
int32_t studio_app_layers(const AppState* app);

// Whether the picture on screen has every column of the spectrogram that
// it shows (true without one); and the wait for the columns the last
// drawing wanted, after which a frame draws them. For pictures that must
// not depend on the threads' timing (the headless driver, tests).
bool studio_app_layers_settled(AppState* app);
void studio_app_layers_wait(AppState* app);

// The window's title: "Velmora", and with a sound loaded "Velmora - NAME
// (METHOD)".
void studio_app_title(const AppState* app, char out[STUDIO_TEXT_SIZE]);

// The status line for the studio's state now (see studio_format_status).
void studio_app_status(const AppState* app, char out[STUDIO_TEXT_SIZE]);
