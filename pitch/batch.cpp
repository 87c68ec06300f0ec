#include "pitch/batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/pitch.h"
#include "analysis/prominence.h"
#include "analysis/track.h"
#include "analysis/track_format.h"
#include "analysis/wav.h"
#include "convert/convert.h"
#include "core/cores.h"
#include "pitch/cli.h"
#include "pitch/note_format.h"
#include "pitch/track_stream.h"

namespace fs = std::filesystem;

static constexpr double BATCH_PROGRESS_DELAY = 1.0;   // seconds of work before a progress line shows
static constexpr int BATCH_PROGRESS_PERIOD_MS = 200;  // between updates of the line
static constexpr char BATCH_PART_MARK[] = ".part-";   // between an output's name and its temporary tag
static constexpr size_t BATCH_PART_TAG = 16;          // hexadecimal digits of the tag

// One input: where it is read and where its output goes under -o.
struct BatchJob {
    std::string path;     // as given or found
    fs::path rel;         // relative to the folder given, or the file's own name
    fs::path target;      // with -o: the output file; else empty
    std::string refused;  // why the entry is no path at all (then nothing is read); else empty
};

// What the whole run shares between its workers.
struct BatchState {
    const CliOptions* options;
    const std::vector<BatchJob>* jobs;
    int32_t file_threads;  // threads for each file
    // Threads of workers that found no input left, lent to the runs still
    // going (a long file among short ones).
    std::atomic<int32_t> spare{0};
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    std::atomic<size_t> failed{0};
    std::atomic<size_t> skipped{0};
    std::atomic<int64_t> samples{0};     // audio analysed, in samples
    int64_t bytes_total = 0;             // the inputs' sizes on disk, for the time left
    std::atomic<int64_t> bytes_done{0};  // of them, the files finished
    // Per worker, the file in hand: its size and the sample bytes analysed
    // of it so far (converted files count their converted samples).
    struct Slot {
        std::atomic<int64_t> size{0};
        std::atomic<int64_t> bytes{0};
    };
    std::vector<Slot> slots;
    std::mutex print_lock;        // one stderr line at a time
    bool progress_shown = false;  // a progress line is on the terminal (under print_lock)
};

// A path as shown on standard error: control bytes (0x00 to 0x1f and 0x7f)
// as \xHH, so that a name can neither start a line of its own nor reach the
// terminal as an escape sequence. Every other byte is shown as it is.
static std::string batch_shown(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            out += c;
            continue;
        }
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", u);
        out += hex;
    }
    return out;
}

// One line on standard error, clearing the progress line first.
static void batch_say(BatchState* state, const std::string& line) {
    std::lock_guard<std::mutex> hold(state->print_lock);
    if (state->progress_shown) std::fputs("\r\033[K", stderr);
    state->progress_shown = false;
    std::fputs((line + "\n").c_str(), stderr);
}

// Standard error is a terminal when its descriptor names one; there is no
// such name to read on Windows, where the line never shows.
static bool batch_stderr_is_terminal() {
    std::error_code error;
    fs::path target = fs::read_symlink("/proc/self/fd/2", error);
    if (error) return false;
    std::string name = target.string();
    return name.rfind("/dev/pts/", 0) == 0 || name.rfind("/dev/tty", 0) == 0;
}

static bool batch_sound_name(const fs::path& path, bool converting) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".wav") return true;
    if (!converting) return false;
    static const char* const OTHERS[] = {".wave", ".flac", ".ogg", ".oga", ".opus", ".mp3", ".aif",
                                         ".aiff", ".aifc", ".au",  ".snd", ".caf",  ".w64", ".rf64"};
    for (const char* other : OTHERS)
        if (ext == other) return true;
    return false;
}

// A file given by itself keeps its path under -o when that stays inside
// the output folder (relative, no ".."), else only its name.
static fs::path batch_file_rel(const std::string& given) {
    fs::path p = fs::path(given).lexically_normal();
    if (p.is_absolute() || p.empty()) return fs::path(given).filename();
    for (const fs::path& part : p)
        if (part == "..") return fs::path(given).filename();
    return p;
}

// The walk of one input folder: what it found, and the folders it could
// not read, each a failed input of the run.
struct BatchWalk {
    bool converting;                  // other formats than WAV are taken
    bool quiet;                       // -q: no line for a loop not followed
    std::vector<fs::path> found;      // sound files and what else bears their names
    std::vector<BatchJob> unread;     // folders that could not be listed, with the reason
    std::vector<fs::path> ancestors;  // the folders being listed, as canonical paths
};

