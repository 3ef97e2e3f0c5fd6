#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in BUILD (default build-fuzz) and
# runs each for FUZZ_SECONDS (default 600) from its seed corpus, one after
# the other; findings land in BUILD/findings/<target>/. Usage: run.sh [target…]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-600}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(decode response bridge canonical)
cc=$(command -v clang-16 || true)
cxx=$(command -v clang++-16 || true)
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "fuzz: clang-16 is needed (tools/install-deps.sh --fuzz)" >&2
  exit 1
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELKAN_FUZZ=ON -DPELKAN_SANITIZE=address,undefined \
  -DPELKAN_BUILD_UI=OFF -DPELKAN_TESTS=OFF -DPELKAN_BENCH=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-6}" --target "${targets[@]/#/fuzz_}"
status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings"
  echo "fuzz: $t for ${seconds}s"
  # Forked, so that one finding is kept and the run goes on to find others.
  if ! ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:suppressions=$root/fuzz/ubsan.supp \
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
    -ignore_ooms=1 -rss_limit_mb=4096 -timeout=30 -artifact_prefix="$findings/" "$corpus" "$root/fuzz/corpus/$t" \
    >"$build/findings/$t.log" 2>&1; then
    status=1
  fi
  found=$(find "$findings" -type f | wc -l)
  echo "fuzz: $t: $(grep -c 'ERROR\|deadly signal' "$build/findings/$t.log" || true) crash reports, $found inputs kept in $findings"
  [ "$found" -eq 0 ] || status=1
done
exit $status
