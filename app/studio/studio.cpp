/*
 * Turns window sizes, mouse events and keys into changes of one Studio record, and converts
 * between analysis frames and byte offsets in the sound. Input handlers change the view, position,
 * selection or loop and return STUDIO_DO_ flags for work the caller must carry out, such as
 * seeking or saving. Keys pass through studio_key_action to studio_on_action. Press, move and
 * release share the drag state, so they must arrive in that order, after studio_init. The byte
 * conversions follow the analysis run's own frame arithmetic, so that positions agree with its
 * frames.
 */
#include "app/studio/studio.h"

#include <cstring>

#include "analysis/pitch.h"
#include "analysis/run.h"
#include "core/math.h"

static int32_t studio_min_i32(int32_t a, int32_t b) { return a < b ? a : b; }

// Space is handed out from the bottom up: status, overview, wave, and the plot gets what is left.
// On a short window the status strip is therefore served first and the plot may have no rows, but
// no height goes negative.
StudioLayout studio_layout(int32_t width, int32_t height, int32_t top, int32_t gutter, int32_t wave) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    // Cutting top to the height keeps `room` from going below zero, which the later subtractions
    // rely on.
    top = top < 0 ? 0 : studio_min_i32(top, height);
    int32_t room = height - top;
    int32_t status = studio_min_i32(STUDIO_STATUS_HEIGHT, room);
    room -= status;
    int32_t overview = studio_min_i32(STUDIO_OVERVIEW_HEIGHT, room);
    room -= overview;
    // With wave 40, 200 rows left give a plot of 160 above the wave; with 199 the wave is dropped
    // and the plot gets them all.
    if (wave < 0 || room < 5 * wave) wave = 0;  // a low screen keeps its plot
    room -= wave;
    StudioLayout layout = {};
    // The gutter takes at most half the width: 80 asked for in a width of 101 becomes 50, leaving
    // 51 for the plot.
    gutter = gutter < 0 ? 0 : studio_min_i32(gutter, width / 2);
    layout.gutter = {0, top, gutter, room};
    layout.plot = {gutter, top, width - gutter, room};
    layout.wave = {0, top + room, width, wave};
    layout.overview = {0, top + room + wave, width, overview};
    layout.status = {0, top + room + wave + overview, width, status};
    return layout;
}

bool studio_rect_contains(const StudioRect* rect, double x, double y) {
    // The left and top edges are inside, the right and bottom edges outside, so strips that touch
    // never both claim a point and an empty one claims none. The sums are made in double, where
    // they cannot overflow.
    return x >= rect->x && x < static_cast<double>(rect->x) + rect->width && y >= rect->y &&
           y < static_cast<double>(rect->y) + rect->height;
}

StudioAction studio_key_action(int32_t key, int32_t modifiers) {
    // Ctrl is settled first and never falls through to the plain keys: Ctrl+S saves the track
    // while S alone is the spectrogram, and Ctrl with an unlisted key does nothing.
    if (modifiers & STUDIO_MOD_CTRL) {
        switch (key) {
        case STUDIO_KEY_O:
            return STUDIO_ACTION_OPEN;
        case STUDIO_KEY_S:
            return STUDIO_ACTION_SAVE_TRACK;
        case STUDIO_KEY_E:
            return modifiers & STUDIO_MOD_SHIFT ? STUDIO_ACTION_SAVE_PICTURE_2X : STUDIO_ACTION_SAVE_PICTURE;
        case STUDIO_KEY_C:
            return STUDIO_ACTION_COPY;
        default:
            return STUDIO_ACTION_NONE;
        }
    }
    // Shift matters only to the keys that ask for it below; with the others it is ignored, so
    // Shift+Space still plays or stops.
    bool shift = (modifiers & STUDIO_MOD_SHIFT) != 0;
    switch (key) {
    case STUDIO_KEY_SPACE:
        return STUDIO_ACTION_PLAY_STOP;
    case STUDIO_KEY_HOME:
        return STUDIO_ACTION_HOME;
    case STUDIO_KEY_END:
        return STUDIO_ACTION_END;
    case STUDIO_KEY_LEFT:
        return shift ? STUDIO_ACTION_SCREEN_BACK : STUDIO_ACTION_FRAME_BACK;
    case STUDIO_KEY_RIGHT:
        return shift ? STUDIO_ACTION_SCREEN_FORWARD : STUDIO_ACTION_FRAME_FORWARD;
    case STUDIO_KEY_PLUS:  // Shift makes it '+' on most layouts
    case STUDIO_KEY_ADD:
        return STUDIO_ACTION_ZOOM_IN;
    case STUDIO_KEY_MINUS:
    case STUDIO_KEY_SUBTRACT:
        return STUDIO_ACTION_ZOOM_OUT;
    case STUDIO_KEY_0:
    case STUDIO_KEY_NUMPAD_0:
        return STUDIO_ACTION_FIT;
    case STUDIO_KEY_ESCAPE:
        return STUDIO_ACTION_CLEAR_SELECTION;
    case STUDIO_KEY_L:
        return STUDIO_ACTION_LOOP;
    case STUDIO_KEY_S:
        return STUDIO_ACTION_SPECTROGRAM;
    case STUDIO_KEY_B:
        return shift ? STUDIO_ACTION_DARKER : STUDIO_ACTION_BRIGHTER;
    case STUDIO_KEY_N:
        return STUDIO_ACTION_NOTES;
    case STUDIO_KEY_F:  // the floor; R is listening's (the application's)
        return shift ? STUDIO_ACTION_NARROWER : STUDIO_ACTION_WIDER;
    default:
        return STUDIO_ACTION_NONE;
    }
}

