#include "app/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

// A file larger than this is not a settings file someone wrote by hand.
static constexpr size_t SETTINGS_FILE_LIMIT = 1u << 16;
static constexpr char SETTINGS_UTF8_BOM[] = "\xEF\xBB\xBF";

struct SettingsWord {
    const char* word;
    int32_t value;
};

struct SettingsKey {
    const char* key;
    const SettingsWord* words;  // the first is the key's default; null for the reference pitch, a number
    int32_t word_count;
};

// The methods' words are the method table's own, in its order.
static constexpr SettingsWord SETTINGS_ANALYSIS[] = {
    {PITCH_METHOD_WORDS[PITCH_METHOD_CEPSTRUM], PITCH_METHOD_CEPSTRUM},
    {PITCH_METHOD_WORDS[PITCH_METHOD_ACCURATE], PITCH_METHOD_ACCURATE}};
static_assert(sizeof SETTINGS_ANALYSIS / sizeof SETTINGS_ANALYSIS[0] == PITCH_METHOD_COUNT, "a word per method");
static constexpr SettingsWord SETTINGS_AXIS[] = {{"hz", APP_AXIS_HZ}, {"semitone", APP_AXIS_SEMITONE}};
static constexpr SettingsWord SETTINGS_LABELS[] = {
    {"hz", APP_LABELS_HZ}, {"note", APP_LABELS_NOTE}, {"both", APP_LABELS_BOTH}};
static constexpr SettingsWord SETTINGS_UI[] = {{"classic", APP_UI_CLASSIC}, {"studio", APP_UI_STUDIO}};
static constexpr SettingsKey SETTINGS_KEYS[] = {
    {"analysis", SETTINGS_ANALYSIS, 2},
    {"axis", SETTINGS_AXIS, 2},
    {"labels", SETTINGS_LABELS, 3},
    {"ui", SETTINGS_UI, 2},
    {"tuning", nullptr, 0},
    {"in_tune", nullptr, 0},
};
static constexpr int32_t SETTINGS_KEY_COUNT = static_cast<int32_t>(sizeof SETTINGS_KEYS / sizeof SETTINGS_KEYS[0]);
// Each key's bit in AppOptions::chosen, in the keys' order.
static constexpr int32_t SETTINGS_CHOSE[] = {APP_CHOSE_ANALYSIS, APP_CHOSE_AXIS,   APP_CHOSE_LABELS,
                                             APP_CHOSE_UI,       APP_CHOSE_TUNING, APP_CHOSE_IN_TUNE};
static constexpr int32_t SETTINGS_TUNING = 4;  // the key whose value is a number
static_assert(SETTINGS_KEYS[SETTINGS_TUNING].words == nullptr, "the number, not a word");
static constexpr int32_t SETTINGS_IN_TUNE = 5;  // and the band, whole cents
static_assert(SETTINGS_KEYS[SETTINGS_IN_TUNE].words == nullptr, "the number, not a word");
static constexpr char SETTINGS_IN_TUNE_NEEDS[] = "a whole number of cents from 1 to 50";
static_assert(APP_IN_TUNE_LOWEST == 1 && APP_IN_TUNE_HIGHEST == 50, "the words above say so");
// The reference pitch is read in thousandths of a hertz, exactly, so the
// ends of its range are whole numbers to compare.
static constexpr int32_t SETTINGS_TUNING_DIGITS = 4;    // before the point, at most
static constexpr int32_t SETTINGS_TUNING_DECIMALS = 3;  // after it, at most
static constexpr char SETTINGS_TUNING_NEEDS[] = "a pitch from 415 to 466 Hz";
static_assert(APP_TUNING_LOWEST == 415.0f && APP_TUNING_HIGHEST == 466.0f, "the words above say so");
static_assert(sizeof SETTINGS_CHOSE / sizeof SETTINGS_CHOSE[0] == SETTINGS_KEY_COUNT, "a bit per key");

// Any index other than 0, 1 or 2 lands on ui, so a new key needs its own case here or its values
// would overwrite the ui choice.
static int32_t* settings_field(AppOptions* options, int32_t key_index) {
    switch (key_index) {
    case 0:
        return &options->analysis;
    case 1:
        return &options->axis;
    case 2:
        return &options->labels;
    default:
        return &options->ui;
    }
}

// Keys and values are compared as counted ranges, so the parser never
// copies a line into a buffer of fixed size.
static bool settings_equal(const char* a, size_t length, const char* word) {
    // The length test comes first: it rules out prefixes such as "semi" for "semitone" and keeps
    // memcmp inside both ranges. Matching is case-sensitive, and an empty range equals none of the
    // literal words.
    return std::strlen(word) == length && std::memcmp(a, word, length) == 0;
}

