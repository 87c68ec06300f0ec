/*
 * Computes tiles of spectrum columns on worker threads and keeps them in a fixed set of slots. A
 * view asks for a stretch, which gives slots to the tiles not yet held and replaces the queue;
 * workers take slots from its front, compute outside the lock and publish their progress column by
 * column. The survey of levels that sets the decibel range goes ahead of queued tiles. One mutex
 * guards queue, slot states and survey, while finished columns are read without it through an
 * atomic count. Asking, reading columns and changing the sound therefore belong to one thread.
 */
#include "sonogram/tiles.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

// A slot goes from free to queued to working to ready. A pause sends a working slot back to
// queued, and a new view may free a queued slot or reuse a ready one.
static constexpr int32_t TILE_FREE = 0;
static constexpr int32_t TILE_QUEUED = 1;
static constexpr int32_t TILE_WORKING = 2;
static constexpr int32_t TILE_READY = 3;
static constexpr int32_t TILES_LEAST = 64;
static constexpr int32_t TILES_MOST_THREADS = 256;
// A run writes SONOGRAM_RUN_MOST columns at once, so with an uneven division the last run would
// write past the tile's bytes and the count would step over the equality that marks a tile ready.
static_assert(SONOGRAM_TILE_COLUMNS % SONOGRAM_RUN_MOST == 0, "the finest level's runs fill a tile");

struct SonogramSlot {
    int32_t level;
    int64_t index;              // tile index: columns [index, index + 1) * SONOGRAM_TILE_COLUMNS
    int32_t state;              // TILE_*, under the lock
    int64_t used;               // the want that last asked for it
    // Stored with release after the column's bytes are written and loaded with acquire by the
    // reader, so a count above k means column k can be read whole.
    std::atomic<int32_t> done;  // columns computed, from the first; the reader's test
    uint8_t* data;
};

struct SonogramTiles {
    std::mutex lock;
    std::condition_variable wake;  // work queued, resumed, or the end
    std::condition_variable done;  // a piece of work finished or was put back
    std::vector<std::thread> threads;
    std::vector<SonogramSlot> slots;
    std::vector<uint8_t> data;
    std::vector<SonogramTransform> transforms;    // one per thread, and the caller's last
    std::unordered_map<uint64_t, int32_t> where;  // (level, index) to slot; the asking thread's alone
    std::deque<int32_t> queue;                    // queued slots, the next first
    SonogramSound sound;
    int64_t frames;
    int64_t stamp;
    int32_t working;  // threads inside a piece of work
    int32_t quit;
    // Written under the lock but also read without it between columns, so that a long piece of
    // work stops soon after a pause.
    std::atomic<int32_t> paused;
    // The survey of levels for the range: its columns so far and their histogram.
    int32_t survey_taken;
    // Where a paused survey goes on, so no column is counted twice.
    int32_t survey_next;
    int32_t survey_ready;
    int64_t histogram[256];
    double low_db, high_db;
    std::atomic<int64_t> generation;
};

// The level sits above bit 48 and the index below it: level 1, tile 5 gives 2^48 + 5. Keys stay
// distinct while the index is not negative and under 2^48.
static uint64_t tiles_key(int32_t level, int64_t index) {
    return (static_cast<uint64_t>(level) << 48) | static_cast<uint64_t>(index);
}

// The taken flag keeps a second thread from starting the same survey while the first computes
// without the lock.
static bool tiles_survey_due(const SonogramTiles* c) {
    return c->sound.samples != nullptr && !c->survey_ready && !c->survey_taken;
}

