/*
 * Turns a pitch track into text in one of four formats, each a table record of three functions
 * that append a head, a block of frames and a tail to a string. A caller looks the record up by id
 * or word and calls the three in that order; format_track_frames does so for a range of frames in
 * memory. FormatTotals carries the whole track's figures to the heads, so counting comes before a
 * head that needs them. A frame is voiced when its estimate is above 0, and gating works by
 * setting estimates to 0, so it has to come before both counting and formatting.
 */
#include "analysis/track_format.h"

#include <cmath>
#include <cstdio>

#include "analysis/pitch.h"

static constexpr size_t FORMAT_LINE_SIZE = 160;  // room for one line of any format

// Gates only as many frames as both arrays cover, so a track without prominence values is left
// unchanged.
void format_gate(PitchTrack* track, double min_cpp) {
    size_t n = track->estimates.size() < track->prominence.size() ? track->estimates.size() : track->prominence.size();
    format_gate_frames(track->estimates.data(), track->prominence.data(), n, min_cpp);
}

double format_time(const PitchTrack& track, size_t i, int32_t center) {
    return track_frame_time(track.starts[i], track.bytes_per_frame, center);
}

// The integer division drops a last partial sample: 7 bytes at 2 a frame give 3 samples.
// `bytes_per_frame` must not be 0.
static double format_duration(int64_t data_bytes, int32_t bytes_per_frame) {
    return static_cast<double>(data_bytes / bytes_per_frame) / PITCH_SAMPLE_RATE;
}

// Formats one short piece through a fixed buffer. snprintf returns the length the full text would
// have had, so a longer piece is cut to 159 characters instead of being read past the buffer. Text
// of unbounded length, such as the input's name, is appended directly by the callers.
static void format_append(std::string* out, const char* format, auto... values) {
    char line[FORMAT_LINE_SIZE];
    int length = std::snprintf(line, sizeof line, format, values...);
    if (length > 0)
        out->append(line, static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1);
}

// Works in place. The comparison is strict, so a prominence equal to `min_cpp` keeps its estimate.
void format_gate_frames(float* estimates, const float* prominence, size_t count, double min_cpp) {
    for (size_t i = 0; i < count; ++i)
        if (static_cast<double>(prominence[i]) < min_cpp) estimates[i] = 0.0f;
}

// Adds to what `totals` already holds, so it can be called block by block. The blocks must come in
// run order, since each one that isn't empty overwrites `last_time`.
void format_count(const TrackFrames& frames, int32_t center, FormatTotals* totals) {
    for (size_t i = 0; i < frames.count; ++i)
        if (frames.estimates[i] > 0.0f) ++totals->voiced;
    totals->frames += static_cast<int64_t>(frames.count);
    if (frames.count > 0)
        totals->last_time = track_frame_time(frames.starts[frames.count - 1], frames.bytes_per_frame, center);
}

// The length of the well-formed UTF-8 sequence at `p` (of `left` bytes),
// or 0 with `*prefix` set to the bytes of its longest well-formed start (at
// least 1): the part that one U+FFFD replaces, as Unicode recommends.
static size_t format_utf8_length(const unsigned char* p, size_t left, size_t* prefix) {
    // Read without looking at `left`: the caller must have at least one byte.
    unsigned char c = p[0];
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (c < 0x80) return 1;
    // Other lead bytes leave `length` at 0: 80 to BF only continue a sequence, C0 and C1 could
    // only start overlong forms, and F5 upwards lies past U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF)
        length = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        length = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        length = 4;
    // E0 and F0 narrow the second byte from below, to refuse code points that a shorter sequence
    // can hold.
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;  // no surrogates
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    // `i` counts the bytes accepted so far. For E2 82 41 it reaches 2 and stops at 41, so the
    // result is 0 with a prefix of 2, and 41 is then read afresh as a character of its own.
    size_t i = 1;
    if (length > 0 && i < left && p[i] >= low && p[i] <= high) ++i;
    // Goes on only if the second byte passed its own range. Without this test ED A0 would have its
    // A0, refused above, accepted here by the wider range.
    if (i > 1)
        while (i < length && i < left && p[i] >= 0x80 && p[i] <= 0xBF) ++i;
    if (length > 0 && i == length) return length;
    *prefix = i;
    return 0;
}

