// Notes and intonation: a pitch track cut into the notes a musician would
// name, each with its equal-tempered note under a reference pitch, its
// deviation in cents, its drift and its vibrato. The input is the accurate
// method's final frames (frequency, confidence) and each frame's level
// (analysis/level.h), in run order, as a stream: notes come out a bounded
// look-ahead after they end, so the same segmenter serves a file and live
// input.
//
// A note begins where the pitch moves to a new value and stays there (the
// mean of the frames after a point against the mean of those before,
// NOTES_WINDOW frames each side, so that a vibrato of one cycle or more
// cancels out), or where the level rises again at the same pitch (a
// re-attack), or where voicing starts; it ends at the next note, where
// voicing stops or where the level shows it released. A stretch too short
// or too steep to be held (a glide, a scoop into a note, a fall off its
// end) belongs to the note it runs into or out of, never to a note of its
// own; two neighbours with the same pitch and no re-attack between them
// are one note, and what rings on after a note is none.
//
// Per note: the median frequency of its last two thirds (the first may
// still hold the note before, ringing in a room), its nearest note and
// its cents under the reference; the drift (the median of the last third
// against the first, in cents); the vibrato, a sinusoid fitted to the
// pitch about its trend: its rate in hertz and its extent (half
// peak-to-peak) in cents, 0 where the note has none that explains most of
// its movement (a vibrato note's centre is then the median over its whole
// cycles).
//
// Failures: none. A note longer than NOTES_LONGEST frames is cut there, so
// the memory held stays bounded whatever the input.
#pragma once

#include <cstdint>
#include <vector>

constexpr double NOTES_DEFAULT_TUNING = 440.0;  // A4 in hertz
constexpr double NOTES_MIN_TUNING = 415.0;      // the reference pitches taken (baroque to high modern)
constexpr double NOTES_MAX_TUNING = 466.0;

constexpr double NOTES_FRAME_RATE = 44100.0 / 256.0;  // frames a second, one per hop
constexpr float NOTES_MIN_CONFIDENCE = 0.5f;          // frames less sure than this count as unvoiced
constexpr int32_t NOTES_BRIDGE = 2;                   // unvoiced frames a note is carried across

// A change of pitch: the mean of the NOTES_WINDOW frames after a frame
// against the mean of those before, peaking at NOTES_CHANGE semitones or
// more (the medians of both sides agreeing), at least NOTES_EDGE frames
// into a stretch; moved back by up to NOTES_LATE frames to a dip of
// NOTES_GAVE_WAY_DB where the old note gave way.
constexpr int32_t NOTES_WINDOW = 34;  // 0.2 s: a slow vibrato's cycle cancels out
constexpr int32_t NOTES_EDGE = 6;
constexpr double NOTES_CHANGE = 0.6;
constexpr int32_t NOTES_LATE = 15;  // 87 ms
constexpr float NOTES_GAVE_WAY_DB = 2.0f;

// A re-attack: the level rising NOTES_REATTACK_DB out of a dip
// NOTES_DIP_DB under the note's middle level, or NOTES_SHARP_DB within two
// frames; back to within NOTES_BACK_DB of the level before the dip; by
// NOTES_FLUTTER times the note's own sway; once the note has lasted
// NOTES_SETTLED frames.
constexpr double NOTES_REATTACK_DB = 5.0;
constexpr float NOTES_DIP_DB = 4.0f;
constexpr float NOTES_SHARP_DB = 2.5f;
constexpr float NOTES_BACK_DB = 6.0f;
constexpr float NOTES_FLUTTER = 1.5f;
constexpr int32_t NOTES_SETTLED = 20;  // 116 ms

// Notes: a piece needs NOTES_SHORTEST voiced frames to be held (and must
// not be a steep glide, nor shorter than NOTES_SETTLED frames and
// NOTES_COMMON semitones under both neighbours); neighbours within NOTES_SAME semitones are one
// note; a note ends NOTES_RELEASE_DB under its median level; what follows
// within NOTES_TAIL seconds at its pitch without an attack is its ringing.
constexpr int32_t NOTES_SHORTEST = 10;  // 58 ms
constexpr double NOTES_COMMON = 7.0;    // semitones under both neighbours: a short piece read at their common period
constexpr double NOTES_SAME = 0.5;
constexpr float NOTES_RELEASE_DB = 6.0f;
constexpr double NOTES_TAIL = 0.5;

constexpr int32_t NOTES_SETTLE = 2 * NOTES_WINDOW + 40;  // frames after a note's end before it is handed out
constexpr int32_t NOTES_CHUNK = 172;                     // frames gathered between two passes (one second)
constexpr int32_t NOTES_LONGEST = 30 * 172;              // frames a note may hold before it is cut (30 s)
constexpr double NOTES_VIBRATO_MIN_HZ = 3.0;             // rates looked for
constexpr double NOTES_VIBRATO_MAX_HZ = 10.0;
constexpr double NOTES_VIBRATO_MIN_CENTS = 8.0;  // smaller extents are not reported as vibrato
constexpr double NOTES_VIBRATO_FIT = 0.6;        // share of the movement the sinusoid must explain

// One final frame of the track.
struct NoteFrame {
    double time;       // seconds: the frame's centre
    float hz;          // 0 unvoiced
    float confidence;  // 0 ... 1
    float level_db;    // the frame's level (analysis/level.h)
};

// One note, as every writer gives it.
struct Note {
    double start_s;        // its first frame's time
    double end_s;          // its last frame's time plus one hop
    int32_t midi;          // the nearest equal-tempered note under the reference
    double cents;          // the median pitch's deviation from it, -50 ... 50
    double hz;             // the median frequency
    double drift_cents;    // the last third's median against the first third's
    double vibrato_hz;     // 0 where there is no vibrato
    double vibrato_cents;  // half peak-to-peak, 0 where there is no vibrato
};

// The last note handed out, which the next may be the ringing tail of.
struct NotesLast {
    int32_t known;  // 0 before the first note
    double end;     // its last frame's time
    double median;  // its pitch, semitones about A4 = 440 Hz
    float level;    // its median level in dB
};

// The streamed segmenter: frames go in in run order, notes come out.
struct NoteSegmenter {
    NotesLast last;
    double tuning;                  // A4 in hertz
    std::vector<NoteFrame> frames;  // from the first frame of the note not yet handed out
    int32_t fresh;                  // frames pushed since the last pass
};

// Begins a run with reference pitch `tuning` (hertz for A4).
void notes_begin(NoteSegmenter* segmenter, double tuning);

// Pushes the next frame; the notes that became final are appended to `out`.
void notes_push(NoteSegmenter* segmenter, const NoteFrame& frame, std::vector<Note>* out);

// After the last frame: every note left is appended to `out`.
void notes_finish(NoteSegmenter* segmenter, std::vector<Note>* out);

// The figures of one note from its frames [first, first + count) of
// `frames` (voiced or not; the unvoiced are left out), under `tuning`.
Note notes_describe(const NoteFrame* frames, int32_t count, double tuning);

// The whole segmentation of a track at once, through the streamed segmenter.
std::vector<Note> notes_of_frames(const std::vector<NoteFrame>& frames, double tuning);

// The nearest note to `hz` under `tuning` and the deviation from it in
// cents (-50 ... 50): 69 + 12 log2(hz / tuning), rounded.
int32_t notes_nearest(double hz, double tuning, double* cents);