// Appends `text` to `out` (`size` bytes, NUL-terminated), cut short at the end.
static void settings_append(char* out, size_t size, const char* text) {
    // `out` must already hold a terminated string. As used is at most size - 1, at least one byte
    // is left for the terminator, and appending to a full buffer changes nothing.
    size_t used = std::strlen(out);
    std::snprintf(out + used, size - used, "%s", text);
}

// A key's words as a report or a usage line lists them: "a, b or c" with
// ", " and " or ", "a|b|c" with "|" twice.
static void settings_words(const SettingsKey* entry, const char* between, const char* last, char* out, size_t size) {
    out[0] = 0;
    for (int32_t w = 0; w < entry->word_count; ++w) {
        // With three words the second gets `between` and the third `last`, giving "hz, note or
        // both"; with two words only `last` appears, giving "hz or semitone".
        if (w > 0) settings_append(out, size, w + 1 == entry->word_count ? last : between);
        settings_append(out, size, entry->words[w].word);
    }
}

// A reference pitch in hertz: digits, and a point with up to three more
// ("442", "415.3"); nothing else, no sign and no exponent. Returns 1 with
// the pitch in *hz, or 0 for another text or a pitch outside the range.
static int32_t settings_tuning(const char* value, size_t length, float* hz) {
    int64_t thousandths = 0;
    size_t i = 0;
    for (; i < length && value[i] >= '0' && value[i] <= '9'; ++i) {
        if (i == SETTINGS_TUNING_DIGITS) return 0;
        thousandths = thousandths * 10 + (value[i] - '0');
    }
    if (i == 0) return 0;
    int32_t decimals = 0;
    if (i < length && value[i] == '.') {
        for (++i; i < length && value[i] >= '0' && value[i] <= '9'; ++i) {
            if (decimals == SETTINGS_TUNING_DECIMALS) return 0;
            thousandths = thousandths * 10 + (value[i] - '0');
            ++decimals;
        }
        if (decimals == 0) return 0;
    }
    if (i != length) return 0;
    for (; decimals < SETTINGS_TUNING_DECIMALS; ++decimals) thousandths *= 10;
    if (thousandths < 415000 || thousandths > 466000) return 0;
    *hz = static_cast<float>(static_cast<double>(thousandths) / 1000.0);
    return 1;
}

// The in-tune band: one or two digits, nothing else, within its range.
static int32_t settings_in_tune(const char* value, size_t length, int32_t* cents) {
    if (length == 0 || length > 2) return 0;
    int32_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        if (value[i] < '0' || value[i] > '9') return 0;
        n = n * 10 + (value[i] - '0');
    }
    if (n < APP_IN_TUNE_LOWEST || n > APP_IN_TUNE_HIGHEST) return 0;
    *cents = n;
    return 1;
}

static int32_t settings_key_index(const char* key, size_t key_length) {
    for (int32_t k = 0; k < SETTINGS_KEY_COUNT; ++k)
        if (settings_equal(key, key_length, SETTINGS_KEYS[k].key)) return k;
    return -1;
}

int32_t settings_try(AppOptions* options, const char* key, size_t key_length, const char* value, size_t value_length) {
    int32_t k = settings_key_index(key, key_length);
    if (k < 0) return 0;
    const SettingsKey* entry = &SETTINGS_KEYS[k];
    if (k == SETTINGS_TUNING) {
        if (!settings_tuning(value, value_length, &options->tuning)) return 0;
        options->chosen |= APP_CHOSE_TUNING;
        return 1;
    }
    if (k == SETTINGS_IN_TUNE) {
        if (!settings_in_tune(value, value_length, &options->in_tune)) return 0;
        options->chosen |= APP_CHOSE_IN_TUNE;
        return 1;
    }
    for (int32_t w = 0; w < entry->word_count; ++w) {
        if (settings_equal(value, value_length, entry->words[w].word)) {
            *settings_field(options, k) = entry->words[w].value;
            options->chosen |= SETTINGS_CHOSE[k];
            return 1;
        }
    }
    return 0;
}

