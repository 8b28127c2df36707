#!/bin/sh
# Prints a recipe of a README: the first sh block after the marker line
# `<!-- recipe: NAME -->`. Both READMEs carry the same markers, so the tests
# and the benchmark always run what a README shows, in either language.
# Fails when the block is not there.
#
# Usage: scripts/readme-recipe.sh NAME [README.md]
set -eu
name=$1
readme=${2:-"$(dirname "$0")/../README.md"}
awk -v marker="<!-- recipe: $name -->" '
     $0 == marker { after = 1; next }
     after && /^```sh$/ { block = 1; next }
     block && /^```$/ { found = 1; exit }
     block { print }
     END { if (!found) { print "no sh block after " marker " in '"$readme"'" > "/dev/stderr"; exit 1 } }' "$readme"
