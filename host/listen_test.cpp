// Listening over the fake platform: the start-up words, a device that is
// missing or busy (told, nothing recorded), a take whose device fails in the
// middle (told, the file whole up to there and its live track the file's),
// and one ended by closing.
#include "host/listen.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/track.h"
#include "analysis/wav_fixture.h"
#include "host/fake/platform_fake.h"
#include "host/input.h"
#include "host/start.h"

static FakePlatform fake_platform;  // the test host's record, this file's

namespace {

// A sine at amplitude 6000 whose pitch glides. The phase is (180 + 60t) * t turns, so the
// frequency is its derivative, 180 + 120t: 180 Hz at the start and 420 Hz after two seconds.
std::vector<int16_t> tone(int32_t count) {
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / SOUND_SAMPLE_RATE;
        out[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::lrint(6000.0 * std::sin(wav_fixture::TWO_PI * (180.0 + 60.0 * t) * t)));
    }
    return out;
}

TEST(HostListen, StartUpWords) {
    fake_platform_reset(&fake_platform);
    const std::string long_name(300, 'x');
    struct Case {
        std::vector<const char*> words;
        int32_t runs, status, listen;
        const char* input;
        const char* live_track;
        const char* said;  // on stderr, "" for nothing
    } cases[] = {
        {{"--listen"}, 1, 0, 1, "", "", ""},
        {{"--listen", "--input", "USB mic", "song.wav"}, 1, 0, 1, "USB mic", "", ""},
        {{"--input=Line in", "--axis", "hz"}, 1, 0, 0, "Line in", "", ""},
        {{"--listen", "--live-track=/tmp/t.csv"}, 1, 0, 1, "", "/tmp/t.csv", ""},
        {{"--ui", "classic", "--listen", "--latency"}, 1, 0, 1, "", "", ""},
        // A value missing, empty or too long: the option is named, never the value.
        {{"--listen", "--input"}, 0, HOST_USAGE_STATUS, 1, "", "", "velmora: --input: needs a value of 1 to 259 bytes"},
        {{"--live-track="}, 0, HOST_USAGE_STATUS, 0, "", "", "velmora: --live-track: needs a value of 1 to 259 bytes"},
        {{"--live-track", ""},
         0,
         HOST_USAGE_STATUS,
         0,
         "",
         "",
         "velmora: --live-track: needs a value of 1 to 259 bytes"},
        {{"--input", long_name.c_str()},
         0,
         HOST_USAGE_STATUS,
         0,
         "",
         "",
         "velmora: --input: needs a value of 1 to 259 bytes"},
        {{"--listening"}, 0, HOST_USAGE_STATUS, 0, "", "", ""},
        // The live track is written over as the take goes: never the file viewed.
        {{"--listen", "--live-track", "/tmp/song.wav", "/tmp/song.wav"},
         0,
         HOST_USAGE_STATUS,
         1,
         "",
         "",
         "velmora: --live-track: /tmp/song.wav is the file to be viewed"},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv = {const_cast<char*>("velmora")};
        for (const char* w : c.words) argv.push_back(const_cast<char*>(w));
        HostStart start;
        int32_t status = -1;
        testing::internal::CaptureStderr();
        int32_t runs = host_start_read(&start, nullptr, static_cast<int>(argv.size()), argv.data(), &status);
        std::string err = testing::internal::GetCapturedStderr();
        std::string label = c.words.empty() ? "" : c.words[0];
        EXPECT_EQ(runs, c.runs) << label;
        EXPECT_EQ(status, c.status) << label;
        if (c.said[0]) {
            EXPECT_EQ(err.substr(0, err.find('\n')), c.said) << label;
        }
        if (!runs) continue;
        EXPECT_EQ(start.listen.listen, c.listen) << label;
        EXPECT_STREQ(start.listen.input, c.input) << label;
        EXPECT_STREQ(start.listen.live_track, c.live_track) << label;
        // A take is heard in the studio, whatever `ui` says; without
        // --listen the interface is the default one.
        EXPECT_EQ(start.options.ui, c.listen ? APP_UI_STUDIO : APP_UI_CLASSIC) << label;
    }

    // --list-inputs: the names on stdout, or a line on stderr and status 1.
    char list[] = "--list-inputs";
    char* argv[] = {const_cast<char*>("velmora"), list};
    for (int32_t count : {2, 0}) {
        fake_platform_reset(&fake_platform);
        fake_platform.capture_count = count;
        std::snprintf(fake_platform.capture_names[0], 32, "Built-in");
        std::snprintf(fake_platform.capture_names[1], 32, "USB mic");
        HostStart start;
        int32_t status = -1;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(host_start_read(&start, nullptr, 2, argv, &status), 0);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, count ? 0 : 1);
        EXPECT_EQ(out, count ? "Built-in\nUSB mic\n" : "");
        EXPECT_EQ(err.empty(), count != 0) << err;
    }
}

