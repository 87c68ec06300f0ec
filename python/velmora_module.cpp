// The native half of the Python module `velmora`: one call that analyses a
// file or samples in memory exactly as velmora-pitch does (the batch tool's
// own analysis of an input, so the same frames, bits and refusals), and the
// record of its track, which hands out numpy arrays and the batch tool's
// formats. The Python half (velmora/__init__.py) checks the arguments and
// turns refusals into the exceptions Python code expects.
//
// numpy is imported only when the first arrays are made, so that importing
// the module stays cheap.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "analysis/method.h"
#include "analysis/pitch.h"
#include "analysis/track.h"
#include "analysis/track_format.h"
#include "analysis/wav.h"
#include "convert/convert.h"
#include "pitch/batch.h"
#include "pitch/cli.h"
#include "pitch/note_format.h"

namespace py = pybind11;

// One analysed input: the batch tool's track record and what the formats
// need beside it.
struct VelmoraTrack {
    PitchTrack track;
    PitchMethodId method;
    int32_t center;              // times are frame centres
    double tuning;               // A4 in hertz for the CSV's midi column
    std::string name;            // the input's path as given (bytes), empty for samples
    std::string converted_from;  // the converted source, empty when none was
};

// A refusal on its way to the Python half: the reason as velmora-pitch
// gives it, and which kind of exception it becomes.
struct VelmoraRefusal {
    std::string why;
    const char* kind;
};

// The kind of exception for a refusal: the file itself could not be had
// (the Python half raises OSError), memory ran out, or the input is no
// sound the tool analyses ("value").
static const char* velmora_refusal_kind(WavReason reason) {
    switch (reason) {
    case WAV_PATH_TOO_LONG:
    case WAV_PATH_TOO_LONG_SYSTEM:
        return "path_too_long";
    case WAV_NOT_FOUND:
        return "not_found";
    case WAV_NOT_REGULAR:
        return "not_regular";
    case WAV_UNREADABLE:
        return "unreadable";
    case WAV_OUT_OF_MEMORY:
        return "memory";
    default:
        return "value";
    }
}

// The sample type of a buffer the Python half has checked: native int16,
// float32 or float64.
static ConvertType velmora_sample_type(const py::buffer_info& info) {
    if (info.itemsize == 2) return CONVERT_INT16;
    return info.itemsize == 4 ? CONVERT_FLOAT32 : CONVERT_FLOAT64;
}

// The frames of a run as its sink hands them over, kept, and the flag that
// stops the run at its next window.
struct VelmoraKept {
    PitchTrack frames;
    std::atomic<int32_t> stop{0};
};

static int32_t velmora_keep(void* user, const TrackFrames& f) {
    VelmoraKept* kept = static_cast<VelmoraKept*>(user);
    PitchTrack* t = &kept->frames;
    t->starts.insert(t->starts.end(), f.starts, f.starts + f.count);
    t->estimates.insert(t->estimates.end(), f.estimates, f.estimates + f.count);
    if (f.prominence != nullptr) t->prominence.insert(t->prominence.end(), f.prominence, f.prominence + f.count);
    if (f.confidence != nullptr) t->confidence.insert(t->confidence.end(), f.confidence, f.confidence + f.count);
    return kept->stop.load(std::memory_order_relaxed) == 0;
}

// How often a call looks for a signal (Ctrl-C) while its run goes on: the
// run stops at its next window, a few milliseconds of work further.
constexpr std::chrono::milliseconds VELMORA_SIGNAL_CHECK{20};

