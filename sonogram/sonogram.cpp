/*
 * Turns sound samples into sonogram columns, one byte of level for each frequency bin, and builds
 * a pyramid of lowest and highest samples for looking up the waveform's extremes.
 * sonogram_transform_init has to fill a SonogramTransform's tables before a column is asked for;
 * the record also holds the scratch arrays, so two threads cannot share one. Samples are windowed
 * and transformed two windows at a time, and the powers become bytes in decibel steps.
 * sonogram_range_of picks a decibel range from counts of such bytes, and sonogram_palette colours
 * the bytes for a range. The wave functions stand apart from the transform.
 */
#include "sonogram/sonogram.h"

#include <cstdlib>

#include "core/math.h"

static constexpr double SONOGRAM_TWO_PI = 6.283185307179586;
static constexpr double SONOGRAM_LN10 = 2.302585092994046;
// A full-scale sine at a bin's centre under the Hann window: amplitude
// 32768 times the window's sum (N / 2), halved between the two sides.
static constexpr double SONOGRAM_FULL_SCALE = 32768.0 * SONOGRAM_WINDOW / 4.0;
// Powers are divided by the square of this, so that such a sine comes out as 1, which is 0 dB.
static constexpr double SONOGRAM_SHORT_FULL_SCALE = 32768.0 * SONOGRAM_SHORT / 4.0;

// Cosines are taken as the sine of a quarter turn less the phase, so math_sin is the one
// trigonometric call.
void sonogram_transform_init(SonogramTransform* t) {
    for (int32_t i = 0; i < SONOGRAM_WINDOW; ++i) {
        double phase = SONOGRAM_TWO_PI * i / SONOGRAM_WINDOW;
        // The phase is divided by N, not N - 1: the window then sums to N / 2, which the
        // full-scale constants count on.
        t->window[i] = 0.5 - 0.5 * math_sin(MATH_HALF_PI - phase);
        int32_t r = 0;
        // Mirrors the index's bits. With 3 bits, index 3 (011) would go to 6 (110).
        for (int32_t b = 0; b < SONOGRAM_LOG2_WINDOW; ++b) r |= ((i >> b) & 1) << (SONOGRAM_LOG2_WINDOW - 1 - b);
        t->reverse[i] = r;
    }
    // Half a turn is enough: the largest index sonogram_fft forms, (half - 1) * stride, stays
    // below N / 2.
    for (int32_t k = 0; k < SONOGRAM_WINDOW / 2; ++k) {
        double phase = SONOGRAM_TWO_PI * k / SONOGRAM_WINDOW;
        t->cos_table[k] = math_sin(MATH_HALF_PI - phase);
        t->sin_table[k] = math_sin(phase);
    }
    for (int32_t i = 0; i < SONOGRAM_SHORT; ++i) {
        double phase = SONOGRAM_TWO_PI * i / SONOGRAM_SHORT;
        t->short_window[i] = 0.5 - 0.5 * math_sin(MATH_HALF_PI - phase);
    }
    // The low-pass: a sinc cut at an eighth of the rate's half, under a
    // Blackman window, its sum made 1.
    double sum = 0.0;
    int32_t middle = SONOGRAM_TAPS / 2;
    for (int32_t i = 0; i < SONOGRAM_TAPS; ++i) {
        double x = static_cast<double>(i - middle) / SONOGRAM_DECIMATE;  // in half-cycles of the cut
        // The middle tap would be 0 / 0, so the sinc's limit of 1 is put there.
        double sinc = i == middle ? 1.0 : math_sin(MATH_HALF_PI * 2.0 * x) / (MATH_HALF_PI * 2.0 * x);
        // Dividing by TAPS - 1 makes the window symmetric about the middle tap.
        // sonogram_finest_columns folds the taps in pairs on the strength of that, which also
        // needs an odd SONOGRAM_TAPS.
        double phase = SONOGRAM_TWO_PI * i / (SONOGRAM_TAPS - 1);
        double blackman = 0.42 - 0.5 * math_sin(MATH_HALF_PI - phase) + 0.08 * math_sin(MATH_HALF_PI - 2.0 * phase);
        t->taps[i] = sinc * blackman;
        sum += t->taps[i];
    }
    // With a sum of 1 a constant signal passes at its own level, so the short transform needs no
    // correction for the filter.
    for (int32_t i = 0; i < SONOGRAM_TAPS; ++i) t->taps[i] /= sum;
}

