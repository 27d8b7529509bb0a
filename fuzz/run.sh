#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 60) from the seed corpus.
# A crash, a sanitizer report or a failed check ends it non-zero, with the
# input saved in the work directory it prints.
#
#   fuzz/run.sh [SECONDS] [BUILD_DIR]   (BUILD_DIR configured with
#                                        -DZELVORIN_FUZZ=ON, default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=$(cd "${2:-build-fuzz}" && pwd)
root=$(pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvorin-fuzz.XXXXXX")
echo "fuzz: work directory $work"
mkdir "$work/scratch"
export ZELVORIN_FUZZ_SCRATCH=$work/scratch
for target in reader extraction pack patch convert; do
  case "$target" in
    reader) seeds=$root/fuzz/corpus/reader ;;
    *) seeds=$root/fuzz/corpus/extract ;;  # the others work on what a run reads
  esac
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  cp "$seeds"/* "$work/$target/corpus/"
  echo "== ${target}_fuzzer for ${seconds}s"
  "$build/${target}_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -dict="$root/fuzz/d88.dict" -artifact_prefix="$work/$target/artifacts/" \
    -print_final_stats=1 "$work/$target/corpus" 2>"$work/$target/log" ||
    { tail -60 "$work/$target/log"; exit 1; }
  grep -E '^(stat::number_of_executed_units|Done)' "$work/$target/log" || true
done
rm -rf "$work"
