#include "render/line.h"

#include <algorithm>
#include <cmath>

#include "core/math.h"

int32_t line_mirror_axis = 0;

// Ends beyond this distance from the origin are first brought onto a square
// of that size (in double precision, see pull_into_range). Within it every
// coordinate of the canonical frame, mirrored ones included, stays below
// 2^24 and is exact in single precision, the margin clip's parameter t
// stays below 1 whenever its end really lies outside, and no truncation to
// an integer can overflow.
static constexpr int32_t LINE_COORD_LIMIT = 1 << 22;
static constexpr uint32_t ALPHA_SHIFT = 24;
static constexpr uint32_t RGB_MASK = 0x00FFFFFF;

void line_plot_swapped(Surface* surface, int32_t u, int32_t v, Color color) {
    surface_blend_pixel(surface, v, u, color);
}

void line_plot_mirrored(Surface* surface, int32_t u, int32_t v, Color color) {
    surface_blend_pixel(surface, 2 * line_mirror_axis - u, v, color);
}

void line_plot_swapped_mirrored(Surface* surface, int32_t u, int32_t v, Color color) {
    surface_blend_pixel(surface, 2 * line_mirror_axis - v, u, color);
}

using PlotFn = void (*)(Surface*, int32_t, int32_t, Color);

// Truncation toward zero, the rasteriser's only float-to-integer step; its
// arguments stay within a few times LINE_COORD_LIMIT, so it cannot overflow.
static inline int32_t trunc_int(float x) { return static_cast<int32_t>(x); }

// The fraction of the magnitude: frac(-0.25) = 0.25.
static inline float frac(float x) {
    return x > 0 ? x - static_cast<float>(trunc_int(x)) : -x - static_cast<float>(trunc_int(-x));
}

// The canonical line: major axis u, minor axis v, slope 0 < k <= 1, and the
// colour split into what full and partly covered pixels need.
template <PlotFn plot>
struct Canon {
    Surface* surface;
    Color color;  // full pixels
    Color rgb;    // partly covered pixels: this with the scaled alpha
    float alpha;  // the colour's alpha, 0-255
    float k;

    void full(int32_t u, int32_t v) const { plot(surface, u, v, color); }

    void part(int32_t u, int32_t v, float coverage) const {
        // The coverage formulas are exact only where one edge cuts the
        // pixel; elsewhere they may stray past 0 or 1, which must not reach
        // the alpha byte.
        int32_t a = trunc_int(coverage * alpha);
        a = std::clamp(a, 0, 255);
        plot(surface, u, v, rgb | (static_cast<uint32_t>(a) << ALPHA_SHIFT));
    }

    // Corner triangle of legs f and f / k.
    float tri(float f) const { return (f * f) / (2.0f * k); }
};

