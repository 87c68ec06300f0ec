// A sound input's frames as its device gives them (16-bit integers or
// 32-bit floats, any number of channels, any rate) into what the capture
// ring holds: 16-bit mono at 44100 Hz. The first channel is kept, as the
// SDL host and the page keep it; the rate is changed by stepping through
// the frames at the ratio of the two rates and reading linearly between
// neighbours, so that at 44100 Hz every sample passes through unchanged. A
// float is scaled by 32768, rounded and clipped: 16-bit samples that a
// sound system carried as floats come back bit for bit. The page's
// worklet converts the same way (velmoraCaptureConvert in
// host/web/velmora-audio.js); the Linux host asks SDL for 44100 Hz mono,
// which converts before the samples reach it.
#pragma once

#include <cstdint>

#include "live/ring.h"

enum HostCaptureFormat : int32_t {
    HOST_CAPTURE_INT16 = 0,    // signed 16-bit, native order
    HOST_CAPTURE_FLOAT32 = 1,  // IEEE single, -1 ... 1
};

constexpr uint32_t HOST_CAPTURE_MIN_RATE = 1000;     // below this no device records sound worth a pitch
constexpr uint32_t HOST_CAPTURE_MAX_RATE = 1536000;  // above the fastest rate sound hardware offers
constexpr int32_t HOST_CAPTURE_MAX_CHANNELS = 64;

struct HostCaptureConvert {
    int32_t format;    // HostCaptureFormat
    int32_t channels;  // interleaved per frame
    uint32_t rate;     // the device's frames per second
    double step;       // device frames per output sample
    double t;          // the next output sample's place, in frames of the next block (may be below 0)
    double last;       // the previous block's last frame (first channel), -1 ... 1
};

// Readies `convert` for frames of `format` with `channels` at `rate`.
// Returns 1, or 0 (convert unusable) for a format not in the table, no
// channel or more than HOST_CAPTURE_MAX_CHANNELS, or a rate outside
// HOST_CAPTURE_MIN_RATE ... HOST_CAPTURE_MAX_RATE.
int32_t host_capture_convert_begin(HostCaptureConvert* convert, int32_t format, int32_t channels, uint32_t rate);

// The most samples host_capture_convert makes of `frames` frames.
int32_t host_capture_convert_room(const HostCaptureConvert* convert, int32_t frames);

// Converts `frames` frames at `data` (null: that many frames of silence)
// into `out`, which has room for host_capture_convert_room(convert, frames)
// samples. Returns the samples made.
int32_t host_capture_convert(HostCaptureConvert* convert, const void* data, int32_t frames, int16_t* out);

// Converts `frames` frames at `data` (null: silence) in pieces and puts
// every sample into `ring` (live_ring_put: what finds it full is dropped
// and counted there). Allocates nothing, for a device's own thread.
// Returns the samples made.
int64_t host_capture_convert_put(HostCaptureConvert* convert, const void* data, int32_t frames, LiveRing* ring);
