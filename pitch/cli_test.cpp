// The strict command line of velmora-pitch: numbers and option forms.
#include "pitch/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/track_format.h"

// The integers are held to 1 to 256 and the decimals to -1000 to 1000, so a text can fail for its
// form or for its value.
TEST(Cli, NumbersAreParsedStrictly) {
    struct Case {
        const char* text;
        int32_t ok;
        int64_t value;
    };
    // Both ends of the range are probed: 256 passes and 0 fails. The twenty-digit text is beyond
    // int64_t and has to be refused, not wrapped into the range.
    const Case cases[] = {
        {"1", 1, 1},  {"256", 1, 256},  {"0", 0, 0}, {"-1", 0, 0}, {"abc", 0, 0},
        {"4x", 0, 0}, {"100000", 0, 0}, {"", 0, 0},  {" 4", 0, 0}, {"99999999999999999999", 0, 0},
        {"+4", 0, 0}, {"4.0", 0, 0},
    };
    for (const Case& c : cases) {
        // -7 is no expected value, so finding it afterwards shows that a refused text leaves the
        // output untouched.
        int64_t value = -7;
        EXPECT_EQ(cli_parse_int(c.text, 1, 256, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -7) << c.text;
    }
    double d = 0.0;
    EXPECT_TRUE(cli_parse_double("-2.5", -1000, 1000, &d));
    EXPECT_EQ(d, -2.5);
    // "1e3" would be 1000, inside the range, so it is refused for its form; "5000" is well formed
    // but too large.
    for (const char* bad : {"nan", "inf", "1e3", "2,5", "3dB", "5000", ""})
        EXPECT_FALSE(cli_parse_double(bad, -1000, 1000, &d)) << bad;
}

TEST(Cli, TakesTheUsualOptionForms) {
    struct Case {
        std::vector<const char*> args;
        int32_t ok;
        int32_t threads;
        std::vector<std::string> inputs;
    };
    // A thread count of 0 is what the options hold when no -j is given. After "--" even "-x.wav"
    // and "-" are inputs, and "-j 4" alone fails because it names no input.
    const Case cases[] = {
        {{"-j1", "a.wav"}, 1, 1, {"a.wav"}},
        {{"-j", "2", "a.wav"}, 1, 2, {"a.wav"}},
        {{"--threads=3", "a.wav"}, 1, 3, {"a.wav"}},
        {{"--threads", "4", "a.wav"}, 1, 4, {"a.wav"}},
        {{"-qj5", "a.wav"}, 1, 5, {"a.wav"}},
        {{"--", "-x.wav", "-"}, 1, 0, {"-x.wav", "-"}},
        {{"a.wav", "-j", "6", "b.wav"}, 1, 6, {"a.wav", "b.wav"}},
        {{"-j"}, 0, 0, {}},
        {{"-j", "0", "a.wav"}, 0, 0, {}},
        {{"--threads=", "a.wav"}, 0, 0, {}},
        {{"--strict=1", "a.wav"}, 0, 0, {}},
        {{"-x", "a.wav"}, 0, 0, {}},
        {{"--format", "mp3", "a.wav"}, 0, 0, {}},
        {{"-c", "midi,pitch", "a.wav"}, 0, 0, {}},
        {{"-j", "4"}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"velmora-pitch"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Fresh options for each row, so that no value parsed for an earlier one can satisfy a
        // later check.
        CliOptions options;
        std::string error;
        int32_t ok = cli_parse(static_cast<int>(argv.size()), argv.data(), &options, &error);
        std::string label = c.args.empty() ? "" : c.args[0];
        EXPECT_EQ(ok, c.ok) << label << " " << error;
        // A refused row is checked only for a message; its threads and inputs are placeholders.
        if (!ok) {
            EXPECT_FALSE(error.empty()) << label;
            continue;
        }
        EXPECT_EQ(options.threads, c.threads) << label;
        EXPECT_EQ(options.inputs, c.inputs) << label;
    }
}

// Each format is found by its word at its own place in the table, with an
// extension of its own; a word of none is refused, and an id out of range
// gives the default.
TEST(Cli, FindsEachFormatByItsWord) {
    // Each new extension is compared with all earlier ones, which covers every pair.
    std::vector<std::string> extensions;
    for (int32_t k = 0; k < TRACK_FORMAT_COUNT; ++k) {
        const char* argv[] = {"velmora-pitch", "-f", TRACK_FORMAT_WORDS[k], "a.wav"};
        CliOptions options;
        std::string error;
        ASSERT_EQ(cli_parse(4, argv, &options, &error), 1) << error;
        EXPECT_EQ(options.track.format, k);
        EXPECT_EQ(track_format(k)->id, k);
        std::string extension = track_format(k)->extension;
        EXPECT_EQ(extension[0], '.');
        for (const std::string& other : extensions) EXPECT_NE(extension, other);
        extensions.push_back(extension);
    }
    // Starting from a format other than the CSV default shows that a failed search writes nothing.
    // "CSV" fails because the words are matched with their case.
    TrackFormatId format = TRACK_FORMAT_JAMS;
    EXPECT_EQ(track_format_find("CSV", &format), 0);
    EXPECT_EQ(track_format_find("", &format), 0);
    EXPECT_EQ(format, TRACK_FORMAT_JAMS);
    EXPECT_EQ(track_format(TRACK_FORMAT_COUNT)->id, TRACK_FORMAT_CSV);
    EXPECT_EQ(track_format(-1)->id, TRACK_FORMAT_CSV);
}