// Runs `analyse` on a thread of its own, the GIL released, while this
// thread looks for signals; one that raises (KeyboardInterrupt) stops the
// run, which gives back what it held, and is raised here.
static int32_t velmora_run_interruptible(VelmoraKept* kept, const std::function<int32_t()>& analyse) {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    int32_t ok = 0;
    bool interrupted = false;
    std::exception_ptr failure;
    {
        py::gil_scoped_release unlocked;
        std::thread worker([&] {
            int32_t result = 0;
            try {
                result = analyse();
            } catch (...) {
                failure = std::current_exception();  // memory, raised here as Python's error
            }
            std::lock_guard<std::mutex> hold(lock);
            ok = result;
            done = true;
            finished.notify_all();
        });
        {
            std::unique_lock<std::mutex> hold(lock);
            while (!done && !interrupted) {
                if (finished.wait_for(hold, VELMORA_SIGNAL_CHECK, [&] { return done; })) break;
                hold.unlock();
                {
                    py::gil_scoped_acquire held;
                    interrupted = PyErr_CheckSignals() != 0;
                }
                hold.lock();
            }
        }
        if (interrupted) kept->stop.store(1, std::memory_order_relaxed);
        worker.join();
    }
    if (interrupted) throw py::error_already_set();
    if (failure) std::rethrow_exception(failure);
    return ok;
}

// Runs the tool's analysis of `source` (the path as bytes, or a buffer of
// samples, one or two dimensions, as the Python half hands them over) with
// the GIL released, interruptible by a signal (velmora_run_interruptible);
// `name` gets the path. Returns what batch_analyse_input returns.
static int32_t velmora_run_source(py::object source, int64_t rate, const CliOptions& options,
                                  const TrackRequest& request, VelmoraKept* kept, PitchTrack* track,
                                  BatchOutcome* outcome, std::string* name) {
    if (py::isinstance<py::bytes>(source)) {
        *name = source.cast<std::string>();
        return velmora_run_interruptible(kept, [&] {
            return batch_analyse_input({name->c_str(), nullptr}, options, request, track, outcome);
        });
    }
    py::buffer_info info = source.cast<py::buffer>().request();
    ConvertSamples samples = {};
    samples.data = info.ptr;
    samples.type = velmora_sample_type(info);
    samples.frames = info.shape[0];
    samples.channels = info.ndim == 2 ? info.shape[1] : 1;
    samples.frame_step = info.strides[0] / info.itemsize;
    samples.channel_step = info.ndim == 2 ? info.strides[1] / info.itemsize : 1;
    samples.rate = rate;
    return velmora_run_interruptible(kept, [&] {
        return batch_analyse_input({nullptr, &samples}, options, request, track, outcome);
    });
}

// Analyses `source` (velmora_run_source) by `method`.
static VelmoraTrack velmora_analyse(py::object source, int64_t rate, const std::string& method, int32_t threads,
                                    int32_t center, double tuning) {
    CliOptions options{};
    if (!pitch_method_find(method.data(), method.size(), &options.method)) {
        char words[128];
        pitch_method_list(words, sizeof words, "', '", "' or '");
        throw py::value_error("method is '" + std::string(words) + "' (got '" + method + "')");
    }
    TrackRequest request = {threads, 1, nullptr, nullptr};
    VelmoraKept kept;
    TrackSink sink = {&kept, velmora_keep};
    request.sink = &sink;
    VelmoraTrack result;
    result.method = options.method;
    result.center = center;
    result.tuning = tuning;
    BatchOutcome outcome;
    int32_t ok = velmora_run_source(source, rate, options, request, &kept, &result.track, &outcome, &result.name);
    if (!ok) throw VelmoraRefusal{outcome.why, velmora_refusal_kind(outcome.reason)};
    // A streamed run keeps only the track's length and layout; its frames
    // are the ones kept on their way.
    result.track.starts = std::move(kept.frames.starts);
    result.track.estimates = std::move(kept.frames.estimates);
    result.track.prominence = std::move(kept.frames.prominence);
    result.track.confidence = std::move(kept.frames.confidence);
    result.converted_from = std::move(outcome.converted_from);
    return result;
}

// A new float64 array of `n` values, the i-th `value(i)`.
template <typename Value>
static py::array_t<double> velmora_doubles(size_t n, Value value) {
    py::array_t<double> out(static_cast<py::ssize_t>(n));
    double* at = out.mutable_data();
    for (size_t i = 0; i < n; ++i) at[i] = value(i);
    return out;
}

