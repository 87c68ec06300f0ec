/*
 * Renders a finished pitch track as CSV, aubio-style lines, a Praat PitchTier or JAMS, each
 * returned as one string. format_gate changes the estimates in place, so it has to run before
 * format_track for its effect to show in the output. All four writers walk the frames in order and
 * take their times from format_time, which keeps the formats in agreement. An estimate above 0
 * counts as voiced; the PitchTier leaves the other frames out, while the rest write a row or item
 * for every frame.
 */
#include "pitch/track_format.h"

#include <cmath>
#include <cstdio>

#include "analysis/pitch.h"

static constexpr size_t FORMAT_LINE_SIZE = 160;  // room for one line of any format

// Sets the estimate to 0, the mark of an unvoiced frame, where the prominence is below `min_cpp`;
// a value equal to it stays. The loop stops at the shorter array, so a track without prominence is
// left as it is.
void format_gate(PitchTrack* track, double min_cpp) {
    for (size_t i = 0; i < track->estimates.size() && i < track->prominence.size(); ++i)
        if (static_cast<double>(track->prominence[i]) < min_cpp) track->estimates[i] = 0.0f;
}

double format_time(const PitchTrack& track, size_t i, int32_t center) {
    // The starts are byte offsets. With 4 bytes per frame, start 1024 is sample 256, and at 44100
    // Hz that is 0.005805 s.
    int64_t sample = track.starts[i] / track.bytes_per_frame + (center ? FORMAT_CENTER_SHIFT : 0);
    return static_cast<double>(sample) / PITCH_SAMPLE_RATE;
}

static double format_duration(const PitchTrack& track) {
    // The integer division drops an incomplete frame at the end of the data.
    return static_cast<double>(track.data_bytes / track.bytes_per_frame) / PITCH_SAMPLE_RATE;
}

static void format_append(std::string* out, const char* format, auto... values) {
    char line[FORMAT_LINE_SIZE];
    int length = std::snprintf(line, sizeof line, format, values...);
    // A longer result is cut to the 159 characters that fit, since snprintf returns the full
    // length and not what it stored.
    if (length > 0)
        out->append(line, static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1);
}

static std::string format_csv(const PitchTrack& track, const CliOptions& options) {
    std::string out = "time_s,frequency_hz";
    // Indexed by the column's value, so the names must stand in the order of CliColumn.
    static const char* const NAMES[] = {",midi", ",cpp_db", ",voiced", ",confidence"};
    for (CliColumn column : options.columns) out += NAMES[column];
    out += '\n';
    out.reserve(track.starts.size() * 24);
    for (size_t i = 0; i < track.starts.size(); ++i) {
        double f = static_cast<double>(track.estimates[i]);
        format_append(&out, "%.6f,%.9g", format_time(track, i, options.time_center), f);
        for (CliColumn column : options.columns) {
            switch (column) {
            case CLI_COLUMN_MIDI:
                // 440 Hz is 69 and 220 Hz is 57. An unvoiced frame has no logarithm to take, so
                // its field is empty, but the comma stays to keep later columns in place.
                if (f > 0.0)
                    format_append(&out, ",%.4f", 69.0 + 12.0 * std::log2(f / 440.0));
                else
                    out += ',';
                break;
            case CLI_COLUMN_CPP:
                format_append(&out, ",%.3f", static_cast<double>(track.prominence[i]));
                break;
            case CLI_COLUMN_VOICED:
                out += f > 0.0 ? ",1" : ",0";
                break;
            case CLI_COLUMN_CONFIDENCE:
                // A track without confidence gives empty fields.
                if (i < track.confidence.size())
                    format_append(&out, ",%.4f", static_cast<double>(track.confidence[i]));
                else
                    out += ',';
                break;
            }
        }
        out += '\n';
    }
    return out;
}

static std::string format_aubio(const PitchTrack& track, const CliOptions& options) {
    std::string out;
    for (size_t i = 0; i < track.starts.size(); ++i)
        format_append(&out, "%f %f\n", format_time(track, i, options.time_center),
                      static_cast<double>(track.estimates[i]));
    return out;
}

