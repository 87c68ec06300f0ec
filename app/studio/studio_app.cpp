#include "app/studio/studio_app.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "analysis/pitch.h"
#include "analysis/run.h"
#include "analysis/track.h"
#include "analysis/wav.h"
#include "app/app.h"
#include "app/app_live.h"
#include "app/studio/studio_draw.h"
#include "app/studio/studio_export.h"
#include "app/studio/studio_layers.h"
#include "app/studio/studio_notes.h"
#include "convert/convert.h"
#include "core/cores.h"
#include "core/fmt.h"
#include "core/math.h"
#include "ui/button_frame.h"
#include "ui/msgbox.h"

static_assert(STUDIO_MOD_SHIFT == UI_MOD_SHIFT && STUDIO_MOD_CTRL == UI_MOD_CTRL, "one set of modifier bits");

// How far below the logo row the buttons' brackets reach (their widest
// offset and their bars): the studio's parts start under it, so the
// widgets, drawn every frame, never draw over them.
static constexpr int32_t STUDIO_APP_WIDGET_REACH =
    static_cast<int32_t>(BUTTON_FRAME_IDLE_OFFSET) + BUTTON_FRAME_THICKNESS + 2;
static constexpr int32_t STUDIO_APP_MOST_THREADS = 64;
static constexpr float STUDIO_APP_LARGEST_SIDE = 100000.0f;  // pixels; beyond is no window
static constexpr char STUDIO_APP_CONVERTING_FORMAT[] = "Converting:%1.2%";
// The sound record counts bytes in 32 bits.
static constexpr int64_t STUDIO_APP_MOST_SAMPLES = INT32_MAX / 2;
// Frames are counted in 32 bits (over 13 hours of sound).
static constexpr int64_t STUDIO_APP_MOST_FRAMES = INT32_MAX;

static constexpr char STUDIO_APP_TITLE[] = "Velmora";

static_assert(STUDIO_TEXT_SIZE == APP_STATUS_SIZE, "the status line fits the interface's");

static_assert(sizeof(StudioApp) <= APP_HOOKS_STATE_SIZE && alignof(StudioApp) <= 16,
              "the studio's record fits the room the application keeps for it");
static_assert(std::is_trivially_destructible_v<StudioApp>, "the room is reused without a destructor");

StudioApp* studio_app_of(AppState* app) { return static_cast<StudioApp*>(app->hooks_user); }

const StudioApp* studio_app_of(const AppState* app) { return static_cast<const StudioApp*>(app->hooks_user); }

// Every frame the run has taken is the studio's.
static int32_t studio_app_stored(const AppState* app) {
    int64_t room = studio_app_of(app)->track.room;
    return app->pitch_count < room ? app->pitch_count : static_cast<int32_t>(room);
}

// Room in the track for frame `index` (its grow hook): 1, or 0 when memory
// ran out.
static int32_t studio_app_track_grow(AppTrack* track, int64_t index) {
    if (index < track->room) return 1;
    int64_t room = track->room + track->room / 2 + STUDIO_APP_FRAMES_PER_TICK;
    if (room <= index) room = index + 1;
    size_t bytes = static_cast<size_t>(room) * sizeof(float);
    void* hz = std::realloc(track->hz, bytes);
    if (hz != nullptr) track->hz = static_cast<float*>(hz);
    void* confidence = hz != nullptr ? std::realloc(track->confidence, bytes) : nullptr;
    if (confidence != nullptr) track->confidence = static_cast<float*>(confidence);
    if (hz == nullptr || confidence == nullptr) return 0;
    for (int64_t i = track->room; i < room; ++i) track->hz[i] = track->confidence[i] = 0.0f;
    track->room = room;
    return 1;
}

void studio_app_free(AppState* app) {
    StudioApp* sa = studio_app_of(app);
    if (sa == nullptr) return;  // app_init failed before the studio's start
    // The layers' threads first: they read the samples.
    studio_layers_free(sa->layers);
    sa->layers = nullptr;
    studio_notes_free(sa->notes);
    sa->notes = nullptr;
    studio_app_release_converted(app);
    if (app->live != nullptr) {
        // A program's end (or a test's next start): a take still going on
        // is finished first, so its file is whole.
        {
            std::lock_guard<std::mutex> hold(app->live->lock);
            app->live->track = nullptr;
            app_live_end(app->live);
        }
        delete app->live;
        app->live = nullptr;
    }
    std::free(sa->track.hz);
    std::free(sa->track.confidence);
    sa->track = AppTrack{nullptr, nullptr, 0, studio_app_track_grow};
    sa->frames = 0;  // nothing left to draw
    studio_set_frames(&sa->studio, 0);
}

int32_t studio_app_resize(AppState* app, float width, float height) {
    if (!(width >= 1.0f && height >= 1.0f) || width > STUDIO_APP_LARGEST_SIDE || height > STUDIO_APP_LARGEST_SIDE)
        return 0;
    Runtime* rt = &app->runtime;
    int32_t w = math_trunc_i32(width), h = math_trunc_i32(height);
    // Below the smallest screen the studio lays out, it draws that one and
    // the host shrinks it over the window: no control is ever lost.
    int32_t window_w = w, window_h = h;
    if (w < STUDIO_APP_MIN_WIDTH) w = STUDIO_APP_MIN_WIDTH;
    if (h < STUDIO_APP_MIN_HEIGHT) h = STUDIO_APP_MIN_HEIGHT;
    // The screen is the arena's last block, so giving it back first leaves
    // its bytes to the new one.
    if (rt->screen.pixels != nullptr) surface_free(&rt->screen);
    app->plot_copy = AppPlotCopy{};
    int64_t room = static_cast<int64_t>(rt->arena_pool.free_size) - 64;
    int32_t sw = w, sh = h;
    if (static_cast<int64_t>(w) * h * 4 > room) {
        // Too large for the arena: the largest screen of the window's shape
        // that fits, stretched by the host.
        double scale = math_sqrt(static_cast<double>(room / 4) / (static_cast<double>(w) * h));
        sw = math_trunc_i32(w * scale);
        sh = math_trunc_i32(h * scale);
        while (static_cast<int64_t>(sw) * sh * 4 > room && sw > 1 && sh > 1) {
            --sw;
            --sh;
        }
    }
    if (sw < 1 || sh < 1 || !surface_create(&rt->arena_pool, sw, sh, &rt->screen)) return 0;
    rt->surface_width = sw;
    rt->surface_height = sh;
    rt->window_width = window_w;
    rt->window_height = window_h;
    surface_fill_rect(&rt->screen, 0, 0, sw - 1, sh - 1, SCREEN_CLEAR_COLOR);
    StudioApp* sa = studio_app_of(app);
    studio_resize(&sa->studio, sw, sh, sa->top);
    sa->scene_drawn = 0;
    return 1;
}

