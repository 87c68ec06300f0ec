// The pitch viewer: one application record and what runs on it. app_init
// builds everything once from the screen size, the options and what the
// host provides; afterwards the host feeds app_on_event with input and
// calls app_tick once per frame, and presents runtime.screen. The two
// interfaces (app/classic, app/studio) each fill an AppInterface of hooks,
// which this shared code calls and never the other way about. Rests on
// every other subsystem; reaches the platform only through the dialogs,
// the title and the clipboard of its AppHost, which each host (and each
// test) hands to app_init.
//
// Sections: constants; the host's seams and the record; start-up; the frame;
// the five control handlers; small helpers the application's files share.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "analysis/method.h"
#include "analysis/pitch.h"
#include "analysis/run.h"
#include "analysis/wav.h"
#include "audio/mixer.h"
#include "core/path.h"
#include "core/sound.h"
#include "render/surface.h"
#include "runtime/runtime.h"
#include "ui/ui_object.h"

constexpr int32_t APP_SCREEN_PIXELS = 640000;  // target pixel count of the screen surface
constexpr int32_t APP_POSITION_RANGE = 10000;  // horizontal bar: position in the sound
constexpr int32_t APP_FREQUENCY_RANGE = 800;   // vertical bar: frequency offset in hertz

constexpr int32_t APP_IDLE = 0;        // nothing running; "Play" offered when a sound is loaded
constexpr int32_t APP_PROCESSING = 1;  // the analysis run is under way
constexpr int32_t APP_PLAYING = 2;     // the cursor follows mixer slot 0

constexpr int32_t APP_PATH_SIZE = PATH_CAPACITY;  // the open-file path buffer, terminator included
constexpr int32_t APP_REASON_SIZE = 192;          // why a file was refused, terminator included
constexpr size_t APP_HOOKS_STATE_SIZE = 2048;     // bytes for an interface's own state record
constexpr int32_t APP_SCROLLBAR_SIZE = 24;        // thickness of both scroll bars
constexpr int32_t APP_BOTTOM_MARGIN = 25;         // rows kept under the plot for the horizontal bar
constexpr int32_t APP_BUTTON_GAP = 5;             // pixels between the logo and the buttons
constexpr const char* APP_LOGO_PATH = "assets/logo.png";

// Opt-in modes of the viewer, chosen before app_init (command line or
// settings); the all-zero record is the default viewer.
constexpr int32_t APP_AXIS_HZ = 0;        // linear frequency axis (default)
constexpr int32_t APP_AXIS_SEMITONE = 1;  // equal spacing per semitone
constexpr int32_t APP_LABELS_HZ = 0;      // note lines labelled "%1.2 Hz" (default)
constexpr int32_t APP_LABELS_NOTE = 1;    // note names ("A4")
constexpr int32_t APP_LABELS_BOTH = 2;    // "A4 440.00 Hz"
constexpr int32_t APP_UI_CLASSIC = 0;     // the viewer as specified (default)
constexpr int32_t APP_UI_STUDIO = 1;      // zoom, readout, seeking, selection, keys (app/studio/studio_app.h)

// Which keys of AppOptions a settings file, a command line or an address
// set (AppOptions::chosen); the studio's own defaults fill the others.
constexpr int32_t APP_CHOSE_ANALYSIS = 1;
constexpr int32_t APP_CHOSE_AXIS = 2;
constexpr int32_t APP_CHOSE_LABELS = 4;
constexpr int32_t APP_CHOSE_UI = 8;
constexpr int32_t APP_CHOSE_TUNING = 16;
constexpr int32_t APP_CHOSE_IN_TUNE = 32;

// The reference pitch, hertz of A4, that every note line, label and
// readout is counted from; a settings file, a command line or an address
// may choose one within the range.
constexpr float APP_TUNING_DEFAULT = 440.0f;
constexpr float APP_TUNING_LOWEST = 415.0f;
constexpr float APP_TUNING_HIGHEST = 466.0f;

