// A platform without an operating system: a memory sound ring whose play
// position the test sets, a bitmap whose formats can be refused, a clock
// that moves only when told, and a log of what the host asked for. It is
// the test host of the shared code in host/.
#pragma once

#include <cstdint>

#include "host/audio_out.h"
#include "host/platform.h"

constexpr int32_t FAKE_MAX_LOCKS = 8;

struct FakeLock {
    uint32_t offset;
    uint32_t bytes;
};

struct FakePlatform {
    // sound
    uint8_t ring[AUDIO_BUFFER_BYTES];
    uint32_t play_pos;               // what platform_sound_position reports
    int32_t position_fails;          // 1: the position cannot be read
    int32_t lock_fails;              // 1: every lock fails
    int32_t playing;                 // platform_sound_play was called
    int32_t no_device;               // 1: sound_create fails, as without a sound device
    FakeLock locks[FAKE_MAX_LOCKS];  // the successful locks, in order
    int32_t lock_count;
    // window and presentation
    int32_t refuse_rgba;  // 1: RGBA bitmaps cannot be made
    int32_t refuse_bgra;
    int32_t resize_fails;
    int32_t bitmap_width;  // the last bitmap made
    int32_t bitmap_height;
    int32_t bitmap_format;
    int32_t bitmap_count;
    HostRect window;  // what platform_window_rects reports
    HostRect client;
    int32_t present_count;
    uint32_t presented_first;  // first pixel of the last present, 0 without pixels
    int32_t presented_with_pixels;
    int32_t present_draw_width;
    int32_t present_draw_height;
    int32_t present_same;   // the last present's `same`
    int32_t present_drops;  // 1: every present reports its frame dropped unseen
    // process
    uint32_t time_ms;
    int32_t quit_posted;
    int32_t drops_finished;
    int32_t told;         // tell_user calls
    char told_title[64];  // the last one's title and text, cut to fit
    char told_text[PLATFORM_PATH_SIZE];
    int32_t told_wait;
    // sound input
    int32_t capture_count;      // devices named by capture_name
    char capture_names[2][32];  // their names
    int32_t capture_busy;       // 1: opening fails, as with a device another program holds
    LiveRing* capture_ring;     // the open device's ring (the test puts its samples there), or null
    char capture_opened[32];    // the name it was opened by, "" for the default
    int32_t capture_dead;       // 1: the open device has failed
    int32_t capture_closes;
    void (*capture_closing)(void* user);  // called by capture_close when set, for a test to look at that moment
    void* capture_closing_user;
    // dialog
    int32_t dialog_calls;
    int32_t dialog_result;
    int32_t dialog_gate_seen;  // host_gate.dialog_open while the dialog was shown
    char dialog_answer[PLATFORM_PATH_SIZE];
    int32_t dialog_filter;  // the sound_filter of the last dialog
    // title
    char title[PLATFORM_PATH_SIZE];  // the last title set
    int32_t title_calls;
};

// Everything of `fake` (the test's own record) back to zero, and this
// platform installed in host_platform with it as the hooks' record.
void fake_platform_reset(FakePlatform* fake);
