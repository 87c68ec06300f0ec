// The dialog programs are stood in for by small scripts on PATH, which
// check the arguments they were given and answer as zenity or kdialog
// would.
#include "host/sdl/file_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "app/app.h"

// Runs the open and save dialogs against throwaway shell scripts and checks the return value and
// the path that come back. The fixture points PATH at a fresh temporary directory, so a dialog
// program is found only if the test wrote it there with `program`. Scripts that check their
// arguments exit with 3 on a mismatch, which the caller sees as a cancel, so a wrong argument
// fails the test at the expected 1. SetUp saves the old PATH before replacing it, and TearDown
// puts it back.
class FileDialogTest : public testing::Test {
protected:
    std::string dir;
    std::string old_path;

    void SetUp() override {
        char templ[] = "/tmp/velmora-dialog-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        const char* path = getenv("PATH");
        old_path = path ? path : "";
        // Replaced, not extended: a zenity installed on the machine would otherwise be run. Script
        // bodies therefore keep to what the shell has built in, such as printf, echo and kill.
        setenv("PATH", dir.c_str(), 1);
    }
    void TearDown() override {
        // Before the removal, because the shell that `system` starts finds rm through PATH.
        setenv("PATH", old_path.c_str(), 1);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // A second call with the same name overwrites the script, so one test can step through several
    // answers.
    void program(const std::string& name, const std::string& body) {
        std::string file = dir + "/" + name;
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete and no longer open for writing when it is run.
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        chmod(file.c_str(), 0755);
    }
};

TEST_F(FileDialogTest, ZenityAnswerIsTakenVerbatim) {
    // Quotes, spaces and a command substitution reach no shell of ours.
    program("zenity",
            "[ \"$1\" = --file-selection ] || exit 3\n"
            "printf '%s\\n' \"/tmp/it's a \\$(song).wav\"");
    char path[PLATFORM_PATH_SIZE];
    // The script's shell turns \$ into a plain $, so it prints $(song) literally; the newline
    // after the answer is not part of the path.
    ASSERT_EQ(file_dialog_open(path), 1);
    EXPECT_STREQ(path, "/tmp/it's a $(song).wav");
}

TEST_F(FileDialogTest, CancelsAndUnusableAnswers) {
    struct Case {
        const char* name;
        std::string body;
    };
    // The empty answer exits with 0, so a good status alone is not enough. The long one is a slash
    // and 300 digits, 301 characters.
    const Case cases[] = {
        {"cancel button", "exit 1"},      {"closed by signal", "kill -9 $$"},
        {"empty answer", "echo; exit 0"}, {"path too long for the buffer", "printf '/%0300d\\n' 0"},
        {"wrong arguments", "exit 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program("zenity", c.body);
        // Filled beforehand, so that the empty string expected below proves the call cleared it.
        char path[PLATFORM_PATH_SIZE] = "stale";
        EXPECT_EQ(file_dialog_open(path), 0);
        EXPECT_STREQ(path, "");
    }
    // The longest answer that fits is taken.
    program("zenity", "printf '/%0258d\\n' 0");
    char path[PLATFORM_PATH_SIZE];
    // A slash and 258 digits make 259 characters, which with the terminating null fill the buffer
    // exactly.
    ASSERT_EQ(file_dialog_open(path), 1);
    EXPECT_EQ(std::string(path).size(), PLATFORM_PATH_SIZE - 1);
}

TEST_F(FileDialogTest, KdialogWhenZenityIsMissing) {
    program("kdialog", "[ \"$3\" = --getopenfilename ] || exit 3\necho /home/user/a.wav");
    char path[PLATFORM_PATH_SIZE];
    ASSERT_EQ(file_dialog_open(path), 1);
    EXPECT_STREQ(path, "/home/user/a.wav");
}

TEST_F(FileDialogTest, TheSoundFilterFirstAndAllFilesAfterIt) {
    // Without the filter the arguments are those above, no more; with it
    // both dialog programs get sound files first, then every file.
    program("zenity",
            "[ $# = 2 ] && echo /plain.wav && exit 0\n"
            "[ \"$3\" = '--file-filter=Sound files (wav flac ogg opus mp3 aiff w64 caf) | "
            "*.wav *.WAV *.Wav *.flac *.FLAC *.ogg *.OGG *.oga *.opus *.OPUS *.mp3 *.MP3 *.aiff *.AIFF *.aif *.AIF "
            "*.w64 *.W64 *.caf *.CAF' ] || exit 3\n"
            "[ \"$4\" = '--file-filter=All files | *' ] || exit 3\n"
            "echo /filtered.wav");
    char path[PLATFORM_PATH_SIZE];
    // Two arguments take the script's first branch; the filters come as the third and fourth, so
    // the next call runs on to the checks.
    ASSERT_EQ(file_dialog_open(path, 0), 1);
    EXPECT_STREQ(path, "/plain.wav");
    ASSERT_EQ(file_dialog_open(path, 1), 1);
    EXPECT_STREQ(path, "/filtered.wav");
    // While a zenity is there, kdialog is not asked.
    unlink((dir + "/zenity").c_str());
    program("kdialog",
            "[ \"$4\" = . ] || exit 3\n"
            "[ \"$5\" = \"$(printf '*.wav *.WAV *.Wav *.flac *.FLAC *.ogg *.OGG *.oga *.opus *.OPUS *.mp3 *.MP3 *.aiff "
            "*.AIFF *.aif *.AIF *.w64 *.W64 *.caf *.CAF"
            "|Sound files (wav flac ogg opus mp3 aiff w64 caf)\\n*|All files')\" ] || exit 3\n"
            "echo /k.wav");
    ASSERT_EQ(file_dialog_open(path, 1), 1);
    EXPECT_STREQ(path, "/k.wav");
}

TEST_F(FileDialogTest, NoDialogProgramIsACancelWithOneLine) {
    char path[PLATFORM_PATH_SIZE];
    testing::internal::CaptureStderr();
    EXPECT_EQ(file_dialog_open(path), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("zenity"), std::string::npos) << err;
    // The first newline is also the last character, so there is one line. Empty output would pass
    // here, npos on both sides, but fails the check above.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST_F(FileDialogTest, TheSaveDialogOffersTheNameInTheHomeFolderWithItsKindsFilter) {
    // zenity, then kdialog when zenity is missing; each checks what it was
    // asked and answers with its filter, so that a wrong one is a cancel.
    const char* old_home = getenv("HOME");
    // Copied before HOME changes, since setenv may invalidate the pointer getenv gave.
    std::string home = old_home ? old_home : "";
    setenv("HOME", "/home/singer", 1);
    program("zenity",
            "[ \"$1 $2 $3\" = '--file-selection --save --confirm-overwrite' ] || exit 3\n"
            "[ \"$5\" = '--filename=/home/singer/take.csv' ] || [ \"$5\" = '--filename=/home/singer/take.png' ] || "
            "exit 3\n"
            "[ \"$7\" = '--file-filter=All files | *' ] || exit 3\n"
            "case \"$4|$6\" in\n"
            "  '--title=Save Track|--file-filter=Pitch tracks (csv PitchTier jams) | *.csv *.CSV *.PitchTier "
            "*.pitchtier *.jams *.JAMS') echo /out/take.PitchTier ;;\n"
            "  '--title=Save Picture|--file-filter=PNG pictures | *.png *.PNG') echo /out/view.png ;;\n"
            "  *) exit 3 ;;\n"
            "esac");
    char path[PLATFORM_PATH_SIZE];
    // The answer's extension differs from the suggested one, so the path can only have come from
    // the dialog.
    ASSERT_EQ(file_dialog_save(path, "take.csv", APP_SAVE_TRACK), 1);
    EXPECT_STREQ(path, "/out/take.PitchTier");
    ASSERT_EQ(file_dialog_save(path, "take.png", APP_SAVE_PICTURE), 1);
    EXPECT_STREQ(path, "/out/view.png");
    program("zenity", "exit 1");  // the user cancels
    EXPECT_EQ(file_dialog_save(path, "take.csv", APP_SAVE_TRACK), 0);
    // The path still held /out/view.png from the save before, so a cancel clears it too.
    EXPECT_STREQ(path, "");
    unlink((dir + "/zenity").c_str());
    program("kdialog",
            "[ \"$1 $2 $3 $4\" = '--title Save Track --getsavefilename /home/singer/take.csv' ] || exit 3\n"
            "[ \"$5\" = \"$(printf '*.csv *.CSV *.PitchTier *.pitchtier *.jams *.JAMS|Pitch tracks (csv PitchTier "
            "jams)\\n*|All files')\" ] || exit 3\n"
            "echo /k/take.jams");
    ASSERT_EQ(file_dialog_save(path, "take.csv", APP_SAVE_TRACK), 1);
    EXPECT_STREQ(path, "/k/take.jams");
    setenv("HOME", home.c_str(), 1);
}
