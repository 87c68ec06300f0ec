// The studio's layers over and under its track: the spectrogram under the
// plot, on the plot's own frequency axis (a harmonic lies on its note
// line), the waveform of the plot's stretch in a strip above the overview
// and the whole file's waveform in the overview under its track, and the
// cents guides between the note lines once a semitone is tall enough. The
// record holds the tile cache (sonogram/tiles.h), the waveform's summary
// and the level range; the drawing functions fill their rectangles of the
// screen as studio_draw.h's parts do.
//
// Failures: studio_layers_new returns null when memory or the threads
// could not be had (the studio then draws no layers).
//
// Sections: which layers; the record; the sound; drawing; cents guides.
#pragma once

#include <cstdint>

#include "app/studio/studio.h"
#include "core/fmt.h"
#include "render/surface.h"
#include "sonogram/sonogram.h"
#include "sonogram/tiles.h"

// --- Which layers, or-ed together.
constexpr int32_t STUDIO_LAYER_SPECTROGRAM = 1;
constexpr int32_t STUDIO_LAYER_WAVEFORM = 2;
constexpr int32_t STUDIO_LAYER_CENTS = 4;
constexpr int32_t STUDIO_LAYER_NOTES = 8;  // the notes of an accurate track (app/studio/studio_notes.h)
constexpr int32_t STUDIO_LAYERS_ALL = 15;  // the studio's default
constexpr int32_t STUDIO_LAYERS_NONE = 0;

// The layers named in a list such as "spectrogram,waveform" (also "cents",
// "notes", "all" and "none"); returns 1 with the bits, or 0 for a word it does not
// know.
int32_t studio_layers_parse(const char* list, int32_t* layers);

constexpr int32_t STUDIO_WAVE_HEIGHT = 48;    // rows of the waveform strip
constexpr double STUDIO_LEVEL_STEP_DB = 3.0;  // B, Shift+B
constexpr double STUDIO_RANGE_STEP_DB = 6.0;  // R, Shift+R
constexpr double STUDIO_RANGE_LEAST_DB = 12.0;

constexpr Color STUDIO_WAVE_BACK_COLOR = 0xFFFAFAFA;
constexpr Color STUDIO_WAVE_COLOR = 0xFF806040;           // slate blue
constexpr Color STUDIO_WAVE_AXIS_COLOR = 0xFFC8C8C8;      // the zero line
constexpr Color STUDIO_OVERVIEW_WAVE_COLOR = 0xFFC4C4C4;  // the whole file's, under the track
constexpr Color STUDIO_CENTS_COLOR = 0x70A07070;          // see-through, fainter than the note lines
constexpr Color STUDIO_SELECTION_TINT = 0x50FFC080;       // the selection over the spectrogram

// --- The record.

// A frequency's place among the spectrum's bins: the nearest inner bin and
// the weights of the quadratics through it and its two neighbours centred
// on each of the three, in 256ths; `bin` -1 above the bins.
struct StudioBinWeights {
    int32_t bin;
    int32_t w[3][3];  // centred on bin - 1, bin, bin + 1
};

// A run of screen columns that show one spectrum column (null: not ready).
struct StudioLayerRun {
    int32_t x0, x1;
    const uint8_t* column;
};

constexpr int32_t STUDIO_LAYERS_MOST_COLUMNS = 4096;  // plot columns the drawing maps at a time
constexpr int32_t STUDIO_LAYERS_MOST_ROWS = 4096;

struct StudioLayers {
    int32_t shown;           // STUDIO_LAYER_* bits
    SonogramTiles* tiles;    // the spectrogram's columns
    SonogramWave wave;       // the waveform's summary of the sound
    SonogramSound sound;     // what both were made from
    int64_t frames;          // the sound's analysis frames (a frame each PITCH_HOP samples, rounded up)
    double shift_db;         // the user's move of the file's level range (B, Shift+B)
    double widen_db;         // and of its floor (R, Shift+R)
    double low_db, high_db;  // the range the palette was made for
    int32_t palette_ready;
    uint32_t palette[256];
    int64_t drawn_generation;                         // the tiles' generation at the last drawing
    int32_t complete;                                 // 1 when the last drawing had every column it wanted
    StudioLayerRun runs[STUDIO_LAYERS_MOST_COLUMNS];  // the drawing's room
    StudioBinWeights rows[STUDIO_LAYERS_MOST_ROWS];
    int8_t shifts[STUDIO_LAYERS_MOST_COLUMNS][SONOGRAM_BINS];  // each run's parabolas' centres (-1, 0, +1)
    // The overview's columns' ranges (INT16_MIN both: none), for a strip
    // `overview_width` wide over `overview_frames` frames (0: none yet).
    int16_t overview_low[STUDIO_LAYERS_MOST_COLUMNS], overview_high[STUDIO_LAYERS_MOST_COLUMNS];
    int32_t overview_width, overview_frames;
};