// Lists `dir` into `walk`, and the folders under it, following links to
// folders unless one leads back to a folder being listed (a loop, said in
// a line and not followed).
static void batch_walk_folder(const fs::path& dir, BatchWalk* walk) {
    std::error_code error;
    fs::path canonical = fs::canonical(dir, error);
    if (!error && std::find(walk->ancestors.begin(), walk->ancestors.end(), canonical) != walk->ancestors.end()) {
        if (!walk->quiet)
            std::fprintf(stderr, "%s: a link to a folder that holds it; not followed\n",
                         batch_shown(dir.string()).c_str());
        return;
    }
    fs::directory_iterator it(dir, error);
    if (error) {
        walk->unread.push_back({dir.string(), {}, {}, error.message()});
        return;
    }
    walk->ancestors.push_back(canonical);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code kind_error;
        if (it->is_directory(kind_error)) {
            batch_walk_folder(it->path(), walk);
        } else if (batch_sound_name(it->path(), walk->converting)) {
            // Whatever bears a sound file's name is an input: one that is
            // not a regular file (a broken link, a FIFO) fails with its reason.
            walk->found.push_back(it->path());
        }
    }
    if (error) walk->unread.push_back({dir.string(), {}, {}, error.message()});
    walk->ancestors.pop_back();
}

// Every sound file under `dir`, recursively, sorted by path, then every
// folder that could not be read.
static void batch_walk(const std::string& dir, bool converting, bool quiet, std::vector<BatchJob>* jobs) {
    BatchWalk walk = {converting, quiet, {}, {}, {}};
    batch_walk_folder(dir, &walk);
    std::sort(walk.found.begin(), walk.found.end());
    for (const fs::path& p : walk.found) jobs->push_back({p.string(), p.lexically_relative(dir), {}, {}});
    jobs->insert(jobs->end(), walk.unread.begin(), walk.unread.end());
}

// The paths listed on standard input: one per line, or NUL-separated. A
// line holding a NUL byte names no file (every path ends at its first NUL),
// so it is kept only to be refused: most likely a NUL-separated list read
// without -0, where a path cut at the NUL could name an input as an output.
static void batch_read_list(bool nul, std::vector<BatchJob>* jobs) {
    std::string entry;
    auto take = [&] {
        if (!nul && !entry.empty() && entry.back() == '\r') entry.pop_back();
        if (entry.empty()) return;
        if (entry.find('\0') != std::string::npos)
            jobs->push_back({entry, {}, {}, "a NUL byte in a line of the list (a NUL-separated list needs -0)"});
        else
            jobs->push_back({entry, batch_file_rel(entry), {}, {}});
        entry.clear();
    };
    for (int c; (c = std::getchar()) != EOF;) {
        if (c == (nul ? 0 : '\n'))
            take();
        else
            entry.push_back(static_cast<char>(c));
    }
    take();
}

// A conversion as a source of the run: whole 16-bit samples.
static size_t batch_convert_read(void* context, uint8_t* into, size_t want) {
    return 2 * convert_read(static_cast<ConvertStream*>(context), reinterpret_cast<int16_t*>(into), want / 2);
}

// Samples in memory that the built-in path takes as they are: what the
// viewer's reader admits of a file.
static bool batch_builtin_samples(const ConvertSamples& samples) {
    return samples.type == CONVERT_INT16 && samples.rate == SOUND_SAMPLE_RATE && samples.frames > 0 &&
           (samples.channels == 1 || samples.channels == 2);
}

// 16-bit samples in memory as a source of the run, their channels
// interleaved as a file holds them, whatever their steps.
struct BatchMemoryReader {
    const ConvertSamples* samples;
    int64_t at;  // the next frame
};

static size_t batch_memory_read(void* context, uint8_t* into, size_t want) {
    BatchMemoryReader* r = static_cast<BatchMemoryReader*>(context);
    const ConvertSamples& s = *r->samples;
    int64_t frame_bytes = 2 * s.channels;
    int64_t frames = static_cast<int64_t>(want) / frame_bytes;
    if (frames > s.frames - r->at) frames = s.frames - r->at;
    const int16_t* data = static_cast<const int16_t*>(s.data);
    int16_t* out = reinterpret_cast<int16_t*>(into);
    for (int64_t f = 0; f < frames; ++f)
        for (int64_t c = 0; c < s.channels; ++c)
            out[f * s.channels + c] = data[(r->at + f) * s.frame_step + c * s.channel_step];
    r->at += frames;
    return static_cast<size_t>(frames * frame_bytes);
}

