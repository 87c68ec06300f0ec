// The studio's words: notes and cents with their rounding at the half cent
// and at the boundary between two notes, times, the ring's label for each
// `labels` setting, the status line, and a selection's mean pitch.
#include "app/studio/studio_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/app.h"

namespace {

// The frequency `cents` hundredths of a semitone above A4.
double above_a4(double cents) { return 440.0 * std::pow(2.0, cents / 1200.0); }

TEST(StudioText, NearestNoteRoundsTheCentsFirst) {
    struct Case {
        double cents_from_a4;
        int32_t note, cents;
    };
    const Case cases[] = {
        {0.0, 69, 0},
        {4.0, 69, 4},
        {-1200.0 + 4.0, 57, 4},  // A3 +4 c
        {4.49, 69, 4},           // the half cent: below it down ...
        {4.51, 69, 5},           // ... above it up
        {-4.49, 69, -4},
        {-4.51, 69, -5},
        {49.4, 69, 49},    // the boundary with A#4: still A4 ...
        {49.6, 70, -50},   // ... rounds to 50 c, which is A#4 -50 c, never A4 +50 c
        {50.0, 70, -50},   // exactly between: the upper note
        {-50.4, 69, -50},  // A4 -50 c ...
        {-50.6, 68, 49},   // ... and just beyond it G#4 +49 c
        {100.0, 70, 0},
        {-3600.0 - 3.0, 33, -3},  // A1 -3 c
        {3900.0 + 12.0, 108, 12},
    };
    for (const Case& c : cases) {
        StudioNote n;
        ASSERT_EQ(studio_nearest_note(above_a4(c.cents_from_a4), 440.0, &n), 1) << c.cents_from_a4;
        EXPECT_EQ(n.note, c.note) << c.cents_from_a4;
        EXPECT_EQ(n.cents, c.cents) << c.cents_from_a4;
    }
    for (double none : {0.0, -100.0, std::nan(""), HUGE_VAL, 1e-300}) {
        StudioNote n = {5, 5};
        EXPECT_EQ(studio_nearest_note(none, 440.0, &n), 0) << none;
        EXPECT_EQ(n.note, 0);
        EXPECT_EQ(n.cents, 0);
    }
}

TEST(StudioText, CentsStayWithinTheirRangeEverywhere) {
    // A sweep through four octaves in steps of a tenth of a cent: the
    // deviation is always -50 ... +49 and the note and cents together give
    // the frequency to within half a cent.
    for (int32_t tenth = -24000; tenth <= 24000; ++tenth) {
        double cents = tenth / 10.0;
        StudioNote n;
        ASSERT_EQ(studio_nearest_note(above_a4(cents), 440.0, &n), 1);
        ASSERT_GE(n.cents, -50);
        ASSERT_LE(n.cents, 49);
        ASSERT_LE(std::fabs((n.note - 69) * 100.0 + n.cents - cents), 0.5 + 1e-6) << cents;
    }
}

TEST(StudioText, Times) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0:00.000"},    {1.234, "0:01.234"},        {83.4567, "1:23.457"}, {59.9996, "1:00.000"},
        {0.0004, "0:00.000"}, {0.0005, "0:00.001"},       {600.0, "10:00.000"},  {3725.1, "62:05.100"},
        {-3.0, "0:00.000"},   {std::nan(""), "0:00.000"},
    };
    char out[STUDIO_TEXT_SIZE];
    for (const Case& c : cases) {
        EXPECT_EQ(studio_format_time(c.seconds, out), static_cast<int32_t>(std::strlen(c.text)));
        EXPECT_STREQ(out, c.text) << c.seconds;
    }
    // Frame 172 starts 172 x 256 samples in: 0.998 s.
    EXPECT_NEAR(studio_frame_seconds(172.0), 172.0 * 256.0 / 44100.0, 1e-15);
}

TEST(StudioText, NotesAndPitchesByLabels) {
    char out[STUDIO_TEXT_SIZE];
    struct NoteCase {
        StudioNote note;
        const char* text;
    };
    const NoteCase notes[] = {
        {{57, 4}, "A3 +4 c"},
        {{73, -12}, "C#5 -12 c"},
        {{40, 0}, "E2 0 c"},
        {{70, -50}, "A#4 -50 c"},
    };
    for (const NoteCase& c : notes) {
        studio_format_note(&c.note, out);
        EXPECT_STREQ(out, c.text);
    }

    struct PitchCase {
        double frequency;
        int32_t labels;
        const char* text;
    };
    double a3 = above_a4(-1200.0 + 4.0);  // 220.509 Hz
    const PitchCase pitches[] = {
        {a3, APP_LABELS_HZ, "220.50 Hz A3 +4 c"},   {a3, APP_LABELS_NOTE, "A3 +4 c"},
        {a3, APP_LABELS_BOTH, "A3 +4 c 220.50 Hz"}, {0.0, APP_LABELS_HZ, "no pitch"},
        {0.0, APP_LABELS_NOTE, "no pitch"},         {440.0, APP_LABELS_HZ, "440.00 Hz A4 0 c"},
    };
    for (const PitchCase& c : pitches) {
        studio_format_pitch(c.frequency, c.labels, 440.0, out);
        EXPECT_STREQ(out, c.text) << c.labels;
    }
}

