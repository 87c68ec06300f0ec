// The runner: the chain of frames it works out by arithmetic is the chain
// the reads step through, and a method with a look-ahead or with context
// gets what it declares, in run order, whatever the windows and threads.
#include "analysis/run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "analysis/pitch.h"

namespace {

struct Chain {
    std::vector<int64_t> starts;
    int64_t end;  // where the position is when no frame is left
};

// The chain as the viewer always stepped it: reading every frame.
Chain stepped_chain(const SoundData* sound) {
    Chain chain;
    float frame[PITCH_FRAME_SIZE];
    int32_t pos = 0;
    for (;;) {
        int32_t consumed = pitch_read_frame(sound, pos, frame);
        if (consumed == 0) break;
        chain.starts.push_back(pos);
        pos = analysis_next_pos(sound, pos, consumed);
    }
    chain.end = pos;
    return chain;
}

void collect_due(void* user, int64_t, int64_t start) { static_cast<std::vector<int64_t>*>(user)->push_back(start); }

// The chain the runner steps through without analysing (limit 0).
Chain run_chain(const SoundData* sound) {
    Chain chain;
    PitchRun run;
    PitchRunSink sink = {&chain.starts, collect_due, nullptr, nullptr, nullptr};
    pitch_run_begin(&run, pitch_method(PITCH_METHOD_CEPSTRUM), sound->stereo, 0, 0, 0, nullptr, PitchRunStore{},
                    nullptr, nullptr, sink);
    pitch_run_window(&run, sound, 0, 1, 0, 1, 97);
    EXPECT_EQ(run.ended, 1);
    EXPECT_EQ(run.frames, static_cast<int64_t>(chain.starts.size()));
    chain.end = run.next_start;
    return chain;
}

TEST(RunChain, ComputedStartsAreTheSteppedOnesForEveryLength) {
    std::vector<int16_t> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>(i * 37);
    std::vector<int32_t> sizes;
    for (int32_t size = 0; size <= 12000; ++size) sizes.push_back(size);  // every tiny and odd length
    for (int32_t size : {1 << 20, (1 << 20) + 1, (1 << 20) + 2, (1 << 20) + 3, 2000001, 1999998}) sizes.push_back(size);
    for (int32_t stereo : {0, 1}) {
        for (int32_t size : sizes) {
            SoundData sound = {nullptr, data.data(), size, stereo};
            Chain want = stepped_chain(&sound);
            Chain got = run_chain(&sound);
            ASSERT_EQ(got.starts, want.starts) << size << (stereo ? " stereo" : " mono");
            ASSERT_EQ(got.end, want.end) << size << (stereo ? " stereo" : " mono");
            // The frame's length, worked out, is the one read.
            for (int64_t start : want.starts) {
                float frame[PITCH_FRAME_SIZE];
                ASSERT_EQ(analysis_frame_bytes(size, stereo, start),
                          pitch_read_frame(&sound, static_cast<int32_t>(start), frame));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// A method of the test's own: its record is the frame's first sample and
// the context around it; a frame is final three frames later, as the sum of
// its own first sample and that of the frame three on.

constexpr int32_t TEST_BEFORE = 5;
constexpr int32_t TEST_AFTER = 7;
constexpr int32_t TEST_LOOKAHEAD = 3;

struct TestRecord {
    float first;                             // the frame's first sample
    float around[TEST_BEFORE + TEST_AFTER];  // the context, before then after
};

void test_analyse(const float* samples, void* record) {
    TestRecord* r = static_cast<TestRecord*>(record);
    r->first = samples[TEST_BEFORE];
    for (int32_t k = 0; k < TEST_BEFORE; ++k) r->around[k] = samples[k];
    for (int32_t k = 0; k < TEST_AFTER; ++k) r->around[TEST_BEFORE + k] = samples[TEST_BEFORE + PITCH_FRAME_SIZE + k];
}

// The first sample and the context, weighed so that a sample out of place shows.
float test_provisional(const void* record) {
    const TestRecord* r = static_cast<const TestRecord*>(record);
    float v = r->first;
    for (int32_t k = 0; k < TEST_BEFORE + TEST_AFTER; ++k) v += r->around[k] * static_cast<float>(k + 2);
    return v;
}

int32_t test_finish(void* state, const void* records, int32_t pending, int32_t ended, float* hz, float* confidence) {
    const TestRecord* r = static_cast<const TestRecord*>(records);
    ++*static_cast<int32_t*>(state);
    int32_t done = ended ? pending : pending > TEST_LOOKAHEAD ? pending - TEST_LOOKAHEAD : 0;
    for (int32_t i = 0; i < done; ++i) {
        hz[i] = r[i].first + (i + TEST_LOOKAHEAD < pending ? r[i + TEST_LOOKAHEAD].first : 0.0f);
        if (confidence != nullptr) confidence[i] = static_cast<float>(pending);
    }
    return done;
}

const PitchMethod TEST_METHOD = {PITCH_METHOD_COUNT, "test",         1,
                                 TEST_BEFORE,        TEST_AFTER,     sizeof(TestRecord),
                                 sizeof(int32_t),    TEST_LOOKAHEAD, test_analyse,
                                 test_provisional,   test_finish};

struct Seen {
    std::vector<int64_t> starts;
    std::vector<float> provisional;
    std::vector<float> final;
    std::vector<std::vector<float>> around;  // per frame, from the records as they are analysed
    int64_t next_final = 0;
    int32_t most_waiting = 0;  // frames analysed and not yet final, at the most
};

void seen_due(void* user, int64_t index, int64_t start) {
    Seen* s = static_cast<Seen*>(user);
    EXPECT_EQ(index, static_cast<int64_t>(s->starts.size()));
    s->starts.push_back(start);
}

void seen_provisional(void* user, int64_t index, float hz) {
    Seen* s = static_cast<Seen*>(user);
    EXPECT_EQ(index, static_cast<int64_t>(s->provisional.size()));
    s->provisional.push_back(hz);
    int32_t waiting = static_cast<int32_t>(s->provisional.size() - s->final.size());
    if (waiting > s->most_waiting) s->most_waiting = waiting;
}

void seen_final(void* user, int64_t first, int32_t count, const float* hz, const float* confidence) {
    Seen* s = static_cast<Seen*>(user);
    EXPECT_EQ(first, s->next_final);
    EXPECT_NE(confidence, nullptr);
    s->final.insert(s->final.end(), hz, hz + count);
    s->next_final += count;
}

// The run of TEST_METHOD over `sound`, in windows of `window_bytes` (0: the
// whole sound at once) that keep the context before the next frame, as a
// stream is run; the store grows from a single frame.
struct Grown {
    std::vector<TestRecord> records;
    std::vector<float> hz, confidence;
};

int32_t grow(void* context, int32_t frames, PitchRunStore* store) {
    Grown* g = static_cast<Grown*>(context);
    g->records.resize(static_cast<size_t>(frames));
    g->hz.resize(static_cast<size_t>(frames));
    g->confidence.resize(static_cast<size_t>(frames));
    *store = {reinterpret_cast<uint8_t*>(g->records.data()), g->hz.data(), g->confidence.data(), frames};
    return 1;
}

// With `crew`, the windows are analysed on its threads, one to `threads`
// of them in turn, so that it starts threads as they are first asked for
// and serves later batches with fewer than it has.
Seen run_test_method(const SoundData* sound, int32_t window_bytes, int32_t threads, int32_t batch,
                     PitchRunCrew* crew = nullptr) {
    Seen seen;
    Grown grown;
    PitchRunStore store = {};
    grow(&grown, 1, &store);
    int32_t state = 0;
    PitchRunSink sink = {&seen, seen_due, nullptr, seen_provisional, seen_final};
    PitchRun run;
    pitch_run_begin(&run, &TEST_METHOD, sound->stereo, 0, 0, INT64_MAX, &state, store, grow, &grown, sink);
    run.crew = crew;
    int32_t bps = sound->stereo ? 4 : 2;
    int32_t windows = 0;
    if (window_bytes == 0) {
        pitch_run_window(&run, sound, 0, 1, 0, threads, batch);
    } else {
        int64_t base = 0;
        while (!run.ended) {
            int64_t end = base + window_bytes < sound->size ? base + window_bytes : sound->size;
            SoundData window = {nullptr, sound->data + base / 2, static_cast<int32_t>(end - base), sound->stereo};
            int32_t now = crew != nullptr ? 1 + windows++ % threads : threads;
            pitch_run_window(&run, &window, base, end == sound->size, 0, now, batch);
            int64_t keep = run.next_start < TEST_BEFORE * bps ? run.next_start : TEST_BEFORE * bps;
            base = run.next_start - keep;
        }
    }
    EXPECT_EQ(run.ended, 1);
    EXPECT_EQ(run.failed, 0);
    EXPECT_EQ(run.pending, 0);
    return seen;
}

TEST(RunMethod, ALookAheadAndContextAreServedInRunOrderWhateverTheWindows) {
    std::vector<int16_t> data(2 * 40000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
    for (int32_t stereo : {0, 1}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        int32_t bps = stereo ? 4 : 2;
        // Odd ends: a last mono sample alone, a last pair without its right half.
        SoundData sound = {nullptr, data.data(), stereo ? 159998 : 80002, stereo};
        Chain chain = stepped_chain(&sound);
        ASSERT_GT(chain.starts.size(), 100u);
        // What the method must see: each frame's first sample, and the
        // final estimate, from the frame three on.
        auto sample = [&](int64_t at) {
            int64_t s = at / bps;
            return s >= 0 && s < sound.size / bps ? static_cast<float>(data[s * (stereo ? 2 : 1)]) / 32768.0f : 0.0f;
        };
        size_t n = chain.starts.size();
        std::vector<float> firsts(n), finals(n), provisional(n);
        for (size_t i = 0; i < n; ++i) {
            int64_t at = chain.starts[i];
            firsts[i] = sample(at);
            // Context after a frame that is not full lies past the data.
            bool full = analysis_frame_bytes(sound.size, stereo, at) == PITCH_FRAME_SIZE * bps;
            float v = firsts[i];
            for (int32_t k = 0; k < TEST_BEFORE; ++k)
                v += sample(at - (TEST_BEFORE - k) * bps) * static_cast<float>(k + 2);
            for (int32_t k = 0; k < TEST_AFTER; ++k)
                v +=
                    (full ? sample(at + (PITCH_FRAME_SIZE + k) * bps) : 0.0f) * static_cast<float>(TEST_BEFORE + k + 2);
            provisional[i] = v;
        }
        for (size_t i = 0; i < n; ++i) finals[i] = firsts[i] + (i + TEST_LOOKAHEAD < n ? firsts[i + 3] : 0.0f);

        Seen whole = run_test_method(&sound, 0, 1, 1);
        EXPECT_EQ(whole.starts, chain.starts);
        EXPECT_EQ(whole.provisional, provisional);
        EXPECT_EQ(whole.final, finals);
        EXPECT_LE(whole.most_waiting, TEST_LOOKAHEAD + 1);
        const struct {
            int32_t window, threads, batch, crew;
        } cases[] = {{0, 4, 300, 0}, {9000, 1, 7, 0},  {12345, 3, 64, 0}, {20000, 2, 1000, 0}, {9999, 8, 5, 0},
                     {0, 4, 300, 1}, {9000, 6, 70, 1}, {12345, 8, 3, 1},  {20000, 2, 1000, 1}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.window << " " << c.threads << " " << c.batch << " " << c.crew);
            PitchRunCrew* crew = c.crew ? pitch_run_crew_new() : nullptr;
            ASSERT_TRUE(crew != nullptr || !c.crew);
            Seen s = run_test_method(&sound, c.window, c.threads, c.batch, crew);
            pitch_run_crew_free(crew);
            EXPECT_EQ(s.starts, chain.starts);
            EXPECT_EQ(s.provisional, provisional);
            EXPECT_EQ(s.final, finals);
            EXPECT_LE(s.most_waiting, TEST_LOOKAHEAD + c.batch);
        }
    }
}

TEST(RunMethod, ContextIsTheSoundAroundTheFrameZeroPaddedOutsideIt) {
    std::vector<int16_t> data(3000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>(i + 1);
    SoundData sound = {nullptr, data.data(), static_cast<int32_t>(data.size() * 2), 0};
    Grown grown;
    PitchRunStore store = {};
    grow(&grown, 1, &store);
    int32_t state = 0;
    PitchRun run;
    pitch_run_begin(&run, &TEST_METHOD, 0, 0, 0, INT64_MAX, &state, store, grow, &grown, PitchRunSink{});
    // Frame 0 has nothing before it; frame 1 (at sample 256) has samples
    // 251 ... 255 before it and 1280 ... 1286 after its 1024.
    ASSERT_EQ(pitch_run_window(&run, &sound, 0, 0, 2, 1, 1), 2);
    const TestRecord* r = grown.records.data() + run.head;
    ASSERT_GE(run.pending, 2);
    for (int32_t k = 0; k < TEST_BEFORE; ++k) EXPECT_EQ(r[0].around[k], 0.0f) << k;
    for (int32_t k = 0; k < TEST_AFTER; ++k) EXPECT_EQ(r[0].around[TEST_BEFORE + k], (1024 + k + 1) / 32768.0f);
    for (int32_t k = 0; k < TEST_BEFORE; ++k) EXPECT_EQ(r[1].around[k], (251 + k + 1) / 32768.0f) << k;
    for (int32_t k = 0; k < TEST_AFTER; ++k) EXPECT_EQ(r[1].around[TEST_BEFORE + k], (1280 + k + 1) / 32768.0f);
    EXPECT_EQ(state, 2);  // the finishing step once per frame taken
}

}  // namespace
