#!/usr/bin/env bash
# What the live display costs: the time of a run over a listing in a terminal (a
# tmux pane of 80 by 25), divided by the time of the same run with standard output a
# file. A figure to read, not a test; it should stay under 1.05.
#
#   bench/terminal_ratio.sh [program] [runs] [listing]
#
# program: the built program (default build/test-release/dirxlate, as scripts/test
# builds it); runs: timed runs of each kind (default 9): the ratio of the medians is
# given, with the lowest and highest ratio of two runs one after the other; listing:
# the listing to translate (default one of a million short entries).
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/test-release/dirxlate}")
runs=${2:-9}
[ -x "$program" ] || { echo "no program at $program: build it first (scripts/test)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is needed" >&2; exit 1; }

work=$(mktemp -d)
socket=$work/tmux-socket  # goes with the folder
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
export LANG=C.UTF-8

if [ -n "${3:-}" ]; then
  ln -s "$(realpath "$3")" "$work/BIG.BBS"
else
  # A million file entries, each translated to one line.
  awk 'BEGIN { printf "@c:\\files\r\n"
               for (i = 1; i <= 1000000; i++) printf "F%07d.ZIP%8d 01-02-95 A short description\r\n", i, i }' \
    >"$work/BIG.BBS"
fi

# Both kinds of run are made in the pane, taking turns, so that a change in the load
# of the machine falls on both alike; only standard output differs. Each wall time
# (nanoseconds) is added to its file.
cat >"$work/timed.sh" <<EOF
cd "$work"
for i in \$(seq $runs); do
  start=\$(date +%s%N); "$program" BIG.BBS BIG.DIR >display.txt; end=\$(date +%s%N)
  echo \$((end - start)) >>file.times
  start=\$(date +%s%N); "$program" BIG.BBS BIG.DIR; end=\$(date +%s%N)
  echo \$((end - start)) >>tmux.times
done
tmux wait-for -S bench-done-$$
sleep 60
EOF

tmux -u -S "$socket" -f /dev/null new-session -d -x 80 -y 25 "sh '$work/timed.sh'" \; set-option -g status off
timeout 600 tmux -S "$socket" wait-for "bench-done-$$"

median() { sort -n "$1" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
file=$(median "$work/file.times")
live=$(median "$work/tmux.times")
# The ratio of each run in the pane to the run with standard output a file before it.
paste "$work/tmux.times" "$work/file.times" | awk '{ print $1 / $2 }' | sort -n >"$work/ratios"
awk -v f="$file" -v t="$live" -v n="$runs" -v lo="$(head -1 "$work/ratios")" -v hi="$(tail -1 "$work/ratios")" 'BEGIN {
  printf "live display, median of %d runs of each kind\n", n
  printf "  standard output a file: %8.1f ms\n", f / 1e6
  printf "  in tmux (80 by 25):     %8.1f ms\n", t / 1e6
  printf "  ratio:                  %.2f [%.2f-%.2f]\n", t / f, lo, hi }'
