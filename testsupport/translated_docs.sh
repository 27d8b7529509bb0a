#!/bin/sh
# translated_docs.sh SOURCE_DIR: whether the Japanese manual pages and the
# Japanese Windows README keep up with the English ones, as far as names
# tell. Section by section (the pages' sections lie in the same order),
# every option, environment variable, output file name, JSON field, bold
# name and exit status of man/PAGE.1 is named in man/ja/PAGE.1, and every
# line of its examples (EXAMPLES) is there as it is; each Japanese page
# tells scripts to set LC_ALL=C. packaging/windows/README-ja.txt starts with
# a byte-order mark, is UTF-8 and holds every command line, file name and
# environment setting of README.txt (which names README-ja.txt where the
# Japanese one names README.txt). Prints what is missing and fails.
set -u
source_dir=$1
status=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Prints "SECTION TOKEN" for each name a page gives; EXAMPLES is the
# section whose example lines are tokens whole.
names() {
  awk -v examples="$2" '
    /^\.SH/ { section++; next }
    /^\.EX/ { in_example = 1; next }
    /^\.EE/ { in_example = 0; next }
    {
      line = $0
      if (in_example && section == examples) print section, "example: " line
      if (prev ~ /^\.TP/ && line ~ /^\.B [0-9]$/) print section, "status " substr(line, 4)
      prev = line
      s = line
      while (match(s, /\\fB[a-z][a-z0-9_.]*/)) {
        print section, "bold " substr(s, RSTART + 3, RLENGTH - 3); s = substr(s, RSTART + RLENGTH)
      }
      if (line ~ /^\.BR? [a-z][a-z0-9_.]*( |$)/) { split(line, word, " "); print section, "bold " word[2] }
      gsub(/\\f[BIRP]|\\c/, "", line)
      s = line
      while (match(s, /\\-\\-[a-z][a-z0-9]*(\\-[a-z0-9]+)*/)) {
        option = substr(s, RSTART, RLENGTH); gsub(/\\/, "", option)
        print section, "option " option; s = substr(s, RSTART + RLENGTH)
      }
      s = " " line
      while (match(s, /[^a-zA-Z0-9-]\\-[a-zA-Z]([^a-zA-Z]|$)/)) {
        print section, "option -" substr(s, RSTART + 3, 1); s = substr(s, RSTART + 3)
      }
      s = line
      while (match(s, /[A-Z][A-Z0-9]*_[A-Z0-9_]+|Z[DV][0-9][0-9][0-9]|[A-Z0-9]+\.BIN|[a-z0-9]+_[a-z0-9_]+/)) {
        print section, "name " substr(s, RSTART, RLENGTH); s = substr(s, RSTART + RLENGTH)
      }
    }' "$1" | sort -u
}

for english in "$source_dir"/man/*.1; do
  page=$(basename "$english")
  japanese="$source_dir/man/ja/$page"
  if [ ! -f "$japanese" ]; then
    echo "man/ja/$page: missing"; status=1; continue
  fi
  if [ "$(grep -c '^\.SH' "$english")" != "$(grep -c '^\.SH' "$japanese")" ]; then
    echo "man/ja/$page: $(grep -c '^\.SH' "$japanese") sections, man/$page $(grep -c '^\.SH' "$english")"
    status=1; continue
  fi
  examples=$(awk '/^\.SH/ { n++ } /^\.SH EXAMPLES/ { print n }' "$english")
  names "$english" "${examples:-0}" >"$scratch/english"
  names "$japanese" "${examples:-0}" >"$scratch/japanese"
  comm -23 "$scratch/english" "$scratch/japanese" >"$scratch/missing"
  if [ -s "$scratch/missing" ]; then
    echo "man/ja/$page lacks, by section of man/$page:"; sed 's/^/  /' "$scratch/missing"; status=1
  fi
  if ! grep -q 'LC_ALL=C' "$japanese"; then
    echo "man/ja/$page: says nothing of LC_ALL=C"; status=1
  fi
done

readme="$source_dir/packaging/windows/README.txt"
readme_ja="$source_dir/packaging/windows/README-ja.txt"
if [ "$(head -c 3 "$readme_ja" | od -An -tx1 | tr -d ' \n')" != efbbbf ]; then
  echo "README-ja.txt: no byte-order mark"; status=1
fi
if command -v iconv >/dev/null 2>&1 && ! iconv -f UTF-8 -t UTF-8 "$readme_ja" >/dev/null 2>&1; then
  echo "README-ja.txt: not UTF-8"; status=1
fi
{
  grep '^  \(\.\\\)\{0,1\}zelvorin[a-z-]*\.exe [^ ]\|^  for \|^  Get-ChildItem' "$readme"
  grep -o '[A-Za-z0-9\\.-]*\.\(html\|txt\|json\)' "$readme" | grep -vx 'README-ja\.txt'
  grep -o '\(LANG\|LC_ALL\)=[A-Za-z0-9_.-]*[A-Za-z0-9]\|@PROJECT_VERSION@' "$readme"
} | sort -u | while IFS= read -r wanted; do
  grep -qF -- "$wanted" "$readme_ja" || echo "README-ja.txt lacks: $wanted"
done >"$scratch/readme"
if [ -s "$scratch/readme" ]; then cat "$scratch/readme"; status=1; fi
exit $status
