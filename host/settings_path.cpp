/*
 * Builds the path of the settings file from the environment or the executable's place, and reads
 * option words from a command line into an AppOptions. Both path functions end in
 * host_settings_join, so a caller gets a whole path or an empty string. The parser takes its keys
 * from the settings tables and leaves the judging of each value to settings_apply. No state is
 * kept between calls.
 */
#include "host/settings_path.h"

#include <cstdio>
#include <cstring>

#include "app/settings.h"
#include "host/files.h"

static int32_t host_settings_join(const char* a, const char* b, char* out, uint32_t size) {
    int n = std::snprintf(out, size, "%s%s", a, b);
    // snprintf returns the length the whole text needs, so a result equal to `size` already means
    // the terminator did not fit.
    if (n < 0 || static_cast<uint32_t>(n) >= size) {
        if (size > 0) out[0] = 0;
        return 0;
    }
    return 1;
}

int32_t host_settings_path_xdg(const char* xdg_config_home, const char* home, char* out, uint32_t size) {
    // An absolute value settles the matter: if its path does not fit, home is not tried.
    if (xdg_config_home != nullptr && xdg_config_home[0] == '/')
        return host_settings_join(xdg_config_home, "/velmora/velmora.conf", out, size);
    if (home != nullptr && home[0] != 0) return host_settings_join(home, "/.config/velmora/velmora.conf", out, size);
    if (size > 0) out[0] = 0;
    return 0;
}

int32_t host_settings_path_beside(const char* executable, char* out, uint32_t size) {
    char directory[PLATFORM_PATH_SIZE];
    host_exe_directory(executable, directory);
    if (directory[0] == 0) return host_settings_join("", HOST_SETTINGS_NAME, out, size);
    size_t n = std::strlen(directory);
    bool separated = directory[n - 1] == '/' || directory[n - 1] == '\\';
    char joined[PLATFORM_PATH_SIZE + 16];
    std::snprintf(joined, sizeof joined, "%s%s", separated ? "" : "/", HOST_SETTINGS_NAME);
    return host_settings_join(directory, joined, out, size);
}

// Words are applied as they are met, so a refusal leaves the earlier ones in `options`;
// host_start_read therefore passes a copy.
int32_t host_parse_options(int argc, char** argv, AppOptions* options, const char** file, char* message,
                           uint32_t message_size) {
    *file = nullptr;
    for (int a = 1; a < argc; ++a) {
        const char* arg = argv[a];
        const char* key = nullptr;
        const char* value = nullptr;
        for (int32_t k = 0; k < settings_key_count(); ++k) {
            const char* name = settings_key(k);
            size_t n = std::strlen(name);
            if (arg[0] != '-' || arg[1] != '-' || std::strncmp(arg + 2, name, n) != 0) continue;
            if (arg[2 + n] == 0 && a + 1 < argc) {
                key = name;
                value = argv[++a];
            } else if (arg[2 + n] == '=') {
                key = name;
                // In "--axis=hz" n is 4, so the '=' is at index 6 and the value starts at 7.
                value = arg + 3 + n;
            }
        }
        if (key != nullptr) {
            char why[SETTINGS_MESSAGE_SIZE];
            if (!settings_apply(options, key, value, why)) {
                std::snprintf(message, message_size, "--%s %.60s: not %s", key, value, settings_needs(key));
                return 0;
            }
        } else if (arg[0] != '-' && *file == nullptr) {
            *file = arg;
        } else {
            std::snprintf(message, message_size, "\"%.60s\": not an option", arg);
            return 0;
        }
    }
    return 1;
}
