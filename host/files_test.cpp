#include "host/files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/fake/platform_fake.h"
#include "host/input.h"

static FakePlatform fake_platform;  // the test host's record, this file's

TEST(HostExeDirectory, Table) {
    struct Case {
        const char* path;
        const char* directory;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Velmora\\velmora.exe", "C:\\Program Files\\Velmora"},
        {"C:\\x.exe", "C:/"},  // a bare drive gets its root
        {"D:/tools/velmora.exe", "D:/tools"},
        {"/usr/local/bin/velmora", "/usr/local/bin"},
        {"build/default/host/sdl/velmora", "build/default/host/sdl"},
        {"a/b\\c", "a/b"},  // the last separator of either kind
        {"a\\b/c", "a\\b"},
        {"velmora", ""},
        {"", ""},
        {"\\x", ""},        // the first character is not searched
        {"/velmora", "/"},  // except that the Unix root stays the root
        {"/", ""},
    };
    for (const Case& c : cases) {
        char directory[PLATFORM_PATH_SIZE];
        std::memset(directory, 'x', sizeof directory);
        host_exe_directory(c.path, directory);
        EXPECT_STREQ(directory, c.directory) << c.path;
    }
}

TEST(HostExeDirectory, LongestPathStaysInBounds) {
    std::string path(PLATFORM_PATH_SIZE - 1, 'a');
    path[2] = ':';
    path[3] = '\\';
    char directory[PLATFORM_PATH_SIZE];
    host_exe_directory(path.c_str(), directory);
    EXPECT_STREQ(directory, "aa:/");
    path[PLATFORM_PATH_SIZE - 3] = '/';
    host_exe_directory(path.c_str(), directory);
    EXPECT_EQ(std::strlen(directory), PLATFORM_PATH_SIZE - 3);
}

TEST(HostDialog, StartFileAnswersTheFirstDialogOnly) {
    fake_platform_reset(&fake_platform);
    HostFiles files = {};
    char path[APP_PATH_SIZE];
    ASSERT_EQ(host_set_start_file(&files, "/home/user/song.wav"), 1);
    EXPECT_EQ(host_start_file_pending(&files), 1);
    EXPECT_EQ(host_open_file_dialog(path, &files), 1);
    EXPECT_STREQ(path, "/home/user/song.wav");
    EXPECT_EQ(fake_platform.dialog_calls, 0);
    EXPECT_EQ(host_start_file_pending(&files), 0);

    // Then the platform's dialog: a cancel leaves the path empty.
    std::strcpy(fake_platform.dialog_answer, "/tmp/ignored.wav");
    fake_platform.dialog_result = 0;
    EXPECT_EQ(host_open_file_dialog(path, &files), 0);
    EXPECT_STREQ(path, "");
    fake_platform.dialog_result = 1;
    EXPECT_EQ(host_open_file_dialog(path, &files), 1);
    EXPECT_STREQ(path, "/tmp/ignored.wav");
    // The window took no input while the dialog was up, and takes it again.
    EXPECT_EQ(fake_platform.dialog_gate_seen, 1);
    EXPECT_EQ(host_gate.dialog_open.load(), 0);
    // A dialog that says yes without a path is a cancel.
    fake_platform.dialog_answer[0] = 0;
    EXPECT_EQ(host_open_file_dialog(path, &files), 0);
    EXPECT_EQ(fake_platform.dialog_calls, 3);
}

TEST(HostDialog, StartFileMustFit) {
    HostFiles files = {};
    std::string longest(APP_PATH_SIZE - 1, 'a');
    EXPECT_EQ(host_set_start_file(&files, longest.c_str()), 1);
    std::string too_long(APP_PATH_SIZE, 'a');
    EXPECT_EQ(host_set_start_file(&files, too_long.c_str()), 0);
    EXPECT_EQ(host_start_file_pending(&files), 0);
    EXPECT_EQ(host_set_start_file(&files, ""), 0);
    EXPECT_EQ(host_start_file_pending(&files), 0);
}
