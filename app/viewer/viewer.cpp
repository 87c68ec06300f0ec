// app_init: the interface chosen once, then the shared start-up.
#include "app/viewer/viewer.h"

#include "app/classic/classic_app.h"
#include "app/studio/studio_app.h"

// Maps an interface number to the address of one of two tables, never null, and starts the app
// with it.
const AppInterface* app_interface_for(int32_t ui) {
    return ui == APP_UI_STUDIO ? &STUDIO_APP_INTERFACE : &CLASSIC_APP_INTERFACE;
}

int32_t app_init(AppState* app, const AppOptions* options, const AppHost* host, int32_t screen_width,
                 int32_t screen_height) {
    // `options` is dereferenced here, before app_start runs, so it must not be null.
    return app_start(app, app_interface_for(options->ui), options, host, screen_width, screen_height);
}
