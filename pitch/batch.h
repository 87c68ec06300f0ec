// The velmora-pitch program over many inputs: the inputs gathered (files,
// folders walked in sorted order, lists on standard input), each analysed
// (streamed through the built-in reader, or converted), its track written
// to standard output or under the output folder (mirroring the input
// folder, complete files only), progress on a terminal, a summary and the
// exit status. The analysis of one input is the tool's for every front
// end: the program's workers and the Python module call the same function.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/track.h"
#include "analysis/wav.h"
#include "convert/convert.h"
#include "pitch/cli.h"

// Runs the program; returns its exit status (0 all analysed, 1 any input
// failed or an output could not be written, 2 a bad command line).
int batch_main(int argc, char** argv);

// The threads velmora-pitch runs on when not told: the processors this
// process may use (core/cores.h), 1 ... CLI_MAX_THREADS.
int32_t batch_default_threads();

// One input: the file at `path`, or when `path` is null the samples in
// memory (which the analysis only reads).
struct BatchInput {
    const char* path;
    const ConvertSamples* samples;
};

// What the analysis of one input says beside its track.
struct BatchOutcome {
    std::string why;             // when it failed: one line, as velmora-pitch prints it after the path
    WavReason reason;            // the built-in reader's reason when its refusal is the one given, else WAV_OK
    std::string converted_from;  // the source that was converted ("48000 Hz 24-bit FLAC"); empty if none was
    std::string ended_early;     // "ends early at S s (...)" when the file is shorter than its header says
};

// Analyses `input` as velmora-pitch does with `options` (the method,
// --strict, --always-convert): a file through the built-in reader, and
// through the converter when the reader refuses it for its form; samples
// as they are when they are 16-bit at 44100 Hz in one or two channels
// (without a copy when they lie as interleaved frames), else converted.
// `request` says the threads, the prominence and where progress goes (the
// method is taken from `options`).
// Returns 1 with `track` filled, or 0 with the reason in `outcome`; its
// `reason` tells a file that could not be had (WAV_PATH_TOO_LONG_SYSTEM,
// WAV_NOT_FOUND, WAV_NOT_REGULAR, WAV_UNREADABLE) from one that is no sound.
int32_t batch_analyse_input(const BatchInput& input, const CliOptions& options, const TrackRequest& request,
                            PitchTrack* track, BatchOutcome* outcome);
