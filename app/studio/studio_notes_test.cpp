// The studio's note layer: its notes against the track the batch tool
// segments (the same run, the same levels), the bars' geometry and
// labels, the status line's words and the summary.
#include "app/studio/studio_notes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/method.h"
#include "analysis/track.h"
#include "app/app.h"
#include "app/studio/studio_draw.h"

namespace {

// Builds a note whose hz agrees with its midi and cents under A4 = 440: midi 69 at -12.3 c gives
// about 436.9 Hz. The 440 is fixed, also in cases drawn under a 442 reference, whose expected row
// is worked out from midi and the reference alone. Drift is left at 0.
Note note_of(double start, double end, int32_t midi, double cents, double vibrato_hz = 0.0,
             double vibrato_cents = 0.0) {
    double hz = 440.0 * std::pow(2.0, (midi - 69 + cents / 100.0) / 12.0);
    return Note{start, end, midi, cents, hz, 0.0, vibrato_hz, vibrato_cents};
}

// Two held notes with a rest between, and a glide into the second.
std::vector<int16_t> phrase() {
    std::vector<int16_t> out;
    double phase = 0.0;
    for (int32_t i = 0; i < 44100 * 2; ++i) {
        double t = i / 44100.0;
        // 196 Hz up to 0.7 s, silence up to 0.9 s, then a rise from 280 Hz that meets the held 300
        // Hz at 1.0 s (290 Hz at 0.95 s), so the pitch does not step where the glide ends.
        double hz = t < 0.7 ? 196.0 : (t < 0.9 ? 0.0 : (t < 1.0 ? 280.0 + 200.0 * (t - 0.9) : 300.0));
        // The phase is summed sample by sample because the frequency changes; computing it as hz
        // times t would make the wave jump during the glide. In the rest it stands still.
        phase += 2.0 * std::numbers::pi * hz / 44100.0;
        // The two partials stay within 1.5 times 6000, so the cast to 16 bits cannot overflow.
        double v = hz > 0.0 ? 6000.0 * (std::sin(phase) + 0.5 * std::sin(2.0 * phase)) : 0.0;
        out.push_back(static_cast<int16_t>(v));
    }
    return out;
}

struct Collected {
    std::vector<NoteFrame> frames;
};

// Appends each batch in the order it comes, so an index into frames is the run's frame number,
// which the test below relies on when it feeds from frame 0.
int32_t collect(void* user, const TrackFrames& f) {
    Collected* c = static_cast<Collected*>(user);
    for (size_t i = 0; i < f.count; ++i)
        c->frames.push_back(
            {track_frame_time(f.starts[i], f.bytes_per_frame, 1), f.estimates[i], f.confidence[i], f.level[i]});
    return 1;
}

}  // namespace

// The studio's run hands the notes its final frames in batches of its own
// size; the notes are those of the track as the batch tool's run streams it
// (its levels asked for), whatever the batches.
TEST(StudioNotesTest, TheRunsFramesGiveTheBatchToolsNotes) {
    std::vector<int16_t> samples = phrase();
    SoundData sound = {nullptr, samples.data(), static_cast<int32_t>(samples.size() * 2), 0};
    Collected tool;
    TrackSink sink = {&tool, collect};
    TrackRequest request = {2, 0, nullptr, nullptr};
    request.method = PITCH_METHOD_ACCURATE;
    request.sink = &sink;
    // Without this request there would be no levels for collect to read from f.level.
    request.level = 1;
    PitchTrack track;
    ASSERT_EQ(track_of_sound(&sound, request, &track), 1);
    std::vector<Note> want = notes_of_frames(tool.frames, 442.0);
    // The rest splits the phrase and the glide adds no third note. Fixing the count also keeps the
    // comparison below from passing on two empty lists.
    ASSERT_EQ(want.size(), 2u);

    // The studio's side: the estimates and confidences alone, in uneven
    // batches, the times and levels worked out from the sound.
    std::vector<float> hz, confidence;
    for (const NoteFrame& f : tool.frames) {
        hz.push_back(f.hz);
        confidence.push_back(f.confidence);
    }
    // One frame a call, a size that does not follow any round number of frames, and one larger
    // than the whole track of a few hundred frames, which then arrives in a single call.
    for (int32_t batch : {1, 7, 4096}) {
        StudioNotes* notes = studio_notes_new();
        ASSERT_NE(notes, nullptr);
        // The same 442 Hz as the expected notes were cut under; another tuning would shift their
        // cents and the CSV would differ.
        studio_notes_begin(notes, 442.0);
        for (size_t first = 0; first < hz.size(); first += static_cast<size_t>(batch)) {
            // The last batch is cut to what is left, so that no call reads past the end of the two
            // vectors.
            int32_t n = static_cast<int32_t>(std::min(hz.size() - first, static_cast<size_t>(batch)));
            studio_notes_final(notes, &sound, static_cast<int64_t>(first), n, hz.data() + first,
                               confidence.data() + first);
        }
        // Has to come before the comparison: notes still held by the segmenter are added only
        // here.
        studio_notes_end(notes);
        EXPECT_EQ(studio_notes_csv(notes->notes.data(), notes->notes.size()),
                  studio_notes_csv(want.data(), want.size()))
            << batch;
        studio_notes_free(notes);
    }
}