// The rectangle from (us, vs) to (ue, ve), drawn zone by zone.
template <PlotFn plot>
static void rasterise(Surface* surface, int32_t us_i, int32_t vs_i, int32_t ue_i, int32_t ve_i, float k, Color color) {
    Canon<plot> c{surface, color, color & RGB_MASK, static_cast<float>(color >> ALPHA_SHIFT), k};
    const float half_k = k / 2.0f;
    const float K = 1.0f / k;
    const float S = math_sqrtf(K * K + 1.0f);
    const float a = 1.0f / (2.0f * S);
    const float b = K / (2.0f * S);
    const float us = static_cast<float>(us_i), vs = static_cast<float>(vs_i), ue = static_cast<float>(ue_i),
                ve = static_cast<float>(ve_i);
    const float us_lo = us - a + 0.5f, us_hi = us + a + 0.5f;
    const float ue_lo = ue - a + 0.5f, ue_hi = ue + a + 0.5f;
    const float vs_lo = vs - b + 0.5f, vs_hi = vs + b + 0.5f;
    const float ve_lo = ve - b + 0.5f, ve_hi = ve + b + 0.5f;

    // Zone 1: the start cap below Left, row by row, where it crosses v = r.
    {
        float cap = us_hi - (1.0f - frac(vs_lo)) * k;
        for (int32_t r = trunc_int(vs_lo) + 1; static_cast<float>(r) < vs_hi; ++r, cap -= k) {
            int32_t i = trunc_int(cap);
            float next = cap - k;
            for (int32_t u = i + 1; u <= trunc_int(us_hi); ++u) c.full(u, r);
            float f = cap - static_cast<float>(i);
            if (trunc_int(next) < i) {
                c.part(i, r, 1.0f - c.tri(f));
                c.part(i - 1, r, c.tri(1.0f - (next - static_cast<float>(trunc_int(next)))));
            } else {
                c.part(i, r, (1.0f - f) + half_k);
            }
        }
    }

    // Zone 2: the lower edge from Bottom, column by column, up to the
    // height of Left.
    int32_t col = trunc_int(us_hi) + 1;
    float lo = vs_lo + (1.0f - frac(us_hi)) * k;
    const int32_t top = trunc_int(vs_hi);
    {
        const int32_t stop = trunc_int((vs_hi - vs_lo) * K + us_hi);
        const int32_t end = trunc_int(ue_hi);
        while (stop >= col) {
            int32_t i = trunc_int(lo);
            float lo2 = lo + k;
            int32_t j = trunc_int(lo2);
            if (i < j) {
                c.part(col, i, c.tri(1.0f - (lo - static_cast<float>(i))));
                if (i < top) c.part(col, i + 1, 1.0f - c.tri(lo2 - static_cast<float>(j)));
                for (int32_t v = i + 2; v <= top; ++v) c.full(col, v);
            } else {
                c.part(col, i, (1.0f - (lo2 - static_cast<float>(j))) + half_k);
                for (int32_t v = i + 1; v <= top; ++v) c.full(col, v);
            }
            ++col;
            lo = lo2;
            if (col > end) break;
        }
    }

    // Zone 3: the rows between the two long edges, each edge tracked by its
    // height at the next whole column.
    const int32_t first = top + 1;
    const int32_t last = trunc_int(ve_lo);
    if (last != top && first <= last) {
        // The trackers move one column per step of k. Where k is below the
        // spacing of floats at their height (only on surfaces of many
        // millions of pixels), a step would not move them, so no tracker
        // walks past the line's last column.
        const int32_t col_end = trunc_int(ue_hi) + 2;
        int32_t uc = trunc_int(us_lo) + 1;
        float up = vs_hi + (1.0f - frac(us_lo)) * k;
        while (trunc_int(up) < first && uc <= col_end) {
            up += k;
            ++uc;
        }
        while (trunc_int(lo) < first && col <= col_end) {
            lo += k;
            ++col;
        }
        for (int32_t r = first; r <= last; ++r) {
            // Upper edge: ink below it.
            c.part(uc - 1, r, c.tri(up - static_cast<float>(trunc_int(up))));
            if (trunc_int(up) == r) {
                while (trunc_int(up + k) == r && uc <= col_end) {
                    c.part(uc, r, half_k + (up - static_cast<float>(trunc_int(up))));
                    ++uc;
                    up += k;
                }
                c.part(uc, r, 1.0f - c.tri(1.0f - (up - static_cast<float>(trunc_int(up)))));
                up += k;
                ++uc;
            }
            // Lower edge: ink above it.
            c.part(col - 1, r, 1.0f - c.tri(lo - static_cast<float>(trunc_int(lo))));
            int32_t c2 = col;
            if (r == last) {
                while (lo < ve_lo && static_cast<float>(c2) < ue_hi) {
                    float g = 1.0f - (lo - static_cast<float>(trunc_int(lo)));
                    c.part(c2, r, trunc_int(lo + k) == r ? g - half_k : c.tri(g));
                    lo += k;
                    ++c2;
                }
            } else if (trunc_int(lo) == r) {
                while (trunc_int(lo + k) == r && c2 <= col_end) {
                    c.part(c2, r, (1.0f - (lo - static_cast<float>(trunc_int(lo)))) - half_k);
                    ++c2;
                    lo += k;
                }
                c.part(c2, r, c.tri(1.0f - (lo - static_cast<float>(trunc_int(lo)))));
                ++c2;
                lo += k;
            }
            for (int32_t u = uc; u <= col - 2; ++u) c.full(u, r);
            col = c2;
        }
    }

    // Zone 4: the upper edge near Top, column by column leftwards, down to
    // the height of Right.
    {
        int32_t col4 = trunc_int(ue_lo) - 1;
        float h = ve_hi - (1.0f - frac(ue_lo)) * k;
        const int32_t stop = trunc_int(ue_lo - (ve_hi - ve_lo) / k);
        const int32_t end = trunc_int(us_lo);
        while (col4 > stop) {
            int32_t i = trunc_int(h);
            float h2 = h - k;
            int32_t j = trunc_int(h2);
            if (j == i) {
                c.part(col4, i, (h2 - static_cast<float>(j)) + half_k);
                for (int32_t v = i - 1; v >= last + 1; --v) c.full(col4, v);
            } else {
                c.part(col4, i, c.tri(h - static_cast<float>(i)));
                c.part(col4, i - 1, 1.0f - c.tri(1.0f - (h2 - static_cast<float>(j))));
                for (int32_t v = i - 2; v >= last + 1; --v) c.full(col4, v);
            }
            --col4;
            h = h2;
            if (col4 < end) break;
        }
    }

    // Zone 5: the end cap above Right, row by row.
    {
        float e = ue_hi - (1.0f - frac(ve_lo)) * k;
        for (int32_t r = last + 1; r < trunc_int(ve_hi); ++r, e -= k) {
            int32_t i = trunc_int(e);
            float next = e - k;
            for (int32_t u = i - 1; u >= trunc_int(ue_lo); --u) c.full(u, r);
            float f = e - static_cast<float>(i);
            if (trunc_int(next) < i) {
                c.part(i, r, c.tri(f));
                c.part(i - 1, r, 1.0f - c.tri(1.0f - (next - static_cast<float>(trunc_int(next)))));
            } else {
                c.part(i, r, f - half_k);
            }
        }
    }
}

