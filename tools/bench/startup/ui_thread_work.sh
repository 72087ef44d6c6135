#!/usr/bin/env bash
# The user-interface thread's work up to the first screen's paint, counted in
# instructions (valgrind's callgrind), which the machine's load does not move as
# it moves wall-clock times: from exec (the dynamic loader included) until the
# main window's step in the turn after the first screen painted begins. Each
# program folder's station starts once on an empty home (first start) and, with
# --installed, once more on the home that start installed (later start).
#
# Run: taskset -c 2,3 tools/bench/startup/ui_thread_work.sh [--installed] \
#          before=<program folder> now=build/stage/bin
set -u
installed=0
[ "${1:-}" = --installed ] && { installed=1; shift; }
scratch=$(mktemp -d /tmp/ui-thread-work.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# count <program folder> <home> <label>: prints the main thread's instructions.
count() {
  local prog=$1 home=$2 out=$scratch/$3
  mkdir -p "$out"
  ( cd "$prog" && XDG_DATA_HOME=$home/data PELVARO_LOCK_DIR=$home/locks PELVARO_UNATTENDED=1 \
      QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} exec valgrind --tool=callgrind --separate-threads=yes \
      --callgrind-out-file="$out/cg.%p" "--dump-before=*FormActivate()::{lambda(bool)*_M_invoke*" \
      ./pelvaro >/dev/null 2>"$out/valgrind.log" ) &
  local pid=$! dump=""
  for _ in $(seq 1 1200); do
    dump=$(ls "$out"/cg.*.1-01 2>/dev/null | head -1)
    [ -n "$dump" ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  sleep 0.5
  kill $pid 2>/dev/null; wait $pid 2>/dev/null
  if [ -z "$dump" ]; then echo "no paint"; return; fi
  grep -m1 '^summary:' "$dump" | awk '{printf "%.1f M instructions\n", $2 / 1e6}'
}

for given in "$@"; do
  label=${given%%=*}; prog=$(cd "${given#*=}" && pwd)
  home=$scratch/home-$label; mkdir -p "$home"
  printf '%-10s first start  %s\n' "$label" "$(count "$prog" "$home" "$label-first")"
  [ $installed = 1 ] && printf '%-10s later start  %s\n' "$label" "$(count "$prog" "$home" "$label-later")"
done
