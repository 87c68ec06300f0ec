// The texts the processor count is read from, as tables: what Linux
// writes, and what a damaged or foreign text gives instead.
#include "core/cores.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr int32_t CORES_TEST_MOST = 2;  // below most machines' count, so that the hold is seen

TEST(Cores, CountsTheCpusOfAnAffinityList) {
    struct Case {
        const char* list;
        int32_t cores;
    };
    const Case cases[] = {
        {"0-14", 15},
        {"0", 1},
        {"10-14", 5},
        {"0-3,8,10-11", 7},
        {"0,2,4,6", 4},
        {" 0-1\n", 2},       // as the status line leaves it
        {"3-3", 1},          // a range of one
        {"0-65535", 65536},  // the largest that can be a machine
        // No list: the count is not known.
        {"", 0},
        {"\n", 0},
        {"3-1", 0},  // backwards
        {"0-", 0},
        {"-3", 0},
        {"0,,1", 0},
        {"0,1,", 0},
        {"a-b", 0},
        {"0-65536", 0},  // more than any machine
        {"0-99999999999999999999", 0},
        {"7fff", 0},  // the mask form, not the list
    };
    for (const Case& c : cases) EXPECT_EQ(cores_in_list(c.list), c.cores) << '"' << c.list << '"';
}

TEST(Cores, RoundsACgroupQuotaUp) {
    struct Case {
        const char* cpu_max;
        int32_t cores;
    };
    const Case cases[] = {
        {"max 100000\n", 0},  // no limit
        {"500000 100000\n", 5},
        {"150000 100000", 2},  // one and a half processors: two threads
        {"100000 100000", 1},
        {"1000 100000", 1},  // a hundredth still runs on one
        {"1500000 1000000", 2},
        // Not a cpu.max line.
        {"", 0},
        {"100000", 0},
        {"0 100000", 0},
        {"100000 0", 0},
        {"-1 100000", 0},  // cgroup v1's cfs_quota_us form
        {"x 100000", 0},
        {"100000 100000 7", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(cores_in_quota(c.cpu_max), c.cores) << '"' << c.cpu_max << '"';
}

TEST(Cores, FindsTheFieldsOfStatusCgroupAndMountinfo) {
    const char* status =
        "Name:\tvelmora-pitch\nCpus_allowed:\t7c00\nCpus_allowed_list:\t10-14\nMems_allowed_list:\t0\n";
    EXPECT_EQ(cores_status_field(status, "Cpus_allowed_list"), "10-14");
    EXPECT_EQ(cores_status_field(status, "Cpus_allowed"), "7c00");  // not the longer name's line
    EXPECT_EQ(cores_status_field(status, "Threads"), "");
    EXPECT_EQ(cores_status_field("", "Cpus_allowed_list"), "");

    // Version 2 alone, and version 1 with version 2 beside it.
    EXPECT_EQ(cores_cgroup2_path("0::/user.slice/user-1000.slice/session-2.scope\n"),
              "/user.slice/user-1000.slice/session-2.scope");
    EXPECT_EQ(cores_cgroup2_path("12:cpu,cpuacct:/job\n4:memory:/job\n0::/job\n"), "/job");
    EXPECT_EQ(cores_cgroup2_path("0::/\n"), "/");
    EXPECT_EQ(cores_cgroup2_path("12:cpu,cpuacct:/job\n"), "");  // version 1 only

    const char* pure =
        "24 1 0:22 / /proc rw,nosuid shared:12 - proc proc rw\n"
        "26 1 0:24 / /sys/fs/cgroup rw,nosuid,nodev,noexec shared:9 - cgroup2 cgroup2 rw,nsdelegate\n";
    const char* hybrid =
        "35 25 0:30 / /sys/fs/cgroup ro,nosuid - tmpfs tmpfs ro,mode=755\n"
        "36 35 0:31 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n"
        "38 35 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n";
    EXPECT_EQ(cores_cgroup2_mount(pure), "/sys/fs/cgroup");
    EXPECT_EQ(cores_cgroup2_mount(hybrid), "/sys/fs/cgroup/unified");
    EXPECT_EQ(cores_cgroup2_mount("38 35 0:33 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"), "");
    EXPECT_EQ(cores_cgroup2_mount("garbage without the separator\n"), "");
}

// This process's count: at least one, and never more than the affinity
// mask allows where the system has one to read.
TEST(Cores, AvailableIsAtLeastOneAndWithinTheMachine) {
    int32_t cores = cores_available();
    EXPECT_GE(cores, 1);
    unsigned hardware = std::thread::hardware_concurrency();
    if (hardware > 0) {
        EXPECT_LE(cores, static_cast<int32_t>(hardware));
    }
    // Held to the caller's most, and never below one whatever it asks.
    EXPECT_EQ(cores_threads(CORES_TEST_MOST), cores < CORES_TEST_MOST ? cores : CORES_TEST_MOST);
    EXPECT_EQ(cores_threads(1), 1);
    EXPECT_EQ(cores_threads(0), 1);
}

}  // namespace
