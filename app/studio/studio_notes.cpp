/*
 * Turns the frames of a pitch run into notes, then places, words, sums up and draws them over the
 * plot. A run reports through the hooks of studio_notes_sink: room is made for a frame's level
 * before it is analysed, the level is filled in during analysis, and the final estimates join it
 * on their way into the segmenter. The levels held between those steps are the state the hooks
 * share, indexed from `levels_first`. A record is begun, fed in frame order and ended; after that
 * it takes no more frames until begun again. The geometry, text and drawing functions only read
 * finished notes.
 */
#include "app/studio/studio_notes.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "analysis/level.h"
#include "analysis/pitch.h"
#include "analysis/track.h"
#include "app/studio/studio_draw.h"
#include "core/fmt.h"
#include "core/math.h"
#include "render/font.h"

// --- The record and its feeding.

StudioNotes* studio_notes_new() {
    // Null when memory runs out. Otherwise the record comes back already begun, so it can be fed
    // without a further call.
    StudioNotes* notes = new (std::nothrow) StudioNotes{};
    if (notes != nullptr) studio_notes_begin(notes, NOTES_DEFAULT_TUNING);
    return notes;
}

void studio_notes_free(StudioNotes* notes) { delete notes; }

// Drops the notes and levels of the run before and restarts the chain of frame starts at byte 0,
// so the next final frames must be those from the sound's beginning. `frames` needs no reset: it
// is scratch, resized and refilled at each use.
void studio_notes_begin(StudioNotes* notes, double tuning) {
    notes_begin(&notes->segmenter, tuning);
    notes->notes.clear();
    notes->feeding = 1;
    notes->next_start = 0;
    notes->levels.clear();
    notes->levels_first = 0;
}

void studio_notes_feed(StudioNotes* notes, const NoteFrame* frames, int32_t count) {
    if (!notes->feeding) return;
    for (int32_t i = 0; i < count; ++i) notes_push(&notes->segmenter, frames[i], &notes->notes);
}

void studio_notes_end(StudioNotes* notes) {
    // Clearing `feeding` makes a second end do nothing, so the segmenter is finished once, and
    // makes late frames fall away in studio_notes_feed.
    if (!notes->feeding) return;
    notes_finish(&notes->segmenter, &notes->notes);
    notes->feeding = 0;
}

// Joins each final estimate with its time and level and feeds the result. Runs of frames must
// arrive in order and without gaps: `first` only finds the held level, while the time comes from
// `next_start`, which moves one frame per estimate whatever `first` says. A null `confidence` is
// fed as 0.
void studio_notes_final(StudioNotes* notes, const SoundData* sound, int64_t first, int32_t count, const float* hz,
                        const float* confidence) {
    if (!notes->feeding || count <= 0) return;
    int32_t bytes_per_frame = sound->stereo ? 4 : 2;
    notes->frames.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // The run's own chain of frame starts (analysis/run.h), so that each
        // frame's time and level are those velmora-pitch gives it.
        int64_t start = notes->next_start;
        int32_t consumed = analysis_frame_bytes(sound->size, sound->stereo, start);
        notes->next_start = analysis_next_start(sound->size, start, consumed);
        // The frame's place in `levels`. It falls outside when no slot was made for the frame, and
        // the level then counts as unmeasured.
        int64_t held = first + i - notes->levels_first;
        float level = held >= 0 && held < static_cast<int64_t>(notes->levels.size())
                          ? notes->levels[static_cast<size_t>(held)]
                          : std::nanf("");
        // NaN means that no analysing thread left a level here, so it is measured from the sound
        // itself. The byte offset is capped because level_frame is given a 32-bit one.
        if (std::isnan(level)) {
            int32_t at = start < INT32_MAX ? static_cast<int32_t>(start) : INT32_MAX;
            level = static_cast<float>(level_frame(sound, at));
        }
        notes->frames[static_cast<size_t>(i)] = {track_frame_time(start, bytes_per_frame, 1), hz[i],
                                                 confidence != nullptr ? confidence[i] : 0.0f, level};
    }
    // The levels of the frames made final are done with: given back once
    // they are the most of what is held (the run makes a frame or a few
    // final at a time, and moving the rest down each time would cost more
    // than the segmenter).
    int64_t done = first + count - notes->levels_first;
    // Capped at what is held, so that `levels_first` advances by exactly the number of entries
    // erased and the remaining ones keep their frame numbers.
    if (done > static_cast<int64_t>(notes->levels.size())) done = static_cast<int64_t>(notes->levels.size());
    // With 10 levels held from frame 0, finals up to frame 3 make 4 done, and 8 < 10 leaves them.
    // Finals up to frame 4 make 5 done, so 5 are erased and `levels_first` becomes 5.
    if (done > 0 && 2 * done >= static_cast<int64_t>(notes->levels.size())) {
        notes->levels.erase(notes->levels.begin(), notes->levels.begin() + static_cast<std::ptrdiff_t>(done));
        notes->levels_first += done;
    }
    studio_notes_feed(notes, notes->frames.data(), count);
}

