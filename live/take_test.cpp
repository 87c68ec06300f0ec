// The take writer against the viewer's own reader: the file as it stands
// after every write the writer makes (where a crash could leave it) is a
// WAV the reader admits, holding a prefix of what was taken that lacks at
// most one second; a disk that fills up at any byte stops the take with its
// reason and leaves the file valid; the takes' folder and names.
#include "live/take.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "analysis/wav.h"
#include "analysis/wav_fixture.h"

namespace {

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A file in memory behind a sink, on a disk of `capacity` bytes: a write that
// would make the file longer stops there with TAKE_DISK_FULL, as a real disk
// does; overwriting bytes already there always works. Every write leaves an
// image of the file behind, the states a crash can leave.
struct MemoryDisk {
    std::vector<uint8_t> file;
    int64_t capacity = INT64_MAX;
    std::vector<std::vector<uint8_t>> images;
    int closed = 0;

    static int64_t write(void* context, int64_t offset, const uint8_t* bytes, int64_t size, TakeReason* why) {
        MemoryDisk* disk = static_cast<MemoryDisk*>(context);
        int64_t room = disk->capacity - offset;
        int64_t done = size < room ? size : (room > 0 ? room : 0);
        if (disk->file.size() < static_cast<size_t>(offset + done)) disk->file.resize(offset + done);
        std::memcpy(disk->file.data() + offset, bytes, static_cast<size_t>(done));
        if (done < size) *why = TAKE_DISK_FULL;
        disk->images.push_back(disk->file);
        return done;
    }
    static void close(void* context) { ++static_cast<MemoryDisk*>(context)->closed; }
    TakeSink sink() { return TakeSink{this, write, nullptr, close}; }
};

std::vector<int16_t> noise(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-32768, 32767);
    std::vector<int16_t> out(count);
    for (int16_t& s : out) s = static_cast<int16_t>(value(random));
    return out;
}

// What the viewer's reader makes of `bytes`: the reason, and the samples
// when it admits them.
struct Read {
    WavReason reason;
    std::vector<int16_t> samples;
};

Read read_wav(const std::vector<uint8_t>& bytes) {
    std::vector<uint64_t> memory(bytes.size() / 8 + 1024);
    MemoryPool pool = pool_init(memory.data(), static_cast<uint32_t>(memory.size() * 8));
    SoundData sound = {};
    WavCheck why = {};
    Read read = {WAV_OK, {}};
    if (wav_load_bytes(&pool, &sound, bytes.data(), static_cast<int32_t>(bytes.size()), &why)) {
        EXPECT_EQ(sound.stereo, 0);
        read.samples.assign(sound.data, sound.data + sound.size / 2);
    } else {
        read.reason = why.reason;
    }
    return read;
}

// `bytes` is a take whose header counts exactly what follows it (`extra`
// bytes past the count allowed) and whose samples begin `taken`.
void expect_valid(const std::vector<uint8_t>& bytes, const std::vector<int16_t>& taken, size_t extra,
                  const std::string& label) {
    ASSERT_GE(bytes.size(), 44u) << label;
    uint32_t data = get32(bytes, 40);
    EXPECT_EQ(get32(bytes, 4), data + 36) << label;
    EXPECT_EQ(data % 2, 0u) << label;
    EXPECT_LE(bytes.size() - 44 - data, extra) << label;
    Read read = read_wav(bytes);
    if (data == 0) {
        EXPECT_EQ(read.reason, WAV_NO_DATA) << label;
        return;
    }
    ASSERT_EQ(read.reason, WAV_OK) << label;
    ASSERT_LE(read.samples.size(), taken.size()) << label;
    EXPECT_TRUE(std::equal(read.samples.begin(), read.samples.end(), taken.begin())) << label;
}

