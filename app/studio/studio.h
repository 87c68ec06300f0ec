// The studio's controls: where its parts lie on the screen, what the mouse
// and the keys do to its view, play position, selection and loop, and the
// byte range that playback takes from the sound. A plain record and free
// functions over the view (app/studio/studio_view.h); nothing here draws, plays or
// opens: each input function returns the STUDIO_DO_* requests that the
// application carries out (start or stop the sound, show the dialog).
//
// Sections: layout; keys; the record; input; playback's range.
#pragma once

#include <cstdint>

#include "app/studio/studio_view.h"

// --- Layout, from the top: the row of the logo and buttons (the caller's
// height), the plot, the waveform strip (when shown), the overview strip
// and the status line.
constexpr int32_t STUDIO_OVERVIEW_HEIGHT = 40;
constexpr int32_t STUDIO_STATUS_HEIGHT = 20;  // a line of the font and a little room

struct StudioRect {
    int32_t x, y, width, height;  // width or height 0: nothing there
};

struct StudioLayout {
    StudioRect gutter;  // the note labels' column left of the plot (width 0: none, labels on the plot)
    StudioRect plot;
    StudioRect overview;
    StudioRect status;
    StudioRect wave;  // the waveform of the plot's stretch, above the overview (height 0: none)
};

// The parts of a screen of width x height pixels under a top row of `top`
// rows. When the screen is too low for all of them the status line keeps
// its room first, then the overview, and the plot gets what is left (at
// least nothing: never a negative size). A `gutter` of that many columns
// (at most half the width) is the labels' beside the plot, so that the
// track never runs under them. A `wave` of that many rows is the waveform
// strip's, taken from the plot's room where the plot keeps four times as
// many (else there is no strip).
StudioLayout studio_layout(int32_t width, int32_t height, int32_t top, int32_t gutter = 0, int32_t wave = 0);

// Whether (x, y) lies on the rectangle (the right and bottom edges excluded).
bool studio_rect_contains(const StudioRect* rect, double x, double y);

// --- Keys: Windows virtual-key codes, as the hosts report them, and the
// modifiers held.
constexpr int32_t STUDIO_KEY_BACKSPACE = 0x08;
constexpr int32_t STUDIO_KEY_ESCAPE = 0x1B;
constexpr int32_t STUDIO_KEY_SPACE = 0x20;
constexpr int32_t STUDIO_KEY_END = 0x23;
constexpr int32_t STUDIO_KEY_HOME = 0x24;
constexpr int32_t STUDIO_KEY_LEFT = 0x25;
constexpr int32_t STUDIO_KEY_RIGHT = 0x27;
constexpr int32_t STUDIO_KEY_0 = 0x30;
constexpr int32_t STUDIO_KEY_B = 0x42;
constexpr int32_t STUDIO_KEY_C = 0x43;
constexpr int32_t STUDIO_KEY_E = 0x45;
constexpr int32_t STUDIO_KEY_F = 0x46;
constexpr int32_t STUDIO_KEY_L = 0x4C;
constexpr int32_t STUDIO_KEY_N = 0x4E;
constexpr int32_t STUDIO_KEY_O = 0x4F;
constexpr int32_t STUDIO_KEY_R = 0x52;
constexpr int32_t STUDIO_KEY_S = 0x53;
constexpr int32_t STUDIO_KEY_NUMPAD_0 = 0x60;
constexpr int32_t STUDIO_KEY_ADD = 0x6B;       // numeric keypad '+'
constexpr int32_t STUDIO_KEY_SUBTRACT = 0x6D;  // numeric keypad '-'
constexpr int32_t STUDIO_KEY_PLUS = 0xBB;      // the '=' / '+' key
constexpr int32_t STUDIO_KEY_MINUS = 0xBD;     // the '-' / '_' key

constexpr int32_t STUDIO_MOD_SHIFT = 1;
constexpr int32_t STUDIO_MOD_CTRL = 2;