// Sequential, before the frame's batch is analysed: room for its level.
static void studio_notes_due(void* user, int64_t index, int64_t start) {
    StudioNotesSink* s = static_cast<StudioNotesSink*>(user);
    if (s->inner.due != nullptr) s->inner.due(s->inner.user, index, start);
    StudioNotes* notes = s->notes;
    if (notes == nullptr || !notes->feeding) return;
    // With nothing held the numbering can restart at this frame, wherever the run has got to.
    if (notes->levels.empty()) notes->levels_first = index;
    // Only the frame next in line gets a slot, which keeps index minus `levels_first` a valid
    // position. NaN marks it as not yet measured.
    if (index == notes->levels_first + static_cast<int64_t>(notes->levels.size()))
        notes->levels.push_back(std::nanf(""));
}

// On the analysing threads, each its own frames: the vector is not resized
// while they run (the batch's frames were all due before).
static void studio_notes_each(void* user, const SoundData* window, int32_t at, int64_t index) {
    StudioNotesSink* s = static_cast<StudioNotesSink*>(user);
    if (s->inner.each != nullptr) s->inner.each(s->inner.user, window, at, index);
    StudioNotes* notes = s->notes;
    if (notes == nullptr || !notes->feeding) return;
    // `at` is an offset into `window`, not into the whole sound; `index` alone says which slot is
    // this frame's. Each frame writes its own element, so the threads need no lock among
    // themselves.
    int64_t held = index - notes->levels_first;
    if (held >= 0 && held < static_cast<int64_t>(notes->levels.size()))
        notes->levels[static_cast<size_t>(held)] = static_cast<float>(level_frame(window, at));
}

// Passes the estimate on without feeding it, since it may still change. `inner.provisional` needs
// no null test here because studio_notes_sink installs this hook only when it is set.
static void studio_notes_provisional(void* user, int64_t index, float hz) {
    StudioNotesSink* s = static_cast<StudioNotesSink*>(user);
    s->inner.provisional(s->inner.user, index, hz);
}

static void studio_notes_final_hook(void* user, int64_t first, int32_t count, const float* hz,
                                    const float* confidence) {
    StudioNotesSink* s = static_cast<StudioNotesSink*>(user);
    // The inner sink hears of the frames first, so it already has them when the notes they
    // complete appear.
    if (s->inner.final != nullptr) s->inner.final(s->inner.user, first, count, hz, confidence);
    if (s->notes != nullptr) studio_notes_final(s->notes, s->sound, first, count, hz, confidence);
}

// The result keeps the pointer `sink`, so that record must outlive the run. Hooks are chosen now
// from what is set: without notes or an inner hook, `due` and `each` stay null and the run is
// spared the calls. Setting `notes` later would leave those two out, and levels would then be
// measured in studio_notes_final.
PitchRunSink studio_notes_sink(StudioNotesSink* sink) {
    bool levels = sink->notes != nullptr;
    return PitchRunSink{sink, sink->inner.due != nullptr || levels ? studio_notes_due : nullptr,
                        sink->inner.each != nullptr || levels ? studio_notes_each : nullptr,
                        sink->inner.provisional != nullptr ? studio_notes_provisional : nullptr,
                        studio_notes_final_hook};
}

// --- Geometry.

double studio_notes_frame_of(double seconds) { return (seconds * PITCH_SAMPLE_RATE - TRACK_CENTER_SHIFT) / PITCH_HOP; }

// Both limits are inclusive and the sign does not matter: with `in_tune` 5, -5.0 is in tune. The
// in-tune test comes first, so it wins even where `in_tune` exceeds the near limit.
int32_t studio_note_band(double cents, double in_tune) {
    double off = std::fabs(cents);
    if (off <= in_tune) return STUDIO_NOTE_IN_TUNE;
    return off <= STUDIO_NOTE_NEAR_CENTS ? STUDIO_NOTE_NEAR : STUDIO_NOTE_OFF;
}

