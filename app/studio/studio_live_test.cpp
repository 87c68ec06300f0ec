// The studio while it listens: the take's track in the plot as the live
// analysis decides it (provisional frames told apart), the tuner, and the
// take opened when it ends with the live analysis as its track, which is a
// fresh analysis of the saved file bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/app_live.h"
#include "app/studio/studio_app.h"
#include "app/studio/studio_live.h"

using namespace app_fixture;

namespace {

// The test's clipboard.
std::string clipboard;
void fake_copy(const char* text, void*) { clipboard = text; }

int32_t start_listening_studio(int32_t method, float tuning = 0.0f) {
    AppOptions options = {};
    options.ui = APP_UI_STUDIO;
    options.analysis = method;
    options.chosen = APP_CHOSE_ANALYSIS;
    options.tuning = tuning;
    AppHost host = dialog_host;
    host.listen = fake_listen;
    host.set_clipboard = fake_copy;
    return start_with(options, 960, 540, &host);
}

void key(int32_t code, int32_t modifiers = 0) {
    UiEvent e = {};
    e.type = UI_EVENT_KEY_DOWN;
    e.key.key = code;
    e.key.modifiers = modifiers;
    app_on_event(&app_global, &e);
}

// One frame of the viewer: the samples of 16 ms into the ring, the ring
// drained (the listening thread's pass), then the studio's tick.
void frame_with(const std::vector<int16_t>& sound, size_t* fed) {
    AppLive* live = app_global.live;
    {
        std::lock_guard<std::mutex> hold(live->lock);
        size_t n = sound.size() - *fed < 706 ? sound.size() - *fed : 706;
        *fed += static_cast<size_t>(live_ring_put(&live->ring, sound.data() + *fed, static_cast<int32_t>(n), 1));
        app_live_drain(live);
    }
    tick();
}

// A tone stepping from A3 to E4 with a short gap between, mono.
std::vector<int16_t> stepped_tone() {
    std::vector<int16_t> a = harmonic_tone(220.0, 44100, 1);
    std::vector<int16_t> gap(4410, 0);  // 0.1 s: shorter than the tuner's hold
    std::vector<int16_t> e = harmonic_tone(329.63, 44100, 1);
    a.insert(a.end(), gap.begin(), gap.end());
    a.insert(a.end(), e.begin(), e.end());
    return a;
}

TEST(StudioLive, TheTakeIsDrawnAsItComesAndOpensWithTheFilesOwnAnalysis) {
    for (int32_t method : {PITCH_METHOD_CEPSTRUM, PITCH_METHOD_ACCURATE}) {
        SCOPED_TRACE(method);
        ScratchDir scratch;
        ASSERT_EQ(start_listening_studio(method), 1);
        StudioApp* sa = studio_app_of(&app_global);
        ASSERT_NE(sa->live.listen_button, nullptr);
        // Something open before: the take replaces it.
        write_wav("before.wav", 1, harmonic_tone(440.0, 20000, 1));
        open_file("before.wav");
        run_until_settled();
        tick();
        key(STUDIO_KEY_R);
        std::vector<int16_t> sound = stepped_tone();
        size_t fed = 0;
        int32_t saw_provisional = 0, tuner_gaps_held = 0, frames_before = 0;
        while (fed < sound.size()) {
            frame_with(sound, &fed);
            ASSERT_EQ(sa->live.listening, 1);
            EXPECT_EQ(app_global.sound.size, 0);  // the file before has gone
            // The newest estimate at the play line, the track growing.
            EXPECT_GE(sa->frames, frames_before);
            frames_before = sa->frames;
            if (sa->frames > 0) {
                EXPECT_EQ(sa->studio.position, sa->frames - 1);
            }
            if (sa->live.heard > sa->live.decided) saw_provisional = 1;
            // In the gap (its unvoiced frames are the newest) the note stays.
            if (sa->frames > 0 && sa->track.hz[sa->frames - 1] == 0.0f && sa->live.tuner.shown) tuner_gaps_held += 1;
            EXPECT_EQ(std::strncmp(sa->status, "REC take-2027-01-01-000000.wav", 30), 0) << sa->status;
            EXPECT_EQ(app_at_rest(&app_global), 0);
        }
        // Only the accurate method has frames waiting for its look-ahead.
        EXPECT_EQ(saw_provisional, method == PITCH_METHOD_ACCURATE ? 1 : 0);
        EXPECT_GT(tuner_gaps_held, 0);
        // The tuner reads the last note: E4, a cent or so flat of 329.63.
        EXPECT_EQ(sa->live.tuner.shown, 1);
        EXPECT_EQ(sa->live.tuner.note.note, 64);
        EXPECT_LE(std::abs(sa->live.tuner.note.cents), 3);
        EXPECT_NE(std::strstr(sa->status, "E4 "), nullptr) << sa->status;

        key(STUDIO_KEY_R);  // the take ends
        tick();
        EXPECT_EQ(sa->live.listening, 0);
        ASSERT_EQ(app_global.sound.size, static_cast<int32_t>(sound.size() * 2));
        EXPECT_EQ(app_global.state, APP_IDLE);
        std::string path = (scratch.dir / "takes" / "take-2027-01-01-000000.wav").string();
        std::vector<uint8_t> bytes = wav_fixture::read_all(path.c_str());
        ASSERT_EQ(bytes.size(), 44 + 2 * sound.size());
        EXPECT_EQ(std::memcmp(bytes.data() + 44, sound.data(), 2 * sound.size()), 0);
        // The status line names the take's path whole.
        EXPECT_NE(std::strstr(sa->status, "takes/take-2027-01-01-000000.wav | "), nullptr) << sa->status;
        std::vector<float> live_hz(sa->track.hz, sa->track.hz + sa->frames);
        std::vector<float> live_confidence(sa->track.confidence, sa->track.confidence + sa->frames);
        int32_t live_frames = sa->frames;

        // A fresh analysis of the file the take left.
        open_file(path.c_str());
        EXPECT_EQ(app_global.state, APP_PROCESSING);
        run_until_settled();
        tick();
        ASSERT_EQ(sa->frames, live_frames);
        EXPECT_EQ(std::memcmp(sa->track.hz, live_hz.data(), live_hz.size() * sizeof(float)), 0);
        if (sa->has_confidence) {
            EXPECT_EQ(std::memcmp(sa->track.confidence, live_confidence.data(), live_hz.size() * sizeof(float)), 0);
        }
        // Opened through the dialog, it is a file like any other.
        EXPECT_EQ(std::strncmp(sa->status, "take-2027-01-01-000000.wav | ", 29), 0) << sa->status;
    }
}

TEST(StudioLive, TKeyShowsTheTunerLargeAndCtrlRListsTheTakes) {
    ScratchDir scratch;
    ASSERT_EQ(start_listening_studio(PITCH_METHOD_CEPSTRUM), 1);
    StudioApp* sa = studio_app_of(&app_global);
    key(STUDIO_KEY_R);
    std::vector<int16_t> sound = harmonic_tone(440.0, 22050, 1);
    size_t fed = 0;
    while (fed < sound.size()) frame_with(sound, &fed);
    const Surface& screen = app_global.runtime.screen;
    std::vector<Color> small(screen.pixels, screen.pixels + screen.width * screen.height);
    key(STUDIO_KEY_T);
    tick();
    EXPECT_EQ(sa->live.big_tuner, 1);
    // The plot's middle is covered by the tuner's box now.
    const StudioRect& plot = sa->studio.layout.plot;
    int32_t changed = 0;
    for (int32_t y = plot.y; y < plot.y + plot.height; ++y)
        for (int32_t x = plot.x; x < plot.x + plot.width; ++x)
            changed += screen.pixels[y * screen.width + x] != small[static_cast<size_t>(y * screen.width + x)];
    EXPECT_GT(changed, plot.width * plot.height / 4);
    key(STUDIO_KEY_R);
    tick();
    key(STUDIO_KEY_R);  // a second take, then its end
    fed = 0;
    frame_with(sound, &fed);
    key(STUDIO_KEY_R);
    tick();
    key(STUDIO_KEY_R, STUDIO_MOD_CTRL);
    EXPECT_EQ(app_global.reason_up, 1);
    std::string text = msgbox_text();
    size_t second = text.find("take-2027-01-01-000000-2.wav"), first = text.find("take-2027-01-01-000000.wav");
    EXPECT_NE(text.find("Takes (1-2 opens one):"), std::string::npos) << text;
    EXPECT_NE(text.find("\nin takes"), std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_LT(second, first);  // the newest first
    // 2 opens the older take, the list closed.
    key('2');
    EXPECT_EQ(app_global.reason_up, 0);
    run_until_settled();
    tick();
    // The folder joined to the name as the system joins them.
    std::string older = (std::filesystem::path("takes") / "take-2027-01-01-000000.wav").string();
    EXPECT_EQ(std::string(app_global.path), older);
    EXPECT_EQ(app_global.sound.size, 2 * 22050);  // the first take, analysed as a file
    EXPECT_GT(studio_app_of(&app_global)->frames, 80);
    // C: the path of the take open on the clipboard.
    clipboard.clear();
    key(STUDIO_KEY_C);
    EXPECT_EQ(clipboard, older);
    EXPECT_NE(std::string(msgbox_text()).find("On the clipboard:\n" + older), std::string::npos) << msgbox_text();
}

TEST(StudioLive, TheTunerCountsFromTheReferencePitch) {
    ScratchDir scratch;
    ASSERT_EQ(start_listening_studio(PITCH_METHOD_CEPSTRUM, 415.0f), 1);
    StudioApp* sa = studio_app_of(&app_global);
    key(STUDIO_KEY_R);
    std::vector<int16_t> sound = harmonic_tone(440.0, 22050, 1);
    size_t fed = 0;
    while (fed < sound.size()) frame_with(sound, &fed);
    // 440 Hz is A#4 and a cent on A4 = 415 Hz.
    ASSERT_EQ(sa->live.tuner.shown, 1);
    EXPECT_EQ(sa->live.tuner.note.note, 70);
    EXPECT_LE(std::abs(sa->live.tuner.note.cents - 1), 6);
}

TEST(StudioTuner, NotesOnAnyReferenceAndTheHold) {
    struct Case {
        double hz, a4;
        int32_t note, cents;
    } cases[] = {
        {440.0, 440.0, 69, 0},       {466.1637615, 440.0, 70, 0},
        {261.6255653, 440.0, 60, 0}, {452.8929841, 440.0, 70, -50},  // half way: the upper note at -50 c
        {415.0, 415.0, 69, 0},       {440.0, 415.0, 70, 1},
        {440.0, 466.0, 68, 1},       {0.0, 440.0, 0, 0},
        {440.0, 0.0, 0, 0},
    };
    for (const Case& c : cases) {
        StudioNote note = {};
        int32_t voiced = studio_tuner_note(c.hz, c.a4, &note);
        EXPECT_EQ(voiced, c.note != 0) << c.hz << " on " << c.a4;
        EXPECT_EQ(note.note, c.note) << c.hz << " on " << c.a4;
        EXPECT_EQ(note.cents, c.cents) << c.hz << " on " << c.a4;
    }
    // On 440 Hz the tuner says what the readout says, at every frequency.
    for (double hz = 30.0; hz < 2000.0; hz *= 1.0007) {
        StudioNote a = {}, b = {};
        ASSERT_EQ(studio_tuner_note(hz, 440.0, &a), studio_nearest_note(hz, 440.0, &b));
        ASSERT_EQ(a.note, b.note) << hz;
        ASSERT_EQ(a.cents, b.cents) << hz;
    }
    StudioTuner tuner = {};
    studio_tuner_update(&tuner, 10, 440.0, 440.0);
    for (int64_t f = 11; f <= 10 + STUDIO_TUNER_HOLD_FRAMES; ++f) {
        studio_tuner_update(&tuner, f, 0.0, 440.0);
        ASSERT_EQ(tuner.shown, 1) << f;
    }
    studio_tuner_update(&tuner, 11 + STUDIO_TUNER_HOLD_FRAMES, 0.0, 440.0);
    EXPECT_EQ(tuner.shown, 0);
    char text[STUDIO_TEXT_SIZE];
    studio_tuner_text(&tuner, text);
    EXPECT_STREQ(text, "--");
    studio_tuner_update(&tuner, 100, 445.0, 440.0);
    studio_tuner_text(&tuner, text);
    EXPECT_STREQ(text, "A4 +20 c 445.00 Hz");
}

}  // namespace