// One piece of work with the lock held on entry and exit (released while
// computing): the survey while it is due, else the next queued tile.
// Returns false when there was nothing to do.
static bool tiles_work_one(SonogramTiles* c, std::unique_lock<std::mutex>& hold, SonogramTransform* t) {
    if (c->paused.load(std::memory_order_relaxed)) return false;
    SonogramSound sound = c->sound;
    if (tiles_survey_due(c)) {
        c->survey_taken = 1;
        ++c->working;
        int32_t next = c->survey_next;
        int64_t frames = c->frames;
        hold.unlock();
        uint8_t column[SONOGRAM_BINS];
        int64_t counts[256] = {};
        while (next < SONOGRAM_SURVEY_COLUMNS && !c->paused.load(std::memory_order_relaxed)) {
            // The middle of each of SONOGRAM_SURVEY_COLUMNS equal parts of the sound: if there
            // were 4 parts over 1000 frames, frames 125, 375, 625 and 875.
            int64_t at = frames * (2 * next + 1) / (2 * SONOGRAM_SURVEY_COLUMNS);
            sonogram_column(t, &sound, 0, at, column);
            for (int32_t k = 0; k < SONOGRAM_BINS; ++k) ++counts[column[k]];
            ++next;
        }
        hold.lock();
        // The counts were gathered locally without the lock; a paused survey adds its share here
        // too, and the range waits until the last column is in.
        for (int32_t b = 0; b < 256; ++b) c->histogram[b] += counts[b];
        c->survey_next = next;
        c->survey_taken = 0;
        --c->working;
        if (next == SONOGRAM_SURVEY_COLUMNS) {
            sonogram_range_of(c->histogram, &c->low_db, &c->high_db);
            c->survey_ready = 1;
            c->generation.fetch_add(1, std::memory_order_release);
        }
        c->done.notify_all();
        return true;
    }
    if (c->queue.empty() || sound.samples == nullptr) return false;
    int32_t s = c->queue.front();
    c->queue.pop_front();
    SonogramSlot* slot = &c->slots[static_cast<size_t>(s)];
    slot->state = TILE_WORKING;
    // Raised before the lock is released, so that tiles_settle cannot miss this thread. The
    // working state likewise keeps tiles_victim from handing the slot to another tile while its
    // bytes are written.
    ++c->working;
    int64_t columns = sonogram_columns(c->frames, slot->level);
    hold.unlock();
    // Not zero when a pause put the tile back; the columns before it are kept.
    int32_t k = slot->done.load(std::memory_order_relaxed);
    while (k < SONOGRAM_TILE_COLUMNS && !c->paused.load(std::memory_order_relaxed)) {
        int64_t column = slot->index * SONOGRAM_TILE_COLUMNS + k;
        uint8_t* out = slot->data + static_cast<int64_t>(k) * SONOGRAM_BINS;
        int32_t n = 1;
        // The last tile may reach past the sound, and its spare columns are filled with byte 0,
        // silence. At level 0 this is tested at the start of a run, so a run that straddles the
        // end is computed whole.
        if (column >= columns) {
            std::memset(out, 0, SONOGRAM_BINS);
        } else if (slot->level == 0) {
            n = SONOGRAM_RUN_MOST;  // the tile's columns come in whole runs
            sonogram_finest_columns(t, &sound, column, n, out);
        } else {
            sonogram_column(t, &sound, slot->level, column, out);
        }
        k += n;
        slot->done.store(k, std::memory_order_release);
    }
    hold.lock();
    --c->working;
    if (k == SONOGRAM_TILE_COLUMNS) {
        slot->state = TILE_READY;
    } else {
        slot->state = TILE_QUEUED;  // paused: it goes on from where it stopped
        // Put at the front so that a half-finished tile is the next one taken after the pause.
        c->queue.push_front(s);
    }
    c->generation.fetch_add(1, std::memory_order_release);
    c->done.notify_all();
    return true;
}

static void tiles_serve(SonogramTiles* c, SonogramTransform* t) {
    std::unique_lock<std::mutex> hold(c->lock);
    for (;;) {
        // The condition mirrors what tiles_work_one accepts. If it were looser, a thread would
        // wake, find nothing to do and spin.
        c->wake.wait(hold, [&] {
            return c->quit || (!c->paused.load(std::memory_order_relaxed) &&
                               (tiles_survey_due(c) || (!c->queue.empty() && c->sound.samples != nullptr)));
        });
        if (c->quit) return;
        tiles_work_one(c, hold, t);
    }
}

