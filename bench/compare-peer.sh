#!/usr/bin/env bash
# Side-by-side comparison with an open-source peer, Debian's metapixel: both
# prepare a tile library from the same folder of photos and make a mosaic of
# the same main picture with the same tile size, cell count and repetition
# distance, neither blending the main picture over the tiles. Each program
# runs as its own process; the script measures its wall time, its CPU time
# (user + system, all threads), its system time, its page faults and its
# peak memory (/usr/bin/time), and computes two quality figures of every
# mosaic with the same tool (build/bench/quality, lower is better): the mean
# CIE76 difference of the cell means, and the same over a 4 x 4 grid of
# sub-blocks in every cell, which also sees whether a tile's picture follows
# the main picture inside its cell. Runs alternate between the programs and the median of --runs is
# shown, with the ratios ours / peer. The machine's load average is printed
# before and after: on a busy machine the wall times (and, less so, the CPU
# times) grow, so only ratios of one run mean much.
#
# Ours makes three mosaics:
#   A  matching as the peer matches: colour adjustment and alpha blending
#      off, always the best candidate (randomize level 1), no limit of uses
#   B  colour adjustment and alpha blending off, the wizard's other defaults
#      (randomize level 15, at most 50 uses per tile)
#   C  the wizard's defaults
#
# usage: bench/compare-peer.sh [--tiles DIR] [--main FILE] [--tile-px N]
#            [--cells N] [--distance N] [--runs N] [--build DIR] [--keep DIR]
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
DATA="$ROOT/../shared/data"
[ -d "$DATA" ] || DATA="$ROOT/../../shared/data"
TILES="$DATA/tiles"
MAIN="$DATA/mains/skimage-astronaut_512x512.png"
TILE_PX=40
CELLS=100
DISTANCE=1
RUNS=3
BUILD="$ROOT/build"
KEEP=""

usage() {
    sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
}

while [ $# -gt 0 ]; do
    case "$1" in
    --tiles) TILES="$2"; shift 2 ;;
    --main) MAIN="$2"; shift 2 ;;
    --tile-px) TILE_PX="$2"; shift 2 ;;
    --cells) CELLS="$2"; shift 2 ;;
    --distance) DISTANCE="$2"; shift 2 ;;
    --runs) RUNS="$2"; shift 2 ;;
    --build) BUILD="$2"; shift 2 ;;
    --keep) KEEP="$2"; shift 2 ;;
    *) usage ;;
    esac
done
TILES="$(cd "$TILES" && pwd)"
MAIN="$(cd "$(dirname "$MAIN")" && pwd)/$(basename "$MAIN")"

# --- What the comparison needs -------------------------------------------

install_packages() {
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get install -y -qq "$@" >/dev/null 2>&1 ||
        { $sudo apt-get update -qq && $sudo apt-get install -y -qq "$@" >/dev/null; }
}
missing=""
command -v metapixel >/dev/null || missing="$missing metapixel"
[ -x /usr/bin/time ] || missing="$missing time"
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    install_packages $missing
fi

if [ -d "$BUILD" ]; then
    cmake --build "$BUILD" --target mosaic_bench quality >/dev/null
else
    make -C "$ROOT" build BUILD="$BUILD" JOBS="${JOBS:-3}" >/dev/null
fi
BENCH="$BUILD/bench/mosaic_bench"
QUALITY="$BUILD/bench/quality"

if [ -n "$KEEP" ]; then
    WORK="$KEEP"
    mkdir -p "$WORK"
else
    WORK="$(mktemp -d)"
    trap 'rm -rf "$WORK"' EXIT
fi
# metapixel reads ~/.metapixelrc; keep the user's settings out.
export HOME="$WORK/home"
mkdir -p "$HOME"
export QT_QPA_PLATFORM=offscreen

SIDE=$((CELLS * TILE_PX))
read -r MAIN_W MAIN_H < <("$QUALITY" --size "$MAIN")
# metapixel keeps the picture's aspect: a picture that is not square goes to
# it stretched to a square, as ours stretches the whole picture over the
# square mosaic, in the format it came in (a JPEG as a JPEG, which the peer
# decodes much faster than the same picture as PNG).
PEER_MAIN="$MAIN"
PEER_SIDE=$MAIN_W
if [ "$MAIN_W" != "$MAIN_H" ]; then
    PEER_SIDE=$((MAIN_W > MAIN_H ? MAIN_W : MAIN_H))
    suffix="${MAIN##*.}"
    suffix="${suffix,,}"
    case "$suffix" in
    jpg | jpeg | png | bmp) ;;
    *) suffix=png ;;
    esac
    PEER_MAIN="$WORK/main-square.$suffix"
    "$QUALITY" --stretch "$MAIN" "$PEER_MAIN" "$PEER_SIDE" "$PEER_SIDE"
fi
PEER_SCALE=$(awk -v s="$SIDE" -v m="$PEER_SIDE" 'BEGIN { printf "%.6f", s / m }')

# --- Measuring -------------------------------------------------------------

