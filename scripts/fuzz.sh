#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed time on
# the seed corpus, then prints executions, executions per second, the
# coverage reached (edges, as libFuzzer counts them), crashes and the size of
# the corpus it grew.
#   scripts/fuzz.sh [seconds per target] [target ...]
# Inputs the fuzzer finds are kept in $FUZZ_BUILD_DIR/corpus/<target>, so a
# second run goes on where the first stopped; crashing inputs are written to
# $FUZZ_BUILD_DIR/artifacts/<target>/. Exits with 1 when any target crashed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" fuzz
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(load_game_fuzz session_fuzz source_round_trip_fuzz state_space_fuzz
  symbolic_engine_fuzz test_file_fuzz lsp_messages_fuzz)

CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DTAMBLEWICK_FUZZ=ON -DTAMBLEWICK_WERROR=ON \
  -DTAMBLEWICK_TESTS=OFF -DTAMBLEWICK_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "${targets[@]}"

failed=0
printf '%-16s %12s %10s %8s %8s %14s\n' target executions exec/s coverage crashes corpus
for target in "${targets[@]}"; do
  seeds="$root/fuzz/corpus/${target%_fuzz}"
  grown="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  log="$build/$target.log"
  mkdir -p "$grown" "$artifacts"
  dict=()
  [ -f "$root/fuzz/${target%_fuzz}.dict" ] && dict=(-dict="$root/fuzz/${target%_fuzz}.dict")
  status=0
  "$build/fuzz/$target" "$grown" "$seeds" "${dict[@]}" -max_total_time="$seconds" \
    -max_len=65536 -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  # A slow unit is one that took longer than libFuzzer's 10 s report mark
  # and still finished within -timeout (a unit past it is a crash of its
  # own): on a shared machine a stalled minute is enough, so it is shown,
  # not counted.
  crashes=$(find "$artifacts" -type f ! -name 'slow-unit-*' | wc -l)
  slow=$(find "$artifacts" -type f -name 'slow-unit-*' | wc -l)
  [ "$slow" -eq 0 ] || echo "$target: $slow slow unit(s) kept in $artifacts" >&2
  corpus="$(find "$grown" -type f | wc -l) files"
  printf '%-16s %12s %10s %8s %8s %14s\n' "$target" "${runs:-?}" "${speed:-?}" "${coverage:-?}" \
    "$crashes" "$corpus"
  if [ "$status" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    failed=1
    echo "$target failed (exit $status); its log: $log" >&2
    grep -E 'ERROR|runtime error|broken invariant|load_game:|stopped with' "$log" | head -5 >&2 || true
  fi
done
exit "$failed"
