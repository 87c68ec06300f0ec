// The export of one WAV file as CSV (track_of_wav, then format_track): the
// viewer's analysis run, the same on any number of threads and for every
// chunk layout; and a reason for every file it cannot analyse.
#include "analysis/track.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/pitch.h"
#include "analysis/run.h"
#include "analysis/track_format.h"
#include "analysis/wav.h"
#include "analysis/wav_fixture.h"

using namespace wav_fixture;

namespace {

// A good file with one byte of its header changed (little-endian 16 bits).
void patch_u16(const char* path, size_t offset, uint16_t value) {
    std::vector<uint8_t> b = read_all(path);
    b[offset] = static_cast<uint8_t>(value);
    b[offset + 1] = static_cast<uint8_t>(value >> 8);
    write_all(path, b);
}

// What velmora-pitch writes for `path` on `threads` threads (empty when it
// cannot analyse it), and the reason it gives then.
std::string export_text(const char* path, int32_t threads, int32_t* ok, std::string* why) {
    PitchTrack track;
    WavCheck check = {WAV_OK, 0};
    *ok = track_of_wav(path, {threads, 0, nullptr, nullptr}, &track, &check);
    char reason[WAV_REASON_SIZE] = "";
    if (!*ok) wav_describe(check, reason);
    *why = reason;
    return *ok ? format_track(track, TrackFormatOptions{}, path) : std::string();
}

// The CSV of the reader's sound as one thread printing frame after frame
// would write it; empty when the reader turns the file down.
std::string text_of_one_thread(const char* path) {
    std::vector<uint8_t> bytes = read_all(path);
    std::vector<uint8_t> memory(bytes.size() + 256);
    MemoryPool pool = pool_init(memory.data(), static_cast<uint32_t>(memory.size()));
    SoundData sound = {};
    if (!wav_load(&pool, &sound, path)) return "";
    RunFrames track = run_frames(&sound);
    std::string text = "time_s,frequency_hz\n";
    int32_t bytes_per_frame = sound.stereo ? 4 : 2;
    for (size_t i = 0; i < track.starts.size(); i++) {
        char line[64];
        std::snprintf(line, sizeof line, "%.6f,%.9g\n",
                      static_cast<double>(track.starts[i] / bytes_per_frame) / PITCH_SAMPLE_RATE,
                      static_cast<double>(track.estimates[i]));
        text += line;
    }
    return text;
}

TEST(PitchExport, SaysWhyAFileCannotBeAnalysed) {
    ScratchDir scratch;
    std::vector<int16_t> tone = harmonic_tone(220.0, 2048, 2);
    write_wav("short.wav", 2, tone);
    std::vector<uint8_t> b = read_all("short.wav");
    write_all("tiny.wav", std::vector<uint8_t>(b.begin(), b.begin() + 43));
    std::vector<uint8_t> rifx = b;
    rifx[3] = 'X';
    write_all("rifx.wav", rifx);
    std::vector<uint8_t> junk = b;
    std::memcpy(junk.data() + 12, "JUNK", 4);
    write_all("junk.wav", junk);
    write_wav("float.wav", 2, tone);
    patch_u16("float.wav", 20, 3);
    write_wav("three.wav", 3, harmonic_tone(220.0, 2048, 3));
    write_wav("rate.wav", 2, tone, 48000);
    write_wav("bits.wav", 2, tone, 44100, 8);
    write_wav("empty.wav", 2, {});

    const struct {
        const char* path;
        const char* why;
    } cases[] = {
        {"missing.wav", "not found"},
        {"tiny.wav", "too short for a WAV header (43 bytes)"},
        {"rifx.wav", "not a RIFF/WAVE file"},
        {"junk.wav", "the format chunk is not the first chunk"},
        {"float.wav", "not PCM (audio format 3)"},
        {"three.wav", "3 channels (only 1 or 2)"},
        {"rate.wav", "sample rate 48000 Hz (only 44100)"},
        {"bits.wav", "8 bits per sample (only 16)"},
        {"empty.wav", "no data"},
    };
    for (const auto& c : cases) {
        int32_t ok = -1;
        std::string why;
        std::string text = export_text(c.path, 4, &ok, &why);
        EXPECT_EQ(ok, 0) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
        EXPECT_EQ(text, "") << c.path;
    }
}

TEST(PitchExport, WritesOneLinePerFrameOfTheRun) {
    ScratchDir scratch;
    write_wav("pairs.wav", 2, harmonic_tone(220.0, 1024, 2));  // frames at 0, 256, 448, ... samples
    int32_t ok = 0;
    std::string why;
    std::string text = export_text("pairs.wav", 3, &ok, &why);
    ASSERT_EQ(ok, 1) << why;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "time_s,frequency_hz");
    EXPECT_EQ(lines[1].substr(0, 9), "0.000000,");
    EXPECT_EQ(lines[2].substr(0, 9), "0.005805,");  // 256 / 44100 s
    EXPECT_EQ(lines[3].substr(0, 9), "0.010159,");  // 448 / 44100 s
    EXPECT_EQ(lines[6].substr(0, 9), "0.017710,");  // 781 / 44100 s
}

