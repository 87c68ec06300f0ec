// The live track against the file: a recording captured in chunks of every
// size, through the ring into the take and the analysis, gives frame for
// frame and bit for bit the track that the file's own analysis gives of the
// saved take, for every method and for lengths that end a frame anywhere;
// and every frame the samples cover shows at once.
#include "live/live.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analysis/track.h"
#include "analysis/wav_fixture.h"

namespace {

// A sung-like phrase: a harmonic tone gliding up and back, with noise, and a
// pause of dithered silence in the middle and one of digital silence.
std::vector<int16_t> phrase(int32_t count, unsigned seed) {
    std::vector<int16_t> out(static_cast<size_t>(count));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> dither(-2, 2);
    std::uniform_int_distribution<int> noise(-200, 200);
    double phase = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / count;
        if (t > 0.45 && t < 0.5) {
            out[static_cast<size_t>(i)] = static_cast<int16_t>(dither(random));
            continue;
        }
        if (t > 0.7 && t < 0.72) continue;
        phase += wav_fixture::TWO_PI * (150.0 + 250.0 * std::sin(3.0 * t)) / 44100.0;
        double v = 0.0;
        for (int h = 1; h <= 5; ++h) v += std::sin(h * phase) / h;
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lrint(v * 6000.0) + noise(random));
    }
    return out;
}

// The runner's store in vectors, grown on demand, and everything its sink
// hands back.
struct Seen {
    std::vector<uint8_t> records;
    std::vector<float> hz;
    std::vector<float> confidence;
    std::vector<int64_t> starts;     // by frame: its first byte
    std::vector<float> provisional;  // by frame
    std::vector<float> final_hz;     // by frame
    std::vector<float> final_confidence;
    int32_t record_size = 0;

    static int32_t grow(void* context, int32_t frames, PitchRunStore* store) {
        Seen* seen = static_cast<Seen*>(context);
        seen->records.resize(static_cast<size_t>(frames) * seen->record_size);
        seen->hz.resize(static_cast<size_t>(frames));
        seen->confidence.resize(static_cast<size_t>(frames));
        *store = {seen->records.data(), seen->hz.data(), seen->confidence.data(), frames};
        return 1;
    }
    static void due(void* user, int64_t index, int64_t start) {
        Seen* seen = static_cast<Seen*>(user);
        EXPECT_EQ(index, static_cast<int64_t>(seen->starts.size()));
        seen->starts.push_back(start);
    }
    static void provisional_hz(void* user, int64_t index, float hz) {
        Seen* seen = static_cast<Seen*>(user);
        EXPECT_EQ(index, static_cast<int64_t>(seen->provisional.size()));
        seen->provisional.push_back(hz);
    }
    static void final(void* user, int64_t first, int32_t count, const float* hz, const float* confidence) {
        Seen* seen = static_cast<Seen*>(user);
        EXPECT_EQ(first, static_cast<int64_t>(seen->final_hz.size()));
        seen->final_hz.insert(seen->final_hz.end(), hz, hz + count);
        if (confidence != nullptr)
            seen->final_confidence.insert(seen->final_confidence.end(), confidence, confidence + count);
    }
};

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Frames whose full span `samples` samples cover.
int64_t full_frames(int64_t samples) {
    return samples < PITCH_FRAME_SIZE ? 0 : (samples - PITCH_FRAME_SIZE) / PITCH_HOP + 1;
}

