/*
 * Gathers the pitch frames of a run into notes and renders the finished list as text or MIDI
 * bytes. A collector is begun once, fed through the frames hook in as many batches as come, and
 * ended once; its segmenter carries the open state from one batch to the next. Only after the end
 * is the list complete and ready for note_format_text, which hands it to the writer of the chosen
 * format. The writers keep no state and return the whole output as one string.
 */
#include "pitch/note_format.h"

#include <cmath>
#include <cstdio>

void note_collect_begin(NoteCollector* collector, double tuning) {
    notes_begin(&collector->segmenter, tuning);
    collector->notes.clear();
}

int32_t note_collect_frames(void* user, const TrackFrames& frames) {
    NoteCollector* c = static_cast<NoteCollector*>(user);
    for (size_t i = 0; i < frames.count; ++i) {
        // Confidence and level are optional: where the array is null, the frame gets 0.
        NoteFrame f = {track_frame_time(frames.starts[i], frames.bytes_per_frame, 1), frames.estimates[i],
                       frames.confidence != nullptr ? frames.confidence[i] : 0.0f,
                       frames.level != nullptr ? frames.level[i] : 0.0f};
        notes_push(&c->segmenter, f, &c->notes);
    }
    return 1;
}

void note_collect_end(NoteCollector* collector, const PitchTrack& track) {
    size_t n = track.starts.size();
    // Frames kept in the track go through the same hook as streamed ones; with none kept, this
    // step is skipped. A confidence or level array of another length is passed as null, so the
    // hook cannot index past its end.
    if (n > 0 && track.estimates.size() == n) {
        TrackFrames frames = {0,
                              n,
                              track.bytes_per_frame,
                              track.starts.data(),
                              track.estimates.data(),
                              nullptr,
                              track.confidence.size() == n ? track.confidence.data() : nullptr,
                              track.level.size() == n ? track.level.data() : nullptr};
        note_collect_frames(collector, frames);
    }
    // Has to come after the kept frames, since they may still extend or add notes.
    notes_finish(&collector->segmenter, &collector->notes);
}

const char* note_format_extension(CliNoteFormat format) {
    switch (format) {
    case CLI_NOTES_MIDI:
        return ".mid";
    case CLI_NOTES_TEXTGRID:
        return ".TextGrid";
    default:
        return ".notes.csv";
    }
}