TEST(Take, HeaderCountsWhatIsOnFileAfterEveryFlush) {
    // Chunks of every awkward size, as capture callbacks hand them over.
    const std::vector<int16_t> taken = noise(3 * TAKE_FLUSH_SAMPLES + 1234, 1);
    MemoryDisk disk;
    TakeWriter* writer = new TakeWriter;
    ASSERT_EQ(take_begin(writer, disk.sink()), 1);
    EXPECT_EQ(disk.file.size(), 44u);
    EXPECT_EQ(std::memcmp(disk.file.data(), "RIFF", 4), 0);
    std::mt19937 random(2);
    size_t at = 0;
    int64_t flushes = 0;
    while (at < taken.size()) {
        size_t n = std::min<size_t>(taken.size() - at, std::uniform_int_distribution<size_t>(1, 5000)(random));
        ASSERT_EQ(take_push(writer, taken.data() + at, static_cast<int32_t>(n)), 1);
        at += n;
        if (writer->flushes != flushes) {
            flushes = writer->flushes;
            // Right after a flush the file holds every sample but those of
            // the chunk past the last full block.
            EXPECT_EQ(disk.file.size(), 44u + static_cast<size_t>(writer->written));
            EXPECT_EQ(writer->written % TAKE_BUFFER_BYTES, 0);
            EXPECT_LT(at - writer->written / 2, 5000u + TAKE_FLUSH_SAMPLES);
            expect_valid(disk.file, taken, 0, "after flush " + std::to_string(flushes));
        }
    }
    EXPECT_EQ(flushes, 3);
    ASSERT_EQ(take_end(writer), 1);
    EXPECT_EQ(disk.closed, 1);
    EXPECT_EQ(writer->written, static_cast<int64_t>(taken.size()) * 2);
    EXPECT_EQ(read_wav(disk.file).samples, taken);
    // The header is the canonical one: mono, 44100 Hz, 16 bits, PCM.
    const uint8_t format[] = {'W',  'A',  'V', 'E', 'f',  'm',  't',  ' ', 16, 0, 0,  0, 1,   0,   1,   0,
                              0x44, 0xAC, 0,   0,   0x88, 0x58, 0x01, 0,   2,  0, 16, 0, 'd', 'a', 't', 'a'};
    EXPECT_EQ(std::memcmp(disk.file.data() + 8, format, sizeof format), 0);
    delete writer;
}

TEST(Take, ACrashAtAnyWriteLeavesAValidFileMissingUnderOneSecond) {
    const std::vector<int16_t> taken = noise(5 * TAKE_FLUSH_SAMPLES + 777, 3);
    MemoryDisk disk;
    TakeWriter* writer = new TakeWriter;
    ASSERT_EQ(take_begin(writer, disk.sink()), 1);
    for (size_t at = 0; at < taken.size(); at += 441) {
        size_t n = std::min<size_t>(441, taken.size() - at);
        size_t images = disk.images.size();
        ASSERT_EQ(take_push(writer, taken.data() + at, static_cast<int32_t>(n)), 1);
        // A kill now: the file is the last image, after everything taken so far.
        std::vector<int16_t> so_far(taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(at + n));
        Read read = read_wav(disk.file);
        size_t kept = read.reason == WAV_OK ? read.samples.size() : 0;
        // Half a second at most, within the one second allowed.
        EXPECT_LT(so_far.size() - kept, static_cast<size_t>(TAKE_FLUSH_SAMPLES)) << at;
        // A kill inside the push, between two of its writes: between a
        // block's samples and its sizes the file holds the block uncounted.
        for (size_t i = images; i < disk.images.size(); ++i)
            expect_valid(disk.images[i], so_far, TAKE_BUFFER_BYTES, "write " + std::to_string(i));
    }
    ASSERT_EQ(take_end(writer), 1);
    expect_valid(disk.file, taken, 0, "end");
    EXPECT_EQ(read_wav(disk.file).samples.size(), taken.size());
    delete writer;
}

TEST(Take, AFullDiskStopsTheTakeAndKeepsWhatWasWritten) {
    const std::vector<int16_t> taken = noise(3 * TAKE_FLUSH_SAMPLES, 4);
    struct Case {
        int64_t capacity;
        const char* where;
    } cases[] = {
        {20, "inside the header"},
        {44, "right after the header"},
        {44 + 1001, "inside the first block, on an odd byte"},
        {44 + TAKE_BUFFER_BYTES, "at a block's end"},
        {44 + TAKE_BUFFER_BYTES + 2, "one sample into the second block"},
    };
    for (const Case& c : cases) {
        MemoryDisk disk;
        disk.capacity = c.capacity;
        TakeWriter* writer = new TakeWriter;
        if (c.capacity < 44) {
            EXPECT_EQ(take_begin(writer, disk.sink()), 0) << c.where;
            EXPECT_EQ(writer->stopped, TAKE_DISK_FULL) << c.where;
            EXPECT_EQ(disk.closed, 1) << c.where;
            delete writer;
            continue;
        }
        ASSERT_EQ(take_begin(writer, disk.sink()), 1) << c.where;
        int32_t pushed = 0;
        int32_t accepted = 0;
        for (int32_t at = 0; at < static_cast<int32_t>(taken.size()); at += 1000) {
            int32_t n = std::min<int32_t>(1000, static_cast<int32_t>(taken.size()) - at);
            if (take_push(writer, taken.data() + at, n)) accepted += n;
            pushed += n;
        }
        EXPECT_EQ(writer->stopped, TAKE_DISK_FULL) << c.where;
        EXPECT_LT(accepted, pushed) << c.where;
        EXPECT_EQ(take_end(writer), 0) << c.where;
        EXPECT_EQ(disk.closed, 1) << c.where;
        // Every whole sample that found room is kept and counted.
        int64_t room = (c.capacity - 44) & ~1ll;
        EXPECT_EQ(writer->written, room) << c.where;
        EXPECT_EQ(writer->written / 2 + writer->lost, pushed) << c.where;
        expect_valid(disk.file, taken, 1, c.where);
        if (room > 0) {
            EXPECT_EQ(read_wav(disk.file).samples.size(), static_cast<size_t>(room / 2)) << c.where;
        }
        EXPECT_STRNE(take_reason_text(writer->stopped), "unknown reason");
        delete writer;
    }
}

