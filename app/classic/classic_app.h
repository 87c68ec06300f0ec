// The classic interface: the viewer as it always was (the logo, "Open Wav",
// "Play" and "Stop", the two bars and the pitch plot), as one record of
// hooks over the application record. Its state is the shared record's own:
// it keeps nothing beside it.
#pragma once

#include "app/app.h"

// The classic interface's hooks, for app_init's choice.
extern const AppInterface CLASSIC_APP_INTERFACE;
