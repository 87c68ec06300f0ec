// Test support for reading and analysing sound: WAV files written on the
// spot, a voiced test tone, and a scratch working directory. Header only:
// used by tests, never by the programs.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "analysis/run.h"
#include "core/sound.h"

namespace wav_fixture {

constexpr double TWO_PI = 6.283185307179586;

// Little-endian RIFF/WAVE, PCM 16 bits, with the format chunk first.
inline void write_wav(const std::string& path, int channels, const std::vector<int16_t>& samples,
                      int sample_rate = 44100, int bits = 16) {
    uint32_t data_size = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(36 + data_size, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(static_cast<uint32_t>(channels), 2);
    put(static_cast<uint32_t>(sample_rate), 4);
    put(static_cast<uint32_t>(sample_rate * channels * 2), 4);
    put(static_cast<uint32_t>(channels * 2), 2);
    put(static_cast<uint32_t>(bits), 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(data_size, 4);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(samples.data());
    b.insert(b.end(), raw, raw + data_size);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// A whole file's bytes (empty when it cannot be read), and a file written
// with `bytes`.
inline std::vector<uint8_t> read_all(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_all(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The viewer's run of `sound`, frame after frame on one thread: every
// frame's start (byte offset) and estimate. The reference the threaded and
// streamed runs are held to.
struct RunFrames {
    std::vector<int64_t> starts;
    std::vector<float> estimates;
};

inline RunFrames run_frames(const SoundData* sound) {
    RunFrames run;
    int32_t pos = 0;
    for (float estimate;;) {
        int32_t consumed = analysis_frame(sound, pos, &estimate);
        if (consumed == 0) break;
        run.starts.push_back(pos);
        run.estimates.push_back(estimate);
        pos = analysis_next_pos(sound, pos, consumed);
    }
    return run;
}

// A voiced tone: `hz` with its first ten harmonics, `frames` sample frames,
// the same on every channel.
inline std::vector<int16_t> harmonic_tone(double hz, int frames, int channels) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        double v = 0.0;
        for (int h = 1; h <= 10; ++h) v += std::sin(TWO_PI * hz * h * i / 44100.0) / h;
        int16_t s = static_cast<int16_t>(std::lrint(v * 8000.0));
        for (int c = 0; c < channels; ++c) out[static_cast<size_t>(i) * channels + c] = s;
    }
    return out;
}

// A scratch directory (with assets/logo.png copied from the repository) as
// the working directory for the lifetime of the object.
struct ScratchDir {
    std::filesystem::path previous;
    std::filesystem::path dir;
    explicit ScratchDir(bool with_logo = true) {
        previous = std::filesystem::current_path();
        // Unique per process and per object, so that test runs of several
        // builds at once never share a directory.
        static const unsigned process = std::random_device{}();
        static int serial = 0;
        dir = std::filesystem::temp_directory_path() /
              ("velmora-app-" + std::to_string(process) + "-" + std::to_string(++serial));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "assets");
        if (with_logo)
            std::filesystem::copy_file(std::filesystem::path(VELMORA_SOURCE_DIR) / "assets" / "logo.png",
                                       dir / "assets" / "logo.png");
        std::filesystem::current_path(dir);
    }
    ~ScratchDir() {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

}  // namespace wav_fixture
