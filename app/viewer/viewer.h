// The viewer's choice of interface, above both of them: app_init (declared
// in app/app.h) takes the interface that AppOptions::ui names, and a host
// that must know what the interface wants before start-up (whether it
// listens to keys, whether it has a status line) asks the same table.
#pragma once

#include "app/app.h"

// The interface for an APP_UI_* value: the studio's for APP_UI_STUDIO, the
// classic one for every other.
const AppInterface* app_interface_for(int32_t ui);
