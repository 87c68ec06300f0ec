/*
 * Plays a loaded sound into the studio's live take in step with the frames. The loader fills the
 * feed with samples, and the listen hook begins a take and sets the feed's counters to zero. Each
 * frame then turns the time run so far into a sample count, puts the missing samples through the
 * ring and drains it before the application's tick. The take's state is shared under live->lock,
 * which is not recursive, so no function here may call another that takes it while holding it.
 */
#include "headless/listen_from.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "analysis/wav.h"
#include "app/app_live.h"
#include "core/sound.h"

int32_t headless_feed_load(HeadlessFeed* feed, const char* path, char* why, int32_t why_size) {
    WavCheck check = {};
    FileData file = file_load(path, &check, FILE_PATHS_SYSTEM);
    WavPlainData plain = {};
    // Without data the reason file_load left in check stands; with data the format's own check
    // replaces it.
    if (file.data != nullptr) check = wav_check(file.data, file.size);
    if (file.data == nullptr || check.reason != WAV_OK || !wav_plain_data(file.data, file.size, file.size, &plain)) {
        char reason[WAV_REASON_SIZE];
        // A file can pass the check and still give no plain data; WAV_OK would then be no reason
        // to print.
        wav_describe(check.reason != WAV_OK ? check : WavCheck{WAV_NO_DATA, 0}, reason);
        std::snprintf(why, static_cast<size_t>(why_size), "%s", reason);
        std::free(file.data);
        return 0;
    }
    int64_t step = plain.stereo ? 4 : 2;
    // The division drops a last incomplete frame: 10 bytes of stereo give 2 samples.
    int64_t count = plain.length / step;
    feed->sound.resize(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* at = file.data + plain.data_at + i * step;
        // Little-endian, low byte first: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives -1. With
        // stereo the step of 4 passes over the second channel.
        feed->sound[static_cast<size_t>(i)] = static_cast<int16_t>(static_cast<uint16_t>(at[0] | at[1] << 8));
    }
    std::free(file.data);
    return 1;
}

static int32_t headless_feed_answer(char path[APP_PATH_SIZE], void* user) {
    return dialog_script_answer(path, static_cast<HeadlessFeed*>(user)->dialog);
}

// Begins or ends a take, as the viewer's input does, on the frame's thread.
static int32_t headless_feed_listen(int32_t on, void* user) {
    HeadlessFeed* feed = static_cast<HeadlessFeed*>(user);
    AppLive* live = feed->app->live;
    if (live == nullptr) return 0;
    // Must come before the lock below, since headless_feed_end takes the same one.
    if (!on) return headless_feed_end(feed);
    if (!feed->input) {
        std::fprintf(stderr,
                     "velmora-headless: no sound input (--listen-from names a file as one); nothing is recorded\n");
        return 0;
    }
    std::lock_guard<std::mutex> hold(live->lock);
    // Asked again during a take, it reports success and leaves the counters alone.
    if (live->active) return 1;
    app_live_ring(live);
    // A fixed start time: the same command line names the same take, and
    // the next free name when one is there.
    std::tm when = {};
    // tm_year counts from 1900 and tm_mon stays 0: 1 January 2027, midnight.
    when.tm_year = 127;
    when.tm_mday = 1;
    if (!app_live_begin(live, feed->app->options.analysis, feed->folder, &when, PitchRunSink{})) {
        std::fprintf(stderr, "velmora-headless: --listen-from: %s (%s)\n", take_reason_text(live->take.stopped),
                     feed->folder);
        return 0;
    }
    // Each take hears the file from its first sample.
    feed->fed = 0;
    feed->due_ms = 0;
    feed->begun += 1;
    return 1;
}

static int32_t headless_feed_save(char path[APP_PATH_SIZE], const char* suggested, int32_t kind, void* user) {
    DialogScript* dialog = static_cast<HeadlessFeed*>(user)->dialog;
    return dialog_script_host(dialog).save_file_dialog(path, suggested, kind, dialog);
}

static void headless_feed_saved(const char* path, void* user) {
    DialogScript* dialog = static_cast<HeadlessFeed*>(user)->dialog;
    dialog_script_host(dialog).file_saved(path, dialog);
}

static void headless_feed_clip(const char* text, void* user) {
    DialogScript* dialog = static_cast<HeadlessFeed*>(user)->dialog;
    dialog_script_host(dialog).set_clipboard(text, dialog);
}

AppHost headless_feed_host(HeadlessFeed* feed) {
    // The scripted dialog's seams, each handed the script as before.
    AppHost host = dialog_script_host(feed->dialog);
    // From here each hook gets the feed as its user, not the script, so the script's own hooks
    // can't stay in place: the wrappers above fetch the dialog from the feed and pass that on.
    host.user = feed;
    host.open_file_dialog = headless_feed_answer;
    host.open_sound_dialog = nullptr;
    // A seam the script leaves null stays null, as its wrapper would call through it.
    if (host.save_file_dialog != nullptr) host.save_file_dialog = headless_feed_save;
    if (host.file_saved != nullptr) host.file_saved = headless_feed_saved;
    if (host.set_clipboard != nullptr) host.set_clipboard = headless_feed_clip;
    host.listen = headless_feed_listen;
    return host;
}

void headless_feed_frame(HeadlessFeed* feed, uint32_t ms) {
    AppLive* live = feed->app->live;
    if (live != nullptr) {
        std::lock_guard<std::mutex> hold(live->lock);
        if (live->active) {
            // The samples due by the end of this frame, counted from the
            // take's start in whole milliseconds: no rounding accumulates.
            feed->due_ms += ms;
            // At 44100 Hz and 16 ms a frame, 705 samples are due after the first frame and 1411
            // after the second, which so brings 706.
            int64_t due = feed->due_ms * SOUND_SAMPLE_RATE / 1000;
            int64_t total = static_cast<int64_t>(feed->sound.size());
            if (due > total) due = total;
            while (feed->fed < due) {
                int64_t n = due - feed->fed < LIVE_DRAIN_PIECE ? due - feed->fed : LIVE_DRAIN_PIECE;
                // fed grows by what the put returns, not by n, so samples it did not take are
                // offered again after the drain.
                feed->fed += live_ring_put(&live->ring, feed->sound.data() + feed->fed, static_cast<int32_t>(n), 1);
                app_live_drain(live);
            }
            app_live_drain(live);
        }
    }
    app_tick(feed->app, ms);
}

int32_t headless_feed_end(HeadlessFeed* feed) {
    AppLive* live = feed->app->live;
    if (live == nullptr) return 0;
    std::lock_guard<std::mutex> hold(live->lock);
    // Makes a second call harmless: with no take going on it returns 0 and prints nothing.
    if (!live->active) return 0;
    int32_t whole = app_live_end(live);
    std::fprintf(stderr, "velmora-headless: take %s: %lld samples fed, %lld in the file%s\n", live->path,
                 static_cast<long long>(feed->fed), static_cast<long long>(live->take.written / 2),
                 whole ? "" : ", not whole");
    return 1;
}