// Strips lower-case "shift+" and "ctrl+" prefixes, then looks up the rest: "ctrl+shift+e" gives
// the code of E with both modifiers. On failure it returns 0 and leaves both outputs 0, even when
// a valid prefix was read.
int32_t studio_key_by_name(const char* name, int32_t* key, int32_t* modifiers) {
    struct Named {
        const char* name;
        int32_t key;
    };
    static constexpr Named NAMES[] = {
        {"space", STUDIO_KEY_SPACE},
        {"home", STUDIO_KEY_HOME},
        {"end", STUDIO_KEY_END},
        {"left", STUDIO_KEY_LEFT},
        {"right", STUDIO_KEY_RIGHT},
        {"plus", STUDIO_KEY_PLUS},
        {"minus", STUDIO_KEY_MINUS},
        {"add", STUDIO_KEY_ADD},
        {"subtract", STUDIO_KEY_SUBTRACT},
        {"escape", STUDIO_KEY_ESCAPE},
        {"backspace", STUDIO_KEY_BACKSPACE},
    };
    *key = 0;
    *modifiers = 0;
    int32_t mods = 0;
    // One prefix is removed per pass, so they may come in any order, and a repeated one just sets
    // the same bit again.
    for (;;) {
        if (std::strncmp(name, "shift+", 6) == 0) {
            mods |= STUDIO_MOD_SHIFT;
            name += 6;
        } else if (std::strncmp(name, "ctrl+", 5) == 0) {
            mods |= STUDIO_MOD_CTRL;
            name += 5;
        } else {
            break;
        }
    }
    int32_t code = 0;
    for (const Named& n : NAMES)
        if (std::strcmp(name, n.name) == 0) code = n.key;
    // Letters and digits are their capital's and digit's own codes.
    if (code == 0 && name[0] != 0 && name[1] == 0) {
        // 'e' is four after 'a', giving 'A' + 4 = 'E'. A capital in the name is not matched, so
        // "E" is refused.
        if (name[0] >= 'a' && name[0] <= 'z') code = 'A' + (name[0] - 'a');
        if (name[0] >= '0' && name[0] <= '9') code = name[0];
    }
    // Zero doubles as "not found", so no key in the table may have the code 0.
    if (code == 0) return 0;
    *key = code;
    *modifiers = mods;
    return 1;
}

void studio_init(Studio* studio, int32_t width, int32_t height, int32_t top, int32_t frame_count, int32_t axis) {
    *studio = Studio{};
    // The layout is made with the declared default gutter and wave, not the record's. Values
    // stored in the record after this call take effect at the next studio_resize.
    studio->layout = studio_layout(width, height, top);
    studio->view = studio_view_make(studio->layout.plot.width, studio->layout.plot.height, frame_count, axis);
}

void studio_resize(Studio* studio, int32_t width, int32_t height, int32_t top) {
    studio->layout = studio_layout(width, height, top, studio->gutter, studio->wave);
    // The view takes its size from the plot, so the layout has to be renewed first.
    studio_view_resize(&studio->view, studio->layout.plot.width, studio->layout.plot.height);
}

