#!/usr/bin/env bash
# Builds every libFuzzer target under fuzz/ with clang (ASan + UBSan) and runs each briefly on its
# seed corpus. A crash, leak or sanitizer report fails the run.
#
# The runs are repeatable: a fixed seed and a fixed number of inputs per target (FUZZ_SEED,
# FUZZ_RUNS override both), so a failure here fails the same way on any machine. Each run is
# also capped at FUZZ_SECONDS. Longer exploratory fuzzing is run by hand, without the cap.
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -s nullglob
targets=()
for d in fuzz/*/; do
  [ -f "$d/CMakeLists.txt" ] && targets+=("fuzz_$(basename "$d")")
done
[ ${#targets[@]} -eq 0 ] && exit 0
seconds=${FUZZ_SECONDS:-60}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
seed=${FUZZ_SEED:-1}
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTOLVIK_BUILD_FUZZ=ON -DTOLVIK_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "${targets[@]}"
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  work=$(mktemp -d)
  cp -r "fuzz/$name/corpus/." "$work/" 2>/dev/null || true
  # Targets that write files, walk bundle trees or build object trees are slow per input; the rest
  # get more inputs.
  case "$name" in
    zip|bundle) runs=${FUZZ_RUNS:-20000} ;;
    objecttree) runs=${FUZZ_RUNS:-50000} ;;
    injection) runs=${FUZZ_RUNS:-150000} ;;
    *) runs=${FUZZ_RUNS:-200000} ;;
  esac
  # A temporary folder of its own, which the target must leave empty.
  scratch=$(mktemp -d)
  echo "fuzz-smoke: $t, $runs inputs from seed $seed"
  TMPDIR="$scratch" "build/fuzz/fuzz/$name/$t" -seed="$seed" -runs="$runs" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="build/fuzz/$t-" "$work" \
    >"build/fuzz/$t.log" 2>&1 || { tail -n 60 "build/fuzz/$t.log"; exit 1; }
  if [ -n "$(ls -A "$scratch")" ]; then
    echo "fuzz-smoke: $t left files in its temporary folder:"
    ls -A "$scratch"
    rm -rf "$scratch"
    exit 1
  fi
  rmdir "$scratch"
  # A report that did not stop the program fails the run too.
  if grep -Eq 'runtime error:|^SUMMARY: [A-Za-z]*Sanitizer|^==[0-9]+==(ERROR|WARNING): [A-Za-z]*Sanitizer' "build/fuzz/$t.log"; then
    grep -E -m 20 -A 5 'runtime error:|Sanitizer' "build/fuzz/$t.log"
    exit 1
  fi
  tail -n 2 "build/fuzz/$t.log"
  rm -rf "$work"
done