// The band, in cents either side of a note, within which the studio's
// note layer calls a note in tune.
constexpr int32_t APP_IN_TUNE_DEFAULT = 10;
constexpr int32_t APP_IN_TUNE_LOWEST = 1;
constexpr int32_t APP_IN_TUNE_HIGHEST = 50;

struct AppOptions {
    int32_t analysis;  // a PitchMethodId: the method that draws the track (PITCH_METHOD_CEPSTRUM by default)
    int32_t axis;      // APP_AXIS_*
    int32_t labels;    // APP_LABELS_*
    int32_t ui;        // APP_UI_*
    int32_t chosen;    // APP_CHOSE_* bits: the keys set by a settings file, a command line or an address
    float tuning;      // the reference pitch in hertz; 0: APP_TUNING_DEFAULT (see app_tuning)
    int32_t in_tune;   // the in-tune band in cents; 0: APP_IN_TUNE_DEFAULT
};

// The reference pitch that a `tuning` (AppOptions::tuning, or a record
// that carries it on) stands for: itself from APP_TUNING_LOWEST to
// APP_TUNING_HIGHEST, APP_TUNING_DEFAULT for 0 and for anything else, so a
// record never counts notes from a pitch nobody could choose.
float app_tuning_hz(float tuning);

// The reference pitch the options choose: app_tuning_hz(options->tuning).
float app_tuning(const AppOptions* options);

// What the application asks of whoever runs it, handed to app_init by the
// host (and by tests and tools, with a scripted dialog).
struct AppHost {
    // The open-file dialog: a modal call that returns 1 with a non-empty,
    // NUL-terminated path of an existing file in `path`, or 0 with `path`
    // empty when the user cancels; `user` is the record's own. Null at
    // app_init: a dialog that always cancels.
    int32_t (*open_file_dialog)(char path[APP_PATH_SIZE], void* user);
    void* user;  // handed to open_file_dialog and the two below
    // The same dialog with a filter for sound files offered first (every
    // file still choosable), which the studio asks for; null: the studio
    // uses open_file_dialog.
    int32_t (*open_sound_dialog)(char path[APP_PATH_SIZE], void* user);
    // Sets the window's title; null where there is no window.
    void (*set_title)(const char* title, void* user);
    // The save dialog: a modal call offering `suggested` (a file name whose
    // extension is the default format) with the filters of `kind`
    // (APP_SAVE_*), that returns 1 with a non-empty, NUL-terminated path to
    // write in `path`, or 0 with `path` empty when the user cancels. Null:
    // a dialog that always cancels.
    int32_t (*save_file_dialog)(char path[APP_PATH_SIZE], const char* suggested, int32_t kind, void* user);
    // The file the save dialog chose has been written whole: a host that
    // keeps files elsewhere than on the disk hands it over (the page
    // downloads it). Null: nothing to do, the file being on the disk.
    void (*file_saved)(const char* path, void* user);
    // Puts `text` (NUL-terminated UTF-8) on the system's clipboard. Null:
    // there is none.
    void (*set_clipboard)(const char* text, void* user);
    // Begins (`on` 1) or ends (0) a take from the sound input into
    // AppState::live (app/app_live.h); returns 1 when a take goes on after
    // a begin, or has ended after an end. Null where there is no input.
    int32_t (*listen)(int32_t on, void* user);
};

// What the save dialog is asked to save, for its filters.
constexpr int32_t APP_SAVE_TRACK = 0;    // a pitch track: CSV, PitchTier, JAMS
constexpr int32_t APP_SAVE_PICTURE = 1;  // a PNG picture

// The screen's copy of the plot as the last frame left it: which screen and
// plot, where, and whether only the widgets drew over it since (no message
// box). All zero: nothing to count on.
struct AppPlotCopy {
    const Color* screen;                                   // the screen's pixels it was copied into
    const Color* plot;                                     // the plot's pixels it was copied from
    int32_t top;                                           // the plot's first screen row
    int32_t clip_left, clip_top, clip_right, clip_bottom;  // the screen's clip rectangle then
    int32_t whole;                                         // 1 when no message box was drawn over it
};

