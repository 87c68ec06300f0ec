// The studio's layers: the spectrogram's rows on the plot's own frequency
// axis (a tone's row of greatest level on its note line), the plot drawn
// with and without them, the cents guides, the waveform strip's place, and
// the keys that toggle and move them.
#include "app/studio/studio_layers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/studio/studio_draw.h"

namespace {

constexpr double TWO_PI = 6.283185307179586;

std::vector<int16_t> sine(double hz, int64_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i)
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lrint(12000.0 * std::sin(TWO_PI * hz * i / 44100.0)));
    return out;
}

double note_hz(int32_t note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// The middle of the rows whose level is greatest, over rows [0, height)
// of `view`, as the drawing maps them (the quadratic through the nearest
// bins, before the palette's rounding).
double loudest_row(const StudioView* view, const uint8_t* column) {
    int32_t best = -1, first = 0, last = 0;
    for (int32_t y = 0; y < static_cast<int32_t>(view->height); ++y) {
        double value = studio_view_value_at(view, y + 0.5);
        double hz = view->axis == APP_AXIS_SEMITONE ? 440.0 * std::pow(2.0, (value - 69.0) / 12.0) : value;
        int32_t level = studio_spectrum_level_at(column, hz);
        if (level > best) {
            best = level;
            first = last = y;
        } else if (level == best) {
            last = y;
        }
    }
    return (first + last) / 2.0 + 0.5;
}

// A tone at each of a table of notes, on a view of six semitones over 600
// rows (100 rows a semitone): its loudest row lies on its note line within
// a tenth of a semitone, and in the studio's default zoom (16 rows a
// semitone) within a row; on the linear axis at 2 Hz a row, within a
// hertz and a half of the tone.
TEST(StudioLayersTest, ATonesLoudestRowLiesOnItsNoteLine) {
    SonogramTransform t;
    sonogram_transform_init(&t);
    for (int32_t note : {45, 50, 57, 62, 69, 76, 81, 88, 95}) {  // A2 ... B6
        SCOPED_TRACE(note);
        std::vector<int16_t> s = sine(note_hz(note), 44100);
        SonogramSound sound = {s.data(), static_cast<int64_t>(s.size()), 0};
        uint8_t column[SONOGRAM_BINS];
        sonogram_column(&t, &sound, 0, 80, column);
        StudioView deep = studio_view_make(800, 600, 100, APP_AXIS_SEMITONE);
        deep.low = note - 3.0;
        deep.high = note + 3.0;
        EXPECT_NEAR(loudest_row(&deep, column), studio_view_y_of(&deep, note), 10.0);
        StudioView usual = studio_view_make(800, 16 * 12, 100, APP_AXIS_SEMITONE);
        usual.low = note - 6.0;
        usual.high = note + 6.0;
        EXPECT_NEAR(loudest_row(&usual, column), studio_view_y_of(&usual, note), 1.0);
        StudioView hz = studio_view_make(800, 500, 100, APP_AXIS_HZ);
        hz.low = note_hz(note) - 500.0;
        hz.high = note_hz(note) + 500.0;
        EXPECT_NEAR(studio_view_value_at(&hz, loudest_row(&hz, column)), note_hz(note), 1.5);
    }
}

struct Screen {
    std::vector<uint8_t> memory = std::vector<uint8_t>(4u << 20);
    MemoryPool pool = {};
    Surface surface = {};
    Screen() {
        pool = pool_init(memory.data(), static_cast<uint32_t>(memory.size()));
        surface_create(&pool, 800, 500, &surface);
    }
    bool same(const Screen& other) const {
        return std::memcmp(surface.pixels, other.surface.pixels, 800 * 500 * sizeof(Color)) == 0;
    }
};

// The plot over a 220 Hz tone: without layers the very pixels of a scene
// that has none; with the spectrogram (its columns waited for), dark on the
// tone's note line and its harmonics' and white between them, and the
// same picture every time; toggled off, the plain plot again.
TEST(StudioLayersTest, TheSpectrogramIsDrawnUnderThePlotOnItsNoteLines) {
    std::vector<int16_t> s = sine(220.0, 44100 * 3);
    // Harmonic 3 (660 Hz, E5 and 2 cents), quieter.
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(s[i] + std::lrint(3000.0 * std::sin(TWO_PI * 660.0 * i / 44100.0)));
    SonogramSound sound = {s.data(), static_cast<int64_t>(s.size()), 0};
    int32_t frames = static_cast<int32_t>(s.size() / 256);
    std::vector<float> track(static_cast<size_t>(frames), 0.0f);  // no track: the layer alone
    StudioLayers* layers = studio_layers_new(0);
    ASSERT_NE(layers, nullptr);
    studio_layers_set_sound(layers, &sound);
    Studio studio = {};
    studio_init(&studio, 800, 500, 40, frames, APP_AXIS_SEMITONE);
    studio.view.low = 52.0;  // E3 ... C6
    studio.view.high = 84.0;
    StudioScene scene = {&studio, track.data(), frames, APP_LABELS_NOTE, 0, nullptr,
                         nullptr, nullptr,      0.0f,   nullptr,         0};
    Screen plain, with, again;
    studio_draw_plot(&plain.surface, &scene);
    scene.layers = layers;
    layers->shown = STUDIO_LAYERS_NONE;
    studio_draw_plot(&with.surface, &scene);
    EXPECT_TRUE(plain.same(with));

    layers->shown = STUDIO_LAYER_SPECTROGRAM;
    for (int32_t pass = 0; pass < 3 && !studio_layers_settled(layers); ++pass) {
        studio_draw_plot(&with.surface, &scene);
        studio_layers_wait(layers);
        studio_layers_update(layers);
        studio_draw_plot(&with.surface, &scene);
    }
    ASSERT_TRUE(studio_layers_settled(layers));
    studio_draw_plot(&again.surface, &scene);
    EXPECT_TRUE(again.same(with));

    const StudioRect& r = studio.layout.plot;
    int32_t x = r.x + r.width / 2;
    auto pixel = [&](double value) {
        int32_t y = r.y + static_cast<int32_t>(studio_view_y_of(&studio.view, value));
        return with.surface.pixels[static_cast<int64_t>(y) * with.surface.width + x];
    };
    auto luma = [](Color c) { return 0.299 * (c & 0xFF) + 0.587 * ((c >> 8) & 0xFF) + 0.114 * ((c >> 16) & 0xFF); };
    double a3 = studio_axis_value(APP_AXIS_SEMITONE, 220.0), e5 = studio_axis_value(APP_AXIS_SEMITONE, 660.0);
    EXPECT_LT(luma(pixel(a3 + 0.25)), 160.0);  // beside the line (the line itself is drawn over it)
    EXPECT_LT(luma(pixel(e5 + 0.25)), 230.0);
    EXPECT_LT(luma(pixel(a3 + 0.25)), luma(pixel(e5 + 0.25)));
    EXPECT_GT(luma(pixel(a3 + 12.5)), 245.0);  // A4 and a half: nothing there, nearly paper
    EXPECT_GT(luma(pixel(a3 + 9.5)), 245.0);   // between the two partials
    // The keys move the level range and S takes the layer away.
    double low = layers->low_db, high = layers->high_db;
    studio_layers_action(layers, STUDIO_ACTION_BRIGHTER);
    EXPECT_EQ(studio_layers_update(layers), 1);
    EXPECT_DOUBLE_EQ(layers->high_db, high - STUDIO_LEVEL_STEP_DB);
    studio_layers_action(layers, STUDIO_ACTION_WIDER);
    studio_layers_update(layers);
    EXPECT_DOUBLE_EQ(layers->high_db - layers->low_db, high - low + STUDIO_RANGE_STEP_DB);
    for (int32_t k = 0; k < 40; ++k) studio_layers_action(layers, STUDIO_ACTION_NARROWER);
    studio_layers_update(layers);
    EXPECT_GE(layers->high_db - layers->low_db, STUDIO_RANGE_LEAST_DB);
    studio_layers_action(layers, STUDIO_ACTION_SPECTROGRAM);
    EXPECT_EQ(layers->shown, STUDIO_LAYERS_NONE);
    studio_draw_plot(&with.surface, &scene);
    EXPECT_TRUE(plain.same(with));
    studio_layers_free(layers);
}

// The guides between two note lines: none at the usual zoom, every 25
// cents once a semitone is STUDIO_CENTS_25_ROWS tall, every 10 from
// STUDIO_CENTS_10_ROWS, on either axis, each at its own row and labelled
// from the nearer note, no two labels overlapping.
TEST(StudioLayersTest, CentsGuidesAtDeepFrequencyZoom) {
    struct Case {
        int32_t axis;
        double low, high, rows;
        int32_t step;
    } cases[] = {
        {APP_AXIS_SEMITONE, 35.0, 87.0, 500.0, 0},   // the fitted view: 10 rows a semitone
        {APP_AXIS_SEMITONE, 60.0, 63.0, 300.0, 25},  // 100 rows
        {APP_AXIS_SEMITONE, 60.0, 62.0, 500.0, 10},  // 250 rows
        {APP_AXIS_HZ, 430.0, 470.0, 400.0, 25},      // A4 to A#4 is 26 Hz: 262 rows... above 10's too
    };
    cases[3].step = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.low);
        StudioView view = studio_view_make(800, c.rows, 100, c.axis);
        view.low = c.low;
        view.high = c.high;
        StudioCentsGuide guides[STUDIO_MAX_CENTS];
        int32_t n = studio_cents_guides(&view, 440.0, 24, 96, guides);
        if (c.step == 0) {
            EXPECT_EQ(n, 0);
            continue;
        }
        ASSERT_GT(n, 0);
        int32_t labelled = 0;
        for (int32_t i = 0; i < n; ++i) {
            const StudioCentsGuide& g = guides[i];
            EXPECT_EQ(((g.cents % c.step) + c.step) % c.step, 0) << g.cents;
            EXPECT_TRUE(g.cents > -50 && g.cents <= 50 && g.cents != 0) << g.cents;
            // Its row is its pitch's: the note under it and its cents.
            double value = studio_view_value_at(&view, g.row);
            double note = c.axis == APP_AXIS_SEMITONE ? value : 69.0 + 12.0 * std::log2(value / 440.0);
            double cents = 100.0 * (note - std::round(note));
            EXPECT_NEAR(cents, g.cents == 50 ? (cents > 0 ? 50.0 : -50.0) : g.cents, 0.01);
            if (!g.labelled) continue;
            ++labelled;
            for (int32_t j = 0; j < i; ++j) {
                if (guides[j].labelled) {
                    EXPECT_GE(std::fabs(guides[j].row - g.row), FONT_TEXT_HEIGHT + 1.0);
                }
            }
        }
        EXPECT_GT(labelled, 0);
    }
    char text[FMT_OUTPUT_SIZE];
    studio_cents_label(25, text);
    EXPECT_STREQ(text, "+25 c");
    studio_cents_label(-10, text);
    EXPECT_STREQ(text, "-10 c");
}