// The run over 16-bit samples in memory that the built-in path takes: over
// the samples themselves when they lie as a file's data and fit the sound
// record, else streamed from them.
static void batch_builtin_run(const ConvertSamples& samples, const TrackRequest& request, PitchTrack* track) {
    int64_t bytes = samples.frames * samples.channels * 2;
    bool interleaved = (samples.channels == 1 || samples.channel_step == 1) && samples.frame_step == samples.channels;
    int32_t stereo = samples.channels == 2;
    if (interleaved && bytes <= INT32_MAX) {
        // The analysis only reads the samples.
        SoundData sound = {nullptr, const_cast<int16_t*>(static_cast<const int16_t*>(samples.data)),
                           static_cast<int32_t>(bytes), stereo};
        track_of_sound(&sound, request, track);
        return;
    }
    BatchMemoryReader reader = {&samples, 0};
    track_of_source({&reader, batch_memory_read, stereo}, request, track);
}

int32_t batch_analyse_input(const BatchInput& input, const CliOptions& options, const TrackRequest& asked,
                            PitchTrack* track, BatchOutcome* outcome) {
    *outcome = BatchOutcome{"", WAV_OK, "", ""};
    std::string* why = &outcome->why;
    bool convert = options.always_convert != 0;
    WavCheck check = {WAV_OK, 0};
    TrackRequest request = asked;
    request.method = options.method;
    if (input.path == nullptr) {
        if (!convert && batch_builtin_samples(*input.samples)) {
            batch_builtin_run(*input.samples, request, track);
        } else if (options.strict) {
            *why = "not 16-bit samples at 44100 Hz in one or two channels, the one form read without conversion";
            return 0;
        } else {
            convert = true;
        }
    } else if (!convert) {
        if (!track_of_wav(input.path, request, track, &check)) {
            char text[WAV_REASON_SIZE];
            wav_describe(check, text);
            *why = text;
            // Only a file read whole meets the reader's size limit here.
            if (check.reason == WAV_TOO_LONG)
                *why =
                    "over 2 GiB with its samples not in one plain data chunk after the format chunk, "
                    "the one layout read as a stream";
            if (options.strict || !convert_available() || !wav_reason_convertible(check.reason)) {
                outcome->reason = check.reason;
                return 0;
            }
            convert = true;
        } else if (!track->stopped && track->declared_bytes > track->data_bytes) {
            // Read as far as it goes, as the viewer does, and said; a failure
            // under --strict.
            char text[120];
            double bytes_per_second = static_cast<double>(track->bytes_per_frame) * PITCH_SAMPLE_RATE;
            std::snprintf(text, sizeof text, "ends early at %.2f s (its header declares %.2f s)",
                          static_cast<double>(track->data_bytes) / bytes_per_second,
                          static_cast<double>(track->declared_bytes) / bytes_per_second);
            if (options.strict) {
                *why = text;
                return 0;
            }
            outcome->ended_early = text;
        }
    } else {
        WavReason usable = file_check_path(input.path, FILE_PATHS_SYSTEM);
        if (usable != WAV_OK) {
            char text[WAV_REASON_SIZE];
            wav_describe({usable, 0}, text);
            *why = text;
            outcome->reason = usable;
            return 0;
        }
    }
    if (convert) {
        std::string convert_why;
        ConvertStream* stream = input.path != nullptr
                                    ? convert_open(input.path, &outcome->converted_from, &convert_why)
                                    : convert_open_samples(*input.samples, &outcome->converted_from, &convert_why);
        if (stream == nullptr) {
            outcome->converted_from.clear();
            *why = convert_why;
            return 0;
        }
        // Converted as it is analysed, never held whole.
        TrackSource source = {stream, batch_convert_read, 0};
        track_of_source(source, request, track);
        bool failed = convert_failed(stream, &convert_why);
        std::string early;
        if (!failed && convert_ended_early(stream, &early)) outcome->ended_early = early;
        convert_close(stream);
        if (failed || track->data_bytes == 0) {
            *why = failed ? convert_why : "no samples";
            return 0;
        }
    }
    why->clear();
    return 1;
}

// Analyses one input of the batch, its frames to `sink`. Returns 1, or 0 with the
// reason.
static int32_t batch_analyse(BatchState* state, size_t slot, const BatchJob& job, const TrackSink* sink,
                             PitchTrack* track, std::string* why) {
    const CliOptions& options = *state->options;
    TrackRequest request = {
        state->file_threads,
        options.gate || std::count(options.track.columns.begin(), options.track.columns.end(), TRACK_COLUMN_CPP) > 0,
        &state->samples, &state->slots[slot].bytes};
    request.sink = sink;
    request.spare = &state->spare;
    request.level = options.notes;
    BatchOutcome outcome;
    int32_t ok = batch_analyse_input({job.path.c_str(), nullptr}, options, request, track, &outcome);
    if (!outcome.converted_from.empty() && !options.quiet)
        batch_say(state, batch_shown(job.path) + ": converted from " + outcome.converted_from);
    if (!outcome.ended_early.empty())
        batch_say(state, batch_shown(job.path) + ": " + outcome.ended_early + "; the track covers what is there");
    *why = outcome.why;
    return ok;
}