// What a key does.
enum StudioAction : int32_t {
    STUDIO_ACTION_NONE,
    STUDIO_ACTION_PLAY_STOP,        // Space
    STUDIO_ACTION_HOME,             // Home: the play position to the first frame
    STUDIO_ACTION_END,              // End: to the last frame
    STUDIO_ACTION_FRAME_BACK,       // Left: one frame earlier
    STUDIO_ACTION_FRAME_FORWARD,    // Right: one frame later
    STUDIO_ACTION_SCREEN_BACK,      // Shift+Left: one screen earlier
    STUDIO_ACTION_SCREEN_FORWARD,   // Shift+Right: one screen later
    STUDIO_ACTION_ZOOM_IN,          // '+', keypad '+'
    STUDIO_ACTION_ZOOM_OUT,         // '-', keypad '-'
    STUDIO_ACTION_FIT,              // '0', keypad '0': the whole file
    STUDIO_ACTION_OPEN,             // Ctrl+O
    STUDIO_ACTION_CLEAR_SELECTION,  // Escape
    STUDIO_ACTION_LOOP,             // L: loop on or off
    STUDIO_ACTION_SAVE_TRACK,       // Ctrl+S: the track (the selection's frames, or all) to a file
    STUDIO_ACTION_SAVE_PICTURE,     // Ctrl+E: the view as a PNG picture, at the window's resolution
    STUDIO_ACTION_SAVE_PICTURE_2X,  // Shift+Ctrl+E: the same at twice it
    STUDIO_ACTION_COPY,             // Ctrl+C: the status line's readout to the clipboard
    STUDIO_ACTION_SPECTROGRAM,      // S: the spectrogram on or off
    STUDIO_ACTION_BRIGHTER,         // B: the spectrogram's level range 3 dB lower
    STUDIO_ACTION_DARKER,           // Shift+B: 3 dB higher
    STUDIO_ACTION_WIDER,            // F: the range's floor 6 dB lower (quieter sounds show)
    STUDIO_ACTION_NARROWER,         // Shift+F: 6 dB higher
    STUDIO_ACTION_NOTES,            // N: the note layer on or off
};

// The action of `key` with `modifiers` (STUDIO_MOD_*); Ctrl with any key
// but O, S, E and C, and unknown keys, do nothing.
StudioAction studio_key_action(int32_t key, int32_t modifiers);

// A key by its name, as input scripts write it: a base name (space, home,
// end, left, right, plus, minus, add, subtract, escape, backspace, 0 ... 9,
// a ... z) after any of the prefixes "shift+" and "ctrl+". Returns 1, or 0
// with key and modifiers 0 for a name it does not know.
int32_t studio_key_by_name(const char* name, int32_t* key, int32_t* modifiers);

// --- The record.

// A selected time range of frames [first, end), first < end; `active` 0:
// none.
struct StudioSelection {
    int32_t active;
    int32_t first, end;
};

// What the mouse is doing.
constexpr int32_t STUDIO_DRAG_NONE = 0;
constexpr int32_t STUDIO_DRAG_PRESSED = 1;   // pressed on the plot, not moved far yet: a click so far
constexpr int32_t STUDIO_DRAG_SELECT = 2;    // dragging out a selection
constexpr int32_t STUDIO_DRAG_OVERVIEW = 3;  // dragging the view along the overview strip

// A press becomes a drag once the mouse moves this far (in pixels) from it.
constexpr double STUDIO_DRAG_DISTANCE = 3.0;

// Requests to the application, or-ed together.
constexpr int32_t STUDIO_DO_NOTHING = 0;
constexpr int32_t STUDIO_DO_SEEK = 1;              // the play position moved: playback, if on, goes on from it
constexpr int32_t STUDIO_DO_PLAY_STOP = 2;         // start playback (of the selection) or stop it
constexpr int32_t STUDIO_DO_OPEN = 4;              // show the open dialog
constexpr int32_t STUDIO_DO_LOOP = 8;              // the loop flag or the selection changed: playback, if on, restarts
constexpr int32_t STUDIO_DO_SAVE_TRACK = 16;       // save the track through the save dialog
constexpr int32_t STUDIO_DO_SAVE_PICTURE = 32;     // save the view as it is on screen
constexpr int32_t STUDIO_DO_SAVE_PICTURE_2X = 64;  // the same, every pixel doubled
constexpr int32_t STUDIO_DO_COPY = 128;            // copy the readout to the clipboard
constexpr int32_t STUDIO_DO_LAYERS = 256;          // a layer's key: the application's to carry out (the action's own)

