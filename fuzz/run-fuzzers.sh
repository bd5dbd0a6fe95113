#!/bin/sh
# Builds the libFuzzer harnesses with clang (instrumented, with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs them all at once,
# each for FUZZ_SECONDS seconds, starting from the seeds the program's
# writers made, the reproducers of fuzz/reproducers and what earlier runs
# kept. Prints the executions and the findings of each harness.
#
#   FUZZ_SECONDS   time of each harness (default 60)
#   FUZZ_HARNESSES which harnesses (default: all ten)
#   FUZZ_BUILD     build folder (default build-fuzz)
#
# A finding is written to <build>/fuzz/findings/<harness>/; reproduce it
# with <build>/fuzz/fuzz_<harness> <file>, and keep it as a test by copying
# it into fuzz/reproducers/<harness>/ once mended.
set -e
cd "$(dirname "$0")/.."

BUILD=${FUZZ_BUILD:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-60}
HARNESSES=${FUZZ_HARNESSES:-"project quick library pattern zip folder commit page picture install"}

if ! command -v clang++ >/dev/null 2>&1; then
    echo "make fuzz needs clang and its libFuzzer (Debian: apt-get install clang)" >&2
    exit 1
fi

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALIN_FUZZ=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen
# Qt keeps some allocations of its plugins for the whole run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

for h in $HARNESSES; do
    corpus="$BUILD/fuzz/corpus/$h"
    findings="$BUILD/fuzz/findings/$h"
    mkdir -p "$corpus" "$findings"
    reproducers="fuzz/reproducers/$h"
    [ -d "$reproducers" ] || reproducers=""
    "./$BUILD/fuzz/fuzz_$h" "$corpus" "$BUILD/fuzz/seeds/$h" $reproducers \
        -max_total_time="$SECONDS_EACH" -rss_limit_mb=4096 -timeout=30 \
        -artifact_prefix="$findings/" -print_final_stats=1 >"$BUILD/fuzz/$h.log" 2>&1 &
done
echo "Fuzzing $HARNESSES for $SECONDS_EACH s each (logs in $BUILD/fuzz/)"
status=0
wait || status=$?

# Crashes, leaks, memory and time limits are findings; an input that once
# ran slowly (slow-unit-*, often only a busy machine) is listed apart: run it
# alone to see whether it is slow.
printf '%-10s %14s %10s %12s\n' harness executions findings "slow inputs"
for h in $HARNESSES; do
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$BUILD/fuzz/$h.log" | tail -n 1)
    found=$(find "$BUILD/fuzz/findings/$h" -type f ! -name 'slow-unit-*' | wc -l)
    slow=$(find "$BUILD/fuzz/findings/$h" -type f -name 'slow-unit-*' | wc -l)
    printf '%-10s %14s %10s %12s\n' "$h" "${runs:-?}" "$found" "$slow"
    [ "$found" -eq 0 ] || status=1
done
exit $status