// A deviation rounded to a whole cent, half a cent away from 0.
static int32_t studio_note_whole_cents(double cents) { return math_trunc_i32(cents < 0.0 ? cents - 0.5 : cents + 0.5); }

void studio_note_cents_label(double cents, char out[16]) {
    int32_t whole = studio_note_whole_cents(cents);
    // Zero is written apart because "%+d" would print it as "+0".
    std::snprintf(out, 16, whole == 0 ? "0 c" : "%+d c", whole);
}

// Left, right and row are relative to the plot, not the screen. The row is that of the note's
// exact pitch on `reference`, not of the frequency sung; the deviation shows in the band and the
// label instead.
StudioNoteBar studio_note_bar(const StudioView* view, const Note& note, double reference, double in_tune) {
    StudioNoteBar bar = {};
    // The first frame's column to past the last's: the end is a hop past
    // the last frame's centre.
    bar.left = studio_view_x_of(view, studio_notes_frame_of(note.start_s));
    bar.right = studio_view_x_of(view, studio_notes_frame_of(note.end_s));
    // Written as a negation so that a NaN edge is caught too. A bar always spans at least one
    // column unless its left edge is itself unusable.
    if (!(bar.right > bar.left)) bar.right = bar.left + 1.0;
    bar.row = studio_view_y_of(view, studio_axis_value(view->axis, studio_note_frequency(note.midi, reference)));
    bar.band = studio_note_band(note.cents, in_tune);
    studio_note_cents_label(note.cents, bar.label);
    return bar;
}

// Index of the first note whose bar is under the point, or -1. The right edge is excluded, so of
// two bars that meet, one owns the shared column. The band is not used here, hence the 0.0 for
// `in_tune`.
int32_t studio_note_at(const StudioView* view, const Note* notes, int32_t count, double reference, double x, double y) {
    for (int32_t i = 0; i < count; ++i) {
        StudioNoteBar bar = studio_note_bar(view, notes[i], reference, 0.0);
        double reach = STUDIO_NOTE_BAR_HEIGHT / 2 + STUDIO_NOTE_HOVER_ROWS;
        if (x >= bar.left && x < bar.right && std::fabs(y - bar.row) <= reach) return i;
    }
    return -1;
}

// --- Words.

static int32_t studio_note_append(char* out, int32_t used, const char* text) {
    int32_t room = STUDIO_TEXT_SIZE - used;
    if (room <= 1) return used;
    int n = std::snprintf(out + used, static_cast<size_t>(room), "%s", text);
    // snprintf returns the length it wanted, not the length written. With 5 bytes of room a
    // 7-letter text leaves 4 letters and the terminator; `used` then becomes STUDIO_TEXT_SIZE - 1,
    // and later appends find no room and change nothing.
    return n < 0 ? used : (n >= room ? STUDIO_TEXT_SIZE - 1 : used + n);
}

// A number rounded to one decimal, in whole tenths so that every target
// prints the same digits.
static void studio_note_decimal(double value, char out[FMT_OUTPUT_SIZE]) {
    // The cap keeps the tenths at 10^9, inside 32 bits.
    double limited = std::fabs(value) < 1.0e8 ? std::fabs(value) : 1.0e8;
    int32_t tenths = math_trunc_i32(limited * 10.0 + 0.5);
    // 440.26 becomes 4403 tenths and prints "440.3". The sign depends on the tenths as well, so
    // -0.04 prints "0.0" and not "-0.0".
    std::snprintf(out, FMT_OUTPUT_SIZE, "%s%d.%d", value < 0.0 && tenths > 0 ? "-" : "", tenths / 10, tenths % 10);
}

// "A4 -12 c".
static void studio_note_name(const Note& note, char out[STUDIO_TEXT_SIZE]) {
    StudioNote n = {note.midi, studio_note_whole_cents(note.cents)};
    studio_format_note(&n, out);
}

