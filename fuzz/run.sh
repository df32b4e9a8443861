#!/usr/bin/env bash
# Runs every fuzz target of the fuzz preset: each first replays its seed corpus
# (fuzz/corpus/<target>) and the inputs it found before (build/fuzz/corpus/<target>), then
# fuzzes for the given seconds. Targets run side by side, one process each.
#
#     bash fuzz/run.sh [seconds per target, 5] [targets at a time, nproc] [target...]
#
# An input that crashes, trips a sanitizer, runs longer than the time-out or takes too much
# memory fails the run; it is saved in build/fuzz/findings/ and the log's end is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
parallel=${2:-$(nproc)}
shift $(( $# < 2 ? $# : 2 ))

bin=build/fuzz/fuzz
out=build/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in fuzz/corpus/fuzz_*/; do targets+=("$(basename "$seeds")"); done
fi
mkdir -p "$out/findings" "$out/logs"

# Inputs up to 16 KB leave room for work that grows too fast with the input; any one of them
# finishes far inside the time-out when the work grows no faster than n log n, and needs
# memory in proportion to it.
run_one() {
  local t=$1
  mkdir -p "$out/corpus/$t"
  if "$bin/$t" -max_total_time="$seconds" -max_len=16384 -timeout=5 -rss_limit_mb=2048 \
       -malloc_limit_mb=512 -report_slow_units=2 -print_final_stats=1 \
       -artifact_prefix="$out/findings/$t-" "$out/corpus/$t" "fuzz/corpus/$t" \
       > "$out/logs/$t.log" 2>&1; then
    echo "fuzz: $t: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$out/logs/$t.log" | tail -1)"
  else
    echo "fuzz: $t FAILED (log: $out/logs/$t.log)"
    tail -n 40 "$out/logs/$t.log"
    return 1
  fi
}
export -f run_one
export bin out seconds
status=0
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}' > "$out/summary.txt" || status=$?
cat "$out/summary.txt"
failed=$(grep -c ' FAILED ' "$out/summary.txt" || true)
echo "fuzz: $(( ${#targets[@]} - failed )) passed, $failed failed"
exit "$status"