// After "Open Wav" has done its work (the classic handler runs first, in
// the order the handlers were registered).
static void studio_app_on_opened(UiObject*, UiEvent*, void* user) {
    studio_app_after_open(static_cast<AppState*>(user));
}

static void studio_app_on_listen(UiObject*, UiEvent*, void* user) { studio_app_listen(static_cast<AppState*>(user)); }

void studio_app_defaults(AppOptions* options) {
    if (!(options->chosen & APP_CHOSE_ANALYSIS)) options->analysis = PITCH_METHOD_ACCURATE;
    if (!(options->chosen & APP_CHOSE_AXIS)) options->axis = APP_AXIS_SEMITONE;
    if (!(options->chosen & APP_CHOSE_LABELS)) options->labels = APP_LABELS_BOTH;
}

int32_t studio_app_init(AppState* app) {
    StudioApp* sa = new (app->hooks_state) StudioApp{};
    app->hooks_user = sa;
    sa->track.grow = studio_app_track_grow;
    if (!ui_object_register_event(button_frame_get_button(app->open_button), UI_EVENT_EXECUTE, studio_app_on_opened,
                                  app))
        return 0;
    if (app->hscroll != nullptr) app->hscroll->visible = 0;
    if (app->vscroll != nullptr) app->vscroll->visible = 0;
    sa->top = app->logo.height + STUDIO_APP_WIDGET_REACH;
    if (app->host.listen != nullptr) {
        // The take's record is the application's, made once and kept: the
        // host's listening thread holds on to it.
        if (app->live == nullptr) app->live = new AppLive();
        {
            std::lock_guard<std::mutex> hold(app->live->lock);
            app->live->track = &sa->track;
            sa->live.takes_seen = app->live->takes;
        }
        UiObject* button = button_frame_create(&app->runtime.ui_pool, app->root, "Listen");
        if (button == nullptr ||
            !ui_object_register_event(button_frame_get_button(button), UI_EVENT_EXECUTE, studio_app_on_listen, app))
            return 0;
        button->x = app->play_button->x + app->play_button->width + APP_BUTTON_GAP;
        button->y = app->play_button->y;
        sa->live.listen_button = button;
    }
    std::memcpy(sa->title, STUDIO_APP_TITLE, sizeof STUDIO_APP_TITLE);  // the window's, as it is made
    studio_init(&sa->studio, app->runtime.surface_width, app->runtime.surface_height, sa->top, 0, app->options.axis);
    sa->studio.gutter = studio_gutter_width(app->options.labels);
    sa->layers = studio_layers_new(cores_background_threads(STUDIO_APP_MOST_THREADS));
    if (sa->layers != nullptr) sa->studio.wave = STUDIO_WAVE_HEIGHT;
    sa->notes = studio_notes_new();
    // The window starts at its first size; the host's first resize brings
    // the real one.
    return studio_app_resize(app, static_cast<float>(app->runtime.window_width),
                             static_cast<float>(app->runtime.window_height));
}

static void studio_app_set_visible(UiObject* object, int32_t visible) {
    if (object != nullptr) object->visible = visible;
}

// --- Playback.

static int32_t studio_app_playing(const AppState* app) { return app->state == APP_PLAYING; }

void studio_app_play(AppState* app) {
    StudioApp* sa = studio_app_of(app);
    Studio* s = &sa->studio;
    if (app->sound.size == 0 || sa->frames == 0) return;
    int32_t start = 0, end = 0;
    if (!studio_play_range(s, app->sound.size, app->sound.stereo, &start, &end) && !s->selection.active) {
        // At the end: from the start again, as a player does.
        studio_set_position(s, 0);
        studio_play_range(s, app->sound.size, app->sound.stereo, &start, &end);
    }
    mixer_stop_all(&app->mixer);
    app->state = APP_IDLE;
    if (end <= start) return;
    // The slot reads a record of its own over the chosen bytes, so the
    // selection loops without a seam, in the mixer itself.
    sa->play = SoundData{};
    sa->play.data = app->sound.data + start / 2;
    sa->play.size = end - start;
    sa->play.stereo = app->sound.stereo;
    sa->play_start = start;
    int64_t at = studio_frame_start(app->sound.size, app->sound.stereo, s->position) - start;
    if (at < 0 || at >= sa->play.size) at = 0;
    mixer_play(&app->mixer, &sa->play, s->loop, static_cast<int32_t>(at));
    app->state = APP_PLAYING;
}

// Follows slot 0 while playing; a sound that ran out leaves the position
// where it stopped.
static void studio_app_follow(AppState* app) {
    StudioApp* sa = studio_app_of(app);
    int32_t pos = std::atomic_ref<int32_t>(app->mixer.slots[0].position).load(std::memory_order_relaxed);
    studio_set_position(&sa->studio, studio_frame_of_byte(sa->play_start + pos, app->sound.size, app->sound.stereo));
    if (mixer_is_active(&app->mixer) == 0) app->state = APP_IDLE;
}

// --- Opening.

// The reader's reasons that the converter may get past, and a file too
// long for the viewer's pool.
static bool studio_app_convertible(WavReason reason) {
    return wav_reason_convertible(reason) || reason == WAV_TOO_LONG;
}

void studio_app_release_converted(AppState* app) {
    StudioApp* sa = studio_app_of(app);
    if (sa->converted != nullptr && app->sound.data == sa->converted) app->sound = SoundData{};
    convert_close(sa->convert);
    std::free(sa->converted);
    sa->convert = nullptr;
    sa->converted = nullptr;
    sa->converted_count = 0;
    sa->converted_room = 0;
}

