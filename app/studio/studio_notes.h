// The studio's note layer: the accurate track cut into notes as its frames
// become final (notes/notes.h, fed the way velmora-pitch --notes feeds it,
// so that the studio's notes are the tool's), the notes drawn as bars on
// their note lines labelled with their cents and coloured by how far from
// in tune they are, the status line's words for the note under the mouse,
// and the summary of a selection's notes (or the whole file's).
//
// Every frame reaches the segmenter through studio_notes_feed, whoever
// made it: the file's run (studio_notes_sink), or a live track later.
//
// Failures: studio_notes_new returns null when memory could not be had
// (the studio then shows no notes).
//
// Sections: the record and its feeding; geometry; words; drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/run.h"
#include "app/studio/studio.h"
#include "app/studio/studio_text.h"
#include "core/sound.h"
#include "notes/notes.h"
#include "render/surface.h"

// --- The record and its feeding.

struct StudioNotes {
    NoteSegmenter segmenter;
    std::vector<Note> notes;        // in time order, each added as it ends
    int32_t feeding;                // 1 between studio_notes_begin and studio_notes_end
    int64_t next_start;             // the run's next final frame's first byte in the sound
    std::vector<NoteFrame> frames;  // studio_notes_final's room
    // The levels of the frames the run has stepped and not made final,
    // from frame `levels_first` on: measured on the analysing threads
    // (studio_notes_sink), NaN until then.
    std::vector<float> levels;
    int64_t levels_first;
};

StudioNotes* studio_notes_new();
void studio_notes_free(StudioNotes* notes);  // null does nothing

// A new track: no notes, the segmenter begun under `tuning` (A4 in hertz).
void studio_notes_begin(StudioNotes* notes, double tuning);

// The one door into the segmenter: frames in run order.
void studio_notes_feed(StudioNotes* notes, const NoteFrame* frames, int32_t count);

// After the last frame: the notes still held.
void studio_notes_end(StudioNotes* notes);

// Frames [first, first + count) of the run over `sound` made final, with
// the method's confidence: each frame's time and level (analysis/level.h)
// worked out as velmora-pitch's run does (the level as the sink measured
// it, or here when it did not), then fed. The frames must come from the
// sound's first on, in order.
void studio_notes_final(StudioNotes* notes, const SoundData* sound, int64_t first, int32_t count, const float* hz,
                        const float* confidence);

// The run's sink that hands every hook to `inner` and the frames to the
// notes too: each frame's level measured on the analysing threads beside
// its analysis, as velmora-pitch's run measures it, so that the studio's
// one thread that makes the notes does the segmenter's work alone; the
// final frames to studio_notes_final. `user` of the sink is this record,
// which must outlive the run.
struct StudioNotesSink {
    PitchRunSink inner;
    StudioNotes* notes;  // null: none fed
    const SoundData* sound;
};
PitchRunSink studio_notes_sink(StudioNotesSink* sink);

// --- Geometry. A note is a bar from its first frame's column to past its
// last, STUDIO_NOTE_BAR_HEIGHT rows centred on its note's line (on either
// axis); its cents label sits under the bar's left end when the bar is as
// wide as the label.
constexpr int32_t STUDIO_NOTE_BAR_HEIGHT = 5;
constexpr Color STUDIO_NOTE_BAR_ALPHA = 0xA0000000u;  // the bars' opacity; the labels are opaque
constexpr int32_t STUDIO_NOTE_HOVER_ROWS = 4;         // rows beyond the bar that still count as over it
constexpr double STUDIO_NOTE_NEAR_CENTS = 25.0;
constexpr int32_t STUDIO_IN_TUNE_DEFAULT = 10;  // cents, the settings' in_tune when unset

// How far from in tune: within the in-tune band, within 25 c, beyond.
constexpr int32_t STUDIO_NOTE_IN_TUNE = 0;
constexpr int32_t STUDIO_NOTE_NEAR = 1;
constexpr int32_t STUDIO_NOTE_OFF = 2;

constexpr Color STUDIO_NOTE_COLORS[3] = {
    0xFF20A020,  // green
    0xFF10A0F0,  // amber
    0xFF3030D0,  // red
};

struct StudioNoteBar {
    double left, right;  // plot columns, left < right
    double row;          // plot row of the note's line
    int32_t band;        // STUDIO_NOTE_IN_TUNE ...
    char label[16];      // "-12 c", "+3 c", "0 c"
};

// The frame (fractional) whose centre is at `seconds`, as the notes' times count.
double studio_notes_frame_of(double seconds);

// The band of a deviation under an in-tune band of `in_tune` cents.
int32_t studio_note_band(double cents, double in_tune);

// A deviation as its label says it, rounded to a whole cent: "-12 c", "+3 c", "0 c".
void studio_note_cents_label(double cents, char out[16]);

// The bar of `note` in `view` under a reference pitch (hertz of A4).
StudioNoteBar studio_note_bar(const StudioView* view, const Note& note, double reference, double in_tune);

// The note whose bar is under plot point (x, y), or -1.
int32_t studio_note_at(const StudioView* view, const Note* notes, int32_t count, double reference, double x, double y);

// --- Words.

// The status line's words for a note (the studio puts them before its
// readout): "note A4 -12 c 436.9 Hz, 0:01.200-0:01.850" and, with a
// vibrato, ", vibrato 5.6 Hz 24 c". Returns the length.
int32_t studio_note_status(const Note& note, char out[STUDIO_TEXT_SIZE]);

// The figures of the notes whose middle lies in frames [first, end).
struct StudioNoteSummary {
    int32_t count;
    int32_t within_band;         // |cents| <= the in-tune band
    int32_t within_near;         // |cents| <= 25
    double mean, spread;         // of the cents: the mean and the standard deviation
    int32_t flattest, sharpest;  // indices into the notes, -1 with none
};
StudioNoteSummary studio_note_summary(const Note* notes, int32_t count, double first, double end, double in_tune);

// The summary as two lines: "12 notes: 7 within 10 c, 10 within 25 c" and
// "mean -4.2 c, spread 8.1 c, flattest G4 -31 c, sharpest C5 +14 c" after a
// line break; "no notes" with none. Returns the length.
int32_t studio_note_summary_text(const StudioNoteSummary& summary, const Note* notes, double in_tune,
                                 char out[STUDIO_TEXT_SIZE]);

// The notes as velmora-pitch --notes writes its CSV: the head
// start_s,end_s,midi,cents,hz,drift_cents,vibrato_hz,vibrato_cents and a
// line a note, with the tool's digits.
std::string studio_notes_csv(const Note* notes, size_t count);

// --- Drawing: the bars and their labels over the plot, and the summary
// line along the plot's top.
struct StudioNotesScene {
    const Studio* studio;
    const Note* notes;
    int32_t count;
    double reference;     // hertz of A4
    double in_tune;       // cents
    const char* summary;  // the summary line, or null
};
void studio_draw_notes(Surface* screen, const StudioNotesScene* scene);
