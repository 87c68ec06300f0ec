#include "convert/convert.h"

#include <sndfile.h>
#include <soxr.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

static constexpr sf_count_t CONVERT_PIECE = 16384;               // frames read at a time
static constexpr size_t CONVERT_PIECE_VALUES = size_t{1} << 18;  // values of all channels in one read, at most
static constexpr size_t CONVERT_OUT_PIECE = 16384;               // resampled values taken out at a time
// Rates outside these are no recording's but a damaged header's: a rate of
// a few hertz would make every input sample thousands of output samples.
static constexpr int32_t CONVERT_MIN_SOURCE_RATE = 1000;
static constexpr int32_t CONVERT_MAX_SOURCE_RATE = 768000;

int32_t convert_available() { return 1; }

// The source's container and sample kind in words.
static std::string convert_describe(const SF_INFO& info) {
    const char* container = "sound";
    switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
        container = "WAV";
        break;
    case SF_FORMAT_WAVEX:
        container = "WAV (extensible)";
        break;
    case SF_FORMAT_AIFF:
        container = "AIFF";
        break;
    case SF_FORMAT_FLAC:
        container = "FLAC";
        break;
    case SF_FORMAT_OGG:
        container = "Ogg";
        break;
    case SF_FORMAT_W64:
        container = "Wave64";
        break;
    case SF_FORMAT_RF64:
        container = "RF64";
        break;
    case SF_FORMAT_CAF:
        container = "CAF";
        break;
    case SF_FORMAT_AU:
        container = "AU";
        break;
    case SF_FORMAT_MPEG:
        container = "MP3";
        break;
    default:
        break;
    }
    const char* kind = "";
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        kind = "8-bit ";
        break;
    case SF_FORMAT_PCM_16:
        kind = "16-bit ";
        break;
    case SF_FORMAT_PCM_24:
        kind = "24-bit ";
        break;
    case SF_FORMAT_PCM_32:
        kind = "32-bit ";
        break;
    case SF_FORMAT_FLOAT:
        kind = "32-bit float ";
        break;
    case SF_FORMAT_DOUBLE:
        kind = "64-bit float ";
        break;
    case SF_FORMAT_VORBIS:
        kind = "Vorbis in ";
        break;
    case SF_FORMAT_OPUS:
        kind = "Opus in ";
        break;
    default:
        break;
    }
    std::string text = std::to_string(info.samplerate) + " Hz " + kind + container;
    if (info.channels > 1) text += ", first of " + std::to_string(info.channels) + " channels";
    return text;
}

// One value rounded to 16 bits, clipped to the range. A NaN (from an
// infinite input through the resampler) becomes silence, not the loudest
// negative value.
static int16_t convert_round(double x) {
    if (std::isnan(x)) return 0;
    double v = std::nearbyint(x * 32768.0);
    if (!(v > -32768.0)) return -32768;
    if (v > 32767.0) return 32767;
    return static_cast<int16_t>(v);
}

// Format notes. libsndfile trims the frame count of a RIFF/RF64 WAVE,
// Wave64 or AIFF file to the bytes present, so a file cut short reads as a
// shorter whole; the length its header declares is read here instead.
// RIFF: chunks from offset 12, a 4-byte id and a 32-bit little-endian
// length, padded to even; in RF64 a data length of 0xFFFFFFFF defers to the
// 64-bit one in the "ds64" chunk (its second 8-byte field). Wave64: chunks
// from offset 40, a 16-byte GUID (the "data" one starts with those four
// letters) and a 64-bit little-endian size counting its 24-byte header,
// padded to 8. AIFF: chunks from offset 12, big-endian 32-bit lengths,
// padded to even; "SSND" holds 8 bytes of offset and block size first.
static constexpr size_t CONVERT_HEADER_READ = 1 << 16;  // bytes looked at for the declared length

static uint64_t convert_le(const uint8_t* p, int32_t bytes) {
    uint64_t v = 0;
    for (int32_t k = bytes - 1; k >= 0; --k) v = v << 8 | p[k];
    return v;
}

static uint64_t convert_be32(const uint8_t* p) {
    return static_cast<uint64_t>(p[0]) << 24 | static_cast<uint64_t>(p[1]) << 16 | static_cast<uint64_t>(p[2]) << 8 |
           p[3];
}