int32_t studio_note_status(const Note& note, char out[STUDIO_TEXT_SIZE]) {
    char name[STUDIO_TEXT_SIZE], hz[FMT_OUTPUT_SIZE], from[STUDIO_TEXT_SIZE], to[STUDIO_TEXT_SIZE];
    studio_note_name(note, name);
    studio_note_decimal(note.hz, hz);
    studio_format_time(note.start_s, from);
    studio_format_time(note.end_s, to);
    out[0] = 0;
    int32_t used = 0;
    const char* parts[] = {"note ", name, " ", hz, " Hz, ", from, "-", to};
    for (const char* part : parts) used = studio_note_append(out, used, part);
    // A `vibrato_hz` of 0 stands for no vibrato, and the words for it are left out.
    if (note.vibrato_hz > 0.0) {
        char rate[FMT_OUTPUT_SIZE], extent[16];
        studio_note_decimal(note.vibrato_hz, rate);
        std::snprintf(extent, sizeof extent, "%d", studio_note_whole_cents(note.vibrato_cents));
        const char* more[] = {", vibrato ", rate, " Hz ", extent, " c"};
        for (const char* part : more) used = studio_note_append(out, used, part);
    }
    return used;
}

// Sums up the notes whose middle lies in frames `first` up to but not including `end`, so ranges
// that adjoin count a note once. `flattest` and `sharpest` are indices into `notes`, -1 when none
// qualify; on a tie the earlier note stays.
StudioNoteSummary studio_note_summary(const Note* notes, int32_t count, double first, double end, double in_tune) {
    StudioNoteSummary s = {0, 0, 0, 0.0, 0.0, -1, -1};
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        double middle = studio_notes_frame_of(0.5 * (notes[i].start_s + notes[i].end_s));
        if (!(middle >= first && middle < end)) continue;
        double c = notes[i].cents;
        ++s.count;
        if (std::fabs(c) <= in_tune) ++s.within_band;
        if (std::fabs(c) <= STUDIO_NOTE_NEAR_CENTS) ++s.within_near;
        sum += c;
        if (s.flattest < 0 || c < notes[s.flattest].cents) s.flattest = i;
        if (s.sharpest < 0 || c > notes[s.sharpest].cents) s.sharpest = i;
    }
    // Returning here keeps the mean and spread from dividing by zero.
    if (s.count == 0) return s;
    s.mean = sum / s.count;
    double squares = 0.0;
    // A second pass, since the deviations need the finished mean; its range test must match the
    // first's. The spread divides by the count: cents of -10, 0 and 10 give a mean of 0 and
    // sqrt(200 / 3), about 8.2.
    for (int32_t i = 0; i < count; ++i) {
        double middle = studio_notes_frame_of(0.5 * (notes[i].start_s + notes[i].end_s));
        if (middle >= first && middle < end) squares += (notes[i].cents - s.mean) * (notes[i].cents - s.mean);
    }
    s.spread = std::sqrt(squares / s.count);
    return s;
}

int32_t studio_note_summary_text(const StudioNoteSummary& summary, const Note* notes, double in_tune,
                                 char out[STUDIO_TEXT_SIZE]) {
    out[0] = 0;
    // Must come before the names below, because `flattest` and `sharpest` are -1 in an empty
    // summary. `notes` must be the array the summary was made from.
    if (summary.count == 0) return studio_note_append(out, 0, "no notes");
    char head[96], mean[FMT_OUTPUT_SIZE], spread[FMT_OUTPUT_SIZE], flat[STUDIO_TEXT_SIZE], sharp[STUDIO_TEXT_SIZE];
    std::snprintf(head, sizeof head, "%d note%s: %d within %d c, %d within %d c\nmean %s", summary.count,
                  summary.count == 1 ? "" : "s", summary.within_band, math_trunc_i32(in_tune), summary.within_near,
                  math_trunc_i32(STUDIO_NOTE_NEAR_CENTS), summary.mean > 0.0 ? "+" : "");
    studio_note_decimal(summary.mean, mean);
    studio_note_decimal(summary.spread, spread);
    studio_note_name(notes[summary.flattest], flat);
    studio_note_name(notes[summary.sharpest], sharp);
    int32_t used = 0;
    const char* parts[] = {head, mean, " c, spread ", spread, " c, flattest ", flat, ", sharpest ", sharp};
    for (const char* part : parts) used = studio_note_append(out, used, part);
    return used;
}