// The system's words for the error of the last failed stream call, for a
// write that went wrong; the C library sets errno there on every target.
static std::string batch_reason(int error_number) {
    if (error_number == 0) return "the write failed";
    return std::error_code(error_number, std::generic_category()).message();
}

// This process's id as the system shows it, read without an OS header:
// Linux's /proc/self is a link named by it. 0 where there is none (Windows,
// a browser's Node), or where it does not fit the tag's 32 bits.
static uint64_t batch_process_id() {
    std::error_code error;
    std::string text = fs::read_symlink("/proc/self", error).string();
    if (error || text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoull(text);
}

// A name beside `target` for writing it before it is complete: the
// target's name, ".part-" and 16 hexadecimal digits, the writer's process
// id in the first 8 (0 where it is not known) and random ones after, so
// that writers running at once never share one, and a run that tidies up
// can tell whether a part's writer still lives.
static fs::path batch_temporary(const fs::path& target) {
    static std::mutex seed_lock;
    static std::mt19937_64 random_names{std::random_device{}()};
    static const uint64_t process = batch_process_id();
    uint64_t tag;
    {
        std::lock_guard<std::mutex> hold(seed_lock);
        tag = process << 32 | (random_names() & 0xFFFFFFFFull);
    }
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%s%016llx", BATCH_PART_MARK, static_cast<unsigned long long>(tag));
    fs::path temporary = target;
    temporary += suffix;
    return temporary;
}

// The output file of a job is written under a temporary name in its
// folder and renamed over the final one only once complete. Opens it, the
// folder made first; null with the reason in `why`, which names the
// target, never the temporary file.
static FILE* batch_open_part(const fs::path& target, fs::path* temporary, std::string* why) {
    std::error_code error;
    fs::create_directories(target.parent_path().empty() ? fs::path(".") : target.parent_path(), error);
    if (error) {
        *why = "cannot make the folder " + batch_shown(target.parent_path().string()) + ": " + error.message();
        return nullptr;
    }
    *temporary = batch_temporary(target);
    errno = 0;
    FILE* out = std::fopen(temporary->string().c_str(), "wb");
    if (out == nullptr) *why = "writing " + batch_shown(target.string()) + ": " + batch_reason(errno);
    return out;
}

// Closes the temporary file and, when all was written (`reason` empty),
// renames it over the target; else removes it, the reason in `why`.
// Returns 1 when the target is complete.
static int32_t batch_commit_part(FILE* out, const fs::path& temporary, const fs::path& target, std::string reason,
                                 std::string* why) {
    std::error_code error;
    errno = 0;
    if (std::fclose(out) != 0 && reason.empty()) reason = batch_reason(errno);
    if (reason.empty()) {
        fs::rename(temporary, target, error);
        if (error) reason = error.message();
    }
    if (!reason.empty()) {
        fs::remove(temporary, error);
        *why = "writing " + batch_shown(target.string()) + ": " + reason;
        return 0;
    }
    return 1;
}

// Whether files can be made in the output folder, found before the first
// input is read: the folder is made, and a temporary file made there and
// removed. 0 with the reason when not.
static int32_t batch_check_output(const std::string& dir, std::string* why) {
    std::error_code error;
    if (fs::exists(dir, error) && !fs::is_directory(dir, error)) {
        *why = "not a folder";
        return 0;
    }
    fs::create_directories(dir, error);
    if (error) {
        *why = "cannot make the folder: " + error.message();
        return 0;
    }
    fs::path probe = batch_temporary(fs::path(dir) / "velmora-pitch");
    errno = 0;
    FILE* out = std::fopen(probe.string().c_str(), "wb");
    if (out == nullptr) {
        *why = "cannot write there: " + batch_reason(errno);
        return 0;
    }
    std::fclose(out);
    fs::remove(probe, error);
    return 1;
}

// One job's output as its frames come: opened at the first frames (so that
// an input that fails before any leaves no trace), formatted and written
// block by block (pitch/track_stream.h), the --min-cpp gate applied to a
// copy of each block's estimates. Standard output, which cannot be taken
// back, gets a track only once it is complete, as a file under -o: until
// then the text goes to a temporary file, and memory stays bounded.
struct BatchOutput {
    const CliOptions* options;
    const std::string* name;   // the input's path
    const fs::path* target;    // under -o, else empty: standard output
    int32_t threads;           // for formatting
    FILE* out;                 // null until opened
    fs::path temporary;        // under -o, the file written
    std::string spool_folder;  // for standard output, the folder of the temporary file it waits in
    std::string why;           // why it could not be opened
    int32_t failed;            // the output could not be opened or written
    TrackStream stream;
    std::vector<float> gated;
};

// Copies what `from` holds, from its start, to `to` and flushes it; the
// system's reason when that fails, else empty.
static std::string batch_copy_out(FILE* from, FILE* to) {
    std::rewind(from);
    std::vector<char> piece(1 << 16);
    errno = 0;
    for (;;) {
        size_t n = std::fread(piece.data(), 1, piece.size(), from);
        if (n == 0) break;
        if (std::fwrite(piece.data(), 1, n, to) != n) return batch_reason(errno);
    }
    if (std::ferror(from)) return batch_reason(errno);
    if (std::fflush(to) != 0 || std::ferror(to)) return batch_reason(errno);
    return std::string();
}

static int32_t batch_output_open(BatchOutput* o, int32_t bytes_per_frame) {
    if (o->out != nullptr || o->failed) return !o->failed;
    errno = 0;
    o->out = o->target->empty() ? track_stream_temporary(&o->spool_folder)
                                : batch_open_part(*o->target, &o->temporary, &o->why);
    if (o->out == nullptr && o->target->empty())
        o->why = "writing standard output: no temporary file in " + batch_shown(o->spool_folder) + ": " +
                 batch_reason(errno);
    if (o->out == nullptr ||
        !track_stream_begin(&o->stream, o->options->track, *o->name, o->out, o->threads, bytes_per_frame))
        o->failed = 1;
    return !o->failed;
}

static int32_t batch_output_frames(void* user, const TrackFrames& frames) {
    BatchOutput* o = static_cast<BatchOutput*>(user);
    if (!batch_output_open(o, frames.bytes_per_frame)) return 0;
    TrackFrames block = frames;
    block.first = o->stream.totals.frames;
    if (o->options->gate && frames.prominence != nullptr) {
        o->gated.assign(frames.estimates, frames.estimates + frames.count);
        format_gate_frames(o->gated.data(), frames.prominence, frames.count, o->options->min_cpp);
        block.estimates = o->gated.data();
    }
    if (!track_stream_frames(&o->stream, block)) o->failed = 1;
    return !o->failed;
}

// After the analysis (`analysed` 0 when it failed, its reason already in
// `why`): what the track still holds (a run that kept its frames), the
// head and tail, the file committed or removed. Returns 1 when the output
// is complete.
static int32_t batch_output_end(BatchOutput* o, const PitchTrack& track, int32_t analysed, std::string* why) {
    if (analysed && !track.starts.empty()) batch_output_frames(o, format_frames_of(track));
    if (analysed) batch_output_open(o, track.bytes_per_frame);
    if (o->out != nullptr) track_stream_end(&o->stream, track.data_bytes);
    std::string reason = o->stream.error != 0 ? batch_reason(o->stream.error) : std::string();
    bool to_file = !o->target->empty() && o->out != nullptr;
    // Standard output's text, and a format's frames before its head, wait in
    // a temporary file: a failure there names its folder, not the output.
    if (!reason.empty() && (o->stream.spool_failed || !to_file)) {
        const std::string& folder = o->stream.spool_failed ? o->stream.spool_folder : o->spool_folder;
        reason = "its temporary file in " + batch_shown(folder) + ": " + reason;
    }
    if (!analysed) {
        if (to_file) batch_commit_part(o->out, o->temporary, *o->target, "the analysis failed", &reason);
        if (!to_file && o->out != nullptr) std::fclose(o->out);
        return 0;
    }
    if (o->out == nullptr) {
        *why = o->why;
        return 0;
    }
    if (!to_file) {
        if (reason.empty()) reason = batch_copy_out(o->out, stdout);
        std::fclose(o->out);
        if (reason.empty()) return 1;
        *why = "writing standard output: " + reason;
        return 0;
    }
    return batch_commit_part(o->out, o->temporary, *o->target, reason, why);
}

// The text by which two output paths are told apart: the file system's
// own comparison, exact on Linux, without ASCII case on Windows.
static std::string batch_target_key(const fs::path& target) {
    std::string key = target.lexically_normal().generic_string();
#if defined(_WIN32)
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
#endif
    return key;
}

// Sets each job's target under -o and refuses the run, with one line for
// each clash, when two inputs would write the same output (which of them
// survives would depend on timing) or an output would replace an input.
// Returns 1 when every target is its own.
static int32_t batch_plan_targets(const CliOptions& options, std::vector<BatchJob>* jobs) {
    std::vector<std::pair<std::string, size_t>> keys;
    std::vector<std::pair<std::string, size_t>> inputs;
    for (size_t i = 0; i < jobs->size(); ++i) {
        BatchJob& job = (*jobs)[i];
        if (!job.refused.empty()) continue;
        job.target = fs::path(options.output_dir) / job.rel;
        if (options.notes) {
            job.target.replace_extension();
            job.target += note_format_extension(options.note_format);
        } else {
            job.target.replace_extension(track_format(options.track.format)->extension);
        }
        std::error_code error;
        keys.push_back({batch_target_key(fs::absolute(job.target, error)), i});
        inputs.push_back({batch_target_key(fs::absolute(job.path, error)), i});
    }
    std::sort(keys.begin(), keys.end());
    std::sort(inputs.begin(), inputs.end());
    int32_t clashes = 0;
    for (size_t k = 1; k < keys.size(); ++k) {
        if (keys[k].first != keys[k - 1].first) continue;
        const BatchJob& a = (*jobs)[keys[k - 1].second];
        const BatchJob& b = (*jobs)[keys[k].second];
        std::fprintf(stderr, "velmora-pitch: %s and %s would both be written to %s\n", batch_shown(a.path).c_str(),
                     batch_shown(b.path).c_str(), batch_shown(a.target.string()).c_str());
        ++clashes;
    }
    for (const auto& [key, i] : keys) {
        auto found = std::lower_bound(inputs.begin(), inputs.end(), std::make_pair(key, size_t{0}));
        if (found == inputs.end() || found->first != key) continue;
        const BatchJob& job = (*jobs)[i];
        std::fprintf(stderr, "velmora-pitch: the output of %s would be written over the input %s\n",
                     batch_shown(job.path).c_str(), batch_shown((*jobs)[found->second].path).c_str());
        ++clashes;
    }
    return clashes == 0;
}

// With --skip-existing, the temporary files that an interrupted run left
// beside this run's outputs (TARGET.part-TAG, see batch_temporary): those
// whose writer's process is gone are removed, with a line each unless
// quiet. A part's age says nothing of its writer (a JAMS part keeps its
// first time while its frames spool elsewhere), so a part whose writer
// lives is left to it, however old. Where the tag names no process (a
// writer that could not see its id) only a part older than this run is
// removed, and a system that keeps a file open against removal
// (Windows) keeps a live writer's.
static void batch_remove_stale_parts(const std::vector<BatchJob>& jobs, fs::file_time_type begun, bool quiet) {
    std::vector<std::string> targets;
    std::vector<fs::path> folders;
    for (const BatchJob& job : jobs) {
        if (!job.refused.empty()) continue;
        targets.push_back(job.target.lexically_normal().string());
        folders.push_back(job.target.parent_path().empty() ? fs::path(".") : job.target.parent_path());
    }
    std::sort(targets.begin(), targets.end());
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    size_t mark = std::strlen(BATCH_PART_MARK);
    std::error_code proc_error;
    bool processes_seen = fs::is_directory("/proc/self", proc_error);
    for (const fs::path& folder : folders) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
            std::string name = it->path().filename().string();
            size_t at = name.rfind(BATCH_PART_MARK);
            if (at == std::string::npos || name.size() != at + mark + BATCH_PART_TAG) continue;
            if (name.find_first_not_of("0123456789abcdef", at + mark) != std::string::npos) continue;
            fs::path target = (folder / name.substr(0, at)).lexically_normal();
            if (!std::binary_search(targets.begin(), targets.end(), target.string())) continue;
            std::error_code kind_error;
            if (!it->is_regular_file(kind_error) || kind_error) continue;
            uint64_t writer = std::stoull(name.substr(at + mark, 8), nullptr, 16);
            if (writer != 0 && processes_seen) {
                if (fs::exists("/proc/" + std::to_string(writer), kind_error) || kind_error) continue;
            } else if (it->last_write_time(kind_error) >= begun || kind_error) {
                continue;
            }
            if (fs::remove(it->path(), kind_error) && !quiet)
                std::fprintf(stderr, "%s: removed, left by an interrupted run\n",
                             batch_shown(it->path().string()).c_str());
        }
    }
}