// The inputs of the plot's last drawing: everything pitch_plot_draw reads,
// and the stretch of the track around the cursor that it can have shown
// (its estimates are kept in AppState::plot_drawn_pitch). While all of them
// are unchanged a new drawing would store the very same pixels, so
// pitch_plot_refresh skips it. Whatever pitch_plot_draw comes to read
// belongs here too.
struct AppPlotDrawn {
    const Color* pixels;                                   // the plot's pixels
    int32_t width, height;                                 // the plot's size
    int32_t clip_left, clip_top, clip_right, clip_bottom;  // the plot's clip rectangle
    int32_t cursor, pitch_count;
    float scale_x, scale_y, base_frequency;
    int32_t bar_value, bar_min, bar_max;  // the vertical bar
    AppOptions options;
    int32_t first, count;  // the stretch of app->pitch kept in plot_drawn_pitch
};

struct AppState;
struct AppLive;

// A track the analysis run's sink writes into, in either interface: hertz
// per frame (0 for no pitch) and, where kept, the confidence of each final
// frame. `grow`, where not null, makes room for frame `index` (1, or 0 when
// memory ran out); without it the track holds `room` frames and the frames
// past them are dropped.
struct AppTrack {
    float* hz;
    float* confidence;  // null: not kept
    int64_t room;       // frames both have room for
    int32_t (*grow)(AppTrack* track, int64_t index);
};

// The run's sink over `track`: every estimate straight into it, first the
// provisional one and then the final one (the same, for a method without
// look-ahead). Its calls are sequential, on the thread that runs the run.
PitchRunSink app_track_sink(AppTrack* track);

constexpr int32_t APP_STATUS_SIZE = 192;  // an interface's status line and its terminator

// An interface of the viewer: what the shared code asks of it, filled once
// by app/classic/ and once by app/studio/ and chosen at app_init from
// AppOptions::ui (app_interface_for). Every hook takes the application
// record; the interface's own state is AppState::hooks_user.
struct AppInterface {
    void (*defaults)(AppOptions* options);  // before start-up: its own choices for the keys nothing chose
    int32_t (*init)(AppState* app);         // after the shared start-up: 1, or 0 (app_init's failure)
    void (*on_event)(AppState* app, const UiEvent* event);  // app_on_event
    void (*tick)(AppState* app, uint32_t elapsed_ms);       // app_tick
    void (*play)(AppState* app);                            // "Play"
    void (*after_open)(AppState* app);                      // after every "Open Wav"; null: nothing
    int32_t (*at_rest)(AppState* app);                      // app_at_rest
    // The status line now, or null where the interface has none.
    void (*status)(const AppState* app, char out[APP_STATUS_SIZE]);
    // The stored estimates, hertz per frame, and how many there are.
    const float* (*track)(const AppState* app, int32_t* stored);
    void (*release)(AppState* app);  // gives back the heap memory it holds; null: none
    int32_t sound_dialog;            // 1: "Open Wav" asks AppHost::open_sound_dialog where there is one
    int32_t converts;                // 1: a refused file is the interface's to convert or explain (after_open)
    int32_t window_sized;            // 1: draws at the window's own size, so wants the window's size first
    int32_t keys;                    // 1: listens to the keyboard
};