// The forward transform of (re, im) in place, radix 2 in time, its inputs
// already in bit-reversed order.
static void sonogram_fft(SonogramTransform* t, int32_t n) {
    double* re = t->re;
    double* im = t->im;
    // The stride starts from the full window even for a smaller n, so one pair of tables serves
    // both lengths; n must be a power of two no larger than SONOGRAM_WINDOW. At half = 4 the
    // stride is N / 8, and j = 1 picks an eighth of a turn.
    for (int32_t half = 1, stride = SONOGRAM_WINDOW / 2; half < n; half *= 2, stride /= 2) {
        for (int32_t start = 0; start < n; start += 2 * half) {
            for (int32_t j = 0; j < half; ++j) {
                // e^(-2 pi i j / 2 half), whatever n is.
                double c = t->cos_table[j * stride], s = t->sin_table[j * stride];
                int32_t a = start + j, b = a + half;
                double br = re[b] * c + im[b] * s;  // b times e^(-i phase)
                double bi = im[b] * c - re[b] * s;
                // The b half is written first because it needs the a values from before they are
                // added to.
                re[b] = re[a] - br;
                im[b] = im[a] - bi;
                re[a] += br;
                im[a] += bi;
            }
        }
    }
}

// `at` counts frames, not array entries. Frames before the start or past the end read as silence,
// so windows may hang over either edge; stereo is mixed to the mean of its two interleaved
// samples.
static double sonogram_sample(const SonogramSound* sound, int64_t at) {
    if (at < 0 || at >= sound->frames) return 0.0;
    if (!sound->stereo) return sound->samples[at];
    return 0.5 * (static_cast<double>(sound->samples[2 * at]) + sound->samples[2 * at + 1]);
}

// Two windows at once, one as the real part and one as the imaginary, and
// each one's power taken apart from the sum's transform; `second` < 0 for
// none. Adds to t->power.
static void sonogram_windows(SonogramTransform* t, const SonogramSound* sound, int64_t first, int64_t second) {
    // Both windows are centred on the given frame. b0 means nothing when `second` is negative and
    // is not used then.
    int64_t a0 = first - SONOGRAM_WINDOW / 2, b0 = second - SONOGRAM_WINDOW / 2;
    // A mono window wholly inside the sound can be read directly, without a bounds check for each
    // sample.
    bool inside_a = a0 >= 0 && a0 + SONOGRAM_WINDOW <= sound->frames && !sound->stereo;
    for (int32_t i = 0; i < SONOGRAM_WINDOW; ++i) {
        int32_t r = t->reverse[i];
        double a = inside_a ? sound->samples[a0 + i] : sonogram_sample(sound, a0 + i);
        t->re[r] = a * t->window[i];
        t->im[r] = second >= 0 ? sonogram_sample(sound, b0 + i) * t->window[i] : 0.0;
    }
    sonogram_fft(t, SONOGRAM_WINDOW);
    for (int32_t k = 0; k < SONOGRAM_BINS; ++k) {
        // Bin k's mirror is N - k; bin 0 is its own, as index N would lie past the end.
        int32_t m = k == 0 ? 0 : SONOGRAM_WINDOW - k;
        // For real inputs a and b, the part of the sum that is conjugate-symmetric between k and m
        // belongs to a and the rest to b. Both come out doubled, hence the 0.25 on the squares.
        double ar = t->re[k] + t->re[m], ai = t->im[k] - t->im[m];
        double br = t->im[k] + t->im[m], bi = t->re[m] - t->re[k];
        t->power[k] += 0.25 * (ar * ar + ai * ai);
        if (second >= 0) t->power[k] += 0.25 * (br * br + bi * bi);
    }
}

// A partly filled last column still counts: 5 frames at level 1 give (5 + 1) / 2 = 3 columns.
int64_t sonogram_columns(int64_t frame_count, int32_t level) {
    if (frame_count <= 0) return 0;
    int64_t width = int64_t{1} << level;
    return (frame_count + width - 1) / width;
}

