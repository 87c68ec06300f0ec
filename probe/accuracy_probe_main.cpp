// accuracy_probe [-a accurate|cepstrum] FILE.wav: both estimators' tracks
// as CSV (time_s,frequency_hz,confidence), for the quality benchmark
// (tools/bench_accuracy.sh). A tool, not part of the shipped programs; the
// cepstral track has no confidence of its own and prints 1 where voiced.
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis/accurate.h"
#include "analysis/run.h"
#include "analysis/wav.h"
#include "core/pool.h"

static constexpr char PROBE_USAGE[] = "usage: accuracy_probe [-a accurate|cepstrum] FILE.wav\n";

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(PROBE_USAGE, stdout);
        return 0;
    }
    const char* method = "accurate";
    const char* path = nullptr;
    for (int a = 1; a < argc; a++) {
        if (std::strcmp(argv[a], "-a") == 0 && a + 1 < argc) {
            method = argv[++a];
        } else if (path == nullptr) {
            path = argv[a];
        } else {
            path = nullptr;
            break;
        }
    }
    bool accurate = std::strcmp(method, "accurate") == 0;
    if (path == nullptr || (!accurate && std::strcmp(method, "cepstrum") != 0)) {
        std::fputs(PROBE_USAGE, stderr);
        return 2;
    }
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return 1;
    std::fseek(f, 0, SEEK_END);
    long bytes = std::ftell(f);
    std::fclose(f);
    std::vector<uint64_t> memory(static_cast<size_t>(bytes) / 4 + 4096);
    MemoryPool pool = pool_init(memory.data(), static_cast<uint32_t>(memory.size() * sizeof(uint64_t)));
    SoundData sound = {};
    if (!wav_load(&pool, &sound, path)) {
        std::fprintf(stderr, "accuracy_probe: %s: not a WAV file the viewer reads\n", path);
        return 1;
    }
    int32_t channels = sound.stereo ? 2 : 1;
    std::printf("time_s,frequency_hz,confidence\n");
    if (accurate) {
        AccurateTrack track = accurate_track(&sound, 4);
        for (size_t i = 0; i < track.starts.size(); i++)
            std::printf("%.6f,%.3f,%.4f\n", track.starts[i] / (2.0 * channels * PITCH_SAMPLE_RATE),
                        static_cast<double>(track.estimates[i]), static_cast<double>(track.confidence[i]));
        return 0;
    }
    for (int32_t pos = 0;;) {
        float hz = 0.0f;
        int32_t consumed = analysis_frame(&sound, pos, &hz);
        if (consumed == 0) break;
        std::printf("%.6f,%.3f,%d\n", pos / (2.0 * channels * PITCH_SAMPLE_RATE), static_cast<double>(hz), hz > 0.0f);
        pos = analysis_next_pos(&sound, pos, consumed);
    }
    return 0;
}