struct HostListenTake : testing::Test {
    wav_fixture::ScratchDir scratch{false};
    HostListenAsk ask = {};
    HostListen* listen = new HostListen();
    void SetUp() override {
        fake_platform_reset(&fake_platform);
        fake_platform.capture_count = 1;
        std::snprintf(fake_platform.capture_names[0], 32, "Built-in");
        ask.listen = 1;
        std::snprintf(ask.takes, sizeof ask.takes, "%s", (scratch.dir / "takes").string().c_str());
        std::snprintf(ask.live_track, sizeof ask.live_track, "%s", (scratch.dir / "live.csv").string().c_str());
    }
    void TearDown() override { delete listen; }
    size_t takes() const {
        std::error_code error;
        size_t n = 0;
        for (auto& entry : std::filesystem::directory_iterator(scratch.dir / "takes", error))
            n += entry.is_regular_file();
        return n;
    }
};

TEST_F(HostListenTake, AMissingOrBusyDeviceIsToldAndNothingRecorded) {
    struct Case {
        const char* input;
        int32_t busy;
        const char* said;
    } cases[] = {
        {"USB mic", 0, "no sound input \"USB mic\": there is no input of that name"},
        {"", 1, "no sound input: the device is busy"},
    };
    for (const Case& c : cases) {
        fake_platform.capture_busy = c.busy;
        fake_platform.told = 0;
        std::snprintf(ask.input, sizeof ask.input, "%s", c.input);
        testing::internal::CaptureStderr();
        EXPECT_EQ(host_listen_start(listen, &ask, PITCH_METHOD_CEPSTRUM), 0) << c.said;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(fake_platform.told, 1);
        EXPECT_NE(std::string(fake_platform.told_text).find(c.said), std::string::npos) << fake_platform.told_text;
        EXPECT_EQ(host_listen_live(listen)->active, 0);
        EXPECT_EQ(takes(), 0u);
    }
}

// A take that cannot begin says why, in the words of a start: no folder
// (the variables give a path too long), or a file that cannot be written,
// and never that what was recorded is kept.
TEST_F(HostListenTake, ATakeThatCannotBeginSaysWhy) {
    struct Case {
        const char* what;
        const char* xdg;  // XDG_DATA_HOME, or null for the folder of the fixture
        int32_t no_room;  // 1: no file may grow (RLIMIT_FSIZE 0, its signal ignored)
        const char* said;
    } cases[] = {
        {"a folder's path too long", "/", 0,
         "the takes' folder's path is too long (259 bytes at most); nothing is recorded"},
        {"no home", "", 0, "no folder for the takes (no home directory, or it cannot be made); nothing is recorded"},
#if !defined(_WIN32)
        {"a file that cannot be written", nullptr, 1, "the take's file cannot be written ("},
#endif
    };
    for (const Case& c : cases) {
        std::string xdg = c.xdg != nullptr && c.xdg[0] ? std::string(c.xdg) + std::string(5000, 'x') : "";
        if (c.xdg != nullptr) {
            take_folder_xdg(xdg.empty() ? nullptr : xdg.c_str(), nullptr, ask.takes, &ask.no_takes);
        }
#if !defined(_WIN32)
        struct rlimit was = {};
        getrlimit(RLIMIT_FSIZE, &was);
        if (c.no_room) {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit none = {0, was.rlim_max};
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
        }
#endif
        fake_platform.told = 0;
        testing::internal::CaptureStderr();
        int32_t began = host_listen_start(listen, &ask, PITCH_METHOD_CEPSTRUM);
        std::string err = testing::internal::GetCapturedStderr();
#if !defined(_WIN32)
        if (c.no_room) {
            setrlimit(RLIMIT_FSIZE, &was);
            std::signal(SIGXFSZ, SIG_DFL);
        }
#endif
        // The screen's words (stderr's are the same; with no room, the
        // capture of stderr has none either).
        std::string told = fake_platform.told_text;
        EXPECT_EQ(began, 0) << c.what;
        EXPECT_NE(told.find(c.said), std::string::npos) << c.what << ": " << told;
        EXPECT_EQ(told.find("what was recorded is kept"), std::string::npos) << c.what << ": " << told;
        if (!c.no_room) {
            EXPECT_EQ(err, "velmora: " + told + "\n") << c.what;
        }
        EXPECT_EQ(fake_platform.told, 1) << c.what;
        EXPECT_EQ(takes(), 0u) << c.what;
        EXPECT_EQ(fake_platform.capture_closes, 1) << c.what;
        fake_platform.capture_closes = 0;
        SetUp();
    }
}