// One input's notes: the frames gathered into notes as they come, the
// note list written once complete (standard output, or a file under -o
// under its temporary name). Returns 1, or 0 with the reason.
static int32_t batch_notes(BatchState* state, size_t slot, const BatchJob& job, std::string* why) {
    const CliOptions& options = *state->options;
    NoteCollector collector;
    note_collect_begin(&collector, cli_tuning(options));
    TrackSink sink = {&collector, note_collect_frames};
    PitchTrack track;
    if (!batch_analyse(state, slot, job, &sink, &track, why)) return 0;
    note_collect_end(&collector, track);
    double duration = track.bytes_per_frame > 0
                          ? static_cast<double>(track.data_bytes / track.bytes_per_frame) / PITCH_SAMPLE_RATE
                          : 0.0;
    std::string text = note_format_text(collector.notes, options.note_format, duration);
    if (options.output_dir.empty()) {
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            *why = "writing standard output: " + batch_reason(errno);
            return 0;
        }
        return 1;
    }
    fs::path temporary;
    FILE* out = batch_open_part(job.target, &temporary, why);
    if (out == nullptr) return 0;
    errno = 0;
    std::string reason;
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0)
        reason = batch_reason(errno);
    return batch_commit_part(out, temporary, job.target, reason, why);
}

