# Shell helpers shared by the end-to-end tests of the desktop hosts; sourced
# by host/*/e2e.sh after they set $root.

# wait_for SECONDS COMMAND...: polls every 0.1 s until COMMAND succeeds.
wait_for() {
  local limit=$(( $1 * 10 )); shift
  for ((i = 0; i < limit; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
alive() { kill -0 "$1" 2>/dev/null; }

# Screenshot of window $1 as a binary PPM.
shot() { import -window "$1" -depth 8 "ppm:$2"; }

# image size A | diff A B X0 Y0 X1 Y1 | ink A X0 Y0 X1 Y1 (host/e2e_image.py).
image() { python3 "$root/host/e2e_image.py" "$@"; }

# close_window WINDOW_ID: the close request a title bar's button sends.
close_window() { python3 "$root/host/e2e_close_window.py" "$1"; }