std::string studio_notes_csv(const Note* notes, size_t count) {
    std::string out = "start_s,end_s,midi,cents,hz,drift_cents,vibrato_hz,vibrato_cents\n";
    for (size_t i = 0; i < count; ++i) {
        const Note& n = notes[i];
        char line[256];
        int k = std::snprintf(line, sizeof line, "%.6f,%.6f,%d,%.2f,%.4f,%.2f,%.3f,%.2f\n", n.start_s, n.end_s, n.midi,
                              n.cents, n.hz, n.drift_cents, n.vibrato_hz, n.vibrato_cents);
        // `k` is the length wanted, so it is limited to what `line` can hold; a failed format adds
        // no row.
        if (k > 0) out.append(line, static_cast<size_t>(k) < sizeof line ? static_cast<size_t>(k) : sizeof line - 1);
    }
    return out;
}

// --- Drawing.

// A plot coordinate as a screen pixel, kept far from the 32-bit limits.
static int32_t studio_notes_pixel(int32_t origin, double v) {
    double limited = v < -1.0e6 ? -1.0e6 : (v > 1.0e6 ? 1.0e6 : v);
    return origin + math_trunc_i32(limited);
}

void studio_draw_notes(Surface* screen, const StudioNotesScene* scene) {
    const Studio* s = scene->studio;
    const StudioRect& r = s->layout.plot;
    if (r.width <= 0 || r.height <= 0) return;
    // The clip is narrowed to where it meets the plot and put back at the end. Its edges are
    // inclusive, hence the - 1 on the right and bottom. An early return added after this point
    // would leave later drawing clipped.
    int32_t left = screen->clip_left, top = screen->clip_top, right = screen->clip_right, bottom = screen->clip_bottom;
    if (r.x > screen->clip_left) screen->clip_left = r.x;
    if (r.y > screen->clip_top) screen->clip_top = r.y;
    if (r.x + r.width - 1 < screen->clip_right) screen->clip_right = r.x + r.width - 1;
    if (r.y + r.height - 1 < screen->clip_bottom) screen->clip_bottom = r.y + r.height - 1;
    const StudioView* view = &s->view;
    for (int32_t i = 0; i < scene->count; ++i) {
        StudioNoteBar bar = studio_note_bar(view, scene->notes[i], scene->reference, scene->in_tune);
        if (bar.right < 0.0 || bar.left >= view->width) continue;
        // The bar's right edge is exclusive and the rectangle's inclusive: 10 to 14 fills columns
        // 10 to 13. A bar from 10.2 to 10.9 gives 10 and 9, and the next line raises the 9 to 10.
        int32_t x0 = studio_notes_pixel(r.x, bar.left), x1 = studio_notes_pixel(r.x, bar.right) - 1;
        if (x1 < x0) x1 = x0;
        int32_t y = studio_notes_pixel(r.y, bar.row);
        Color color = STUDIO_NOTE_COLORS[bar.band];
        // See-through, so that the track under the bar still shows.
        draw_filled_rect(screen, x0, y - STUDIO_NOTE_BAR_HEIGHT / 2, x1, y + STUDIO_NOTE_BAR_HEIGHT / 2,
                         (color & 0x00FFFFFFu) | STUDIO_NOTE_BAR_ALPHA);
        int32_t w = 0, h = 0;
        font_measure_text(bar.label, &w, &h);
        // Under the bar: above it is where the play position's readout goes.
        if (x1 - x0 + 1 >= w)
            font_draw_text(screen, x0, y + STUDIO_NOTE_BAR_HEIGHT / 2 + 1, ALIGN_TOP_LEFT, bar.label, color);
    }
    if (scene->summary != nullptr && scene->summary[0] != 0) {
        int32_t w = 0, h = 0;
        font_measure_text(scene->summary, &w, &h);
        // At the plot's top right, its lines left-aligned (a line break
        // returns the pen to the anchor).
        int32_t x = r.x + r.width - STUDIO_LABEL_LEFT - w;
        // A summary wider than the plot keeps the start of its lines, and the clip cuts off their
        // ends.
        if (x < r.x + STUDIO_LABEL_PAD) x = r.x + STUDIO_LABEL_PAD;
        draw_filled_rect(screen, x - STUDIO_LABEL_PAD, r.y, x + w + STUDIO_LABEL_PAD - 1,
                         r.y + h + 2 * STUDIO_LABEL_PAD - 1, STUDIO_LABEL_BACK_COLOR);
        font_draw_text(screen, x, r.y + STUDIO_LABEL_PAD, ALIGN_TOP_LEFT, scene->summary, STUDIO_STATUS_TEXT_COLOR);
    }
    screen->clip_left = left;
    screen->clip_top = top;
    screen->clip_right = right;
    screen->clip_bottom = bottom;
}