SonogramTiles* sonogram_tiles_new(int32_t tiles, int32_t threads) {
    if (tiles < TILES_LEAST) tiles = TILES_LEAST;
    if (threads < 0) threads = 0;
    if (threads > TILES_MOST_THREADS) threads = TILES_MOST_THREADS;
    // The parentheses zero the plain fields, among them quit, working, stamp and the sound's
    // pointer, which the code relies on from the start.
    SonogramTiles* c = new (std::nothrow) SonogramTiles();
    if (c == nullptr) return nullptr;
    try {
        // Slots hold an atomic and cannot be copied or moved, so the vector is made at its full
        // size and is not resized later.
        c->slots = std::vector<SonogramSlot>(static_cast<size_t>(tiles));
        c->data.resize(static_cast<size_t>(tiles) * SONOGRAM_TILE_BYTES);
        // Sized before any thread starts, because each worker keeps a pointer to its own element;
        // the extra last one serves the calling thread.
        c->transforms.resize(static_cast<size_t>(threads) + 1);
        for (SonogramTransform& t : c->transforms) sonogram_transform_init(&t);
        for (int32_t i = 0; i < tiles; ++i) {
            SonogramSlot& s = c->slots[static_cast<size_t>(i)];
            s.level = -1;
            s.index = -1;
            s.state = TILE_FREE;
            s.used = -1;
            s.done.store(0, std::memory_order_relaxed);
            s.data = c->data.data() + static_cast<int64_t>(i) * SONOGRAM_TILE_BYTES;
        }
        for (int32_t i = 0; i < threads; ++i) {
            SonogramTransform* t = &c->transforms[static_cast<size_t>(i)];
            c->threads.emplace_back(tiles_serve, c, t);
        }
    } catch (...) {
        // Also stops and joins the threads that had already started before the failure.
        sonogram_tiles_free(c);
        return nullptr;
    }
    return c;
}

void sonogram_tiles_free(SonogramTiles* c) {
    if (c == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(c->lock);
        // Set under the lock so that a worker between testing its condition and falling asleep
        // cannot miss the wake. The joins come before the delete because workers use the cache
        // until they return.
        c->quit = 1;
    }
    c->wake.notify_all();
    for (std::thread& t : c->threads) t.join();
    delete c;
}

// With the lock held: until no thread is inside a piece of work.
static void tiles_settle(SonogramTiles* c, std::unique_lock<std::mutex>& hold) {
    // Waiting releases the lock, which the workers need to finish. Callers set paused first, or
    // new pieces could begin and keep the count above zero.
    c->done.wait(hold, [&] { return c->working == 0; });
}

void sonogram_tiles_pause(SonogramTiles* c) {
    std::unique_lock<std::mutex> hold(c->lock);
    c->paused.store(1, std::memory_order_relaxed);
    tiles_settle(c, hold);
}

void sonogram_tiles_resume(SonogramTiles* c) {
    {
        std::lock_guard<std::mutex> hold(c->lock);
        c->paused.store(0, std::memory_order_relaxed);
    }
    c->wake.notify_all();
}

// Copies the record but not the samples, which must stay in place until another sound is set or
// the cache is freed. Work is stopped before anything changes, and a cache that was paused stays
// paused.
void sonogram_tiles_set_sound(SonogramTiles* c, const SonogramSound* sound, int64_t frame_count) {
    std::unique_lock<std::mutex> hold(c->lock);
    int32_t was = c->paused.load(std::memory_order_relaxed);
    c->paused.store(1, std::memory_order_relaxed);
    tiles_settle(c, hold);
    c->sound = sound->samples != nullptr && sound->frames > 0 ? *sound : SonogramSound{};
    c->frames = c->sound.samples != nullptr ? frame_count : 0;
    c->where.clear();
    // Cleared after settling, since a tile interrupted by the pause puts itself back on the queue.
    c->queue.clear();
    for (SonogramSlot& s : c->slots) {
        s.level = -1;
        s.index = -1;
        s.state = TILE_FREE;
        // The stamp counts up from 0, so -1 never matches a view.
        s.used = -1;
        s.done.store(0, std::memory_order_relaxed);
    }
    c->survey_taken = 0;
    c->survey_next = 0;
    c->survey_ready = 0;
    std::memset(c->histogram, 0, sizeof c->histogram);
    c->generation.fetch_add(1, std::memory_order_release);
    c->paused.store(was, std::memory_order_relaxed);
    hold.unlock();
    c->wake.notify_all();
}