// The layers follow the sound: a new one (or none, while a file is
// converted) is summarised and its spectrogram begun. The layers' threads
// are paused whenever the samples may have gone (studio_app_on_event).
static void studio_app_layers_follow(AppState* app) {
    StudioApp* sa = studio_app_of(app);
    if (sa->layers == nullptr) return;
    if (app->sound.data == sa->layers_data && app->sound.size == sa->layers_size &&
        app->open_count == sa->layers_open_count)
        return;
    sa->layers_data = app->sound.data;
    sa->layers_size = app->sound.size;
    sa->layers_open_count = app->open_count;
    SonogramSound sound = {app->sound.data, app->sound.size / (app->sound.stereo ? 4 : 2), app->sound.stereo};
    if (app->sound.data == nullptr) sound = SonogramSound{};
    studio_layers_set_sound(sa->layers, &sound);
    sa->scene_drawn = 0;
}

void studio_app_set_layers(AppState* app, int32_t layers) {
    StudioApp* sa = studio_app_of(app);
    if (sa->layers == nullptr) return;
    sa->layers->shown = layers;
    sa->studio.wave = (layers & STUDIO_LAYER_WAVEFORM) ? STUDIO_WAVE_HEIGHT : 0;
    studio_resize(&sa->studio, app->runtime.surface_width, app->runtime.surface_height, sa->top);
    sa->scene_drawn = 0;
}

int32_t studio_app_layers(const AppState* app) {
    const StudioApp* sa = studio_app_of(app);
    return sa->layers != nullptr ? sa->layers->shown : STUDIO_LAYERS_NONE;
}

bool studio_app_layers_settled(AppState* app) {
    StudioApp* sa = studio_app_of(app);
    return sa->layers == nullptr || sa->layers_data == nullptr || studio_layers_settled(sa->layers);
}

void studio_app_layers_wait(AppState* app) {
    StudioApp* sa = studio_app_of(app);
    if (sa->layers != nullptr) studio_layers_wait(sa->layers);
}

void studio_app_after_open(AppState* app) {
    StudioApp* sa = studio_app_of(app);
    studio_app_layers_follow(app);
    sa->live.take_open = 0;
    sa->frames = 0;
    sa->run_begun = 0;
    studio_set_frames(&sa->studio, 0);
    sa->studio.selection = StudioSelection{};
    // A cancelled dialog analyses the sound held again, whatever it is.
    if (app->open_count == sa->open_count) return;
    sa->open_count = app->open_count;
    // app_on_open has stopped playback and replaced or kept app->sound; the
    // samples of an earlier conversion go now.
    studio_app_release_converted(app);
    if (app->open_check.reason == WAV_OK) return;
    char why[WAV_REASON_SIZE];
    wav_describe(app->open_check, why);
    if (!studio_app_convertible(app->open_check.reason) || !convert_available()) {
        app_show_reason(app, why);
        return;
    }
    std::string from, convert_why;
    sa->convert = convert_open(app->path, &from, &convert_why);
    if (sa->convert == nullptr) {
        // The converter's reason, the reader tried last, as velmora-pitch says.
        app_show_reason(app, convert_why.c_str());
        return;
    }
    app->state = APP_PROCESSING;
    app->read_pos = 0;
    app->pitch_count = 0;
}

// The next samples of the conversion; at its end the sound is the
// converted block (and the analysis starts on the next frame), or the
// conversion's reason is shown.
static void studio_app_convert_step(AppState* app) {
    StudioApp* sa = studio_app_of(app);
    if (sa->converted_room - sa->converted_count < STUDIO_APP_CONVERT_PER_TICK) {
        // Room for what the header leads one to expect, and more by halves
        // past it (an estimate may be short).
        int64_t room = sa->converted_room + sa->converted_room / 2 + STUDIO_APP_CONVERT_PER_TICK;
        int64_t expected = convert_expected(sa->convert) + STUDIO_APP_CONVERT_PER_TICK;
        if (sa->converted_room == 0 && expected > room) room = expected;
        void* grown = room <= STUDIO_APP_MOST_SAMPLES
                          ? std::realloc(sa->converted, static_cast<size_t>(room) * sizeof(int16_t))
                          : nullptr;
        if (grown == nullptr) {
            studio_app_release_converted(app);
            app->state = APP_IDLE;
            app_show_reason(app, "longer than the studio holds in memory");
            return;
        }
        sa->converted = static_cast<int16_t*>(grown);
        sa->converted_room = room;
    }
    size_t got = convert_read(sa->convert, sa->converted + sa->converted_count, STUDIO_APP_CONVERT_PER_TICK);
    sa->converted_count += static_cast<int64_t>(got);
    int64_t expected = convert_expected(sa->convert);
    if (got == static_cast<size_t>(STUDIO_APP_CONVERT_PER_TICK)) {
        FmtArg percent = {};
        percent.type = FMT_TYPE_FLOAT;
        double done =
            expected > 0 ? static_cast<double>(sa->converted_count) * 100.0 / static_cast<double>(expected) : 0.0;
        percent.value.f = static_cast<float>(done < 99.99 ? done : 99.99);
        FmtArg none = {};
        char text[FMT_OUTPUT_SIZE];
        fmt_print(text, STUDIO_APP_CONVERTING_FORMAT, &percent, &none, &none, &none, &none, &none, &none, &none);
        msgbox_show(app->msgbox, text);
        return;
    }
    std::string why;
    bool failed = convert_failed(sa->convert, &why);
    convert_close(sa->convert);
    sa->convert = nullptr;
    if (failed || sa->converted_count == 0) {
        studio_app_release_converted(app);
        app->state = APP_IDLE;
        app_show_reason(app, failed ? why.c_str() : "no samples");
        return;
    }
    app->sound = SoundData{nullptr, sa->converted, static_cast<int32_t>(sa->converted_count * 2), 0};
    app->read_pos = 0;
    app->pitch_count = 0;
}

static void studio_app_open(AppState* app) {
    app_on_open(nullptr, nullptr, app);
    studio_app_after_open(app);
}