// The whole application; one zero-initialised static instance (app_global).
struct AppState {
    UiObject* root;                // plain object at (0, 0), size 0 x 0
    UiObject* logo_image;          // image widget with `logo`, top left
    UiObject* open_button;         // button frame "Open Wav"
    UiObject* play_button;         // button frame "Play"
    UiObject* stop_button;         // button frame "Stop", where "Play" is
    UiObject* hscroll;             // 0 ... APP_POSITION_RANGE: position in the sound
    UiObject* vscroll;             // 0 ... APP_FREQUENCY_RANGE: frequency offset
    UiObject* msgbox;              // progress of the analysis
    int32_t state;                 // APP_IDLE, APP_PROCESSING or APP_PLAYING
    int32_t read_pos;              // byte offset of the next analysis frame
    float pitch[PITCH_CAPACITY];   // hertz per analysis step, 0 for no pitch
    AppTrack track;                // the classic run's sink over `pitch`: PITCH_CAPACITY frames, no confidence
    float scale_y;                 // plot pixels per hertz; 1
    float scale_x;                 // plot pixels per analysis frame; 1
    int32_t pitch_count;           // analysis steps run; counts on past PITCH_CAPACITY, unstored
    int32_t cursor;                // frame at the plot's centre
    float base_frequency;          // frequency at the plot's vertical centre, before its lower bound
    Surface logo;                  // the decoded logo image
    Surface plot;                  // off-screen surface the pitch plot is drawn into
    Runtime runtime;               // pools and screen
    SoundMixer mixer;              // eight playback slots
    SoundData sound;               // the loaded sound; all zero while none is
    AppOptions options;            // app_init's; all zero for the default viewer
    AppHost host;                  // app_init's, its dialog never null
    WavCheck open_check;           // why the last file chosen was not loaded; WAV_OK when it was
    int32_t plot_current;          // 1 while `plot` holds app_update's last drawing of it; 0 after app_init
    AppPlotDrawn plot_drawn;       // the inputs of that drawing
    float* plot_drawn_pitch;       // PITCH_CAPACITY entries from ui_pool: the estimates plot_drawn's stretch held
    AppPlotCopy plot_copy;         // what the last frame's copy of the plot left on the screen
    PitchRun run;                  // the analysis run under way; its store and state from runtime.analysis_pool
    char path[APP_PATH_SIZE];      // the last file chosen in the open dialog, empty before
    int32_t open_count;            // files chosen in the open dialog so far (a cancel counts none)
    int32_t reason_up;             // 1 while the message box shows why a file was refused
    char reason[APP_REASON_SIZE];  // why the last file chosen was refused; empty when it was not
    AppLive* live;                 // the open take while listening (app/app_live.h), made by the studio; else null
    const AppInterface* hooks;     // the interface app_init chose; null before
    void* hooks_user;              // that interface's own state record, in hooks_state; null for none
    // Room for that record, so that the application owns it as it owns its
    // other parts; each interface checks that its record fits.
    alignas(16) unsigned char hooks_state[APP_HOOKS_STATE_SIZE];
};

// The record the host runs (and the tests and tools that start the
// viewer without a host): too large for a stack, so it has static storage.
extern AppState app_global;

// The mixer the audio thread feeds from: null until app_init publishes it
// (release); the audio thread loads it with acquire.
extern std::atomic<SoundMixer*> app_audio_mixer;

// Start-up from the options, the host's seams and the primary screen's
// size: surface and window sizes, the runtime, the logo (APP_LOGO_PATH,
// relative to the working directory), the mixer, the widget tree, the
// record of the plot's last drawing and the plot surface. Returns 1, or 0
// when the logo is missing, empty or undecodable or the plot surface cannot
// be created (as for a 0 x 0 screen); the host then ends at once.
// The interface is the one options->ui names (app/viewer/viewer.h, which
// defines app_init above both interfaces); app_start is the shared part.
int32_t app_init(AppState* app, const AppOptions* options, const AppHost* host, int32_t screen_width,
                 int32_t screen_height);
int32_t app_start(AppState* app, const AppInterface* hooks, const AppOptions* options, const AppHost* host,
                  int32_t screen_width, int32_t screen_height);

// Gives back the heap memory the chosen interface holds (for a program's
// end, or a test's next start); nothing before app_init.
void app_release(AppState* app);

// One input event from the host, to the interface's on_event.
void app_on_event(AppState* app, const UiEvent* event);

// Once per frame: the interface's tick.
void app_tick(AppState* app, uint32_t elapsed_ms);

// 1 when the next frame without input would draw the picture the last one
// did (the interface's at_rest). A host may then wait for input instead of
// running frames.
int32_t app_at_rest(AppState* app);

// The rest both interfaces share: idle, no message box, and every button's
// brackets at rest.
int32_t app_widgets_at_rest(AppState* app);