// The take's end, by RIFF's 4 GiB (lowered by the writer's own limit, so
// that the test writes kilobytes) or by a full disk met while the session
// spills every push: every sample pushed is either on file or counted as
// lost, and take_end says the take is whole only when none is lost.
TEST(Take, EverySamplePushedIsOnFileOrCountedLost) {
    const std::vector<int16_t> taken = noise(3 * TAKE_FLUSH_SAMPLES, 7);
    struct Case {
        const char* what;
        int64_t limit;     // the writer's data limit in bytes
        int64_t capacity;  // the disk's
        int32_t spill;     // 1 to spill after every push, as the session does
        int32_t samples;   // pushed, in pieces of 1000
        TakeReason stopped;
        int32_t whole;
    } cases[] = {
        {"limit met exactly", 20000, INT64_MAX, 0, 10000, TAKE_OK, 1},
        {"one sample past the limit", 20000, INT64_MAX, 0, 10001, TAKE_TOO_LONG, 0},
        {"past the limit, spilling", 20000, INT64_MAX, 1, 30000, TAKE_TOO_LONG, 0},
        {"disk full while spilling", TAKE_MAX_DATA_BYTES, 44 + 5001, 1, 30000, TAKE_DISK_FULL, 0},
        {"spilling, nothing in the way", TAKE_MAX_DATA_BYTES, INT64_MAX, 1, 30000, TAKE_OK, 1},
    };
    for (const Case& c : cases) {
        MemoryDisk disk;
        disk.capacity = c.capacity;
        TakeWriter* writer = new TakeWriter;
        ASSERT_EQ(take_begin(writer, disk.sink()), 1) << c.what;
        writer->max_data_bytes = c.limit;
        for (int32_t at = 0; at < c.samples; at += 1000) {
            int32_t n = std::min(1000, c.samples - at);
            int64_t before = writer->written / 2 + writer->pending / 2 + writer->lost;
            take_push(writer, taken.data() + at, n);
            if (c.spill) {
                take_spill(writer);
                // After a spill nothing waits: the file holds what `written`
                // says (and at most the odd byte of a sample cut short).
                EXPECT_EQ(writer->pending, 0) << c.what;
                EXPECT_LE(disk.file.size() - 44u - static_cast<size_t>(writer->written), 1u) << c.what;
            }
            EXPECT_EQ(writer->written / 2 + writer->pending / 2 + writer->lost, before + n) << c.what << " at " << at;
        }
        EXPECT_EQ(take_end(writer), c.whole) << c.what;
        EXPECT_EQ(writer->stopped, c.stopped) << c.what;
        EXPECT_EQ(writer->written / 2 + writer->lost, c.samples) << c.what;
        EXPECT_LE(writer->written, c.limit) << c.what;
        expect_valid(disk.file, taken, 1, c.what);
        EXPECT_EQ(read_wav(disk.file).samples.size(), static_cast<size_t>(writer->written / 2)) << c.what;
        delete writer;
    }
}

