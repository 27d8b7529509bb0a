#!/bin/sh
# Runs the examples of a Markdown file as its reader would, so that they
# cannot go stale. A fenced block right after the line "<!-- runs -->" is
# run by "sh -e" in a scratch directory that holds the sample container
# (sample.d88, made by make_d88) and nothing else, with the programs given
# first on PATH; the blocks run in the order they appear, in the same
# directory, and each must exit 0. "<!-- runs if FEATURE -->" runs the block
# only when FEATURE is one of the build's (say, digests). A fenced block
# right after "<!-- output -->", which must follow a block that runs, is what
# that block prints, standard output and error together, byte for byte.
#   readme_examples.sh MARKDOWN "FEATURE..." MAKE_D88 PROGRAM...
set -u
if [ $# -lt 3 ]; then
  echo 'usage: readme_examples.sh MARKDOWN "FEATURE..." MAKE_D88 PROGRAM...' >&2
  exit 2
fi
markdown=$1 features=$2 make_d88=$3
shift 3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/readme-examples.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/blocks" "$scratch/work"
for program in "$@"; do
  case $program in /*) ;; *) program=$PWD/$program ;; esac
  ln -s "$program" "$scratch/bin/$(basename "$program")" || exit 1
done
"$make_d88" sample "$scratch/work/sample.d88" || exit 1

# The marked blocks into blocks/N.sh (with N.if naming the feature it needs)
# and blocks/N.out; a marker that is not followed by a block, or an output
# that follows no block that runs, is an error of the file.
awk -v dir="$scratch/blocks" '
  function fail(why) { printf "%s:%d: %s\n", FILENAME, NR, why > "/dev/stderr"; bad = 1; exit 1 }
  inside {
    if ($0 ~ /^```[ \t]*$/) { inside = 0; close(file); if (kind == "sh") last = n; else last = 0; next }
    print > file
    next
  }
  marker != "" {
    if ($0 !~ /^```/) fail("no fenced block right after " marker)
    if (marker == "runs") { n++; kind = "sh"; file = dir "/" n ".sh"; printf "" > file
      if (feature != "") { print feature > (dir "/" n ".if"); close(dir "/" n ".if") } }
    else { kind = "out"; file = dir "/" last ".out"; printf "" > file }
    marker = ""; inside = 1
    next
  }
  /^<!-- runs( if [A-Za-z0-9_-]+)? -->$/ {
    marker = "runs"; feature = ""
    if ($3 == "if") feature = $4
    next
  }
  /^<!-- output -->$/ {
    if (!last) fail("an output that follows no block that runs")
    marker = "output"
    next
  }
  /^```/ { inside = 1; kind = "other"; file = "/dev/null"; next }
  END {
    if (bad) exit 1
    if (marker != "") fail("no fenced block right after " marker)
    if (inside) fail("a fenced block that does not end")
    if (n == 0) fail("no block marked <!-- runs -->")
    print n > (dir "/count")
  }
' "$markdown" || exit 1

count=$(cat "$scratch/blocks/count")
failed=0 ran=0 i=1
while [ "$i" -le "$count" ]; do
  block=$scratch/blocks/$i
  if [ -f "$block.if" ]; then
    feature=$(cat "$block.if")
    case " $features " in
      *" $feature "*) ;;
      *) echo "example $i: skipped, the build has no $feature"; i=$((i + 1)); continue ;;
    esac
  fi
  (cd "$scratch/work" && PATH="$scratch/bin:$PATH" LC_ALL=C sh -e "$block.sh") \
    >"$block.got" 2>&1
  status=$?
  ran=$((ran + 1))
  if [ "$status" -ne 0 ]; then
    echo "example $i exits with status $status:"
    sed 's/^/    /' "$block.sh"
    echo "  and prints:"
    sed 's/^/    /' "$block.got"
    failed=$((failed + 1))
  elif [ -f "$block.out" ] && ! cmp -s "$block.out" "$block.got"; then
    echo "example $i prints other than the file shows:"
    sed 's/^/    /' "$block.sh"
    diff "$block.out" "$block.got" | sed 's/^/    /'
    failed=$((failed + 1))
  fi
  i=$((i + 1))
done
echo "$ran of $count examples run, $failed failed"
[ "$failed" -eq 0 ]