// The classic resize rule: the screen re-created at the window's aspect
// ratio when the arena has room (otherwise the old screen stays).
int32_t app_resize_screen(AppState* app, float width, float height);

// What a refusal's dismissing press does in both interfaces: with the
// reason up, a click or a key closes the message box and returns 1 (that
// press doing nothing else); 0 for any other event.
int32_t app_dismiss_reason(AppState* app, const UiEvent* event);

// Closes the message box when it is up.
void app_close_msgbox(AppState* app);

// Shows or hides a widget; nothing for null.
void app_set_visible(UiObject* object, int32_t visible);

// Layout, screen clear, the plot (redrawn outside the analysis, re-created
// when the screen size changed), its copy below the logo, the widgets.
void app_update(AppState* app, uint32_t elapsed_ms);

// What a click on "Open Wav" does, every handler of the button in order
// (the studio's after the classic one): for the host's start file, which
// the first dialog answers unshown.
void app_open(AppState* app);

// "Open Wav" answered with `path` without a dialog (the take that listening
// has just ended), and the interface's after_open.
void app_open_path(AppState* app, const char* path);

// Shows why a file was refused: `why` in the message box, which stays up
// until a click or a key dismisses it (that press doing nothing else), and
// in `reason`. Both interfaces; the classic viewer's screen changes only so.
void app_show_reason(AppState* app, const char* why);

// The handlers app_init registers, with the AppState as user pointer.
void app_on_open(UiObject* object, UiEvent* event, void* user);     // "Open Wav": dialog, load, analyse
void app_on_play(UiObject* object, UiEvent* event, void* user);     // "Play": from the horizontal bar
void app_on_stop(UiObject* object, UiEvent* event, void* user);     // "Stop"
void app_on_hscroll(UiObject* object, UiEvent* event, void* user);  // moves the cursor, stops playback
void app_on_vscroll(UiObject* object, UiEvent* event, void* user);  // sets base_frequency

// One step of the viewer's analysis run (analysis/run.h, by the method of
// options.analysis): the next frame's estimate into app->pitch (counted,
// but not stored, past PITCH_CAPACITY), provisional until the method makes
// it final, read_pos advanced, and the progress shown in the message box.
// The run starts again wherever read_pos and pitch_count were set from
// outside the step. At the end of the data the frames still waiting are
// made final; it sets APP_IDLE and the cursor to 0, and leaves the message
// box to the next frame.
void pitch_analyse_step(AppState* app);

// The analysis run's memory, for both interfaces. app_run_store makes a
// store for `method` from the analysis pool: the records and estimates of
// pitch_run_capacity(method, batch, limit) frames, their confidence when
// `confidence` is 1 and the method gives one, and the method's state.
// Returns 1, or 0 with an empty store, a null state and nothing taken from
// the pool when the pool cannot hold all of them. app_run_release gives a
// run's store and state back and empties the run.
int32_t app_run_store(AppState* app, const PitchMethod* method, int32_t batch, int64_t limit, int32_t confidence,
                      PitchRunStore* store, void** state);
void app_run_release(AppState* app);

// The run's progress in the message box, "Processing:" and the percent of
// the sound's bytes read so far (read_pos), in both interfaces.
void app_show_progress(AppState* app);

// A scroll bar's value clamped into its range and written back (no event);
// 0 for an object that is not a scroll bar.
int32_t app_read_scrollbar(UiObject* bar);

// Sets a scroll bar's value, clamped into its range, without an event, so
// that the bar's own handler does not run; nothing for another object.
void app_write_scrollbar(UiObject* bar, int32_t value);

// Stops every mixer slot and returns to idle (what "Stop" does).
void app_stop_playback(AppState* app);

// The screen surface's size for an aspect `ratio` (width over height), used
// at start-up and on every resize: trunc(sqrt(APP_SCREEN_PIXELS / ratio))
// rows by trunc(rows x ratio) columns, each saturated into 32 bits. Returns
// 1, or 0 when either count is below 1 or reaches INT32_MAX.
int32_t app_surface_size(double ratio, int32_t* width, int32_t* height);