// Keeps a frame within 0 to the last one. Without frames the last is -1 and the result is still 0,
// so a position of 0 does not prove that a frame exists.
static int32_t studio_cut_frame(const Studio* studio, int32_t frame) {
    int32_t last = studio->view.frame_count - 1;
    if (frame > last) frame = last;
    return frame < 0 ? 0 : frame;
}

void studio_set_frames(Studio* studio, int32_t frame_count) {
    // The view must get the new count first, because the cuts below read it from there.
    studio_view_set_frames(&studio->view, frame_count);
    studio->position = studio_cut_frame(studio, studio->position);
    StudioSelection* s = &studio->selection;
    if (s->active) {
        int32_t count = studio->view.frame_count;
        if (s->end > count) s->end = count;
        // A selection of frames 5 up to 12 becomes 5 up to 8 when 8 frames remain; when only 5
        // remain nothing of it is left and it is cleared.
        if (s->first >= s->end) *s = StudioSelection{};
    }
}

void studio_set_position(Studio* studio, int32_t frame) {
    studio->position = studio_cut_frame(studio, frame);
    // The view is moved with the already cut position, so a request past the end reveals the last
    // frame.
    studio_view_reveal(&studio->view, studio->position);
}

// The plot column of screen column x, kept on the plot.
static double studio_plot_column(const Studio* studio, double x) {
    double column = x - studio->layout.plot.x;
    // Written as a negation so that NaN also becomes 0. A pointer dragged off the plot counts as
    // being at its nearest edge.
    if (!(column >= 0.0)) column = 0.0;
    if (column > studio->view.width) column = studio->view.width;
    return column;
}

int32_t studio_frame_under(const Studio* studio, double x) {
    if (studio->view.frame_count <= 0) return -1;
    double frame = studio_view_frame_at(&studio->view, studio_plot_column(studio, x));
    // The right edge may map to the end of the last frame, one past the valid indexes; the cut
    // brings it back to the last frame.
    return studio_cut_frame(studio, math_trunc_i32(frame));
}

// The selection from the pressed frame to the one under column x: whole
// frames from the earlier's to the later's end, at least one frame.
static void studio_drag_selection(Studio* studio, double x) {
    double here = studio_view_frame_at(&studio->view, studio_plot_column(studio, x));
    // Sorting the two ends makes a drag to the left select the same frames as one to the right.
    double lo = studio->press_frame < here ? studio->press_frame : here;
    double hi = studio->press_frame < here ? here : studio->press_frame;
    int32_t count = studio->view.frame_count;
    StudioSelection s = {};
    s.first = studio_cut_frame(studio, math_trunc_i32(lo));
    int32_t end = math_trunc_i32(hi);
    // Rounds the end up so that a partly covered frame is included: from 3.2 to 5.1 gives first 3
    // and end 6, that is frames 3, 4 and 5, while an end of exactly 5.0 stays 5.
    if (static_cast<double>(end) < hi) end += 1;
    s.end = end > count ? count : end;
    if (s.end <= s.first) s.end = s.first + 1;
    // With no frames, first is 0 and end was raised to 1, which is beyond the count, so no
    // selection is left active.
    s.active = count > 0 && s.end <= count;
    studio->selection = s.active ? s : StudioSelection{};
}

static void studio_overview_to(Studio* studio, double x) {
    const StudioRect& strip = studio->layout.overview;
    double frame = studio_overview_frame_at(studio->view.frame_count, strip.width, x - strip.x);
    studio_view_centre_on(&studio->view, frame);
}

static void studio_track_mouse(Studio* studio, double x, double y) {
    studio->mouse_x = x;
    studio->mouse_y = y;
    studio->mouse_known = 1;
}

// A press on the plot changes neither position nor selection yet, since only the later moves and
// the release tell a click from a drag. A press on the overview acts at once.
int32_t studio_on_down(Studio* studio, double x, double y) {
    studio_track_mouse(studio, x, y);
    studio->drag = STUDIO_DRAG_NONE;
    if (studio_rect_contains(&studio->layout.plot, x, y) && studio->view.frame_count > 0) {
        studio->drag = STUDIO_DRAG_PRESSED;
        studio->press_x = x;
        // The anchor is kept as a fractional frame, not a column, so it stays on the same place in
        // the sound if the view zooms during the drag.
        studio->press_frame = studio_view_frame_at(&studio->view, studio_plot_column(studio, x));
    } else if (studio_rect_contains(&studio->layout.overview, x, y)) {
        studio->drag = STUDIO_DRAG_OVERVIEW;
        studio_overview_to(studio, x);
    }
    return STUDIO_DO_NOTHING;
}

