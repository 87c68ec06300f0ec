// The process calls of the Windows platform layer on the real system (Wine
// when cross-built): the executable's path, the working directory that
// start-up derives from it, threads and the clock. The window, Direct2D
// and DirectSound need a display and a sound device; host/win32/e2e.sh
// covers them.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "host/files.h"
#include "host/platform.h"
#include "host/win32/win32_window.h"

// These tests call the real backend, as velmora.exe does.
static Win32Platform win32_state;
static const bool win32_installed = (host_platform_install(&PLATFORM_WIN32, &win32_state), true);

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string current_directory() {
    char buffer[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    return std::string(buffer, n);
}

TEST(Win32Process, ExecutablePathIsWholeOrNothing) {
    char path[PLATFORM_PATH_SIZE];
    uint32_t length = host_platform.executable_path(host_platform.user, path, sizeof path);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(length, std::strlen(path));
    std::string name = lower(path);
    ASSERT_GE(name.size(), 21u);
    EXPECT_EQ(name.substr(name.size() - 21), "\\host_win32_tests.exe");

    // A buffer one byte short of the terminator would cut the path.
    char exact[PLATFORM_PATH_SIZE];
    EXPECT_EQ(host_platform.executable_path(host_platform.user, exact, length), 0u);
    EXPECT_EQ(host_platform.executable_path(host_platform.user, exact, length + 1), length);
    EXPECT_STREQ(exact, path);
}

TEST(Win32Process, WorkingDirectoryBecomesTheExecutablesFolder) {
    std::string before = current_directory();
    char path[PLATFORM_PATH_SIZE];
    ASSERT_GT(host_platform.executable_path(host_platform.user, path, sizeof path), 0u);
    char directory[PLATFORM_PATH_SIZE];
    host_exe_directory(path, directory);

    ASSERT_EQ(host_platform.set_working_directory(host_platform.user, "Z:/"), 1);
    ASSERT_EQ(host_platform.set_working_directory(host_platform.user, directory), 1);
    EXPECT_EQ(lower(current_directory()), lower(directory));

    // A program at a drive's root works in that root, not in whatever
    // folder was last current on the drive.
    host_exe_directory("Z:\\velmora.exe", directory);
    EXPECT_STREQ(directory, "Z:/");
    ASSERT_EQ(host_platform.set_working_directory(host_platform.user, directory), 1);
    EXPECT_EQ(lower(current_directory()), "z:\\");

    EXPECT_EQ(host_platform.set_working_directory(host_platform.user, "Z:/no/such/folder/anywhere"), 0);
    EXPECT_EQ(lower(current_directory()), "z:\\");
    host_platform.set_working_directory(host_platform.user, before.c_str());
}

std::atomic<int> thread_ran{0};

TEST(Win32Process, ThreadRunsItsBodyAndTheClockMoves) {
    ASSERT_EQ(host_platform.start_thread(host_platform.user, [] { thread_ran.store(1); }), 1);
    uint32_t start = host_platform.time_ms(host_platform.user);
    // The bound only ends a thread that never runs; one starts in milliseconds, even under Wine.
    while (!thread_ran.load() && host_platform.time_ms(host_platform.user) - start < 30000)
        host_platform.sleep(host_platform.user, 1);
    EXPECT_EQ(thread_ran.load(), 1);

    uint32_t before = host_platform.time_ms(host_platform.user);
    host_platform.sleep(host_platform.user, 50);
    uint32_t elapsed = host_platform.time_ms(host_platform.user) - before;
    EXPECT_GE(elapsed, 40u);  // a sleep never ends early, whatever the machine (the clock ticks in 10 ms or so)
    // 40 times the sleep: a loaded machine wakes a sleeper milliseconds late,
    // not seconds; a clock or a sleep in other units is off a thousandfold.
    EXPECT_LT(elapsed, 2000u);
}

}  // namespace