// The sample bytes the header of the file at `path` declares, for the
// containers above; -1 when not one of them, not found in the first
// CONVERT_HEADER_READ bytes, or a length that stands for "unknown".
static int64_t convert_declared_bytes(const char* path, int32_t type) {
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX && type != SF_FORMAT_RF64 && type != SF_FORMAT_W64 &&
        type != SF_FORMAT_AIFF)
        return -1;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return -1;
    std::vector<uint8_t> b(CONVERT_HEADER_READ);
    size_t got = std::fread(b.data(), 1, b.size(), file);
    std::fclose(file);
    const uint8_t* p = b.data();
    if (got >= 40 && std::memcmp(p, "riff", 4) == 0) {
        for (size_t at = 40; at + 24 <= got;) {
            uint64_t size = convert_le(p + at + 16, 8);
            if (size < 24) return -1;
            if (std::memcmp(p + at, "data", 4) == 0) return static_cast<int64_t>(size - 24);
            if (size > got) return -1;
            at += static_cast<size_t>((size + 7) & ~uint64_t{7});
        }
        return -1;
    }
    bool aiff = got >= 12 && std::memcmp(p, "FORM", 4) == 0;
    bool riff = got >= 12 && (std::memcmp(p, "RIFF", 4) == 0 || std::memcmp(p, "RF64", 4) == 0);
    if (!aiff && !riff) return -1;
    int64_t data64 = -1;
    for (size_t at = 12; at + 8 <= got;) {
        uint64_t length = aiff ? convert_be32(p + at + 4) : convert_le(p + at + 4, 4);
        if (aiff && std::memcmp(p + at, "SSND", 4) == 0) return length >= 8 ? static_cast<int64_t>(length - 8) : -1;
        if (riff && std::memcmp(p + at, "ds64", 4) == 0 && at + 24 <= got)
            data64 = convert_le(p + at + 16, 8) < (uint64_t{1} << 62) ? static_cast<int64_t>(convert_le(p + at + 16, 8))
                                                                      : -1;
        if (riff && std::memcmp(p + at, "data", 4) == 0) {
            if (length != 0xFFFFFFFFu) return static_cast<int64_t>(length);
            return data64;  // RF64's, or unknown in plain RIFF (a recorder's placeholder)
        }
        at += 8 + static_cast<size_t>(length) + static_cast<size_t>(length & 1);
    }
    return -1;
}

// Bytes of one frame of all channels for the sample kinds stored plainly;
// 0 for the others (compressed, or coded per block).
static int64_t convert_frame_bytes(const SF_INFO& info) {
    int64_t sample = 0;
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        sample = 1;
        break;
    case SF_FORMAT_PCM_16:
        sample = 2;
        break;
    case SF_FORMAT_PCM_24:
        sample = 3;
        break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        sample = 4;
        break;
    case SF_FORMAT_DOUBLE:
        sample = 8;
        break;
    default:
        break;
    }
    return sample * info.channels;
}

struct ConvertStream {
    SNDFILE* in;                         // the file read, or null for samples in memory
    ConvertSamples memory;               // the samples read when `in` is null
    int64_t memory_at = 0;               // of them, the next frame
    int64_t channels;                    //
    sf_count_t piece;                    // frames read at a time
    soxr_t resampler;                    // null when the rate is already CONVERT_RATE
    std::vector<double> frames;          // one piece as read, all channels
    std::vector<double> first;           // its first channel
    size_t first_size = 0;               // values in `first`
    size_t first_at = 0;                 // of them, the first not yet given to the resampler
    bool input_ended = false;            // the file is read to its end
    int32_t rate = 0;                    // the file's sample rate
    sf_count_t declared = SF_COUNT_MAX;  // frames its header declares (SF_COUNT_MAX: unknown)
    bool ogg = false;                    // an Ogg stream, whose end is a page flagged so
    bool exact = true;                   // `declared` is a promise, not an MP3's estimate
    int64_t expected = 0;                // converted samples to expect (convert_expected)
    sf_count_t frames_read = 0;          // frames read so far
    std::vector<double> out;             // resampled values, CONVERT_OUT_PIECE at a time
    std::vector<int16_t> pending;        // converted samples not yet handed out
    size_t pending_at = 0;
    bool ended = false;  // the input is used up and the resampler drained
    std::string error;   // empty unless something failed
    std::string early;   // empty unless the file ends before its header says
};