// A JSON string of `text`: quotes, backslashes and control bytes escaped,
// and each stretch of bytes that is not UTF-8 written as U+FFFD, so that
// any file name gives valid JSON.
static std::string format_json_string(const std::string& text) {
    std::string out = "\"";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    // Every branch moves `i` on by at least one byte, since `bad` is never 0 when the length is.
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        size_t bad = 0;
        size_t length = format_utf8_length(p + i, n - i, &bad);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            i += bad;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            format_append(&out, "\\u%04x", static_cast<unsigned>(c));
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out + "\"";
}

static void format_csv_head(const TrackFormatOptions& options, const std::string&, const FormatTotals&,
                            std::string* out) {
    *out += TRACK_CSV_HEAD;
    // The block walks the same list in the same order, which keeps each name above its values.
    for (TrackColumn column : options.columns) *out += std::string(",") + TRACK_COLUMN_WORDS[column];
    *out += '\n';
}

static void format_csv_block(const TrackFormatOptions& options, const TrackFrames& frames, int64_t, std::string* out) {
    for (size_t i = 0; i < frames.count; ++i) {
        double f = static_cast<double>(frames.estimates[i]);
        char fields[TRACK_CSV_FIELDS_SIZE];
        // track_csv_fields fills `fields` while the arguments are evaluated, so the text is there
        // before append reads it.
        out->append(fields, track_csv_fields(frames.starts[i], frames.bytes_per_frame, options.time_center,
                                             frames.estimates[i], fields));
        for (TrackColumn column : options.columns) {
            switch (column) {
            // An octave is 12 semitones and the tuning note is 69: 220 Hz at a tuning of 440 gives
            // 57.0000. An unvoiced frame has no logarithm to take, so its field stays empty behind
            // its comma.
            case TRACK_COLUMN_MIDI:
                if (f > 0.0)
                    format_append(out, ",%.4f",
                                  69.0 + 12.0 * std::log2(f / (options.tuning > 0.0 ? options.tuning : 440.0)));
                else
                    *out += ',';
                break;
            // The frames must carry prominence when this column is asked for.
            case TRACK_COLUMN_CPP:
                format_append(out, ",%.3f", static_cast<double>(frames.prominence[i]));
                break;
            case TRACK_COLUMN_VOICED:
                *out += f > 0.0 ? ",1" : ",0";
                break;
            // A track without confidence still gets the comma, so that later columns stay in
            // place.
            case TRACK_COLUMN_CONFIDENCE:
                if (frames.confidence != nullptr)
                    format_append(out, ",%.4f", static_cast<double>(frames.confidence[i]));
                else
                    *out += ',';
                break;
            case TRACK_COLUMN_COUNT:
                break;
            }
        }
        *out += '\n';
    }
}

// The head or tail of a format that has none.
static void format_no_head(const TrackFormatOptions&, const std::string&, const FormatTotals&, std::string*) {}
static void format_no_tail(const TrackFormatOptions&, std::string*) {}

// Unvoiced frames are written too, with frequency 0. A one-channel frame at byte 512 with 440 Hz
// gives "0.005805 440.000000".
static void format_aubio_block(const TrackFormatOptions& options, const TrackFrames& frames, int64_t,
                               std::string* out) {
    for (size_t i = 0; i < frames.count; ++i)
        format_append(out, "%f %f\n", track_frame_time(frames.starts[i], frames.bytes_per_frame, options.time_center),
                      static_cast<double>(frames.estimates[i]));
}

