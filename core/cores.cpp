#include "core/cores.h"

#include <fstream>
#include <iterator>
#include <thread>

static constexpr int32_t CORES_MOST = 1 << 16;  // beyond any machine; a list claiming more is no list

// Leading and trailing blanks (spaces, tabs, line ends) off.
static std::string_view cores_trim(std::string_view text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A decimal number of up to nine digits at the front of `text`, taken off
// it; false when there is none.
static bool cores_take_number(std::string_view* text, int64_t* value) {
    size_t digits = 0;
    int64_t v = 0;
    while (digits < text->size() && (*text)[digits] >= '0' && (*text)[digits] <= '9') {
        if (digits == 18) return false; /* too long to be a count */
        v = v * 10 + ((*text)[digits] - '0');
        ++digits;
    }
    if (digits == 0) return false;
    *value = v;
    text->remove_prefix(digits);
    return true;
}

int32_t cores_in_list(std::string_view list) {
    list = cores_trim(list);
    if (list.empty()) return 0;
    int64_t count = 0;
    for (;;) {
        int64_t first = 0, last = 0;
        if (!cores_take_number(&list, &first)) return 0;
        last = first;
        if (!list.empty() && list.front() == '-') {
            list.remove_prefix(1);
            if (!cores_take_number(&list, &last) || last < first) return 0;
        }
        count += last - first + 1;
        if (count > CORES_MOST) return 0;
        if (list.empty()) break;
        if (list.front() != ',') return 0;
        list.remove_prefix(1);
    }
    return static_cast<int32_t>(count);
}

int32_t cores_in_quota(std::string_view cpu_max) {
    cpu_max = cores_trim(cpu_max);
    size_t space = cpu_max.find(' ');
    if (space == std::string_view::npos) return 0;
    std::string_view quota_text = cpu_max.substr(0, space);
    std::string_view period_text = cores_trim(cpu_max.substr(space + 1));
    int64_t quota = 0, period = 0;
    if (quota_text == "max") return 0;
    if (!cores_take_number(&quota_text, &quota) || !quota_text.empty()) return 0;
    if (!cores_take_number(&period_text, &period) || !period_text.empty() || period == 0 || quota == 0) return 0;
    int64_t cores = (quota + period - 1) / period;
    return cores > CORES_MOST ? CORES_MOST : static_cast<int32_t>(cores);
}

// Each line of `text` in turn to `take`, which returns false to stop.
template <class Take>
static void cores_each_line(std::string_view text, Take take) {
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!take(line) || end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

std::string cores_status_field(std::string_view status, std::string_view name) {
    std::string value;
    cores_each_line(status, [&](std::string_view line) {
        if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') return true;
        value = std::string(cores_trim(line.substr(name.size() + 1)));
        return false;
    });
    return value;
}

// mountinfo's lines: "ID PARENT MAJOR:MINOR ROOT MOUNT_POINT OPTIONS
// [OPTIONAL...] - FSTYPE SOURCE SUPER_OPTIONS". The mount point is the
// fifth field (octal escapes such as \040 for a space are not expected
// under /sys and are left alone); the type follows the lone "-".
std::string cores_cgroup2_mount(std::string_view mountinfo) {
    std::string mount;
    cores_each_line(mountinfo, [&](std::string_view line) {
        size_t dash = line.find(" - ");
        if (dash == std::string_view::npos) return true;
        std::string_view type = line.substr(dash + 3);
        if (type.substr(0, type.find(' ')) != "cgroup2") return true;
        std::string_view fields = line.substr(0, dash);
        for (int32_t skip = 0; skip < 4; ++skip) {
            size_t space = fields.find(' ');
            if (space == std::string_view::npos) return true;
            fields.remove_prefix(space + 1);
        }
        mount = std::string(fields.substr(0, fields.find(' ')));
        return false;
    });
    return mount;
}

std::string cores_cgroup2_path(std::string_view cgroup) {
    std::string path;
    cores_each_line(cgroup, [&](std::string_view line) {
        if (line.substr(0, 3) != "0::") return true;
        path = std::string(cores_trim(line.substr(3)));
        return false;
    });
    return path;
}

#if !defined(__EMSCRIPTEN__)  // its files would be the host's, not the page's
// The whole text of a file, or empty when it cannot be read.
static std::string cores_read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#endif

int32_t cores_available() {
    int32_t cores = 0;
#if !defined(__EMSCRIPTEN__)
    cores = cores_in_list(cores_status_field(cores_read("/proc/self/status"), "Cpus_allowed_list"));
    std::string mount = cores_cgroup2_mount(cores_read("/proc/self/mountinfo"));
    std::string group = cores_cgroup2_path(cores_read("/proc/self/cgroup"));
    if (!mount.empty() && !group.empty() && group.front() == '/') {
        // A quota anywhere above the process's cgroup holds it too.
        for (std::string at = group;; at = at.substr(0, at.find_last_of('/'))) {
            int32_t quota = cores_in_quota(cores_read(mount + (at == "/" ? "" : at) + "/cpu.max"));
            if (quota > 0 && (cores == 0 || quota < cores)) cores = quota;
            if (at.empty() || at == "/") break;
        }
    }
#endif
    if (cores == 0) cores = static_cast<int32_t>(std::thread::hardware_concurrency());
    return cores < 1 ? 1 : cores;
}

int32_t cores_threads(int32_t most) {
    int32_t cores = cores_available();
    return cores > most ? (most < 1 ? 1 : most) : cores;
}

int32_t cores_background_threads(int32_t most) {
#if defined(__EMSCRIPTEN__)
    (void)most;
    return 0;
#else
    return cores_threads(most);
#endif
}
