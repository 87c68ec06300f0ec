// The spectrogram's tile cache: columns of the sound's spectrum
// (sonogram/sonogram.h) computed on every core in the background as a view
// asks for them, SONOGRAM_TILE_COLUMNS columns of one level to a tile, and
// kept in a fixed number of tiles whatever the sound's length, the least
// recently wanted given up first. One thread (the one that draws) asks and
// reads; the cache's own threads compute.
//
// The samples must stay while the threads may read them: the owner calls
// sonogram_tiles_pause before it frees or replaces them (it waits for the
// column in hand, well under a millisecond) and sonogram_tiles_set_sound
// with the new ones; the threads take work again at sonogram_tiles_resume.
//
// Failures: sonogram_tiles_new returns null when memory or a thread could
// not be had; a cache without threads (threads 0) computes nothing until
// sonogram_tiles_work is called, which tests and benchmarks use.
#pragma once

#include <cstdint>

#include "sonogram/sonogram.h"

constexpr int32_t SONOGRAM_TILE_COLUMNS = 64;
constexpr int32_t SONOGRAM_TILE_BYTES = SONOGRAM_TILE_COLUMNS * SONOGRAM_BINS;
// 12.8 KB a tile: 1024 of them are 13 MB, enough for a 1920-column view at
// a few zoom levels with room to spare.
constexpr int32_t SONOGRAM_TILES_DEFAULT = 1024;

struct SonogramTiles;

// A cache of `tiles` tiles (at least 64) computed by `threads` threads.
SonogramTiles* sonogram_tiles_new(int32_t tiles, int32_t threads);
void sonogram_tiles_free(SonogramTiles* cache);  // null does nothing; joins the threads

// A new sound over `frame_count` analysis frames: every tile is given up.
// The level range is then surveyed again (sonogram_tiles_range).
void sonogram_tiles_set_sound(SonogramTiles* cache, const SonogramSound* sound, int64_t frame_count);

void sonogram_tiles_pause(SonogramTiles* cache);
void sonogram_tiles_resume(SonogramTiles* cache);

// Asks for the columns [first, end) of `level`: the tiles not held are
// queued, the earliest first, and those queued for an earlier view that no
// thread has begun are given up. Returns 1 when every one of them is ready.
int32_t sonogram_tiles_want(SonogramTiles* cache, int32_t level, int64_t first, int64_t end);

// A ready column's SONOGRAM_BINS bytes, or null while it is not computed.
// Valid until the next sonogram_tiles_want or sonogram_tiles_set_sound.
const uint8_t* sonogram_tiles_column(SonogramTiles* cache, int32_t level, int64_t column);

// The level range of the sound (sonogram_range_of over a survey of
// SONOGRAM_SURVEY_COLUMNS columns spread over the whole sound, computed as
// the first work after set_sound): 1 with the range once it is known, else 0.
constexpr int32_t SONOGRAM_SURVEY_COLUMNS = 256;
int32_t sonogram_tiles_range(SonogramTiles* cache, double* low_db, double* high_db);

// Waits until the survey and every tile asked for are computed (a test's
// or the headless driver's picture, which must not depend on timing).
void sonogram_tiles_wait(SonogramTiles* cache);

// Computes on the calling thread at most `most` pieces of what is queued
// (the survey first, then a tile a piece): for a cache without threads.
// Returns the pieces done.
int32_t sonogram_tiles_work(SonogramTiles* cache, int32_t most);

// The threads the cache was made with.
int32_t sonogram_tiles_threads(const SonogramTiles* cache);

// Incremented each time a tile or the survey is completed: a drawing of an
// older count may be missing columns.
int64_t sonogram_tiles_generation(SonogramTiles* cache);

// Bytes the cache holds (its tiles, its threads' transforms).
int64_t sonogram_tiles_bytes(const SonogramTiles* cache);
