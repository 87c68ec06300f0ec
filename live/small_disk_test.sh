#!/usr/bin/env bash
# The take on a real disk that fills up: a 64 KiB tmpfs, mounted for the
# test alone (root only; anyone else skips with status 77).
#   live/small_disk_test.sh LIVE_TESTS
set -euo pipefail
tests=$1
if [ "$(id -u)" != 0 ]; then
  echo "skipped: mounting a small disk needs root"
  exit 77
fi
disk=$(mktemp -d /tmp/velmora-small-disk-XXXXXX)
if ! mount -t tmpfs -o size=64k velmora-small-disk "$disk" 2>/dev/null; then
  rmdir "$disk"
  echo "skipped: no tmpfs can be mounted here"
  exit 77
fi
trap 'umount "$disk"; rmdir "$disk"' EXIT
VELMORA_SMALL_DISK=$disk "$tests" --gtest_filter=Take.ARealFullDiskStopsTheTake
# The test ran rather than skipped: it left its take on the disk.
ls "$disk"/take-*.wav >/dev/null