// The text is what one thread printing frame after frame would write, for
// any number of threads: lengths around the pieces the threads take, so
// that the run's short last frames fall before, on and after a boundary.
TEST(PitchExport, WritesTheSameTextOnAnyNumberOfThreads) {
    ScratchDir scratch;
    const struct {
        int channels, frames;
    } cases[] = {{1, 2 * 65536 + 512}, {1, 2 * 65536 + 768}, {1, 2 * 65536 + 1024}, {2, 3 * 65536 + 300}, {2, 5000},
                 {2, 700000}};  // the last is read in several pieces while it is analysed
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.frames) + " frames");
        std::vector<int16_t> samples = harmonic_tone(247.0, c.frames, c.channels);
        for (size_t i = samples.size() / 3; i < samples.size() / 2; i++) samples[i] = 0;  // a rest
        write_wav("many.wav", c.channels, samples);

        std::string expected = text_of_one_thread("many.wav");
        ASSERT_GT(expected.size(), 100u);
        for (int32_t threads : {1, 2, 3, 16}) {
            int32_t ok = 0;
            std::string why;
            std::string text = export_text("many.wav", threads, &ok, &why);
            ASSERT_EQ(ok, 1) << why;
            EXPECT_TRUE(text == expected)
                << threads << " threads: " << text.size() << " bytes, not " << expected.size();
        }
    }
}

// The samples are taken where they lie in the file only when the reader
// would copy exactly those bytes; every other layout goes through the
// reader's copy. Either way the text is the reader's sound's.
TEST(PitchExport, ReadsEveryChunkLayoutAsTheReaderDoes) {
    ScratchDir scratch;
    std::vector<int16_t> tone = harmonic_tone(196.0, 6000, 2);
    std::vector<uint8_t> pcm(tone.size() * 2);
    std::memcpy(pcm.data(), tone.data(), pcm.size());
    std::vector<uint8_t> half(pcm.begin(), pcm.begin() + 12000);
    std::vector<uint8_t> rest(pcm.begin() + 12000, pcm.end());
    struct Chunk {
        const char* id;
        std::vector<uint8_t> content;
        int64_t claimed;  // the length field; -1 for the content's size
    };
    auto wav = [](uint32_t format_length, const std::vector<Chunk>& chunks) {
        std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
        auto put32 = [&b](uint32_t v) {
            for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        put32(format_length);
        const uint8_t format[16] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
        b.insert(b.end(), format, format + 16);
        b.resize(b.size() + format_length - 16, 0);
        for (const Chunk& c : chunks) {
            b.insert(b.end(), c.id, c.id + 4);
            put32(static_cast<uint32_t>(c.claimed < 0 ? static_cast<int64_t>(c.content.size()) : c.claimed));
            b.insert(b.end(), c.content.begin(), c.content.end());
        }
        uint32_t riff = static_cast<uint32_t>(b.size() - 8);
        for (int i = 0; i < 4; i++) b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
        return b;
    };
    std::vector<uint8_t> list = {'I', 'N', 'F', 'O', 1, 2, 3};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"plain", wav(16, {{"data", pcm, -1}})},
        {"clipped", wav(16, {{"data", pcm, 1 << 30}})},
        {"empty data after", wav(16, {{"data", pcm, -1}, {"data", {}, -1}})},
        {"list after", wav(16, {{"data", pcm, -1}, {"LIST", list, -1}})},
        {"list before", wav(16, {{"LIST", list, -1}, {"data", pcm, -1}})},
        {"split data", wav(16, {{"data", half, -1}, {"LIST", list, -1}, {"data", rest, -1}})},
        {"odd offset", wav(17, {{"data", pcm, -1}})},
        {"long format", wav(18, {{"data", pcm, -1}})},
        {"odd length", wav(16, {{"data", std::vector<uint8_t>(pcm.begin(), pcm.end() - 1), -1}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_all("layout.wav", c.bytes);
        std::string expected = text_of_one_thread("layout.wav");
        ASSERT_GT(expected.size(), 100u);
        int32_t ok = 0;
        std::string why;
        EXPECT_EQ(export_text("layout.wav", 2, &ok, &why), expected);
        EXPECT_EQ(ok, 1) << why;
    }
}

}  // namespace
