/*
 * Builds the text of the ring's label and the status line from times, frequencies and cents. Each
 * formatter empties its buffer, sets a length of 0 and grows both together through studio_append,
 * so the length must match the terminator's place throughout. A frequency passes from
 * studio_nearest_note through studio_format_note to studio_format_pitch; studio_format_status
 * joins such pieces into parts, with one reference pitch for both the readout and the selection's
 * mean.
 */
#include "app/studio/studio_text.h"

#include <cstring>

#include "analysis/pitch.h"
#include "app/app.h"
#include "app/plot.h"
#include "app/studio/studio_view.h"
#include "core/fmt.h"
#include "core/math.h"

static constexpr double STUDIO_FARTHEST_NOTE = 1000.0;  // semitones from A4 that still get a name
static constexpr char STUDIO_PART_SEPARATOR[] = " | ";

// Text appended to a terminated buffer of STUDIO_TEXT_SIZE bytes; whatever
// would not fit is left out, so the buffer always stays terminated.
static void studio_append(char out[STUDIO_TEXT_SIZE], int32_t* length, const char* text) {
    size_t n = std::strlen(text);
    // Needs *length between 0 and STUDIO_TEXT_SIZE - 1: a larger one would go negative here,
    // become a huge size_t and let the copy run past the buffer.
    size_t room = static_cast<size_t>(STUDIO_TEXT_SIZE - 1 - *length);
    if (n > room) n = room;
    std::memcpy(out + *length, text, n);
    *length += static_cast<int32_t>(n);
    out[*length] = 0;
}

static void studio_append_int(char out[STUDIO_TEXT_SIZE], int32_t* length, int32_t value, int32_t digits) {
    char text[FMT_OUTPUT_SIZE];
    int32_t n = fmt_int(value, text, FMT_OUTPUT_SIZE);
    // Zeros go in front until there are `digits` characters: 5 with 3 digits is "005". A minus
    // sign would land behind the zeros, so the callers pad only values from 0 up.
    for (int32_t i = n; i < digits; ++i) studio_append(out, length, "0");
    studio_append(out, length, text);
}

static void studio_append_float(char out[STUDIO_TEXT_SIZE], int32_t* length, double value, int32_t precision) {
    char text[FMT_OUTPUT_SIZE];
    // Decimals past the precision are cut, not rounded: 0.875 with 2 reads 0.87.
    fmt_float(static_cast<float>(value), text, precision);
    studio_append(out, length, text);
}

int32_t studio_nearest_note(double frequency, double reference, StudioNote* out) {
    *out = StudioNote{};
    // Negated so that NaN is refused too.
    if (!(frequency > 0.0)) return 0;
    double semitones = studio_note_number(frequency, reference) - 69.0;
    // Refuses an infinite frequency as well, and holds the cents to 100000 either way, so the sums
    // below stay positive and fit an int32_t.
    if (!(semitones >= -STUDIO_FARTHEST_NOTE && semitones <= STUDIO_FARTHEST_NOTE)) return 0;
    // Whole cents from A4, half a cent up, then the nearest note to them
    // with -50 belonging to the upper one: both are floors, taken as
    // truncations of numbers made positive by a whole offset.
    static constexpr int32_t OFFSET = 200000;  // cents, beyond the farthest note
    // At 49.6 cents, 200050.1 truncates to 200050, so 50 cents; the note is 200100 / 100 - 2000 =
    // 1 and the deviation 50 - 100 = -50. At -50.6 the cents are -51, the note -1 and the
    // deviation 49.
    int32_t cents = math_trunc_i32(semitones * 100.0 + 0.5 + OFFSET) - OFFSET;
    int32_t note = (cents + 50 + OFFSET) / 100 - OFFSET / 100;
    out->note = 69 + note;
    out->cents = cents - note * 100;
    return 1;
}

double studio_frame_seconds(double frame) {
    return frame * static_cast<double>(PITCH_HOP) / static_cast<double>(PITCH_SAMPLE_RATE);
}

int32_t studio_format_time(double seconds, char out[STUDIO_TEXT_SIZE]) {
    static constexpr double LONGEST_MS = 2147483647.0;  // some 596 hours
    // Rounding comes before the split into fields, so a carry reaches the minutes: 59.9996 s is
    // 60000 ms, "1:00.000" and not "0:60.000".
    double ms = seconds * 1000.0 + 0.5;
    if (!(ms >= 0.0)) ms = 0.0;
    // Keeps the truncation within int32_t, for infinity too.
    if (ms > LONGEST_MS) ms = LONGEST_MS;
    int32_t total = math_trunc_i32(ms);
    int32_t length = 0;
    out[0] = 0;
    studio_append_int(out, &length, total / 60000, 1);
    studio_append(out, &length, ":");
    studio_append_int(out, &length, total / 1000 % 60, 2);
    studio_append(out, &length, ".");
    studio_append_int(out, &length, total % 1000, 3);
    return length;
}