TEST(StudioLayersTest, LayerListsAndTheWaveStrip) {
    struct Case {
        const char* text;
        int32_t ok, layers;
    } cases[] = {
        {"spectrogram,waveform", 1, STUDIO_LAYER_SPECTROGRAM | STUDIO_LAYER_WAVEFORM},
        {"none", 1, 0},
        {"all", 1, STUDIO_LAYERS_ALL},
        {"cents", 1, STUDIO_LAYER_CENTS},
        {"waveform,spectrogram,cents,notes", 1, STUDIO_LAYERS_ALL},
        {"notes", 1, STUDIO_LAYER_NOTES},
        {"", 0, 0},
        {"spectrogram,", 0, 0},
        {"sound", 0, 0},
        {"Spectrogram", 0, 0},
    };
    for (const Case& c : cases) {
        int32_t layers = -1;
        EXPECT_EQ(studio_layers_parse(c.text, &layers), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(layers, c.layers) << c.text;
        }
    }
    // The strip takes its rows from the plot, above the overview; a low
    // screen keeps its plot.
    StudioLayout plain = studio_layout(1000, 640, 63, 100);
    StudioLayout wave = studio_layout(1000, 640, 63, 100, STUDIO_WAVE_HEIGHT);
    EXPECT_EQ(plain.wave.height, 0);
    EXPECT_EQ(wave.plot.height, plain.plot.height - STUDIO_WAVE_HEIGHT);
    EXPECT_EQ(wave.wave.y, wave.plot.y + wave.plot.height);
    EXPECT_EQ(wave.overview.y, wave.wave.y + STUDIO_WAVE_HEIGHT);
    EXPECT_EQ(std::memcmp(&wave.overview, &plain.overview, sizeof plain.overview), 0);
    EXPECT_EQ(studio_layout(400, 240, 63, 100, STUDIO_WAVE_HEIGHT).wave.height, 0);
    EXPECT_EQ(studio_key_action(STUDIO_KEY_S, 0), STUDIO_ACTION_SPECTROGRAM);
    EXPECT_EQ(studio_key_action(STUDIO_KEY_B, STUDIO_MOD_SHIFT), STUDIO_ACTION_DARKER);
    EXPECT_EQ(studio_key_action(STUDIO_KEY_F, 0), STUDIO_ACTION_WIDER);
    EXPECT_EQ(studio_key_action(STUDIO_KEY_S, STUDIO_MOD_CTRL), STUDIO_ACTION_SAVE_TRACK);  // not the layer
    EXPECT_EQ(studio_key_action(STUDIO_KEY_B, STUDIO_MOD_CTRL), STUDIO_ACTION_NONE);
}