// A slot for a new tile, with the lock held: a free one, else the least
// recently wanted that no thread is computing and this want did not ask
// for; -1 when every one is in use.
static int32_t tiles_victim(SonogramTiles* c) {
    int32_t best = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(c->slots.size()); ++i) {
        const SonogramSlot& s = c->slots[static_cast<size_t>(i)];
        if (s.state == TILE_FREE) return i;
        // A working slot is being written without the lock, and one with the current stamp already
        // belongs to the view being asked for.
        if (s.state == TILE_WORKING || s.used == c->stamp) continue;
        if (best < 0 || s.used < c->slots[static_cast<size_t>(best)].used) best = i;
    }
    return best;
}

// Returns 1 when the whole stretch is ready or there is nothing to compute, else 0. The new stamp
// marks this view's tiles and lets those of earlier views be reused.
int32_t sonogram_tiles_want(SonogramTiles* c, int32_t level, int64_t first, int64_t end) {
    std::unique_lock<std::mutex> hold(c->lock);
    ++c->stamp;
    if (c->sound.samples == nullptr || level < 0 || level >= SONOGRAM_LEVELS) return 1;
    int64_t columns = sonogram_columns(c->frames, level);
    if (first < 0) first = 0;
    if (end > columns) end = columns;
    if (first >= end) return 1;
    // The end is exclusive, so one is taken off before dividing: a stretch of exactly two tiles
    // from column 0 gives tiles 0 and 1, not 2.
    int64_t t0 = first / SONOGRAM_TILE_COLUMNS, t1 = (end - 1) / SONOGRAM_TILE_COLUMNS;
    std::vector<int32_t> front;
    bool all = true;
    for (int64_t t = t0; t <= t1; ++t) {
        uint64_t key = tiles_key(level, t);
        auto found = c->where.find(key);
        int32_t s = -1;
        if (found != c->where.end()) {
            s = found->second;
        } else {
            s = tiles_victim(c);
            // The view needs more tiles than there are slots; those placed so far are still
            // computed.
            if (s < 0) {
                all = false;
                break;
            }
            SonogramSlot& v = c->slots[static_cast<size_t>(s)];
            if (v.state != TILE_FREE) c->where.erase(tiles_key(v.level, v.index));
            // Without this the slot would stand in the queue twice, once for the old tile and once
            // for the new.
            if (v.state == TILE_QUEUED) {
                for (auto q = c->queue.begin(); q != c->queue.end(); ++q) {
                    if (*q == s) {
                        c->queue.erase(q);
                        break;
                    }
                }
            }
            v.level = level;
            v.index = t;
            v.state = TILE_QUEUED;
            // Otherwise the reader would take the old tile's columns for the new one's.
            v.done.store(0, std::memory_order_relaxed);
            c->where[key] = s;
            c->queue.push_back(s);
        }
        SonogramSlot& slot = c->slots[static_cast<size_t>(s)];
        slot.used = c->stamp;
        if (slot.state != TILE_READY) all = false;
        // Gathers tiles left queued by an earlier want as well, so they are moved into this view's
        // order.
        if (slot.state == TILE_QUEUED) front.push_back(s);
    }
    // Only this view's tiles are worth computing, in their order: those an
    // earlier view asked for and no thread has begun are given up (a zoom
    // passes through many views that nobody looks at again).
    for (int32_t q : c->queue) {
        SonogramSlot& slot = c->slots[static_cast<size_t>(q)];
        if (slot.used == c->stamp) continue;
        c->where.erase(tiles_key(slot.level, slot.index));
        slot.state = TILE_FREE;
        slot.level = -1;
        slot.index = -1;
        // A tile that a pause had put back loses its finished columns here too.
        slot.done.store(0, std::memory_order_relaxed);
    }
    c->queue.assign(front.begin(), front.end());
    if (!front.empty()) {
        hold.unlock();
        c->wake.notify_all();
    }
    return all ? 1 : 0;
}

