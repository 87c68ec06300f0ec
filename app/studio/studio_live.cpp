#include "app/studio/studio_live.h"

#include <cstring>

#include "app/app.h"
#include "app/studio/studio_view.h"
#include "core/math.h"
#include "render/circle.h"
#include "render/font.h"

static constexpr Color STUDIO_LIVE_MARK_COLOR = 0xFF0000E0;    // red: recording
static constexpr Color STUDIO_LIVE_TEXT_COLOR = 0xFF000000;    // black
static constexpr Color STUDIO_LIVE_BAR_COLOR = 0xFFE8E8E8;     // the bar's ground
static constexpr Color STUDIO_LIVE_BAND_COLOR = 0xFF70D070;    // green: in tune
static constexpr Color STUDIO_LIVE_NEEDLE_COLOR = 0xFF202020;  // the needle
static constexpr Color STUDIO_LIVE_BOX_COLOR = 0xF0FFFFFF;     // the large tuner's ground, nearly opaque
static constexpr int32_t STUDIO_LIVE_BIG_SCALE = 8;            // the large note name's letters, font pixels each

// The note names, sharps only, from C.
static const char* const STUDIO_LIVE_NAMES[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

int32_t studio_tuner_note(double hz, double a4_hz, StudioNote* out) {
    *out = StudioNote{};
    // The readout's own rounding, so that the tuner and the status line
    // never disagree.
    if (!(a4_hz > 0.0)) return 0;
    return studio_nearest_note(hz, a4_hz, out);
}

void studio_tuner_update(StudioTuner* tuner, int64_t frame, double hz, double a4_hz) {
    StudioNote note = {};
    if (studio_tuner_note(hz, a4_hz, &note)) {
        tuner->shown = 1;
        tuner->hz = hz;
        tuner->note = note;
        tuner->last_voiced = frame;
    } else if (frame - tuner->last_voiced > STUDIO_TUNER_HOLD_FRAMES) {
        tuner->shown = 0;
    }
}

// "A4" or "C#5": the octave from the note number, floor of note / 12 - 1.
static void studio_live_name(int32_t note, char out[16]) {
    int32_t octave = (note + 1200) / 12 - 100 - 1;
    int32_t pitch = (note + 1200) % 12;
    char digits[12];
    int32_t n = 0;
    int32_t v = octave < 0 ? -octave : octave;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0 && n < 10);
    int32_t length = 0;
    for (const char* p = STUDIO_LIVE_NAMES[pitch]; *p != 0; ++p) out[length++] = *p;
    if (octave < 0) out[length++] = '-';
    while (n > 0) out[length++] = digits[--n];
    out[length] = 0;
}

int32_t studio_tuner_text(const StudioTuner* tuner, char out[STUDIO_TEXT_SIZE]) {
    if (!tuner->shown) {
        std::memcpy(out, "--", 3);
        return 2;
    }
    int32_t length = studio_format_note(&tuner->note, out);
    char hz[STUDIO_TEXT_SIZE];
    studio_format_pitch(tuner->hz, APP_LABELS_HZ, STUDIO_TUNER_A4_HZ, hz);  // its frequency only
    // "440.00 Hz A4 +0 c": the frequency is its first words.
    const char* cut = std::strstr(hz, " Hz");
    int32_t digits = cut != nullptr ? static_cast<int32_t>(cut - hz) + 3 : 0;
    if (length + 1 + digits < STUDIO_TEXT_SIZE) {
        out[length++] = ' ';
        std::memcpy(out + length, hz, static_cast<size_t>(digits));
        length += digits;
        out[length] = 0;
    }
    return length;
}

// The bar from -50 to +50 cents over columns [x, x + width), rows [y, y +
// height): its ground, the in-tune band, the centre and the needle.
static void studio_live_bar(Surface* screen, const StudioTuner* tuner, int32_t x, int32_t y, int32_t width,
                            int32_t height) {
    if (width < 3 || height < 1) return;
    auto column = [&](double cents) { return x + math_trunc_i32((cents + 50.0) / 100.0 * (width - 1) + 0.5); };
    draw_filled_rect(screen, x, y, x + width - 1, y + height - 1, STUDIO_LIVE_BAR_COLOR);
    draw_filled_rect(screen, column(-STUDIO_TUNER_IN_TUNE), y, column(STUDIO_TUNER_IN_TUNE), y + height - 1,
                     STUDIO_LIVE_BAND_COLOR);
    int32_t centre = column(0.0);
    draw_filled_rect(screen, centre, y, centre, y + height - 1, STUDIO_LIVE_NEEDLE_COLOR & 0x80FFFFFF);
    if (!tuner->shown) return;
    int32_t needle = column(static_cast<double>(tuner->note.cents));
    int32_t half = width >= 200 ? 2 : 1;
    draw_filled_rect(screen, needle - half, y - 2, needle + half, y + height + 1, STUDIO_LIVE_NEEDLE_COLOR);
}

