// The export: the viewer's analysis run, the same on any number of threads,
// as CSV; and a reason for every file it cannot analyse.
#include "app/pitch_export.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/analysis_run.h"
#include "app/app_fixture.h"

using namespace app_fixture;

namespace {

// A file that cannot be opened gives an empty vector rather than an error.
std::vector<uint8_t> read_all(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_all(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A good file with one byte of its header changed (little-endian 16 bits).
void patch_u16(const char* path, size_t offset, uint16_t value) {
    std::vector<uint8_t> b = read_all(path);
    // The low byte goes first, matching export_u16, so patching 3 at offset 20 stores the bytes 3,
    // 0.
    b[offset] = static_cast<uint8_t>(value);
    b[offset + 1] = static_cast<uint8_t>(value >> 8);
    write_all(path, b);
}

// Runs one export into a temporary file and hands back everything it wrote; the result and the
// reason come back through ok and why.
std::string export_text(const char* path, int32_t threads, int32_t* ok, std::string* why) {
    // The update mode lets one handle be written and then read back, and it truncates the file, so
    // text from an earlier case cannot leak into this one.
    FILE* out = std::fopen("export.csv", "w+b");  // in the scratch directory
    char reason[EXPORT_REASON_SIZE];
    *ok = pitch_export(path, threads, out, reason);
    *why = reason;
    std::string text;
    // A stream open for update must be repositioned between writing and reading; this also takes
    // the reading back to the first byte.
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(out);
    return text;
}

// pitch_export_explain reports the first check that fails, so each file breaks one thing and
// leaves the earlier checks passing. The last file passes them all and falls through to "no data".
TEST(PitchExport, SaysWhyAFileCannotBeAnalysed) {
    ScratchDir scratch;
    std::vector<int16_t> tone = harmonic_tone(220.0, 2048, 2);
    write_wav("short.wav", 2, tone);
    std::vector<uint8_t> b = read_all("short.wav");
    // One byte less than the usual 44-byte header.
    write_all("tiny.wav", std::vector<uint8_t>(b.begin(), b.begin() + 43));
    std::vector<uint8_t> rifx = b;
    rifx[3] = 'X';
    write_all("rifx.wav", rifx);
    std::vector<uint8_t> junk = b;
    // Overwrites the first chunk's tag, which follows the 12 bytes of RIFF tag, size and WAVE tag.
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
        // The CSV header is written only after a successful load, so a refused file must leave the
        // output empty.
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
    // Only text ended by a newline counts as a line, so a last line without one would show up as a
    // wrong count.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    // The header and six frames. Each start moves on by a quarter of the samples left: 256, then
    // 192 to 448, 144 to 592, 108 to 700 and 81 to 781. The 243 samples left there are 972 bytes,
    // whose quarter, 243, is no multiple of the 4 bytes of a stereo sample, so the chain ends.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "time_s,frequency_hz");
    EXPECT_EQ(lines[1].substr(0, 9), "0.000000,");
    EXPECT_EQ(lines[2].substr(0, 9), "0.005805,");  // 256 / 44100 s
    EXPECT_EQ(lines[3].substr(0, 9), "0.010159,");  // 448 / 44100 s
    EXPECT_EQ(lines[6].substr(0, 9), "0.017710,");  // 781 / 44100 s
}

TEST(PitchExport, GivesTheViewersTrackOnAnyNumberOfThreads) {
    ScratchDir scratch;
    // Notes, glides and a rest: voiced and unvoiced frames of every kind.
    std::vector<int16_t> samples;
    for (double hz : {196.0, 0.0, 311.1, 440.0, 130.8}) {
        // A frequency of 0 marks the rest, made of 9000 zero samples.
        std::vector<int16_t> part = hz > 0.0 ? harmonic_tone(hz, 17000, 1) : std::vector<int16_t>(9000, 0);
        samples.insert(samples.end(), part.begin(), part.end());
    }
    write_wav("line.wav", 1, samples);

    ASSERT_EQ(start(1920, 1080), 1);
    open_file("line.wav");
    run_until_settled();
    // The 77000 samples, at 256 per step, make about 300 frames.
    ASSERT_GT(app_global.pitch_count, 250);

    SoundData sound = app_global.sound;
    ExportTrack one = pitch_export_track(&sound, 1);
    // Must stop the test on a mismatch, since the comparison below reads this many floats from
    // both arrays.
    ASSERT_EQ(one.estimates.size(), static_cast<size_t>(app_global.pitch_count));
    EXPECT_EQ(std::memcmp(one.estimates.data(), app_global.pitch, one.estimates.size() * sizeof(float)), 0);
    // Starts are byte offsets: 256 mono samples of 2 bytes each.
    EXPECT_EQ(one.starts[1], 512);
    // The frames are divided among the workers by index, so each count puts the boundaries
    // elsewhere; 1000 is more than there are frames and has to be cut down.
    for (int32_t threads : {2, 7, 64, 1000}) {
        ExportTrack many = pitch_export_track(&sound, threads);
        EXPECT_EQ(many.starts, one.starts) << threads;
        EXPECT_EQ(std::memcmp(many.estimates.data(), one.estimates.data(), one.estimates.size() * sizeof(float)), 0)
            << threads;
    }
}

TEST(PitchExport, FollowsTheViewersChainOfFramesToItsEnd) {
    // Short and odd lengths, where the short frames at the end decide where
    // the run stops.
    const struct {
        int channels, frames;
    } cases[] = {{2, 1024}, {1, 1024}, {2, 1030}, {1, 1}, {2, 1}, {2, 10}, {1, 3000}, {2, 4097}, {1, 100001}};
    ScratchDir scratch;
    ASSERT_EQ(start(1920, 1080), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.frames) + " frames");
        write_wav("chain.wav", c.channels, harmonic_tone(247.0, c.frames, c.channels));
        open_file("chain.wav");
        ASSERT_EQ(app_global.state, APP_PROCESSING);
        std::vector<int32_t> starts;
        while (app_global.state == APP_PROCESSING) {
            // Taken before the step, which moves the read position on.
            int32_t before = app_global.read_pos;
            pitch_analyse_step(&app_global);
            // The step that finds no more data leaves the processing state without adding an
            // estimate, so its position is not a frame start.
            if (app_global.state == APP_PROCESSING) starts.push_back(before);
        }
        ExportTrack track = pitch_export_track(&app_global.sound, 3);
        // Near the end the frames come up short and advance by less than the guessed step, so this
        // also checks the handover from the parallel guess to the frame-by-frame run.
        EXPECT_EQ(track.starts, starts);
        ASSERT_EQ(track.estimates.size(), static_cast<size_t>(app_global.pitch_count));
        EXPECT_EQ(std::memcmp(track.estimates.data(), app_global.pitch, track.estimates.size() * sizeof(float)), 0);
        run_until_settled();  // the message box lets go of the focus
    }
}

}  // namespace
