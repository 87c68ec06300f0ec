/*
 * Turns a text script, one step per line, into steps, and each step into the UI events that
 * pointer, wheel or key input would give. headless_parse_events cuts the text into lines and
 * passes their words to headless_parse_line, which picks the step kind by the first word and
 * checks the arguments through the number readers. headless_step_events must then see the steps in
 * script order with the same HeadlessInput, because a press is remembered there until its release.
 */
#include "headless/events.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/studio/studio.h"

// The line's words, split at blanks.
static std::vector<std::string> headless_words(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
        // Trailing blanks leave at and end both at the line's end; without this test "up 1 2 "
        // would gain an empty fourth word and fail its word count.
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// A number in the whole word; screen positions and wheel deltas are small,
// so anything beyond a million is a mistake in the script.
static bool headless_float(const std::string& word, float* out) {
    static constexpr float LARGEST = 1.0e6f;
    // strtod in the C locale, which the programs never leave: a '.' is the
    // decimal point on every target.
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    if (word.empty() || end != word.c_str() + word.size()) return false;
    // Written as a negated range so that NaN, which strtod reads from "nan" and which fails both
    // comparisons, is refused along with infinity.
    if (!(v >= -LARGEST && v <= LARGEST)) return false;
    *out = static_cast<float>(v);
    return true;
}

static bool headless_count(const std::string& word, int32_t* out) {
    int32_t v = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), v);
    // from_chars reports a value beyond 32 bits as an error instead of wrapping, and the end check
    // refuses leftovers such as the ".0" of "5.0".
    if (word.empty() || error != std::errc() || end != word.data() + word.size()) return false;
    if (v < 0 || v > HEADLESS_MAX_FRAMES_STEP) return false;
    *out = v;
    return true;
}

// One line's step; false with the reason.
static bool headless_parse_line(const std::vector<std::string>& w, HeadlessStep* step, const char** why) {
    *step = HeadlessStep{};
    // Needs at least one word, which the caller ensures by skipping blank lines. The reason is set
    // before the arguments are checked, so it means something only when false is returned.
    const std::string& verb = w[0];
    if (verb == "frames") {
        step->kind = HEADLESS_STEP_FRAMES;
        *why = "frames takes one count, 0 to 100000";
        return w.size() == 2 && headless_count(w[1], &step->frames);
    }
    if (verb == "move" || verb == "down" || verb == "up") {
        step->kind = verb == "move" ? HEADLESS_STEP_MOVE : (verb == "down" ? HEADLESS_STEP_DOWN : HEADLESS_STEP_UP);
        *why = "takes X Y";
        return w.size() == 3 && headless_float(w[1], &step->x) && headless_float(w[2], &step->y);
    }
    if (verb == "wheel") {
        step->kind = HEADLESS_STEP_WHEEL;
        *why = "wheel takes X Y DELTA and perhaps \"shift\"";
        if (w.size() == 5 && w[4] == "shift") step->modifiers = UI_MOD_SHIFT;
        return (w.size() == 4 || (w.size() == 5 && w[4] == "shift")) && headless_float(w[1], &step->x) &&
               headless_float(w[2], &step->y) && headless_float(w[3], &step->delta);
    }
    if (verb == "key") {
        step->kind = HEADLESS_STEP_KEY;
        *why = "key takes one known key name";
        return w.size() == 2 && studio_key_by_name(w[1].c_str(), &step->key, &step->modifiers);
    }
    *why = "not frames, move, down, up, wheel or key";
    return false;
}

// Returns 1 when the whole text parses. At the first bad line it returns 0 with why filled, and
// out keeps the steps before that line.
int32_t headless_parse_events(const char* text, std::vector<HeadlessStep>* out, char why[HEADLESS_EVENTS_WHY_SIZE]) {
    out->clear();
    int32_t number = 0;
    const char* at = text;
    // A byte-order mark opens many an editor's UTF-8 file; the settings
    // file skips one too.
    if (std::strncmp(at, "\xEF\xBB\xBF", 3) == 0) at += 3;
    while (*at != 0) {
        const char* end = std::strchr(at, '\n');
        size_t length = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
        std::string line(at, length);
        // A last line without a newline leaves at on the terminator, which ends the loop; one byte
        // more would step past the text.
        at += length + (end != nullptr ? 1 : 0);
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the script's own lines.
        ++number;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::vector<std::string> words = headless_words(line);
        if (words.empty()) continue;
        HeadlessStep step;
        const char* reason = "";
        if (!headless_parse_line(words, &step, &reason)) {
            std::snprintf(why, HEADLESS_EVENTS_WHY_SIZE, "line %d: \"%.40s\": %s", number, words[0].c_str(), reason);
            return 0;
        }
        out->push_back(step);
    }
    return 1;
}

static UiEvent headless_cursor(int32_t type, float x, float y) {
    UiEvent e;
    // Clears the whole event, so wheel and modifiers stay 0 unless the caller sets them.
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.cursor.x = x;
    e.cursor.y = y;
    return e;
}

// Returns how many events were written to out: two at most, for a release that is also a click.
int32_t headless_step_events(const HeadlessStep* step, HeadlessInput* input, UiEvent out[HEADLESS_STEP_EVENTS]) {
    switch (step->kind) {
    case HEADLESS_STEP_MOVE:
        out[0] = headless_cursor(input->held ? UI_EVENT_CURSOR_DRAG : UI_EVENT_CURSOR_MOVE, step->x, step->y);
        return 1;
    case HEADLESS_STEP_DOWN:
        input->held = 1;
        input->down_x = step->x;
        input->down_y = step->y;
        out[0] = headless_cursor(UI_EVENT_CURSOR_DOWN, step->x, step->y);
        return 1;
    case HEADLESS_STEP_UP: {
        int32_t n = 0;
        // A click needs a held press and a release at exactly its position, and comes before the
        // up event. "down 5 5" then "up 5 5" gives click and up; "up 6 5" gives up alone.
        if (input->held && step->x == input->down_x && step->y == input->down_y)
            out[n++] = headless_cursor(UI_EVENT_CURSOR_CLICK, step->x, step->y);
        input->held = 0;
        out[n++] = headless_cursor(UI_EVENT_CURSOR_UP, step->x, step->y);
        return n;
    }
    case HEADLESS_STEP_WHEEL:
        out[0] = headless_cursor(UI_EVENT_CURSOR_WHEEL, step->x, step->y);
        out[0].cursor.wheel = step->delta;
        out[0].cursor.modifiers = step->modifiers;
        return 1;
    case HEADLESS_STEP_KEY:
        std::memset(&out[0], 0, sizeof out[0]);
        out[0].type = UI_EVENT_KEY_DOWN;
        out[0].key.key = step->key;
        out[0].key.modifiers = step->modifiers;
        return 1;
    default:
        // A frames step ends here: it makes no event.
        return 0;
    }
}
