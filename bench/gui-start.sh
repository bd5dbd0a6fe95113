#!/usr/bin/env bash
# How long the program is busy when it starts, until it first sits idle:
# the time from its start to the last moment its CPU time still grew (the
# process is then idle for --quiet seconds, after which it is ended), its
# CPU time, page faults and peak memory. The first start in a new home
# folder unpacks the starter data; the later starts, which the figures are
# for, find them in place. Runs under xvfb-run unless a display is set.
#
# usage: bench/gui-start.sh [--runs N] [--quiet S] [--program FILE]
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
PROGRAM="$ROOT/build/corvalinpryx"
RUNS=3
QUIET=1.5

while [ $# -gt 0 ]; do
    case "$1" in
    --runs) RUNS="$2"; shift 2 ;;
    --quiet) QUIET="$2"; shift 2 ;;
    --program) PROGRAM="$2"; shift 2 ;;
    --inner) INNER=1; shift ;;
    *) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
    esac
done

if [ -z "${INNER:-}" ] && [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" --inner --runs "$RUNS" --quiet "$QUIET" --program "$PROGRAM"
fi

HOME="$(mktemp -d)"
export HOME
trap 'rm -rf "$HOME"' EXIT
TICK=$(getconf CLK_TCK)

# Microseconds since the epoch, without a process of its own.
now() { echo $((${EPOCHREALTIME/./})); }

# start: runs the program once and prints "busy S  cpu S  faults N  peak
# MB" for it. The polling uses shell builtins only, so that it takes little
# of the machine from the program it watches.
start() {
    local t0 pid stat fields last=-1 lastChange lastFaults=0 cpu faults peak t
    exec {sleeper}<> <(:)
    t0=$(now)
    "$PROGRAM" >/dev/null 2>&1 &
    pid=$!
    lastChange=$t0
    while :; do
        read -r -t 0.01 -u "$sleeper" || true
        read -r stat <"/proc/$pid/stat" || break
        read -r -a fields <<<"${stat##*) }"
        cpu=$((fields[11] + fields[12]))
        faults=$((fields[7] + fields[9]))
        t=$(now)
        if [ "$cpu" != "$last" ]; then
            last=$cpu
            lastChange=$t
            lastFaults=$faults
        fi
        [ $((t - lastChange)) -gt "$QUIET_US" ] && break
    done
    peak=$(awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    exec {sleeper}<&-
    awk -v a="$t0" -v b="$lastChange" -v c="$last" -v t="$TICK" -v f="$lastFaults" -v p="$peak" \
        'BEGIN { printf "busy %.2f s   cpu %.2f s   faults %d   peak %s MB\n", (b - a) / 1e6, c / t, f, p }'
}

QUIET_US=$(awk -v q="$QUIET" 'BEGIN { printf "%d", q * 1e6 }')
echo "Program: $PROGRAM; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "first start (unpacks the starter data): $(start)"
for i in $(seq "$RUNS"); do
    echo "later start $i: $(start)"
done
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