// The track as numpy arrays: time, frequency (NaN where unvoiced), voiced,
// confidence (NaN where the method has none), cpp_db.
static py::tuple velmora_arrays(const VelmoraTrack& self) {
    const PitchTrack& t = self.track;
    size_t n = t.starts.size();
    constexpr double NONE = std::numeric_limits<double>::quiet_NaN();
    py::array_t<double> time = velmora_doubles(n, [&](size_t i) { return format_time(t, i, self.center); });
    py::array_t<double> frequency = velmora_doubles(
        n, [&](size_t i) { return t.estimates[i] > 0.0f ? static_cast<double>(t.estimates[i]) : NONE; });
    py::array_t<bool> voiced(static_cast<py::ssize_t>(n));
    bool* v = voiced.mutable_data();
    for (size_t i = 0; i < n; ++i) v[i] = t.estimates[i] > 0.0f;
    bool has_confidence = pitch_method(self.method)->has_confidence && t.confidence.size() == n;
    py::array_t<double> confidence =
        velmora_doubles(n, [&](size_t i) { return has_confidence ? static_cast<double>(t.confidence[i]) : NONE; });
    py::array_t<double> cpp_db = velmora_doubles(
        n, [&](size_t i) { return i < t.prominence.size() ? static_cast<double>(t.prominence[i]) : NONE; });
    return py::make_tuple(time, frequency, voiced, confidence, cpp_db);
}

// The track in one of the batch tool's formats, by its word; CSV with
// every column.
static py::bytes velmora_format(const VelmoraTrack& self, const std::string& kind) {
    TrackFormatOptions options{};
    options.time_center = self.center;
    options.tuning = self.tuning;
    if (!track_format_find(kind, &options.format))
        throw py::value_error("the format is " + track_format_list(", ", " or "));
    // Every column, where the format has columns to choose.
    for (int32_t k = 0; k < TRACK_COLUMN_COUNT; ++k) options.columns.push_back(static_cast<TrackColumn>(k));
    std::string text;
    {
        py::gil_scoped_release unlocked;
        text = format_track(self.track, options, self.name);
    }
    return py::bytes(text);
}

// The notes of one input, as velmora-pitch --notes finds them.
struct VelmoraNotes {
    std::vector<Note> notes;
    double duration;
};

// A run's frames into the note segmenter, the stop flag of an interrupt kept.
struct VelmoraNoteSink {
    VelmoraKept kept;
    NoteCollector collector;
};

static int32_t velmora_note_frames(void* user, const TrackFrames& frames) {
    VelmoraNoteSink* sink = static_cast<VelmoraNoteSink*>(user);
    note_collect_frames(&sink->collector, frames);
    return sink->kept.stop.load(std::memory_order_relaxed) == 0;
}

// The notes of `source` (velmora_run_source) under the reference `tuning`.
static VelmoraNotes velmora_analyse_notes(py::object source, int64_t rate, int32_t threads, double tuning) {
    CliOptions options{};
    options.method = PITCH_METHOD_ACCURATE;
    options.notes = 1;
    options.track.tuning = tuning;
    TrackRequest request = {threads, 0, nullptr, nullptr, PITCH_METHOD_ACCURATE};
    request.level = 1;
    VelmoraNoteSink note_sink;
    note_collect_begin(&note_sink.collector, cli_tuning(options));
    TrackSink sink = {&note_sink, velmora_note_frames};
    request.sink = &sink;
    PitchTrack track;
    BatchOutcome outcome;
    std::string name;
    int32_t ok = velmora_run_source(source, rate, options, request, &note_sink.kept, &track, &outcome, &name);
    if (!ok) throw VelmoraRefusal{outcome.why, velmora_refusal_kind(outcome.reason)};
    note_collect_end(&note_sink.collector, track);
    VelmoraNotes result;
    result.notes = std::move(note_sink.collector.notes);
    result.duration = static_cast<double>(track.data_bytes / track.bytes_per_frame) / PITCH_SAMPLE_RATE;
    return result;
}