int32_t studio_on_move(Studio* studio, double x, double y) {
    studio_track_mouse(studio, x, y);
    double moved = x - studio->press_x;
    // Only sideways movement counts, in either direction. Once the drag has become a selection it
    // does not turn back into a click, even if the pointer returns to where it was pressed.
    if (studio->drag == STUDIO_DRAG_PRESSED && (moved >= STUDIO_DRAG_DISTANCE || -moved >= STUDIO_DRAG_DISTANCE))
        studio->drag = STUDIO_DRAG_SELECT;
    if (studio->drag == STUDIO_DRAG_SELECT) studio_drag_selection(studio, x);
    if (studio->drag == STUDIO_DRAG_OVERVIEW) studio_overview_to(studio, x);
    return STUDIO_DO_NOTHING;
}

int32_t studio_on_up(Studio* studio, double x, double y) {
    // The release is handled as a last move, so a press and release far apart select even with no
    // move in between. `drag` must be read after this, as the move can change it.
    studio_on_move(studio, x, y);
    int32_t drag = studio->drag;
    studio->drag = STUDIO_DRAG_NONE;
    if (drag == STUDIO_DRAG_PRESSED) {
        bool had_selection = studio->selection.active != 0;
        studio->selection = StudioSelection{};
        // The position is set directly instead of through studio_set_position, so the view does
        // not shift under the pointer.
        studio->position = studio_cut_frame(studio, studio_frame_under(studio, x));
        // The loop flag is returned only if a selection was dropped, because only then has the
        // range changed.
        return STUDIO_DO_SEEK | (had_selection ? STUDIO_DO_LOOP : 0);
    }
    if (drag == STUDIO_DRAG_SELECT && studio->selection.active) {
        studio->position = studio->selection.first;
        return STUDIO_DO_SEEK | STUDIO_DO_LOOP;
    }
    return STUDIO_DO_NOTHING;
}

// Over the plot the zoom keeps the pointer as its centre, in time or, with Shift, in value. Over
// the overview it is about the middle of the view, as a column there does not correspond to one of
// the plot. Elsewhere only the pointer is recorded.
int32_t studio_on_wheel(Studio* studio, double x, double y, double delta, int32_t shift) {
    studio_track_mouse(studio, x, y);
    double factor = studio_wheel_factor(delta);
    const StudioLayout& layout = studio->layout;
    if (studio_rect_contains(&layout.plot, x, y)) {
        if (shift) {
            studio_view_zoom_value(&studio->view, y - layout.plot.y, factor);
        } else {
            studio_view_zoom_time(&studio->view, x - layout.plot.x, factor);
        }
    } else if (studio_rect_contains(&layout.overview, x, y)) {
        studio_view_zoom_time(&studio->view, studio->view.width * 0.5, factor);
    }
    return STUDIO_DO_NOTHING;
}

// '+' and '-' zoom about the play position while it is in view (what one
// is looking at), else about the middle.
static void studio_key_zoom(Studio* studio, double factor) {
    StudioView* view = &studio->view;
    // The half aims at the middle of the frame instead of its left edge.
    double x = studio_view_x_of(view, studio->position + 0.5);
    if (!(x >= 0.0 && x <= view->width)) x = view->width * 0.5;
    studio_view_zoom_time(view, x, factor);
}