// Ten times the base-10 logarithm, by way of the natural one. A power of zero has no logarithm and
// becomes byte 0 directly.
static void sonogram_bytes(const double* power, double scale, uint8_t* out) {
    for (int32_t k = 0; k < SONOGRAM_BINS; ++k) {
        double p = power[k] * scale;
        out[k] = static_cast<uint8_t>(p > 0.0 ? sonogram_byte_of(10.0 / SONOGRAM_LN10 * math_log(p)) : 0);
    }
}

// Low-passes and thins the sound once for the whole run of columns, then does a short transform
// for each pair of them. `count` must be even, since the last loop writes columns c and c + 1
// together, and t->raw and t->low must have room for `span` and `n` values.
void sonogram_finest_columns(SonogramTransform* t, const SonogramSound* sound, int64_t first, int32_t count,
                             uint8_t* out) {
    // The low-passed samples every SONOGRAM_DECIMATE from the first
    // window's first sample to the last one's end.
    int64_t from = first * SONOGRAM_HOP + SONOGRAM_HOP / 2 - SONOGRAM_WINDOW / 2;
    int32_t n = (count * SONOGRAM_HOP + SONOGRAM_WINDOW) / SONOGRAM_DECIMATE;
    int32_t middle = SONOGRAM_TAPS / 2;
    // Starting half a filter early puts the middle tap of output j on sample from + j *
    // SONOGRAM_DECIMATE, so the filter adds no delay.
    int64_t base = from - middle;
    int32_t span = (n - 1) * SONOGRAM_DECIMATE + SONOGRAM_TAPS;
    if (base >= 0 && base + span <= sound->frames && !sound->stereo) {
        for (int32_t i = 0; i < span; ++i) t->raw[i] = sound->samples[base + i];
    } else {
        for (int32_t i = 0; i < span; ++i) t->raw[i] = sonogram_sample(sound, base + i);
    }
    // The taps are symmetric: each pair of samples as far either side of
    // the middle is added first, and four sums run side by side (a fixed
    // order, so the same bits everywhere).
    for (int32_t j = 0; j < n; ++j) {
        const double* x = t->raw + static_cast<int64_t>(j) * SONOGRAM_DECIMATE;
        double s0 = t->taps[middle] * x[middle], s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int32_t i = 0;
        for (; i + 3 < middle; i += 4) {
            s0 += t->taps[i] * (x[i] + x[SONOGRAM_TAPS - 1 - i]);
            s1 += t->taps[i + 1] * (x[i + 1] + x[SONOGRAM_TAPS - 2 - i]);
            s2 += t->taps[i + 2] * (x[i + 2] + x[SONOGRAM_TAPS - 3 - i]);
            s3 += t->taps[i + 3] * (x[i + 3] + x[SONOGRAM_TAPS - 4 - i]);
        }
        // The taps left over when `middle` is no multiple of 4: a middle of 30 would leave 28 and
        // 29.
        for (; i < middle; ++i) s0 += t->taps[i] * (x[i] + x[SONOGRAM_TAPS - 1 - i]);
        t->low[j] = (s0 + s1) + (s2 + s3);
    }
    double scale = 1.0 / (SONOGRAM_SHORT_FULL_SCALE * SONOGRAM_SHORT_FULL_SCALE);
    // One hop in thinned samples; SONOGRAM_HOP must be a multiple of SONOGRAM_DECIMATE or the
    // columns would drift.
    const int32_t shift = SONOGRAM_HOP / SONOGRAM_DECIMATE;
    for (int32_t c = 0; c < count; c += 2) {
        const double* a = t->low + c * shift;
        const double* b = a + shift;
        for (int32_t i = 0; i < SONOGRAM_SHORT; ++i) {
            // An index below SONOGRAM_SHORT has zeros in its upper bits, and reversal moves them
            // to the bottom, so the shift drops zeros alone. Going from 4 bits to 3, index 3
            // reverses to 12 (1100) and shifts to 6 (110).
            int32_t r = t->reverse[i] >> (SONOGRAM_LOG2_WINDOW - SONOGRAM_LOG2_SHORT);
            t->re[r] = a[i] * t->short_window[i];
            t->im[r] = b[i] * t->short_window[i];
        }
        sonogram_fft(t, SONOGRAM_SHORT);
        for (int32_t k = 0; k < SONOGRAM_BINS; ++k) {
            int32_t m = k == 0 ? 0 : SONOGRAM_SHORT - k;
            double ar = t->re[k] + t->re[m], ai = t->im[k] - t->im[m];
            double br = t->im[k] + t->im[m], bi = t->re[m] - t->re[k];
            // Assigned, not added as in sonogram_windows: a finest column rests on a single
            // window.
            t->power[k] = 0.25 * (ar * ar + ai * ai);
            t->second_power[k] = 0.25 * (br * br + bi * bi);
        }
        sonogram_bytes(t->power, scale, out + static_cast<int64_t>(c) * SONOGRAM_BINS);
        sonogram_bytes(t->second_power, scale, out + static_cast<int64_t>(c + 1) * SONOGRAM_BINS);
    }
}

