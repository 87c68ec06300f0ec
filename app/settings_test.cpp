// Settings text against the options it gives and the lines it reports, as a
// table; then the file reading around it.
#include "app/settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <limits>
#include <string>
#include <vector>

namespace {

// `user` is the caller's vector of reports. Each message is copied into a std::string at once, so
// nothing here depends on how long the reporter keeps its buffer.
void collect(const char* message, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(message); }

struct ParseCase {
    const char* text;
    // The rows fill this by position: analysis, axis, labels, ui, chosen, tuning, in_tune. A field
    // added to AppOptions or moved within it shifts the meaning of the rows, so they must change
    // together.
    AppOptions want;
    std::vector<std::string> reports;  // each a prefix of the line reported
};

TEST(Settings, TextGivesOptionsAndOneLinePerProblem) {
    // `chosen` tells a value the text gave from a default. "axis = hz" sets APP_CHOSE_AXIS
    // although hz is the default, while "axis = semitone" followed by "axis = log" ends with the
    // bit cleared and the axis back at 0.
    const ParseCase cases[] = {
        {"", {0, 0, 0, 0, 0, 0, 0}, {}},
        {"# only a comment\n\n   \n", {0, 0, 0, 0, 0, 0, 0}, {}},
        {"axis = semitone\n", {0, APP_AXIS_SEMITONE, 0, 0, APP_CHOSE_AXIS, 0, 0}, {}},
        {"analysis=accurate\naxis=semitone\nlabels=both",
         {PITCH_METHOD_ACCURATE, APP_AXIS_SEMITONE, APP_LABELS_BOTH, 0,
          APP_CHOSE_ANALYSIS | APP_CHOSE_AXIS | APP_CHOSE_LABELS, 0, 0},
         {}},
        {"\t labels \t=\t note \t# trailing comment\r\n", {0, 0, APP_LABELS_NOTE, 0, APP_CHOSE_LABELS, 0, 0}, {}},
        {"axis = hz\nlabels = hz\nanalysis = cepstrum\n",
         {0, 0, 0, 0, APP_CHOSE_ANALYSIS | APP_CHOSE_AXIS | APP_CHOSE_LABELS, 0, 0},
         {}},
        {"axis = semitone\naxis = hz\n", {0, APP_AXIS_HZ, 0, 0, APP_CHOSE_AXIS, 0, 0}, {}},  // the later line wins
        // A bad value is the key's default, even over an earlier good line.
        {"axis = semitone\naxis = log\n",
         {0, 0, 0, 0, 0, 0, 0},
         {"t.conf:2: axis = \"log\" is not hz or semitone; using hz"}},
        {"labels = Note\n", {0, 0, 0, 0, 0, 0, 0}, {"t.conf:1: labels = \"Note\" is not hz, note or both"}},
        {"labels =\n", {0, 0, 0, 0, 0, 0, 0}, {"t.conf:1: labels = \"\" is not"}},
        {"colour = red\naxis = semitone\n",
         {0, APP_AXIS_SEMITONE, 0, 0, APP_CHOSE_AXIS, 0, 0},
         {"t.conf:1: unknown key \"colour\""}},
        {"axis semitone\n\nlabels = both\n",
         {0, 0, APP_LABELS_BOTH, 0, APP_CHOSE_LABELS, 0, 0},
         {"t.conf:1: \"axis semitone\" is not key = value"}},
        {"= semitone\n", {0, 0, 0, 0, 0, 0, 0}, {"t.conf:1: unknown key \"\""}},
        {"axis = semi tone\nlabels = both # = note\n",
         {0, 0, APP_LABELS_BOTH, 0, APP_CHOSE_LABELS, 0, 0},
         {"t.conf:1: axis = \"semi tone\""}},
        {"a\nb\n", {0, 0, 0, 0, 0, 0, 0}, {"t.conf:1:", "t.conf:2:"}},
        {"ui = studio\nlabels = note\n",
         {0, 0, APP_LABELS_NOTE, APP_UI_STUDIO, APP_CHOSE_UI | APP_CHOSE_LABELS, 0, 0},
         {}},
        {"ui = studio\nui = classic\n", {0, 0, 0, APP_UI_CLASSIC, APP_CHOSE_UI, 0, 0}, {}},
        {"ui = Studio\n",
         {0, 0, 0, APP_UI_CLASSIC, 0, 0, 0},
         {"t.conf:1: ui = \"Studio\" is not classic or studio; using classic"}},
        // A UTF-8 byte order mark is not part of the first key.
        {"\xEF\xBB\xBF"
         "axis = semitone\n",
         {0, APP_AXIS_SEMITONE, 0, 0, APP_CHOSE_AXIS, 0, 0},
         {}},
        {"\xEF\xBB\xBF", {0, 0, 0, 0, 0, 0, 0}, {}},
        // The reference pitch: a number of hertz in the range, exactly as
        // written; anything else is 0 (440) with the range said.
        {"tuning = 442\n", {0, 0, 0, 0, APP_CHOSE_TUNING, 442.0f, 0}, {}},
        {"tuning = 440\n", {0, 0, 0, 0, APP_CHOSE_TUNING, 440.0f, 0}, {}},
        {"tuning=415\ntuning = 466.000 # the top\n", {0, 0, 0, 0, APP_CHOSE_TUNING, 466.0f, 0}, {}},
        {"tuning = 432.125\naxis = semitone\n",
         {0, APP_AXIS_SEMITONE, 0, 0, APP_CHOSE_TUNING | APP_CHOSE_AXIS, 432.125f, 0},
         {}},
        {"tuning = 442\ntuning = 500\n",
         {0, 0, 0, 0, 0, 0, 0},
         {"t.conf:2: tuning = \"500\" is not a pitch from 415 to 466 Hz; using 440"}},
        {"tuning = 414.999\ntuning = 466.001\ntuning = 0\n",
         {0, 0, 0, 0, 0, 0, 0},
         {"t.conf:1: tuning = \"414.999\" is not a pitch", "t.conf:2: tuning = \"466.001\" is not a pitch",
          "t.conf:3: tuning = \"0\" is not a pitch"}},
        {"tuning = 4.42e2\ntuning = +442\ntuning = 442.\ntuning = .5\ntuning = 442 Hz\ntuning = 442.1234\ntuning =\n"
         "tuning = 00000442\ntuning = A4\n",
         {0, 0, 0, 0, 0, 0, 0},
         {"t.conf:1: tuning", "t.conf:2: tuning", "t.conf:3: tuning", "t.conf:4: tuning", "t.conf:5: tuning",
          "t.conf:6: tuning", "t.conf:7: tuning = \"\" is not", "t.conf:8: tuning", "t.conf:9: tuning"}},
        // The in-tune band: whole cents from 1 to 50; anything else is 0 (10).
        {"in_tune = 5\n", {0, 0, 0, 0, APP_CHOSE_IN_TUNE, 0, 5}, {}},
        {"in_tune = 1\nin_tune = 50\n", {0, 0, 0, 0, APP_CHOSE_IN_TUNE, 0, 50}, {}},
        {"in_tune = 12\nin_tune = 51\n",
         {0, 0, 0, 0, 0, 0, 0},
         {"t.conf:2: in_tune = \"51\" is not a whole number of cents from 1 to 50; using 10"}},
        {"in_tune = 0\nin_tune = 7.5\nin_tune = -3\nin_tune = 100\nin_tune =\n",
         {0, 0, 0, 0, 0, 0, 0},
         {"t.conf:1: in_tune", "t.conf:2: in_tune", "t.conf:3: in_tune", "t.conf:4: in_tune", "t.conf:5: in_tune"}},
        {"\xEF\xBB"
         "axis = semitone\n",
         {0, 0, 0, 0, 0, 0, 0},
         {"t.conf:1: unknown key"}},
    };
    for (const ParseCase& c : cases) {
        // Options and reports are made anew for each row, since settings_parse only touches the
        // keys it meets and collect only appends.
        AppOptions options = {};
        std::vector<std::string> reports;
        // "t.conf" is just the label put before the line number in each report; no such file is
        // opened.
        int32_t problems = settings_parse(c.text, "t.conf", &options, collect, &reports);
        EXPECT_EQ(options.analysis, c.want.analysis) << c.text;
        EXPECT_EQ(options.axis, c.want.axis) << c.text;
        EXPECT_EQ(options.labels, c.want.labels) << c.text;
        EXPECT_EQ(options.ui, c.want.ui) << c.text;
        EXPECT_EQ(options.chosen, c.want.chosen) << c.text;  // a bad value leaves its key to the default
        // Exact comparison of floats works because the pitches in the rows have exact binary
        // values: 432.125 is 432 + 1/8. A row with, say, 415.3 would need its expected value
        // written as the same float.
        EXPECT_EQ(options.tuning, c.want.tuning) << c.text;
        EXPECT_EQ(options.in_tune, c.want.in_tune) << c.text;
        EXPECT_EQ(problems, static_cast<int32_t>(c.reports.size())) << c.text;
        // This one must stop the test, because the loop below indexes both vectors by the same k
        // and would run past the end of a shorter c.reports.
        ASSERT_EQ(reports.size(), c.reports.size()) << c.text;
        for (size_t k = 0; k < reports.size(); ++k) {
            // rfind with position 0 can match only at the start of the string, so 0 means "begins
            // with" and a mismatch gives npos. Rows can thus leave out the end of a message they
            // do not care about.
            EXPECT_EQ(reports[k].rfind(c.reports[k], 0), 0u) << c.text << " reported " << reports[k];
            EXPECT_EQ(reports[k].find('\n'), std::string::npos);
        }
    }
}

// One line has an overlong value for a known key, the other an overlong unknown key. Both must
// count as a single problem each, and neither may produce a report that grows with the input.
TEST(Settings, ALongLineIsReportedCutShort) {
    std::string text = "labels = " + std::string(5000, 'x') + "\n" + std::string(5000, 'k') + " = hz\n";
    // Labels start at "both" so that the reset to hz by the bad value can be seen; from a zeroed
    // record the check below would pass even if nothing were written.
    AppOptions options = {0, 0, APP_LABELS_BOTH, 0, 0, 0, 0};
    std::vector<std::string> reports;
    EXPECT_EQ(settings_parse(text.c_str(), "t.conf", &options, collect, &reports), 2);
    EXPECT_EQ(options.labels, APP_LABELS_HZ);
    ASSERT_EQ(reports.size(), 2u);
    // The 300 on top of the message size leaves room for the "SOURCE:LINE: " prefix. The limit of
    // 500 is far below the 5000 characters put in, so an uncut line fails.
    for (const std::string& r : reports) EXPECT_LT(r.size(), static_cast<size_t>(SETTINGS_MESSAGE_SIZE + 300));
}

// The calls share one record on purpose: later checks rely on what earlier calls left in it, so
// their order matters.
TEST(Settings, ApplyIsWhatTheCommandLineUses) {
    AppOptions options = {};
    char message[SETTINGS_MESSAGE_SIZE] = "";
    EXPECT_EQ(settings_apply(&options, "axis", "semitone", message), 1);
    EXPECT_EQ(settings_apply(&options, "labels", "note", message), 1);
    EXPECT_EQ(options.axis, APP_AXIS_SEMITONE);
    EXPECT_EQ(options.labels, APP_LABELS_NOTE);
    EXPECT_EQ(settings_apply(&options, "labels", "names", message), 0);
    // The refusal overwrites the "note" set above with the default; it does not keep the last good
    // value.
    EXPECT_EQ(options.labels, APP_LABELS_HZ);
    // The message is compared whole and has no source or line in front, as those are added only
    // when a text is parsed.
    EXPECT_STREQ(message, "labels = \"names\" is not hz, note or both; using hz");
    EXPECT_EQ(settings_apply(&options, "zoom", "2", message), 0);
    // An unknown key has no default to fall back to, so the axis set earlier must survive the
    // refusal.
    EXPECT_EQ(options.axis, APP_AXIS_SEMITONE);
    EXPECT_EQ(settings_apply(&options, "tuning", "415.5", message), 1);
    EXPECT_EQ(options.tuning, 415.5f);
    // The field holds what was set, or 0 for the default, while app_tuning gives the pitch to use.
    // Here both are 415.5; after the refusal below the pitch is 440.
    EXPECT_EQ(app_tuning(&options), 415.5f);
    EXPECT_EQ(settings_apply(&options, "tuning", "hz", message), 0);
    EXPECT_STREQ(message, "tuning = \"hz\" is not a pitch from 415 to 466 Hz; using 440");
    EXPECT_EQ(app_tuning(&options), 440.0f);
    // What a command line's refusal says the value must be.
    EXPECT_STREQ(settings_needs("axis"), "one of its words");
    EXPECT_STREQ(settings_needs("tuning"), "a pitch from 415 to 466 Hz");
    char usage[SETTINGS_USAGE_SIZE];
    settings_usage(usage, sizeof usage);
    // The two words are looked for together with the spaces around them, so this also checks that
    // tuning follows ui directly and that the words are separated.
    EXPECT_NE(std::string(usage).find(" [--ui classic|studio] [--tuning HZ]"), std::string::npos) << usage;
}

// A record's tuning stands for itself only within the range: 0 and every
// other value are the default, so no record counts notes from a pitch
// nobody could choose.
TEST(Settings, TuningOfARecord) {
    // Each pair is a record's value and the pitch it must give. The ends 415 and 466 belong to the
    // range, while 414.9 and 466.1 fall back to 440.
    const float cases[][2] = {{0.0f, 440.0f},   {415.0f, 415.0f}, {466.0f, 466.0f},  {442.0f, 442.0f},
                              {414.9f, 440.0f}, {466.1f, 440.0f}, {-442.0f, 440.0f}, {1e30f, 440.0f}};
    for (const auto& c : cases) EXPECT_EQ(app_tuning_hz(c[0]), c[1]) << c[0];
    // Comparisons with NaN are false, so a check that only rejects values below 415 or above 466
    // would let it through. The range has to be tested by what it accepts.
    EXPECT_EQ(app_tuning_hz(std::numeric_limits<float>::quiet_NaN()), 440.0f);
}

TEST(Settings, FilesMissingReadableAndUnreadable) {
    std::string dir = testing::TempDir();
    std::string path = dir + "velmora_settings_test.conf";
    AppOptions options = {};
    std::vector<std::string> reports;

    // A file left by an interrupted run would spoil the missing-file check. The result is ignored
    // because normally there is nothing to remove.
    std::remove(path.c_str());
    EXPECT_EQ(settings_load_file(path.c_str(), &options, collect, &reports), 0);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(options.axis, APP_AXIS_HZ);

    // Binary mode writes the newlines as they stand, so the bytes are the same on every platform.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("axis = semitone\nlabels = loud\n", f);
    std::fclose(f);
    EXPECT_EQ(settings_load_file(path.c_str(), &options, collect, &reports), 1);
    EXPECT_EQ(options.axis, APP_AXIS_SEMITONE);
    ASSERT_EQ(reports.size(), 1u);
    // For a file the path itself takes the place of the source label, followed by the line number.
    EXPECT_EQ(reports[0].rfind(path + ":2: labels", 0), 0u) << reports[0];
    std::remove(path.c_str());

    // A directory where the file should be opens (or not) but never reads.
    reports.clear();
    // The axis is still semitone from the file above, so it has to be cleared for the last check
    // to mean anything.
    options = {};
    // Trailing separators are stripped to name the directory itself. The loop stops at one
    // character, so a root such as "/" does not become an empty path.
    std::string bare = dir;
    while (bare.size() > 1 && (bare.back() == '/' || bare.back() == '\\')) bare.pop_back();
    EXPECT_EQ(settings_load_file(bare.c_str(), &options, collect, &reports), 1);
    ASSERT_EQ(reports.size(), 1u);
    // Only the end of the report is checked, since how a directory fails can differ between
    // platforms.
    EXPECT_NE(reports[0].find("using the defaults"), std::string::npos) << reports[0];
    EXPECT_EQ(options.axis, APP_AXIS_HZ);
}

// Files in another encoding, or not text, are refused whole with what
// they are; a byte order mark before UTF-8 is skipped.
TEST(Settings, FileEncodings) {
    using namespace std::string_literals;
    std::string path = testing::TempDir() + "velmora_settings_encoding.conf";
    // Widens ASCII to UTF-16 by adding a zero byte to each character: 'a' becomes 61 00 in little
    // endian and 00 61 in big endian. Without the mark, only these zero bytes show the encoding.
    auto utf16 = [](const std::string& ascii, bool big_endian, bool mark) {
        std::string out = mark ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (char c : ascii) out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    struct Case {
        std::string bytes;
        int32_t axis;        // what the file leaves
        std::string report;  // after "PATH: ", empty for none
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "axis = semitone\r\n",
         APP_AXIS_SEMITONE, ""},
        {"axis = semitone\n# x\n\0labels = both\n"s, APP_AXIS_HZ,
         "a NUL byte on line 3 (not a text file); using the defaults"},
        {"\0"s, APP_AXIS_HZ, "a NUL byte on line 1 (not a text file); using the defaults"},
        {utf16("axis = semitone\n", false, true), APP_AXIS_HZ,
         "UTF-16 text (the settings file is UTF-8 or ASCII); using the defaults"},
        {utf16("axis = semitone\n", true, true), APP_AXIS_HZ,
         "UTF-16 text (the settings file is UTF-8 or ASCII); using the defaults"},
        {utf16("axis = semitone\n", false, false), APP_AXIS_HZ,
         "UTF-16 text (the settings file is UTF-8 or ASCII); using the defaults"},
        {utf16("axis = semitone\n", true, false), APP_AXIS_HZ,
         "UTF-16 text (the settings file is UTF-8 or ASCII); using the defaults"},
    };
    for (const Case& c : cases) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // fwrite is given the length because several rows contain zero bytes, at which fputs would
        // stop.
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        std::fclose(f);
        AppOptions options = {};
        std::vector<std::string> reports;
        int32_t problems = settings_load_file(path.c_str(), &options, collect, &reports);
        EXPECT_EQ(options.axis, c.axis) << c.bytes;
        if (c.report.empty()) {
            EXPECT_EQ(problems, 0) << c.bytes;
            EXPECT_TRUE(reports.empty()) << c.bytes << ": " << (reports.empty() ? "" : reports[0]);
        } else {
            EXPECT_EQ(problems, 1) << c.bytes;
            ASSERT_EQ(reports.size(), 1u) << c.bytes;
            // A refusal of the whole file carries only the path, with no line number after it, so
            // the full line can be compared.
            EXPECT_EQ(reports[0], path + ": " + c.report);
        }
    }
    std::remove(path.c_str());
}

