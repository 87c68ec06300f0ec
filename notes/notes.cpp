#include "notes/notes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

static constexpr double NOTES_PI = 3.141592653589793;

// The working copy of one pass: each frame's pitch in semitones about
// A4 = 440 Hz (the reference only matters to the names), and whether it
// counts.
struct NotesPass {
    const NoteFrame* frames;
    int32_t count;
    std::vector<uint8_t> valid;
    std::vector<double> semitones;
    std::vector<double> scratch;  // for medians
};

// A stretch of frames [first, end) of a pass, and what it says.
struct NotesPiece {
    int32_t first;
    int32_t end;
    int32_t reattack;  // 1 when it begins at a re-attack of the level
    int32_t held;      // 1 when it is long and level enough to be a note of its own
    int32_t leads;     // 1 when it is the start of the next piece, read at a common period
    double median;     // semitones
    double head;       // its first quarter's median
    double tail;       // its last quarter's
};

static double notes_median_of(std::vector<double>* values) {
    if (values->empty()) return 0.0;
    size_t middle = values->size() / 2;
    std::nth_element(values->begin(), values->begin() + static_cast<std::ptrdiff_t>(middle), values->end());
    return (*values)[middle];
}

// The median of the valid frames' semitones in [first, end); `*valid_count` gets their number.
static double notes_median(NotesPass* pass, int32_t first, int32_t end, int32_t* valid_count) {
    pass->scratch.clear();
    for (int32_t i = first; i < end; ++i)
        if (pass->valid[static_cast<size_t>(i)]) pass->scratch.push_back(pass->semitones[static_cast<size_t>(i)]);
    if (valid_count != nullptr) *valid_count = static_cast<int32_t>(pass->scratch.size());
    return notes_median_of(&pass->scratch);
}

int32_t notes_nearest(double hz, double tuning, double* cents) {
    double s = 69.0 + 12.0 * std::log2(hz / tuning);
    double rounded = std::floor(s + 0.5);
    if (!(rounded > -1000.0 && rounded < 1000.0)) rounded = 0.0;  // only for a frequency of no note at all
    *cents = 100.0 * (s - rounded);
    return static_cast<int32_t>(rounded);
}

// The least-squares sinusoid of `rate` through (t, r): its amplitude and
// the share of r's energy it explains.
static void notes_sinusoid(const std::vector<double>& t, const std::vector<double>& r, double rate, double* amplitude,
                           double* explained) {
    double cc = 0, ss = 0, cs = 0, rc = 0, rs = 0, rr = 0;
    double w = 2.0 * NOTES_PI * rate;
    for (size_t k = 0; k < t.size(); ++k) {
        double c = std::cos(w * t[k]), s = std::sin(w * t[k]);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        rc += r[k] * c;
        rs += r[k] * s;
        rr += r[k] * r[k];
    }
    double det = cc * ss - cs * cs;
    if (det <= 0.0 || rr <= 0.0) {
        *amplitude = 0.0;
        *explained = 0.0;
        return;
    }
    double a = (rc * ss - rs * cs) / det;
    double b = (rs * cc - rc * cs) / det;
    *amplitude = std::sqrt(a * a + b * b);
    *explained = (a * rc + b * rs) / rr;
}