static int64_t batch_file_size(const std::string& path) {
    std::error_code error;
    uintmax_t size = fs::file_size(path, error);
    return error ? 0 : static_cast<int64_t>(size);
}

static void batch_work(BatchState* state, size_t slot) {
    const CliOptions& options = *state->options;
    for (;;) {
        size_t index = state->next.fetch_add(1, std::memory_order_relaxed);
        if (index >= state->jobs->size()) {
            // Nothing left to start: this worker's threads go to the runs
            // still going.
            state->spare.fetch_add(state->file_threads);
            return;
        }
        const BatchJob& job = (*state->jobs)[index];
        if (!job.refused.empty()) {
            state->failed.fetch_add(1);
            batch_say(state, batch_shown(job.path) + ": " + job.refused);
            state->done.fetch_add(1);
            continue;
        }
        int64_t size = batch_file_size(job.path);
        state->slots[slot].bytes = 0;
        state->slots[slot].size = size;
        const fs::path& target = job.target;
        if (!options.output_dir.empty()) {
            std::error_code error;
            if (options.skip_existing && fs::exists(target, error)) {
                state->skipped.fetch_add(1);
                state->bytes_done.fetch_add(size);
                state->done.fetch_add(1);
                continue;
            }
        }
        PitchTrack track;
        std::string why;
        // A file's end, whatever came of it: its bytes counted as done and
        // its slot emptied for the progress line.
        auto finish = [&](bool ok) {
            if (!ok) {
                state->failed.fetch_add(1);
                batch_say(state, batch_shown(job.path) + ": " + why);
            }
            state->bytes_done.fetch_add(size);
            state->slots[slot].size = 0;
            state->slots[slot].bytes = 0;
            state->done.fetch_add(1);
        };
        if (options.notes) {
            finish(batch_notes(state, slot, job, &why));
            continue;
        }
        static const fs::path standard_output;
        BatchOutput output = {&options,
                              &job.path,
                              options.output_dir.empty() ? &standard_output : &target,
                              state->file_threads,
                              nullptr,
                              {},
                              {},
                              {},
                              0,
                              {},
                              {}};
        TrackSink sink = {&output, batch_output_frames};
        bool analysed = batch_analyse(state, slot, job, &sink, &track, &why);
        finish(batch_output_end(&output, track, analysed, &why));
    }
}

