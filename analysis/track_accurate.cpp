#include "analysis/accurate.h"
#include "analysis/track.h"

// The accurate estimator's whole track in the export's record: the same
// frames, each with its voicing as the confidence.
static int32_t track_accurate(const SoundData* sound, int32_t threads, PitchTrack* track) {
    AccurateTrack found = accurate_track(sound, threads);
    track->starts.assign(found.starts.begin(), found.starts.end());
    track->estimates = std::move(found.estimates);
    track->confidence = std::move(found.confidence);
    return 1;
}

TrackAccurateFn track_accurate_method() { return track_accurate; }
