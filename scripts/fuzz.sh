#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan+UBSan and runs each for a
# bounded time on its seed corpus.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 30)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
build_dir="${QUILRUN_FUZZ_BUILD_DIR:-$root/build-fuzz}"

"$root/scripts/install-deps.sh"
CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILRUN_BUILD_TESTS=OFF -DQUILRUN_BUILD_TOOLS=OFF -DQUILRUN_BUILD_BENCH=OFF \
  -DQUILRUN_BUILD_FUZZERS=ON -DQUILRUN_SANITIZE=address,undefined >/dev/null
cmake --build "$build_dir" -j "$(nproc)"

# The targets run at the same time, each with its own output file; when all
# have ended each says how many runs it made, or shows its finding.
targets=(DisplayFormatFuzz TextFilterFuzz ConfigLineFuzz RemoteCallFuzz)
pids=()
for target in "${targets[@]}"; do
  corpus="$build_dir/corpus/$target"
  mkdir -p "$corpus"
  cp -n "$root/tests/fuzz/corpus/$target/"* "$corpus/" 2>/dev/null || true
  # The working folder takes the crash files and any log file.
  (cd "$build_dir" && exec "$build_dir/tests/fuzz/$target" -max_total_time="$seconds" \
    -max_len=4096 -rss_limit_mb=2048 -timeout=25 "$corpus") >"$build_dir/$target.out" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  echo "== ${targets[$i]} for ${seconds}s (exit $status)"
  if [ "$status" -eq 0 ]; then
    grep -E '^Done [0-9]+ runs' "$build_dir/${targets[$i]}.out" || true
  else
    # The finding, its stack and the file that reproduces it.
    tail -n 80 "$build_dir/${targets[$i]}.out"
    failed=1
  fi
done
exit "$failed"