void sonogram_column(SonogramTransform* t, const SonogramSound* sound, int32_t level, int64_t column,
                     uint8_t out[SONOGRAM_BINS]) {
    if (level == 0) {
        uint8_t pair[2 * SONOGRAM_BINS];
        // Starts at the even column, so column 7 is the second of the pair 6 and 7. Its partner in
        // the transform, and so its rounding, is the same as in a longer run begun at an even
        // column.
        sonogram_finest_columns(t, sound, column - (column & 1), 2, pair);
        for (int32_t k = 0; k < SONOGRAM_BINS; ++k) out[k] = pair[(column & 1) * SONOGRAM_BINS + k];
        return;
    }
    int64_t width = (int64_t{1} << level) * SONOGRAM_HOP;  // samples across the column
    int64_t start = column * width;
    // Level 0 has already returned, so the shift gives 2 windows at level 1; higher levels have a
    // fixed number however wide the column is.
    int32_t windows = level >= 2 ? SONOGRAM_MOST_WINDOWS : (1 << level);
    for (int32_t k = 0; k < SONOGRAM_BINS; ++k) t->power[k] = 0.0;
    for (int32_t w = 0; w < windows; w += 2) {
        // The column is cut into `windows` equal parts with a window centred on each: two windows
        // sit at 1/4 and 3/4 of the width. An odd last window goes alone, marked by -1.
        int64_t first = start + (2 * w + 1) * width / (2 * windows);
        int64_t second = w + 1 < windows ? start + (2 * w + 3) * width / (2 * windows) : -1;
        sonogram_windows(t, sound, first, second);
    }
    // Dividing by the number of windows makes the sum a mean, so levels compare across zooms.
    sonogram_bytes(t->power, 1.0 / (static_cast<double>(windows) * SONOGRAM_FULL_SCALE * SONOGRAM_FULL_SCALE), out);
}

// The first level whose columns are at least a pixel wide, or the coarsest there is. For 3 frames
// per pixel, widths 1 and 2 fall short and 4 does, giving level 2.
int32_t sonogram_level_for(double frames_per_pixel) {
    int32_t level = 0;
    while (level < SONOGRAM_LEVELS - 1 && static_cast<double>(int64_t{1} << level) < frames_per_pixel) ++level;
    return level;
}

double sonogram_db_of(int32_t byte) { return SONOGRAM_DB_FLOOR + SONOGRAM_DB_STEP * byte; }

// Rounds to the nearest step and clamps before the conversion to an integer. The negated test also
// sends NaN to 0.
int32_t sonogram_byte_of(double db) {
    double steps = (db - SONOGRAM_DB_FLOOR) / SONOGRAM_DB_STEP + 0.5;
    if (!(steps > 0.0)) return 0;
    if (steps >= 255.0) return 255;
    return math_trunc_i32(steps);
}

void sonogram_palette(double low_db, double high_db, uint32_t out[256]) {
    // A range that is empty or upside down is taken as 1 dB wide, which keeps the division below
    // from being by zero.
    double span = high_db > low_db ? high_db - low_db : 1.0;
    for (int32_t b = 0; b < 256; ++b) {
        double t = (sonogram_db_of(b) - low_db) / span;
        if (!(t > 0.0)) t = 0.0;
        if (t > 1.0) t = 1.0;
        out[b] = SONOGRAM_COLORMAP[math_trunc_i32(t * (SONOGRAM_COLORMAP_SIZE - 1) + 0.5)];
    }
}