// The vibrato of cents `c` at times `t` (seconds), about their linear
// trend: 1 with its rate and extent, or 0 where none explains the movement.
static int32_t notes_vibrato(const std::vector<double>& t, std::vector<double> c, double* rate, double* extent) {
    size_t n = t.size();
    double duration = n > 1 ? t[n - 1] - t[0] : 0.0;
    if (duration < 2.0 / NOTES_VIBRATO_MAX_HZ || n < 16) return 0;
    double mt = 0, mc = 0;
    for (size_t k = 0; k < n; ++k) mt += t[k], mc += c[k];
    mt /= static_cast<double>(n);
    mc /= static_cast<double>(n);
    double stc = 0, stt = 0;
    for (size_t k = 0; k < n; ++k) stc += (t[k] - mt) * (c[k] - mc), stt += (t[k] - mt) * (t[k] - mt);
    double slope = stt > 0 ? stc / stt : 0.0;
    for (size_t k = 0; k < n; ++k) c[k] -= mc + slope * (t[k] - mt);
    // The rate first from the autocorrelation over the lags of the rates
    // looked for, then refined by the fit itself.
    int32_t low = static_cast<int32_t>(std::floor(NOTES_FRAME_RATE / NOTES_VIBRATO_MAX_HZ));
    int32_t high = static_cast<int32_t>(std::ceil(NOTES_FRAME_RATE / NOTES_VIBRATO_MIN_HZ));
    if (high > static_cast<int32_t>(n) - 4) high = static_cast<int32_t>(n) - 4;
    if (high <= low + 1) return 0;
    double energy = 0;
    for (size_t k = 0; k < n; ++k) energy += c[k] * c[k];
    if (energy <= 0) return 0;
    std::vector<double> ac(static_cast<size_t>(high + 2), 0.0);
    for (int32_t lag = low - 1; lag <= high + 1; ++lag) {
        double sum = 0;
        for (size_t k = static_cast<size_t>(lag); k < n; ++k) sum += c[k] * c[k - static_cast<size_t>(lag)];
        ac[static_cast<size_t>(lag)] = sum / static_cast<double>(n - static_cast<size_t>(lag));
    }
    // The first peak nearly as high as the highest: a vibrato's second
    // period is as periodic as its first.
    double highest = 0.0;
    for (int32_t lag = low; lag <= high; ++lag) highest = std::max(highest, ac[static_cast<size_t>(lag)]);
    int32_t best = -1;
    for (int32_t lag = low; lag <= high && best < 0; ++lag) {
        double v = ac[static_cast<size_t>(lag)];
        if (v > ac[static_cast<size_t>(lag - 1)] && v >= ac[static_cast<size_t>(lag + 1)] && v >= 0.8 * highest)
            best = lag;
    }
    if (best < 0 || ac[static_cast<size_t>(best)] <= 0) return 0;
    double y0 = ac[static_cast<size_t>(best - 1)], y1 = ac[static_cast<size_t>(best)],
           y2 = ac[static_cast<size_t>(best + 1)];
    double shift = (y0 - 2 * y1 + y2) < 0 ? 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2) : 0.0;
    double guess = NOTES_FRAME_RATE / (best + shift);
    // Golden-section search for the rate that explains the most.
    double a = guess * 0.9, b = guess * 1.1;
    const double ratio = 0.6180339887498949;
    double x1 = b - ratio * (b - a), x2 = a + ratio * (b - a);
    double amp1, e1, amp2, e2;
    notes_sinusoid(t, c, x1, &amp1, &e1);
    notes_sinusoid(t, c, x2, &amp2, &e2);
    for (int32_t step = 0; step < 24; ++step) {
        if (e1 > e2) {
            b = x2, x2 = x1, e2 = e1;
            x1 = b - ratio * (b - a);
            notes_sinusoid(t, c, x1, &amp1, &e1);
        } else {
            a = x1, x1 = x2, e1 = e2;
            x2 = a + ratio * (b - a);
            notes_sinusoid(t, c, x2, &amp2, &e2);
        }
    }
    double found = 0.5 * (a + b), amplitude, explained;
    notes_sinusoid(t, c, found, &amplitude, &explained);
    if (found < NOTES_VIBRATO_MIN_HZ || found > NOTES_VIBRATO_MAX_HZ) return 0;
    if (duration * found < 2.0) return 0; /* fewer than two cycles */
    if (explained < NOTES_VIBRATO_FIT || amplitude < NOTES_VIBRATO_MIN_CENTS) return 0;
    *rate = found;
    *extent = amplitude;
    return 1;
}