TEST(StudioNotesTest, BarsLieOnTheirNoteLinesOnBothAxes) {
    // The cases sit on the edges of the bands: 10.0 c under a band of 10 is still in tune and 25.0
    // c is still near, while -25.6 c is off. Deviations of 0.4 c either way lose their sign in the
    // label, and 49.5 c rounds up to 50.
    struct Case {
        int32_t axis;
        Note note;
        double reference, in_tune;
        int32_t band;
        const char* label;
    } cases[] = {
        {APP_AXIS_SEMITONE, note_of(1.0, 1.5, 69, -12.3), 440.0, 10.0, STUDIO_NOTE_NEAR, "-12 c"},
        {APP_AXIS_SEMITONE, note_of(0.2, 0.4, 60, 3.0), 440.0, 10.0, STUDIO_NOTE_IN_TUNE, "+3 c"},
        {APP_AXIS_SEMITONE, note_of(0.2, 0.4, 60, 0.4), 442.0, 10.0, STUDIO_NOTE_IN_TUNE, "0 c"},
        {APP_AXIS_SEMITONE, note_of(0.2, 0.4, 60, -0.4), 442.0, 10.0, STUDIO_NOTE_IN_TUNE, "0 c"},
        {APP_AXIS_HZ, note_of(2.0, 2.25, 64, 25.0), 440.0, 10.0, STUDIO_NOTE_NEAR, "+25 c"},
        {APP_AXIS_HZ, note_of(2.0, 2.25, 64, -25.6), 440.0, 10.0, STUDIO_NOTE_OFF, "-26 c"},
        {APP_AXIS_HZ, note_of(2.0, 2.25, 64, 12.0), 440.0, 15.0, STUDIO_NOTE_IN_TUNE, "+12 c"},
        {APP_AXIS_HZ, note_of(2.0, 2.25, 64, 10.0), 440.0, 10.0, STUDIO_NOTE_IN_TUNE, "+10 c"},
        {APP_AXIS_HZ, note_of(2.0, 2.25, 64, 49.5), 440.0, 1.0, STUDIO_NOTE_OFF, "+50 c"},
    };
    for (const Case& c : cases) {
        StudioView view = studio_view_make(1000.0, 400.0, 1000, c.axis);
        // Frames 100 to 600 over 1000 columns make a frame two columns wide. A note from 1.0 s
        // starts at frame 170.27, so at column 140.5. The notes from 0.2 to 0.4 s fall left of the
        // plot, at columns -135.1 to -66.2: their bars are expected unclipped, and found there by
        // the mouse.
        view.start = 100.0;
        view.span = 500.0;
        view.low = c.axis == APP_AXIS_HZ ? 100.0 : 50.0;
        view.high = c.axis == APP_AXIS_HZ ? 700.0 : 80.0;
        StudioNoteBar bar = studio_note_bar(&view, c.note, c.reference, c.in_tune);
        // A frame's centre is 512 samples past its start, a hop is 256.
        double first = (c.note.start_s * 44100.0 - 512.0) / 256.0, end = (c.note.end_s * 44100.0 - 512.0) / 256.0;
        EXPECT_NEAR(bar.left, (first - 100.0) * 2.0, 1e-9) << c.label;
        EXPECT_NEAR(bar.right, (end - 100.0) * 2.0, 1e-9) << c.label;
        // The line is that of the note's midi number, not of its own hz, so a flat or sharp note
        // still lies on its note's line and only the band and label tell the deviation.
        double line = studio_axis_value(c.axis, studio_note_frequency(c.note.midi, c.reference));
        EXPECT_NEAR(bar.row, (view.high - line) / (view.high - view.low) * 400.0, 1e-9) << c.label;
        EXPECT_EQ(bar.band, c.band) << c.label;
        EXPECT_STREQ(bar.label, c.label);
        // The mouse on the bar finds it; a bar's height off, or past its end, does not.
        Note one[] = {c.note};
        double x = 0.5 * (bar.left + bar.right);
        // Two rows off the centre is still inside the five-row bar. Twelve rows is beyond its half
        // height plus the hover rows, 2.5 + 4 = 6.5.
        EXPECT_EQ(studio_note_at(&view, one, 1, c.reference, x, bar.row + 2.0), 0) << c.label;
        EXPECT_EQ(studio_note_at(&view, one, 1, c.reference, x, bar.row - 12.0), -1) << c.label;
        EXPECT_EQ(studio_note_at(&view, one, 1, c.reference, bar.right + 1.0, bar.row), -1) << c.label;
    }
}

