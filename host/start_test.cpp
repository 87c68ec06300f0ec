// The start-up words over the fake platform: one table of command lines
// (with and without a settings file), what each starts with, and what the
// user is told.
#include "host/start.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/fake/platform_fake.h"

static FakePlatform fake_platform;  // the test host's record, this file's

TEST(HostStart, SettingsThenWordsThenFile) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("velmora-start-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    const std::string good = dir + "/good.conf";
    const std::string bad = dir + "/bad.conf";
    std::FILE* f = std::fopen(good.c_str(), "wb");
    std::fputs("axis = semitone\n", f);
    std::fclose(f);
    f = std::fopen(bad.c_str(), "wb");
    std::fputs("axis = semitone\ncolour = red\nlabels = sideways\n", f);
    std::fclose(f);
    // With its terminator this name is one byte longer than start.file can hold. The string must
    // outlive `cases`, which keeps only a pointer to its text.
    const std::string too_long(APP_PATH_SIZE, 'a');

    struct Case {
        const char* name;
        const std::string* settings;  // null: none
        std::vector<const char*> words;
        // The return expected of host_start_read: 1 to run the viewer, 0 to end with `status`.
        int32_t runs;
        int32_t status;
        int32_t axis, labels;
        const char* file;
        const char* err;   // what stderr holds (a part of it), or "" for nothing
        const char* out;   // the same for stdout
        const char* told;  // the note's title, or null for none
        // The last argument of tell_user: 1 for the usage notes, 0 for the settings note.
        int32_t told_wait;
    };
    // Rows that end the program put 0 for axis and labels, which are not compared then. The help
    // row names the bad settings file yet expects nothing on stderr, which shows that "--help" is
    // answered before the settings are read.
    const Case cases[] = {
        {"nothing", nullptr, {}, 1, 0, APP_AXIS_HZ, APP_LABELS_HZ, "", "", "", nullptr, 0},
        {"settings only", &good, {}, 1, 0, APP_AXIS_SEMITONE, APP_LABELS_HZ, "", "", "", nullptr, 0},
        {"words over settings",
         &good,
         {"--axis=hz", "--labels", "note", "song.wav"},
         1,
         0,
         APP_AXIS_HZ,
         APP_LABELS_NOTE,
         "song.wav",
         "",
         "",
         nullptr,
         0},
        // A bad line keeps its key's default and the viewer starts; every
        // line is told, in one note that does not hold the window back.
        {"bad settings lines",
         &bad,
         {"take.wav"},
         1,
         0,
         APP_AXIS_SEMITONE,
         APP_LABELS_HZ,
         "take.wav",
         "bad.conf:3: ",
         "",
         "Velmora: settings",
         0},
        // A bad word ends the program before a window, with the usage.
        {"bad word",
         &good,
         {"--axis", "sideways"},
         0,
         HOST_USAGE_STATUS,
         0,
         0,
         "",
         "velmora: --axis sideways: not one of its words\nusage: velmora [",
         "",
         "Velmora: usage",
         1},
        {"bad pitch",
         nullptr,
         {"--tuning", "400"},
         0,
         HOST_USAGE_STATUS,
         0,
         0,
         "",
         "velmora: --tuning 400: not a pitch from 415 to 466 Hz\nusage: velmora [",
         "",
         "Velmora: usage",
         1},
        {"unknown option",
         nullptr,
         {"--colour", "red"},
         0,
         HOST_USAGE_STATUS,
         0,
         0,
         "",
         "\"--colour\": not an option",
         "",
         "Velmora: usage",
         1},
        {"second file",
         nullptr,
         {"a.wav", "b.wav"},
         0,
         HOST_USAGE_STATUS,
         0,
         0,
         "",
         "\"b.wav\": not an option",
         "",
         "Velmora: usage",
         1},
        {"file too long",
         nullptr,
         {too_long.c_str()},
         0,
         HOST_USAGE_STATUS,
         0,
         0,
         "",
         "velmora: path too long: aaa",
         "",
         "Velmora: usage",
         1},
        {"help", &bad, {"--help"}, 0, 0, 0, 0, "", "", "usage: velmora [", "Velmora: usage", 1},
    };
    for (const Case& c : cases) {
        // Reset for each row, so that `told` counts the notes of this case alone.
        fake_platform_reset(&fake_platform);
        std::vector<char*> argv = {const_cast<char*>("velmora")};
        for (const char* w : c.words) argv.push_back(const_cast<char*>(w));
        HostStart start;
        // Starts at a value that no row expects, so a status of 0 must have been written by the
        // call.
        int32_t status = -1;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        int32_t runs = host_start_read(&start, c.settings ? c.settings->c_str() : nullptr,
                                       static_cast<int>(argv.size()), argv.data(), &status);
        // Both captures end before the first check, since a failed check prints its own report,
        // which would otherwise land in the captured text.
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(runs, c.runs) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        if (runs) {
            EXPECT_EQ(start.options.axis, c.axis) << c.name;
            EXPECT_EQ(start.options.labels, c.labels) << c.name;
            EXPECT_STREQ(start.file, c.file) << c.name;
        }
        // An empty expectation means that the stream must stay silent. Any other is searched for
        // as a part, because the full text holds the temporary directory's path or the whole usage
        // line.
        if (c.err[0] == 0) {
            EXPECT_EQ(err, "") << c.name;
        } else {
            EXPECT_NE(err.find(c.err), std::string::npos) << c.name << ": " << err;
        }
        if (c.out[0] == 0) {
            EXPECT_EQ(out, "") << c.name;
        } else {
            EXPECT_NE(out.find(c.out), std::string::npos) << c.name << ": " << out;
        }
        // One note at most, even for the file with two bad lines: they are gathered and told
        // together.
        EXPECT_EQ(fake_platform.told, c.told ? 1 : 0) << c.name;
        if (c.told) {
            EXPECT_STREQ(fake_platform.told_title, c.told) << c.name;
            EXPECT_EQ(fake_platform.told_wait, c.told_wait) << c.name;
        }
    }

    // The note holds each bad line, as stderr does, one per line.
    fake_platform_reset(&fake_platform);
    HostStart start;
    int32_t status = 0;
    // No words at all, so whatever is reported comes from the settings file.
    char* argv[] = {const_cast<char*>("velmora")};
    testing::internal::CaptureStderr();
    ASSERT_EQ(host_start_read(&start, bad.c_str(), 1, argv, &status), 1);
    std::string err = testing::internal::GetCapturedStderr();
    std::string told = fake_platform.told_text;
    // One line end for each of the two bad lines; the good first line must add nothing.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    // The line numbers within the file, as they stand in each message. The note also holds the
    // file's path and a closing sentence, so it is searched and not compared whole.
    for (const char* line : {":2: ", ":3: "}) {
        EXPECT_NE(err.find(line), std::string::npos) << err;
        EXPECT_NE(told.find(line), std::string::npos) << told;
    }
    std::filesystem::remove_all(dir);
}