// The notes' columns as numpy arrays, in the CSV's order (midi as int64).
static py::tuple velmora_note_arrays(const VelmoraNotes& self) {
    const std::vector<Note>& n = self.notes;
    py::array_t<int64_t> midi(static_cast<py::ssize_t>(n.size()));
    int64_t* m = midi.mutable_data();
    for (size_t i = 0; i < n.size(); ++i) m[i] = n[i].midi;
    return py::make_tuple(velmora_doubles(n.size(), [&](size_t i) { return n[i].start_s; }),
                          velmora_doubles(n.size(), [&](size_t i) { return n[i].end_s; }), midi,
                          velmora_doubles(n.size(), [&](size_t i) { return n[i].cents; }),
                          velmora_doubles(n.size(), [&](size_t i) { return n[i].hz; }),
                          velmora_doubles(n.size(), [&](size_t i) { return n[i].drift_cents; }),
                          velmora_doubles(n.size(), [&](size_t i) { return n[i].vibrato_hz; }),
                          velmora_doubles(n.size(), [&](size_t i) { return n[i].vibrato_cents; }));
}

// The notes in one of --notes' formats, by its word.
static py::bytes velmora_note_format(const VelmoraNotes& self, const std::string& kind) {
    for (int32_t k = 0; k < CLI_NOTES_COUNT; ++k)
        if (kind == CLI_NOTES_WORDS[k])
            return py::bytes(note_format_text(self.notes, static_cast<CliNoteFormat>(k), self.duration));
    throw py::value_error("the format is csv, midi or textgrid");
}

PYBIND11_MODULE(_velmora, m) {
    m.doc() = "The native half of velmora: the analysis and the formats of velmora-pitch.";
    // The module holds the exception type; the translator keeps a plain
    // pointer, since a static Python object would be released after the
    // interpreter is gone.
    static PyObject* refused = py::exception<VelmoraRefusal>(m, "Refused").release().ptr();
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const VelmoraRefusal& refusal) {
            PyErr_SetObject(refused, py::make_tuple(refusal.why, refusal.kind).ptr());
        }
    });
    py::class_<VelmoraTrack>(m, "NativeTrack")
        .def_property_readonly("method",
                               [](const VelmoraTrack& self) -> std::string { return pitch_method(self.method)->word; })
        .def_property_readonly("converted_from",
                               [](const VelmoraTrack& self) -> py::object {
                                   if (self.converted_from.empty()) return py::none();
                                   return py::str(self.converted_from);
                               })
        .def_property_readonly("duration",
                               [](const VelmoraTrack& self) -> double {
                                   const PitchTrack& t = self.track;
                                   return static_cast<double>(t.data_bytes / t.bytes_per_frame) / PITCH_SAMPLE_RATE;
                               })
        .def("arrays", &velmora_arrays)
        .def("format", &velmora_format);
    m.def("analyse", &velmora_analyse, py::arg("source"), py::arg("rate"), py::arg("method"), py::arg("threads"),
          py::arg("center"), py::arg("tuning"));
    py::class_<VelmoraNotes>(m, "NativeNotes")
        .def_property_readonly("duration", [](const VelmoraNotes& self) { return self.duration; })
        .def("arrays", &velmora_note_arrays)
        .def("format", &velmora_note_format);
    m.def("analyse_notes", &velmora_analyse_notes, py::arg("source"), py::arg("rate"), py::arg("threads"),
          py::arg("tuning"));
    m.attr("NOTE_COLUMNS") = NOTE_CSV_HEAD;
    m.def("default_threads", &batch_default_threads);
    // The methods' words, from their one table, in its order.
    py::tuple methods(static_cast<size_t>(PITCH_METHOD_COUNT));
    for (int32_t id = 0; id < PITCH_METHOD_COUNT; ++id) methods[static_cast<size_t>(id)] = pitch_method(id)->word;
    m.attr("METHODS") = methods;
    m.attr("RATE") = PITCH_SAMPLE_RATE;
    m.attr("MAX_THREADS") = CLI_MAX_THREADS;
}