static std::string batch_clock(double seconds) {
    int64_t s = static_cast<int64_t>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return text;
}

// The progress line, redrawn in place until `finished`.
static void batch_progress(BatchState* state, std::atomic<bool>* finished, std::mutex* lock,
                           std::condition_variable* wake) {
    auto begun = std::chrono::steady_clock::now();
    size_t total = state->jobs->size();
    std::unique_lock<std::mutex> hold(*lock);
    while (
        !wake->wait_for(hold, std::chrono::milliseconds(BATCH_PROGRESS_PERIOD_MS), [&] { return finished->load(); })) {
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        if (elapsed < BATCH_PROGRESS_DELAY) continue;
        size_t done = state->done.load();
        double audio = static_cast<double>(state->samples.load()) / PITCH_SAMPLE_RATE;
        double speed = audio / elapsed;
        int64_t bytes = state->bytes_done.load();
        for (const BatchState::Slot& s : state->slots) {
            int64_t in_hand = s.bytes.load();
            int64_t size = s.size.load();
            bytes += in_hand < size ? in_hand : size;
        }
        std::string left =
            bytes > 0 && state->bytes_total > bytes
                ? batch_clock(elapsed * static_cast<double>(state->bytes_total - bytes) / static_cast<double>(bytes))
                : std::string("?");
        char line[200];
        std::snprintf(line, sizeof line, "\r\033[K%zu/%zu files, %s of audio, %.1fx real time, %s left", done, total,
                      batch_clock(audio).c_str(), speed, left.c_str());
        std::lock_guard<std::mutex> say(state->print_lock);
        std::fputs(line, stderr);
        std::fflush(stderr);
        state->progress_shown = true;
    }
    std::lock_guard<std::mutex> say(state->print_lock);
    if (state->progress_shown) std::fputs("\r\033[K", stderr);
    state->progress_shown = false;
}