// The waveform strip and the overview's waveform: each column's stroke
// spans the least to the greatest sample under it.
TEST(StudioLayersTest, TheWaveformStripsShowEachColumnsRange) {
    // Silence with one loud burst in the second quarter.
    std::vector<int16_t> s(44100 * 4, 0);
    for (size_t i = 44100; i < 44100 + 4410; ++i) s[i] = static_cast<int16_t>(i % 2 ? 30000 : -30000);
    SonogramSound sound = {s.data(), static_cast<int64_t>(s.size()), 0};
    int32_t frames = static_cast<int32_t>(s.size() / 256);
    StudioLayers* layers = studio_layers_new(0);
    ASSERT_NE(layers, nullptr);
    studio_layers_set_sound(layers, &sound);
    Studio studio = {};
    studio.wave = STUDIO_WAVE_HEIGHT;
    studio_init(&studio, 800, 500, 40, frames, APP_AXIS_SEMITONE);
    studio.wave = STUDIO_WAVE_HEIGHT;
    studio_resize(&studio, 800, 500, 40);
    Screen screen;
    studio_draw_wave(&screen.surface, &studio, layers, frames);
    const StudioRect& w = studio.layout.wave;
    const StudioRect& p = studio.layout.plot;
    auto stroke = [&](int32_t x) {
        int32_t n = 0;
        for (int32_t y = w.y; y < w.y + w.height; ++y)
            n += screen.surface.pixels[static_cast<int64_t>(y) * 800 + x] == STUDIO_WAVE_COLOR;
        return n;
    };
    int32_t burst = p.x + static_cast<int32_t>(studio_view_x_of(&studio.view, 44100.0 / 256 + 5));
    int32_t quiet = p.x + static_cast<int32_t>(studio_view_x_of(&studio.view, 3 * 44100.0 / 256));
    EXPECT_GE(stroke(burst), w.height * 8 / 10);
    EXPECT_LE(stroke(quiet), 1);
    // Everything stays in the strip.
    for (int32_t y = 0; y < 500; ++y) {
        if (y >= w.y && y < w.y + w.height) continue;
        for (int32_t x = 0; x < 800; x += 7) ASSERT_EQ(screen.surface.pixels[y * 800 + x], 0u) << x << "," << y;
    }
    studio_draw_overview_wave(&screen.surface, &studio, layers, frames);
    const StudioRect& o = studio.layout.overview;
    int32_t column = o.x + o.width * 11 / 40;  // within the burst: 1.0 ... 1.1 s of 4
    int32_t grey = 0;
    for (int32_t y = o.y; y < o.y + o.height; ++y)
        grey += screen.surface.pixels[static_cast<int64_t>(y) * 800 + column] == STUDIO_OVERVIEW_WAVE_COLOR;
    EXPECT_GE(grey, o.height * 8 / 10);
    EXPECT_LE(studio_layers_bytes(layers), 24 << 20);
    studio_layers_free(layers);
}

}  // namespace
