/*
 * Runs a four-thread tile cache against a transform of the test's own: each column the cache
 * returns is recomputed on the test thread from the same samples and compared byte by byte. An
 * outer round swaps the sound, an inner loop changes level, and twenty short pause-and-resume
 * steps come before one full wait.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "sonogram/sonogram.h"
#include "sonogram/tiles.h"

namespace {

// The cache's threads against the asking thread: views asked for, paused
// and resumed between every step (as the studio does around its events),
// a new sound in the middle; whatever the threads' timing, every column the
// cache hands out is the transform's, and waiting completes the view.
TEST(SonogramTilesThreadTest, PausedAndResumedViewsGetTheTransformsColumns) {
    std::vector<int16_t> a(44100 * 20), b(44100 * 20);
    // Two different tones, so a tile left over from the first sound would not match the second's
    // columns.
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<int16_t>(std::lrint(9000.0 * std::sin(6.283185307179586 * 220.0 * i / 44100.0)));
        b[i] = static_cast<int16_t>(std::lrint(9000.0 * std::sin(6.283185307179586 * 660.0 * i / 44100.0)));
    }
    SonogramSound sa = {a.data(), static_cast<int64_t>(a.size()), 0};
    SonogramSound sb = {b.data(), static_cast<int64_t>(b.size()), 0};
    int64_t frames = static_cast<int64_t>(a.size()) / SONOGRAM_HOP;
    SonogramTiles* cache = sonogram_tiles_new(64, 4);
    ASSERT_NE(cache, nullptr);
    SonogramTransform t;
    sonogram_transform_init(&t);
    uint8_t want[SONOGRAM_BINS];
    for (int round = 0; round < 2; ++round) {
        const SonogramSound* sound = round == 0 ? &sa : &sb;
        sonogram_tiles_pause(cache);
        sonogram_tiles_set_sound(cache, sound, frames);
        sonogram_tiles_resume(cache);
        for (int32_t level : {0, 2, 4, 1}) {
            int64_t columns = sonogram_columns(frames, level);
            // Starts a third of the way in, and 300 columns at 64 to a tile touch five or six
            // tiles, well under the 64 held.
            int64_t first = columns / 3, end = first + 300 < columns ? first + 300 : columns;
            for (int step = 0; step < 20; ++step) {
                sonogram_tiles_pause(cache);
                sonogram_tiles_want(cache, level, first, end);
                for (int64_t c = first; c < end; c += 37) {
                    const uint8_t* got = sonogram_tiles_column(cache, level, c);
                    // Null is a legal answer here, as the tile may not be computed yet; only after
                    // the wait below is it a failure.
                    if (got == nullptr) continue;
                    sonogram_column(&t, sound, level, c, want);
                    for (int k = 0; k < SONOGRAM_BINS; k += 7) ASSERT_EQ(got[k], want[k]) << level << " " << c;
                }
                sonogram_tiles_resume(cache);
            }
            sonogram_tiles_want(cache, level, first, end);
            sonogram_tiles_wait(cache);
            for (int64_t c = first; c < end; c += 11) {
                const uint8_t* got = sonogram_tiles_column(cache, level, c);
                ASSERT_NE(got, nullptr) << level << " " << c;
                sonogram_column(&t, sound, level, c, want);
                for (int k = 0; k < SONOGRAM_BINS; ++k) ASSERT_EQ(got[k], want[k]) << level << " " << c;
            }
        }
        double low = 0.0, high = 0.0;
        // The wait covers the survey too, so the range must be known by now.
        EXPECT_EQ(sonogram_tiles_range(cache, &low, &high), 1);
    }
    // Joins the threads while the sample vectors they read are still alive.
    sonogram_tiles_free(cache);
}

}  // namespace