// The byte at or under which `part` of the counts lie.
static int32_t sonogram_percentile(const int64_t counts[256], int64_t total, double part) {
    // The running count has to exceed this, not just reach it: for half of 10 counts, the answer
    // is the byte where the sixth is met.
    int64_t wanted = static_cast<int64_t>(part * static_cast<double>(total));
    int64_t seen = 0;
    for (int32_t b = 0; b < 256; ++b) {
        seen += counts[b];
        if (seen > wanted) return b;
    }
    return 255;
}

void sonogram_range_of(const int64_t counts[256], double* low_db, double* high_db) {
    int64_t total = 0;
    for (int32_t b = 1; b < 256; ++b) total += counts[b];  // byte 0 is silence, not a level
    // With nothing counted, sonogram_percentile would run to its end and return 255, so a fixed
    // range is given instead.
    if (total == 0) {
        *high_db = 0.0;
        *low_db = -60.0;
        return;
    }
    // A copy without the silent bytes, as sonogram_percentile starts from byte 0.
    int64_t heard[256];
    heard[0] = 0;
    for (int32_t b = 1; b < 256; ++b) heard[b] = counts[b];
    // The top half percent is left out so that a few loud bytes do not set the range; the median
    // is the low end. Both limits below move `low` and leave `high` where it is.
    double high = sonogram_db_of(sonogram_percentile(heard, total, 0.995));
    double low = sonogram_db_of(sonogram_percentile(heard, total, 0.5));
    if (low > high - SONOGRAM_RANGE_LEAST) low = high - SONOGRAM_RANGE_LEAST;
    if (low < high - SONOGRAM_RANGE_MOST) low = high - SONOGRAM_RANGE_MOST;
    *high_db = high;
    *low_db = low;
}

// --- The waveform's summary.

void sonogram_wave_free(SonogramWave* wave) {
    // Goes over every level rather than wave->levels, because a failed build can leave one array
    // of a level that is not counted yet. Null entries are harmless to free.
    for (int32_t l = 0; l < SONOGRAM_WAVE_LEVELS; ++l) {
        std::free(wave->low[l]);
        std::free(wave->high[l]);
    }
    *wave = SonogramWave{};
}

int32_t sonogram_wave_build(SonogramWave* wave, const SonogramSound* sound) {
    // Frees what an earlier build left, so *wave must be zeroed or built before, and `sound` must
    // not point at the wave's own record, which is cleared here.
    sonogram_wave_free(wave);
    // sonogram_wave_range reads samples through this copy, so they must outlive the wave's use.
    wave->sound = *sound;
    // Rounded up for a short last block. A sound of no frames gets no levels and still returns 1.
    int64_t blocks = (sound->frames + SONOGRAM_WAVE_BLOCK - 1) / SONOGRAM_WAVE_BLOCK;
    int32_t channels = sound->stereo ? 2 : 1;
    for (int32_t l = 0; l < SONOGRAM_WAVE_LEVELS && blocks > 0; ++l) {
        size_t bytes = static_cast<size_t>(blocks) * sizeof(int16_t);
        wave->low[l] = static_cast<int16_t*>(std::malloc(bytes));
        wave->high[l] = static_cast<int16_t*>(std::malloc(bytes));
        if (wave->low[l] == nullptr || wave->high[l] == nullptr) {
            sonogram_wave_free(wave);
            return 0;
        }
        wave->blocks[l] = blocks;
        wave->levels = l + 1;
        int16_t* lo = wave->low[l];
        int16_t* hi = wave->high[l];
        for (int64_t b = 0; b < blocks; ++b) {
            int32_t least = INT16_MAX, most = INT16_MIN;
            if (l == 0) {
                int64_t first = b * SONOGRAM_WAVE_BLOCK * channels;
                int64_t end = (b + 1) * SONOGRAM_WAVE_BLOCK;
                // Clipped in frames first, then scaled to array entries. Both channels of a stereo
                // sound share one pair of extremes.
                end = (end < sound->frames ? end : sound->frames) * channels;
                for (int64_t i = first; i < end; ++i) {
                    int32_t v = sound->samples[i];
                    least = v < least ? v : least;
                    most = v > most ? v : most;
                }
            } else {
                int64_t first = b * SONOGRAM_WAVE_FAN;
                int64_t end =
                    first + SONOGRAM_WAVE_FAN < wave->blocks[l - 1] ? first + SONOGRAM_WAVE_FAN : wave->blocks[l - 1];
                for (int64_t i = first; i < end; ++i) {
                    least = wave->low[l - 1][i] < least ? wave->low[l - 1][i] : least;
                    most = wave->high[l - 1][i] > most ? wave->high[l - 1][i] : most;
                }
            }
            lo[b] = static_cast<int16_t>(least);
            hi[b] = static_cast<int16_t>(most);
        }
        // One block already spans the sound, so a further level would only repeat it. With a fan
        // of 4, 10 blocks would give levels of 10, 3 and 1.
        if (blocks == 1) break;
        blocks = (blocks + SONOGRAM_WAVE_FAN - 1) / SONOGRAM_WAVE_FAN;
    }
    return 1;
}