int32_t studio_on_action(Studio* studio, StudioAction action) {
    StudioView* view = &studio->view;
    // Whole frames in view, the step for paging: a span of 120.7 pages by 120. Below one frame the
    // step is 0, and paging only seeks to the same position.
    int32_t screen = math_trunc_i32(view->span);
    switch (action) {
    case STUDIO_ACTION_PLAY_STOP:
        return STUDIO_DO_PLAY_STOP;
    case STUDIO_ACTION_OPEN:
        return STUDIO_DO_OPEN;
    case STUDIO_ACTION_SAVE_TRACK:
        return STUDIO_DO_SAVE_TRACK;
    case STUDIO_ACTION_SAVE_PICTURE:
        return STUDIO_DO_SAVE_PICTURE;
    case STUDIO_ACTION_SAVE_PICTURE_2X:
        return STUDIO_DO_SAVE_PICTURE_2X;
    case STUDIO_ACTION_COPY:
        return STUDIO_DO_COPY;
    case STUDIO_ACTION_HOME:
        studio_set_position(studio, 0);
        return STUDIO_DO_SEEK;
    case STUDIO_ACTION_END:
        // Without frames this asks for -1, which the cut turns into 0. Stepping past either end
        // likewise stays there but still reports a seek.
        studio_set_position(studio, view->frame_count - 1);
        return STUDIO_DO_SEEK;
    case STUDIO_ACTION_FRAME_BACK:
        studio_set_position(studio, studio->position - 1);
        return STUDIO_DO_SEEK;
    case STUDIO_ACTION_FRAME_FORWARD:
        studio_set_position(studio, studio->position + 1);
        return STUDIO_DO_SEEK;
    case STUDIO_ACTION_SCREEN_BACK:
    case STUDIO_ACTION_SCREEN_FORWARD: {
        // The view pages with the position, so the picture moves by a
        // whole screen even where the position was not at an edge.
        int32_t step = action == STUDIO_ACTION_SCREEN_BACK ? -screen : screen;
        // Scrolling comes first, so that setting the position moves the view further only if the
        // position is still out of sight.
        studio_view_scroll(view, step);
        studio_set_position(studio, studio->position + step);
        return STUDIO_DO_SEEK;
    }
    case STUDIO_ACTION_ZOOM_IN:
        studio_key_zoom(studio, STUDIO_KEY_ZOOM);
        return STUDIO_DO_NOTHING;
    case STUDIO_ACTION_ZOOM_OUT:
        studio_key_zoom(studio, 1.0 / STUDIO_KEY_ZOOM);
        return STUDIO_DO_NOTHING;
    case STUDIO_ACTION_FIT:
        studio_view_fit(view);
        return STUDIO_DO_NOTHING;
    case STUDIO_ACTION_CLEAR_SELECTION:
        // With nothing to clear no flag is returned, which spares the caller a needless loop
        // update.
        if (!studio->selection.active) return STUDIO_DO_NOTHING;
        studio->selection = StudioSelection{};
        return STUDIO_DO_LOOP;
    case STUDIO_ACTION_LOOP:
        studio->loop = !studio->loop;
        return STUDIO_DO_LOOP;
    case STUDIO_ACTION_SPECTROGRAM:
    case STUDIO_ACTION_BRIGHTER:
    case STUDIO_ACTION_DARKER:
    case STUDIO_ACTION_WIDER:
    case STUDIO_ACTION_NARROWER:
    case STUDIO_ACTION_NOTES:
        return STUDIO_DO_LAYERS;  // the layers are the application's
    case STUDIO_ACTION_NONE:
        break;
    }
    return STUDIO_DO_NOTHING;
}

// The full frames at the sound's start: those that read PITCH_FRAME_SIZE
// samples, each PITCH_HOP after the one before; the frame after the last
// of them starts a hop on too. Found by the run's own arithmetic.
static int64_t studio_full_frames(int64_t size, int32_t stereo) {
    // Samples are two bytes per channel, so a stereo pair takes four.
    int64_t sample_bytes = stereo ? 4 : 2;
    int64_t hop_bytes = PITCH_HOP * sample_bytes;
    int64_t full_bytes = PITCH_FRAME_SIZE * sample_bytes;
    // A first estimate: exactly one full frame of bytes gives 1, and one hop more gives 2. The
    // loops below then move it down or up until it agrees with analysis_frame_bytes, which has the
    // final say.
    int64_t full = size >= full_bytes ? (size - full_bytes) / hop_bytes + 1 : 0;
    while (full > 0 && analysis_frame_bytes(size, stereo, (full - 1) * hop_bytes) != full_bytes) --full;
    while (analysis_frame_bytes(size, stereo, full * hop_bytes) == full_bytes) ++full;
    return full;
}

