#include "host/capture_convert.h"

#include <cmath>
#include <cstring>

constexpr double CAPTURE_OUTPUT_RATE = 44100.0;
constexpr double CAPTURE_FULL_SCALE = 32768.0;
constexpr int32_t CAPTURE_PIECE_SAMPLES = 2048;  // the stack's share of one put

int32_t host_capture_convert_begin(HostCaptureConvert* convert, int32_t format, int32_t channels, uint32_t rate) {
    *convert = {};
    if (format != HOST_CAPTURE_INT16 && format != HOST_CAPTURE_FLOAT32) return 0;
    if (channels < 1 || channels > HOST_CAPTURE_MAX_CHANNELS) return 0;
    if (rate < HOST_CAPTURE_MIN_RATE || rate > HOST_CAPTURE_MAX_RATE) return 0;
    convert->format = format;
    convert->channels = channels;
    convert->rate = rate;
    convert->step = static_cast<double>(rate) / CAPTURE_OUTPUT_RATE;
    return 1;
}

int32_t host_capture_convert_room(const HostCaptureConvert* convert, int32_t frames) {
    if (frames <= 0 || convert->step <= 0.0) return 0;
    // t starts above -step and grows by step: (frames - t) / step, with one
    // for the sample at t itself and one for rounding.
    return static_cast<int32_t>(static_cast<double>(frames) / convert->step) + 2;
}

// Frame `k` of the block (first channel), -1 ... 1; k = -1 is the block before's last.
static double frame_at(const HostCaptureConvert* convert, const void* data, int64_t k) {
    if (k < 0) return convert->last;
    if (data == nullptr) return 0.0;
    int64_t at = k * convert->channels;
    if (convert->format == HOST_CAPTURE_FLOAT32) {
        float value = 0.0f;
        std::memcpy(&value, static_cast<const uint8_t*>(data) + at * 4, 4);
        return static_cast<double>(value);
    }
    int16_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(data) + at * 2, 2);
    return static_cast<double>(value) / CAPTURE_FULL_SCALE;
}

// A value -1 ... 1 as a sample; NaN, which no device should send, as silence.
static int16_t sample_of(double x) {
    double scaled = std::round(x * CAPTURE_FULL_SCALE);
    if (!(scaled == scaled)) return 0;
    if (scaled >= 32767.0) return 32767;
    if (scaled <= -32768.0) return -32768;
    return static_cast<int16_t>(scaled);
}

int32_t host_capture_convert(HostCaptureConvert* convert, const void* data, int32_t frames, int16_t* out) {
    if (frames <= 0 || convert->step <= 0.0) return 0;
    int32_t count = 0;
    double end = static_cast<double>(frames - 1);
    while (convert->t <= end) {
        double place = std::floor(convert->t);
        int64_t i = static_cast<int64_t>(place);  // within -1 ... frames - 1, so it fits
        double f = convert->t - place;
        double x = frame_at(convert, data, i);
        if (f != 0.0) x += (frame_at(convert, data, i + 1) - x) * f;
        out[count++] = sample_of(x);
        convert->t += convert->step;
    }
    convert->t -= static_cast<double>(frames);
    convert->last = frame_at(convert, data, frames - 1);
    return count;
}

int64_t host_capture_convert_put(HostCaptureConvert* convert, const void* data, int32_t frames, LiveRing* ring) {
    if (convert->step <= 0.0) return 0;
    int16_t piece[CAPTURE_PIECE_SAMPLES];
    // Frames per piece such that their samples fit in it.
    double fit = std::floor(static_cast<double>(CAPTURE_PIECE_SAMPLES - 2) * convert->step);
    int32_t most = fit < 1.0 ? 1 : fit > 65536.0 ? 65536 : static_cast<int32_t>(fit);
    int32_t bytes = convert->format == HOST_CAPTURE_FLOAT32 ? 4 : 2;
    int64_t made = 0;
    for (int32_t done = 0; done < frames;) {
        int32_t n = frames - done < most ? frames - done : most;
        const void* at = data == nullptr ? nullptr
                                         : static_cast<const uint8_t*>(data) +
                                               static_cast<int64_t>(done) * convert->channels * bytes;
        int32_t count = host_capture_convert(convert, at, n, piece);
        live_ring_put(ring, piece, count, 1);
        made += count;
        done += n;
    }
    return made;
}