// Closing the window ends the program with status 1 when the take or its
// live track failed, as velmora-pitch does for a failed output; 0 when all
// was kept.
TEST_F(HostListenTake, TheExitStatusSaysWhetherAllWasKept) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    struct Case {
        const char* what;
        const char* live_track;  // null: the fixture's
        int32_t status;
    } cases[] = {
        {"all kept", nullptr, 0},
#if !defined(_WIN32)
        {"a live track not written", "/dev/full", 1},
#endif
    };
    const std::vector<int16_t> sound = tone(20000);
    for (const Case& c : cases) {
        if (c.live_track != nullptr) std::snprintf(ask.live_track, sizeof ask.live_track, "%s", c.live_track);
        EXPECT_EXIT(
            {
                host_listen_start(&host_listen, &ask, PITCH_METHOD_CEPSTRUM);
                live_ring_put(fake_platform.capture_ring, sound.data(), static_cast<int32_t>(sound.size()), 1);
                int64_t result = 0;
                host_window_proc(HOST_WM_CLOSE, 0, 0, &result);
            },
            testing::ExitedWithCode(c.status), "")
            << c.what;
    }
}

TEST_F(HostListenTake, ADeviceThatFailsEndsTheTakeWithItsReasonAndTheFileWhole) {
    for (int32_t m = 0; m < PITCH_METHOD_COUNT; ++m) {
        SetUp();
        testing::internal::CaptureStderr();
        ASSERT_EQ(host_listen_start(listen, &ask, m), 1);
        EXPECT_STREQ(fake_platform.capture_opened, "");
        ASSERT_NE(fake_platform.capture_ring, nullptr);
        const std::vector<int16_t> sound = tone(2 * SOUND_SAMPLE_RATE + 123);
        for (size_t at = 0; at < sound.size(); at += 512) {
            int32_t n = static_cast<int32_t>(std::min<size_t>(512, sound.size() - at));
            live_ring_put(fake_platform.capture_ring, sound.data() + at, n, 1);
            if (at % 4096 == 0) host_listen_pass(listen);
        }
        fake_platform.capture_dead = 1;
        host_listen_pass(listen);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(host_listen_live(listen)->active, 0);
        EXPECT_EQ(fake_platform.capture_closes, 1);
        EXPECT_NE(std::string(fake_platform.told_text).find("the sound input failed: unplugged"), std::string::npos)
            << fake_platform.told_text;
        char counts[96];
        std::snprintf(counts, sizeof counts, "%zu samples captured", sound.size());
        EXPECT_NE(err.find(counts), std::string::npos) << err;
        EXPECT_NE(err.find(" 0 dropped"), std::string::npos) << err;

        // Everything captured before the failure is in the file, and the
        // live track is the file's track, line for line.
        PitchTrack file;
        TrackRequest request = {};
        request.threads = 1;
        request.method = static_cast<PitchMethodId>(m);
        WavCheck why = {};
        ASSERT_EQ(track_of_wav(host_listen_live(listen)->path, request, &file, &why), 1) << why.reason;
        EXPECT_EQ(file.data_bytes, static_cast<int64_t>(sound.size()) * 2);
        std::ifstream csv(ask.live_track);
        std::string line;
        std::getline(csv, line);
        EXPECT_EQ(line, "time_s,frequency_hz");
        size_t lines = 0;
        while (std::getline(csv, line)) {
            ASSERT_LT(lines, file.estimates.size());
            char want[64];
            std::snprintf(want, sizeof want, "%.6f,%.9g",
                          static_cast<double>(file.starts[lines] / 2) / SOUND_SAMPLE_RATE,
                          static_cast<double>(file.estimates[lines]));
            ASSERT_EQ(line, want) << "frame " << lines;
            ++lines;
        }
        EXPECT_EQ(lines, file.estimates.size());
        std::filesystem::remove_all(scratch.dir / "takes");
    }
}