TEST(Take, ReachesTheFileThroughTheStandardLibrary) {
    wav_fixture::ScratchDir scratch(false);
    const std::vector<int16_t> taken = noise(2 * TAKE_FLUSH_SAMPLES + 99, 5);
    std::tm when = {};
    when.tm_year = 126;
    when.tm_mon = 11;
    when.tm_mday = 22;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7;
    std::string folder = (scratch.dir / "data" / "velmora" / "takes").string();
    char paths[3][PATH_CAPACITY];
    for (int k = 0; k < 3; ++k) {
        TakeWriter* writer = new TakeWriter;
        ASSERT_EQ(take_create(writer, folder.c_str(), &when, paths[k]), 1) << k;
        ASSERT_EQ(take_push(writer, taken.data(), static_cast<int32_t>(taken.size())), 1);
        // While the take goes on, the file on disk is already a valid WAV.
        expect_valid(wav_fixture::read_all(paths[k]), taken, 0, "open");
        ASSERT_EQ(take_end(writer), 1);
        delete writer;
        EXPECT_EQ(read_wav(wav_fixture::read_all(paths[k])).samples, taken);
    }
    // Takes started within one second get names of their own.
    EXPECT_EQ(std::filesystem::path(paths[0]).filename(), "take-2026-12-22-090507.wav");
    EXPECT_EQ(std::filesystem::path(paths[1]).filename(), "take-2026-12-22-090507-2.wav");
    EXPECT_EQ(std::filesystem::path(paths[2]).filename(), "take-2026-12-22-090507-3.wav");

    // A folder that cannot be made (a file is in its way).
    wav_fixture::write_all((scratch.dir / "blocked").string().c_str(), {1});
    TakeWriter* writer = new TakeWriter;
    char path[PATH_CAPACITY];
    EXPECT_EQ(take_create(writer, (scratch.dir / "blocked" / "takes").string().c_str(), &when, path), 0);
    EXPECT_EQ(writer->stopped, TAKE_NO_FOLDER);
    EXPECT_EQ(path[0], 0);
    EXPECT_EQ(take_create(writer, "", &when, path), 0);
    EXPECT_EQ(writer->stopped, TAKE_NO_FOLDER);
    std::string deep = folder + "/" + std::string(240, 'x');
    EXPECT_EQ(take_create(writer, deep.c_str(), &when, path), 0);
    delete writer;
}

TEST(Take, FoldersFollowTheRulesOfEachSystem) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* want;  // "" for none
    } cases[] = {
        {"/data", "/home/a", "/data/velmora/takes"},
        {nullptr, "/home/a", "/home/a/.local/share/velmora/takes"},
        {"", "/home/a", "/home/a/.local/share/velmora/takes"},
        {"relative/dir", "/home/a", "/home/a/.local/share/velmora/takes"},  // not absolute: ignored
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        char out[PATH_CAPACITY] = "junk";
        EXPECT_EQ(take_folder_xdg(c.xdg, c.home, out), c.want[0] != 0 ? 1 : 0) << c.want;
        EXPECT_STREQ(out, c.want);
    }
    std::string long_home(250, 'h');
    char out[PATH_CAPACITY];
    TakeReason why = TAKE_OK;
    EXPECT_EQ(take_folder_xdg(nullptr, ("/" + long_home).c_str(), out, &why), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(why, TAKE_PATH_TOO_LONG);
    EXPECT_EQ(take_folder_xdg(nullptr, nullptr, out, &why), 0);
    EXPECT_EQ(why, TAKE_NO_FOLDER);

    struct Beside {
        const char* settings;
        const char* want;
    } beside[] = {
        {"C:\\Velmora\\velmora.conf", "C:\\Velmora\\takes"},
        {"/opt/velmora/velmora.conf", "/opt/velmora/takes"},
        {"velmora.conf", "takes"},
    };
    for (const Beside& b : beside) {
        EXPECT_EQ(take_folder_beside(b.settings, out), 1) << b.settings;
        EXPECT_STREQ(out, b.want);
    }
}

// On a real disk that fills up: the test script mounts a small tmpfs and
// names it in VELMORA_SMALL_DISK; without it there is nothing to run.
TEST(Take, ARealFullDiskStopsTheTake) {
    const char* small = std::getenv("VELMORA_SMALL_DISK");
    if (small == nullptr) GTEST_SKIP() << "VELMORA_SMALL_DISK names no small disk";
    std::tm when = {};
    when.tm_year = 126;
    when.tm_mday = 1;
    const std::vector<int16_t> taken = noise(20 * TAKE_FLUSH_SAMPLES, 6);
    TakeWriter* writer = new TakeWriter;
    char path[PATH_CAPACITY];
    ASSERT_EQ(take_create(writer, small, &when, path), 1);
    int32_t at = 0;
    while (at < static_cast<int32_t>(taken.size()) && take_push(writer, taken.data() + at, 512)) at += 512;
    EXPECT_EQ(writer->stopped, TAKE_DISK_FULL);
    EXPECT_EQ(take_end(writer), 0);
    std::vector<uint8_t> bytes = wav_fixture::read_all(path);
    expect_valid(bytes, taken, 1, "small disk");
    EXPECT_EQ(read_wav(bytes).samples.size(), static_cast<size_t>(writer->written / 2));
    EXPECT_GT(writer->written, 0);
    delete writer;
}

}  // namespace
