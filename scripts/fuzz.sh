#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address sanitizer on) and runs each
# for a short time: the SSE decoder with chunk parsing, the JSON string field
# reader, the tool arguments, the update manifest/minisign parsers and the
# assistant panel's Markdown view.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZENTORA_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${ZENTORA_FUZZ_SECONDS:-10}"
targets=()
for f in "$root"/fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$f" .cpp)")
done
CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZENTORA_BUILD_TESTS=OFF -DZENTORA_BUILD_FUZZ=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"
for t in "${targets[@]}"; do
  echo "fuzzing $t for ${seconds}s"
  corpus="$(mktemp -d)"
  log="$corpus.log"
  if ! "$build/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 "$corpus" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "$t found a failure" >&2
    exit 1
  fi
  grep -E "stat::number_of_executed_units" "$log" || true
  rm -rf "$corpus" "$log"
done
