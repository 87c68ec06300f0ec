// The processors a program of ours may use when not told a thread count
// (velmora-pitch, the Python module, the plug-in, the studio's analysis):
// the process's affinity mask and a cgroup v2 CPU quota, read from the texts
// Linux keeps about a process in /proc and /sys through the standard
// library alone; where those texts are not (Windows, the browser build),
// the count the standard library reports. The parsers are apart from the
// reading, so that each is tested on a table of texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The CPUs named by a list such as Cpus_allowed_list ("0-3,8,10-14",
// surrounding spaces allowed); 0 when the text is no such list.
int32_t cores_in_list(std::string_view list);

// The processors a cgroup v2 `cpu.max` line ("QUOTA PERIOD", both in
// microseconds) allows, rounded up: 0 for "max PERIOD" (no limit) or a
// text that is no such line.
int32_t cores_in_quota(std::string_view cpu_max);

// The value of the field `name` in the text of /proc/self/status ("Name:\tvalue"
// lines); empty when there is none.
std::string cores_status_field(std::string_view status, std::string_view name);

// From the text of /proc/self/mountinfo, where the cgroup v2 hierarchy is
// mounted ("/sys/fs/cgroup", or "/sys/fs/cgroup/unified" beside version 1);
// empty when it is not.
std::string cores_cgroup2_mount(std::string_view mountinfo);

// From the text of /proc/self/cgroup, the process's cgroup in the version
// 2 hierarchy (the "0::PATH" line's PATH); empty when there is none.
std::string cores_cgroup2_path(std::string_view cgroup);

// The processors this process may use: the affinity mask's count, lowered
// to the tightest quota of its cgroup and the cgroups above it; where
// neither can be read, std::thread::hardware_concurrency(). At least 1.
int32_t cores_available();

// Threads for work spread over the processors: cores_available(), held to
// 1 ... `most`. Reads the system's texts each call, so a caller that asks
// often keeps the answer.
int32_t cores_threads(int32_t most);

// Threads a program may keep waiting beside its own for work in the
// background (the studio's spectrogram): cores_threads(most), but none in
// the browser build, where every thread holds the build's 8 MB stack in the
// page's fixed memory (the caller then does that work on its own thread,
// a piece at a time).
int32_t cores_background_threads(int32_t most);
