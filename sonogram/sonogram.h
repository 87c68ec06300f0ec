// The spectrum of a sound for the studio's layers: the short-time transform
// of a column of frames into levels per frequency bin, the colour ramp the
// levels are drawn in, and the waveform's summary of minima and maxima.
// Plain records and free functions over 16-bit samples; the tile cache that
// computes columns on every core as a view needs them is sonogram/tiles.h.
//
// A column at `level` L covers 2^L analysis frames (PITCH_HOP samples each,
// frame f starting at sample f * 256) and is the mean power of at most
// SONOGRAM_MOST_WINDOWS Hann windows of SONOGRAM_WINDOW samples spread
// evenly over it (level 0: one, centred on the frame's middle), in decibels
// against a full-scale sine, held as a byte per bin in steps of
// SONOGRAM_DB_STEP from SONOGRAM_DB_FLOOR (byte 0, and anything under it)
// up to 0 dB (byte 255). Samples outside the sound are silence. Two
// channels are heard as their mean. Every result is the same bits on every
// target: the transform's twiddles and the window come from the core's own
// sine, and the decibels from its own logarithm.
//
// The finest level, whose windows overlap by 15/16, is computed at an
// eighth of the rate: the sound low-passed at 2756 Hz (a windowed sinc of
// SONOGRAM_TAPS taps, flat to 0.01 dB over the bins and 74 dB down where
// it would fold onto them) and every eighth sample kept, once for a run of
// columns, then a transform of SONOGRAM_WINDOW / 8 points per window: the
// same 93 ms and the same bins at a fifth of the cost. Neighbouring
// columns (2m, 2m + 1) are transformed together, as the real and the
// imaginary part of one transform, wherever they are asked for, so a
// column is the same bits alone or in a tile.
//
// Sections: the transform; levels and colours; the waveform's summary.
#pragma once

#include <cstdint>

// --- The transform.
constexpr int32_t SONOGRAM_SAMPLE_RATE = 44100;
constexpr int32_t SONOGRAM_HOP = 256;      // samples a frame, as the analysis has them
constexpr int32_t SONOGRAM_WINDOW = 4096;  // 93 ms: harmonics 11 Hz apart come apart
constexpr int32_t SONOGRAM_LOG2_WINDOW = 12;
constexpr int32_t SONOGRAM_BINS = 200;  // 0 ... 2143 Hz: the studio's axes end at 2093 Hz
constexpr double SONOGRAM_BIN_HZ = static_cast<double>(SONOGRAM_SAMPLE_RATE) / SONOGRAM_WINDOW;  // 10.77 Hz
constexpr int32_t SONOGRAM_MOST_WINDOWS = 4;
constexpr int32_t SONOGRAM_LEVELS = 24;  // 2^23 frames a column: past 13 hours of sound
constexpr double SONOGRAM_DB_FLOOR = -127.5;
constexpr double SONOGRAM_DB_STEP = 0.5;
constexpr int32_t SONOGRAM_DECIMATE = 8;
constexpr int32_t SONOGRAM_SHORT = SONOGRAM_WINDOW / SONOGRAM_DECIMATE;  // 512 points at 5512.5 Hz
constexpr int32_t SONOGRAM_LOG2_SHORT = 9;
constexpr int32_t SONOGRAM_TAPS = 255;
constexpr int32_t SONOGRAM_RUN_MOST = 32;  // finest columns computed from one low-passed stretch
constexpr int32_t SONOGRAM_RUN_SAMPLES = (SONOGRAM_RUN_MOST * SONOGRAM_HOP + SONOGRAM_WINDOW) / SONOGRAM_DECIMATE;

// The window, the twiddles and room for one column's work: one per thread.
struct SonogramTransform {
    double window[SONOGRAM_WINDOW];
    double cos_table[SONOGRAM_WINDOW / 2], sin_table[SONOGRAM_WINDOW / 2];
    int32_t reverse[SONOGRAM_WINDOW];  // bit-reversed index
    double re[SONOGRAM_WINDOW], im[SONOGRAM_WINDOW];
    double power[SONOGRAM_BINS];
    double short_window[SONOGRAM_SHORT];
    double taps[SONOGRAM_TAPS];
    double low[SONOGRAM_RUN_SAMPLES];                                      // the low-passed run
    double raw[SONOGRAM_RUN_SAMPLES * SONOGRAM_DECIMATE + SONOGRAM_TAPS];  // and the samples it is made from
    double second_power[SONOGRAM_BINS];
};