static double notes_median_hz(const std::vector<double>& hz, size_t first, size_t end) {
    std::vector<double> part(hz.begin() + static_cast<std::ptrdiff_t>(first),
                             hz.begin() + static_cast<std::ptrdiff_t>(end));
    return notes_median_of(&part);
}

Note notes_describe(const NoteFrame* frames, int32_t count, double tuning) {
    Note note = {};
    if (count <= 0) return note;
    note.start_s = frames[0].time;
    note.end_s = frames[count - 1].time + 1.0 / NOTES_FRAME_RATE;
    std::vector<double> hz, times;
    for (int32_t i = 0; i < count; ++i) {
        if (frames[i].hz <= 0.0f || frames[i].confidence < NOTES_MIN_CONFIDENCE) continue;
        hz.push_back(static_cast<double>(frames[i].hz));
        times.push_back(frames[i].time);
    }
    if (hz.empty()) return note;
    size_t n = hz.size();
    // The median of the last two thirds: the first may still hold the note
    // before ringing in the room, or a scoop into this one.
    note.hz = notes_median_hz(hz, n / 3, n);
    note.midi = notes_nearest(note.hz, tuning, &note.cents);
    if (n >= 3)
        note.drift_cents = 1200.0 * std::log2(notes_median_hz(hz, n - n / 3, n) / notes_median_hz(hz, 0, n / 3));
    // The vibrato over the note without its first and last twentieth,
    // where it is still arriving or leaving.
    size_t trim = n / 20;
    std::vector<double> t(times.begin() + static_cast<std::ptrdiff_t>(trim),
                          times.end() - static_cast<std::ptrdiff_t>(trim));
    std::vector<double> c;
    for (size_t k = trim; k < n - trim; ++k) c.push_back(1200.0 * std::log2(hz[k] / note.hz));
    double rate = 0, extent = 0;
    if (notes_vibrato(t, c, &rate, &extent)) {
        note.vibrato_hz = rate;
        note.vibrato_cents = extent;
        // The centre of a vibrato is the median over whole cycles: a half
        // cycle more would pull it towards that half's side.
        double span = std::floor((t.back() - t.front()) * rate) / rate;
        size_t end = trim;
        while (end < n - trim && times[end] <= t.front() + span) ++end;
        if (end > trim + 2) {
            note.hz = notes_median_hz(hz, trim, end);
            note.midi = notes_nearest(note.hz, tuning, &note.cents);
        }
    }
    return note;
}

// The median and the highest level of frames [first, end).
static float notes_level(const NoteFrame* frames, int32_t first, int32_t end) {
    std::vector<float> levels;
    for (int32_t i = first; i < end; ++i) levels.push_back(frames[i].level_db);
    if (levels.empty()) return 0.0f;
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}

static float notes_peak(const NoteFrame* frames, int32_t first, int32_t end) {
    float peak = -1e30f;
    for (int32_t i = first; i < end; ++i) peak = std::max(peak, frames[i].level_db);
    return peak;
}

