// The segmentation on synthetic tracks whose notes are known: each case a
// track of frames made here and the notes it must give.
#include "notes/notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// One hop in seconds, about 5.8 ms. It is both the spacing of the synthetic frames and the amount
// by which a note's end lies past its last frame's time.
constexpr double HOP = 1.0 / NOTES_FRAME_RATE;

// A track from a function of time: its pitch in hertz (0 unvoiced) and its level in dB.
std::vector<NoteFrame> track_of(double seconds, const std::function<double(double)>& hz,
                                const std::function<double(double)>& level) {
    // Time is computed from the index rather than summed, so rounding does not build up over a
    // long track. The confidences fall on either side of NOTES_MIN_CONFIDENCE: 0.95 counts as
    // voiced, and 0.1 goes with a pitch of 0.
    std::vector<NoteFrame> frames;
    for (int32_t i = 0; i * HOP < seconds; ++i) {
        double t = i * HOP;
        double f = hz(t);
        frames.push_back({t, static_cast<float>(f), f > 0 ? 0.95f : 0.1f, static_cast<float>(level(t))});
    }
    return frames;
}

// Always relative to A4 = 440 Hz, whatever tuning a case passes to the segmenter. For example,
// note 60 at +17 cents is 8.83 semitones under A4, about 264.2 Hz.
double cents_to_hz(double midi, double cents) { return 440.0 * std::pow(2.0, (midi - 69.0 + cents / 100.0) / 12.0); }

// Times are in seconds. A vibrato of 0 is itself an expectation: the note must report none, and
// its drift is then checked too.
struct Expected {
    double start, end;
    int32_t midi;
    double cents;
    double vibrato_hz, vibrato_cents;  // -1: not checked
};

struct Case {
    const char* name;
    double seconds;
    std::function<double(double)> hz;
    std::function<double(double)> level;
    std::vector<Expected> notes;
    // Last and defaulted, so that a case names a tuning only when it departs from 440 Hz.
    double tuning = 440.0;
};

// With the level constant there is no dip or rise to read, so only pitch and voicing can divide
// the track.
double flat(double) { return -20.0; }

TEST(Notes, SyntheticTracks) {
    const double PI = 3.141592653589793;
    const std::vector<Case> cases = {
        {"steady A4",
         1.5,
         [](double t) { return t >= 0.2 && t < 1.2 ? 440.0 : 0.0; },
         flat,
         {{0.2, 1.2, 69, 0.0, 0, 0}}},
        {"two notes legato, detuned +17 and -23 c",
         1.6,
         [](double t) { return t < 0.8 ? cents_to_hz(60, 17) : cents_to_hz(64, -23); },
         flat,
         {{0.0, 0.8, 60, 17.0, 0, 0}, {0.8, 1.6, 64, -23.0, 0, 0}}},
        {"a glide between two notes is no note of its own",
         1.6,
         [](double t) {
             if (t < 0.7) return cents_to_hz(57, 0);
             // Five semitones in 0.12 s is about 20 frames, more than NOTES_SHORTEST, so length
             // alone would not rule the glide out; its steepness has to. The expected boundary is
             // the glide's middle, 0.76 s.
             if (t < 0.82) return cents_to_hz(57 + 5 * (t - 0.7) / 0.12, 0);
             return cents_to_hz(62, 0);
         },
         flat,
         {{0.0, 0.76, 57, 0.0, 0, 0}, {0.76, 1.6, 62, 0.0, 0, 0}}},
        {"a scoop into a note belongs to it",
         1.2,
         [](double t) {
             if (t < 0.1) return 0.0;
             // The rise of 200 cents counts from 0.1 s as part of the note. It fills less than
             // half of the note's first third (about 0.37 s), so neither the median pitch nor the
             // drift is pulled down by it.
             if (t < 0.2) return cents_to_hz(67, -200 + 200 * (t - 0.1) / 0.1);
             return cents_to_hz(67, 0);
         },
         flat,
         {{0.1, 1.2, 67, 0.0, 0, 0}}},
        {"vibrato 5.5 Hz, 40 c: one note",
         2.0,
         [&](double t) { return t < 1.8 ? cents_to_hz(64, 40 * std::sin(2 * PI * 5.5 * t)) : 0.0; },
         flat,
         {{0.0, 1.8, 64, 0.0, 5.5, 40.0}}},
        {"vibrato 6.5 Hz, 54 c",
         1.3,
         [&](double t) { return t >= 0.2 ? cents_to_hz(61, 54 * std::sin(2 * PI * 6.5 * t)) : 0.0; },
         flat,
         {{0.2, 1.3, 61, 0.0, 6.5, 54.0}}},
        {"vibrato 6.8 Hz, 15 c over a detuned note",
         1.5,
         [&](double t) { return cents_to_hz(72, -12 + 15 * std::sin(2 * PI * 6.8 * t)); },
         flat,
         {{0.0, 1.5, 72, -12.0, 6.8, 15.0}}},
        {"a repeated note seen only in a dip of the level",
         1.6,
         [](double) { return cents_to_hz(62, 5); },
         [](double t) { return std::fabs(t - 0.8) < 0.02 ? -40.0 : -20.0; },
         {{0.0, 0.78, 62, 5.0, 0, 0}, {0.82, 1.6, 62, 5.0, 0, 0}}},
        {"staccato with rests",
         1.5,
         [](double t) {
             // Each half second is voiced for its first 0.25 s and silent for the rest, giving the
             // pitches 60, 67 and 60 in turn.
             double in = std::fmod(t, 0.5);
             return in < 0.25 ? cents_to_hz(t < 0.5 ? 60 : t < 1.0 ? 67 : 60, 0) : 0.0;
         },
         flat,
         {{0.0, 0.25, 60, 0.0, 0, 0}, {0.5, 0.75, 67, 0.0, 0, 0}, {1.0, 1.25, 60, 0.0, 0, 0}}},
        {"A4 = 415 Hz names 415 Hz A4", 1.0, [](double) { return 415.0; }, flat, {{0.0, 1.0, 69, 0.0, 0, 0}}, 415.0},
    };
    for (const Case& c : cases) {
        std::vector<NoteFrame> frames = track_of(c.seconds, c.hz, c.level);
        std::vector<Note> notes = notes_of_frames(frames, c.tuning);
        // Must stop the test on a mismatch, since the loop below indexes both lists with the same
        // k.
        ASSERT_EQ(notes.size(), c.notes.size()) << c.name;
        for (size_t k = 0; k < notes.size(); ++k) {
            const Note& n = notes[k];
            const Expected& e = c.notes[k];
            // 0.03 s is about five hops, room for a boundary placed a few frames off.
            EXPECT_NEAR(n.start_s, e.start, 0.03) << c.name << " note " << k;
            EXPECT_NEAR(n.end_s, e.end, 0.03) << c.name << " note " << k;
            EXPECT_EQ(n.midi, e.midi) << c.name << " note " << k;
            // A vibrato note's centre is a median over sampled cycles, so it is allowed 3 cents
            // where a steady pitch gets 0.2.
            EXPECT_NEAR(n.cents, e.cents, e.vibrato_cents > 0 ? 3.0 : 0.2) << c.name << " note " << k;
            EXPECT_NEAR(n.vibrato_hz, e.vibrato_hz, 0.05) << c.name << " note " << k;
            EXPECT_NEAR(n.vibrato_cents, e.vibrato_cents, 1.0) << c.name << " note " << k;
            if (e.vibrato_cents == 0) {
                EXPECT_NEAR(n.drift_cents, 0.0, 0.5) << c.name << " note " << k;
            }
        }
    }
}

