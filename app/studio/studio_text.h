// The studio's words: times as m:ss.mmm, frequencies as the nearest note
// with its deviation in cents ("A3 +4 c"), the ring's label and the status
// line. Plain text into fixed buffers with the system's own number
// formatting (core/fmt.h), so that every target prints the same bytes.
#pragma once

#include <cstdint>

constexpr int32_t STUDIO_TEXT_SIZE = 192;  // the longest status line and its terminator

// The nearest note of a frequency and its deviation, -50 ... +49 cents.
struct StudioNote {
    int32_t note;   // MIDI note number, 69 is A4
    int32_t cents;  // the frequency is `cents` hundredths of a semitone above the note
};

// The nearest note of `frequency` under a reference pitch for A4 in hertz
// (440 by default, app_tuning; the notes and cents count from it). The
// deviation is rounded to a whole cent first (half a cent up), then the
// note is the nearest to that: so a frequency half way between two notes
// is the upper one at -50 c, and no readout ever says +50 c. Returns 1, or
// 0 for no pitch (not above 0, not finite, or more than 1000 semitones
// from A4).
int32_t studio_nearest_note(double frequency, double reference, StudioNote* out);

// Seconds from the start of the sound to the first sample of analysis
// frame `frame` (a fractional frame gives the time between).
double studio_frame_seconds(double frame);

// `seconds` as minutes, seconds and milliseconds, rounded to the nearest
// millisecond: 83.4567 is "1:23.457"; minutes go on past 59. Below 0 (and
// NaN) is "0:00.000". Returns the length.
int32_t studio_format_time(double seconds, char out[STUDIO_TEXT_SIZE]);

// The note in scientific pitch notation with its deviation: "A3 +4 c",
// "C#5 -12 c", "E2 0 c". Returns the length.
int32_t studio_format_note(const StudioNote* note, char out[STUDIO_TEXT_SIZE]);

// An estimate as the settings' `labels` (APP_LABELS_*) name it, for the
// ring and the status line: "220.00 Hz A3 +4 c" (hz: the frequency first,
// two decimals truncated as the grid prints them), "A3 +4 c" (note), "A3
// +4 c 220.00 Hz" (both); "no pitch" for 0; the note under a reference
// pitch for A4 (studio_nearest_note). Returns the length.
int32_t studio_format_pitch(double frequency, int32_t labels, double reference, char out[STUDIO_TEXT_SIZE]);

// What the status line reports.
struct StudioStatus {
    const char* file;            // the sound's name (no folders); null or empty: none loaded
    const char* method;          // the analysis method's word
    int32_t labels;              // APP_LABELS_*: how pitches are named
    double seconds;              // the time read out: under the mouse, else the play position
    double frequency;            // the estimate there, 0 for no pitch
    double confidence;           // the method's confidence there, 0 ... 1; below 0 when it has none
    int32_t selection;           // 1 when a time range is selected
    double selection_seconds;    // its length
    double selection_frequency;  // its mean estimate over its voiced frames, 0 when none is voiced
    int32_t loop;                // 1 when playback loops
    const char* message;         // work under way ("analysing 37.50%"); null or empty: none
    float tuning;                // the reference pitch for A4 (AppOptions::tuning) the notes count from: 0 for 440
};

// The status line: "song.wav | cepstrum | 0:01.234 220.00 Hz A3 +4 c conf
// 0.87 | sel 0:01.250 mean 221.30 Hz A3 +5 c | loop", each part present
// only when there is something to say ("no file" without a sound). A line
// longer than the buffer is cut at a part's end. Returns the length.
int32_t studio_format_status(const StudioStatus* status, char out[STUDIO_TEXT_SIZE]);

// The mean of the voiced estimates (those above 0) among pitch[first ...
// end - 1], in double precision; 0 when none is voiced or the range is
// empty. The range is cut to [0, count).
double studio_mean_pitch(const float* pitch, int32_t count, int32_t first, int32_t end);