// --- The analysis: the viewer's run, many frames a tick on every core.

static void studio_app_begin_run(AppState* app) {
    StudioApp* sa = studio_app_of(app);
    app_run_release(app);
    const PitchMethod* method = pitch_method(app->options.analysis);
    PitchRunStore store;
    void* state = nullptr;
    // `batch` frames at a time from the analysis pool (the classic run's,
    // which it replaces), else one at a time.
    sa->batch = STUDIO_APP_BATCH;
    if (!app_run_store(app, method, sa->batch, STUDIO_APP_MOST_FRAMES, 1, &store, &state)) {
        sa->batch = 1;  // the classic run's store, which always fits
        app_run_store(app, method, sa->batch, STUDIO_APP_MOST_FRAMES, 1, &store, &state);
    }
    sa->has_confidence = method->has_confidence;
    // Into the studio's own track, grown as the frames come.
    PitchRunSink sink = app_track_sink(&sa->track);
    // An accurate track is cut into notes as its frames become final.
    if (sa->notes != nullptr) {
        studio_notes_begin(sa->notes, app_tuning(&app->options));
        sa->notes->feeding = method->has_confidence;
        sa->notes_sink = StudioNotesSink{sink, method->has_confidence ? sa->notes : nullptr, &app->sound};
        sink = studio_notes_sink(&sa->notes_sink);
    }
    pitch_run_begin(&app->run, method, app->sound.stereo, 0, 0, store.capacity > 0 ? STUDIO_APP_MOST_FRAMES : 0, state,
                    store, nullptr, nullptr, sink);
    sa->run_begun = 1;
}

static void studio_app_analyse(AppState* app) {
    StudioApp* sa = studio_app_of(app);
    if (!sa->run_begun) studio_app_begin_run(app);
    PitchRun* run = &app->run;
    // Counted afresh for each tick of analysis (some 60 us of small reads,
    // against the tens of milliseconds its frames take), so that the
    // studio's record stays as it was.
    int32_t threads = cores_threads(STUDIO_APP_MOST_THREADS);
    int64_t stepped = app->sound.size > 0
                          ? pitch_run_window(run, &app->sound, 0, 1, STUDIO_APP_FRAMES_PER_TICK, threads, sa->batch)
                          : 0;
    app->pitch_count = run->frames > INT32_MAX ? INT32_MAX : static_cast<int32_t>(run->frames);
    app->read_pos = static_cast<int32_t>(run->next_start);
    if (stepped == 0 || run->ended) {
        if (sa->notes != nullptr) studio_notes_end(sa->notes);
        app->state = APP_IDLE;
        return;
    }
    app_show_progress(app);
}

// --- Listening.

void studio_app_listen(AppState* app) {
    StudioApp* sa = studio_app_of(app);
    if (app->host.listen == nullptr || app->live == nullptr) return;
    // The host takes the take's lock itself: never called with it held.
    app->host.listen(sa->live.listening ? 0 : 1, app->host.user);
}

// Gives back the sound open (the take replaces it in the plot).
static void studio_app_drop_sound(AppState* app) {
    app_stop_playback(app);
    studio_app_release_converted(app);
    if (app->sound.pool != nullptr) pool_free(app->sound.pool, app->sound.data);
    app->sound = SoundData{};
    app->pitch_count = 0;
    app->read_pos = 0;
}

// The takes in the takes' folder, the newest first (their names are their
// start times), into the message box; dismissed as a refusal is.
static void studio_app_list_takes(AppState* app) {
    char folder[PATH_CAPACITY] = "";
    {
        std::lock_guard<std::mutex> hold(app->live->lock);
        std::memcpy(folder, app->live->folder, sizeof folder);
    }
    std::vector<std::string> names;
    std::error_code error;
    if (folder[0] != 0)
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            std::string name = entry.path().filename().string();
            if (name.rfind("take-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0)
                names.push_back(name);
        }
    // By the names without ".wav": the start time, then the "-N" of a
    // second take in the same second after the first.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.compare(0, a.size() - 4, b, 0, b.size() - 4) > 0;
    });
    // The folder comes last: a long one is what the message box cuts.
    AppLive* live = app->live;
    live->listed.clear();
    size_t shown = names.size() < static_cast<size_t>(STUDIO_APP_TAKES_LISTED)
                       ? names.size()
                       : static_cast<size_t>(STUDIO_APP_TAKES_LISTED);
    std::string text =
        names.empty() ? std::string("No take yet") : "Takes (1-" + std::to_string(shown) + " opens one):";
    for (size_t i = 0; i < shown; ++i) {
        text += "\n" + std::to_string(i + 1) + "  " + names[i];
        live->listed.push_back((std::filesystem::path(folder) / names[i]).string());
    }
    if (folder[0] != 0) text += std::string("\nin ") + folder;
    app_show_reason(app, text.c_str());
    studio_app_of(app)->live.listing = !names.empty();
}

// The path of the file open on the clipboard where the host has one, and
// in the message box either way, so that the take can be found.
static void studio_app_copy_path(AppState* app) {
    if (app->sound.size == 0 || app->path[0] == 0) return;
    bool copied = app->host.set_clipboard != nullptr;
    if (copied) app->host.set_clipboard(app->path, app->host.user);
    std::string text = copied ? std::string("On the clipboard:\n") + app->path
                              : std::string("No clipboard here; the file is\n") + app->path;
    app_show_reason(app, text.c_str());
}

// The take's frames made final since the last frame into the note layer,
// with the starts and levels the take's analysis kept for them (its lock
// held).
static void studio_app_live_notes(AppState* app) {
    StudioApp* sa = studio_app_of(app);
    StudioLive* sl = &sa->live;
    const AppLive* live = app->live;
    if (sa->notes == nullptr || !sa->notes->feeding) return;
    int64_t end = sl->decided < static_cast<int64_t>(live->finals.size()) ? sl->decided
                                                                          : static_cast<int64_t>(live->finals.size());
    if (end <= sl->noted) return;
    std::vector<NoteFrame>& frames = sa->notes->frames;
    frames.resize(static_cast<size_t>(end - sl->noted));
    for (int64_t f = sl->noted; f < end; ++f) {
        const AppLiveFrame& frame = live->finals[static_cast<size_t>(f)];
        frames[static_cast<size_t>(f - sl->noted)] = {track_frame_time(frame.start, 2, 1), sa->track.hz[f],
                                                      sa->track.confidence != nullptr ? sa->track.confidence[f] : 0.0f,
                                                      frame.level_db};
    }
    studio_notes_feed(sa->notes, frames.data(), static_cast<int32_t>(end - sl->noted));
    sl->noted = end;
}

