// The note list of velmora-pitch --notes and of the Python module's notes():
// the analysis's final frames gathered into the note segmenter
// (notes/notes.h) as they come, and the notes written as CSV, as a
// Standard MIDI File or as a Praat TextGrid.
//
//   csv       start_s,end_s,midi,cents,hz,drift_cents,vibrato_hz,vibrato_cents
//             (these columns in this order; times in seconds, 0 where a
//             note has no vibrato)
//   midi      format 0, one track, 960 ticks a second (480 a quarter at
//             120 beats a minute); the bend range set to 2 semitones, and
//             before each note a pitch bend carrying its cents, so that a
//             synthesiser tuned to the same A4 plays the sung pitch
//   textgrid  one interval tier "notes" from 0 to the sound's end, each
//             note an interval named by its note and cents ("A4 -12 c"),
//             the gaps empty intervals
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/track.h"
#include "notes/notes.h"
#include "pitch/cli.h"

constexpr char NOTE_CSV_HEAD[] = "start_s,end_s,midi,cents,hz,drift_cents,vibrato_hz,vibrato_cents";
constexpr int32_t NOTE_MIDI_TICKS_PER_SECOND = 960;

// Where a run's frames become notes: a TrackSink's user (note_collect_frames).
struct NoteCollector {
    NoteSegmenter segmenter;
    std::vector<Note> notes;
};

void note_collect_begin(NoteCollector* collector, double tuning);

// A TrackSink's frames hook: the frames (with their levels) into the segmenter. Returns 1.
int32_t note_collect_frames(void* collector, const TrackFrames& frames);

// After the run: the notes still held, and the frames the track kept
// itself (a run without a sink).
void note_collect_end(NoteCollector* collector, const PitchTrack& track);

// The extension of -o's files for `format`, with its dot.
const char* note_format_extension(CliNoteFormat format);

// The note's name, C4 for midi 60 (sharps), as the TextGrid and the studio write it.
std::string note_name(int32_t midi);

// The whole output for `notes` of a sound of `duration` seconds.
std::string note_format_text(const std::vector<Note>& notes, CliNoteFormat format, double duration);
