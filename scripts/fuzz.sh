#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in a build folder of their
# own and runs each for a bounded time or a fixed number of inputs, starting
# from its seed corpus. A crash,
# a leak or a timeout fails the run; libFuzzer's reproducer is kept in
# <build>/fuzz-artifacts and its output printed.
#   VANTALO_FUZZ_BUILD_DIR  build folder (build-fuzz)
#   VANTALO_FUZZ_SECONDS    seconds per target (20; 0 skips fuzzing)
#   VANTALO_FUZZ_RUNS       inputs per target from a fixed seed instead of a time,
#                           so a run finds the same faults on any machine (CI)
#   VANTALO_FUZZ_TARGETS    the targets to run (all)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${VANTALO_FUZZ_SECONDS:-20}
runs=${VANTALO_FUZZ_RUNS:-0}
[ "$seconds" -gt 0 ] || [ "$runs" -gt 0 ] || exit 0
if [ "$runs" -gt 0 ]; then
  budget=(-runs="$runs" -seed=1)
  what="$runs inputs"
else
  budget=(-max_total_time="$seconds")
  what="${seconds}s"
fi
build_dir=${VANTALO_FUZZ_BUILD_DIR:-build-fuzz}
targets=${VANTALO_FUZZ_TARGETS:-"template_engine keyed_archive property_list vcard json scheme einvoice_xml"}

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVANTALO_FUZZ=ON -DVANTALO_BUILD_TESTS=OFF -DVANTALO_BUILD_BENCH=OFF > /dev/null
cmake --build "$build_dir" -j "$(nproc)" --target vantalo_fuzz

artifacts="$build_dir/fuzz-artifacts"
mkdir -p "$artifacts"
failed=()
for target in $targets; do
  # New inputs go to a working corpus beside the build; the seeds stay as they are.
  corpus="$build_dir/fuzz-corpus/$target"
  mkdir -p "$corpus"
  log="$build_dir/fuzz-$target.log"
  echo "fuzz $target: $what"
  if ! "$build_dir/tests/fuzz/fuzz_$target" "$corpus" "tests/fuzz/$target" \
      "${budget[@]}" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$artifacts/$target-" -print_final_stats=1 > "$log" 2>&1; then
    tail -n 60 "$log"
    failed+=("$target")
  else
    grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)" "$log" | sed "s/^/  /" || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (reproducers in $artifacts)" >&2
  exit 1
fi
