// accuracy_probe [-a METHOD] FILE.wav: either method's track (the accurate
// one by default)
// as CSV (time_s,frequency_hz,confidence), for the quality benchmark
// (tools/bench_accuracy.sh). A tool, not part of the shipped programs; the
// cepstral track has no confidence of its own and prints 1 where voiced.
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis/method.h"
#include "analysis/track.h"
#include "analysis/wav.h"
#include "core/pool.h"

// The usage line, the methods' words from their table.
static void probe_usage(std::FILE* to) {
    char words[128];
    pitch_method_list(words, sizeof words, "|", "|");
    std::fprintf(to, "usage: accuracy_probe [-a %s] FILE.wav\n", words);
}

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        probe_usage(stdout);
        return 0;
    }
    PitchMethodId method = PITCH_METHOD_ACCURATE;
    const char* path = nullptr;
    bool known = true;
    for (int a = 1; a < argc; a++) {
        if (std::strcmp(argv[a], "-a") == 0 && a + 1 < argc) {
            ++a;
            known = pitch_method_find(argv[a], std::strlen(argv[a]), &method) != 0;
        } else if (path == nullptr) {
            path = argv[a];
        } else {
            path = nullptr;
            break;
        }
    }
    if (path == nullptr || !known) {
        probe_usage(stderr);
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
    TrackRequest request = {4, 0, nullptr, nullptr, method};
    PitchTrack track;
    track_of_sound(&sound, request, &track);
    for (size_t i = 0; i < track.starts.size(); i++) {
        double time = static_cast<double>(track.starts[i]) / (2.0 * channels * PITCH_SAMPLE_RATE);
        double hz = static_cast<double>(track.estimates[i]);
        if (pitch_method(method)->has_confidence)
            std::printf("%.6f,%.3f,%.4f\n", time, hz, static_cast<double>(track.confidence[i]));
        else
            std::printf("%.6f,%.3f,%d\n", time, hz, hz > 0.0);
    }
    return 0;
}
