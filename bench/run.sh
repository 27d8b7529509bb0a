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
# hyperfine run; the median, as a run of about a millisecond is noisy.
# Standard output goes into a pipe, so that cat's copy is measured too.
medians() {
  hyperfine -N --output=pipe --warmup "${warmup:-20}" --min-runs "$runs" --max-runs "$runs" \
    ${prepare:+--prepare "$prepare"} --export-csv "$work/times.csv" "$@" >"$work/hyperfine.log" 2>&1 ||
    { cat "$work/hyperfine.log" >&2; exit 1; }
  awk -F, 'NR > 1 { printf "%s ", $4 }' "$work/times.csv"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Compares command A with command B over $rounds hyperfine runs of $runs
# each and prints "A_ms B_ms median_ratio lowest_ratio highest_ratio". The
# machine's speed drifts between the two halves of one hyperfine run, so a
# single run's ratio swings; the median over rounds does not.
compare() {
  local i a b as="" bs="" ratios=""
  for ((i = 0; i < rounds; i++)); do
    read -r a b <<<"$(medians "$1" "$2")"
    as+="$a "; bs+="$b "; ratios+="$(ratio "$a" "$b") "
  done
  printf '%.2f %.2f %s %s %s\n' "$(ratio "$(median $as)" 0.001)" \
    "$(ratio "$(median $bs)" 0.001)" "$(median $ratios)" \
    "$(printf '%s\n' $ratios | sort -g | head -1)" "$(printf '%s\n' $ratios | sort -g | tail -1)"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

mkdir standard && cd standard
runs=200 rounds=7
read -r run cat mid low high <<<"$(compare "$build/zelvorin ../standard.d88" "cat ../standard.d88")"
echo "standard disk ($(stat -c %s ../standard.d88) bytes), $rounds rounds of $runs runs:"
echo "  zelvorin $run ms, cat $cat ms: ratio $mid, rounds $low-$high (target <= 1.5)"
strace -c -o ../calls.txt "$build/zelvorin" ../standard.d88 >/dev/null
awk '$NF ~ /^(read|lseek|openat|write|close)$/ { printf "  %-7s %s calls\n", $NF, $4 }' ../calls.txt
files=$(ls | wc -l)
echo "  $files output files; the other openat and close calls are the container's and libc's"

cd .. && mkdir worst split && cd worst
"$build/zelvorin" ../worst.d88 >/dev/null
records=$(ls ZD* | wc -l)
cat ZD* >../records.bin
cd ../split
runs=10 rounds=5
read -r run split mid low high <<<"$(compare "$build/zelvorin ../worst.d88" \
  "split -n $records -a 4 ../records.bin part")"
echo "worst case ($records records, $(stat -c %s ../records.bin) bytes of record files), $rounds rounds of $runs runs:"
echo "  replacing the files of the last run: zelvorin $run ms, split $split ms: ratio $mid, rounds $low-$high (target <= 1.3)"
# The same into an empty directory, made anew before every run: no old file
# to replace, so no rename frees an old inode.
read -r run split mid low high <<<"$(prepare="sh -c 'rm -rf out && mkdir out'" compare \
  "$build/zelvorin -d out ../worst.d88" "split -n $records -a 4 ../records.bin out/part")"
echo "  into an empty directory: zelvorin $run ms, split $split ms: ratio $mid, rounds $low-$high"

# Converting the standard disk each way, against cp of the input.
cd "$work"
mkdir convert && cd convert
"$build/zelvorin-convert" ../standard.d88 standard.2d >/dev/null
runs=200 rounds=7
read -r run cp mid low high <<<"$(compare "$build/zelvorin-convert --replace ../standard.d88 out.2d" \
  "cp ../standard.d88 copy.d88")"
echo "converting the standard disk, D88 to raw: zelvorin-convert $run ms, cp $cp ms:" \
  "ratio $mid, rounds $low-$high (target <= 2)"
read -r run cp mid low high <<<"$(compare "$build/zelvorin-convert --replace standard.2d out.d88" \
  "cp standard.2d copy.2d")"
echo "  raw to D88: zelvorin-convert $run ms, cp $cp ms: ratio $mid, rounds $low-$high (target <= 2)"

# Packing the worst case with every file changed, against extracting it
# and copying the container.
cd "$work"
"$build/make_d88" worst-edited edited.d88
mkdir edited && (cd edited && "$build/zelvorin" -q ../edited.d88 >/dev/null)
mkdir pack && cd pack
runs=10 rounds=5
read -r run base mid low high <<<"$(compare \
  "$build/zelvorin-pack -d ../edited -o out.d88 ../worst.d88" \
  "sh -c '$build/zelvorin -q ../worst.d88 >/dev/null; cp ../worst.d88 copy.d88'")"
echo "packing the worst case, every file changed: zelvorin-pack $run ms," \
  "zelvorin and cp $base ms: ratio $mid, rounds $low-$high (target <= 1.5)"

# A patch of the same edit: made and applied, against the pack.
runs=10 rounds=3
read -r run base mid low high <<<"$(compare \
  "$build/zelvorin-patch --create -d ../edited -o patch.zip ../worst.d88" \
  "$build/zelvorin-pack -d ../edited -o out.d88 ../worst.d88")"
echo "patching the worst case, every file changed: --create $run ms, zelvorin-pack $base ms:" \
  "ratio $mid, rounds $low-$high (target <= 2)"
read -r run base mid low high <<<"$(compare \
  "$build/zelvorin-patch --apply -o applied.d88 patch.zip ../worst.d88" \
  "$build/zelvorin-pack -d ../edited -o out.d88 ../worst.d88")"
echo "  --apply $run ms, zelvorin-pack $base ms: ratio $mid, rounds $low-$high (target <= 2)"

# A datafile of 1,000 containers against md5sum and then sha1sum over the
# same files: zelvorin-info reads each file once for its three digests.
cd "$work"
mkdir dat && cd dat
for i in $(seq -w 1 1000); do cp ../standard.d88 "disk$i.d88"; done
containers=$(echo disk*.d88)
runs=10 rounds=5 warmup=2
read -r run base mid low high <<<"$(compare "$build/zelvorin-info --dat $containers" \
  "sh -c 'md5sum disk*.d88 && sha1sum disk*.d88'")"
echo "datafile of 1000 containers ($(du -sh . | cut -f1)): zelvorin-info --dat $run ms," \
  "md5sum and sha1sum $base ms: ratio $mid, rounds $low-$high (target <= 1.2)"
strace -c -o ../calls.txt "$build/zelvorin-info" --dat $containers >/dev/null
awk '$NF ~ /^(read|openat)$/ { printf "  %-7s %s calls\n", $NF, $4 }' ../calls.txt
cd "$work" && rm -rf dat

# Hostile containers: every track entry points at one track of 65,535
# records, dense (17.8 MB) or 32 KiB apart in a sparse file of 2 GiB.
cd "$work"
"$build/make_d88" dense dense.d88
"$build/make_d88" sparse sparse.d88
mkdir hostile && cd hostile
for container in dense sparse; do
  if [ "$container" = dense ]; then runs=10 rounds=3 warmup=2; else runs=2 rounds=1 warmup=0; fi
  for program in zelvorin zelvorin-info; do
    read -r run cat mid low high <<<"$(compare "$build/$program ../$container.d88" \
      "cat ../$container.d88")"
    echo "$container container ($(stat -c %s ../$container.d88) bytes), $program $run ms," \
      "cat $cat ms: ratio $mid, rounds $low-$high (target <= 5)"
  done
done

# zelvorin-info --json: on the worst case against the text listing, on the
# dense container against cat, with its peak memory, which does not grow
# with the container.
cd "$work"
runs=50 rounds=5 warmup=5
read -r run text mid low high <<<"$(compare "$build/zelvorin-info --json worst.d88" \
  "$build/zelvorin-info worst.d88")"
echo "worst case, zelvorin-info --json $run ms, the text $text ms: ratio $mid, rounds $low-$high (target <= 1.5)"
runs=10 rounds=3 warmup=2
read -r run cat mid low high <<<"$(compare "$build/zelvorin-info --json dense.d88" "cat dense.d88")"
echo "dense container, zelvorin-info --json $run ms, cat $cat ms: ratio $mid, rounds $low-$high (target <= 5)"
for container in standard dense sparse; do
  peak="?"  # GNU time (apt-get install time) tells it
  [ -x /usr/bin/time ] && peak=$( { /usr/bin/time -f %M "$build/zelvorin-info" --json "$container.d88" >/dev/null; } 2>&1)
  echo "  $container: $(stat -c %s "$container.d88") bytes, the document $("$build/zelvorin-info" --json "$container.d88" | wc -c) bytes, peak memory $peak KiB"
done

# The pack and its dry run on the hostile containers, with 5 bytes of
# VOICE.BIN changed; and on the dense one against zelvorin and cp.
for container in dense sparse; do
  rm -rf "files-$container" && mkdir "files-$container"
  (cd "files-$container" && "$build/zelvorin" -q "../../$container.d88" >/dev/null)
  printf 'EDITS' | dd of="files-$container/VOICE.BIN" bs=1 seek=100 conv=notrunc status=none
  if [ "$container" = dense ]; then runs=10 rounds=3 warmup=2; else runs=2 rounds=1 warmup=0; fi
  for form in "-o out.d88" "-n"; do
    read -r run cat mid low high <<<"$(compare \
      "$build/zelvorin-pack -d files-$container $form ../$container.d88" "cat ../$container.d88")"
    echo "$container container, zelvorin-pack $form, VOICE.BIN changed: $run ms, cat $cat ms:" \
      "ratio $mid, rounds $low-$high (target <= 5)"
  done
  rm -f out.d88
done
runs=10 rounds=3 warmup=2
read -r run base mid low high <<<"$(compare \
  "$build/zelvorin-pack -d files-dense -o out.d88 ../dense.d88" \
  "sh -c '$build/zelvorin -q -d copy ../dense.d88 >/dev/null; cp ../dense.d88 copy.d88'")"
echo "dense container, one file changed: zelvorin-pack $run ms, zelvorin and cp $base ms:" \
  "ratio $mid, rounds $low-$high (target <= 1.5)"