std::string note_name(int32_t midi) {
    static const char* const NAMES[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The remainder takes the sign of `midi` in C++, so 12 is added to keep the index in 0 to 11.
    // 61 gives class 1 and octave 60 / 12 - 1 = 4, "C#4"; -1 gives class 11 and octave -2, "B-2".
    int32_t pitch_class = ((midi % 12) + 12) % 12;
    int32_t octave = (midi - pitch_class) / 12 - 1;
    return NAMES[pitch_class] + std::to_string(octave);
}

static void note_append(std::string* out, const char* format, auto... values) {
    char line[256];
    int n = std::snprintf(line, sizeof line, format, values...);
    // snprintf returns the length it wanted, which can exceed the buffer; then only the 255
    // characters that fit are appended.
    if (n > 0) out->append(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

static std::string note_csv(const std::vector<Note>& notes) {
    std::string out = std::string(NOTE_CSV_HEAD) + "\n";
    for (const Note& n : notes)
        note_append(&out, "%.6f,%.6f,%d,%.2f,%.4f,%.2f,%.3f,%.2f\n", n.start_s, n.end_s, n.midi, n.cents, n.hz,
                    n.drift_cents, n.vibrato_hz, n.vibrato_cents);
    return out;
}

// A MIDI variable-length quantity.
static void note_midi_number(std::string* out, uint32_t value) {
    // Seven bits a byte, at most five bytes for 32 bits. They are gathered lowest first and
    // written in reverse, the top bit marking that more follow: 960 is 7 * 128 + 64 and becomes
    // 0x87 0x40.
    uint8_t bytes[5];
    int32_t n = 0;
    bytes[n++] = static_cast<uint8_t>(value & 0x7f);
    while ((value >>= 7) != 0) bytes[n++] = static_cast<uint8_t>(0x80 | (value & 0x7f));
    while (n > 0) out->push_back(static_cast<char>(bytes[--n]));
}

static uint32_t note_midi_tick(double seconds) {
    double ticks = std::floor(seconds * NOTE_MIDI_TICKS_PER_SECOND + 0.5);
    // Written as a negation so that NaN also gives 0. The cap below keeps the cast within
    // uint32_t.
    if (!(ticks > 0.0)) return 0;
    if (ticks > 2.0e9) return 2000000000u;
    return static_cast<uint32_t>(ticks);
}

static std::string note_midi(const std::vector<Note>& notes) {
    std::string track;
    uint32_t now = 0;
    // Appends one event with its distance from the last one. `now` never moves back, so an event
    // with an earlier tick is written with distance 0 instead of wrapping round.
    auto event = [&](uint32_t tick, std::initializer_list<uint8_t> bytes) {
        note_midi_number(&track, tick > now ? tick - now : 0);
        if (tick > now) now = tick;
        for (uint8_t b : bytes) track.push_back(static_cast<char>(b));
    };
    // 500000 us a quarter: with 480 ticks a quarter, 960 a second.
    event(0, {0xff, 0x51, 0x03, 0x07, 0xa1, 0x20});
    // The bend range: RPN 0 to 2 semitones, then the RPN closed.
    static const uint8_t RANGE[6][2] = {{101, 0}, {100, 0}, {6, 2}, {38, 0}, {101, 127}, {100, 127}};
    for (const uint8_t* control : RANGE) event(0, {0xb0, control[0], control[1]});
    for (const Note& n : notes) {
        // A MIDI data byte has seven bits, so other note numbers cannot be written.
        if (n.midi < 0 || n.midi > 127) continue;
        // 8192 is the centre and 200 cents the full swing: 50 cents give 8192 + 2048 = 10240, sent
        // as low bits 0 and high bits 80. The clamp keeps the value in 14 bits.
        double bend = std::floor(8192.0 + n.cents / 200.0 * 8192.0 + 0.5);
        int32_t value = bend < 0.0 ? 0 : bend > 16383.0 ? 16383 : static_cast<int32_t>(bend);
        uint32_t on = note_midi_tick(n.start_s), off = note_midi_tick(n.end_s);
        // A note that rounds to no length gets one tick, so its end still follows its start.
        if (off <= on) off = on + 1;
        event(on, {0xe0, static_cast<uint8_t>(value & 0x7f), static_cast<uint8_t>(value >> 7)});
        event(on, {0x90, static_cast<uint8_t>(n.midi), 96});
        event(off, {0x80, static_cast<uint8_t>(n.midi), 0});
    }
    event(now, {0xff, 0x2f, 0x00});
    // The length is given because the literal contains zero bytes, which would otherwise end it.
    std::string out("MThd\0\0\0\6\0\0\0\1\x01\xe0", 14);  // format 0, one track, 480 ticks a quarter
    out += "MTrk";
    // The chunk's length stands before its events, in big-endian order, so the track is built
    // first.
    uint32_t size = static_cast<uint32_t>(track.size());
    for (int32_t shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((size >> shift) & 0xff));
    return out + track;
}

static std::string note_textgrid(const std::vector<Note>& notes, double duration) {
    struct Interval {
        double from, to;
        std::string text;
    };
    std::vector<Interval> tier;
    double at = 0.0;
    for (const Note& n : notes) {
        // The intervals must neither overlap nor pass the sound's end. After an interval ending at
        // 1.0, a note from 0.9 to 1.5 becomes 1.0 to 1.5; one with nothing left is dropped.
        double from = n.start_s > at ? n.start_s : at;
        double to = n.end_s < duration ? n.end_s : duration;
        if (to <= from) continue;
        if (from > at) tier.push_back({at, from, ""});
        char label[64];
        // Adding 0.0 turns a negative zero positive, so -0.3 cents prints as "+0" and not "-0".
        std::snprintf(label, sizeof label, "%s %+.0f c", note_name(n.midi).c_str(), std::round(n.cents) + 0.0);
        tier.push_back({from, to, label});
        at = to;
    }
    // Fills the rest up to the end; a tier without notes still gets one interval, even at duration
    // 0.
    if (duration > at || tier.empty()) tier.push_back({at, duration > at ? duration : at, ""});
    std::string out = "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\n";
    note_append(&out, "xmin = 0\nxmax = %.6f\ntiers? <exists>\nsize = 1\nitem []:\n", duration);
    out += "    item [1]:\n        class = \"IntervalTier\"\n        name = \"notes\"\n";
    note_append(&out, "        xmin = 0\n        xmax = %.6f\n        intervals: size = %zu\n", duration, tier.size());
    for (size_t k = 0; k < tier.size(); ++k)
        note_append(
            &out,
            "        intervals [%zu]:\n            xmin = %.6f\n            xmax = %.6f\n            text = \"%s\"\n",
            k + 1, tier[k].from, tier[k].to, tier[k].text.c_str());
    return out;
}

std::string note_format_text(const std::vector<Note>& notes, CliNoteFormat format, double duration) {
    switch (format) {
    case CLI_NOTES_MIDI:
        return note_midi(notes);
    case CLI_NOTES_TEXTGRID:
        return note_textgrid(notes, duration);
    default:
        return note_csv(notes);
    }
}