int32_t batch_default_threads() { return cores_threads(CLI_MAX_THREADS); }

int batch_main(int argc, char** argv) {
    CliOptions options;
    std::string error;
    if (!cli_parse(argc, argv, &options, &error)) {
        std::fprintf(stderr, "velmora-pitch: %s\n%s\n", error.c_str(), cli_usage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(cli_help().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.always_convert && !convert_available()) {
        std::fprintf(stderr, "velmora-pitch: --always-convert: this build has no converter\n%s\n", cli_usage().c_str());
        return 2;
    }

    bool converting = !options.strict && convert_available();
    std::vector<BatchJob> jobs;
    bool walked = false;  // a folder or a list was given: a batch, whatever its size
    for (const std::string& input : options.inputs) {
        if (input == "-") {
            walked = true;
            batch_read_list(options.nul_list, &jobs);
            continue;
        }
        std::error_code kind_error;
        if (fs::is_directory(input, kind_error)) {
            walked = true;
            batch_walk(input, converting, options.quiet != 0, &jobs);
            continue;
        }
        jobs.push_back({input, batch_file_rel(input), {}, {}});
    }
    if (options.output_dir.empty() && (walked || jobs.size() > 1)) {
        std::fprintf(stderr, "velmora-pitch: several inputs need -o DIR\n%s\n", cli_usage().c_str());
        return 2;
    }

    if (!options.output_dir.empty() && !batch_plan_targets(options, &jobs)) {
        std::fprintf(stderr, "%s\n", cli_usage().c_str());
        return 2;
    }
    fs::file_time_type begun_files = fs::file_time_type::clock::now();
    std::string output_why;
    if (!options.output_dir.empty() && !batch_check_output(options.output_dir, &output_why)) {
        std::fprintf(stderr, "velmora-pitch: -o %s: %s\n%s\n", batch_shown(options.output_dir).c_str(),
                     output_why.c_str(), cli_usage().c_str());
        return 2;
    }
    if (options.skip_existing && !options.output_dir.empty())
        batch_remove_stale_parts(jobs, begun_files, options.quiet != 0);

    int32_t threads = options.threads != 0 ? options.threads : batch_default_threads();
    // Short files each on a thread of their own; a lone file on them all.
    size_t workers = jobs.size() < static_cast<size_t>(threads) ? jobs.size() : static_cast<size_t>(threads);
    if (workers < 1) workers = 1;
    BatchState state;
    state.options = &options;
    state.jobs = &jobs;
    state.file_threads = static_cast<int32_t>(static_cast<size_t>(threads) / workers);
    state.slots = std::vector<BatchState::Slot>(workers);
    for (const BatchJob& job : jobs)
        if (job.refused.empty()) state.bytes_total += batch_file_size(job.path);

    auto begun = std::chrono::steady_clock::now();
    std::atomic<bool> finished{false};
    std::mutex progress_lock;
    std::condition_variable progress_wake;
    std::thread progress;
    if (!options.quiet && batch_stderr_is_terminal())
        progress = std::thread(batch_progress, &state, &finished, &progress_lock, &progress_wake);
    std::vector<std::thread> pool;
    for (size_t w = 1; w < workers; ++w) pool.emplace_back(batch_work, &state, w);
    batch_work(&state, 0);
    for (std::thread& t : pool) t.join();
    if (progress.joinable()) {
        {
            std::lock_guard<std::mutex> hold(progress_lock);
            finished = true;
        }
        progress_wake.notify_all();
        progress.join();
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    size_t failed = state.failed.load();
    size_t skipped = state.skipped.load();
    if (!options.output_dir.empty() && !options.quiet) {
        double audio = static_cast<double>(state.samples.load()) / PITCH_SAMPLE_RATE;
        std::fprintf(stderr, "%zu analysed, %zu failed, %.1f s of audio in %.1f s", jobs.size() - failed - skipped,
                     failed, audio, wall);
        if (skipped > 0) std::fprintf(stderr, ", %zu skipped (output exists)", skipped);
        std::fputc('\n', stderr);
    }
    return failed > 0 ? 1 : 0;
}
