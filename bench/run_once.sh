#!/usr/bin/env bash
# Runs every benchmark once, briefly, and fails when one fails or reports
# an error (a turn that allocated memory, say). The searches of whole state
# spaces (minutes on one thread) are left to runs of their own.
#   run_once.sh BENCHMARKS
set -euo pipefail
out=$("$1" --benchmark_min_time=0.001 --benchmark_filter=-WholeSpace 2>&1) || { echo "$out"; exit 1; }
echo "$out"
! grep -q 'ERROR OCCURRED' <<<"$out"
