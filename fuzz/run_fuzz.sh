#!/usr/bin/env bash
# Builds the fuzz targets with clang (address and undefined-behaviour
# sanitizers) and runs each for the given number of seconds, starting from
# its committed seeds. Exits non-zero on the first finding; the input that
# caused it is left in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-30}"

CXX=clang++ cmake -S . -B build-fuzz -DTOVAMAR_FUZZ=ON -DTOVAMAR_BUILD_TESTS=OFF -DTOVAMAR_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build-fuzz -j 4 >/dev/null
mkdir -p build-fuzz/findings
for target in FuzzReaders FuzzTokenScanner FuzzLoadImage FuzzInputFormats FuzzCommandLine FuzzWriters; do
  work="build-fuzz/corpus/$target"
  mkdir -p "$work"
  echo "== $target for ${SECONDS_EACH}s"
  log="build-fuzz/$target.log"
  set +e
  # -close_fd_mask=2: the program's own lines on standard error (thousands of
  # warnings) are dropped; libFuzzer and the sanitizers report on a copy of it.
  build-fuzz/fuzz/$target -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 \
    -artifact_prefix=build-fuzz/findings/$target- -print_final_stats=1 \
    "$work" "fuzz/corpus/$target" >"$log" 2>&1
  status=$?
  set -e
  grep -E "^stat::number_of_executed_units" "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log"
    echo "$target found a fault (exit $status); the input is in build-fuzz/findings/"
    exit 1
  fi
done
echo "fuzzing: no findings"
