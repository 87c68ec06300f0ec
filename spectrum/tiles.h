// The spectrogram's tile cache: columns of the sound's spectrum
// (spectrum/spectrum.h) computed on every core in the background as a view
// asks for them, SPECTRUM_TILE_COLUMNS columns of one level to a tile, and
// kept in a fixed number of tiles whatever the sound's length, the least
// recently wanted given up first. One thread (the one that draws) asks and
// reads; the cache's own threads compute.
//
// The samples must stay while the threads may read them: the owner calls
// spectrum_tiles_pause before it frees or replaces them (it waits for the
// column in hand, well under a millisecond) and spectrum_tiles_set_sound
// with the new ones; the threads take work again at spectrum_tiles_resume.
//
// Failures: spectrum_tiles_new returns null when memory or a thread could
// not be had; a cache without threads (threads 0) computes nothing until
// spectrum_tiles_work is called, which tests and benchmarks use.
#pragma once

#include <cstdint>

#include "spectrum/spectrum.h"

constexpr int32_t SPECTRUM_TILE_COLUMNS = 64;
constexpr int32_t SPECTRUM_TILE_BYTES = SPECTRUM_TILE_COLUMNS * SPECTRUM_BINS;
// 12.8 KB a tile: 1024 of them are 13 MB, enough for a 1920-column view at
// a few zoom levels with room to spare.
constexpr int32_t SPECTRUM_TILES_DEFAULT = 1024;

struct SpectrumTiles;

// A cache of `tiles` tiles (at least 64) computed by `threads` threads.
SpectrumTiles* spectrum_tiles_new(int32_t tiles, int32_t threads);
void spectrum_tiles_free(SpectrumTiles* cache);  // null does nothing; joins the threads

// A new sound over `frame_count` analysis frames: every tile is given up.
// The level range is then surveyed again (spectrum_tiles_range).
void spectrum_tiles_set_sound(SpectrumTiles* cache, const SpectrumSound* sound, int64_t frame_count);

void spectrum_tiles_pause(SpectrumTiles* cache);
void spectrum_tiles_resume(SpectrumTiles* cache);

// Asks for the columns [first, end) of `level`: the tiles not held are
// queued, the earliest first, and those queued for an earlier view that no
// thread has begun are given up. Returns 1 when every one of them is ready.
int32_t spectrum_tiles_want(SpectrumTiles* cache, int32_t level, int64_t first, int64_t end);

// A ready column's SPECTRUM_BINS bytes, or null while it is not computed.
// Valid until the next spectrum_tiles_want or spectrum_tiles_set_sound.
const uint8_t* spectrum_tiles_column(SpectrumTiles* cache, int32_t level, int64_t column);

// The level range of the sound (spectrum_range_of over a survey of
// SPECTRUM_SURVEY_COLUMNS columns spread over the whole sound, computed as
// the first work after set_sound): 1 with the range once it is known, else 0.
constexpr int32_t SPECTRUM_SURVEY_COLUMNS = 256;
int32_t spectrum_tiles_range(SpectrumTiles* cache, double* low_db, double* high_db);

// Waits until the survey and every tile asked for are computed (a test's
// or the headless driver's picture, which must not depend on timing).
void spectrum_tiles_wait(SpectrumTiles* cache);

// Computes on the calling thread at most `most` pieces of what is queued
// (the survey first, then a tile a piece): for a cache without threads.
// Returns the pieces done.
int32_t spectrum_tiles_work(SpectrumTiles* cache, int32_t most);

// The threads the cache was made with.
int32_t spectrum_tiles_threads(const SpectrumTiles* cache);

// Incremented each time a tile or the survey is completed: a drawing of an
// older count may be missing columns.
int64_t spectrum_tiles_generation(SpectrumTiles* cache);

// Bytes the cache holds (its tiles, its threads' transforms).
int64_t spectrum_tiles_bytes(const SpectrumTiles* cache);