// The take's state into the studio's (its lock held): while a take goes
// on, the plot follows its track; once it has ended, it is opened.
static void studio_app_live_sync(AppState* app) {
    StudioApp* sa = studio_app_of(app);
    StudioLive* sl = &sa->live;
    AppLive* live = app->live;
    if (live->active) {
        if (!sl->listening) {
            studio_app_drop_sound(app);
            app_close_msgbox(app);
            app->reason_up = 0;
            sl->listening = 1;
            sl->take_open = 0;
            sl->tuner = StudioTuner{};
            sl->heard = 0;
            sl->noted = 0;
            sa->has_confidence = pitch_method(live->method)->has_confidence;
            // The take is cut into notes as its frames become final.
            if (sa->notes != nullptr) {
                studio_notes_begin(sa->notes, app_tuning(&app->options));
                sa->notes->feeding = sa->has_confidence;
            }
            sa->studio.selection = StudioSelection{};
            sa->studio.view.fit_low = sa->studio.view.fit_high = 0.0;
            studio_set_frames(&sa->studio, 0);
            studio_view_fit(&sa->studio.view);
        }
        // A file opened meanwhile (a drop) waits: the track is the take's.
        if (app->sound.size != 0 || app->state == APP_PROCESSING) studio_app_drop_sound(app);
        int64_t heard = live->heard < sa->track.room ? live->heard : sa->track.room;
        if (heard > STUDIO_APP_MOST_FRAMES) heard = STUDIO_APP_MOST_FRAMES;
        // Every new frame passes the tuner, so that its hold counts frames.
        for (int64_t f = sl->heard; f < heard; ++f)
            studio_tuner_update(&sl->tuner, f, sa->track.hz[f], app_tuning(&app->options));
        sl->heard = heard;
        live->shown.store(heard, std::memory_order_release);
        sl->decided = live->decided < heard ? live->decided : heard;
        studio_app_live_notes(app);
        sl->samples = live->session.samples;
        sa->frames = static_cast<int32_t>(heard);
        studio_set_frames(&sa->studio, sa->frames);
        StudioView* view = &sa->studio.view;
        if (sa->frames <= STUDIO_APP_LIVE_SPAN && view->span < STUDIO_APP_LIVE_SPAN) {
            // The first seconds fill the plot as they come.
            view->start = 0.0;
            view->span = sa->frames;
            studio_view_clamp(view);
        }
        if (sa->frames > 0) studio_set_position(&sa->studio, sa->frames - 1);
        return;
    }
    if (!sl->listening && live->takes == sl->takes_seen) return;
    // The take has ended: opened as a file, its track the live analysis's,
    // which is the file's bit for bit (every frame final now); not when
    // the program is closing, whose window waits for this thread to end.
    sl->listening = 0;
    sl->takes_seen = live->takes;
    if (live->closing) return;
    int64_t decided = live->decided < sa->track.room ? live->decided : sa->track.room;
    app_open_path(app, live->path);
    if (app->sound.size > 0 && app->state == APP_PROCESSING && sa->convert == nullptr &&
        live->method == app->options.analysis && decided <= STUDIO_APP_MOST_FRAMES) {
        app->state = APP_IDLE;
        app->pitch_count = static_cast<int32_t>(decided);
        app->read_pos = app->sound.size;
        sa->run_begun = 1;
        sa->has_confidence = pitch_method(live->method)->has_confidence;
        sa->frames = static_cast<int32_t>(decided);
        studio_set_frames(&sa->studio, sa->frames);
        studio_view_fit_voiced(&sa->studio.view, sa->track.hz, sa->frames);
        studio_set_position(&sa->studio, 0);
        // The take's notes from its final frames, as a run over the file
        // would have cut them.
        if (sa->notes != nullptr) {
            studio_notes_begin(sa->notes, app_tuning(&app->options));
            sa->notes->feeding = sa->has_confidence;
            if (sa->has_confidence && sa->frames > 0)
                studio_notes_final(sa->notes, &app->sound, 0, sa->frames, sa->track.hz, sa->track.confidence);
            studio_notes_end(sa->notes);
        }
    }
    sl->take_open = app->sound.size > 0;
    sl->heard = sl->decided = 0;
}

// --- Input.

static void studio_app_requests(AppState* app, int32_t requests) {
    // While a take goes on its track is the plot's: no other file opens.
    if ((requests & STUDIO_DO_OPEN) && studio_app_of(app)->live.listening) return;
    if (requests & STUDIO_DO_OPEN) {
        studio_app_open(app);
        return;
    }
    if (requests & STUDIO_DO_SAVE_TRACK) studio_export_save_track(app);
    // The picture is of the view with this event in it: taken after the
    // next drawing.
    if (requests & (STUDIO_DO_SAVE_PICTURE | STUDIO_DO_SAVE_PICTURE_2X))
        studio_app_of(app)->picture_scale = requests & STUDIO_DO_SAVE_PICTURE_2X ? 2 : 1;
    if (requests & STUDIO_DO_COPY) studio_export_copy(app);
    if (requests & STUDIO_DO_PLAY_STOP) {
        if (studio_app_playing(app)) {
            app_stop_playback(app);
        } else {
            studio_app_play(app);
        }
        return;
    }
    // A new position, selection or loop while playing: play on under the
    // new rules from where the position now is.
    if ((requests & (STUDIO_DO_SEEK | STUDIO_DO_LOOP)) && studio_app_playing(app)) studio_app_play(app);
}

