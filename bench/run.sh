#!/usr/bin/env bash
# Times zelvorin against cat and split in a memory-backed directory, and
# counts its system calls. Not a test: it prints figures.
#
#   bench/run.sh [BUILD_DIR]    (default: build; needs hyperfine and strace)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
for tool in hyperfine strace; do
  command -v "$tool" >/dev/null || { echo "bench: needs $tool (apt-get install $tool)" >&2; exit 1; }
done
work=$(mktemp -d /dev/shm/zelvorin-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/make_d88" sample standard.d88
"$build/make_d88" worst worst.d88

# Median seconds of the commands, in order, measured side by side in one
# run; the median, as a run of about a millisecond is noisy.
medians() {
  hyperfine -N --warmup 20 --min-runs "$runs" --export-csv "$work/times.csv" \
    "$@" >"$work/hyperfine.log" 2>&1 || { cat "$work/hyperfine.log" >&2; exit 1; }
  awk -F, 'NR > 1 { printf "%s ", $4 }' "$work/times.csv"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

mkdir standard && cd standard
runs=1000
read -r run cat <<<"$(medians "$build/zelvorin ../standard.d88" "cat ../standard.d88")"
echo "standard disk ($(stat -c %s ../standard.d88) bytes):"
printf '  zelvorin %.2f ms, cat %.2f ms: ratio %s (target <= 1.5)\n' \
  "$(ratio "$run" 0.001)" "$(ratio "$cat" 0.001)" "$(ratio "$run" "$cat")"
strace -c -o ../calls.txt "$build/zelvorin" ../standard.d88 >/dev/null
awk '$NF ~ /^(read|lseek|openat|write|close)$/ { printf "  %-7s %s calls\n", $NF, $4 }' ../calls.txt
files=$(ls | wc -l)
echo "  $files output files; the other openat and close calls are the container's and libc's"

cd .. && mkdir worst split && cd worst
runs=20
"$build/zelvorin" ../worst.d88 >/dev/null
records=$(ls ZD* | wc -l)
cat ZD* >../records.bin
cd ../split
read -r run split <<<"$(medians "$build/zelvorin ../worst.d88" \
  "split -n $records -a 4 ../records.bin part")"
echo "worst case ($records records, $(stat -c %s ../records.bin) bytes of record files):"
printf '  zelvorin %.1f ms, split %.1f ms: ratio %s (target <= 1.3)\n' \
  "$(ratio "$run" 0.001)" "$(ratio "$split" 0.001)" "$(ratio "$run" "$split")"
