#include "analysis/track.h"

// DISPATCH POINT for --analysis accurate. The accurate estimator is built
// apart; binding it means returning its whole-track function here (adapted
// to TrackAccurateFn: frame starts in bytes of the samples, estimates in
// hertz, 0 where unvoiced, and a confidence per frame). Until then the tool
// refuses --analysis accurate with a usage error.
TrackAccurateFn track_accurate_method() { return nullptr; }