// Praat's long text form: the header, the time domain, then the voiced
// frames as points in time order.
static std::string format_pitchtier(const PitchTrack& track, const CliOptions& options) {
    // The header states the number of points, so they are counted before any is written.
    size_t points = 0;
    double last = 0.0;
    for (size_t i = 0; i < track.starts.size(); ++i) {
        if (track.estimates[i] > 0.0f) ++points;
        last = format_time(track, i, options.time_center);
    }
    // With centred times the last frame can lie past the end of the sound; xmax is then raised to
    // it so that every point is inside the time domain.
    double xmax = format_duration(track) > last ? format_duration(track) : last;
    std::string out = "File type = \"ooTextFile\"\nObject class = \"PitchTier\"\n\n";
    format_append(&out, "xmin = 0 \nxmax = %.9g \npoints: size = %zu \n", xmax, points);
    size_t n = 0;
    for (size_t i = 0; i < track.starts.size(); ++i) {
        // Must select the same frames as the count above, or the header's size would be wrong.
        // Points are numbered from 1 over the voiced frames alone.
        if (!(track.estimates[i] > 0.0f)) continue;
        format_append(&out, "points [%zu]:\n    number = %.6f \n    value = %.9g \n", ++n,
                      format_time(track, i, options.time_center), static_cast<double>(track.estimates[i]));
    }
    return out;
}

// The length of the well-formed UTF-8 sequence at `p` (of `left` bytes),
// or 0 with `*prefix` set to the bytes of its longest well-formed start (at
// least 1): the part that one U+FFFD replaces, as Unicode recommends.
static size_t format_utf8_length(const unsigned char* p, size_t left, size_t* prefix) {
    unsigned char c = p[0];
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (c < 0x80) return 1;
    // Bytes 0x80 to 0xC1 and from 0xF5 up cannot begin a sequence; they leave `length` at 0 and
    // end as a bad prefix of one byte.
    if (c >= 0xC2 && c <= 0xDF)
        length = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        length = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        length = 4;
    // These four lead bytes narrow the second byte's range. After 0xE0 a byte below 0xA0 would
    // spell a character that fits in two bytes, and after 0xF0 one below 0x90 a character that
    // fits in three.
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;  // no surrogates
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    size_t i = 1;
    // The second byte is tested apart because only it has the narrowed range. For E2 82 41 the
    // count reaches 2 and stops at 41, so the result is 0 with a prefix of 2; a sequence cut off
    // by the end of the text ends the same way.
    if (length > 0 && i < left && p[i] >= low && p[i] <= high) ++i;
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
    // Every branch moves `i` on by at least one byte, the bad prefix included, so the loop ends.
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        size_t bad = 0;
        size_t length = format_utf8_length(p + i, n - i, &bad);
        if (length == 0) {
            // U+FFFD in UTF-8.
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
            // A well-formed sequence is copied whole, so characters beyond ASCII stay readable.
            out.append(text, i, length);
            i += length;
        }
    }
    return out + "\"";
}

// One pitch_contour annotation: every frame an observation of no duration
// whose value is {index, frequency, voiced}; unvoiced frames have
// frequency 0.
static std::string format_jams(const PitchTrack& track, const CliOptions& options, const std::string& name) {
    double duration = format_duration(track);
    std::string out = "{\n  \"file_metadata\": {\"title\": " + format_json_string(name) + ", ";
    format_append(&out, "\"duration\": %.6f, \"jams_version\": \"0.3.4\", \"identifiers\": {}},\n", duration);
    out += "  \"annotations\": [{\n    \"namespace\": \"pitch_contour\",\n";
    out += "    \"annotation_metadata\": {\"annotation_tools\": \"velmora-pitch\", \"data_source\": \"program\"},\n";
    format_append(&out, "    \"time\": 0.0, \"duration\": %.6f, \"sandbox\": {},\n    \"data\": [", duration);
    for (size_t i = 0; i < track.starts.size(); ++i) {
        double f = static_cast<double>(track.estimates[i]);
        // The comma goes before each item but the first, as JSON permits none after the last.
        format_append(&out, "%s\n      {\"time\": %.6f, \"duration\": 0.0, ", i == 0 ? "" : ",",
                      format_time(track, i, options.time_center));
        format_append(&out, "\"value\": {\"index\": 0, \"frequency\": %.9g, \"voiced\": %s}, ", f,
                      f > 0.0 ? "true" : "false");
        // Without a confidence the key is still written, as null, so all observations have the
        // same shape.
        if (i < track.confidence.size())
            format_append(&out, "\"confidence\": %.6g}", static_cast<double>(track.confidence[i]));
        else
            out += "\"confidence\": null}";
    }
    out += "\n    ]\n  }],\n  \"sandbox\": {}\n}\n";
    return out;
}

// Only JAMS uses `name`, as its title.
std::string format_track(const PitchTrack& track, const CliOptions& options, const std::string& name) {
    switch (options.format) {
    case CLI_FORMAT_CSV:
        return format_csv(track, options);
    case CLI_FORMAT_AUBIO:
        return format_aubio(track, options);
    case CLI_FORMAT_PITCHTIER:
        return format_pitchtier(track, options);
    case CLI_FORMAT_JAMS:
        return format_jams(track, options, name);
    }
    // Reached when the format matches no case; the text is then empty.
    return std::string();
}
