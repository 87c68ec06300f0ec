// The studio while it listens: the take's track scrolling in the plot
// (the newest estimate at the play line), a red recording mark with the
// time heard, and a tuner: the note's name, a bar from -50 to +50 cents
// with the in-tune band marked, and the frequency, holding the last note
// through short unvoiced gaps. `T` shows the tuner large over the plot.
// When the take ends (R, the Listen button, or the input failing) the take
// is opened as a file, its analysis the live one. The record of the take
// itself is the application's (app/app_live.h); this is what the studio
// keeps of it.
//
// Sections: the tuner's arithmetic; the record; drawing.
#pragma once

#include <cstdint>

#include "app/studio/studio_text.h"
#include "render/surface.h"
#include "ui/ui_object.h"

// --- The tuner's arithmetic.

// The nearest note of `hz` on the equal-tempered scale whose A4 is `a4_hz`
// (the settings' tuning, app_tuning), rounded as the readout rounds
// (studio_nearest_note): -50 ... +49 whole cents. Returns 1, or 0 for no
// pitch or no reference.
int32_t studio_tuner_note(double hz, double a4_hz, StudioNote* out);

constexpr double STUDIO_TUNER_A4_HZ = 440.0;  // the default reference pitch
constexpr int32_t STUDIO_TUNER_IN_TUNE = 5;   // cents either side drawn as the in-tune band
// Frames (of 256 samples, about 5.8 ms) that a note stays up through
// unvoiced frames: 0.3 s, longer than a consonant or a breath between two
// notes, shorter than a rest a player means.
constexpr int64_t STUDIO_TUNER_HOLD_FRAMES = 52;

// What the tuner shows.
struct StudioTuner {
    int32_t shown;        // 1 while a note is up
    double hz;            // the estimate it reads
    StudioNote note;      // its note and cents
    int64_t last_voiced;  // the frame that estimate came from
};

// The tuner after frame `frame`'s estimate `hz` (0: unvoiced) on the
// reference `a4_hz`: a voiced frame is read at once; an unvoiced one
// leaves the last note up until STUDIO_TUNER_HOLD_FRAMES have passed.
void studio_tuner_update(StudioTuner* tuner, int64_t frame, double hz, double a4_hz);

// The readout's words: "A4 +3 c 440.80 Hz", or "--" with no note up.
// Returns the length.
int32_t studio_tuner_text(const StudioTuner* tuner, char out[STUDIO_TEXT_SIZE]);

// --- The record, inside the studio's.

struct StudioLive {
    UiObject* listen_button;  // "Listen": begins a take, or ends the one going on
    int32_t listening;        // 1 while the studio shows a take being heard
    int32_t takes_seen;       // AppLive::takes when the studio last opened one
    int32_t take_open;        // 1 while the sound open is the take that listening last ended
    int32_t big_tuner;        // 1: the tuner large over the plot (T)
    int32_t listing;          // 1 while the message box lists the takes (Ctrl+R): 1 ... 6 open one
    int64_t heard;            // frames with an estimate, as the plot last took them
    int64_t decided;          // of them, final
    int64_t noted;            // of them, the frames the note layer has been fed
    int64_t samples;          // samples heard
    StudioTuner tuner;
};

// --- Drawing.

// The recording mark (a red disc), the time heard and the small tuner in
// the row of the buttons, from column `x` to the screen's right edge,
// centred on row `y`.
void studio_live_draw_bar(Surface* screen, const StudioLive* live, int32_t x, int32_t y);

// The tuner large over the rectangle (x, y, width, height): the note name
// in letters eight times the font's, the bar and the frequency.
void studio_live_draw_big(Surface* screen, const StudioTuner* tuner, int32_t x, int32_t y, int32_t width,
                          int32_t height);