struct Studio {
    StudioView view;            // what the plot shows
    StudioLayout layout;        // where the parts lie on the screen
    int32_t position;           // the play position: a frame in [0, frame_count - 1], 0 for no track
    StudioSelection selection;  // the range that Play plays and L loops
    int32_t loop;               // 1: playback loops (the selection, else the whole track)
    int32_t drag;               // STUDIO_DRAG_*
    double press_x;             // screen pixel of the press that began the drag
    double press_frame;         // the frame under it
    double mouse_x, mouse_y;    // the last cursor position seen
    int32_t mouse_known;        // 1 once a cursor position has been seen
    int32_t gutter;             // columns of the labels' gutter (studio_layout), kept across resizes
    int32_t wave;               // rows of the waveform strip (studio_layout), kept across resizes
};

// A studio for a screen of width x height under a top row of `top` rows,
// over a track of `frame_count` frames on `axis`: fitted view, position 0,
// nothing selected, no loop.
void studio_init(Studio* studio, int32_t width, int32_t height, int32_t top, int32_t frame_count, int32_t axis);

// A new screen size: the layout is made again and the view resized (the
// same frames and frequencies).
void studio_resize(Studio* studio, int32_t width, int32_t height, int32_t top);

// A new frame count (the analysis went on or a new track came): the view
// follows it (studio_view_set_frames), and the position and the selection
// are cut to it.
void studio_set_frames(Studio* studio, int32_t frame_count);

// The play position to `frame` (cut into the track), and the view scrolled
// the least that shows it. Playback calls this as it goes.
void studio_set_position(Studio* studio, int32_t frame);

// --- Input, in screen pixels. Each returns STUDIO_DO_* requests.
// Left button pressed: on the plot, the start of a click or a selection;
// on the overview strip, the view centred on the frame under it.
int32_t studio_on_down(Studio* studio, double x, double y);
// Cursor moved (with the button held or not): the readout follows; a
// press that moved STUDIO_DRAG_DISTANCE becomes a selection from the
// pressed frame to the one under the cursor; an overview drag moves the
// view along.
int32_t studio_on_move(Studio* studio, double x, double y);
// Left button released: a press that never became a drag is a click,
// which moves the play position to the frame under it and clears the
// selection (STUDIO_DO_SEEK); a selection drag ends there (the position
// goes to its start: STUDIO_DO_SEEK | STUDIO_DO_LOOP).
int32_t studio_on_up(Studio* studio, double x, double y);
// Wheel turned by `delta` units at (x, y): over the plot the time zoom
// about the column under the cursor, with `shift` the frequency zoom about
// its row; over the overview strip the time zoom about the view's middle.
int32_t studio_on_wheel(Studio* studio, double x, double y, double delta, int32_t shift);
// What a key's action does to the studio (and what it asks for).
int32_t studio_on_action(Studio* studio, StudioAction action);

// The frame under screen column x on the plot, cut into the track; -1 for
// no track.
int32_t studio_frame_under(const Studio* studio, double x);

// --- Frame times: where the analysis run places frame `frame` of a sound
// of `size` bytes (two channels when `stereo`), as its first byte: full
// frames PITCH_HOP samples apart, then the shrinking frames at the end
// (analysis/run.h); a frame past the last starts at the sound's end, cut
// to whole sample frames.
int64_t studio_frame_start(int32_t size, int32_t stereo, int32_t frame);

// The same in seconds, for a fractional frame (a column between two frames)
// between its two frames' times.
double studio_frame_time(int32_t size, int32_t stereo, double frame);

// Playback's range: the bytes of such a sound that Play plays: the
// selection's frames when one is selected, else from the play position to
// the end, each frame from where the analysis placed it. Both ends are
// whole sample frames (4 bytes for two channels, 2 for one) within [0,
// size]. Returns 1, or 0 when the range is empty.
int32_t studio_play_range(const Studio* studio, int32_t size, int32_t stereo, int32_t* start, int32_t* end);

// The frame that a byte offset of such a sound lies in (the last that
// starts at or before it: the inverse of studio_frame_start), for following
// playback.
int32_t studio_frame_of_byte(int32_t byte, int32_t size, int32_t stereo);