TEST(StudioText, StatusLine) {
    char out[STUDIO_TEXT_SIZE];
    StudioStatus s = {};
    s.method = "cepstrum";
    EXPECT_GT(studio_format_status(&s, out), 0);
    EXPECT_STREQ(out, "no file | cepstrum");

    s.file = "song.wav";
    s.seconds = 1.234;
    s.frequency = 440.0;
    s.confidence = -1.0;
    studio_format_status(&s, out);
    EXPECT_STREQ(out, "song.wav | cepstrum | 0:01.234 440.00 Hz A4 0 c");

    s.method = "accurate";
    s.confidence = 0.875;
    s.labels = APP_LABELS_NOTE;
    s.selection = 1;
    s.selection_seconds = 1.25;
    s.selection_frequency = 0.0;
    s.loop = 1;
    studio_format_status(&s, out);
    EXPECT_STREQ(out, "song.wav | accurate | 0:01.234 A4 0 c conf 0.87 | sel 0:01.250 mean no pitch | loop");

    s.message = "analysing 37.50%";
    s.selection = 0;
    s.loop = 0;
    studio_format_status(&s, out);
    EXPECT_STREQ(out, "song.wav | accurate | analysing 37.50% | 0:01.234 A4 0 c conf 0.87");

    // A name too long for the line leaves out whole parts, never half of one.
    std::string name(STUDIO_TEXT_SIZE - 20, 'x');
    s.file = name.c_str();
    int32_t n = studio_format_status(&s, out);
    EXPECT_LT(n, STUDIO_TEXT_SIZE);
    EXPECT_EQ(std::string(out), name + " | accurate");
}

// Under another reference pitch the notes and cents count from it: its own
// A4 reads 0 c, and 440 Hz is what it is against it.
TEST(StudioText, NotesAndCentsUnderAnotherReference) {
    struct Case {
        double frequency, reference;
        int32_t note, cents;  // 1200 log2(f / reference), rounded, from A4
    };
    const Case cases[] = {
        {415.0, 415.0, 69, 0},   {442.0, 442.0, 69, 0}, {466.0, 466.0, 69, 0},
        {221.0, 442.0, 57, 0},   {440.0, 415.0, 70, 1},  // +101.27 c
        {440.0, 442.0, 69, -8},                          // -7.85 c
        {415.0, 466.0, 67, -1},                          // -200.66 c
        {466.0, 440.0, 70, -1},                          // +99.39 c
        {430.5, 415.0, 70, -37},                         // +63.48 c
        {220.0, 442.0, 57, -8},                          // -1207.85 c
    };
    for (const Case& c : cases) {
        StudioNote n;
        ASSERT_EQ(studio_nearest_note(c.frequency, c.reference, &n), 1) << c.frequency << " " << c.reference;
        EXPECT_EQ(n.note, c.note) << c.frequency << " " << c.reference;
        EXPECT_EQ(n.cents, c.cents) << c.frequency << " " << c.reference;
    }

    struct PitchCase {
        double frequency, reference;
        int32_t labels;
        const char* text;
    };
    const PitchCase pitches[] = {
        {440.0, 415.0, APP_LABELS_HZ, "440.00 Hz A#4 +1 c"},
        {415.0, 415.0, APP_LABELS_BOTH, "A4 0 c 415.00 Hz"},
        {440.0, 442.0, APP_LABELS_NOTE, "A4 -8 c"},
        {0.0, 442.0, APP_LABELS_HZ, "no pitch"},
    };
    char out[STUDIO_TEXT_SIZE];
    for (const PitchCase& c : pitches) {
        studio_format_pitch(c.frequency, c.labels, c.reference, out);
        EXPECT_STREQ(out, c.text) << c.frequency << " " << c.reference;
    }

    // The status line's readout and selection mean follow the record's
    // tuning; 0 there, and 440, are the default.
    StudioStatus s = {};
    s.file = "song.wav";
    s.method = "cepstrum";
    s.seconds = 1.0;
    s.frequency = 442.0;
    s.confidence = -1.0;
    s.selection = 1;
    s.selection_seconds = 0.5;
    s.selection_frequency = 221.0;
    const struct {
        float tuning;
        const char* line;
    } lines[] = {
        {442.0f, "song.wav | cepstrum | 0:01.000 442.00 Hz A4 0 c | sel 0:00.500 mean 221.00 Hz A3 0 c"},
        {0.0f, "song.wav | cepstrum | 0:01.000 442.00 Hz A4 +8 c | sel 0:00.500 mean 221.00 Hz A3 +8 c"},
        {440.0f, "song.wav | cepstrum | 0:01.000 442.00 Hz A4 +8 c | sel 0:00.500 mean 221.00 Hz A3 +8 c"},
        {415.0f, "song.wav | cepstrum | 0:01.000 442.00 Hz A#4 +9 c | sel 0:00.500 mean 221.00 Hz A#3 +9 c"},
    };
    for (const auto& l : lines) {
        s.tuning = l.tuning;
        studio_format_status(&s, out);
        EXPECT_STREQ(out, l.line) << l.tuning;
    }
}

TEST(StudioText, MeanPitchOfTheVoicedFrames) {
    const float pitch[] = {0.0f, 100.0f, 200.0f, 0.0f, 300.0f, 1000.0f};
    struct Case {
        int32_t first, end;
        double mean;
    };
    const Case cases[] = {
        {0, 5, 200.0},  {1, 2, 100.0},   {0, 1, 0.0}, {3, 4, 0.0}, {4, 6, 650.0},
        {-5, 3, 150.0}, {5, 99, 1000.0}, {3, 3, 0.0}, {4, 2, 0.0},
    };
    for (const Case& c : cases) EXPECT_EQ(studio_mean_pitch(pitch, 6, c.first, c.end), c.mean) << c.first;
}

}  // namespace