// The pieces of the voiced stretch [first, end) of `pass`: cut where the
// pitch changes and where the level rises again.
static void notes_cut(NotesPass* pass, int32_t first, int32_t end, std::vector<NotesPiece>* pieces) {
    const NoteFrame* f = pass->frames;
    std::vector<int32_t> cuts = {first};
    std::vector<int32_t> reattacks;
    // The change at each frame: the mean of the frames after it against
    // the mean of those before (which peaks where the step is), held to
    // the medians too, so that a stray frame does not make a change.
    int32_t n = end - first;
    std::vector<double> sum(static_cast<size_t>(n + 1), 0.0);
    std::vector<int32_t> counted(static_cast<size_t>(n + 1), 0);
    for (int32_t i = 0; i < n; ++i) {
        bool v = pass->valid[static_cast<size_t>(first + i)];
        sum[static_cast<size_t>(i + 1)] =
            sum[static_cast<size_t>(i)] + (v ? pass->semitones[static_cast<size_t>(first + i)] : 0.0);
        counted[static_cast<size_t>(i + 1)] = counted[static_cast<size_t>(i)] + (v ? 1 : 0);
    }
    std::vector<double> change(static_cast<size_t>(n), 0.0);
    for (int32_t k = NOTES_EDGE; k <= n - NOTES_EDGE; ++k) {
        size_t lo = static_cast<size_t>(std::max(0, k - NOTES_WINDOW)), at = static_cast<size_t>(k),
               hi = static_cast<size_t>(std::min(n, k + NOTES_WINDOW));
        int32_t before = counted[at] - counted[lo], after = counted[hi] - counted[at];
        if (before < NOTES_EDGE || after < NOTES_EDGE || k >= n) continue;
        change[at] = (sum[hi] - sum[at]) / after - (sum[at] - sum[lo]) / before;
    }
    std::vector<int32_t> pitch_cuts;
    const int32_t reach = NOTES_WINDOW / 2;
    for (int32_t k = 0; k < n; ++k) {
        double v = std::fabs(change[static_cast<size_t>(k)]);
        if (v < NOTES_CHANGE) continue;
        bool peak = true;
        for (int32_t j = std::max(0, k - reach); j <= std::min(n - 1, k + reach) && peak; ++j) {
            double u = std::fabs(change[static_cast<size_t>(j)]);
            if (u > v || (u == v && j < k)) peak = false;
        }
        if (!peak) continue;
        int32_t i = first + k;
        double left = notes_median(pass, std::max(first, i - NOTES_WINDOW), i, nullptr);
        double right = notes_median(pass, i, std::min(end, i + NOTES_WINDOW), nullptr);
        if (std::fabs(right - left) < NOTES_CHANGE) continue;
        // The track may hold the old pitch after the new note began (an
        // octave or a fifth up is periodic at the old period too, until the
        // old note has gone): a dip of the level shortly before, where one
        // note gave way to the other, is where the change began.
        int32_t dip = -1;
        for (int32_t j = std::max(first + 1, i - NOTES_LATE); j <= i && j < end - 1; ++j) {
            float lowest = f[j].level_db;
            float left_peak = lowest, right_peak = lowest;
            for (int32_t m = std::max(first, j - NOTES_EDGE); m < j; ++m)
                left_peak = std::max(left_peak, f[m].level_db);
            for (int32_t m = j + 1; m < std::min(end, j + NOTES_EDGE + 1); ++m)
                right_peak = std::max(right_peak, f[m].level_db);
            bool lowest_here = true;
            for (int32_t m = std::max(first, j - NOTES_EDGE); m < std::min(end, j + NOTES_EDGE + 1); ++m)
                lowest_here = lowest_here && f[m].level_db >= lowest;
            if (lowest_here && left_peak - lowest >= NOTES_GAVE_WAY_DB && right_peak - lowest >= NOTES_GAVE_WAY_DB &&
                (dip < 0 || lowest < f[dip].level_db))
                dip = j;
        }
        pitch_cuts.push_back(dip >= 0 && dip - first >= NOTES_EDGE ? dip : i);
    }
    // Re-attacks: the level rising out of a dip (NOTES_REATTACK_DB over its
    // lowest of the frames just before, that low NOTES_DIP_DB under the
    // level before it), or rising sharply (NOTES_SHARP_DB within two
    // frames, a decaying note struck again), and back to within
    // NOTES_BACK_DB of the level before (a reverberant tail's flutter
    // never climbs back); the note begins after the dip.
    // Both rises must also stand out of the note's own flutter (a vibrato
    // in a room sways the level at its rate): NOTES_FLUTTER times the
    // largest of each kind of rise since the note settled.
    constexpr int32_t DIP = 8;
    float flutter_rise = 0.0f, flutter_sharp = 0.0f;
    int32_t flutter_from = first + NOTES_SETTLED;
    for (int32_t i = first + NOTES_SHORTEST; i < end - NOTES_EDGE; ++i) {
        int32_t low = i - 1;
        for (int32_t j = std::max(first, i - DIP); j < i; ++j)
            if (f[j].level_db <= f[low].level_db) low = j;
        float rise = f[i].level_db - f[low].level_db;
        float quick = f[i].level_db - f[i - 2].level_db;
        bool sharp = quick >= std::max(NOTES_SHARP_DB, NOTES_FLUTTER * flutter_sharp) && rise >= NOTES_SHARP_DB + 0.5f;
        bool risen = rise >= std::max(static_cast<float>(NOTES_REATTACK_DB), NOTES_FLUTTER * flutter_rise);
        // The sway is taken up to a dip's width before this frame, so
        // that a slow attack does not count as its own sway.
        int32_t swayed = i - DIP;
        if (swayed >= flutter_from) {
            int32_t low_then = swayed - 1;
            for (int32_t j = std::max(first, swayed - DIP); j < swayed; ++j)
                if (f[j].level_db <= f[low_then].level_db) low_then = j;
            flutter_rise = std::max(flutter_rise, f[swayed].level_db - f[low_then].level_db);
            flutter_sharp = std::max(flutter_sharp, f[swayed].level_db - f[swayed - 2].level_db);
        }
        if (!risen && !sharp) continue;
        float before = f[low].level_db;
        for (int32_t j = std::max(first, low - NOTES_WINDOW); j < low; ++j) before = std::max(before, f[j].level_db);
        float after = f[i].level_db;
        for (int32_t j = i; j < std::min(end, i + 2 * NOTES_EDGE); ++j) after = std::max(after, f[j].level_db);
        // The dip is judged against the note's middle level before it, not
        // its loudest: a sway dips under its own peaks every cycle.
        float held = notes_level(f, std::max(first, low - NOTES_WINDOW), low);
        bool dipped = risen && held - f[low].level_db >= NOTES_DIP_DB;
        if (!(dipped || sharp) || after < before - NOTES_BACK_DB) continue;
        int32_t at = low + 1;
        // A change of pitch at the re-attack (the attack read an octave
        // off for a few frames, say) is where the note begins: that cut
        // is the re-attack, so that the note is not joined to the one
        // before once the stray frames are given to it.
        int32_t onset = at;
        for (int32_t c : pitch_cuts)
            if (std::abs(c - at) < NOTES_SHORTEST && (onset == at || c < onset)) onset = c;
        int32_t since = first;
        for (int32_t c : pitch_cuts) since = c < onset ? std::max(since, c) : since;
        for (int32_t c : reattacks) since = std::max(since, c);
        if (onset - since >= NOTES_SETTLED) {
            reattacks.push_back(onset);
            flutter_from = onset + NOTES_SETTLED;
        }
        // Past the rise.
        while (i + 1 < end && f[i + 1].level_db >= f[i].level_db) ++i;
        i += NOTES_SHORTEST;
    }
    cuts.insert(cuts.end(), pitch_cuts.begin(), pitch_cuts.end());
    cuts.insert(cuts.end(), reattacks.begin(), reattacks.end());
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    cuts.push_back(end);
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        NotesPiece p = {};
        p.first = cuts[k];
        p.end = cuts[k + 1];
        p.reattack = std::find(reattacks.begin(), reattacks.end(), p.first) != reattacks.end();
        int32_t valid = 0;
        p.median = notes_median(pass, p.first, p.end, &valid);
        int32_t quarter = std::max(1, (p.end - p.first) / 4);
        p.head = notes_median(pass, p.first, p.first + quarter, nullptr);
        p.tail = notes_median(pass, p.end - quarter, p.end, nullptr);
        bool steep = p.end - p.first < NOTES_WINDOW && std::fabs(p.tail - p.head) > NOTES_CHANGE;
        p.held = valid >= NOTES_SHORTEST && !steep;
        if (valid > 0) pieces->push_back(p);
    }
}

