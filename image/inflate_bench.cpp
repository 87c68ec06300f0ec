// Inflate throughput on a 1 MB stream, ours next to zlib's own, for a few
// kinds of data. Bytes processed count the decompressed output.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "image/inflate.h"

namespace {

// Uncompressed size of each input, 1048576 bytes. It also sizes zlib's output array and is the
// length our decoder must produce.
constexpr size_t INPUT_BYTES = 1 << 20;

// 0: text-like words, 1: a smooth image-like ramp, 2: random bytes.
std::vector<uint8_t> make_input(int kind) {
    // The fixed seed gives both benchmarks the same bytes for a given kind, so their figures can
    // be compared.
    std::mt19937 rng(99);
    std::vector<uint8_t> in;
    const char* words[] = {"pitch ", "frame ", "hertz ", "cepstrum ", "note ", "window ", "\n"};
    while (in.size() < INPUT_BYTES) {
        if (kind == 0) {
            const char* w = words[rng() % 7];
            in.insert(in.end(), w, w + strlen(w));
        } else if (kind == 1) {
            size_t i = in.size();
            // The ramp climbs from 0 to 255 every 1024 bytes with noise of 0 to 2 on top. The cast
            // wraps the peak: at i = 1023, 255 + 2 = 257 is stored as 1.
            in.push_back(static_cast<uint8_t>((i % 1024) / 4 + (rng() % 3)));
        } else {
            in.push_back(static_cast<uint8_t>(rng()));
        }
    }
    // Whole words are appended, so kind 0 can overshoot by a few bytes; this trims it to the exact
    // length.
    in.resize(INPUT_BYTES);
    return in;
}

std::vector<uint8_t> compress(const std::vector<uint8_t>& in) {
    // `size` goes in as the room available and comes back from compress2 as the length actually
    // written.
    uLongf size = compressBound(in.size());
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, in.data(), in.size(), 6);
    out.resize(size);
    return out;
}

void BM_InflateOurs(benchmark::State& state) {
    std::vector<uint8_t> z = compress(make_input(static_cast<int>(state.range(0))));
    // Static, so the 64 MiB are allocated once and reused for each kind; pool_init then starts a
    // fresh pool over them.
    static std::vector<uint64_t> memory((64u << 20) / 8);
    MemoryPool pool = pool_init(memory.data(), 64u << 20);
    for (auto _ : state) {
        ByteBuffer out = {};
        out.pool = &pool;
        if (!inflate_zlib_stream(z.data(), static_cast<uint32_t>(z.size()), &out) ||
            out.size != static_cast<int32_t>(INPUT_BYTES))
            state.SkipWithError("decode failed");
        // Freed inside the timed loop, since otherwise the outputs would pile up in the pool. Our
        // time thus includes growing the array from empty, while zlib writes into one already at
        // full size.
        byte_buffer_free(&out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(INPUT_BYTES));
    state.counters["ratio"] = static_cast<double>(INPUT_BYTES) / static_cast<double>(z.size());
}

void BM_InflateZlib(benchmark::State& state) {
    std::vector<uint8_t> z = compress(make_input(static_cast<int>(state.range(0))));
    std::vector<uint8_t> out(INPUT_BYTES);
    for (auto _ : state) {
        // Reset on each pass because uncompress overwrites it with the length produced.
        uLongf size = out.size();
        if (uncompress(out.data(), &size, z.data(), z.size()) != Z_OK) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(INPUT_BYTES));
}

BENCHMARK(BM_InflateOurs)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateZlib)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
