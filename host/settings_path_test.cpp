// The settings file's place from the environment and the executable, and
// the command-line words over the file's options.
#include "host/settings_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An absolute XDG value wins even when home is unset. An unset, empty or relative one falls
// through to home, and with no usable home either there is no path.
TEST(SettingsPath, XdgConfigHomeThenHome) {
    const struct {
        const char* xdg;
        const char* home;
        const char* want;  // empty: no path
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/velmora/velmora.conf"},
        {nullptr, "/home/u", "/home/u/.config/velmora/velmora.conf"},
        {"", "/home/u", "/home/u/.config/velmora/velmora.conf"},
        {"relative/cfg", "/home/u", "/home/u/.config/velmora/velmora.conf"},  // not absolute: ignored
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
        {"/cfg", nullptr, "/cfg/velmora/velmora.conf"},
    };
    for (const auto& c : cases) {
        char out[256];
        int32_t ok = host_settings_path_xdg(c.xdg, c.home, out, sizeof out);
        // An empty `want` also stands for the expected return of 0, so each row states its result
        // and its text in one field.
        EXPECT_EQ(ok, c.want[0] != 0) << (c.xdg ? c.xdg : "(unset)");
        EXPECT_STREQ(out, c.want) << (c.xdg ? c.xdg : "(unset)");
    }
    // The directory has 24 characters and the part added to it 21, so the 45 in all cannot fit in
    // 16 bytes. The empty string expected afterwards shows that no cut-off path is left for a
    // caller to open.
    char small[16];
    EXPECT_EQ(host_settings_path_xdg("/a/long/config/directory", nullptr, small, sizeof small), 0);
    EXPECT_STREQ(small, "");
}

TEST(SettingsPath, BesideTheExecutable) {
    // The separator added is '/' even after a directory written with backslashes, as Windows
    // accepts both. A bare program name has no directory, so the settings name stands alone and is
    // relative to the working directory.
    const struct {
        const char* exe;
        const char* want;
    } cases[] = {
        {"C:\\Programs\\velmora\\velmora.exe", "C:\\Programs\\velmora/velmora.conf"},
        {"C:\\velmora.exe", "C:/velmora.conf"},
        {"/usr/lib/velmora/velmora", "/usr/lib/velmora/velmora.conf"},
        {"velmora.exe", "velmora.conf"},
    };
    for (const auto& c : cases) {
        char out[PLATFORM_PATH_SIZE];
        EXPECT_EQ(host_settings_path_beside(c.exe, out, sizeof out), 1) << c.exe;
        EXPECT_STREQ(out, c.want) << c.exe;
    }
}