// Joins the pieces of one voiced stretch into notes: a piece that is not
// held goes to the neighbour it runs into (its end nearer the next note's
// pitch) or out of; neighbours at one pitch without a re-attack are one.
static void notes_join(NotesPass* pass, std::vector<NotesPiece>* pieces) {
    std::vector<NotesPiece>& p = *pieces;
    bool any_held = false;
    for (const NotesPiece& q : p) any_held = any_held || q.held;
    if (!any_held) {
        if (p.empty()) return;
        NotesPiece all = p.front();
        all.end = p.back().end;
        all.median = notes_median(pass, all.first, all.end, nullptr);
        all.held = 1;
        p.assign(1, all);
        return;
    }
    // A short piece far under the next, at the start of it, is the next
    // note read at the period it shares with the note before while that
    // one still sounds: the next note's start.
    for (size_t k = 0; k + 1 < p.size(); ++k) {
        bool under_next = p[k + 1].median - p[k].median > NOTES_COMMON;
        bool under_prev = k == 0 || p[k - 1].median - p[k].median > NOTES_COMMON;
        if (p[k].end - p[k].first < NOTES_SETTLED && under_next && under_prev && p[k + 1].held) {
            p[k].held = 0;
            p[k].leads = 1;
        }
    }
    // The pieces not held, each into a held neighbour.
    for (size_t k = 0; k < p.size();) {
        if (p[k].held) {
            ++k;
            continue;
        }
        int32_t prev = -1, next = -1;
        if (k > 0 && p[k - 1].held) prev = static_cast<int32_t>(k - 1);
        for (size_t j = k + 1; j < p.size(); ++j)
            if (p[j].held) {
                next = static_cast<int32_t>(j);
                break;
            }
        bool forward;
        if (prev < 0)
            forward = true;
        else if (next < 0)
            forward = false;
        else
            forward = p[k].reattack || p[k].leads ||
                      std::fabs(p[k].tail - p[static_cast<size_t>(next)].median) <
                          std::fabs(p[k].head - p[static_cast<size_t>(prev)].median);
        if (forward) {
            size_t j = k + 1;
            p[j].first = p[k].first;
            p[j].reattack = p[k].reattack || p[j].reattack;
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            p[k - 1].end = p[k].end;
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
    // Neighbours at one pitch.
    for (size_t k = 1; k < p.size();) {
        if (!p[k].reattack && std::fabs(p[k].median - p[k - 1].median) < NOTES_SAME) {
            p[k - 1].end = p[k].end;
            p[k - 1].median = notes_median(pass, p[k - 1].first, p[k - 1].end, nullptr);
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            ++k;
        }
    }
}

// One pass over `count` frames, after the note `previous` (updated to the last note found): the notes as frame ranges [first, end), in order.
static void notes_pass(const NoteFrame* frames, int32_t count, NotesLast* previous, std::vector<NotesPiece>* notes) {
    NotesPass pass = {frames, count, {}, {}, {}};
    pass.valid.resize(static_cast<size_t>(count));
    pass.semitones.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        bool v = frames[i].hz > 0.0f && frames[i].confidence >= NOTES_MIN_CONFIDENCE;
        pass.valid[static_cast<size_t>(i)] = v;
        pass.semitones[static_cast<size_t>(i)] = v ? 12.0 * std::log2(static_cast<double>(frames[i].hz) / 440.0) : 0.0;
    }
    // Voiced stretches, carried across short gaps at the same pitch.
    int32_t i = 0;
    while (i < count) {
        while (i < count && !pass.valid[static_cast<size_t>(i)]) ++i;
        if (i >= count) break;
        int32_t first = i, last = i;
        for (int32_t j = i + 1; j < count; ++j) {
            if (pass.valid[static_cast<size_t>(j)]) {
                if (j - last - 1 > NOTES_BRIDGE) break;
                if (j - last > 1 && std::fabs(pass.semitones[static_cast<size_t>(j)] -
                                              pass.semitones[static_cast<size_t>(last)]) >= NOTES_SAME)
                    break;
                last = j;
            } else if (j - last > NOTES_BRIDGE) {
                break;
            }
        }
        int32_t voiced = 0;
        for (int32_t j = first; j <= last; ++j) voiced += pass.valid[static_cast<size_t>(j)];
        if (voiced >= NOTES_SHORTEST) {
            std::vector<NotesPiece> pieces;
            notes_cut(&pass, first, last + 1, &pieces);
            notes_join(&pass, &pieces);
            for (size_t k = 0; k < pieces.size(); ++k) {
                NotesPiece& q = pieces[k];
                // A note ends on its last voiced frame, and where it is
                // released: its level NOTES_RELEASE_DB under its own median
                // (the release and the room's ring are not the note).
                while (q.end > q.first && !pass.valid[static_cast<size_t>(q.end - 1)]) --q.end;
                float level = notes_level(frames, q.first, q.end);
                int32_t middle = q.first + (q.end - q.first) / 2;
                while (q.end > middle && frames[q.end - 1].level_db < level - NOTES_RELEASE_DB) --q.end;
                // What rings on after a note, at its pitch and without an
                // attack of its own, is no note.
                bool tail = previous->known && frames[q.first].time - previous->end < NOTES_TAIL &&
                            std::fabs(q.median - previous->median) < NOTES_SAME &&
                            notes_peak(frames, q.first, std::min(q.end, q.first + NOTES_SHORTEST)) <
                                previous->level - NOTES_DIP_DB;
                if (tail) continue;
                notes->push_back(q);
                previous->known = 1;
                previous->end = frames[q.end - 1].time;
                previous->median = q.median;
                previous->level = level;
            }
        }
        i = last + 1;
    }
}

void notes_begin(NoteSegmenter* segmenter, double tuning) {
    segmenter->tuning = tuning;
    segmenter->frames.clear();
    segmenter->fresh = 0;
    segmenter->last = {};
}

// A pass over the frames held: hands out the notes that end NOTES_SETTLE
// frames or more before the newest (all of them when `ended`), and forgets
// the frames before the first note kept.
static void notes_settle(NoteSegmenter* s, int32_t ended, std::vector<Note>* out) {
    int32_t count = static_cast<int32_t>(s->frames.size());
    std::vector<NotesPiece> notes;
    NotesLast previous = s->last;
    notes_pass(s->frames.data(), count, &previous, &notes);
    int32_t keep_from = ended ? count : std::max(0, count - NOTES_SETTLE);
    for (const NotesPiece& q : notes) {
        if (!ended && q.end > count - NOTES_SETTLE) {
            keep_from = std::min(keep_from, q.first);
            break;
        }
        out->push_back(notes_describe(s->frames.data() + q.first, q.end - q.first, s->tuning));
        s->last = {1, s->frames[static_cast<size_t>(q.end - 1)].time, q.median,
                   notes_level(s->frames.data(), q.first, q.end)};
    }
    // One note held longer than NOTES_LONGEST is cut there.
    if (keep_from == 0 && count > NOTES_LONGEST + NOTES_SETTLE) {
        out->push_back(notes_describe(s->frames.data(), NOTES_LONGEST, s->tuning));
        keep_from = NOTES_LONGEST;
    }
    s->frames.erase(s->frames.begin(), s->frames.begin() + keep_from);
    s->fresh = 0;
}

void notes_push(NoteSegmenter* segmenter, const NoteFrame& frame, std::vector<Note>* out) {
    segmenter->frames.push_back(frame);
    if (++segmenter->fresh >= NOTES_CHUNK) notes_settle(segmenter, 0, out);
}

void notes_finish(NoteSegmenter* segmenter, std::vector<Note>* out) { notes_settle(segmenter, 1, out); }

std::vector<Note> notes_of_frames(const std::vector<NoteFrame>& frames, double tuning) {
    NoteSegmenter segmenter;
    notes_begin(&segmenter, tuning);
    std::vector<Note> notes;
    for (const NoteFrame& f : frames) notes_push(&segmenter, f, &notes);
    notes_finish(&segmenter, &notes);
    return notes;
}
