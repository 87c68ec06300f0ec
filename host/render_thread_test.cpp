// The render thread as the viewer runs it, against the main thread's close:
// asked to end, a thread at rest on the queue wakes at once and leaves its
// last pass before the process goes on to end, so that nothing the exit
// tears down (the queue's wait among it) is in its use. Run again under
// ThreadSanitizer, which sees any pass left running.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "app/app.h"
#include "host/fake/platform_fake.h"
#include "host/files.h"
#include "host/render.h"

static FakePlatform fake_platform;  // the test host's record, this file's

TEST(HostRenderThreads, TheCloseEndsTheRenderThreadFirst) {
    ASSERT_EQ(chdir(VELMORA_SOURCE_DIR), 0);
    struct Case {
        const char* what;
        int32_t idle_waits;  // 1: the thread rests on the queue between passes
    } cases[] = {{"resting on the queue", 1}, {"running its passes", 0}};
    for (const Case& c : cases) {
        fake_platform_reset(&fake_platform);
        host_platform.idle_waits = c.idle_waits;
        std::memset(&host_render, 0, sizeof host_render);
        std::memset(&app_global, 0, sizeof app_global);
        host_render_end.running.store(0);
        host_render_end.stopping.store(0);
        host_render_end.done = 0;
        AppOptions options = {};
        AppHost host = host_app_host(&host_render.files);
        ASSERT_EQ(app_init(&app_global, &options, &host, 1920, 1080), 1) << c.what;
        const Runtime* rt = &app_global.runtime;
        ASSERT_EQ(host_create_window(rt->surface_width, rt->surface_height, rt->window_width, rt->window_height), 1);
        // Nothing to wait for before the thread has begun.
        host_render_finish();
        std::thread render(host_render_thread);
        while (!host_render_end.running.load()) std::this_thread::yield();
        // A rest lasts HOST_REST_MS (a second) unless woken: the finish wakes
        // it, and the join below returns only once the thread has left.
        host_render_finish();
        render.join();
        EXPECT_EQ(host_render_end.done, 1) << c.what;
    }
}