// Finds the extremes over frames first up to but not including end, clipped to the sound. Returns
// 0, with both results 0, when nothing is left.
int32_t sonogram_wave_range(const SonogramWave* wave, int64_t first, int64_t end, int32_t* low, int32_t* high) {
    const SonogramSound* sound = &wave->sound;
    if (first < 0) first = 0;
    if (end > sound->frames) end = sound->frames;
    *low = *high = 0;
    if (first >= end || sound->samples == nullptr) return 0;
    int32_t least = INT16_MAX, most = INT16_MIN;
    int32_t channels = sound->stereo ? 2 : 1;
    auto scan = [&](int64_t from, int64_t to) {
        for (int64_t i = from * channels; i < to * channels; ++i) {
            int32_t v = sound->samples[i];
            least = v < least ? v : least;
            most = v > most ? v : most;
        }
    };
    // Whole blocks from the summary, the ends from the samples.
    int64_t b0 = (first + SONOGRAM_WAVE_BLOCK - 1) / SONOGRAM_WAVE_BLOCK;
    int64_t b1 = end / SONOGRAM_WAVE_BLOCK;
    // The short block holds nothing beyond the sound's end, so it can be taken whole when the
    // range reaches that far.
    if (end == sound->frames) b1 = (end + SONOGRAM_WAVE_BLOCK - 1) / SONOGRAM_WAVE_BLOCK;  // the short last block
    // Without a summary, or with no whole block inside the range, the samples are read one by one.
    if (wave->levels == 0 || b0 >= b1) {
        scan(first, end);
    } else {
        scan(first, b0 * SONOGRAM_WAVE_BLOCK);
        // Past `end` when the short last block was taken, and then there is no tail to scan.
        int64_t tail = b1 * SONOGRAM_WAVE_BLOCK;
        if (tail < end) scan(tail, end);
        int64_t b = b0;
        while (b < b1) {
            // The coarsest block that starts here and ends inside.
            int32_t l = 0;
            int64_t size = 1;
            // With a fan of 4, blocks 4 to 20 would take five steps: four coarse blocks from 4, 8,
            // 12 and 16, then block 20 alone.
            while (l + 1 < wave->levels && b % (size * SONOGRAM_WAVE_FAN) == 0 && b + size * SONOGRAM_WAVE_FAN <= b1) {
                ++l;
                size *= SONOGRAM_WAVE_FAN;
            }
            int64_t at = b / size;
            least = wave->low[l][at] < least ? wave->low[l][at] : least;
            most = wave->high[l][at] > most ? wave->high[l][at] : most;
            b += size;
        }
    }
    *low = least;
    *high = most;
    return 1;
}

int64_t sonogram_wave_bytes(const SonogramWave* wave) {
    int64_t bytes = 0;
    // The 2 stands for the low and high arrays; the samples themselves are not counted.
    for (int32_t l = 0; l < wave->levels; ++l) bytes += 2 * wave->blocks[l] * static_cast<int64_t>(sizeof(int16_t));
    return bytes;
}