// A stream over a source of `channels` channels at `rate` Hz, with its
// resampler; null with the reason in `why`.
static ConvertStream* convert_start(int64_t channels, int64_t rate, std::string* why) {
    if (channels < 1 || rate < 1) {
        *why = "no channels or no sample rate";
        return nullptr;
    }
    if (rate < CONVERT_MIN_SOURCE_RATE || rate > CONVERT_MAX_SOURCE_RATE) {
        *why = "sample rate " + std::to_string(rate) + " Hz (the converter takes " +
               std::to_string(CONVERT_MIN_SOURCE_RATE) + " to " + std::to_string(CONVERT_MAX_SOURCE_RATE) + ")";
        return nullptr;
    }
    soxr_t resampler = nullptr;
    if (rate != CONVERT_RATE) {
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
        soxr_error_t error = nullptr;
        resampler = soxr_create(static_cast<double>(rate), CONVERT_RATE, 1, &error, &io, &quality, nullptr);
        if (error != nullptr) {
            *why = std::string("cannot resample: ") + error;
            return nullptr;
        }
    }
    ConvertStream* stream = new ConvertStream();
    stream->in = nullptr;
    stream->memory = ConvertSamples{};
    stream->channels = channels;
    stream->resampler = resampler;
    stream->piece = CONVERT_PIECE;
    stream->out.resize(CONVERT_OUT_PIECE);
    return stream;
}

// `frames` at `rate` Hz as a count at CONVERT_RATE, without overflow for
// any count a header can declare.
static int64_t convert_scaled(int64_t frames, int64_t rate) {
    return frames / rate * CONVERT_RATE + frames % rate * CONVERT_RATE / rate;
}