// Takes no lock: the map changes on the asking thread alone. Columns can be read while their tile
// is still being computed. The pointer holds until the next want or change of sound, which may
// give the slot to another tile.
const uint8_t* sonogram_tiles_column(SonogramTiles* c, int32_t level, int64_t column) {
    if (column < 0) return nullptr;
    auto found = c->where.find(tiles_key(level, column / SONOGRAM_TILE_COLUMNS));
    if (found == c->where.end()) return nullptr;
    const SonogramSlot& s = c->slots[static_cast<size_t>(found->second)];
    int32_t k = static_cast<int32_t>(column % SONOGRAM_TILE_COLUMNS);
    // Columns are finished from the first on, so with 32 done column 31 is given and column 32 is
    // not.
    if (s.done.load(std::memory_order_acquire) <= k) return nullptr;
    return s.data + static_cast<int64_t>(k) * SONOGRAM_BINS;
}

int32_t sonogram_tiles_range(SonogramTiles* c, double* low_db, double* high_db) {
    std::lock_guard<std::mutex> hold(c->lock);
    if (!c->survey_ready) return 0;
    *low_db = c->low_db;
    *high_db = c->high_db;
    return 1;
}

// Call with the lock held. Looks at slots bearing the latest stamp, so tiles that found no slot
// are not waited for.
static bool tiles_complete(const SonogramTiles* c) {
    if (c->sound.samples == nullptr) return true;
    if (!c->survey_ready) return false;
    for (const SonogramSlot& s : c->slots)
        if (s.used == c->stamp && s.state != TILE_READY) return false;
    return true;
}

int32_t sonogram_tiles_work(SonogramTiles* c, int32_t most) {
    std::unique_lock<std::mutex> hold(c->lock);
    int32_t was = c->paused.load(std::memory_order_relaxed);
    // Lifted so that the caller can compute even in a paused cache, then put back. The survey
    // counts as one piece and so does a tile: with the survey due and two tiles queued, asking for
    // 5 returns 3.
    c->paused.store(0, std::memory_order_relaxed);
    int32_t done = 0;
    while (done < most && tiles_work_one(c, hold, &c->transforms.back())) ++done;
    c->paused.store(was, std::memory_order_relaxed);
    return done;
}

int32_t sonogram_tiles_threads(const SonogramTiles* c) { return static_cast<int32_t>(c->threads.size()); }

void sonogram_tiles_wait(SonogramTiles* c) {
    if (c->threads.empty()) {
        sonogram_tiles_work(c, INT32_MAX);
        return;
    }
    // A paused cache would never complete, so waiting lifts the pause and leaves it lifted.
    sonogram_tiles_resume(c);
    std::unique_lock<std::mutex> hold(c->lock);
    c->done.wait(hold, [&] { return tiles_complete(c); });
}

// Moves when the survey ends, when a tile is finished or put back and when the sound changes, but
// not for single columns within a tile.
int64_t sonogram_tiles_generation(SonogramTiles* c) { return c->generation.load(std::memory_order_acquire); }

int64_t sonogram_tiles_bytes(const SonogramTiles* c) {
    // These three vectors get their size in sonogram_tiles_new and keep it, so the figure does not
    // change with use.
    return static_cast<int64_t>(c->data.size() + c->slots.size() * sizeof(SonogramSlot) +
                                c->transforms.size() * sizeof(SonogramTransform));
}
