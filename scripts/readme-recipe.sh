#!/bin/sh
# Prints a recipe of the README: the first sh block of the section whose
# title is SECTION. The tests and the benchmark run recipes from here, so
# they always run what the README shows. Fails when the block is not there.
#
# Usage: scripts/readme-recipe.sh SECTION [README.md]
set -eu
section=$1
readme=${2:-"$(dirname "$0")/../README.md"}
awk -v title="## $section" '
     $0 == title { section = 1; next }
     section && /^## / { exit }
     section && /^```sh$/ { block = 1; next }
     block && /^```$/ { found = 1; exit }
     block { print }
     END { if (!found) { print "no sh block in the README'"'"'s section " title > "/dev/stderr"; exit 1 } }' "$readme"