// Praat's long text form: the header, the time domain, then the voiced
// frames as points in time order.
static void format_pitchtier_head(const TrackFormatOptions&, const std::string&, const FormatTotals& totals,
                                  std::string* out) {
    double duration = format_duration(totals.data_bytes, totals.bytes_per_frame);
    // With times at centres, the last frame's time can lie past the end of the samples; the larger
    // value keeps every point inside the time domain.
    double xmax = duration > totals.last_time ? duration : totals.last_time;
    *out += "File type = \"ooTextFile\"\nObject class = \"PitchTier\"\n\n";
    // The size has to equal the number of points the blocks write, so the totals must count voiced
    // frames by the same test, an estimate above 0.
    format_append(out, "xmin = 0 \nxmax = %.9g \npoints: size = %zu \n", xmax, static_cast<size_t>(totals.voiced));
}

// Points are numbered from 1 across the whole track: a block with 10 voiced frames before it
// starts at points [11].
static void format_pitchtier_block(const TrackFormatOptions& options, const TrackFrames& frames, int64_t voiced_before,
                                   std::string* out) {
    for (size_t i = 0; i < frames.count; ++i)
        if (frames.estimates[i] > 0.0f)
            format_append(out, "points [%zu]:\n    number = %.6f \n    value = %.9g \n",
                          static_cast<size_t>(++voiced_before),
                          track_frame_time(frames.starts[i], frames.bytes_per_frame, options.time_center),
                          static_cast<double>(frames.estimates[i]));
}

// One pitch_contour annotation: every frame an observation of no duration
// whose value is {index, frequency, voiced}; unvoiced frames have
// frequency 0.
static void format_jams_head(const TrackFormatOptions&, const std::string& name, const FormatTotals& totals,
                             std::string* out) {
    double duration = format_duration(totals.data_bytes, totals.bytes_per_frame);
    *out += "{\n  \"file_metadata\": {\"title\": " + format_json_string(name) + ", ";
    format_append(out, "\"duration\": %.6f, \"jams_version\": \"0.3.4\", \"identifiers\": {}},\n", duration);
    *out += "  \"annotations\": [{\n    \"namespace\": \"pitch_contour\",\n";
    *out += "    \"annotation_metadata\": {\"annotation_tools\": \"velmora-pitch\", \"data_source\": \"program\"},\n";
    // Leaves the data list open: the blocks fill it and the tail closes it.
    format_append(out, "    \"time\": 0.0, \"duration\": %.6f, \"sandbox\": {},\n    \"data\": [", duration);
}

static void format_jams_block(const TrackFormatOptions& options, const TrackFrames& frames, int64_t, std::string* out) {
    for (size_t i = 0; i < frames.count; ++i) {
        double f = static_cast<double>(frames.estimates[i]);
        // The comma goes before each observation but the track's first, judged by its place in the
        // track and not in the block. Blocks formatted apart therefore join into one valid list.
        format_append(out, "%s\n      {\"time\": %.6f, \"duration\": 0.0, ",
                      frames.first + static_cast<int64_t>(i) == 0 ? "" : ",",
                      track_frame_time(frames.starts[i], frames.bytes_per_frame, options.time_center));
        format_append(out, "\"value\": {\"index\": 0, \"frequency\": %.9g, \"voiced\": %s}, ", f,
                      f > 0.0 ? "true" : "false");
        if (frames.confidence != nullptr)
            format_append(out, "\"confidence\": %.6g}", static_cast<double>(frames.confidence[i]));
        else
            *out += "\"confidence\": null}";
    }
}

static void format_jams_tail(const TrackFormatOptions&, std::string* out) {
    *out += "\n    ]\n  }],\n  \"sandbox\": {}\n}\n";
}