ConvertStream* convert_open(const char* path, std::string* from, std::string* why) {
    SF_INFO info = {};
    SNDFILE* in = sf_open(path, SFM_READ, &info);
    if (in == nullptr) {
        *why = std::string("not a sound file this program reads (") + sf_strerror(nullptr) + ")";
        return nullptr;
    }
    *from = convert_describe(info);
    if (info.frames == 0) {
        sf_close(in);
        *why = "no samples (its header declares none)";
        return nullptr;
    }
    ConvertStream* stream = convert_start(info.channels, info.samplerate, why);
    if (stream == nullptr) {
        sf_close(in);
        return nullptr;
    }
    stream->in = in;
    stream->rate = info.samplerate;
    stream->declared = info.frames;
    stream->ogg = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    // An MP3 has no length field: the reader estimates it from the first
    // frames and the file's size, and a whole file (sox's, say) often
    // decodes a frame or two short of that.
    stream->exact = (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
    int64_t frame_bytes = convert_frame_bytes(info);
    int64_t declared_bytes = convert_declared_bytes(path, info.format & SF_FORMAT_TYPEMASK);
    if (frame_bytes > 0 && declared_bytes / frame_bytes > info.frames) stream->declared = declared_bytes / frame_bytes;
    // Fewer frames at a time for a file of very many channels, so that a
    // read stays within CONVERT_PIECE_VALUES whatever the header claims.
    size_t channels = static_cast<size_t>(info.channels);
    size_t piece = CONVERT_PIECE_VALUES / channels;
    stream->piece =
        piece < static_cast<size_t>(CONVERT_PIECE) ? static_cast<sf_count_t>(piece < 1 ? 1 : piece) : CONVERT_PIECE;
    stream->frames.resize(static_cast<size_t>(stream->piece) * channels);
    stream->first.resize(static_cast<size_t>(stream->piece));
    if (stream->declared != SF_COUNT_MAX) stream->expected = convert_scaled(stream->declared, info.samplerate);
    return stream;
}

ConvertStream* convert_open_samples(const ConvertSamples& samples, std::string* from, std::string* why) {
    static const char* const KINDS[] = {"16-bit", "32-bit float", "64-bit float"};
    *from = std::to_string(samples.rate) + " Hz " + KINDS[samples.type] + " samples";
    if (samples.channels > 1) *from += ", first of " + std::to_string(samples.channels) + " channels";
    ConvertStream* stream = convert_start(samples.channels, samples.rate, why);
    if (stream == nullptr) return nullptr;
    stream->memory = samples;
    stream->expected = convert_scaled(samples.frames, samples.rate);
    stream->first.resize(static_cast<size_t>(stream->piece));
    return stream;
}

// The first channel of the next piece of samples in memory into `first`,
// as libsndfile reads a file of their type; sets `input_ended` at the end.
static void convert_take_memory(ConvertStream* s) {
    const ConvertSamples& m = s->memory;
    int64_t n = m.frames - s->memory_at < s->piece ? m.frames - s->memory_at : s->piece;
    for (int64_t i = 0; i < n; ++i) {
        int64_t at = (s->memory_at + i) * m.frame_step;
        double value = m.type == CONVERT_INT16     ? static_cast<const int16_t*>(m.data)[at] / 32768.0
                       : m.type == CONVERT_FLOAT32 ? static_cast<const float*>(m.data)[at]
                                                   : static_cast<const double*>(m.data)[at];
        s->first[static_cast<size_t>(i)] = std::isnan(value) ? 0.0 : value;  // as a file's NaN
    }
    s->memory_at += n;
    s->first_size = static_cast<size_t>(n);
    s->first_at = 0;
    if (n == 0) s->input_ended = true;
}

// Reads the next piece of the file into `first`; sets `input_ended` at
// the end, or with `error` on a read error.
static void convert_read_piece(ConvertStream* s) {
    if (s->in == nullptr) return convert_take_memory(s);
    s->first_size = 0;
    s->first_at = 0;
    sf_count_t n = sf_readf_double(s->in, s->frames.data(), s->piece);
    if (n < 0) n = 0;
    if (n == 0) {
        s->input_ended = true;
        if (sf_error(s->in) != SF_ERR_NO_ERROR) {
            s->error = std::string("cannot be read: ") + sf_strerror(s->in);
        } else if (s->exact && s->declared != SF_COUNT_MAX && s->frames_read < s->declared) {
            // Cut short: a decoder that meets the end of the file early
            // reports no error, only fewer frames than the container says.
            char text[120];
            std::snprintf(text, sizeof text, "ends early at %.2f s (its header declares %.2f s)",
                          static_cast<double>(s->frames_read) / s->rate, static_cast<double>(s->declared) / s->rate);
            s->early = text;
        } else if (s->ogg && s->declared == SF_COUNT_MAX) {
            // The reader finds an Ogg stream's length on its last page,
            // which every whole stream flags as its end.
            char text[120];
            std::snprintf(text, sizeof text, "ends early at %.2f s (the Ogg stream has no last page)",
                          static_cast<double>(s->frames_read) / s->rate);
            s->early = text;
        }
        return;
    }
    s->frames_read += n;
    // A NaN sample carries no level: silence, before the resampler, whose
    // filter would spread it over its neighbours.
    for (sf_count_t i = 0; i < n; ++i) {
        double v = s->frames[static_cast<size_t>(i * s->channels)];
        s->first[static_cast<size_t>(i)] = std::isnan(v) ? 0.0 : v;
    }
    s->first_size = static_cast<size_t>(n);
}

// Converts what comes next into `pending`; sets `ended` when none is left.
static void convert_refill(ConvertStream* s) {
    s->pending.clear();
    s->pending_at = 0;
    if (s->first_at == s->first_size && !s->input_ended) convert_read_piece(s);
    if (!s->error.empty()) {
        s->ended = true;
        return;
    }
    size_t left = s->first_size - s->first_at;
    if (s->resampler == nullptr) {
        for (size_t i = 0; i < left; ++i) s->pending.push_back(convert_round(s->first[s->first_at + i]));
        s->first_at = s->first_size;
        if (left == 0) s->ended = true;
        return;
    }
    // The output is taken through a buffer of fixed size, so that a high
    // ratio never needs room for a whole piece's output at once: what the
    // resampler does not take now it is given again. At the end of the
    // input it is drained: its delay line holds the last samples until it
    // is told that nothing more comes.
    size_t used = 0;
    size_t done = 0;
    soxr_error_t error = soxr_process(s->resampler, left > 0 ? s->first.data() + s->first_at : nullptr, left, &used,
                                      s->out.data(), s->out.size(), &done);
    if (error != nullptr) {
        s->error = std::string("cannot resample: ") + error;
        s->ended = true;
        return;
    }
    s->first_at += used;
    for (size_t i = 0; i < done; ++i) s->pending.push_back(convert_round(s->out[i]));
    if (left == 0 && s->input_ended && done == 0) s->ended = true;
}

size_t convert_read(ConvertStream* stream, int16_t* out, size_t count) {
    size_t given = 0;
    while (given < count) {
        if (stream->pending_at == stream->pending.size()) {
            if (stream->ended) break;
            convert_refill(stream);
            continue;
        }
        size_t take = stream->pending.size() - stream->pending_at;
        if (take > count - given) take = count - given;
        for (size_t i = 0; i < take; ++i) out[given + i] = stream->pending[stream->pending_at + i];
        stream->pending_at += take;
        given += take;
    }
    return given;
}

int64_t convert_expected(const ConvertStream* stream) { return stream->expected; }

int32_t convert_failed(const ConvertStream* stream, std::string* why) {
    if (stream->error.empty()) return 0;
    *why = stream->error;
    return 1;
}

int32_t convert_ended_early(const ConvertStream* stream, std::string* why) {
    if (stream->early.empty()) return 0;
    *why = stream->early;
    return 1;
}

void convert_close(ConvertStream* stream) {
    if (stream == nullptr) return;
    if (stream->resampler != nullptr) soxr_delete(stream->resampler);
    if (stream->in != nullptr) sf_close(stream->in);
    delete stream;
}