static int32_t settings_apply_range(AppOptions* options, const char* key, size_t key_length, const char* value,
                                    size_t value_length, char message[SETTINGS_MESSAGE_SIZE]) {
    if (settings_try(options, key, key_length, value, value_length)) return 1;
    int key_shown = key_length > 40 ? 40 : static_cast<int>(key_length);
    int value_shown = value_length > 40 ? 40 : static_cast<int>(value_length);
    int32_t k = settings_key_index(key, key_length);
    if (k == SETTINGS_TUNING) {
        options->tuning = 0.0f;
        options->chosen &= ~APP_CHOSE_TUNING;
        std::snprintf(message, SETTINGS_MESSAGE_SIZE, "tuning = \"%.*s\" is not %s; using 440", value_shown, value,
                      SETTINGS_TUNING_NEEDS);
        return 0;
    }
    if (k == SETTINGS_IN_TUNE) {
        options->in_tune = 0;
        options->chosen &= ~APP_CHOSE_IN_TUNE;
        std::snprintf(message, SETTINGS_MESSAGE_SIZE, "in_tune = \"%.*s\" is not %s; using %d", value_shown, value,
                      SETTINGS_IN_TUNE_NEEDS, APP_IN_TUNE_DEFAULT);
        return 0;
    }
    if (k >= 0) {
        const SettingsKey* entry = &SETTINGS_KEYS[k];
        *settings_field(options, k) = entry->words[0].value;
        options->chosen &= ~SETTINGS_CHOSE[k];
        char choices[96];
        settings_words(entry, ", ", " or ", choices, sizeof choices);
        std::snprintf(message, SETTINGS_MESSAGE_SIZE, "%s = \"%.*s\" is not %s; using %s", entry->key, value_shown,
                      value, choices, entry->words[0].word);
        return 0;
    }
    char keys[96] = "";
    for (int32_t j = 0; j < SETTINGS_KEY_COUNT; ++j) {
        if (j > 0) settings_append(keys, sizeof keys, ", ");
        settings_append(keys, sizeof keys, SETTINGS_KEYS[j].key);
    }
    std::snprintf(message, SETTINGS_MESSAGE_SIZE, "unknown key \"%.*s\" (known: %s); ignored", key_shown, key, keys);
    return 0;
}

int32_t settings_key_count() { return SETTINGS_KEY_COUNT; }

const char* settings_key(int32_t index) {
    return index >= 0 && index < SETTINGS_KEY_COUNT ? SETTINGS_KEYS[index].key : nullptr;
}

const char* settings_needs(const char* key) {
    if (std::strcmp(key, SETTINGS_KEYS[SETTINGS_IN_TUNE].key) == 0) return SETTINGS_IN_TUNE_NEEDS;
    return std::strcmp(key, SETTINGS_KEYS[SETTINGS_TUNING].key) == 0 ? SETTINGS_TUNING_NEEDS : "one of its words";
}

void settings_usage(char* out, size_t size) {
    if (size == 0) return;
    out[0] = 0;
    for (int32_t k = 0; k < SETTINGS_KEY_COUNT; ++k) {
        char words[SETTINGS_MESSAGE_SIZE];
        settings_words(&SETTINGS_KEYS[k], "|", "|", words, sizeof words);
        if (k == SETTINGS_TUNING) std::snprintf(words, sizeof words, "HZ");
        if (k == SETTINGS_IN_TUNE) std::snprintf(words, sizeof words, "CENTS");
        char option[SETTINGS_MESSAGE_SIZE + 64];
        std::snprintf(option, sizeof option, "%s[--%s %s]", k > 0 ? " " : "", SETTINGS_KEYS[k].key, words);
        settings_append(out, size, option);
    }
}

int32_t settings_apply(AppOptions* options, const char* key, const char* value, char message[SETTINGS_MESSAGE_SIZE]) {
    return settings_apply_range(options, key, std::strlen(key), value, std::strlen(value), message);
}

// '\r' counts as a blank so that lines ending in CR LF lose it in the trim. '\n' is absent because
// settings_parse has already split on it.
static bool settings_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The range [begin, end) without the blanks at either end.
static void settings_trim(const char** begin, const char** end) {
    while (*begin < *end && settings_space(**begin)) ++*begin;
    while (*end > *begin && settings_space((*end)[-1])) --*end;
}

// The text lives in a local buffer, so a callback that wants to keep it must copy it.
static void settings_report(SettingsReport report, void* user, const char* source, int32_t line, const char* text) {
    if (report == nullptr) return;
    char out[SETTINGS_MESSAGE_SIZE + 300];
    std::snprintf(out, sizeof out, "%.256s:%d: %s", source, line, text);
    report(out, user);
}

