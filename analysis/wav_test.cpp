#include "analysis/wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

void put_chunk(Bytes& b, const char* id, const Bytes& content, int64_t claimed = -1) {
    b.insert(b.end(), id, id + 4);
    put32(b, claimed < 0 ? static_cast<uint32_t>(content.size()) : static_cast<uint32_t>(claimed));
    b.insert(b.end(), content.begin(), content.end());
}

Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(seed + 7 * i);
    return b;
}

// A file in the layout the reader walks: RIFF header, format chunk (16 or
// 18 bytes), then `rest` as given.
struct Format {
    uint32_t audio = 1, channels = 1, rate = 44100, bits = 16, length = 16;
    const char* id = "fmt ";
};

Bytes wav(const Format& f, const Bytes& rest) {
    Bytes b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put32(b, 0);  // the RIFF length is not read
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    b.insert(b.end(), f.id, f.id + 4);
    put32(b, f.length);
    put16(b, f.audio);
    put16(b, f.channels);
    put32(b, f.rate);
    put32(b, f.rate * f.channels * f.bits / 8);
    put16(b, f.channels * f.bits / 8);
    put16(b, f.bits);
    for (uint32_t i = 16; i < f.length && i < 18; i++) b.push_back(0);  // the extension size
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

Bytes data_chunk(size_t n, uint8_t seed = 1) {
    Bytes b;
    put_chunk(b, "data", pattern(n, seed));
    return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string fixture(const char* name) { return std::string(VELMORA_SOURCE_DIR) + "/analysis/testdata/" + name; }

Bytes read_all(const std::string& path) {
    Bytes b;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return b;
    int c;
    while ((c = fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return b;
}

// A pool over its own memory, whose callback counts the failures.
struct TestPool {
    alignas(16) uint8_t memory[1 << 16];
    MemoryPool pool;
    int failures = 0;
    explicit TestPool(uint32_t size = sizeof memory) {
        pool = pool_init(memory, size);
        pool.error_callback = [](void* user, int32_t) { ++*static_cast<int*>(user); };
        pool.error_user_data = &failures;
    }
};

// ---------------------------------------------------------------------------
// Header

TEST(WavCheckHeader, AcceptsOnlyTheOneFormat) {
    Bytes canonical = wav({}, data_chunk(8));
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t ok;
    } cases[] = {
        {"canonical mono", canonical, 1},
        {"stereo", wav({.channels = 2}, data_chunk(8)), 1},
        {"format id fmtX", wav({.id = "fmtX"}, data_chunk(8)), 1},
        {"18-byte format chunk", wav({.length = 18}, data_chunk(8)), 1},
        {"header alone, 44 bytes", wav({}, {'d', 'a', 't', 'a', 0, 0, 0, 0}), 1},
        {"43 bytes", Bytes(canonical.begin(), canonical.begin() + 43), 0},
        {"RIFX",
         [&] {
             Bytes b = canonical;
             b[3] = 'X';
             return b;
         }(),
         0},
        {"WAVX",
         [&] {
             Bytes b = canonical;
             b[11] = 'X';
             return b;
         }(),
         0},
        {"JUNK before the format chunk", wav({.id = "JUNK"}, data_chunk(8)), 0},
        {"48000 Hz", wav({.rate = 48000}, data_chunk(8)), 0},
        {"8 bits", wav({.bits = 8}, data_chunk(8)), 0},
        {"24 bits", wav({.bits = 24}, data_chunk(8)), 0},
        {"float samples", wav({.audio = 3}, data_chunk(8)), 0},
        {"extensible format", wav({.audio = 0xFFFE}, data_chunk(8)), 0},
        {"0 channels", wav({.channels = 0}, data_chunk(8)), 0},
        {"3 channels", wav({.channels = 3}, data_chunk(8)), 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(wav_check_header(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.ok) << c.name;
        // The size given is what counts, not the bytes behind it.
        EXPECT_EQ(wav_check_header(c.bytes.data(), 43), 0) << c.name;
    }
    EXPECT_EQ(wav_check_header(nullptr, 1000), 0);
}

// ---------------------------------------------------------------------------
// Walking the chunks

TEST(WavDataSize, WalksTheChunksAfterTheFormatChunk) {
    Bytes list3, list_huge, junk_past_end;
    put_chunk(list3, "LIST", pattern(3, 9));  // odd length: no pad byte follows
    // A length that, added to a 32-bit offset, would wrap it back to the
    // data chunk at the start of the walk and count it again and again.
    // The walk starts at 36, where the first data chunk is; this LIST
    // chunk's content starts at 60, and 60 + L = 36 + 2^32.
    put_chunk(list_huge, "LIST", {}, 0x100000000 - 24);
    put_chunk(junk_past_end, "JUNK", pattern(4, 1), 1000);

    struct Case {
        const char* name;
        Bytes bytes;
        int32_t size;
    } cases[] = {
        {"one data chunk", wav({}, data_chunk(100)), 100},
        {"18-byte format chunk", wav({.length = 18}, data_chunk(100)), 100},
        {"LIST before data", wav({}, list3 + data_chunk(10)), 10},
        // RIFF pads odd lengths with a zero byte; writers that leave it out
        // are read too (the row above).
        {"padded LIST before data", wav({}, list3 + Bytes{0} + data_chunk(10)), 10},
        {"padded odd data chunk, then data", wav({}, data_chunk(5) + Bytes{0} + data_chunk(4)), 9},
        {"unpadded odd data chunk, then data", wav({}, data_chunk(5) + data_chunk(4)), 9},
        {"odd chunk, then no id where either could start", wav({}, list3 + Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}), 0},
        {"two data chunks join", wav({}, data_chunk(10) + list3 + data_chunk(7)), 17},
        {"empty data chunk", wav({}, data_chunk(0)), 0},
        {"no data chunk", wav({}, list3 + list3), 0},
        {"data chunk running past the end",
         [] {
             Bytes b;
             put_chunk(b, "data", pattern(50, 3), 100);
             return wav({}, b);
         }(),
         50},
        {"data length 0xFFFFFFFF",
         [] {
             Bytes b;
             put_chunk(b, "data", pattern(12, 3), 0xFFFFFFFF);
             return wav({}, b);
         }(),
         12},
        {"length wrapping 32 bits", wav({}, data_chunk(8) + list_huge + data_chunk(8)), 8},
        {"format length past the end", wav({.length = 0xFFFFFFF0}, data_chunk(8)), 0},
        {"skipped chunk past the end", wav({}, data_chunk(6) + junk_past_end), 6},
        // A header that ends exactly at the last byte is not read.
        {"chunk header at the very end", wav({}, data_chunk(4) + Bytes{'d', 'a', 't', 'a', 1, 0, 0, 0}), 4},
    };
    for (auto& c : cases)
        EXPECT_EQ(wav_data_size(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.size) << c.name;

    Bytes ok = wav({}, data_chunk(8));
    EXPECT_EQ(wav_data_size(ok.data(), -1), 0);
    EXPECT_EQ(wav_data_size(ok.data(), 43), 0);
}

// The bytes copied out are exactly the data chunks' contents, joined, and
// always as many as wav_data_size counts.
TEST(WavLoadBytes, CopiesTheDataChunksJoined) {
    Bytes list3;
    put_chunk(list3, "LIST", pattern(3, 9));
    Bytes clipped;
    put_chunk(clipped, "data", pattern(30, 5), 0x7FFFFFFF);
    struct Case {
        const char* name;
        Bytes bytes;
        Bytes samples;
        int32_t stereo;
    } cases[] = {
        {"stereo", wav({.channels = 2}, data_chunk(16, 2)), pattern(16, 2), 1},
        {"mono after LIST", wav({}, list3 + data_chunk(10, 4)), pattern(10, 4), 0},
        {"two chunks", wav({}, data_chunk(6, 1) + list3 + data_chunk(9, 8)), pattern(6, 1) + pattern(9, 8), 0},
        {"clipped at the end", wav({}, data_chunk(4, 6) + clipped), pattern(4, 6) + pattern(30, 5), 0},
    };
    for (auto& c : cases) {
        TestPool t;
        SoundData sound = {};
        ASSERT_EQ(wav_load_bytes(&t.pool, &sound, c.bytes.data(), static_cast<int32_t>(c.bytes.size())), 1) << c.name;
        EXPECT_EQ(sound.pool, &t.pool);
        EXPECT_EQ(sound.stereo, c.stereo) << c.name;
        EXPECT_EQ(sound.size, wav_data_size(c.bytes.data(), static_cast<int32_t>(c.bytes.size()))) << c.name;
        ASSERT_EQ(sound.size, static_cast<int32_t>(c.samples.size())) << c.name;
        EXPECT_EQ(std::memcmp(sound.data, c.samples.data(), c.samples.size()), 0) << c.name;
        EXPECT_EQ(t.pool.block_count, 1u);
    }
}

TEST(WavLoadBytes, AllocatesTheSizeRoundedUpToEight) {
    for (auto [n, block] : {std::pair{4, 8u}, {9, 16u}, {16, 16u}}) {
        TestPool t;
        Bytes bytes = wav({}, data_chunk(static_cast<size_t>(n)));
        SoundData sound = {};
        uint32_t before = t.pool.free_size;
        ASSERT_EQ(wav_load_bytes(&t.pool, &sound, bytes.data(), static_cast<int32_t>(bytes.size())), 1);
        // A bump allocation also takes the header and a table slot.
        EXPECT_EQ(before - t.pool.free_size, block + POOL_HEADER_SIZE + POOL_ENTRY_SIZE) << n;
        EXPECT_EQ(sound.size, n);
    }
}

TEST(WavLoadBytes, FailuresLeaveTheRecordAsDocumented) {
    const SoundData marker = {(MemoryPool*)8, (int16_t*)16, 24, 1};
    Bytes rejected[] = {wav({.rate = 48000}, data_chunk(8)), wav({}, data_chunk(0)), Bytes(43, 0)};
    for (auto& bytes : rejected) {
        TestPool t;
        SoundData sound = marker;
        EXPECT_EQ(wav_load_bytes(&t.pool, &sound, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
        EXPECT_EQ(std::memcmp(&sound, &marker, sizeof sound), 0);  // untouched
        EXPECT_EQ(t.failures, 0);
    }
    // An exhausted pool: its callback runs, and the record is left empty.
    TestPool t(512);
    Bytes big = wav({}, data_chunk(1000));
    SoundData sound = marker;
    WavCheck why = {};
    EXPECT_EQ(wav_load_bytes(&t.pool, &sound, big.data(), static_cast<int32_t>(big.size()), &why), 0);
    EXPECT_EQ(why.reason, WAV_TOO_LONG);  // what the viewer says of a file its pool cannot hold
    EXPECT_EQ(t.failures, 1);
    EXPECT_EQ(sound.pool, nullptr);
    EXPECT_EQ(sound.data, nullptr);
    EXPECT_EQ(sound.size, 0);
    EXPECT_EQ(sound.stereo, 0);
    EXPECT_EQ(t.pool.block_count, 0u);
}

// ---------------------------------------------------------------------------
// Files written by sox

TEST(WavLoad, ReadsTheFixtures) {
    struct Case {
        const char* wav;
        const char* raw;  // the same samples, written raw by sox
        int32_t stereo;
    } cases[] = {
        {"mono.wav", "mono.raw", 0},
        {"stereo.wav", "stereo.raw", 1},
        {"list.wav", "mono.raw", 0},
    };
    for (auto& c : cases) {
        TestPool t;
        SoundData sound = {};
        ASSERT_EQ(wav_load(&t.pool, &sound, fixture(c.wav).c_str()), 1) << c.wav;
        Bytes raw = read_all(fixture(c.raw));
        ASSERT_FALSE(raw.empty());
        EXPECT_EQ(sound.stereo, c.stereo) << c.wav;
        ASSERT_EQ(sound.size, static_cast<int32_t>(raw.size())) << c.wav;
        EXPECT_EQ(std::memcmp(sound.data, raw.data(), raw.size()), 0) << c.wav;
    }
    for (const char* name : {"rate48000.wav", "bits8.wav", "bits24.wav", "float.wav", "missing.wav", "mono.raw"}) {
        TestPool t;
        SoundData sound = {};
        EXPECT_EQ(wav_load(&t.pool, &sound, fixture(name).c_str()), 0) << name;
        EXPECT_EQ(sound.pool, nullptr) << name;
        EXPECT_EQ(t.pool.block_count, 0u) << name;
    }
}

// ---------------------------------------------------------------------------
// Whole files

TEST(FileLocalPath, DropsOneLeadingSeparatorOnlyWhereAsked) {
    struct Case {
        const char* path;
        int32_t drop;
        const char* local;
    } cases[] = {
        {"/sounds/a.wav", 1, "sounds/a.wav"},
        {"\\sounds\\a.wav", 1, "sounds\\a.wav"},
        {"//a.wav", 1, "/a.wav"},
        {"sounds/a.wav", 1, "sounds/a.wav"},
        {"", 1, ""},
        {"/sounds/a.wav", 0, "/sounds/a.wav"},
        {"\\a.wav", 0, "\\a.wav"},
    };
    for (auto& c : cases) EXPECT_STREQ(file_local_path(c.path, c.drop), c.local) << c.path << " " << c.drop;
    EXPECT_EQ(file_local_path(nullptr, 1), nullptr);
}

#if defined(_WIN32)

// Here a leading separator makes the path relative to the working directory
// (the program's own, for the viewer).
TEST(FileLoad, DropsALeadingSeparatorOnThisPlatform) {
    ASSERT_EQ(FILE_DROP_LEADING_SEPARATOR, 1);
    std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(VELMORA_SOURCE_DIR);
    for (const char* path :
         {"/analysis/testdata/mono.wav", "\\analysis\\testdata\\mono.wav", "analysis/testdata/mono.wav"}) {
        FileData f = file_load(path);
        EXPECT_EQ(f.size, 484) << path;
        free(f.data);
    }
    FileData f = file_load("//analysis/testdata/mono.wav");  // only one separator goes
    EXPECT_EQ(f.data, nullptr);
    std::filesystem::current_path(cwd);
}

#else

// The file system cases below use POSIX directories and the working
// directory; the separator rule of the other platforms is covered above.

// Every refusal names its own reason, with the field it is about, in one
// table of messages.
TEST(WavCheck, SaysWhichCheckFails) {
    Bytes good = wav({.channels = 2}, data_chunk(8));
    Bytes rifx = good, wavx = good, junk = good;
    rifx[3] = 'X';
    wavx[11] = 'X';
    std::memcpy(junk.data() + 12, "JUNK", 4);
    struct Case {
        const char* name;
        Bytes bytes;
        WavReason reason;
        const char* text;
    } cases[] = {
        {"good", good, WAV_OK, "ok"},
        {"43 bytes", Bytes(good.begin(), good.begin() + 43), WAV_TOO_SHORT, "too short for a WAV header (43 bytes)"},
        {"RIFX", rifx, WAV_NOT_RIFF, "not a RIFF/WAVE file"},
        {"WAVX", wavx, WAV_NOT_RIFF, "not a RIFF/WAVE file"},
        {"JUNK first", junk, WAV_FORMAT_NOT_FIRST, "the format chunk is not the first chunk"},
        {"3 channels", wav({.channels = 3}, data_chunk(8)), WAV_BAD_CHANNELS, "3 channels (only 1 or 2)"},
        {"0 channels", wav({.channels = 0}, data_chunk(8)), WAV_BAD_CHANNELS, "0 channels (only 1 or 2)"},
        {"24 bits", wav({.bits = 24}, data_chunk(8)), WAV_BAD_BITS, "24 bits per sample (only 16)"},
        {"48000 Hz", wav({.rate = 48000}, data_chunk(8)), WAV_BAD_RATE, "sample rate 48000 Hz (only 44100)"},
        {"float", wav({.audio = 3}, data_chunk(8)), WAV_NOT_PCM, "not PCM (audio format 3)"},
        // The reader's order: the bits are checked before the format.
        {"24-bit float", wav({.audio = 3, .bits = 24}, data_chunk(8)), WAV_BAD_BITS, "24 bits per sample (only 16)"},
    };
    for (const Case& c : cases) {
        WavCheck check = wav_check(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        EXPECT_EQ(check.reason, c.reason) << c.name;
        EXPECT_EQ(wav_check_header(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.reason == WAV_OK)
            << c.name;
        char text[WAV_REASON_SIZE];
        wav_describe(check, text);
        EXPECT_STREQ(text, c.text) << c.name;
    }
    for (int32_t r = 0; r < WAV_REASON_COUNT; ++r) EXPECT_STRNE(wav_reason_text((WavReason)r), "unknown reason") << r;
    EXPECT_STREQ(wav_reason_text(WAV_REASON_COUNT), "unknown reason");
}

// The chunk that follows the format chunk is the plain layout's data, or
// there is none to stream.
TEST(WavPlainData, FindsTheOneDataChunkRightAfterTheFormat) {
    Bytes list3;
    put_chunk(list3, "LIST", pattern(3, 9));
    Bytes stereo = wav({.channels = 2}, data_chunk(100));
    WavPlainData plain = {};
    ASSERT_EQ(
        wav_plain_data(stereo.data(), static_cast<int64_t>(stereo.size()), static_cast<int64_t>(stereo.size()), &plain),
        1);
    EXPECT_EQ(plain.data_at, 44);
    EXPECT_EQ(plain.length, 100);
    EXPECT_EQ(plain.stereo, 1);
    // Told from the head alone; the length is clipped to the file's size.
    ASSERT_EQ(wav_plain_data(stereo.data(), 44, 1000, &plain), 1);
    EXPECT_EQ(plain.length, 100);
    ASSERT_EQ(wav_plain_data(stereo.data(), 44, 94, &plain), 1);
    EXPECT_EQ(plain.length, 50);
    EXPECT_EQ(plain.stereo, 1);

    Bytes listed = wav({}, list3 + data_chunk(10));
    Bytes odd = wav({.length = 17}, Bytes{0} + data_chunk(10));  // samples at an odd offset
    Bytes empty = wav({}, data_chunk(0));
    Bytes rate = wav({.rate = 48000}, data_chunk(10));
    for (const Bytes* b : {&listed, &odd, &empty, &rate})
        EXPECT_EQ(wav_plain_data(b->data(), static_cast<int64_t>(b->size()), static_cast<int64_t>(b->size()), &plain),
                  0);
    EXPECT_EQ(wav_plain_data(stereo.data(), 40, static_cast<int64_t>(stereo.size()), &plain), 0);  // not told yet
}

struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/velmora-wav-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string write(const std::string& name, const Bytes& content) const {
        std::string p = path + "/" + name;
        FILE* f = fopen(p.c_str(), "wb");
        if (f) {
            if (!content.empty()) fwrite(content.data(), 1, content.size(), f);
            fclose(f);
        }
        return p;
    }
};

#if !defined(_WIN32)

// What is not a regular file is never opened, so nothing blocks on it; every
// refusal of a path has its own reason.
TEST(FileLoad, NamesTheReasonForEveryPathItRefuses) {
    TempDir dir;
    std::string good = dir.write("good.wav", wav({}, data_chunk(8)));
    std::string fifo = dir.path + "/pipe.wav";
    ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
    std::filesystem::create_directory(dir.path + "/folder.wav");
    std::string long_path = dir.path + "/" + std::string(300, 'x') + ".wav";
    struct Case {
        std::string path;
        WavReason reason;
    } cases[] = {
        {good, WAV_OK},
        {dir.path + "/missing.wav", WAV_NOT_FOUND},
        {dir.path + "/folder.wav", WAV_NOT_REGULAR},
        {fifo, WAV_NOT_REGULAR},
        {"/dev/null", WAV_NOT_REGULAR},
        {long_path, WAV_PATH_TOO_LONG},
        {dir.write("empty.wav", {}), WAV_TOO_SHORT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_check_path(c.path.c_str()), c.reason == WAV_TOO_SHORT ? WAV_OK : c.reason) << c.path;
        TestPool pool;
        SoundData sound = {};
        WavCheck why = {WAV_REASON_COUNT, 0};
        EXPECT_EQ(wav_load(&pool.pool, &sound, c.path.c_str(), &why), c.reason == WAV_OK) << c.path;
        EXPECT_EQ(why.reason, c.reason) << c.path;
    }
}

#endif

TEST(FileLoad, ReadsWholeFilesWithATerminator) {
    TempDir dir;
    Bytes content = pattern(5000, 3);  // several pieces of 1024
    std::string full = dir.write("a.bin", content);
    std::string empty = dir.write("empty.bin", {});

    FileData f = file_load(full.c_str());
    ASSERT_NE(f.data, nullptr);
    ASSERT_EQ(f.size, 5000);
    EXPECT_EQ(std::memcmp(f.data, content.data(), content.size()), 0);
    EXPECT_EQ(f.data[5000], 0);
    free(f.data);

    f = file_load(empty.c_str());
    ASSERT_NE(f.data, nullptr);
    EXPECT_EQ(f.size, 0);
    EXPECT_EQ(f.data[0], 0);
    free(f.data);

    f = file_load((dir.path + "/none").c_str());
    EXPECT_EQ(f.data, nullptr);
    EXPECT_EQ(f.size, 0);
    f = file_load(dir.path.c_str());  // a directory is no file
    EXPECT_EQ(f.data, nullptr);
    free(f.data);
}

#if defined(__GLIBC__)
// A stream that claims `claimed` bytes when asked for its end but holds only
// `held`: a file cut short between the size query and the read.
struct ShrinkingFile {
    int64_t claimed, held, position;
};

FILE* open_shrinking(ShrinkingFile* s) {
    cookie_io_functions_t io = {};
    io.read = [](void* c, char* buf, size_t size) -> ssize_t {
        auto* s = static_cast<ShrinkingFile*>(c);
        int64_t n = s->position < s->held ? std::min<int64_t>(static_cast<int64_t>(size), s->held - s->position) : 0;
        for (int64_t i = 0; i < n; i++) buf[i] = static_cast<char>('a' + (s->position + i) % 26);
        s->position += n;
        return static_cast<ssize_t>(n);
    };
    io.seek = [](void* c, off64_t* offset, int whence) -> int {
        auto* s = static_cast<ShrinkingFile*>(c);
        int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->position : s->claimed;
        s->position = from + *offset;
        *offset = s->position;
        return 0;
    };
    return fopencookie(s, "rb", io);
}

TEST(FileRead, NeverHandsOutBytesThatWereNotRead) {
    for (auto [claimed, held] : {std::pair{5000, 100}, {5000, 0}, {3000, 3000}, {10, 2000}}) {
        ShrinkingFile s = {claimed, held, 0};
        FILE* file = open_shrinking(&s);
        ASSERT_NE(file, nullptr);
        FileData f = file_read(file);
        fclose(file);
        int32_t expected = std::min(claimed, held);
        ASSERT_NE(f.data, nullptr);
        ASSERT_EQ(f.size, expected) << claimed << " " << held;
        for (int32_t i = 0; i < expected; i++) ASSERT_EQ(f.data[i], 'a' + i % 26) << i;
        EXPECT_EQ(f.data[expected], 0);
        free(f.data);
    }
}

#endif

// Here an absolute path is used as given (it names the file the user
// picked); a path relative to the working directory works as well.
TEST(FileLoad, UsesPathsAsGivenOnThisPlatform) {
    ASSERT_EQ(FILE_DROP_LEADING_SEPARATOR, 0);
    FileData f = file_load(fixture("mono.wav").c_str());
    EXPECT_EQ(f.size, 484);
    free(f.data);

    TempDir dir;
    dir.write("x.bin", pattern(3, 0));
    std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    f = file_load("x.bin");
    EXPECT_EQ(f.size, 3);
    free(f.data);
    f = file_load("/x.bin");  // would be the same file where the separator is dropped
    EXPECT_EQ(f.data, nullptr);
    std::filesystem::current_path(cwd);
}

TEST(FileLoad, PathsUpTo259Characters) {
    TempDir dir;
    // Build a path of exactly 259 characters out of short directories.
    std::string path = dir.path;
    while (path.size() + 1 + 10 + 1 + 8 < 259) {
        path += "/dddddddddd";
        std::filesystem::create_directory(path);
    }
    std::string name(259 - path.size() - 1, 'f');
    std::string fits = path + "/" + name;
    ASSERT_EQ(fits.size(), 259u);
    FILE* out = fopen(fits.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fputs("ok", out);
    fclose(out);
    FileData f = file_load(fits.c_str());
    EXPECT_EQ(f.size, 2);
    free(f.data);

    std::string too_long = fits + "g";  // 260: no room for the terminator
    out = fopen(too_long.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fclose(out);
    f = file_load(too_long.c_str());
    EXPECT_EQ(f.data, nullptr);
    EXPECT_EQ(f.size, 0);

    // Under the system's rule the same path is read, and only the system's
    // limits refuse one: the whole path, or one name in it.
    WavCheck why = {WAV_OK, 0};
    if (FILE_SYSTEM_PATH_CAPACITY > FILE_PATH_CAPACITY) {  // not on Windows, where they are one
        f = file_load(too_long.c_str(), &why, FILE_PATHS_SYSTEM);
        EXPECT_EQ(f.size, 0);
        EXPECT_NE(f.data, nullptr);
        EXPECT_EQ(why.reason, WAV_OK);
        free(f.data);
    }
    std::string over(static_cast<size_t>(FILE_SYSTEM_PATH_CAPACITY), 'x');
    std::string long_name = path + "/" + std::string(300, 'n');
    for (const std::string& refused : {over, long_name}) {
        EXPECT_EQ(file_check_path(refused.c_str(), FILE_PATHS_SYSTEM), WAV_PATH_TOO_LONG_SYSTEM) << refused.size();
        f = file_load(refused.c_str(), &why, FILE_PATHS_SYSTEM);
        EXPECT_EQ(f.data, nullptr);
        EXPECT_EQ(why.reason, WAV_PATH_TOO_LONG_SYSTEM);
    }
}

#endif

}  // namespace
