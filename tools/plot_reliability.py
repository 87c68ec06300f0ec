"""Draws the accurate method's reliability picture (docs/accurate-reliability.png):
for each band of reported confidence, the share of voiced frames within 50
cents of the reference (Praat for voices, the note for instruments), with
the number of frames in each band. Reads the frames that
tools/bench_accuracy.sh keeps with BENCH_FRAMES=FILE.npz:

  BENCH_FRAMES=/tmp/frames.npz tools/bench_accuracy.sh held
  /usr/bin/python3 tools/plot_reliability.py /tmp/frames.npz docs/accurate-reliability.png

Needs numpy and python3-matplotlib."""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

EDGES = [0.0, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 0.98, 0.99, 1.0001]


def main():
    data = np.load(sys.argv[1])
    out = sys.argv[2]
    confidence, right, kind = data["confidence"], data["right"], data["kind"]
    fig, ax = plt.subplots(figsize=(6.4, 4.4), dpi=100)
    ax.plot([0, 1], [0, 1], color="#999999", linewidth=1, linestyle="--", label="calibrated")
    for name, label, colour in (("voice", "voices (vs Praat)", "#1f6fb4"),
                                ("instrument", "instruments (vs the note)", "#d2691e")):
        mask = kind == name
        xs, ys, counts = [], [], []
        for lo, hi in zip(EDGES, EDGES[1:]):
            band = mask & (confidence >= lo) & (confidence < hi)
            if np.sum(band) < 20:
                continue
            xs.append(np.mean(confidence[band]))
            ys.append(np.mean(right[band]))
            counts.append(int(np.sum(band)))
        high = mask & (confidence >= 0.9)
        share = 100 * np.mean(right[high]) if np.any(high) else 0.0
        ax.plot(xs, ys, marker="o", color=colour, label=f"{label}: {share:.1f} % right at >= 0.9")
        for x, y, n in zip(xs, ys, counts):
            ax.annotate(str(n), (x, y), textcoords="offset points", xytext=(4, -12), fontsize=7, color=colour)
    ax.axvline(0.9, color="#bbbbbb", linewidth=0.8)
    ax.set_xlim(0.4, 1.01)
    ax.set_ylim(0.4, 1.01)
    ax.set_xlabel("reported confidence (band mean)")
    ax.set_ylabel("share of frames within 50 cents")
    ax.set_title("velmora-pitch --analysis accurate: confidence against accuracy")
    ax.legend(loc="lower right", fontsize=8)
    ax.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(out)


if __name__ == "__main__":
    main()