// A FIFO or a device where the settings file should be is reported and
// never opened: opening a FIFO that nobody writes would hang the start.
TEST(Settings, NotARegularFileIsNeverOpened) {
#if defined(_WIN32)
    GTEST_SKIP() << "no FIFOs or /dev here";
#else
    std::string fifo = testing::TempDir() + "velmora_settings_fifo.conf";
    std::remove(fifo.c_str());
    // mkfifo fails when the name already exists, hence the removal before it. The quotes keep a
    // temporary directory with spaces in one argument.
    ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
    // The two paths fail differently: opening the FIFO would block, whereas /dev/null would open
    // and read as an empty file, so only the missing report would give that away.
    for (const std::string& path : {fifo, std::string("/dev/null")}) {
        // A non-default axis shows whether the refusal resets the record; it must leave it alone.
        AppOptions options = {0, APP_AXIS_SEMITONE, 0, 0, 0, 0, 0};
        std::vector<std::string> reports;
        // The load runs on its own thread so that a blocked open can be timed. The async policy is
        // needed, as a deferred call would not start until waited for. The lambda refers to locals
        // declared before `loading`, which therefore outlive it.
        auto loading = std::async(std::launch::async,
                                  [&] { return settings_load_file(path.c_str(), &options, collect, &reports); });
        // Only a blocked open takes 10 s: the check itself is one stat, milliseconds on any machine.
        if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the blocked open go, so that the test fails instead of hanging.
            FILE* writer = std::fopen(path.c_str(), "wb");
            // Opening the write end releases the blocked reader, and closing it gives that reader
            // end of file, so the wait that follows can finish.
            if (writer != nullptr) std::fclose(writer);
            loading.wait();
            ADD_FAILURE() << path << " was opened and blocked";
            continue;
        }
        EXPECT_EQ(loading.get(), 1) << path;
        ASSERT_EQ(reports.size(), 1u) << path;
        EXPECT_EQ(reports[0], path + ": not a regular file; using the defaults");
        EXPECT_EQ(options.axis, APP_AXIS_SEMITONE) << "nothing read, nothing changed";
    }
    std::remove(fifo.c_str());
#endif
}

}  // namespace