TEST_F(HostListenTake, ClosingEndsTheTakeWhole) {
    testing::internal::CaptureStderr();
    std::snprintf(ask.input, sizeof ask.input, "Built-in");
    ASSERT_EQ(host_listen_start(listen, &ask, PITCH_METHOD_CEPSTRUM), 1);
    EXPECT_STREQ(fake_platform.capture_opened, "Built-in");
    const std::vector<int16_t> sound = tone(30000);
    live_ring_put(fake_platform.capture_ring, sound.data(), static_cast<int32_t>(sound.size()), 1);
    // Closing drains what the ring still holds: nothing is lost.
    host_listen_stop(listen, nullptr);
    host_listen_stop(listen, nullptr);  // a second stop does nothing
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("30000 samples captured (0.680 s), 30000 in the file, 0 dropped"), std::string::npos) << err;
    EXPECT_EQ(fake_platform.told, 0);
    EXPECT_EQ(fake_platform.capture_closes, 1);
    std::vector<uint8_t> bytes = wav_fixture::read_all(host_listen_live(listen)->path);
    ASSERT_EQ(bytes.size(), 44u + 60000u);
    EXPECT_EQ(std::memcmp(bytes.data() + 44, sound.data(), 60000), 0);
}

// What went wrong once listening had landed, one row each: the live track on
// a device with no room, the live track named as the take itself, a kill in
// the middle of a take, and closing while the device stalls in its close.
// Each take gets the same sound through the ring, a pass every 4096 samples.
struct HostListenHostile : HostListenTake {
    static void closing(void* user) {
        // The take is finished before the device is closed, and the lock
        // is free while it closes.
        HostListenHostile* self = static_cast<HostListenHostile*>(user);
        self->lock_free_at_close = host_listen_live(self->listen)->lock.try_lock();
        if (self->lock_free_at_close) host_listen_live(self->listen)->lock.unlock();
        std::vector<uint8_t> bytes = wav_fixture::read_all(host_listen_live(self->listen)->path);
        self->counted_at_close =
            bytes.size() >= 44 ? bytes[40] | bytes[41] << 8 | bytes[42] << 16 | bytes[43] << 24 : 0;
    }
    int32_t lock_free_at_close = -1;
    int64_t counted_at_close = -1;
};