TEST(Live, TheLiveTrackIsTheSavedTakesTrackBitForBit) {
    wav_fixture::ScratchDir scratch(false);
    const int32_t lengths[] = {0, 700, PITCH_FRAME_SIZE, PITCH_FRAME_SIZE + 1, 3 * 44100 + 301, 5 * 44100};
    for (int32_t m = 0; m < PITCH_METHOD_COUNT; ++m) {
        const PitchMethod* method = pitch_method(m);
        for (int32_t length : lengths) {
            std::string label = std::string(method->word) + ", " + std::to_string(length) + " samples";
            const std::vector<int16_t> recording = phrase(length, static_cast<unsigned>(length + m));
            Seen seen;
            seen.record_size = method->record_size;
            std::vector<uint8_t> state(static_cast<size_t>(method->state_size) + 1);
            LiveAnalysis* analysis = new LiveAnalysis;
            live_begin(analysis, method, INT64_MAX, state.data(), PitchRunStore{}, Seen::grow, &seen,
                       PitchRunSink{&seen, Seen::due, nullptr, Seen::provisional_hz, Seen::final});
            std::vector<int16_t> ring_memory(LIVE_RING_SAMPLES);
            LiveRing ring;
            live_ring_init(&ring, ring_memory.data(), LIVE_RING_SAMPLES);
            TakeWriter* take = new TakeWriter;
            std::tm when = {};
            when.tm_year = 126;
            char path[PATH_CAPACITY];
            ASSERT_EQ(take_create(take, scratch.dir.string().c_str(), &when, path), 1) << label;
            LiveSession session = {&ring, take, analysis, 0, 0};

            // The device hands over chunks of any size, the viewer drains
            // now and then; every frame the samples cover, with the context
            // its method reads after it, is seen at once.
            std::mt19937 random(static_cast<unsigned>(length * 7 + m));
            int32_t at = 0;
            while (at < length) {
                int32_t n = std::min<int32_t>(length - at, 1 + static_cast<int32_t>(random() % 3000));
                ASSERT_EQ(live_ring_put(&ring, recording.data() + at, n, 1), n) << label;
                at += n;
                if (random() % 3 == 0) {
                    live_session_drain(&session);
                    EXPECT_EQ(static_cast<int64_t>(seen.provisional.size()), full_frames(at - method->context_after))
                        << label << " at " << at;
                    // The decided track follows within the method's look-ahead.
                    if (method->lookahead != PITCH_FINAL_AT_END) {
                        EXPECT_GE(seen.final_hz.size() + method->lookahead, seen.provisional.size()) << label;
                    }
                }
            }
            ASSERT_EQ(live_session_end(&session), 1) << label;
            EXPECT_EQ(session.samples, length) << label;
            EXPECT_EQ(analysis->samples, length) << label;
            EXPECT_TRUE(analysis->run.ended) << label;
            EXPECT_EQ(seen.final_hz.size(), seen.provisional.size()) << label;

            PitchTrack file;
            TrackRequest request = {};
            request.threads = 2;
            request.method = method->id;
            WavCheck why = {};
            if (length == 0) {
                EXPECT_EQ(track_of_wav(path, request, &file, &why), 0) << label;
                EXPECT_EQ(why.reason, WAV_NO_DATA) << label;
                EXPECT_TRUE(seen.final_hz.empty()) << label;
            } else {
                ASSERT_EQ(track_of_wav(path, request, &file, &why), 1) << label << ": " << why.reason;
                ASSERT_EQ(file.data_bytes, 2 * static_cast<int64_t>(length)) << label;
                EXPECT_EQ(seen.starts, file.starts) << label;
                EXPECT_TRUE(same_bits(seen.final_hz, file.estimates)) << label;
                if (method->has_confidence) {
                    EXPECT_TRUE(same_bits(seen.final_confidence, file.confidence)) << label;
                }
                EXPECT_EQ(seen.provisional.size(), file.estimates.size()) << label;
            }
            delete take;
            delete analysis;
        }
    }
}

