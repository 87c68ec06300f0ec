/*
 * Turns a sound file that libsndfile can read into 16-bit mono samples at CONVERT_RATE, keeping
 * the first channel. The file is read in pieces as doubles, passed through soxr only if its rate
 * differs, then rounded and appended. Once the input ends, the resampler is drained, as it still
 * holds the tail of the sound. A failure at any point leaves the sample list empty and a reason in
 * words.
 */
#include "analysis/convert/convert.h"

#include <sndfile.h>
#include <soxr.h>

#include <cmath>

static constexpr sf_count_t CONVERT_PIECE = 16384;              // frames read at a time
static constexpr size_t CONVERT_MAX_SAMPLES = size_t{1} << 30;  // 16-bit bytes must fit 2^31

int32_t convert_available() { return 1; }

// The source's container and sample kind in words.
static std::string convert_describe(const SF_INFO& info) {
    const char* container = "sound";
    // The format word holds the container and the sample kind in separate bit fields, so each is
    // masked out and looked up by itself; unlisted values keep the general wording.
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
    // `kind` brings its own trailing space or "in", so the parts simply join: "48000 Hz 24-bit
    // WAV, first of 2 channels" or "44100 Hz Vorbis in Ogg".
    std::string text = std::to_string(info.samplerate) + " Hz " + kind + container;
    if (info.channels > 1) text += ", first of " + std::to_string(info.channels) + " channels";
    return text;
}

// One value rounded to 16 bits, clipped to the range.
static int16_t convert_round(double x) {
    // Full scale 1.0 gives 32768, one too many for 16 bits, and is clipped to 32767. The lower
    // test is negated because comparisons with NaN are false; a plain test would let NaN through
    // to the cast, where the result is undefined.
    double v = std::nearbyint(x * 32768.0);
    if (!(v > -32768.0)) return -32768; /* also NaN */
    if (v > 32767.0) return 32767;
    return static_cast<int16_t>(v);
}

// Returns 1 with the samples filled, or 0 with `why` set and the samples empty. `from` is set as
// soon as the file opens, so it can be filled even when the conversion then fails.
int32_t convert_file(const char* path, std::vector<int16_t>* samples, std::string* from, std::string* why) {
    samples->clear();
    // libsndfile expects the format field to be zero when a file is opened for reading.
    SF_INFO info = {};
    SNDFILE* in = sf_open(path, SFM_READ, &info);
    if (in == nullptr) {
        *why = std::string("not a sound file this program reads (") + sf_strerror(nullptr) + ")";
        return 0;
    }
    *from = convert_describe(info);
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(in);
        *why = "no channels or no sample rate";
        return 0;
    }
    soxr_t resampler = nullptr;
    if (info.samplerate != CONVERT_RATE) {
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
        soxr_error_t error = nullptr;
        // Set up for one channel, since only the first is fed to it.
        resampler = soxr_create(info.samplerate, CONVERT_RATE, 1, &error, &io, &quality, nullptr);
        if (error != nullptr) {
            sf_close(in);
            *why = std::string("cannot resample: ") + error;
            return 0;
        }
    }
    std::vector<double> frames(static_cast<size_t>(CONVERT_PIECE) * static_cast<size_t>(info.channels));
    std::vector<double> first(static_cast<size_t>(CONVERT_PIECE));
    double ratio = static_cast<double>(CONVERT_RATE) / info.samplerate;
    // Room for one piece at the new rate: from 22050 Hz, 16384 samples become 32768, plus 64 to
    // spare.
    std::vector<double> out(static_cast<size_t>(std::ceil(CONVERT_PIECE * ratio)) + 64);
    bool ok = true;
    // The limit is tested before anything is appended, so the list never exceeds it. Failure is
    // passed on through `ok`, which both loops check.
    auto keep = [&](const double* values, size_t count) {
        if (samples->size() + count > CONVERT_MAX_SAMPLES) {
            *why = "too long to convert (over 2^30 samples at 44100 Hz)";
            ok = false;
            return;
        }
        for (size_t i = 0; i < count; ++i) samples->push_back(convert_round(values[i]));
    };
    for (;;) {
        sf_count_t n = sf_readf_double(in, frames.data(), CONVERT_PIECE);
        if (n <= 0) break;
        // Channels are interleaved: in a stereo file, values 0, 2, 4 and so on belong to the
        // first.
        for (sf_count_t i = 0; i < n; ++i)
            first[static_cast<size_t>(i)] = frames[static_cast<size_t>(i * info.channels)];
        if (resampler == nullptr) {
            keep(first.data(), static_cast<size_t>(n));
        } else {
            size_t done = 0;
            soxr_error_t error =
                soxr_process(resampler, first.data(), static_cast<size_t>(n), nullptr, out.data(), out.size(), &done);
            if (error != nullptr) {
                *why = std::string("cannot resample: ") + error;
                ok = false;
            } else {
                keep(out.data(), done);
            }
        }
        if (!ok) break;
    }
    // A read of 0 frames ends the loop both at the end of the file and on a read error; only this
    // check tells the two apart.
    if (ok && sf_error(in) != SF_ERR_NO_ERROR) {
        *why = std::string("cannot be read: ") + sf_strerror(in);
        ok = false;
    }
    // The resampler's delay line holds the last samples until it is told
    // the input has ended.
    while (ok && resampler != nullptr) {
        size_t done = 0;
        soxr_error_t error = soxr_process(resampler, nullptr, 0, nullptr, out.data(), out.size(), &done);
        if (error != nullptr) {
            *why = std::string("cannot resample: ") + error;
            ok = false;
        }
        // A call returns at most out.size() samples, so it is repeated until nothing more comes.
        if (done == 0) break;
        keep(out.data(), done);
    }
    // Failures after the resampler is created set `ok` instead of returning, so that both handles
    // are released here on every path.
    if (resampler != nullptr) soxr_delete(resampler);
    sf_close(in);
    // Drops what was converted before the failure, so a caller never gets part of a sound.
    if (!ok) samples->clear();
    return ok ? 1 : 0;
}