TEST(StudioNotesTest, TheStatusLineNamesTheNote) {
    // The fields are written out rather than made by note_of, to pin the rounding: 436.93 becomes
    // 436.9, 0.0116 s becomes 0.012 and 17.96 c becomes +18. Drift is set in two cases and must
    // not appear; a vibrato of 0 leaves its words out.
    struct Case {
        Note note;
        const char* want;
    } cases[] = {
        {{1.2, 1.85, 69, -12.2, 436.93, 3.0, 5.62, 24.4},
         "note A4 -12 c 436.9 Hz, 0:01.200-0:01.850, vibrato 5.6 Hz 24 c"},
        {{0.0116, 0.8011, 57, 0.0, 220.0006, 0.0, 0.0, 0.0}, "note A3 0 c 220.0 Hz, 0:00.012-0:00.801"},
        {{61.5, 63.25, 73, 17.96, 563.98, -2.0, 0.0, 0.0}, "note C#5 +18 c 564.0 Hz, 1:01.500-1:03.250"},
    };
    for (const Case& c : cases) {
        char out[STUDIO_TEXT_SIZE];
        EXPECT_EQ(studio_note_status(c.note, out), static_cast<int32_t>(std::strlen(c.want)));
        EXPECT_STREQ(out, c.want);
    }
}

TEST(StudioNotesTest, TheSummaryOfASelectionOrTheWholeFile) {
    // Middles at frames about 170, 342, 514, 686 and 858.
    std::vector<Note> notes = {note_of(0.9, 1.1, 60, -4.0), note_of(1.9, 2.1, 62, 8.0), note_of(2.9, 3.1, 64, -31.0),
                               note_of(3.9, 4.1, 65, 14.0), note_of(4.9, 5.1, 67, 20.0)};
    int32_t n = static_cast<int32_t>(notes.size());
    char out[STUDIO_TEXT_SIZE];

    // The range holds every middle, as for the whole file. The cents are -4, 8, -31, 14 and 20:
    // two lie within 10, four within 25, and they sum to 7, so the mean is 1.4.
    StudioNoteSummary all = studio_note_summary(notes.data(), n, 0.0, 2000.0, 10.0);
    EXPECT_EQ(all.count, 5);
    EXPECT_EQ(all.within_band, 2);
    EXPECT_EQ(all.within_near, 4);
    EXPECT_NEAR(all.mean, 1.4, 1e-12);
    double squares = 5.4 * 5.4 + 6.6 * 6.6 + 32.4 * 32.4 + 12.6 * 12.6 + 18.6 * 18.6;
    // Divided by the count, not by one less: 1627.2 / 5 = 325.44, whose root prints as 18.0.
    EXPECT_NEAR(all.spread, std::sqrt(squares / 5.0), 1e-12);
    EXPECT_EQ(all.flattest, 2);
    EXPECT_EQ(all.sharpest, 4);
    studio_note_summary_text(all, notes.data(), 10.0, out);
    EXPECT_STREQ(out,
                 "5 notes: 2 within 10 c, 4 within 25 c\n"
                 "mean +1.4 c, spread 18.0 c, flattest E4 -31 c, sharpest G4 +20 c");

    // A selection from frame 300 to 700 holds the middle three; the band is 15 c.
    StudioNoteSummary some = studio_note_summary(notes.data(), n, 300.0, 700.0, 15.0);
    EXPECT_EQ(some.count, 3);
    EXPECT_EQ(some.within_band, 2);
    // Indices count from the start of the whole array, not from the selection's first note, since
    // the text looks the notes up in that same array.
    EXPECT_EQ(some.flattest, 2);
    EXPECT_EQ(some.sharpest, 3);
    studio_note_summary_text(some, notes.data(), 15.0, out);
    EXPECT_STREQ(out,
                 "3 notes: 2 within 15 c, 2 within 25 c\n"
                 "mean -3.0 c, spread 19.9 c, flattest E4 -31 c, sharpest F4 +14 c");

    // The last middle is at about frame 858, so nothing falls in this range. The indices are then
    // -1 and the text must not use them to look up a note.
    StudioNoteSummary none = studio_note_summary(notes.data(), n, 900.0, 1000.0, 10.0);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.flattest, -1);
    studio_note_summary_text(none, notes.data(), 10.0, out);
    EXPECT_STREQ(out, "no notes");
}