// The full frames start at multiples of the hop; the shorter ones after them have to be walked one
// by one. A frame past the last gives the end of the whole samples, so the result can serve as an
// exclusive end.
int64_t studio_frame_start(int32_t size, int32_t stereo, int32_t frame) {
    int64_t sample_bytes = stereo ? 4 : 2;
    // Bytes that do not make a whole sample are dropped: a stereo size of 1003 gives 1000.
    int64_t whole = size > 0 ? size / sample_bytes * sample_bytes : 0;
    if (frame <= 0) return 0;
    int64_t full = studio_full_frames(size, stereo);
    int64_t at = (frame < full ? frame : full) * PITCH_HOP * sample_bytes;
    // The shrinking frames: a few dozen at most, each reading three
    // quarters of what the one before read.
    for (int64_t k = full; k < frame; ++k) {
        int32_t consumed = analysis_frame_bytes(size, stereo, at);
        if (consumed == 0) return whole;
        at = analysis_next_start(size, at, consumed);
    }
    // The loop leaves `at` unchecked after its last step, and does not run at all when the frame
    // is the first after the full ones, so the end of the sound must be tested once more.
    if (analysis_frame_bytes(size, stereo, at) == 0) return whole;
    return at < whole ? at : whole;
}

double studio_frame_time(int32_t size, int32_t stereo, double frame) {
    if (!(frame > 0.0)) return 0.0;
    double bytes_per_second = static_cast<double>(PITCH_SAMPLE_RATE) * (stereo ? 4 : 2);
    // Keeps the truncation and first + 1 below within int32_t; a frame this large is simply the
    // end of the sound.
    if (frame >= static_cast<double>(INT32_MAX - 1)) return static_cast<double>(size) / bytes_per_second;
    int32_t first = math_trunc_i32(frame);
    double a = static_cast<double>(studio_frame_start(size, stereo, first));
    double b = static_cast<double>(studio_frame_start(size, stereo, first + 1));
    // Interpolates between the real starts of two neighbouring frames: 2.25 lies a quarter of the
    // way from frame 2 to frame 3. This stays right where the steps shrink, and past the end both
    // starts are equal, so the time stops there.
    return (a + (b - a) * (frame - first)) / bytes_per_second;
}

// Plays from the position to the end, or exactly the selection if there is one, whatever the
// position. Both offsets are written even when the range is empty, which the return value 0 tells.
int32_t studio_play_range(const Studio* studio, int32_t size, int32_t stereo, int32_t* start, int32_t* end) {
    int64_t sample_bytes = stereo ? 4 : 2;
    int64_t whole = size > 0 ? size / sample_bytes * sample_bytes : 0;
    int64_t from = studio_frame_start(size, stereo, studio->position);
    int64_t to = whole;
    if (studio->selection.active) {
        from = studio_frame_start(size, stereo, studio->selection.first);
        to = studio_frame_start(size, stereo, studio->selection.end);
    }
    if (from < 0) from = 0;
    if (from > whole) from = whole;
    if (to > whole) to = whole;
    // An empty range is made to begin and end at the same byte, so a caller never gets a negative
    // length.
    if (to < from) to = from;
    *start = static_cast<int32_t>(from);
    *end = static_cast<int32_t>(to);
    return to > from;
}

// The reverse of studio_frame_start: finds the last frame that starts at or before the byte. Bytes
// past the end of the sound give the last frame, and an empty sound gives 0.
int32_t studio_frame_of_byte(int32_t byte, int32_t size, int32_t stereo) {
    if (byte <= 0) return 0;
    int64_t sample_bytes = stereo ? 4 : 2;
    int64_t hop_bytes = PITCH_HOP * sample_bytes;
    int64_t full = studio_full_frames(size, stereo);
    // Among the full frames a division is enough: with three of them, a byte from two hops up to
    // just before three is in frame 2. Later bytes need the walk.
    if (byte < full * hop_bytes) return static_cast<int32_t>(byte / hop_bytes);
    int64_t at = full * hop_bytes;
    int64_t frame = full;
    for (;;) {
        int32_t consumed = analysis_frame_bytes(size, stereo, at);
        // Nothing is read after the full frames, so the answer is the last of those, or 0 if there
        // were none.
        if (consumed == 0) return static_cast<int32_t>(frame > 0 ? frame - 1 : 0);
        int64_t next = analysis_next_start(size, at, consumed);
        // Stops when the next frame starts beyond the byte or would read nothing, so the walk does
        // not step past the last frame.
        if (next > byte || analysis_frame_bytes(size, stereo, next) == 0) return static_cast<int32_t>(frame);
        at = next;
        ++frame;
    }
}