void studio_app_on_event(AppState* app, const UiEvent* event) {
    StudioApp* sa = studio_app_of(app);
    // A press or a key may open another file, whose opening frees the
    // samples the layers' threads read: they wait until the frame's end.
    bool moves = event->type == UI_EVENT_CURSOR_MOVE || event->type == UI_EVENT_CURSOR_DRAG ||
                 event->type == UI_EVENT_CURSOR_WHEEL || event->type == UI_EVENT_WINDOW_RESIZE;
    if (sa->layers != nullptr && !moves) studio_layers_pause(sa->layers);
    if (event->type == UI_EVENT_WINDOW_RESIZE) studio_app_resize(app, event->size.width, event->size.height);

    bool box = app->msgbox != nullptr && app->msgbox->visible;
    // A digit under the list of takes opens that take.
    int32_t pick = event->type == UI_EVENT_KEY_DOWN && sa->live.listing && app->reason_up && !sa->live.listening
                       ? event->key.key - '1'
                       : -1;
    sa->live.listing =
        sa->live.listing && app->reason_up && event->type != UI_EVENT_KEY_DOWN && event->type != UI_EVENT_CURSOR_DOWN;
    if (pick >= 0 && static_cast<size_t>(pick) < app->live->listed.size()) {
        msgbox_close(app->msgbox);
        app->reason_up = 0;
        std::string path = app->live->listed[static_cast<size_t>(pick)];
        app_open_path(app, path.c_str());
        return;
    }
    if (box && app->reason_up && (event->type == UI_EVENT_CURSOR_DOWN || event->type == UI_EVENT_KEY_DOWN)) {
        msgbox_close(app->msgbox);
        app->reason_up = 0;
        return;  // the dismissing press does nothing else
    }
    ui_object_post_event(app->root, event);
    Studio* s = &sa->studio;
    const UiCursorPayload& c = event->cursor;
    // The message box holds the focus: while it is up nothing below it
    // hears the mouse or the keys, but the readout learns where the mouse
    // is, for when the box has gone.
    if (box || app->state == APP_PROCESSING) {
        if (event->type == UI_EVENT_CURSOR_MOVE || event->type == UI_EVENT_CURSOR_DRAG) {
            s->mouse_x = c.x;
            s->mouse_y = c.y;
            s->mouse_known = 1;
        }
        return;
    }

    int32_t requests = STUDIO_DO_NOTHING;
    switch (event->type) {
    case UI_EVENT_CURSOR_MOVE:
    case UI_EVENT_CURSOR_DRAG:
        requests = studio_on_move(s, c.x, c.y);
        break;
    case UI_EVENT_CURSOR_DOWN:
        requests = studio_on_down(s, c.x, c.y);
        break;
    case UI_EVENT_CURSOR_UP:
        requests = studio_on_up(s, c.x, c.y);
        break;
    case UI_EVENT_CURSOR_WHEEL:
        // The wheel turns where the cursor last moved to: the hosts work its
        // own position out from the window's frame, which puts it a few
        // pixels off where the window has one (or has none).
        requests = s->mouse_known
                       ? studio_on_wheel(s, s->mouse_x, s->mouse_y, c.wheel, (c.modifiers & UI_MOD_SHIFT) != 0)
                       : studio_on_wheel(s, c.x, c.y, c.wheel, (c.modifiers & UI_MOD_SHIFT) != 0);
        break;
    case UI_EVENT_KEY_DOWN: {
        if (app->live != nullptr && event->key.key == STUDIO_KEY_R) {
            if (event->key.modifiers & UI_MOD_CTRL) {
                studio_app_list_takes(app);
            } else if (!(event->key.modifiers & UI_MOD_SHIFT)) {
                studio_app_listen(app);
            }
            return;
        }
        if (event->key.key == STUDIO_KEY_C && event->key.modifiers == 0 && !sa->live.listening) {
            studio_app_copy_path(app);
            return;
        }
        if (app->live != nullptr && event->key.key == STUDIO_KEY_T && event->key.modifiers == 0) {
            sa->live.big_tuner = !sa->live.big_tuner;
            return;
        }
        // Playing and seeking wait for the take's end.
        if (sa->live.listening && studio_key_action(event->key.key, event->key.modifiers) == STUDIO_ACTION_PLAY_STOP)
            return;
        StudioAction action = studio_key_action(event->key.key, event->key.modifiers);
        requests = studio_on_action(s, action);
        if ((requests & STUDIO_DO_LAYERS) && sa->layers != nullptr) {
            int32_t was = sa->layers->shown;
            studio_layers_action(sa->layers, action);
            if (sa->layers->shown != was) studio_app_set_layers(app, sa->layers->shown);
            sa->scene_drawn = 0;
        }
        break;
    }
    default:
        break;
    }
    studio_app_requests(app, requests);
}

// --- The frame.