# run NAME COMMAND...: appends the wall time (s), peak memory (MB), CPU time
# (s, user + system), system time (s) and page faults (minor + major) of one
# run of COMMAND to $WORK/NAME.times; its output goes to $WORK/NAME.log.
run() {
    local name="$1"
    shift
    local t0 t1
    t0=$(date +%s%N)
    /usr/bin/time -f "%M %U %S %R %F" -o "$WORK/$name.rss" "$@" >"$WORK/$name.log" 2>&1 ||
        { echo "$name failed:"; tail -5 "$WORK/$name.log"; exit 1; }
    t1=$(date +%s%N)
    echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }') \
$(awk '{ printf "%.1f %.2f %.2f %d", $1 / 1024, $2 + $3, $3, $4 + $5 }' "$WORK/$name.rss")" >>"$WORK/$name.times"
}

median() { # column of $WORK/NAME.times
    sort -n -k"$2" "$WORK/$1.times" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}

# quality MOSAIC: the cell-mean figure and the sub-block figure.
quality() {
    "$QUALITY" "$MAIN" "$1" "$CELLS" "$CELLS" 2>/dev/null |
        sed -n 's/^mean_delta_e=\([0-9.]*\) .* sub_delta_e=\([0-9.]*\).*/\1 \2/p'
}
load() { cut -d' ' -f1-3 /proc/loadavg; }

OURS_COMMON=(--skip-import --library "$WORK/ours-lib" --whole --main "$MAIN" --tile-px "$TILE_PX"
    --cols "$CELLS" --rows "$CELLS" --radius "$DISTANCE" --no-quality)
declare -A OURS_OPTIONS=(
    [A]="--color-adj 0 --alpha 0 --random 1 --max-uses 0"
    [B]="--color-adj 0 --alpha 0"
    [C]=""
)

echo "Peer: $(metapixel --version 2>&1 | head -1); ours: $BENCH"
echo "Photos: $TILES ($(find "$TILES" -maxdepth 1 -type f | wc -l) files); main picture: $MAIN (${MAIN_W} x ${MAIN_H})"
echo "Mosaic: ${CELLS} x ${CELLS} cells of ${TILE_PX} x ${TILE_PX} pixels (${SIDE} x ${SIDE}), repetition distance ${DISTANCE}, ${RUNS} runs each"
echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
echo "Load average before: $(load)"
echo

for i in $(seq "$RUNS"); do
    rm -rf "$WORK/peer-lib" "$WORK/ours-lib"
    mkdir -p "$WORK/peer-lib"
    run peer-prepare metapixel-prepare --width="$TILE_PX" --height="$TILE_PX" "$TILES" "$WORK/peer-lib"
    run ours-prepare "$BENCH" --import-only --library "$WORK/ours-lib" --tiles "$TILES" --tile-px "$TILE_PX"
    run peer-mosaic metapixel --library "$WORK/peer-lib" --width="$TILE_PX" --height="$TILE_PX" \
        --scale="$PEER_SCALE" --distance="$DISTANCE" --metapixel "$PEER_MAIN" "$WORK/peer.jpg"
    for k in A B C; do
        # shellcheck disable=SC2086
        run "ours-mosaic-$k" "$BENCH" "${OURS_COMMON[@]}" ${OURS_OPTIONS[$k]} --out "$WORK/ours-$k.jpg"
    done
done

# --- Report ----------------------------------------------------------------

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

read -r peer_q peer_sub < <(quality "$WORK/peer.jpg")
printf "%-38s %12s %12s %8s\n" "" "peer" "ours" "ours/peer"
line() { printf "%-38s %12s %12s %8s\n" "$1" "$2" "$3" "$(ratio "$3" "$2")"; }
line "library preparation, wall (s)" "$(median peer-prepare 1)" "$(median ours-prepare 1)"
line "library preparation, CPU (s)" "$(median peer-prepare 3)" "$(median ours-prepare 3)"
line "library preparation, system (s)" "$(median peer-prepare 4)" "$(median ours-prepare 4)"
line "library preparation, page faults" "$(median peer-prepare 5)" "$(median ours-prepare 5)"
line "library peak memory (MB)" "$(median peer-prepare 2)" "$(median ours-prepare 2)"
for k in A B C; do
    case $k in
    A) what="matching as the peer" ;;
    B) what="tint and blend off" ;;
    C) what="wizard defaults" ;;
    esac
    read -r q sub < <(quality "$WORK/ours-$k.jpg")
    echo "-- mosaic $k: $what (${OURS_OPTIONS[$k]:-no options})"
    line "  mosaic, saved, wall (s)" "$(median peer-mosaic 1)" "$(median "ours-mosaic-$k" 1)"
    line "  mosaic, saved, CPU (s)" "$(median peer-mosaic 3)" "$(median "ours-mosaic-$k" 3)"
    line "  mosaic, saved, system (s)" "$(median peer-mosaic 4)" "$(median "ours-mosaic-$k" 4)"
    line "  mosaic, page faults" "$(median peer-mosaic 5)" "$(median "ours-mosaic-$k" 5)"
    line "  mosaic peak memory (MB)" "$(median peer-mosaic 2)" "$(median "ours-mosaic-$k" 2)"
    line "  quality, cell means (lower better)" "$peer_q" "$q"
    line "  quality, 4 x 4 sub-blocks" "$peer_sub" "$sub"
done
echo
echo "Load average after: $(load)"
echo
echo "Our phases (last run of mosaic A, then of mosaic C):"
for k in A C; do
    grep -E '^(start|load library|main picture|cells|crop|sampling|search|render|save|= mosaic)' "$WORK/ours-mosaic-$k.log" |
        sed "s/^/  $k /"
done