TEST_F(HostListenHostile, EachFindingHolds) {
    enum Kind { FULL_DEVICE, THE_TAKE_ITSELF, KILLED, STALLED_CLOSE };
    struct Case {
        Kind kind;
        const char* said;  // on stderr and on screen, "" for nothing
        int32_t failed;    // the viewer's exit status 1
    } cases[] = {
#if !defined(_WIN32)
        {FULL_DEVICE, "cannot be written (No space left on device)", 1},  // a device Linux has
#endif
        {THE_TAKE_ITSELF, "is the take itself: the live track is not kept", 1},
        {KILLED, "", 0},
        {STALLED_CLOSE, "", 0},
    };
    const std::vector<int16_t> sound = tone(3 * SOUND_SAMPLE_RATE);
    for (const Case& c : cases) {
        delete listen;
        listen = new HostListen();
        SetUp();
        std::filesystem::remove_all(scratch.dir / "takes");
        std::filesystem::remove(ask.live_track);
        std::string label = std::to_string(c.kind);
        if (c.kind == FULL_DEVICE) std::snprintf(ask.live_track, sizeof ask.live_track, "/dev/full");
        if (c.kind == STALLED_CLOSE) {
            fake_platform.capture_closing = closing;
            fake_platform.capture_closing_user = this;
        }
        testing::internal::CaptureStderr();
        if (c.kind == THE_TAKE_ITSELF) {
            // The take is named by its start's second: the name of this
            // second, tried again should the second turn in between (a try
            // takes microseconds, so a few always suffice).
            for (int32_t attempt = 0; attempt < 5; ++attempt) {
                std::time_t now = std::time(nullptr);
                std::tm when = *std::localtime(&now);
                char name[PATH_CAPACITY];
                take_name(&when, 1, name);
                std::string joined = std::string(ask.takes) + "/" + name;
                ASSERT_LT(joined.size(), sizeof ask.live_track);
                std::memcpy(ask.live_track, joined.c_str(), joined.size() + 1);
                ASSERT_EQ(host_listen_start(listen, &ask, PITCH_METHOD_CEPSTRUM), 1);
                if (!std::strcmp(host_listen_live(listen)->path, ask.live_track)) break;
                host_listen_stop(listen, nullptr);
                delete listen;
                listen = new HostListen();
                std::filesystem::remove_all(scratch.dir / "takes");
            }
            ASSERT_STREQ(host_listen_live(listen)->path, ask.live_track);
        } else {
            ASSERT_EQ(host_listen_start(listen, &ask, PITCH_METHOD_CEPSTRUM), 1) << label;
        }
        for (size_t at = 0; at < sound.size(); at += 4096) {
            int32_t n = static_cast<int32_t>(std::min<size_t>(4096, sound.size() - at));
            live_ring_put(fake_platform.capture_ring, sound.data() + at, n, 1);
            host_listen_pass(listen);
        }
        if (c.kind == KILLED) {
            // A kill -9 now leaves the files as they are: the live track holds
            // whole lines, within a quarter second of what the take's header
            // counts (the frames' look-ahead and one batch).
            std::vector<uint8_t> csv = wav_fixture::read_all(ask.live_track);
            ASSERT_FALSE(csv.empty());
            EXPECT_EQ(csv.back(), '\n');
            std::string text(csv.begin(), csv.end());
            size_t last = text.rfind('\n', text.size() - 2);
            double seconds = std::atof(text.c_str() + last + 1);
            double counted = static_cast<double>(host_listen_live(listen)->take.counted / 2) / SOUND_SAMPLE_RATE;
            EXPECT_GT(counted, 2.0);
            EXPECT_GT(seconds, counted - 0.25) << text.substr(last);
        }
        host_listen_stop(listen, nullptr);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.said[0]) {
            EXPECT_NE(err.find(c.said), std::string::npos) << label << ": " << err;
            EXPECT_NE(std::string(fake_platform.told_text).find(c.said), std::string::npos) << fake_platform.told_text;
        } else {
            EXPECT_EQ(fake_platform.told, 0) << label << ": " << fake_platform.told_text;
        }
        EXPECT_EQ(listen->failed, c.failed) << label;
        // Whatever happened to the live track, the take is whole.
        std::vector<uint8_t> bytes = wav_fixture::read_all(host_listen_live(listen)->path);
        ASSERT_EQ(bytes.size(), 44u + 2 * sound.size()) << label;
        EXPECT_EQ(std::memcmp(bytes.data() + 44, sound.data(), 2 * sound.size()), 0) << label;
        EXPECT_EQ(fake_platform.capture_closes, 1) << label;
        if (c.kind == STALLED_CLOSE) {
            EXPECT_EQ(lock_free_at_close, 1);
            EXPECT_EQ(counted_at_close, static_cast<int64_t>(2 * sound.size()));
        }
        if (c.kind == KILLED) {
            // and at the end it is velmora-pitch's track of the take, whole
            PitchTrack file;
            TrackRequest request = {};
            request.threads = 1;
            request.method = PITCH_METHOD_CEPSTRUM;
            WavCheck why = {};
            ASSERT_EQ(track_of_wav(host_listen_live(listen)->path, request, &file, &why), 1);
            std::vector<uint8_t> csv = wav_fixture::read_all(ask.live_track);
            std::string want = "time_s,frequency_hz\n";
            for (size_t i = 0; i < file.estimates.size(); ++i) {
                char line[64];
                std::snprintf(line, sizeof line, "%.6f,%.9g\n",
                              static_cast<double>(file.starts[i] / 2) / SOUND_SAMPLE_RATE,
                              static_cast<double>(file.estimates[i]));
                want += line;
            }
            EXPECT_EQ(std::string(csv.begin(), csv.end()), want);
        }
        fake_platform.capture_closing = nullptr;
    }
}

}  // namespace