// A long track goes through the segmenter a second at a time and keeps
// only what it still needs: every note is handed out once, in order, and a
// note held longer than NOTES_LONGEST frames is cut there.
TEST(Notes, LongTracksStreamInBoundedPieces) {
    // Notes of 0.5 s alternate between 60 and 62, so 120 s must give 240 of them, the even indices
    // being 60.
    std::vector<NoteFrame> frames = track_of(
        120.0, [](double t) { return cents_to_hz(std::fmod(t, 1.0) < 0.5 ? 60 : 62, 0); }, flat);
    NoteSegmenter segmenter;
    notes_begin(&segmenter, 440.0);
    std::vector<Note> notes;
    size_t most_held = 0;
    for (const NoteFrame& f : frames) {
        notes_push(&segmenter, f, &notes);
        // Measured after every push, so the peak just before a pass drops its finished notes is
        // caught.
        most_held = std::max(most_held, segmenter.frames.size());
    }
    notes_finish(&segmenter, &notes);
    ASSERT_EQ(notes.size(), 240u);
    for (size_t k = 0; k < notes.size(); ++k) {
        EXPECT_NEAR(notes[k].start_s, 0.5 * static_cast<double>(k), 0.03) << k;
        EXPECT_EQ(notes[k].midi, k % 2 ? 62 : 60) << k;
    }
    // The bound is 108 frames of look-ahead, 172 gathered between passes and two notes of 87
    // frames (0.5 s rounded up), 454 in all, against over 20000 frames pushed.
    EXPECT_LT(most_held, static_cast<size_t>(NOTES_SETTLE + NOTES_CHUNK + 2 * 87));

    std::vector<Note> held = notes_of_frames(track_of(
                                                 70.0, [](double) { return 440.0; }, flat),
                                             440.0);
    // NOTES_LONGEST is 5160 frames, about 29.95 s, so 70 s is cut twice and leaves a third piece
    // of about 10.1 s. The pieces share one pitch and still must not be joined again.
    ASSERT_EQ(held.size(), 3u);
    EXPECT_NEAR(held[0].end_s - held[0].start_s, NOTES_LONGEST / NOTES_FRAME_RATE, 0.01);
    // A cut loses no time: an end is the last frame's time plus one hop, which is where the next
    // piece's first frame lies.
    EXPECT_NEAR(held[1].start_s, held[0].end_s, 0.01);
    EXPECT_NEAR(held[2].end_s, 70.0, 0.01);
}

// The nearest note and its cents under a reference, at the edges of a note.
TEST(Notes, NearestNoteUnderAReference) {
    // The last two rows straddle the rounding point: 452.8 Hz is 49.64 cents above A4 and stays
    // 69, while 453.0 Hz is about 50.4 above and becomes 70 at -49.6. Under 415 Hz, 440 Hz lies
    // 101.27 cents up, hence 70 at +1.27.
    struct {
        double hz, tuning;
        int32_t midi;
        double cents;
    } cases[] = {
        {440.0, 440.0, 69, 0.0},    {415.0, 415.0, 69, 0.0},   {440.0, 415.0, 70, 1.2706},
        {261.6256, 440.0, 60, 0.0}, {452.8, 440.0, 69, 49.64}, {453.0, 440.0, 70, -49.6},
    };
    for (const auto& c : cases) {
        double cents = 0;
        EXPECT_EQ(notes_nearest(c.hz, c.tuning, &cents), c.midi) << c.hz << " " << c.tuning;
        EXPECT_NEAR(cents, c.cents, 0.05) << c.hz << " " << c.tuning;
    }
}

}  // namespace