// Brings ends that lie beyond LINE_COORD_LIMIT onto the square of that size,
// along the segment; returns 0 when the segment misses the square. Only
// such far-out lines come here, so ordinary lines keep their exact
// single-precision results.
static int32_t pull_into_range(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    const double lim = LINE_COORD_LIMIT;
    double px = *x0, py = *y0, dx = static_cast<double>(*x1) - px, dy = static_cast<double>(*y1) - py;
    double t0 = 0.0, t1 = 1.0;
    // Liang-Barsky: each side of the square bounds the parameter range.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {px + lim, lim - px, py + lim, lim - py};
    for (int n = 0; n < 4; ++n) {
        if (p[n] == 0.0) {
            if (q[n] < 0.0) return 0;
            continue;
        }
        double t = q[n] / p[n];
        if (p[n] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1) return 0;
    auto at = [lim](double base, double delta, double t) {
        return static_cast<int32_t>(std::clamp(std::round(base + delta * t), -lim, lim));
    };
    *x0 = at(px, dx, t0);
    *y0 = at(py, dy, t0);
    *x1 = at(px, dx, t1);
    *y1 = at(py, dy, t1);
    return 1;
}

// Where the segment from a to b crosses the line axis = edge strictly
// between its ends, moves the end (*axis_out, *other_out) onto that
// crossing. Coordinates are given axis first, so one routine clips along y
// and along x; both come from a, so either end may be the one moved.
static void clip_end(int32_t a_axis, int32_t a_other, int32_t b_axis, int32_t b_other, int32_t edge, int32_t* axis_out,
                     int32_t* other_out) {
    if (a_axis == b_axis) return;
    float t = static_cast<float>(edge - a_axis) / static_cast<float>(b_axis - a_axis);
    if (t > 0.0f && t < 1.0f) {
        *other_out = trunc_int(static_cast<float>(b_other - a_other) * t + static_cast<float>(a_other));
        *axis_out = trunc_int(static_cast<float>(b_axis - a_axis) * t + static_cast<float>(a_axis));
    }
}

static bool in_range(int32_t v) { return v >= -LINE_COORD_LIMIT && v <= LINE_COORD_LIMIT; }

void draw_line(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, Color color) {
    (void)width;  // always one pixel wide
    if (!(in_range(x0) && in_range(y0) && in_range(x1) && in_range(y1)) && !pull_into_range(&x0, &y0, &x1, &y1)) return;
    const int32_t W = surface->width;
    const int32_t H = surface->height;

    // Clip against a margin of one pixel around the surface, first along y
    // (A above B), then along x (P left of Q).
    int32_t xa = x0, ya = y0, xb = x1, yb = y1;
    if (y0 > y1) {
        xa = x1, ya = y1, xb = x0, yb = y0;
    }
    if (yb < -1) return;
    clip_end(ya, xa, yb, xb, -1, &ya, &xa);
    // An end still beyond the margin can only be left there when the other
    // end lies on the margin itself (t = 1 or t = 0 above): the whole line
    // is then outside, and its rectangle covers no pixel of the surface.
    if (yb <= -1 || ya >= H + 1) return;
    clip_end(ya, xa, yb, xb, H + 1, &yb, &xb);
    int32_t xp = xa, yp = ya, xq = xb, yq = yb;
    if (xa > xb) {
        xp = xb, yp = yb, xq = xa, yq = ya;
    }
    if (xq < -1) return;
    clip_end(xp, yp, xq, yq, -1, &xp, &yp);
    if (xq <= -1 || xp >= W + 1) return;
    clip_end(xp, yp, xq, yq, W + 1, &xq, &yq);

    // Lines without slope are solid. draw_filled_rect keeps them to the
    // surface; clamping their ends first would pull a row or column that
    // lies wholly in the margin onto the edge pixels.
    if (xp == xq && yp == yq) {
        surface_blend_pixel(surface, xp, yp, color);
        return;
    }
    if (xp == xq || yp == yq) {
        draw_filled_rect(surface, xp, yp, xq, yq, color);
        return;
    }

    // Fold into the canonical frame: left to right, rising at most one
    // pixel per pixel.
    const float m = static_cast<float>(yq - yp) / static_cast<float>(xq - xp);
    if (m > 0.0f && m < 1.0f) {
        rasterise<surface_blend_pixel>(surface, xp, yp, xq, yq, m, color);
    } else if (m >= 1.0f) {
        rasterise<line_plot_swapped>(surface, yp, xp, yq, xq, static_cast<float>(xq - xp) / static_cast<float>(yq - yp),
                                     color);
    } else if (m > -1.0f) {
        line_mirror_axis = xq;
        rasterise<line_plot_mirrored>(surface, xq, yq, 2 * xq - xp, yp,
                                      static_cast<float>(yp - yq) / static_cast<float>(xq - xp), color);
    } else {
        line_mirror_axis = xq;
        rasterise<line_plot_swapped_mirrored>(surface, yq, xq, yp, 2 * xq - xp,
                                              static_cast<float>(xq - xp) / static_cast<float>(yp - yq), color);
    }
}