// The sound a spectrum reads: `count` 16-bit samples (interleaved pairs
// when `stereo`), `frames` sample frames.
struct SonogramSound {
    const int16_t* samples;
    int64_t frames;  // samples, or pairs of them
    int32_t stereo;
};

void sonogram_transform_init(SonogramTransform* t);

// The number of columns at `level` for a track of `frame_count` frames
// (the last one may reach past its end).
int64_t sonogram_columns(int64_t frame_count, int32_t level);

// Column `column` at `level` into out[0 ... SONOGRAM_BINS-1], as above.
void sonogram_column(SonogramTransform* t, const SonogramSound* sound, int32_t level, int64_t column,
                     uint8_t out[SONOGRAM_BINS]);

// Columns first ... first + count - 1 of the finest level (first even,
// count even and at most SONOGRAM_RUN_MOST) into out, SONOGRAM_BINS bytes
// each: the tiles' way, the same bits as sonogram_column's.
void sonogram_finest_columns(SonogramTransform* t, const SonogramSound* sound, int64_t first, int32_t count,
                             uint8_t* out);

// The coarsest level whose columns are no wider than `frames_per_pixel`
// frames, so that every column has a pixel of its own: 0 for a pixel a
// frame or less, at most SONOGRAM_LEVELS - 1.
int32_t sonogram_level_for(double frames_per_pixel);

// --- Levels and colours.

// The decibels a byte stands for, and the byte of a level in decibels
// (rounded, held to 0 ... 255).
double sonogram_db_of(int32_t byte);
int32_t sonogram_byte_of(double db);

// The colour ramp from silence (entry 0, paper white) to the loudest
// (entry 255, a deep red), perceptually even (written by
// tools/make_colormap.py); colours are 0xAABBGGRR as the surfaces hold
// them.
constexpr int32_t SONOGRAM_COLORMAP_SIZE = 256;
extern const uint32_t SONOGRAM_COLORMAP[SONOGRAM_COLORMAP_SIZE];

// The colour of each byte level for a range from `low_db` (white and below)
// to `high_db` (the ramp's end and above), low_db < high_db.
void sonogram_palette(double low_db, double high_db, uint32_t out[256]);

// A level range from a histogram of byte levels (`counts[256]` over many
// bins of many columns): the top is the 99.5th percentile of them, the
// floor their median, held between SONOGRAM_RANGE_LEAST and
// SONOGRAM_RANGE_MOST decibels under the top. Silence (no counts) gives the
// range 60 dB under 0 dB.
constexpr double SONOGRAM_RANGE_LEAST = 40.0;
constexpr double SONOGRAM_RANGE_MOST = 80.0;
void sonogram_range_of(const int64_t counts[256], double* low_db, double* high_db);

// --- The waveform's summary: the least and the greatest sample of every
// block of SONOGRAM_WAVE_BLOCK sample frames (both channels), and of every
// 4, 16, 64 ... of those blocks, level by level, so that the minima and
// maxima of any stretch are read from a few hundred entries whatever its
// length. 4 bytes a block at the finest level, a third more for the rest:
// 6.6 MB for two hours of sound.
constexpr int32_t SONOGRAM_WAVE_BLOCK = 256;
constexpr int32_t SONOGRAM_WAVE_FAN = 4;
constexpr int32_t SONOGRAM_WAVE_LEVELS = 16;

struct SonogramWave {
    int16_t* low[SONOGRAM_WAVE_LEVELS];  // malloc'ed; block b of level l: samples [b, b + 1) * 256 * 4^l
    int16_t* high[SONOGRAM_WAVE_LEVELS];
    int64_t blocks[SONOGRAM_WAVE_LEVELS];
    int32_t levels;
    SonogramSound sound;  // the sound it summarises
};

// The summary of `sound` into `wave` (whose earlier summary is given back
// first). Returns 1, or 0 with an empty summary when memory ran out.
int32_t sonogram_wave_build(SonogramWave* wave, const SonogramSound* sound);
void sonogram_wave_free(SonogramWave* wave);

// The least and greatest sample of sample frames [first, end) (cut to the
// sound), from the summary where whole blocks lie inside and from the
// samples at the ends. Returns 0 (and 0, 0) for an empty stretch.
int32_t sonogram_wave_range(const SonogramWave* wave, int64_t first, int64_t end, int32_t* low, int32_t* high);

// Bytes the summary holds.
int64_t sonogram_wave_bytes(const SonogramWave* wave);
