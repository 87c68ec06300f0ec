// velmora-pitch FILE.wav [-j THREADS]: the pitch track of a WAV file as CSV
// on standard output, one line per frame of the viewer's analysis run (the
// frame's start in seconds, its estimate in hertz, 0 where unvoiced), after
// a header line. THREADS defaults to the machine's cores; the output is the
// same for any count. A file that cannot be analysed gets one line on
// standard error saying why, and exit status 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "analysis/pitch_export.h"

int main(int argc, char** argv) {
    const char* path = nullptr;
    long threads = static_cast<long>(std::thread::hardware_concurrency());
    bool usage = false;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "-j") == 0 && a + 1 < argc) {
            threads = std::strtol(argv[++a], nullptr, 10);
        } else if (path == nullptr && argv[a][0] != '-') {
            path = argv[a];
        } else {
            usage = true;
        }
    }
    if (path == nullptr || usage) {
        std::fprintf(stderr, "usage: velmora-pitch FILE.wav [-j THREADS]\n");
        return 2;
    }
    if (threads < 1) threads = 1;
    if (threads > EXPORT_MAX_THREADS) threads = EXPORT_MAX_THREADS;
    char why[EXPORT_REASON_SIZE];
    if (!pitch_export(path, static_cast<int32_t>(threads), stdout, why)) {
        std::fprintf(stderr, "velmora-pitch: %s: %s\n", path, why);
        return 1;
    }
    return 0;
}