// A take that stops, by a full disk at any byte or by the file's end: the
// take keeps a valid prefix, and the analysis ends with it, so that the
// live track is still the saved take's track, frame for frame.
TEST(Live, AStoppedTakeEndsTheAnalysisWithTheFile) {
    wav_fixture::ScratchDir scratch(false);
    const std::vector<int16_t> recording = phrase(2 * 44100, 9);
    struct Case {
        const char* what;
        int64_t capacity;  // the disk's, in bytes
        int64_t limit;     // the take's data limit
        TakeReason stopped;
    } cases[] = {
        {"disk full after one block", TAKE_HEADER_SIZE + TAKE_BUFFER_BYTES, TAKE_MAX_DATA_BYTES, TAKE_DISK_FULL},
        {"disk full on an odd byte", TAKE_HEADER_SIZE + 30001, TAKE_MAX_DATA_BYTES, TAKE_DISK_FULL},
        {"disk full right after the header", TAKE_HEADER_SIZE, TAKE_MAX_DATA_BYTES, TAKE_DISK_FULL},
        {"the file's end", INT64_MAX, 2 * 40000, TAKE_TOO_LONG},
    };
    // The file in memory, on a disk of `capacity` bytes.
    struct Disk {
        std::vector<uint8_t> file;
        int64_t capacity;
        static int64_t write(void* context, int64_t offset, const uint8_t* bytes, int64_t size, TakeReason* why) {
            Disk* disk = static_cast<Disk*>(context);
            int64_t room = disk->capacity - offset;
            int64_t done = size < room ? size : (room > 0 ? room : 0);
            if (disk->file.size() < static_cast<size_t>(offset + done)) disk->file.resize(offset + done);
            std::memcpy(disk->file.data() + offset, bytes, static_cast<size_t>(done));
            if (done < size) *why = TAKE_DISK_FULL;
            return done;
        }
    };
    for (int32_t m = 0; m < PITCH_METHOD_COUNT; ++m) {
        const PitchMethod* method = pitch_method(m);
        for (const Case& c : cases) {
            std::string label = std::string(method->word) + ", " + c.what;
            Seen seen;
            seen.record_size = method->record_size;
            std::vector<uint8_t> state(static_cast<size_t>(method->state_size) + 1);
            LiveAnalysis* analysis = new LiveAnalysis;
            live_begin(analysis, method, INT64_MAX, state.data(), PitchRunStore{}, Seen::grow, &seen,
                       PitchRunSink{&seen, Seen::due, nullptr, Seen::provisional_hz, Seen::final});
            std::vector<int16_t> ring_memory(LIVE_RING_SAMPLES);
            LiveRing ring;
            live_ring_init(&ring, ring_memory.data(), LIVE_RING_SAMPLES);
            Disk disk = {{}, c.capacity};
            TakeWriter* take = new TakeWriter;
            ASSERT_EQ(take_begin(take, TakeSink{&disk, Disk::write, nullptr, nullptr}), 1) << label;
            take->max_data_bytes = c.limit;
            LiveSession session = {&ring, take, analysis, 0, 0};
            for (int32_t at = 0; at < static_cast<int32_t>(recording.size()); at += 1000) {
                live_ring_put(&ring, recording.data() + at,
                              std::min<int32_t>(1000, static_cast<int32_t>(recording.size()) - at), 1);
                live_session_drain(&session);
            }
            EXPECT_EQ(session.take_stopped, 1) << label;
            EXPECT_EQ(live_session_end(&session), 0) << label;
            EXPECT_EQ(take->stopped, c.stopped) << label;
            EXPECT_EQ(session.samples, static_cast<int64_t>(recording.size())) << label;
            EXPECT_EQ(analysis->samples, take->written / 2) << label;
            EXPECT_EQ(seen.final_hz.size(), seen.provisional.size()) << label;

            std::string path = (scratch.dir / "stopped.wav").string();
            wav_fixture::write_all(path.c_str(), disk.file);
            PitchTrack file;
            TrackRequest request = {};
            request.threads = 1;
            request.method = method->id;
            WavCheck why = {};
            if (take->written == 0) {
                EXPECT_EQ(track_of_wav(path.c_str(), request, &file, &why), 0) << label;
                EXPECT_TRUE(seen.final_hz.empty()) << label;
            } else {
                ASSERT_EQ(track_of_wav(path.c_str(), request, &file, &why), 1) << label << ": " << why.reason;
                EXPECT_EQ(file.data_bytes, take->written) << label;
                EXPECT_EQ(seen.starts, file.starts) << label;
                EXPECT_TRUE(same_bits(seen.final_hz, file.estimates)) << label;
            }
            delete take;
            delete analysis;
        }
    }
}

// Samples the ring had to drop mean the take is not the whole capture.
TEST(Live, ADroppedSampleIsReportedAtTheEnd) {
    const PitchMethod* method = pitch_method(PITCH_METHOD_CEPSTRUM);
    Seen seen;
    seen.record_size = method->record_size;
    LiveAnalysis* analysis = new LiveAnalysis;
    live_begin(analysis, method, INT64_MAX, nullptr, PitchRunStore{}, Seen::grow, &seen, PitchRunSink{});
    std::vector<int16_t> ring_memory(1024);
    LiveRing ring;
    live_ring_init(&ring, ring_memory.data(), 1024);
    struct Disk {
        static int64_t write(void*, int64_t, const uint8_t*, int64_t size, TakeReason*) { return size; }
    };
    TakeWriter* take = new TakeWriter;
    ASSERT_EQ(take_begin(take, TakeSink{nullptr, Disk::write, nullptr, nullptr}), 1);
    LiveSession session = {&ring, take, analysis, 0, 0};
    const std::vector<int16_t> recording = phrase(1500, 10);
    EXPECT_EQ(live_ring_put(&ring, recording.data(), 1500, 1), 1024);
    EXPECT_EQ(live_session_end(&session), 0);
    EXPECT_EQ(ring.dropped.load(), 476u);
    EXPECT_EQ(session.samples, 1024);
    // Samples that come after the end are not looked at.
    EXPECT_EQ(live_push(analysis, recording.data(), 1500), 0);
    EXPECT_EQ(analysis->samples, 1024);
    delete take;
    delete analysis;
}

}  // namespace
