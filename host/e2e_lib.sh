# Shell helpers shared by the end-to-end tests of the desktop hosts; sourced
# by host/*/e2e.sh (and the package check, the idle measurement) after they
# set $root.

# e2e_begin TAG: a scratch folder $work, removed on exit after the viewer
# ($viewer_pid) and the X server ($xvfb_pid) are stopped, when set; say and
# fail print with TAG, fail with the viewer's log.
e2e_begin() {
  e2e_tag=$1
  work=$(mktemp -d "/tmp/velmora-$1.XXXXXX")
  xvfb_pid=
  viewer_pid=
  trap e2e_cleanup EXIT
}
e2e_cleanup() {
  [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null && wait "$viewer_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
say() { echo "$e2e_tag: $*"; }
fail() {
  echo "$e2e_tag: FAIL: $*" >&2
  [ -s "$work/viewer.log" ] && sed 's/^/  viewer: /' "$work/viewer.log" >&2
  exit 1
}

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
