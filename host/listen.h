// Listening: a take from the platform's sound input, started at start-up by
// `--listen` or by the studio's Listen control. The host keeps the device;
// the ring, the take and the live analysis are the application's record of
// the open take (app/app_live.h), which the studio draws. The device's
// thread fills the ring; a thread of its own drains it every
// HOST_LISTEN_PASS_MS (so that a modal dialog holding the render thread
// loses nothing; the studio's frames drain it too) into the take
// (live/take.h) and the live analysis (live/live.h) by the viewer's
// method, whose final frames can go to a CSV file as they are decided
// (`--live-track`, the lines velmora-pitch writes for the saved take). The live track's lines go on file whole, each time
// the take's header is brought up to date, so that a kill leaves both
// files at about the same point. The take ends when the window closes, when
// the device fails or when the take cannot be written: each with its reason
// on stderr and on screen, and the file kept. A live track that cannot be
// written is told the same way and stops; the take goes on. Ending a take
// finishes its file before the device is closed, and the device is closed
// without the lock held, so that a device that stalls in its close loses
// nothing and blocks no other thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "app/app_live.h"
#include "core/path.h"
#include "live/latency.h"
#include "live/live.h"

constexpr uint32_t HOST_LISTEN_WHY_SIZE = 256;  // a device's or a take's reason, terminator included
constexpr uint32_t HOST_LISTEN_PASS_MS = 10;    // between two drains of the ring

// What --listen asks for.
struct HostListenAsk {
    int32_t listen;                  // 1 to take from the start
    char input[PATH_CAPACITY];       // the device's name, or empty for the system's default
    char takes[PATH_CAPACITY];       // the takes' folder
    char live_track[PATH_CAPACITY];  // where the live track goes as CSV, or empty
    int32_t latency;                 // 1: the sound-to-screen time of each take on stderr (--latency)
    TakeReason no_takes;             // why `takes` is empty, when the backend found no folder (TAKE_OK: none)
};

struct HostListen {
    HostListenAsk ask;  // what start-up asked for
    int32_t method;     // the viewer's PitchMethodId
    // The take's record: the application's (app_global.live) once the
    // viewer has one, else `own`. Its lock serialises the listening
    // thread's passes, the stop at close and the studio's frames.
    AppLive* live;
    AppLive own;
    int32_t thread_started;  // 1 once the listening thread runs
    // The stamps of the sound-to-screen time, with --latency: made by the
    // first take, then the render thread's and the device thread's.
    std::unique_ptr<LiveLatency> latency;
    // the live track's file
    FILE* track;
    std::vector<char> track_lines;  // the live track's lines not yet on file
    int64_t track_flushes;          // the take's header updates when they last went out
    int64_t track_bytes;            // the live track's bytes on file, all whole lines
    int32_t failed;                 // 1 once a take was not whole or its live track not written: exit status 1
};

extern HostListen host_listen;

// Opens the input and the take and begins. Returns 1, or 0 after telling
// the reason (stderr and screen): the device (none, busy, not found) or the
// take's file (no folder, disk full). A live track that cannot be written,
// or whose path is the take's, is told and not kept; the take goes on.
int32_t host_listen_start(HostListen* listen, const HostListenAsk* ask, int32_t method);

// One pass: drains the ring; ends the take with its reason when the device
// or the take has failed.
void host_listen_pass(HostListen* listen);

// The take's record `listen` works on (its own until the viewer's is given).
AppLive* host_listen_live(HostListen* listen);

// The studio's Listen control (AppHost::listen): `on` 1 begins a take as
// --listen asks for it (the listening thread started with the first), 0
// ends the one going on. Returns 1 when a take goes on after a begin or
// none after an end.
int32_t host_listen_switch(int32_t on, void* user);

// The listening thread: a pass over host_listen every HOST_LISTEN_PASS_MS.
[[noreturn]] void host_listen_thread();

// The program closes: the take it ends is not opened by the interface,
// whose thread the close waits for.
void host_listen_closing(HostListen* listen);

// Ends the take (nothing when none goes on): the device closed, the last
// samples drained, every frame final, the file complete, and one line on
// stderr with the counts; `why` (null for none) is told on screen too.
void host_listen_stop(HostListen* listen, const char* why);