// The records must stand in the order of TrackFormatId, because track_format uses the id as the
// index.
static const TrackFormat FORMATS[TRACK_FORMAT_COUNT] = {
    {TRACK_FORMAT_CSV, TRACK_FORMAT_WORDS[TRACK_FORMAT_CSV], ".csv", "time_s,frequency_hz and any -c columns", 0,
     format_csv_head, format_csv_block, format_no_tail},
    {TRACK_FORMAT_AUBIO, TRACK_FORMAT_WORDS[TRACK_FORMAT_AUBIO], ".txt", "'time pitch' lines", 0, format_no_head,
     format_aubio_block, format_no_tail},
    {TRACK_FORMAT_PITCHTIER, TRACK_FORMAT_WORDS[TRACK_FORMAT_PITCHTIER], ".PitchTier",
     "a Praat PitchTier text file, voiced frames only", 1, format_pitchtier_head, format_pitchtier_block,
     format_no_tail},
    {TRACK_FORMAT_JAMS, TRACK_FORMAT_WORDS[TRACK_FORMAT_JAMS], ".jams", "a JAMS pitch_contour annotation", 1,
     format_jams_head, format_jams_block, format_jams_tail},
};

const TrackFormat* track_format(int32_t id) {
    return id >= 0 && id < TRACK_FORMAT_COUNT ? &FORMATS[id] : &FORMATS[TRACK_FORMAT_CSV];
}

// Leaves `*id` untouched when no word matches.
int32_t track_format_find(const std::string& word, TrackFormatId* id) {
    for (const TrackFormat& format : FORMATS)
        if (word == format.word) {
            *id = format.id;
            return 1;
        }
    return 0;
}

// With ", " and " or " this gives "csv, aubio, pitchtier or jams".
std::string track_format_list(const char* between, const char* last) {
    std::string list;
    for (int32_t k = 0; k < TRACK_FORMAT_COUNT; ++k)
        list += std::string(k == 0 ? "" : k + 1 == TRACK_FORMAT_COUNT ? last : between) + FORMATS[k].word;
    return list;
}

// The pointers are borrowed from the track's vectors and hold only while those are neither changed
// nor destroyed. Prominence and confidence are passed on only with one value for each frame, else
// as null; the estimates must match the starts in number.
TrackFrames format_frames_of(const PitchTrack& track) {
    size_t n = track.starts.size();
    return {0,
            n,
            track.bytes_per_frame,
            track.starts.data(),
            track.estimates.data(),
            track.prominence.size() == n && n > 0 ? track.prominence.data() : nullptr,
            track.confidence.size() == n && n > 0 ? track.confidence.data() : nullptr};
}

std::string format_track(const PitchTrack& track, const TrackFormatOptions& options, const std::string& name) {
    TrackFrames frames = format_frames_of(track);
    return format_track_frames(frames, track.data_bytes, 0, frames.count, options, name);
}

std::string format_track_frames(const TrackFrames& frames, int64_t data_bytes, size_t first, size_t end,
                                const TrackFormatOptions& options, const std::string& name) {
    // `end` is clamped first, so that `first` is held to the real end: 5 and 3 become an empty cut
    // at 3, and 99 and 99 of six frames an empty cut at 6.
    if (end > frames.count) end = frames.count;
    if (first > end) first = end;
    // The cut counts as a track of its own: starting at frame 0, its first JAMS observation gets
    // no comma.
    TrackFrames cut = {0,
                       end - first,
                       frames.bytes_per_frame,
                       frames.starts + first,
                       frames.estimates + first,
                       frames.prominence != nullptr ? frames.prominence + first : nullptr,
                       frames.confidence != nullptr ? frames.confidence + first : nullptr};
    FormatTotals totals = {frames.bytes_per_frame, data_bytes, 0, 0, 0.0};
    // Counts the cut alone, which gives PitchTier's head the number of points that follow.
    format_count(cut, options.time_center, &totals);
    // The time domain is the whole track's: its last frame, not the cut's.
    if (frames.count > 0)
        totals.last_time =
            track_frame_time(frames.starts[frames.count - 1], frames.bytes_per_frame, options.time_center);
    std::string out;
    // Only a first guess at the size; the string grows when a format needs more.
    out.reserve(cut.count * 24);
    const TrackFormat* format = track_format(options.format);
    format->head(options, name, totals, &out);
    format->block(options, cut, 0, &out);
    format->tail(options, &out);
    return out;
}