int32_t studio_format_note(const StudioNote* note, char out[STUDIO_TEXT_SIZE]) {
    char name[PLOT_NOTE_NAME_SIZE];
    plot_note_name(note->note, name);
    int32_t length = 0;
    out[0] = 0;
    studio_append(out, &length, name);
    // Only the plus is written here: a negative number brings its own minus, and 0 has no sign.
    studio_append(out, &length, note->cents > 0 ? " +" : " ");
    studio_append_int(out, &length, note->cents, 1);
    studio_append(out, &length, " c");
    return length;
}

int32_t studio_format_pitch(double frequency, int32_t labels, double reference, char out[STUDIO_TEXT_SIZE]) {
    int32_t length = 0;
    out[0] = 0;
    StudioNote note;
    if (!studio_nearest_note(frequency, reference, &note)) {
        studio_append(out, &length, "no pitch");
        return length;
    }
    char hz[STUDIO_TEXT_SIZE] = {};
    int32_t hz_length = 0;
    studio_append_float(hz, &hz_length, frequency, 2);
    studio_append(hz, &hz_length, " Hz");
    char named[STUDIO_TEXT_SIZE];
    studio_format_note(&note, named);
    if (labels == APP_LABELS_NOTE || labels == APP_LABELS_BOTH) {
        studio_append(out, &length, named);
        if (labels == APP_LABELS_NOTE) return length;
        studio_append(out, &length, " ");
        studio_append(out, &length, hz);
        return length;
    }
    studio_append(out, &length, hz);
    studio_append(out, &length, " ");
    studio_append(out, &length, named);
    return length;
}

// One part of the status line, after a separator; left out whole when it
// does not fit.
static void studio_append_part(char out[STUDIO_TEXT_SIZE], int32_t* length, const char* part) {
    // sizeof counts the terminator, hence the - 1. At length 183 a part of 16 characters needs 19
    // and is dropped, as 202 is over 191; a later "loop" needs 7 and still goes in.
    size_t need = std::strlen(part) + (*length > 0 ? sizeof STUDIO_PART_SEPARATOR - 1 : 0);
    if (static_cast<size_t>(*length) + need > static_cast<size_t>(STUDIO_TEXT_SIZE - 1)) return;
    if (*length > 0) studio_append(out, length, STUDIO_PART_SEPARATOR);
    studio_append(out, length, part);
}

int32_t studio_format_status(const StudioStatus* status, char out[STUDIO_TEXT_SIZE]) {
    int32_t length = 0;
    out[0] = 0;
    bool loaded = status->file != nullptr && status->file[0] != 0;
    double reference = app_tuning_hz(status->tuning);
    studio_append_part(out, &length, loaded ? status->file : "no file");
    if (status->method != nullptr && status->method[0] != 0) studio_append_part(out, &length, status->method);
    if (status->message != nullptr && status->message[0] != 0) studio_append_part(out, &length, status->message);
    if (!loaded) return length;

    // Each readout is assembled here first, so that studio_append_part keeps or drops it as one.
    char part[STUDIO_TEXT_SIZE];
    char piece[STUDIO_TEXT_SIZE];
    int32_t n = 0;
    part[0] = 0;
    studio_format_time(status->seconds, piece);
    studio_append(part, &n, piece);
    studio_append(part, &n, " ");
    studio_format_pitch(status->frequency, status->labels, reference, piece);
    studio_append(part, &n, piece);
    if (status->confidence >= 0.0 && status->confidence <= 1.0) {
        studio_append(part, &n, " conf ");
        studio_append_float(part, &n, status->confidence, 2);
    }
    studio_append_part(out, &length, part);

    if (status->selection) {
        // The buffer is used again, so the length and the terminator both go back to the start.
        n = 0;
        part[0] = 0;
        studio_append(part, &n, "sel ");
        studio_format_time(status->selection_seconds, piece);
        studio_append(part, &n, piece);
        studio_append(part, &n, " mean ");
        studio_format_pitch(status->selection_frequency, status->labels, reference, piece);
        studio_append(part, &n, piece);
        studio_append_part(out, &length, part);
    }
    if (status->loop) studio_append_part(out, &length, "loop");
    return length;
}

double studio_mean_pitch(const float* pitch, int32_t count, int32_t first, int32_t end) {
    if (first < 0) first = 0;
    if (end > count) end = count;
    double sum = 0.0;
    int32_t voiced = 0;
    for (int32_t i = first; i < end; ++i) {
        // NaN fails this test as well and counts as unvoiced.
        if (pitch[i] > 0.0f) {
            sum += static_cast<double>(pitch[i]);
            ++voiced;
        }
    }
    return voiced > 0 ? sum / voiced : 0.0;
}