// The name of the file without its folders, as the title and status say it.
static const char* studio_app_file_name(const AppState* app) {
    if (app->sound.size == 0) return nullptr;
    const char* name = app->path;
    for (const char* p = app->path; *p != 0; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

static const char* studio_app_method(const AppState* app) { return pitch_method(app->options.analysis)->word; }

void studio_app_title(const AppState* app, char out[STUDIO_TEXT_SIZE]) {
    const char* name = studio_app_file_name(app);
    if (name == nullptr) {
        std::memcpy(out, STUDIO_APP_TITLE, sizeof STUDIO_APP_TITLE);
        return;
    }
    // A long name is cut: the title is for the eye.
    std::snprintf(out, STUDIO_TEXT_SIZE, "%s - %.150s (%s)", STUDIO_APP_TITLE, name, studio_app_method(app));
}

// "REC take-....wav | accurate | 0:12.345 | A4 +3 c 440.80 Hz": the take,
// the time heard and the tuner's readout.
static void studio_app_live_status(const AppState* app, char out[STUDIO_TEXT_SIZE]) {
    const StudioApp* sa = studio_app_of(app);
    char time[STUDIO_TEXT_SIZE], note[STUDIO_TEXT_SIZE];
    studio_format_time(static_cast<double>(sa->live.samples) / SOUND_SAMPLE_RATE, time);
    studio_tuner_text(&sa->live.tuner, note);
    const char* name = app->live->path;
    for (const char* p = app->live->path; *p != 0; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    std::snprintf(out, STUDIO_TEXT_SIZE, "REC %.80s | %.20s | %.20s | %.40s", name, studio_app_method(app), time, note);
}

static int32_t studio_app_in_tune(const AppState* app) {
    return app->options.in_tune > 0 ? app->options.in_tune : APP_IN_TUNE_DEFAULT;
}

// The notes the plot shows (null: none, the layer off or the method without
// them), and the one under the mouse (-1: none).
static const Note* studio_app_notes_shown(const AppState* app, int32_t* under_mouse) {
    const StudioApp* sa = studio_app_of(app);
    *under_mouse = -1;
    if (sa->notes == nullptr || sa->notes->notes.empty() || sa->frames == 0) return nullptr;
    if (sa->layers == nullptr || !(sa->layers->shown & STUDIO_LAYER_NOTES)) return nullptr;
    const Studio* s = &sa->studio;
    const std::vector<Note>& notes = sa->notes->notes;
    if (s->mouse_known && studio_rect_contains(&s->layout.plot, s->mouse_x, s->mouse_y))
        *under_mouse =
            studio_note_at(&s->view, notes.data(), static_cast<int32_t>(notes.size()), app_tuning(&app->options),
                           s->mouse_x - s->layout.plot.x, s->mouse_y - s->layout.plot.y);
    return notes.data();
}

void studio_app_status(const AppState* app, char out[STUDIO_TEXT_SIZE]) {
    const StudioApp* sa = studio_app_of(app);
    if (sa->live.listening) {
        studio_app_live_status(app, out);
        return;
    }
    const Studio* s = &sa->studio;
    StudioStatus st = {};
    st.file = studio_app_file_name(app);
    // The take just heard is named whole, so that its folder can be found.
    if (sa->live.take_open && st.file != nullptr) st.file = app->path;
    st.method = studio_app_method(app);
    st.labels = app->options.labels;
    st.tuning = app->options.tuning;
    st.confidence = -1.0;
    // The readout is of the column under the mouse while it is on the plot,
    // else of the play position.
    double frame = s->position;
    if (s->mouse_known && studio_rect_contains(&s->layout.plot, s->mouse_x, s->mouse_y))
        frame = studio_view_frame_at(&s->view, s->mouse_x - s->layout.plot.x);
    int32_t index = math_trunc_i32(frame);
    // The analysis's own frame times: the last frames of a sound are not a
    // hop apart.
    st.seconds = studio_frame_time(app->sound.size, app->sound.stereo, frame);
    st.frequency = index >= 0 && index < sa->frames ? sa->track.hz[index] : 0.0;
    if (sa->has_confidence && index >= 0 && index < sa->frames) st.confidence = sa->track.confidence[index];
    if (s->selection.active) {
        st.selection = 1;
        st.selection_seconds = studio_frame_time(app->sound.size, app->sound.stereo, s->selection.end) -
                               studio_frame_time(app->sound.size, app->sound.stereo, s->selection.first);
        st.selection_frequency = studio_mean_pitch(sa->track.hz, sa->frames, s->selection.first, s->selection.end);
    }
    st.loop = s->loop;
    studio_format_status(&st, out);
    // Over a note's bar, the note's words lead the line.
    int32_t note = -1;
    const Note* notes = studio_app_notes_shown(app, &note);
    if (notes != nullptr && note >= 0) {
        char rest[STUDIO_TEXT_SIZE];
        std::memcpy(rest, out, sizeof rest);
        int32_t n = studio_note_status(notes[note], out);
        std::snprintf(out + n, static_cast<size_t>(STUDIO_TEXT_SIZE - n), " | %s", rest);
    }
}

// Whether the studio's parts show something other than when last drawn.
static bool studio_app_changed(const StudioApp* sa) {
    const Studio& a = sa->studio;
    const Studio& b = sa->drawn;
    bool mouse_a = a.mouse_known && studio_rect_contains(&a.layout.plot, a.mouse_x, a.mouse_y);
    bool mouse_b = b.mouse_known && studio_rect_contains(&b.layout.plot, b.mouse_x, b.mouse_y);
    return !sa->scene_drawn || std::memcmp(&a.view, &b.view, sizeof a.view) != 0 ||
           std::memcmp(&a.layout, &b.layout, sizeof a.layout) != 0 || a.position != b.position ||
           std::memcmp(&a.selection, &b.selection, sizeof a.selection) != 0 || mouse_a != mouse_b ||
           (mouse_a && a.mouse_x != b.mouse_x) || std::strcmp(sa->status, sa->drawn_status) != 0 ||
           sa->live.big_tuner != sa->drawn_big_tuner;
}

static void studio_app_draw(AppState* app, uint32_t elapsed_ms) {
    StudioApp* sa = studio_app_of(app);
    Surface* screen = &app->runtime.screen;
    if (screen->pixels == nullptr) return;
    bool box = app->msgbox != nullptr && app->msgbox->visible;
    // The logo row is drawn afresh every frame under the widgets, which
    // animate; the parts below it only when they change.
    int32_t top = sa->top < screen->height ? sa->top : screen->height;
    if (top > 0) surface_fill_rect(screen, 0, 0, screen->width - 1, top - 1, SCREEN_CLEAR_COLOR);
    UiObject* listen = sa->live.listen_button;
    if (sa->live.listening && listen != nullptr)
        studio_live_draw_bar(screen, &sa->live, math_trunc_i32(listen->x + listen->width) + 2 * APP_BUTTON_GAP,
                             math_trunc_i32(listen->y + listen->height * 0.5f));
    studio_app_status(app, sa->status);
    // New columns of the spectrogram, or its level range moved.
    bool layers_changed =
        sa->layers != nullptr && (studio_layers_update(sa->layers) || !studio_layers_settled(sa->layers));
    if (box || sa->box_was_up || layers_changed || studio_app_changed(sa)) {
        StudioScene scene = {&sa->studio,
                             sa->track.hz,
                             sa->frames,
                             app->options.labels,
                             1,
                             sa->status,
                             sa->has_confidence ? sa->track.confidence : nullptr,
                             nullptr,
                             app->options.tuning,
                             sa->layers,
                             sa->live.listening ? static_cast<int32_t>(sa->live.heard - sa->live.decided) : 0};
        int32_t under_mouse = -1;
        const Note* notes = studio_app_notes_shown(app, &under_mouse);
        StudioNotesScene notes_scene = {};
        char summary[STUDIO_TEXT_SIZE];
        if (notes != nullptr) {
            // The selection's notes, else the whole file's.
            const Studio* s = &sa->studio;
            int32_t count = static_cast<int32_t>(sa->notes->notes.size());
            double first = s->selection.active ? s->selection.first : 0.0;
            double end = s->selection.active ? s->selection.end : static_cast<double>(sa->frames);
            double in_tune = studio_app_in_tune(app);
            StudioNoteSummary sum = studio_note_summary(notes, count, first, end, in_tune);
            studio_note_summary_text(sum, notes, in_tune, summary);
            notes_scene = {s, notes, count, app_tuning(&app->options), in_tune, summary};
            scene.notes = &notes_scene;
        }
        studio_draw_plot(screen, &scene);
        const StudioRect& plot = sa->studio.layout.plot;
        if (sa->live.listening && sa->live.big_tuner)
            studio_live_draw_big(screen, &sa->live.tuner, plot.x, plot.y, plot.width, plot.height);
        sa->drawn_big_tuner = sa->live.big_tuner;
        if (sa->layers != nullptr) studio_draw_wave(screen, &sa->studio, sa->layers, sa->frames);
        studio_draw_overview(screen, &scene);
        studio_draw_status(screen, &scene);
        sa->drawn = sa->studio;
        std::memcpy(sa->drawn_status, sa->status, sizeof sa->status);
        sa->scene_drawn = 1;
    }
    ui_object_render(screen, app->root, elapsed_ms);
    sa->box_was_up = box || (app->msgbox != nullptr && app->msgbox->visible);
}

void studio_app_tick(AppState* app, uint32_t elapsed_ms) {
    StudioApp* sa = studio_app_of(app);
    // The listening thread writes the track under the take's lock: the
    // whole frame reads it under the same lock (a frame costs a few
    // milliseconds; the ring holds two seconds).
    std::unique_lock<std::mutex> hold;
    if (app->live != nullptr) {
        hold = std::unique_lock<std::mutex>(app->live->lock);
        // What the ring holds now is drawn now, not after the listening
        // thread's next pass: some 5 ms less from sound to screen.
        app_live_drain(app->live);
        studio_app_live_sync(app);
    }
    if (sa->live.listening) {
        if (!app->reason_up) app_close_msgbox(app);
        studio_app_set_visible(app->play_button, 0);
        studio_app_set_visible(app->stop_button, 0);
        studio_app_set_visible(app->open_button, 0);
    } else if (app->state == APP_PROCESSING && sa->convert != nullptr) {
        studio_app_convert_step(app);
    } else if (app->state == APP_PROCESSING) {
        studio_app_analyse(app);
        if (app->state != APP_PROCESSING) {
            // The run is over: the whole track in view from its start.
            sa->frames = studio_app_stored(app);
            studio_set_frames(&sa->studio, sa->frames);
            studio_view_fit_voiced(&sa->studio.view, sa->track.hz, sa->frames);
            studio_set_position(&sa->studio, 0);
        }
    } else {
        if (app->state == APP_PLAYING) studio_app_follow(app);
        if (!app->reason_up && app->msgbox != nullptr && app->msgbox->visible) msgbox_close(app->msgbox);
        bool playing = app->state == APP_PLAYING;
        studio_app_set_visible(app->play_button, !playing && app->sound.size != 0);
        studio_app_set_visible(app->stop_button, playing);
    }
    if (!sa->live.listening) studio_app_set_visible(app->open_button, 1);
    char title[STUDIO_TEXT_SIZE];
    studio_app_title(app, title);
    if (std::strcmp(title, sa->title) != 0) {
        std::memcpy(sa->title, title, sizeof title);
        if (app->host.set_title != nullptr) {
            // A window's title may be set by a call that waits for the
            // window's thread, which may itself wait for the take's lock
            // (a close): it is set without the lock.
            bool held = hold.owns_lock();
            if (held) hold.unlock();
            app->host.set_title(title, app->host.user);
            if (held) hold.lock();
        }
    }
    studio_app_layers_follow(app);
    if (sa->layers != nullptr) studio_layers_step(sa->layers);
    studio_app_draw(app, elapsed_ms);
    if (sa->picture_scale != 0) {
        int32_t scale = sa->picture_scale;
        sa->picture_scale = 0;
        // The picture holds every column of the spectrogram in its view, as
        // the headless driver's does: drawn again once they are computed.
        for (int32_t k = 0; k < 64 && !studio_app_layers_settled(app); ++k) {
            studio_app_layers_wait(app);
            studio_app_draw(app, 0);
        }
        studio_export_save_picture(app, scale);
    }
    if (sa->layers != nullptr) studio_layers_resume(sa->layers);
}

// A picture asked for waits for a frame; the spectrogram on screen, for its
// columns, which come from the layers' threads between the frames; while a
// take goes on every frame shows more of it.
static int32_t studio_app_at_rest(AppState* app) {
    const StudioApp* sa = studio_app_of(app);
    return sa->picture_scale == 0 && !sa->live.listening && app_widgets_at_rest(app) && studio_app_layers_settled(app)
               ? 1
               : 0;
}

// The hooks' own shapes over the functions above.
static const float* studio_app_track(const AppState* app, int32_t* stored) {
    const StudioApp* sa = studio_app_of(app);
    *stored = sa->frames;
    return sa->track.hz;
}

const AppInterface STUDIO_APP_INTERFACE = {
    studio_app_defaults,
    studio_app_init,
    studio_app_on_event,
    studio_app_tick,
    studio_app_play,
    studio_app_after_open,
    studio_app_at_rest,
    studio_app_status,
    studio_app_track,
    studio_app_free,
    1,  // sound files first in the dialog
    1,  // converts what the reader refuses for its form
    1,  // draws at the window's size
    1,  // keys
};