void studio_live_draw_bar(Surface* screen, const StudioLive* live, int32_t x, int32_t y) {
    if (screen->pixels == nullptr || x >= screen->width) return;
    draw_solid_circle(screen, static_cast<float>(x + 8), static_cast<float>(y), 7.0f, STUDIO_LIVE_MARK_COLOR);
    draw_solid_circle(screen, static_cast<float>(x + 8), static_cast<float>(y), 5.0f, STUDIO_LIVE_MARK_COLOR);
    char text[STUDIO_TEXT_SIZE];
    std::memcpy(text, "REC ", 4);
    studio_format_time(static_cast<double>(live->samples) / SOUND_SAMPLE_RATE, text + 4);
    int32_t pen = x + 20;
    pen += font_draw_text(screen, pen, y, ALIGN_LEFT, text, STUDIO_LIVE_MARK_COLOR) + 12;
    char note[STUDIO_TEXT_SIZE];
    studio_tuner_text(&live->tuner, note);
    font_draw_text(screen, pen, y, ALIGN_LEFT, note, STUDIO_LIVE_TEXT_COLOR);
    // The bar after the longest readout ("C#-1 -50 c 1999.99 Hz"), so that
    // it does not move as the words change.
    pen += 22 * FONT_GLYPH_WIDTH;
    int32_t width = screen->width - 8 - pen;
    if (width > 201) width = 201;
    studio_live_bar(screen, &live->tuner, pen, y - 6, width, 12);
}

// Text drawn `scale` times the font's size, each font pixel a square.
static void studio_live_big_text(Surface* screen, int32_t x, int32_t y, int32_t scale, const char* text, Color color) {
    for (const char* p = text; *p != 0; ++p, x += FONT_GLYPH_WIDTH * scale) {
        int32_t ch = static_cast<unsigned char>(*p);
        if (ch < FONT_FIRST_CHAR || ch > FONT_LAST_CHAR) continue;
        const uint8_t* glyph = &FONT_GLYPHS[(ch - FONT_FIRST_CHAR) * FONT_GLYPH_HEIGHT];
        for (int32_t row = 0; row < FONT_GLYPH_HEIGHT; ++row)
            for (int32_t bit = 0; bit < 8; ++bit)
                if (glyph[row] & (0x80 >> bit))
                    draw_filled_rect(screen, x + bit * scale, y + row * scale, x + (bit + 1) * scale - 1,
                                     y + (row + 1) * scale - 1, color);
    }
}

void studio_live_draw_big(Surface* screen, const StudioTuner* tuner, int32_t x, int32_t y, int32_t width,
                          int32_t height) {
    if (screen->pixels == nullptr || width < 40 || height < 40) return;
    int32_t scale = STUDIO_LIVE_BIG_SCALE;
    // Smaller letters on a small plot: the name, the bar and the words fit.
    while (scale > 2 && (FONT_GLYPH_HEIGHT * scale + 80 > height || 4 * FONT_GLYPH_WIDTH * scale > width)) --scale;
    int32_t box_w = width * 3 / 4, box_h = FONT_GLYPH_HEIGHT * scale + 72;
    if (box_h > height) box_h = height;
    int32_t bx = x + (width - box_w) / 2, by = y + (height - box_h) / 2;
    draw_filled_rect(screen, bx, by, bx + box_w - 1, by + box_h - 1, STUDIO_LIVE_BOX_COLOR);
    draw_rect(screen, bx, by, bx + box_w - 1, by + box_h - 1, STUDIO_LIVE_NEEDLE_COLOR);
    char name[16] = "--";
    if (tuner->shown) studio_live_name(tuner->note.note, name);
    int32_t name_w = static_cast<int32_t>(std::strlen(name)) * FONT_GLYPH_WIDTH * scale;
    studio_live_big_text(screen, bx + (box_w - name_w) / 2, by + 4, scale, name, STUDIO_LIVE_TEXT_COLOR);
    int32_t bar_y = by + 8 + FONT_GLYPH_HEIGHT * scale;
    studio_live_bar(screen, tuner, bx + 16, bar_y, box_w - 32, 24);
    char words[STUDIO_TEXT_SIZE];
    studio_tuner_text(tuner, words);
    font_draw_text(screen, bx + box_w / 2, bar_y + 32, ALIGN_TOP, words, STUDIO_LIVE_TEXT_COLOR);
    font_draw_text(screen, bx + 16, bar_y + 32, ALIGN_TOP_LEFT, "-50", STUDIO_LIVE_TEXT_COLOR);
    font_draw_text(screen, bx + box_w - 16, bar_y + 32, ALIGN_TOP_RIGHT, "+50", STUDIO_LIVE_TEXT_COLOR);
}