// A record with every layer shown and a tile cache of
// SONOGRAM_TILES_DEFAULT tiles on `threads` threads (0: computed only by
// studio_layers_wait). Give back with studio_layers_free.
StudioLayers* studio_layers_new(int32_t threads);
void studio_layers_free(StudioLayers* layers);  // null does nothing

// --- The sound. The cache's threads read the samples: studio_layers_pause
// before they may be freed or replaced (an event that may open a file),
// studio_layers_set_sound with whatever the sound then is, and
// studio_layers_resume after the frame.
void studio_layers_pause(StudioLayers* layers);
void studio_layers_resume(StudioLayers* layers);
// A new sound (or none): the summary made again and the tiles given up.
// Returns 0 when the summary found no memory (the waveform is then empty).
int32_t studio_layers_set_sound(StudioLayers* layers, const SonogramSound* sound);

// The level range once the file's survey is known, with the user's moves,
// into the palette; returns 1 when it changed (the plot is drawn again).
int32_t studio_layers_update(StudioLayers* layers);

// A key's action (STUDIO_ACTION_SPECTROGRAM ... NARROWER, NOTES).
void studio_layers_action(StudioLayers* layers, int32_t action);

// Whether what was drawn last is all there is to draw: every column it
// wanted was ready, and nothing was completed since.
bool studio_layers_settled(StudioLayers* layers);

// Where the layers have no threads of their own (cores_background_threads
// in the page), the next piece of their work on the calling thread: the
// level survey or one tile. Nothing where they have threads.
void studio_layers_step(StudioLayers* layers);

// Waits until the columns the last drawing wanted, and the level survey,
// are computed: for a picture that must not depend on the threads' timing.
void studio_layers_wait(StudioLayers* layers);

// Bytes the layers hold beyond the samples.
int64_t studio_layers_bytes(const StudioLayers* layers);

// --- Drawing.

// The spectrogram over the plot's rectangle (drawn over its plain
// background, which studio_draw_plot lays first): the columns at the level of the view's zoom
// (sonogram_level_for), asked of the cache, each row the level at its
// frequency (a quadratic through three bins, near a peak the peak's and its
// neighbours', so that a tone's row of greatest level lies at its
// frequency); a column not computed yet,
// and rows above the bins, are the plain background.
void studio_draw_spectrogram(Surface* screen, const Studio* studio, StudioLayers* layers);

// The level at frequency `hz` of a column's bins (the quadratic above), in
// 256ths of a byte: the drawing's own arithmetic before it rounds to the
// palette's byte.
int32_t studio_spectrum_level_at(const uint8_t* column, double hz);

// The waveform strip: the minimum and the maximum of the samples under
// each column of the plot's stretch, the play position and the selection.
void studio_draw_wave(Surface* screen, const Studio* studio, const StudioLayers* layers, int32_t frame_count);

// The whole file's waveform across the overview's rectangle, for the
// track to be drawn over.
void studio_draw_overview_wave(Surface* screen, const Studio* studio, StudioLayers* layers, int32_t frame_count);

// --- Cents guides: between two note lines a semitone apart that lie
// STUDIO_CENTS_25_ROWS or more rows apart, a line every 25 cents; from
// STUDIO_CENTS_10_ROWS, every 10 cents. Each labelled "+25 c" (from the
// note below, up to +50) or "-25 c" (to the note above), the labels
// thinned so that none overlaps another.
constexpr double STUDIO_CENTS_25_ROWS = 80.0;
constexpr double STUDIO_CENTS_10_ROWS = 200.0;
constexpr int32_t STUDIO_MAX_CENTS = 128;

struct StudioCentsGuide {
    double row;        // plot row
    int32_t cents;     // -40 ... +50: from the nearer note
    uint8_t labelled;  // 1 when its label survives the thinning
};

// The guides on the plot (0 <= row < height) for notes first_note ... last_note
// under a reference pitch for A4 (hertz), as the note lines lie
// (studio_grid); returns their number (at most STUDIO_MAX_CENTS).
int32_t studio_cents_guides(const StudioView* view, double reference, int32_t first_note, int32_t last_note,
                            StudioCentsGuide out[STUDIO_MAX_CENTS]);

// A guide's label: "+25 c", "-10 c".
void studio_cents_label(int32_t cents, char out[FMT_OUTPUT_SIZE]);