// Each row parses its words over the same starting options, so a field that no word names must
// come back as it was.
TEST(SettingsPath, CommandLineOverridesAndFindsTheFile) {
    const struct {
        std::vector<const char*> args;
        int32_t ok;
        // The fields run analysis, axis, labels, ui, chosen, tuning, in_tune. A word changes its
        // own field and adds its bit to `chosen`: "--tuning 442" gives 442.0f and APP_CHOSE_TUNING
        // beside the two bits already there. Rows that expect a refusal leave this empty, as it is
        // not compared.
        AppOptions want;
        const char* file;
    } cases[] = {
        {{},
         1,
         {0, APP_AXIS_SEMITONE, APP_LABELS_BOTH, 0, APP_CHOSE_AXIS | APP_CHOSE_LABELS, 0, 0},
         nullptr},  // the file's options stay
        {{"song.wav"},
         1,
         {0, APP_AXIS_SEMITONE, APP_LABELS_BOTH, 0, APP_CHOSE_AXIS | APP_CHOSE_LABELS, 0, 0},
         "song.wav"},
        {{"--axis", "hz", "song.wav"},
         1,
         {0, APP_AXIS_HZ, APP_LABELS_BOTH, 0, APP_CHOSE_AXIS | APP_CHOSE_LABELS, 0, 0},
         "song.wav"},
        {{"song.wav", "--labels=note"},
         1,
         {0, APP_AXIS_SEMITONE, APP_LABELS_NOTE, 0, APP_CHOSE_AXIS | APP_CHOSE_LABELS, 0, 0},
         "song.wav"},
        {{"--analysis", "accurate"},
         1,
         {PITCH_METHOD_ACCURATE, APP_AXIS_SEMITONE, APP_LABELS_BOTH, 0,
          APP_CHOSE_ANALYSIS | APP_CHOSE_AXIS | APP_CHOSE_LABELS, 0, 0},
         nullptr},
        {{"--ui", "studio", "a.wav"},
         1,
         {0, APP_AXIS_SEMITONE, APP_LABELS_BOTH, APP_UI_STUDIO, APP_CHOSE_AXIS | APP_CHOSE_LABELS | APP_CHOSE_UI, 0, 0},
         "a.wav"},
        {{"--ui=classic"},
         1,
         {0, APP_AXIS_SEMITONE, APP_LABELS_BOTH, APP_UI_CLASSIC, APP_CHOSE_AXIS | APP_CHOSE_LABELS | APP_CHOSE_UI, 0,
          0},
         nullptr},
        {{"--tuning", "442", "a.wav"},
         1,
         {0, APP_AXIS_SEMITONE, APP_LABELS_BOTH, 0, APP_CHOSE_AXIS | APP_CHOSE_LABELS | APP_CHOSE_TUNING, 442.0f, 0},
         "a.wav"},
        {{"--tuning=415.5"},
         1,
         {0, APP_AXIS_SEMITONE, APP_LABELS_BOTH, 0, APP_CHOSE_AXIS | APP_CHOSE_LABELS | APP_CHOSE_TUNING, 415.5f, 0},
         nullptr},
        {{"--in_tune", "15"},
         1,
         {0, APP_AXIS_SEMITONE, APP_LABELS_BOTH, 0, APP_CHOSE_AXIS | APP_CHOSE_LABELS | APP_CHOSE_IN_TUNE, 0, 15},
         nullptr},
        {{"--in_tune", "60"}, 0, {}, nullptr},
        {{"--tuning", "467"}, 0, {}, nullptr},
        {{"--tuning", "A4"}, 0, {}, nullptr},
        {{"--ui", "modern"}, 0, {}, nullptr},
        {{"--axis", "log"}, 0, {}, nullptr},
        {{"--axis"}, 0, {}, nullptr},  // no value
        {{"--zoom", "2"}, 0, {}, nullptr},
        {{"a.wav", "b.wav"}, 0, {}, nullptr},
        {{"-h"}, 0, {}, nullptr},
    };
    for (const auto& c : cases) {
        // The parser starts at argv[1], so the program's name must fill the first place. The casts
        // only suit the char** parameter; the words are read through const pointers.
        std::vector<char*> argv = {const_cast<char*>("velmora")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        // Built afresh for each case, or one row's words would carry over into the next.
        AppOptions options = {0, APP_AXIS_SEMITONE, APP_LABELS_BOTH, 0, APP_CHOSE_AXIS | APP_CHOSE_LABELS, 0,
                              0};  // as from a settings file
        const char* file = nullptr;
        char message[200] = "";
        int32_t ok =
            host_parse_options(static_cast<int>(argv.size()), argv.data(), &options, &file, message, sizeof message);
        std::string shown = c.args.empty() ? "(none)" : c.args[0];
        // An ASSERT, because the checks below depend on which way the call went.
        ASSERT_EQ(ok, c.ok) << shown;
        if (!ok) {
            // `message` began empty, so any text in it was written by this refusal.
            EXPECT_NE(message[0], 0) << shown;
            continue;
        }
        EXPECT_EQ(options.analysis, c.want.analysis) << shown;
        EXPECT_EQ(options.axis, c.want.axis) << shown;
        EXPECT_EQ(options.labels, c.want.labels) << shown;
        EXPECT_EQ(options.ui, c.want.ui) << shown;
        EXPECT_EQ(options.chosen, c.want.chosen) << shown;
        // Exact comparison works here because 442 and 415.5 have exact float values.
        EXPECT_EQ(options.tuning, c.want.tuning) << shown;
        EXPECT_EQ(options.in_tune, c.want.in_tune) << shown;
        if (c.file == nullptr)
            EXPECT_EQ(file, nullptr) << shown;
        else
            EXPECT_STREQ(file, c.file) << shown;
    }
}

}  // namespace
