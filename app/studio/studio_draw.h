// The studio's drawing: its plot (the note grid with thinned labels, the
// time ruler, the selection, the pitch track, the play position's line and
// ring), the overview strip and the status line, each into its rectangle of
// the screen (app/studio/studio.h) at the screen's own resolution. Rests on the
// view and the controls' record, the text module and the render
// primitives; it reads the track and writes nothing but pixels.
//
// Order of the plot's layers, from the bottom: background, selection, note
// lines, time ticks, the track (a line with gaps where no frame is voiced,
// see STUDIO_TRACK_WIDTH), the play position's line, the mouse's line,
// the labels on their backgrounds, the ring with its label. So the track is
// drawn under the labels' background and never over their text.
#pragma once

#include <cstdint>

#include "app/studio/studio.h"
#include "render/font.h"
#include "render/surface.h"

constexpr int32_t STUDIO_GRID_FIRST_NOTE = 24;  // C1, the semitone axis's floor
constexpr int32_t STUDIO_GRID_LAST_NOTE = 96;   // C7, its ceiling
constexpr int32_t STUDIO_GRID_NOTES = STUDIO_GRID_LAST_NOTE - STUDIO_GRID_FIRST_NOTE + 1;
constexpr int32_t STUDIO_LABEL_GAP = 1;    // rows between two labels' blocks, at least
constexpr int32_t STUDIO_LABEL_PAD = 2;    // the label's background beyond its text, each side
constexpr int32_t STUDIO_LABEL_LEFT = 4;   // the note labels' left edge, from the plot's
constexpr int32_t STUDIO_TICK_LENGTH = 6;  // the time ruler's ticks, up from the plot's bottom
constexpr int32_t STUDIO_TIME_LABEL_GAP = 16;
constexpr int32_t STUDIO_GUTTER_TICK = 6;  // the note lines' stubs at the gutter's right edge
// The band along the plot's bottom that the ruler's ticks and labels take.
constexpr int32_t STUDIO_RULER_HEIGHT = STUDIO_TICK_LENGTH + 1 + 2 * STUDIO_LABEL_PAD + FONT_TEXT_HEIGHT;
constexpr float STUDIO_DOT_RADIUS = 3.0f;  // the track's dots, as the classic plot's
// The track is a line through the voiced frames, broken at every unvoiced
// one, STUDIO_TRACK_WIDTH rows thick; a voiced frame between two unvoiced
// ones is a dot. With a confidence, a stretch is drawn at an opacity from
// STUDIO_TRACK_FAINT (confidence 0) to opaque (confidence 1), the lower of
// its two ends'.
constexpr int32_t STUDIO_TRACK_WIDTH = 3;
constexpr double STUDIO_TRACK_FAINT = 0.25;

constexpr Color STUDIO_BACKGROUND_COLOR = 0xFFFFFFFF;   // white
constexpr Color STUDIO_SELECTION_COLOR = 0xFFFFE6CC;    // pale blue under the selected frames
constexpr Color STUDIO_NOTE_LINE_COLOR = 0xFFC8C8FF;    // pale red
constexpr Color STUDIO_OCTAVE_LINE_COLOR = 0xFF0000FF;  // red: the C lines
constexpr Color STUDIO_DOT_COLOR = 0xFFFF4000;          // the classic plot's blue dots
constexpr Color STUDIO_POSITION_COLOR = 0xFF0000FF;     // red: the play position's line and ring
constexpr Color STUDIO_MOUSE_COLOR = 0xFF909090;        // grey: the column under the mouse
constexpr Color STUDIO_TEXT_COLOR = 0xFFFF0000;         // blue, as every classic label
constexpr Color STUDIO_LABEL_BACK_COLOR = 0xE0FFFFFF;   // nearly opaque white behind every label
constexpr Color STUDIO_STRIP_COLOR = 0xFFF0F0F0;        // the overview strip's ground
constexpr Color STUDIO_MARK_COLOR = 0x40FF4000;         // the visible window on the strip, see-through
constexpr Color STUDIO_MARK_EDGE_COLOR = 0xFFFF4000;
constexpr Color STUDIO_STATUS_COLOR = 0xFFE4E4E4;  // the status line's ground
constexpr Color STUDIO_STATUS_TEXT_COLOR = 0xFF000000;

// The boxes of every label and readout one drawing placed (their
// backgrounds, or the status line's text), for checking that none overlaps
// another.
constexpr int32_t STUDIO_MAX_BOXES = 160;
struct StudioBoxes {
    StudioRect items[STUDIO_MAX_BOXES];
    int32_t count;
};

// The columns of the labels' gutter (StudioLayout::gutter) for `labels`:
// room for the widest label of the grid, C1 to C7, and its margins. The
// same at every reference pitch: the widest, a sharp of the sixth octave
// above 1000 Hz, has as many characters from 415 to 466 Hz.
int32_t studio_gutter_width(int32_t labels);

// What one drawing shows.
struct StudioLayers;
struct StudioNotesScene;

struct StudioScene {
    const Studio* studio;  // view, layout, position, selection, mouse
    const float* pitch;    // the track: `count` estimates in hertz, 0 for no pitch
    int32_t count;
    int32_t labels;           // APP_LABELS_*: what the note lines and the ring say
    int32_t show_mouse;       // 1: the line of the column under the mouse
    const char* status;       // the status line's text; null draws the line empty
    const float* confidence;  // `count` values 0 ... 1, the method's confidence per frame; null: none
    StudioBoxes* boxes;       // null, or where the drawing adds the box of every label it draws
    float tuning;             // the reference pitch for A4 (AppOptions::tuning): 0 for 440
    StudioLayers* layers;     // null, or the layers to draw (app/studio/studio_layers.h): the
                              // spectrogram under the plot, cents guides, the overview's waveform
    // The last `provisional` of the `count` estimates are provisional (a
    // take being heard, before the method's look-ahead has decided them):
    // drawn as hollow squares, the final ones as the line.
    int32_t provisional;
    // null, or the note layer over the track (app/studio/studio_notes.h)
    const StudioNotesScene* notes = nullptr;
};

// One line of the note grid as the plot lays it out.
struct StudioGridLine {
    int32_t note;      // MIDI note number
    double row;        // plot row of its line (truncated where drawn)
    uint8_t labelled;  // 1 when its label survives the thinning
};

// The note lines STUDIO_GRID_FIRST_NOTE ... STUDIO_GRID_LAST_NOTE under a
// reference pitch for A4 (hertz) that lie on the plot (0 <= row <
// height), lowest note first, with the thinning of their labels
// (studio_thin_labels, C first; none whose text would reach into the time
// ruler's band). Returns their number.
int32_t studio_grid(const StudioView* view, double reference, StudioGridLine out[STUDIO_GRID_NOTES]);

// A note's frequency under a reference pitch for A4: reference / 32 *
// 2^((n - 9) / 12), with whole octaves of it by repeated multiplication as
// the classic grid has them, so A4 is the reference exactly.
double studio_note_frequency(int32_t note, double reference);

// The text of a note line's label as `labels` asks: "65.40 Hz", "C2" or
// "C2 65.40 Hz" (the classic plot's words), under a reference pitch.
void studio_note_label(int32_t note, int32_t labels, double reference, char out[64]);

// The three parts into their rectangles of `screen`; each leaves the
// screen's clip rectangle as it found it.
void studio_draw_plot(Surface* screen, const StudioScene* scene);
void studio_draw_overview(Surface* screen, const StudioScene* scene);
void studio_draw_status(Surface* screen, const StudioScene* scene);
