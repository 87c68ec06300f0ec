// The pitch plot: a window of the pitch track centred on the cursor frame,
// one pixel per analysis frame across and one pixel per hertz upwards, over
// a grid of the musical notes 36 ... 86 with their frequencies, the vertical
// bar's frequency in green and a ring on the estimate under the centre line.
// Drawn from scratch into the application's `plot` surface on every frame
// outside the analysis; rests on the line, circle and font primitives.
// With options.axis APP_AXIS_SEMITONE the frequency runs upwards by its
// logarithm instead, PLOT_SEMITONE_ROWS rows to the semitone, and
// options.labels chooses what the note lines say. The notes are counted
// from options.tuning's reference pitch for A4 (app_tuning).
#pragma once

#include <cstdint>

#include "render/surface.h"

struct AppState;

constexpr int32_t PLOT_FIRST_NOTE = 36;  // lowest MIDI note of the grid (65.41 Hz)
constexpr int32_t PLOT_LAST_NOTE = 86;   // highest (1174.66 Hz)
constexpr int32_t PLOT_NOTE_COUNT = PLOT_LAST_NOTE - PLOT_FIRST_NOTE + 1;
constexpr float PLOT_DOT_RADIUS = 3.0f;

// Rows per semitone on the semitone axis: a label's height (15 rows) and one
// more, so that each note's label sits in its own band above its line. The
// plot of a 1920 x 1080 screen (527 rows) then shows 33 semitones, B1 to
// about G4 at its lowest view, and the vertical bar reaches the rest.
constexpr float PLOT_SEMITONE_ROWS = 16.0f;
constexpr int32_t PLOT_NOTE_NAME_SIZE = 8;  // "C#-1" and the terminator fit

constexpr Color PLOT_BACKGROUND_COLOR = 0xFFFFFFFF;  // opaque white
constexpr Color PLOT_DOT_COLOR = 0xFFFF4000;         // blue with a little green
constexpr Color PLOT_LINE_COLOR = 0xFF0000FF;        // red: cursor, notes, ring
constexpr Color PLOT_FREQUENCY_COLOR = 0xFF00FF00;   // green: the vertical bar's frequency
constexpr Color PLOT_TEXT_COLOR = 0xFFFF0000;        // blue: every label

// Frequencies of the grid's notes under a reference pitch for A4 (440 by
// default, app_tuning), reference / 32 * 2^((n - 9) / 12) for n = 36 ... 86
// in ascending order, with whole powers of two by repeated multiplication:
// A4 is the reference exactly (13.75 * 2^((n - 9) / 12) at 440).
void plot_note_frequencies(float reference, float out[PLOT_NOTE_COUNT]);

// The note number of a frequency under a reference pitch for A4,
// fractional (69 + 12 log2(f / reference), with the system's own
// logarithm, so A4 is 69 and every whole octave of it exact); 0 for a
// frequency that is not above 0. The semitone axis counts in these notes,
// so its lines lie on the reference's notes and its lowest view puts a
// semitone under the grid's lowest on the bottom edge at any reference.
float plot_semitone(float frequency, float reference);

// The note's name in scientific pitch notation with sharps: 69 is "A4", 61
// "C#4", 36 "C2".
void plot_note_name(int32_t note, char out[PLOT_NOTE_NAME_SIZE]);

// The plot row (as a float; truncated where an integer row is needed) that
// `frequency` maps to on the current axis, from the plot's height, the
// scales and base_frequency. On the semitone axis a frequency not above 0
// (no pitch) lies on the bottom edge, row h, as 0 Hz does on the linear one
// at its lowest view.
float plot_frequency_row(const AppState* app, float frequency);

// The estimate of frame `index`: 0 (no pitch) for an index outside both the
// analysed frames and the stored track, which ends at PITCH_CAPACITY.
float plot_pitch_at(const AppState* app, int32_t index);

// Redraws app->plot. Writes nothing else, except that it clamps the vertical
// bar's value into its range while reading it. A track with no frames gives
// a plain white plot.
void pitch_plot_draw(AppState* app);

// pitch_plot_draw, unless app->plot already holds the drawing it would make:
// app->plot_current set by the last call, and every input of the drawing
// (sizes, cursor, scales, bar, options, the estimates in view) unchanged
// since, as app->plot_drawn and app->plot_drawn_pitch hold them (without the
// copy of the estimates that app_init makes, it always draws). Sets app->plot_current; whoever re-makes the plot clears it.
// Returns 1 when it drew, 0 when the plot already held the drawing.
int32_t pitch_plot_refresh(AppState* app);
