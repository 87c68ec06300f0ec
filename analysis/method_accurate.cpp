// The accurate method (analysis/accurate.h) as a method record: a frame's
// record is its candidates, read from the window around the frame and
// shown by their best guess while the run goes on; the streamed decoder is
// the finishing step's state, and settles each frame ACCURATE_LOOKAHEAD
// frames after it was taken, with its confidence.
#include "analysis/accurate.h"
#include "analysis/method.h"
#include "analysis/track.h"

static_assert(ACCURATE_CONTEXT * 2 + PITCH_FRAME_SIZE == ACCURATE_WINDOW, "the window is the frame and its context");

static void accurate_method_analyse(const float* samples, void* record) {
    accurate_analyse(samples, static_cast<AccurateFrame*>(record));
}

static float accurate_method_provisional(const void* record) {
    return accurate_provisional(static_cast<const AccurateFrame*>(record));
}

static int32_t accurate_method_finish(void* state, const void* records, int32_t pending, int32_t ended, float* hz,
                                      float* confidence) {
    AccurateDecoder* decoder = static_cast<AccurateDecoder*>(state);
    float unwanted = 0.0f;
    if (!ended) {
        const AccurateFrame* newest = static_cast<const AccurateFrame*>(records) + (pending - 1);
        return accurate_decoder_push(decoder, newest, hz, confidence != nullptr ? confidence : &unwanted);
    }
    int32_t done = 0;
    while (done < pending &&
           accurate_decoder_finish(decoder, &hz[done], confidence != nullptr ? &confidence[done] : &unwanted))
        ++done;
    return done;
}

extern const PitchMethod METHOD_ACCURATE;
const PitchMethod METHOD_ACCURATE = {
    PITCH_METHOD_ACCURATE,
    PITCH_METHOD_WORDS[PITCH_METHOD_ACCURATE],
    1,
    ACCURATE_CONTEXT,
    ACCURATE_CONTEXT,
    sizeof(AccurateFrame),
    sizeof(AccurateDecoder),
    ACCURATE_LOOKAHEAD,
    accurate_method_analyse,
    accurate_method_provisional,
    accurate_method_finish,
};

// Kept beside the record for the callers that want the candidates' track
// of a sound in memory at once: the export's run with this method.
AccurateTrack accurate_track(const SoundData* sound, int32_t threads) {
    static constexpr int32_t MOST_THREADS = 64;
    TrackRequest request = {threads < 1              ? 1
                            : threads > MOST_THREADS ? MOST_THREADS
                                                     : threads,
                            0, nullptr, nullptr, PITCH_METHOD_ACCURATE};
    PitchTrack run;
    track_of_sound(sound, request, &run);
    AccurateTrack track;
    track.starts.assign(run.starts.begin(), run.starts.end());
    track.estimates = std::move(run.estimates);
    track.confidence = std::move(run.confidence);
    return track;
}