int32_t settings_parse(const char* text, const char* source, AppOptions* options, SettingsReport report, void* user) {
    int32_t problems = 0;
    int32_t line = 0;
    const char* at = text;
    // A byte order mark, which some editors put before UTF-8 text, is not
    // part of the first line.
    if (std::strncmp(at, SETTINGS_UTF8_BOM, 3) == 0) at += 3;
    while (*at != 0) {
        ++line;
        const char* end = at;
        while (*end != 0 && *end != '\n') ++end;
        // Taken before a comment or the trim moves `end` back, otherwise the next line would start
        // inside this one.
        const char* next = *end == '\n' ? end + 1 : end;
        const char* hash = static_cast<const char*>(std::memchr(at, '#', static_cast<size_t>(end - at)));
        if (hash != nullptr) end = hash;
        const char* begin = at;
        settings_trim(&begin, &end);
        // Moved on before any `continue` below, which would otherwise repeat the same line
        // forever. Blank and comment lines have been counted by now, so reported line numbers
        // match the file.
        at = next;
        if (begin == end) continue;

        // The first '=' splits the line and later ones belong to the value. "axis = semitone # x"
        // has lost its comment by here and gives "axis" and "semitone"; "axis =" gives an empty
        // value, which is reported and resets the axis to its default.
        const char* equals = static_cast<const char*>(std::memchr(begin, '=', static_cast<size_t>(end - begin)));
        char message[SETTINGS_MESSAGE_SIZE];
        if (equals == nullptr) {
            std::snprintf(message, sizeof message, "\"%.*s\" is not key = value; ignored",
                          end - begin > 40 ? 40 : static_cast<int>(end - begin), begin);
            settings_report(report, user, source, line, message);
            ++problems;
            continue;
        }
        const char* key_end = equals;
        const char* value = equals + 1;
        settings_trim(&begin, &key_end);
        settings_trim(&value, &end);
        if (!settings_apply_range(options, begin, static_cast<size_t>(key_end - begin), value,
                                  static_cast<size_t>(end - value), message)) {
            settings_report(report, user, source, line, message);
            ++problems;
        }
    }
    return problems;
}

// UTF-16 by its byte order mark, or without one by the zero high bytes
// that ASCII text has in it: every other byte of the first ones a NUL.
static bool settings_utf16(const std::string& text) {
    if (text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF')))
        return true;
    // At most 16 bytes, rounded down to whole pairs. Without the check for fewer than 2, an empty
    // file would pass the loop below untested and count as UTF-16.
    size_t n = text.size() < 16 ? text.size() & ~size_t{1} : 16;
    if (n < 2) return false;
    // zero_at is the place of the NUL in each pair: 0 for big-endian text, 1 for little-endian,
    // where "hz" is stored as 'h', 0, 'z', 0.
    for (int32_t zero_at : {0, 1}) {
        bool all = true;
        for (size_t i = 0; i < n && all; i += 2)
            all = text[i + static_cast<size_t>(zero_at)] == 0 && text[i + 1 - static_cast<size_t>(zero_at)] != 0;
        if (all) return true;
    }
    return false;
}

// Returns 0 for a missing file, 1 for one refused as a whole, otherwise the number of problems
// settings_parse found. A missing or refused file leaves options unwritten, so the defaults the
// messages speak of are whatever the caller put there beforehand.
int32_t settings_load_file(const char* path, AppOptions* options, SettingsReport report, void* user) {
    // Asked of the file system before opening: opening a FIFO that nobody
    // writes would block the start until somebody does.
    std::error_code status_error;
    std::filesystem::file_status status = std::filesystem::status(path, status_error);
    if (status.type() == std::filesystem::file_type::not_found) return 0;  // no settings: every default
    // If the status query itself failed, control goes on to fopen, whose errno then supplies the
    // reason for the message.
    if (!status_error && status.type() != std::filesystem::file_type::regular) {
        char message[SETTINGS_MESSAGE_SIZE + 300];
        std::snprintf(message, sizeof message, "%.256s: not a regular file; using the defaults", path);
        if (report != nullptr) report(message, user);
        return 1;
    }
    errno = 0;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        // Also covers a file that disappears between the status query and the open.
        if (errno == ENOENT) return 0;  // no settings: every default
        char message[SETTINGS_MESSAGE_SIZE + 300];
        std::snprintf(message, sizeof message, "%.256s: cannot be read (%s); using the defaults", path,
                      std::strerror(errno));
        if (report != nullptr) report(message, user);
        return 1;
    }
    std::string text;
    char block[4096];
    size_t n;
    bool too_large = false;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) {
        // Tested before appending, so text never outgrows the limit; a file of exactly 65536 bytes
        // is still accepted.
        if (text.size() + n > SETTINGS_FILE_LIMIT) {
            too_large = true;
            break;
        }
        text.append(block, n);
    }
    // Has to be read before fclose, after which the stream may no longer be used.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    // Text in another encoding, or with a NUL inside (which would end the
    // text there), is refused whole rather than half applied.
    std::string why;
    if (failed || too_large) {
        why = too_large ? "larger than a settings file can be" : "cannot be read";
    } else if (settings_utf16(text)) {
        why = "UTF-16 text (the settings file is UTF-8 or ASCII)";
    } else if (text.find('\0') != std::string::npos) {
        size_t nul = text.find('\0');
        why = "a NUL byte on line " +
              std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n')) +
              " (not a text file)";
    }
    if (!why.empty()) {
        char message[SETTINGS_MESSAGE_SIZE + 300];
        std::snprintf(message, sizeof message, "%.256s: %s; using the defaults", path, why.c_str());
        if (report != nullptr) report(message, user);
        return 1;
    }
    return settings_parse(text.c_str(), path, options, report, user);
}
