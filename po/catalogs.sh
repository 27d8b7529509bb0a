#!/bin/sh
# The message catalogs' upkeep, with GNU gettext's tools:
#
#   po/catalogs.sh update  writes po/zelvorin.pot afresh from the sources
#                          and merges it into each po/LANG.po, dropping the
#                          entries the sources no longer have
#   po/catalogs.sh check   fails if the template is not what the sources
#                          give (locations and dates aside), if a catalog
#                          leaves an entry untranslated or fuzzy, holds one
#                          the sources no longer have, fails msgfmt
#                          --check, or reorders arguments (%1$s), which not
#                          every system's printf takes
#   po/catalogs.sh folders prints the folders of the programs' sources,
#                          whose messages the build puts in the programs
#
# The messages are the sentences of the programs' sources (not their tests)
# marked with Tr("..."), TrPlural("...", "...", n) and TrNoop("..."), and
# where a Translator is given, words.Translate and words.TranslatePlural;
# and the page's (web/language.js, page.js, runner.js) marked with tr("...")
# and trPlural("...", "...", n), whose values are named as {name}.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# The folders of the programs' sources (the page's are in web/).
program_folders="common diskimage info pack patch convert zelvorin platform"

# template FILE: the template the sources give.
template() {
  find $program_folders \
      \( -name '*.cpp' -o -name '*.h' \) ! -name '*_test.cpp' | LC_ALL=C sort |
    xgettext --files-from=- --output="$1" --force-po --from-code=UTF-8 --language=C++ \
      --keyword= --keyword=Tr --keyword=TrPlural:1,2 --keyword=TrNoop \
      --keyword=Translate --keyword=TranslatePlural:1,2 --add-comments=TRANSLATORS: \
      --package-name=zelvorin --msgid-bugs-address=zelvorin@users.invalid \
      --copyright-holder="the zelvorin developers" --no-wrap
  # The page's scripts, joined to them: tr("...") and trPlural("...", "...", n).
  printf '%s\n' web/language.js web/page.js web/runner.js |
    xgettext --files-from=- --output="$1" --join-existing --from-code=UTF-8 --language=JavaScript \
      --keyword= --keyword=tr --keyword=trPlural:1,2 --add-comments=TRANSLATORS: \
      --package-name=zelvorin --msgid-bugs-address=zelvorin@users.invalid \
      --copyright-holder="the zelvorin developers" --no-wrap
  sed -i '1s/^# SOME DESCRIPTIVE TITLE\.$/# The messages of zelvorin./' "$1"
}

# comparable FILE: FILE without its locations and its creation date.
comparable() { grep -v -e '^#: ' -e '^"POT-Creation-Date: ' "$1"; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

case "${1:-}" in
update)
  template po/zelvorin.pot
  for po in po/*.po; do
    msgmerge --quiet --force-po --no-wrap --update --backup=off --no-fuzzy-matching "$po" po/zelvorin.pot
    # Entries the sources no longer have go: a catalog holds none.
    msgattrib --no-obsolete --no-wrap --output-file="$po" "$po"
  done
  ;;
check)
  failed=0
  template "$scratch/zelvorin.pot"
  if ! comparable po/zelvorin.pot >"$scratch/committed" ||
     ! comparable "$scratch/zelvorin.pot" >"$scratch/regenerated" ||
     ! diff -u "$scratch/committed" "$scratch/regenerated"; then
    echo "po/zelvorin.pot is not what the sources give: run po/catalogs.sh update" >&2
    failed=1
  fi
  for po in po/*.po; do
    [ -e "$po" ] || continue
    if ! msgfmt --check --statistics --output-file=/dev/null "$po" 2>"$scratch/statistics"; then
      cat "$scratch/statistics" >&2
      failed=1
    fi
    cat "$scratch/statistics"
    if grep -q -e untranslated -e fuzzy "$scratch/statistics"; then
      echo "$po: entries untranslated or fuzzy" >&2
      failed=1
    fi
    # Merged with the sources' template: an entry of theirs the catalog
    # lacks comes out untranslated, one of the catalog's they lack obsolete.
    msgmerge --quiet --force-po --no-fuzzy-matching --output-file="$scratch/merged.po" "$po" \
      "$scratch/zelvorin.pot"
    if msgfmt --statistics --output-file=/dev/null "$scratch/merged.po" 2>&1 |
       grep -q untranslated; then
      echo "$po: entries of the sources are missing: run po/catalogs.sh update" >&2
      failed=1
    fi
    if grep -q '^#~' "$scratch/merged.po"; then
      echo "$po: entries the sources no longer have:" >&2
      grep -A1 '^#~ msgid' "$scratch/merged.po" >&2
      failed=1
    fi
    if grep -n -E '^[^#].*%[0-9]+\$' "$po" >&2; then
      echo "$po: arguments reordered (%N\$): keep the English order" >&2
      failed=1
    fi
  done
  exit "$failed"
  ;;
folders)
  echo "$program_folders"
  ;;
*)
  echo "usage: po/catalogs.sh update|check|folders" >&2
  exit 2
  ;;
esac
